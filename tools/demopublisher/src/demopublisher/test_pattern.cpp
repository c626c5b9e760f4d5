/*
 * Paints one I420 picture purely from its size, frame number and tint, so equal arguments give
 * equal bytes. Luma comes first, then the barcode over its top band, then the two flat colour
 * planes.
 */
#include "demopublisher/test_pattern.h"

#include "video/frame_barcode.h"

#include <algorithm>
#include <cstdlib>

namespace demopublisher {

QByteArray patternFrame(QSize size, int frameNumber, int tint)
{
    const int w = size.width();
    const int h = size.height();
    QByteArray yuv(w * h * 3 / 2, 0);
    auto* y = reinterpret_cast<uchar*>(yuv.data());
    const int t = frameNumber;
    const int band = FrameBarcode::bandHeight(h);
    const int side = std::max(16, h / 4);
    // The square bounces between the walls below the barcode band.
    const int spanX = std::max(1, w - side);
    const int spanY = std::max(1, h - band - side);
    // A triangle wave. At 320x240 the side is 60 and spanX 260: frame 0 gives 260 (right wall),
    // frame 52 gives 0, frame 104 gives 260 again. The vertical period differs, so the path
    // varies.
    const int sx = std::abs((t * 5) % (2 * spanX) - spanX);
    const int sy = band + std::abs((t * 3) % (2 * spanY) - spanY);
    for (int r = band; r < h; ++r) {
        uchar* row = y + r * w;
        const bool inSquareRow = r >= sy && r < sy + side;
        for (int c = 0; c < w; ++c) {
            const bool inSquare = inSquareRow && c >= sx && c < sx + side;
            row[c] = inSquare ? uchar(220) : uchar(48 + ((c + r + 2 * t) & 0x3f) * 2);
        }
    }
    FrameBarcode::draw(y, w, size, frameNumber);
    uchar* u = y + w * h;
    uchar* v = u + w * h / 4;
    const uchar tu = uchar(128 + ((tint * 37) % 80) - 40);
    const uchar tv = uchar(128 + ((tint * 59 + 20) % 80) - 40);
    std::fill(u, u + w * h / 4, tu);
    std::fill(v, v + w * h / 4, tv);
    // The barcode band stays grey, so that its luma is all there is to read.
    std::fill(u, u + (band + 1) / 2 * (w / 2), uchar(128));
    std::fill(v, v + (band + 1) / 2 * (w / 2), uchar(128));
    return yuv;
}

} // namespace demopublisher
