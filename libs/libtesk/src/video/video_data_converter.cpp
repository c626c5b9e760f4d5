#include "video/video_data_converter.h"

#include "capture/camera_source.h"
#include "flog/flog.h"
#include "utils/qt_extra_printers.h"
#include "video/i420_layout.h"
#include "video/picture_buffer_pool.h"
#include "video/video_frame_mapper.h"

#include <libyuv/convert.h>
#include <libyuv/scale.h>
#include <opencv2/core/mat.hpp>

#include <cstring>
#include <sstream>

namespace {

using Conversion = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);

// libyuv names packed formats by their 32-bit word, Qt's 24-bit ones by byte
// order: Qt's RGB24 (R,G,B in memory) is libyuv's RAW, and Qt's BGR24 is
// libyuv's RGB24.
Conversion conversionFor(QVideoFrame::PixelFormat format)
{
    switch (format) {
    case QVideoFrame::Format_ARGB32:
    case QVideoFrame::Format_ARGB32_Premultiplied:
    case QVideoFrame::Format_RGB32:
        return libyuv::ARGBToI420;
    case QVideoFrame::Format_BGRA32:
    case QVideoFrame::Format_BGRA32_Premultiplied:
    case QVideoFrame::Format_BGR32:
        return libyuv::BGRAToI420;
    case QVideoFrame::Format_RGB24:
        return libyuv::RAWToI420;
    case QVideoFrame::Format_BGR24:
        return libyuv::RGB24ToI420;
    case QVideoFrame::Format_UYVY:
        return libyuv::UYVYToI420;
    default:
        return nullptr;
    }
}

// The converter has no printer of its own; its address tells converters apart.
std::string addressText(const void* p)
{
    std::ostringstream os;
    os << p;
    return os.str();
}

} // namespace

void VideoDataConverter::resizeDataBuffer(QSize size)
{
    if (size == size_)
        return;
    if (size.width() % 2 != 0 || size.height() % 2 != 0)
        throw FLOG_EXCEPTION("frame size is not even") << flog::make_field("size", size);
    if (size.width() <= 0 || size.height() <= 0)
        throw FLOG_EXCEPTION("frame size component is zero") << flog::make_field("size", size);
    data_.reset(new std::uint8_t[static_cast<std::size_t>(pictureBytes(size))]());
    size_ = size;
}

void VideoDataConverter::convertAndStore(
    const uchar* src, int srcStride, QSize size, QVideoFrame::PixelFormat format, bool flip)
{
    if (format == QVideoFrame::Format_YUV420P) {
        if (srcStride != size.width())
            throw FLOG_EXCEPTION("unexpected stride on source image data")
                << flog::make_field("srcStride", srcStride) << flog::make_field("expectedStride", size.width());
        resizeDataBuffer(size);
        std::memcpy(data_.get(), src, static_cast<std::size_t>(pictureBytes(size)));
        return;
    }
    const Conversion convert = conversionFor(format);
    if (!convert)
        throw FLOG_EXCEPTION("unsupported pixel format")
            << flog::make_field("pixelFormat", format) << flog::make_field("stride", srcStride);
    resizeDataBuffer(size);
    const int w = size.width();
    const int h = size.height();
    if (convert(src, srcStride, yPlane(), w, uPlane(), w / 2, vPlane(), w / 2, w, flip ? -h : h) != 0)
        throw FLOG_EXCEPTION("color conversion failed")
            << flog::make_field("srcFormat", format) << flog::make_field("stride", srcStride);
}

void VideoDataConverter::update(const cv::Mat& cvMaterial)
{
    update(CameraPicture { cvMaterial.data, QSize(cvMaterial.cols, cvMaterial.rows),
        cvMaterial.cols * cvMaterial.channels(), cvMaterial.type(), cvMaterial.isContinuous() });
}

void VideoDataConverter::update(const CameraPicture& picture)
{
    if (!picture.continuous)
        throw FLOG_EXCEPTION("cv::Mat is not continuous in memory")
            << flog::make_field("frameSize", picture.size) << flog::make_field("obj", addressText(this));
    QVideoFrame::PixelFormat format;
    switch (picture.type) {
    case CV_8UC3:
        format = QVideoFrame::Format_BGR24;
        break;
    case CV_8UC4:
        format = QVideoFrame::Format_ARGB32;
        break;
    default:
        throw FLOG_EXCEPTION("unsupported type() in cv::Mat")
            << flog::make_field("cvMaterial.type", picture.type) << flog::make_field("obj", addressText(this));
    }
    convertAndStore(picture.bits, picture.bytesPerLine, picture.size, format, false);
}

