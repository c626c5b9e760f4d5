#include "demopublisher/test_pattern.h"

#include <algorithm>
#include <cstdlib>

namespace demopublisher {

namespace {

constexpr uchar kBarOn = 235;
constexpr uchar kBarOff = 16;
// A bar whose inner mean lies this close to the middle grey is unreadable.
constexpr int kBarMargin = 40;

int barWidth(QSize size)
{
    return size.width() / kBarcodeBits;
}

} // namespace

QByteArray patternFrame(QSize size, int frameNumber, int tint)
{
    const int w = size.width();
    const int h = size.height();
    QByteArray yuv(w * h * 3 / 2, 0);
    auto* y = reinterpret_cast<uchar*>(yuv.data());
    const int t = frameNumber;
    const int side = std::max(16, h / 4);
    // The square bounces between the walls below the barcode band.
    const int spanX = std::max(1, w - side);
    const int spanY = std::max(1, h - kBarcodeRows - side);
    const int sx = std::abs((t * 5) % (2 * spanX) - spanX);
    const int sy = kBarcodeRows + std::abs((t * 3) % (2 * spanY) - spanY);
    for (int r = kBarcodeRows; r < h; ++r) {
        uchar* row = y + r * w;
        const bool inSquareRow = r >= sy && r < sy + side;
        for (int c = 0; c < w; ++c) {
            const bool inSquare = inSquareRow && c >= sx && c < sx + side;
            row[c] = inSquare ? uchar(220) : uchar(48 + ((c + r + 2 * t) & 0x3f) * 2);
        }
    }
    const int bar = barWidth(size);
    const unsigned number = static_cast<unsigned>(frameNumber) & ((1u << kBarcodeBits) - 1);
    for (int r = 0; r < kBarcodeRows; ++r) {
        uchar* row = y + r * w;
        for (int c = 0; c < w; ++c) {
            const int bit = std::min(c / bar, kBarcodeBits - 1);
            row[c] = (number >> (kBarcodeBits - 1 - bit)) & 1u ? kBarOn : kBarOff;
        }
    }
    uchar* u = y + w * h;
    uchar* v = u + w * h / 4;
    const uchar tu = uchar(128 + ((tint * 37) % 80) - 40);
    const uchar tv = uchar(128 + ((tint * 59 + 20) % 80) - 40);
    std::fill(u, u + w * h / 4, tu);
    std::fill(v, v + w * h / 4, tv);
    // The barcode band stays grey, so that its luma is all there is to read.
    std::fill(u, u + (kBarcodeRows / 2) * (w / 2), uchar(128));
    std::fill(v, v + (kBarcodeRows / 2) * (w / 2), uchar(128));
    return yuv;
}

int readFrameNumber(const uchar* luma, int stride, QSize size)
{
    const int bar = barWidth(size);
    if (bar < 8 || size.height() < kBarcodeRows)
        return -1;
    // The middle of each bar: its edges blur under coding.
    const int inset = bar / 4;
    unsigned number = 0;
    for (int bit = 0; bit < kBarcodeBits; ++bit) {
        int sum = 0;
        int n = 0;
        for (int r = 4; r < kBarcodeRows - 4; ++r)
            for (int c = bit * bar + inset; c < (bit + 1) * bar - inset; ++c, ++n)
                sum += luma[r * stride + c];
        const int mean = sum / n;
        if (std::abs(mean - 128) < kBarMargin)
            return -1;
        number = (number << 1) | (mean > 128 ? 1u : 0u);
    }
    return static_cast<int>(number);
}

} // namespace demopublisher
