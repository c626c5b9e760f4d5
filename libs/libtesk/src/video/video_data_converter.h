#pragma once

#include <QImage>
#include <QSize>
#include <QVideoFrame>

#include <cstdint>
#include <memory>

namespace cv {
class Mat;
}
struct CameraPicture;
class PictureBufferPool;

// One I420 picture (Y, then U, then V, rows packed: strides w, w/2, w/2) and
// the conversions into it. Every failure throws flog::exception; the picture
// keeps its previous array and size unless the resize already succeeded.
// Belongs to one object and is used only on that object's thread: no lock.
class VideoDataConverter {
public:
    VideoDataConverter() = default;
    VideoDataConverter(VideoDataConverter&&) noexcept = default;
    VideoDataConverter& operator=(VideoDataConverter&&) noexcept = default;
    VideoDataConverter(const VideoDataConverter&) = delete;
    VideoDataConverter& operator=(const VideoDataConverter&) = delete;

    // Reallocates (zero-filled) only when the size changes.
    void resizeDataBuffer(QSize size);
    // Formats: the 32-bit RGB family, Format_RGB24 (bytes R,G,B), Format_BGR24
    // (bytes B,G,R), Format_UYVY and Format_YUV420P with stride == width; src
    // holds the whole picture (update checks a frame's buffer for it).
    void convertAndStore(const uchar* src, int srcStride, QSize size, QVideoFrame::PixelFormat format, bool flip);
    // 8-bit BGR or BGRA matrices, as OpenCV's cameras deliver them. Reads
    // only the matrix's header fields: the program links no OpenCV library.
    void update(const cv::Mat& cvMaterial);
    // The same for a camera's picture, whose rows may be longer than its width.
    void update(const CameraPicture& picture);
    void update(const QImage& image);
    void update(const QVideoFrame& frame, bool flip);

    // A YUV420P frame with bytes per line = width that owns a copy of the
    // picture; an empty converter is refused as a size of no pixels.
    QVideoFrame toVideoFrame() const;
    // A YUV420P frame of a decoded picture of any size (chroma planes of
    // (w + 1) / 2 by (h + 1) / 2, as I420Layout lays them out in the frame).
    static QVideoFrame videoFrameFromPlanes(
        QSize size, const uchar* y, const uchar* u, const uchar* v, int yStride, int uStride = -1, int vStride = -1);
    // The same in memory of the pool's, for a decoder's pictures.
    static QVideoFrame videoFrameFromPlanes(PictureBufferPool& pool, QSize size, const uchar* y, const uchar* u,
        const uchar* v, int yStride, int uStride, int vStride);

    QSize size() const { return size_; }
    bool isEmpty() const { return !data_; }
    const std::uint8_t* data() const { return data_.get(); }
    std::uint8_t* yPlane() const { return data_.get(); }
    std::uint8_t* uPlane() const { return data_.get() + lumaBytes(size_); }
    std::uint8_t* vPlane() const { return data_.get() + lumaBytes(size_) + lumaBytes(size_) / 4; }
    std::int64_t byteCount() const { return pictureBytes(size_); }

    // Sizes in 64 bits: w * h * 3 / 2 overflows an int long before libyuv's limits.
    static std::int64_t lumaBytes(QSize size) { return std::int64_t(size.width()) * size.height(); }
    static std::int64_t pictureBytes(QSize size) { return lumaBytes(size) * 3 / 2; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    QSize size_ { -1, -1 };
};

// Box-filtered scaling of src into dst, which takes dstSize.
void scaleVideoData(VideoDataConverter& dst, const VideoDataConverter& src, QSize dstSize);
