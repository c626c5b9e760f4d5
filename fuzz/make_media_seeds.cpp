// Writes the seed corpus of relay_media_fuzzer: short relay streams of VP8 and
// Theora frames made by our own encoders, framed as a relay sends them.
//   make_media_seeds <folder>
// fuzz/run builds it; the corpus in fuzz/corpus/relay_media is its output.
#include "codec/theora_encoder.h"
#include "codec/vpx_encoder.h"
#include "wire/utils_protobuf.h"

#include "marlix/marlixMain.pb.h"

#include <QCoreApplication>
#include <QFile>
#include <QVideoFrame>

#include <cstdio>
#include <functional>

namespace {

// A moving diagonal gradient, so that delta frames carry something.
QVideoFrame picture(QSize size, int t)
{
    const int w = size.width();
    const int h = size.height();
    // One w * h * 3 / 2 byte buffer holds all three planes with a line stride of w: 64x48 takes
    // 4608 bytes, 3072 of luma and 1536 of chroma. The arithmetic needs even sides, which every
    // size used in main has.
    QVideoFrame frame(w * h * 3 / 2, size, w, QVideoFrame::Format_YUV420P);
    frame.map(QAbstractVideoBuffer::WriteOnly);
    // The cast wraps at 256, which gives repeating stripes. Raising t by one has the effect of
    // adding 4 to row + col, so the pattern shifts by four pixels between frames.
    uchar* y = frame.bits();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            y[row * w + col] = static_cast<uchar>((row + col + 4 * t) * 3);
    // U and V follow the luma back to back and are filled as one run of w * h / 2 bytes, with
    // values from 128 to 159.
    uchar* uv = y + w * h;
    for (int i = 0; i < w * h / 2; ++i)
        uv[i] = static_cast<uchar>(128 + (i + t) % 32);
    frame.unmap();
    return frame;
}

// Frames [first, first + count) of size from the encoder, each passed through
// `edit` before it is framed.
void append(QByteArray& stream, EncoderBase& enc, QSize size, int first, int count,
    const std::function<void(VideoFrameData&)>& edit = {})
{
    for (int t = first; t < first + count; ++t) {
        VideoFrameData data = enc.encodeFrame(picture(size, t));
        // An encoder may return no bytes for a picture; nothing is framed then, but t still moves
        // on.
        if (data.data.isEmpty())
            continue;
        // The edit comes after encoding, so the encoder never learns of it. An empty function, the
        // default, leaves the frame as encoded.
        if (edit)
            edit(data);
        marlix::MarlixMsgFromServer msg;
        data.toVideoFrame(*msg.mutable_videoframe());
        QByteArray framed;
        utils::serializeProtobufMsg(framed, msg);
        stream += framed;
    }
}

QByteArray framedMsg(const marlix::MarlixMsgFromServer& msg)
{
    QByteArray framed;
    utils::serializeProtobufMsg(framed, msg);
    return framed;
}

bool write(const QString& folder, const char* name, const QByteArray& bytes)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QSize small(64, 48);
    bool ok = true;

    {
        VpxEnc enc(VideoCodec::VP8, 4000, 0);
        QByteArray s;
        append(s, enc, small, 0, 6);
        // write() stands before ok, so that an earlier failure does not short-circuit it: every
        // seed is still attempted and one failure is enough for exit code 1.
        ok = write(folder, "vp8_key_and_deltas", s) && ok;
    }
    {
        TheoraEnc enc(4000);
        QByteArray s;
        append(s, enc, small, 0, 6);
        ok = write(folder, "theora_key_and_deltas", s) && ok;
    }
    {
        TheoraEnc enc(4000);
        QByteArray s;
        // Odd frame numbers gain 500 and even ones lose 500, so the stated bitrate keeps changing
        // while the encoder stays at its own setting.
        append(s, enc, small, 0, 6, [](VideoFrameData& d) { d.bitrate += d.frameNumber % 2 ? 500 : -500; });
        ok = write(folder, "theora_budget_every_frame", s) && ok;
    }
    {
        VpxEnc vp8(VideoCodec::VP8, 4000, 0);
        TheoraEnc theora(4000);
        QByteArray s;
        append(s, vp8, small, 0, 3);
        // Starting at 3 continues the motion where the VP8 frames stopped. The codec change makes
        // relay_media_fuzzer build a new decoder in mid-stream.
        append(s, theora, small, 3, 3);
        ok = write(folder, "vp8_then_theora", s) && ok;
    }
    {
        VpxEnc enc(VideoCodec::VP8, 4000, 0);
        QByteArray s;
        append(s, enc, small, 0, 3);
        // The codec stays the same, so the fuzzer keeps its decoder, which then meets a new
        // picture size.
        append(s, enc, QSize(96, 64), 3, 3);
        ok = write(folder, "vp8_size_change", s) && ok;
    }
    {
        TheoraEnc first(4000);
        TheoraEnc restarted(4000);
        QByteArray s;
        append(s, first, QSize(80, 64), 0, 4);
        // A second encoder with no memory of the first four frames takes over at the same size;
        // the fuzzer's decoder still holds the state of the first.
        append(s, restarted, QSize(80, 64), 4, 3);
        ok = write(folder, "theora_restarted_sender", s) && ok;
    }
    {
        // What else a downstream reads between frames.
        marlix::MarlixMsgFromServer welcome;
        welcome.mutable_welcome()->set_version("1.2");
        welcome.mutable_welcome()->set_name("relay");
        marlix::MarlixMsgFromServer ping;
        ping.mutable_ping()->set_clienttimestamp(1000);
        VpxEnc enc(VideoCodec::VP8, 4000, 0);
        QByteArray s = framedMsg(welcome);
        append(s, enc, small, 0, 2);
        s += framedMsg(ping);
        append(s, enc, small, 2, 2, [](VideoFrameData& d) { d.debug = true; });
        ok = write(folder, "vp8_between_other_messages", s) && ok;
    }
    return ok ? 0 : 1;
}
