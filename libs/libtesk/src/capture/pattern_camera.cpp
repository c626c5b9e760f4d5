/*
 * Generates test pictures in memory. Each read repaints the whole buffer in layers, colour bars
 * first, then the moving box, then the barcode, and hands out a view of it. frameNumber_ drives
 * both the box and the barcode, so the two agree within a picture.
 */
#include "capture/pattern_camera.h"

#include "video/frame_barcode.h"

#include <opencv2/core/hal/interface.h>

#include <algorithm>

namespace {

// The member order matches the byte order B, G, R that CV_8UC3 stands for.
struct Bgr {
    unsigned char b, g, r;
};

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

bool PatternCamera::read(CameraPicture& picture)
{
    if (!opened_)
        return false;
    const int w = size_.width();
    const int h = size_.height();
    const int bytesPerLine = w * 3;
    // The view handed out points into this buffer, so the next read overwrites the previous
    // picture.
    pixels_.resize(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(h));
    const auto fill = [&](int x0, int y0, int x1, int y1, Bgr c) {
        for (int y = y0; y < y1; ++y) {
            unsigned char* p = pixels_.data() + static_cast<std::size_t>(y) * bytesPerLine + x0 * 3;
            for (int x = x0; x < x1; ++x, p += 3) {
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        }
    };
    // White, yellow, cyan, green, magenta, red, blue, black.
    static const Bgr bars[] = { { 255, 255, 255 }, { 0, 255, 255 }, { 255, 255, 0 }, { 0, 255, 0 }, { 255, 0, 255 },
        { 0, 0, 255 }, { 255, 0, 0 }, { 0, 0, 0 } };
    // Neighbouring bars share the same computed edge, so rounding leaves no gaps: at width 100 the
    // first two cover 0 to 12 and 12 to 25, and the last ends at 100.
    for (int i = 0; i < 8; ++i)
        fill(i * w / 8, 0, (i + 1) * w / 8, h, bars[i]);
    // The box moves below the barcode's band.
    const int band = FrameBarcode::bandHeight(h);
    // At 640x480 the box is 80 wide and travels 560: frame number 10 puts it at x = 40, and number
    // 140 would bring it back to 0.
    const int box = std::max(2, std::min(w, h) / 6);
    const int travel = std::max(1, w - box);
    const int x = (frameNumber_ * 4) % travel;
    const int y = band + (h - band - box) / 2;
    // A picture too low for the box below the band goes without it; fill itself checks no bounds.
    if (y >= band && y + box <= h)
        fill(x, y, std::min(w, x + box), y + box, { 128, 128, 128 });
    for (int bit = 0; bit < FrameBarcode::bits; ++bit) {
        const QRect bar = FrameBarcode::bar(size_, bit);
        const unsigned char v = FrameBarcode::isLight(frameNumber_, bit) ? 255 : 0;
        fill(bar.left(), bar.top(), bar.left() + bar.width(), bar.top() + bar.height(), { v, v, v });
    }
    // Wraps to 0 after the largest number the barcode can show.
    frameNumber_ = (frameNumber_ + 1) & ((1 << FrameBarcode::bits) - 1);
    picture = { pixels_.data(), size_, bytesPerLine, CV_8UC3, true };
    return true;
}