void VideoDataConverter::update(const QImage& image)
{
    convertAndStore(image.constBits(), image.bytesPerLine(), image.size(),
        QVideoFrame::pixelFormatFromImageFormat(image.format()), false);
}

void VideoDataConverter::update(const QVideoFrame& frame, bool flip)
{
    QVideoFrame copy(frame);
    const VideoFrameMapper mapped = VideoFrameMapper::readOnly(copy);
    // A frame's buffer need not hold what its size promises; the planar copy
    // takes w * h * 3 / 2 bytes on trust, so a short one is refused here.
    const QSize size = copy.size();
    if (copy.pixelFormat() == QVideoFrame::Format_YUV420P && copy.bytesPerLine() == size.width() && size.width() > 0
        && size.height() > 0 && copy.mappedBytes() < pictureBytes(size))
        throw FLOG_EXCEPTION("unexpected stride on source image data")
            << flog::make_field("srcStride", copy.bytesPerLine()) << flog::make_field("expectedStride", size.width())
            << flog::make_field("srcBytes", copy.mappedBytes())
            << flog::make_field("expectedBytes", pictureBytes(size));
    convertAndStore(mapped.bits(), copy.bytesPerLine(), size, copy.pixelFormat(), flip);
}

QVideoFrame VideoDataConverter::toVideoFrame() const
{
    if (!data_)
        throw FLOG_EXCEPTION("frame size component is zero") << flog::make_field("size", size_);
    const int bytes = static_cast<int>(byteCount());
    QVideoFrame frame(bytes, size_, size_.width(), QVideoFrame::Format_YUV420P);
    const VideoFrameMapper mapped = VideoFrameMapper::writeOnly(frame);
    std::memcpy(mapped.bits(), data_.get(), static_cast<std::size_t>(bytes));
    return frame;
}

namespace {

// Copies the planes of a picture (chroma of (w + 1) / 2 by (h + 1) / 2, as
// libvpx and libtheora give them) into a frame from a pool, where the frame
// itself says where each plane goes.
QVideoFrame copyPlanes(
    QVideoFrame frame, const uchar* y, const uchar* u, const uchar* v, int yStride, int uStride, int vStride)
{
    const I420Layout layout(frame.size());
    // Half the luma stride, rounded up so that a row of an odd width still
    // holds its last chroma sample.
    if (uStride == -1)
        uStride = (yStride + 1) / 2;
    if (vStride == -1)
        vStride = (yStride + 1) / 2;
    const VideoFrameMapper mapped = VideoFrameMapper::writeOnly(frame);
    // libyuv copies each plane in one block where its rows are packed on both sides.
    libyuv::I420Copy(y, yStride, u, uStride, v, vStride, frame.bits(0), frame.bytesPerLine(0), frame.bits(1),
        frame.bytesPerLine(1), frame.bits(2), frame.bytesPerLine(2), layout.width, layout.height);
    return frame;
}

} // namespace

QVideoFrame VideoDataConverter::videoFrameFromPlanes(
    QSize size, const uchar* y, const uchar* u, const uchar* v, int yStride, int uStride, int vStride)
{
    // A pool of its own, so the frame's planes are laid out like a decoder's.
    const auto pool = std::make_shared<PictureBufferPool>();
    return videoFrameFromPlanes(*pool, size, y, u, v, yStride, uStride, vStride);
}

QVideoFrame VideoDataConverter::videoFrameFromPlanes(PictureBufferPool& pool, QSize size, const uchar* y,
    const uchar* u, const uchar* v, int yStride, int uStride, int vStride)
{
    return copyPlanes(pool.frame(size), y, u, v, yStride, uStride, vStride);
}

void scaleVideoData(VideoDataConverter& dst, const VideoDataConverter& src, QSize dstSize)
{
    if (src.isEmpty())
        throw FLOG_EXCEPTION("src image in scaleVideoData has no associated data") << flog::make_field("size", dstSize);
    dst.resizeDataBuffer(dstSize);
    const QSize s = src.size();
    const int ret = libyuv::I420Scale(src.yPlane(), s.width(), src.uPlane(), s.width() / 2, src.vPlane(), s.width() / 2,
        s.width(), s.height(), dst.yPlane(), dstSize.width(), dst.uPlane(), dstSize.width() / 2, dst.vPlane(),
        dstSize.width() / 2, dstSize.width(), dstSize.height(), libyuv::kFilterBox);
    if (ret != 0)
        throw FLOG_EXCEPTION("libyuv::I420Scale failed")
            << flog::make_field("srcSize", s) << flog::make_field("dstSize", dstSize);
}
