/*
 * Wraps an I420 picture of odd height in a frame one row taller and passes other pictures through
 * untouched. Building that frame copies no pixels: the first map makes the taller luma plane, and
 * the chroma pointers lead into the picture's own memory. Each successful map therefore keeps the
 * picture mapped until unmap.
 */
#include "video/even_picture_buffer.h"

#include <cstring>

QVideoFrame EvenPictureBuffer::evenFrame(const QVideoFrame& picture)
{
    if (!picture.isValid() || picture.pixelFormat() != QVideoFrame::Format_YUV420P || picture.height() % 2 == 0)
        return picture;
    QVideoFrame even(new EvenPictureBuffer(picture), evenSize(picture.size()), QVideoFrame::Format_YUV420P);
    // The new frame starts without times or metadata, so both are carried over.
    even.setStartTime(picture.startTime());
    even.setEndTime(picture.endTime());
    const QVariantMap meta = picture.availableMetaData();
    for (auto it = meta.cbegin(); it != meta.cend(); ++it)
        even.setMetaData(it.key(), it.value());
    return even;
}

EvenPictureBuffer::EvenPictureBuffer(const QVideoFrame& picture)
    : QAbstractPlanarVideoBuffer(NoHandle)
    , picture_(picture)
{
}

int EvenPictureBuffer::map(MapMode mode, int* numBytes, int bytesPerLine[4], uchar* data[4])
{
    // The picture may be on the screen elsewhere at the same time: it is
    // never written through this buffer.
    if (mode != ReadOnly || mode_ != NotMapped || !picture_.map(ReadOnly))
        return 0;
    const int height = picture_.height();
    const int stride = picture_.bytesPerLine(0);
    // Made once: a picture that is drawn again is the same picture.
    if (luma_.isEmpty()) {
        // With stride 64 and height 3 this is 256 bytes, and row 2 is copied again as row 3.
        luma_.resize(stride * (height + 1));
        std::memcpy(luma_.data(), picture_.bits(0), std::size_t(stride) * height);
        std::memcpy(luma_.data() + std::size_t(stride) * height, picture_.bits(0) + std::size_t(stride) * (height - 1),
            std::size_t(stride));
    }
    bytesPerLine[0] = stride;
    data[0] = reinterpret_cast<uchar*>(luma_.data());
    for (int plane = 1; plane < 3; ++plane) {
        bytesPerLine[plane] = picture_.bytesPerLine(plane);
        data[plane] = picture_.bits(plane);
    }
    *numBytes = luma_.size() + picture_.mappedBytes() - stride * height;
    mode_ = mode;
    return 3;
}

void EvenPictureBuffer::unmap()
{
    // Only a successful map sets mode_, so a stray call never unmaps the picture.
    if (mode_ == NotMapped)
        return;
    mode_ = NotMapped;
    picture_.unmap();
}
