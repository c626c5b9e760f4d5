#pragma once

#include <QRect>
#include <QSize>

class QVideoFrame;

// The frame number of a generated picture, drawn as a row of bars across a
// band at the top: the most significant bit on the left, a light bar for 1
// and a dark one for 0. Band and bars grow with the picture and a reader
// looks only at the middle of each bar, so the number survives scaling and
// lossy coding. The pattern camera and the demo guests' publisher draw it;
// tests and benchmarks read it to tell which frame a surface was shown.
class FrameBarcode {
public:
    // Numbers wrap at 2^bits.
    static constexpr int bits = 16;
    // Video-range luma, as the capture's conversion makes of white and black.
    static constexpr unsigned char lightLuma = 235;
    static constexpr unsigned char darkLuma = 16;

    // Rows of the band in a picture `height` rows high.
    static int bandHeight(int height);
    // Bar `bit` (0 the most significant) of a picture of `size`.
    static QRect bar(QSize size, int bit);
    static bool isLight(int number, int bit);

    // Draws `number` into the band of an 8-bit luma plane whose rows are
    // `stride` bytes apart.
    static void draw(unsigned char* luma, int stride, QSize size, int number);
    // The number in a luma plane, or -1 when a bar is neither clearly light
    // nor clearly dark (no barcode, or one coding has smeared).
    static int read(const unsigned char* luma, int stride, QSize size);
    // The same from a YUV420P frame; -1 for other formats or when the frame
    // cannot be mapped.
    static int read(const QVideoFrame& frame);
};
