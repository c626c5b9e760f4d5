#pragma once

// Pictures of every shape a peer may send (odd and even, wider and taller,
// from one pixel up to the largest a decoder accepts) and a picture of four
// flat colours whose every pixel, the last row and column of an odd size
// included, has a known colour.

#include "codec_test_support.h"
#include "types/video_frame_data.h"

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace picture_sizes {

// The rows of a _data function with one column "size".
inline void addRows()
{
    QTest::addColumn<QSize>("size");
    const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
    QTest::newRow("1x1") << QSize(1, 1);
    QTest::newRow("2x1") << QSize(2, 1);
    QTest::newRow("1x2") << QSize(1, 2);
    QTest::newRow("3x3") << QSize(3, 3);
    QTest::newRow("5x3 wider") << QSize(5, 3);
    QTest::newRow("3x5 taller") << QSize(3, 5);
    QTest::newRow("320x240 even") << QSize(320, 240);
    QTest::newRow("321x240 odd width") << QSize(321, 240);
    QTest::newRow("320x241 odd height") << QSize(320, 241);
    QTest::newRow("641x481 wider") << QSize(641, 481);
    QTest::newRow("481x641 taller") << QSize(481, 641);
    QTest::newRow("1201x2399 taller") << QSize(1201, 2399);
    QTest::newRow("3839x2399") << QSize(3839, 2399);
    QTest::newRow("3840x2399") << QSize(3840, 2399);
    QTest::newRow("3839x2400") << QSize(3839, 2400);
    QTest::newRow("largest accepted") << largest;
}

struct Yuv {
    int y, u, v;
};

// Red, green, blue and yellow in studio-range BT.601: top left, top right,
// bottom left, bottom right.
inline constexpr Yuv quadrantColours[4] = { { 81, 90, 240 }, { 145, 54, 34 }, { 41, 240, 110 }, { 210, 16, 146 } };

inline QSize chromaSize(QSize size)
{
    return QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
}

// The quadrant of a chroma sample; a sample and the luma pixels it covers
// share it, so the colour of each pixel is exact. The left and the top half
// take the middle sample of an odd count.
inline int quadrantOf(int cx, int cy, QSize chroma)
{
    return (cx >= (chroma.width() + 1) / 2 ? 1 : 0) + (cy >= (chroma.height() + 1) / 2 ? 2 : 0);
}

inline const Yuv& colourAt(QSize size, int x, int y)
{
    return quadrantColours[quadrantOf(x / 2, y / 2, chromaSize(size))];
}

// The RGB that BT.601 gives a studio-range sample (what libyuv and Qt's
// video shaders compute, within rounding).
inline QColor rgbOf(const Yuv& c)
{
    const double y = 1.164 * (c.y - 16);
    const auto clamp = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    return QColor(clamp(y + 1.596 * (c.v - 128)), clamp(y - 0.813 * (c.v - 128) - 0.391 * (c.u - 128)),
        clamp(y + 2.018 * (c.u - 128)));
}

inline int colourDistance(const QColor& a, const QColor& b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

// The four-colour picture's value of plane 0 (Y), 1 (U) or 2 (V) at a sample.
inline uchar quadrantSample(QSize size, int plane, int x, int y)
{
    if (plane == 0)
        return uchar(colourAt(size, x, y).y);
    const Yuv& c = quadrantColours[quadrantOf(x, y, chromaSize(size))];
    return uchar(plane == 1 ? c.u : c.v);
}

// The four-colour picture as packed I420 bytes: Y, then U and V of
// (w + 1) / 2 by (h + 1) / 2, as ffmpeg reads raw yuv420p.
inline QByteArray quadrantI420(QSize size)
{
    const QSize chroma = chromaSize(size);
    QByteArray bytes;
    bytes.reserve(size.width() * size.height() + 2 * chroma.width() * chroma.height());
    for (int plane = 0; plane < 3; ++plane) {
        const QSize s = plane == 0 ? size : chroma;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                bytes.append(char(quadrantSample(size, plane, x, y)));
    }
    return bytes;
}

// The four-colour picture as a VP8 keyframe of another encoder than ours
// (ffmpeg's libvpx, near lossless), as a peer sends it; when `elsewhere` is
// given, also the picture libavcodec's own VP8 decoder makes of it, packed
// as quadrantI420 is. An empty value when ffmpeg fails.
inline VideoFrameData ffmpegKeyframe(QSize size, QByteArray* elsewhere = nullptr)
{
    QTemporaryDir dir;
    const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    if (!writeAll(dir.filePath("in.yuv"), quadrantI420(size))
        || runTool("ffmpeg",
               { "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", sizeText, "-i", dir.filePath("in.yuv"),
                   "-frames:v", "1", "-c:v", "libvpx", "-b:v", "4M", dir.filePath("out.ivf") })
            != 0)
        return {};
    if (elsewhere
        && runTool("ffmpeg",
               { "-v", "error", "-c:v", "vp8", "-i", dir.filePath("out.ivf"), "-f", "rawvideo", "-pix_fmt", "yuv420p",
                   dir.filePath("elsewhere.yuv") })
            != 0)
        return {};
    if (elsewhere)
        *elsewhere = readAll(dir.filePath("elsewhere.yuv"));
    // IVF: a 32-byte file header, then a 12-byte frame header (length first).
    const QByteArray file = readAll(dir.filePath("out.ivf"));
    if (file.size() <= 44)
        return {};
    const int len = int(qFromLittleEndian<quint32>(file.constData() + 32));
    return VideoFrameData(VideoCodec::VP8, true, size, 0, 0, file.mid(44, len));
}

} // namespace picture_sizes
