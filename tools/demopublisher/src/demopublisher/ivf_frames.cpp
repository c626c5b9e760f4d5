/*
 * Walks the file once, from the file header through each frame header and its payload, and checks
 * every length against the bytes that remain before it copies. The first fault drops the frames
 * read so far and returns only an error text.
 */
#include "demopublisher/ivf_frames.h"

#include <QtEndian>

#include <limits>

namespace demopublisher {

namespace {

constexpr int kFileHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 12;
// A VP8 keyframe: the 3-byte frame tag, the start code, then 14 bits of
// width and of height (each with 2 bits of scaling above them).
constexpr int kKeyframeHeaderBytes = 10;

// Bit 0 of the frame tag is clear on a keyframe. An empty frame counts as no keyframe, so it
// cannot be the first.
bool isVp8Keyframe(const QByteArray& data)
{
    return !data.isEmpty() && (static_cast<uchar>(data[0]) & 1) == 0;
}

} // namespace

IvfFrames readVp8Ivf(const QByteArray& file)
{
    IvfFrames out;
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    if (file.size() < kFileHeaderBytes || file.left(4) != "DKIF")
        return { {}, QStringLiteral("not an IVF file") };
    if (file.mid(8, 4) != "VP80")
        return { {}, QStringLiteral("not VP8 but %1").arg(QString::fromLatin1(file.mid(8, 4))) };
    const int headerBytes = qFromLittleEndian<quint16>(bytes + 6);
    QSize size;
    // A declared header length below 32 is raised to 32, so the walk never starts inside the fixed
    // header.
    for (qint64 at = qMax(headerBytes, kFileHeaderBytes); at < file.size();) {
        if (file.size() - at < kFrameHeaderBytes)
            return { {}, QStringLiteral("frame header cut off at byte %1").arg(at) };
        const quint32 length = qFromLittleEndian<quint32>(bytes + at);
        at += kFrameHeaderBytes;
        if (length > quint32(file.size() - at))
            return { {}, QStringLiteral("frame %1 cut off").arg(out.frames.size()) };
        const QByteArray data = file.mid(int(at), int(length));
        at += length;
        const bool keyframe = isVp8Keyframe(data);
        if (keyframe) {
            if (data.size() < kKeyframeHeaderBytes)
                return { {}, QStringLiteral("keyframe %1 too short").arg(out.frames.size()) };
            const auto* key = reinterpret_cast<const uchar*>(data.constData());
            // The mask drops the two scaling bits: bytes 40 01 read as 0x0140, a width of 320.
            // Later frames keep this size until the next keyframe.
            size = QSize(qFromLittleEndian<quint16>(key + 6) & 0x3fff, qFromLittleEndian<quint16>(key + 8) & 0x3fff);
        } else if (!size.isValid()) {
            return { {}, QStringLiteral("the first frame is no keyframe") };
        }
        // Widened before the multiplication, since a frame of 256 MiB or more has more bits than
        // an int holds.
        const int bits = int(qMin<qint64>(qint64(length) * 8, std::numeric_limits<int>::max()));
        out.frames << VideoFrameData(VideoCodec::VP8, keyframe, size, bits, out.frames.size(), data);
    }
    if (out.frames.isEmpty())
        return { {}, QStringLiteral("no frames") };
    return out;
}

} // namespace demopublisher
