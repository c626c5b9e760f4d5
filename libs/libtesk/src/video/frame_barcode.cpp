/*
 * Draws a frame number as light and dark bars across the top of a luma plane and reads it back.
 * Both directions take their geometry from bar, so they agree on where a bit lies for a given
 * size. The frame overload of read maps the picture and hands its luma to the plane overload.
 */
#include "video/frame_barcode.h"

#include <QVideoFrame>

#include <algorithm>
#include <cstdlib>

namespace {

// A bar whose middle averages this close to mid-grey is unreadable.
constexpr int readMargin = 40;

// The middle half of [from, to), at least its centre: edges blur under
// scaling and coding.
std::pair<int, int> middle(int from, int to)
{
    // For [0, 40) the centre is 20 and half is 10, giving 10 to 30 with both ends included; [0, 2)
    // gives just 1, so the caller always has a sample.
    const int centre = (from + to) / 2;
    const int half = (to - from) / 4;
    return { centre - half, centre + half };
}

} // namespace

int FrameBarcode::bandHeight(int height)
{
    return std::min(height, std::max(2, height / 8));
}

QRect FrameBarcode::bar(QSize size, int bit)
{
    // Multiplying before dividing makes neighbouring bars meet without gaps: at width 100, bar 0
    // covers columns 0 to 5 and bar 1 columns 6 to 11.
    const int x0 = bit * size.width() / bits;
    const int x1 = (bit + 1) * size.width() / bits;
    return QRect(x0, 0, x1 - x0, bandHeight(size.height()));
}

bool FrameBarcode::isLight(int number, int bit)
{
    return (number >> (bits - 1 - bit)) & 1;
}

void FrameBarcode::draw(unsigned char* luma, int stride, QSize size, int number)
{
    for (int bit = 0; bit < bits; ++bit) {
        const QRect r = bar(size, bit);
        const unsigned char value = isLight(number, bit) ? lightLuma : darkLuma;
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill(luma + y * stride + r.left(), luma + y * stride + r.left() + r.width(), value);
    }
}

int FrameBarcode::read(const unsigned char* luma, int stride, QSize size)
{
    if (size.width() < bits || size.height() < 2)
        return -1;
    int number = 0;
    for (int bit = 0; bit < bits; ++bit) {
        const QRect r = bar(size, bit);
        const auto [x0, x1] = middle(r.left(), r.left() + r.width());
        const auto [y0, y1] = middle(r.top(), r.top() + r.height());
        int sum = 0;
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++n)
                sum += luma[y * stride + x];
        const int mean = sum / n;
        // Means from 89 to 167 are refused, and one such bar rejects the whole number.
        if (std::abs(mean - 128) < readMargin)
            return -1;
        number = (number << 1) | (mean > 128 ? 1 : 0);
    }
    return number;
}

int FrameBarcode::read(const QVideoFrame& frame)
{
    if (frame.pixelFormat() != QVideoFrame::Format_YUV420P)
        return -1;
    QVideoFrame copy(frame);
    if (!copy.map(QAbstractVideoBuffer::ReadOnly))
        return -1;
    const int number = read(copy.bits(), copy.bytesPerLine(), copy.size());
    copy.unmap();
    return number;
}
