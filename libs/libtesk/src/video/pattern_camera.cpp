/*
 * Generates colour bars with a moving grey box and a barcode of the frame number, without any
 * hardware. open has to come first; each read then draws a whole picture and advances the number.
 * frameNumberIn recovers that number from a YUV420P frame by sampling the same band.
 */
#include "video/pattern_camera.h"

#include <opencv2/core.hpp>

namespace {

// The band that carries the barcode; the box moves below it.
int bandHeight(int height)
{
    return std::max(2, height / 8);
}

} // namespace

PatternCamera::PatternCamera(QSize size)
    : size_(size)
{
}

bool PatternCamera::open()
{
    opened_ = true;
    return true;
}

bool PatternCamera::set(int, double)
{
    return false;
}

bool PatternCamera::read(cv::Mat& frame)
{
    if (!opened_)
        return false;
    const int w = size_.width();
    const int h = size_.height();
    frame.create(h, w, CV_8UC3);
    // White, yellow, cyan, green, magenta, red, blue, black (B, G, R).
    static const cv::Scalar bars[] = { { 255, 255, 255 }, { 0, 255, 255 }, { 255, 255, 0 }, { 0, 255, 0 },
        { 255, 0, 255 }, { 0, 0, 255 }, { 255, 0, 0 }, { 0, 0, 0 } };
    for (int i = 0; i < 8; ++i)
        frame.colRange(i * w / 8, (i + 1) * w / 8).setTo(bars[i]);
    const int band = bandHeight(h);
    const int box = std::max(2, std::min(w, h) / 6);
    const int travel = std::max(1, w - box);
    // The box moves four pixels a frame and then jumps back: at 448x336 it is 56 wide and travel
    // is 392, so frame 98 starts at column 0 again.
    const int x = (frameNumber_ * 4) % travel;
    const int y = band + (h - band - box) / 2;
    // A picture too low for the box below the band goes without it, since OpenCV throws on a
    // rectangle outside the image.
    if (y >= band && y + box <= h)
        frame(cv::Rect(x, y, box, box)).setTo(cv::Scalar(128, 128, 128));
    for (int bit = 0; bit < barcodeBits; ++bit) {
        const bool set = (frameNumber_ >> (barcodeBits - 1 - bit)) & 1;
        const int x0 = bit * w / barcodeBits;
        const int x1 = (bit + 1) * w / barcodeBits;
        frame(cv::Rect(x0, 0, x1 - x0, band)).setTo(set ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0));
    }
    // Wraps to 0 once the number no longer fits the bars.
    frameNumber_ = (frameNumber_ + 1) & ((1 << barcodeBits) - 1);
    return true;
}

int PatternCamera::frameNumberIn(const QVideoFrame& frame)
{
    if (frame.pixelFormat() != QVideoFrame::Format_YUV420P)
        return -1;
    QVideoFrame copy(frame);
    if (!copy.map(QAbstractVideoBuffer::ReadOnly))
        return -1;
    const int w = copy.width();
    const int bpl = copy.bytesPerLine();
    const uchar* luma = copy.bits();
    const int y = bandHeight(copy.height()) / 2;
    int number = 0;
    for (int bit = 0; bit < barcodeBits; ++bit) {
        // One sample at the centre of each bar, the column farthest from edges that scaling blurs.
        const int x = (2 * bit + 1) * w / (2 * barcodeBits);
        number = (number << 1) | (luma[y * bpl + x] > 128 ? 1 : 0);
    }
    copy.unmap();
    return number;
}
