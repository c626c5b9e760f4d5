#include "codec/vpx_decoder.h"
#include "codec/vpx_encoder.h"

#include "../support/log_capture.h"
#include "codec_test_support.h"
#include "picture_sizes.h"

#include <QtEndian>

#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <memory>

namespace {

struct Encoded {
    QList<QByteArray> packets;
    QList<VideoFrameData> frames;
    QList<QByteArray> sources;
};

Encoded encode(VpxEnc& enc, QSize size, int count, int firstT = 0)
{
    Encoded out;
    for (int t = firstT; t < firstT + count; ++t) {
        const QByteArray src = patternI420(size, t);
        const VideoFrameData d = enc.encodeFrame(frameOf(src, size));
        if (d.data.isEmpty())
            continue;
        out.frames << d;
        out.packets << d.data;
        out.sources << src;
    }
    return out;
}

// What our decoder makes of a stream, one picture per frame that gave one.
QList<QByteArray> decodeAll(VpxDec& dec, const QList<VideoFrameData>& frames)
{
    QList<QByteArray> pictures;
    for (const VideoFrameData& f : frames) {
        const QVideoFrame picture = dec.decodeFrame(f);
        if (picture.isValid())
            pictures << frameBytes(picture);
    }
    return pictures;
}

} // namespace

Q_DECLARE_METATYPE(VideoCodec::Type)

// Our VP8/VP9 streams are judged by decoders that are not ours (libavcodec's
// own VP8 and VP9), and streams made by other encoders by ours.
class TestVpxCodec : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::instance(); }

    void streamsDecodeElsewhereExactly_data()
    {
        QTest::addColumn<VideoCodec::Type>("codec");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bpf");
        QTest::addColumn<double>("floor");
        QTest::newRow("VP8 448x336 HQ camera") << VideoCodec::VP8 << QSize(448, 336) << 32000 << 30.0;
        QTest::newRow("VP8 640x360 screen") << VideoCodec::VP8 << QSize(640, 360) << 100000 << 34.0;
        QTest::newRow("VP9 320x240") << VideoCodec::VP9 << QSize(320, 240) << 15000 << 28.0;
    }

    void streamsDecodeElsewhereExactly()
    {
        QFETCH(VideoCodec::Type, codec);
        QFETCH(QSize, size);
        QFETCH(int, bpf);
        QFETCH(double, floor);
        VpxEnc enc(codec, bpf, 0);
        const Encoded e = encode(enc, size, 60);
        QCOMPARE(e.frames.size(), 60);
        QVERIFY(e.frames.first().keyframe);
        QCOMPARE(e.frames.first().resolvedFrameSize(), size);
        QCOMPARE(e.frames.first().bitrate, bpf);
        QCOMPARE(e.frames.last().frameNumber, 59);

        QTemporaryDir dir;
        const QString in = dir.filePath("stream.ivf");
        const QString out = dir.filePath("out.yuv");
        QVERIFY(writeAll(in, ivf(codec == VideoCodec::VP8 ? "VP80" : "VP90", size, e.packets)));
        QByteArray err;
        QCOMPARE(runTool("ffmpeg",
                     { "-v", "error", "-c:v", codec == VideoCodec::VP8 ? "vp8" : "vp9", "-i", in, "-f", "rawvideo",
                         "-pix_fmt", "yuv420p", out },
                     &err),
            0);
        const QByteArray theirs = readAll(out);
        const int pictureBytes = size.width() * size.height() * 3 / 2;
        QCOMPARE(theirs.size(), pictureBytes * 60);

        VpxDec dec;
        const QList<QByteArray> ours = decodeAll(dec, e.frames);
        QCOMPARE(ours.size(), 60);
        double sum = 0;
        for (int i = 0; i < 60; ++i) {
            QCOMPARE(ours[i], theirs.mid(i * pictureBytes, pictureBytes));
            sum += psnr(ours[i], e.sources[i], size);
        }
        QVERIFY2(sum / 60 >= floor, qPrintable(QString::number(sum / 60)));
    }

    void decodesAnotherEncodersStream()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("theirs.ivf");
        QCOMPARE(runTool("ffmpeg",
                     { "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=20", "-frames:v", "30", "-c:v",
                         "libvpx", "-b:v", "400k", in }),
            0);
        QCOMPARE(
            runTool("ffmpeg", { "-v", "error", "-c:v", "vp8", "-i", in, "-f", "rawvideo", dir.filePath("ref.yuv") }),
            0);
        const QByteArray ref = readAll(dir.filePath("ref.yuv"));
        const QByteArray file = readAll(in);
        QVERIFY(file.size() > 32);
        VpxDec dec;
        int offset = 32;
        int n = 0;
        const int pictureBytes = 320 * 240 * 3 / 2;
        while (offset + 12 <= file.size()) {
            const int len = int(qFromLittleEndian<quint32>(file.constData() + offset));
            VideoFrameData d(VideoCodec::VP8, n == 0, QSize(320, 240), 0, n, file.mid(offset + 12, len));
            offset += 12 + len;
            const QVideoFrame picture = dec.decodeFrame(d);
            QVERIFY(picture.isValid());
            QCOMPARE(bytesPerLineOf(picture), 320);
            QCOMPARE(frameBytes(picture), ref.mid(n * pictureBytes, pictureBytes));
            ++n;
        }
        QCOMPARE(n, 30);
    }

    void keyframeRules()
    {
        VpxEnc enc(VideoCodec::VP8, 15000, 0);
        const QSize size(320, 240);
        Encoded e = encode(enc, size, 130);
        QList<int> keys;
        for (const auto& f : e.frames)
            if (f.keyframe)
                keys << f.frameNumber;
        QCOMPARE(keys, (QList<int> { 0, 128 }));

        // A forced request waits for more than ten frames since the last key.
        enc.setForceKeyframe(true);
        e = encode(enc, size, 12, 130);
        keys.clear();
        for (const auto& f : e.frames)
            if (f.keyframe)
                keys << f.frameNumber;
        QCOMPARE(keys, QList<int> { 139 });
    }

    void forcedKeyframeFollowsTheScheduleInRealTime()
    {
        VpxEnc enc(VideoCodec::VP8, 15000, 0);
        const QSize size(320, 240);
        QElapsedTimer clock;
        clock.start();
        int frame = 0;
        qint64 keyAt = -1;
        // 20 fps until the first forced key (due at 1.2 s) shows.
        while (keyAt < 0 && clock.elapsed() < 10000) {
            const VideoFrameData d = enc.encodeFrame(frameOf(patternI420(size, frame), size));
            if (frame > 0 && d.keyframe)
                keyAt = clock.elapsed();
            ++frame;
            QTest::qWait(50);
        }
        // A coarse Qt timer may fire up to 5 % early; a loaded machine makes
        // the key late, never before the schedule.
        QVERIFY2(keyAt >= 1140, qPrintable(QString::number(keyAt)));
        QVERIFY2(keyAt < 6000, qPrintable(QString::number(keyAt)));
    }

    void rateFollowsTheBudgetWithoutRecreation()
    {
        const QSize size(448, 336);
        VpxEnc enc(VideoCodec::VP8, 15000, 0);
        encode(enc, size, 20);
        const int inits = VpxCodecCtx::encoderInitCount();
        const auto average = [](const Encoded& e) {
            qint64 sum = 0;
            for (const auto& p : e.packets)
                sum += p.size();
            return double(sum) / e.packets.size();
        };
        const double at15 = average(encode(enc, size, 100, 20));
        QVERIFY2(std::abs(at15 - 15000 / 8.0) < 0.25 * 15000 / 8.0, qPrintable(QString::number(at15)));

        enc.setBitratePerFrame(30000);
        const Encoded after = encode(enc, size, 100, 120);
        QCOMPARE(after.frames.first().bitrate, 30000);
        QVERIFY(!after.frames.first().keyframe || after.frames.first().frameNumber % 128 == 0);
        const double at30 = average(encode(enc, size, 100, 220));
        QVERIFY2(std::abs(at30 - 30000 / 8.0) < 0.25 * 30000 / 8.0, qPrintable(QString::number(at30)));
        QCOMPARE(VpxCodecCtx::encoderInitCount(), inits);
    }

    void sizeChangeAndRecovery()
    {
        LogCapture::instance().clear();
        VpxEnc enc(VideoCodec::VP8, 15000, 0);
        Encoded e = encode(enc, QSize(320, 240), 20);
        const int inits = VpxCodecCtx::encoderInitCount();
        Encoded bigger = encode(enc, QSize(448, 336), 5, 20);
        QVERIFY(LogCapture::instance().find("changing encoder frame size"));
        QCOMPARE(VpxCodecCtx::encoderInitCount(), inits + 1);
        QVERIFY(bigger.frames.first().keyframe);
        QCOMPARE(bigger.frames.first().resolvedFrameSize(), QSize(448, 336));

        // One decoder follows the new size from the new keyframe on.
        VpxDec dec;
        QCOMPARE(decodeAll(dec, e.frames + bigger.frames).size(), 25);

        const VideoFrameData odd = enc.encodeFrame(frameOf(QByteArray(321 * 240 * 2, 0), QSize(321, 240)));
        QVERIFY(odd.data.isEmpty());
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("invalid frame size given to encode", &rec));
        QVERIFY(rec.field("obj").startsWith(QLatin1String("VpxEnc[")));
        QCOMPARE(rec.field("frameSize"), QStringLiteral("QSize[321x240]"));
        const Encoded again = encode(enc, QSize(448, 336), 1, 30);
        QVERIFY(again.frames.first().keyframe);
        QCOMPARE(VpxCodecCtx::encoderInitCount(), inits + 2);
    }

    void codecsThisLibraryLacksAreRefused_data()
    {
        QTest::addColumn<VideoCodec::Type>("codec");
        QTest::newRow("Theora") << VideoCodec::Theora;
        QTest::newRow("VP10") << VideoCodec::VP10;
        QTest::newRow("Unknown") << VideoCodec::Unknown;
    }

    void codecsThisLibraryLacksAreRefused()
    {
        QFETCH(VideoCodec::Type, codec);
        const auto e = thrownBy([&] { VpxCodecCtx ctx(false, codec); });
        QVERIFY(e);
        QCOMPARE(std::string(e->what()), std::string("VpxCodecCtx unsupported codec"));
        QVERIFY2(fieldOf(*e, "obj").rfind("0x", 0) == 0, fieldOf(*e, "obj").c_str());
        QVERIFY(thrownBy([&] { VpxCodecCtx ctx(true, codec); }));
    }

    // A refused control is named in the record. VP9 refuses VP8's noise
    // control, so its encoders take their own.
    void refusedControlIsNamed()
    {
        VpxCodecCtx ctx(false, VideoCodec::VP9);
        ctx.cfg.g_w = 320;
        ctx.cfg.g_h = 240;
        ctx.initEncoder();
        QVERIFY(!thrownBy([&] { applyVpxControls(ctx.codecContext, vpxEncoderControls(VideoCodec::VP9)); }));
        const auto e = thrownBy([&] { applyVpxControls(ctx.codecContext, vpxEncoderControls(VideoCodec::VP8)); });
        QVERIFY(e);
        QCOMPARE(std::string(e->what()), std::string("vpx_codec_control failed"));
        QCOMPARE(fieldOf(*e, "flag"), std::string("VP8E_SET_NOISE_SENSITIVITY"));
        QCOMPARE(fieldOf(*e, "error"), std::string("VPX_CODEC_INCAPABLE"));
    }

    void decoderWaitsForKeyframesAndSurvivesBadFrames()
    {
        const QSize size(320, 240);
        VpxEnc enc(VideoCodec::VP8, 15000, 0);
        Encoded e = encode(enc, size, 140);
        LogCapture::instance().clear();
        VpxDec dec;
        // Deltas before any key give nothing and no error.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!dec.decodeFrame(e.frames[i]).isValid());
        QVERIFY(!LogCapture::instance().find("failed"));
        QVERIFY(dec.decodeFrame(e.frames[0]).isValid());
        // An empty frame is no picture, and the stream goes on.
        VideoFrameData empty = e.frames[1];
        empty.data.clear();
        QVERIFY(!dec.decodeFrame(empty).isValid());
        QVERIFY(dec.decodeFrame(e.frames[1]).isValid());
        QVERIFY(!LogCapture::instance().find("failed"));

        // Garbage marked as a key: logged with its fields, then nothing until
        // the next real key.
        VideoFrameData garbage(VideoCodec::VP8, true, size, 15000, 2, QByteArray(500, char(0x5a)));
        QVERIFY(!dec.decodeFrame(garbage).isValid());
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("vpx_codec_decode failed", &rec));
        QCOMPARE(rec.field("dataSize"), QStringLiteral("500"));
        QCOMPARE(rec.field("codec"), QStringLiteral("VP8"));
        QVERIFY(rec.field("code").startsWith(QLatin1String("VPX_CODEC_")));
        QVERIFY(rec.field("obj").startsWith(QLatin1String("VpxDec[")));
        for (int i = 3; i < 128; ++i)
            QVERIFY(!dec.decodeFrame(e.frames[i]).isValid());
        QVERIFY(dec.decodeFrame(e.frames[128]).isValid());
        QVERIFY(dec.decodeFrame(e.frames[129]).isValid());

        // A switch of codec starts over and waits for a key of the new one.
        VpxEnc vp9(VideoCodec::VP9, 15000, 0);
        const Encoded nine = encode(vp9, size, 3);
        QVERIFY(!dec.decodeFrame(nine.frames[1]).isValid());
        QVERIFY(dec.decodeFrame(nine.frames[0]).isValid());
    }

    // A picture's memory goes back to its decoder once the last copy of the
    // picture has gone, and the next picture takes it: a stream costs its
    // decoder the few buffers it holds at once, not one a frame. Memory still
    // held is never handed out again, and a picture outlives its decoder.
    void picturesReuseTheirMemory()
    {
        VpxEnc enc(VideoCodec::VP8, 15000, 0);
        const Encoded e = encode(enc, QSize(320, 240), 30);
        auto dec = std::make_unique<VpxDec>();
        // One on screen and one waiting for the main thread, as a stream holds them.
        std::deque<QVideoFrame> held;
        QList<QByteArray> decoded;
        for (const VideoFrameData& f : e.frames) {
            const QVideoFrame picture = dec->decodeFrame(f);
            QVERIFY(picture.isValid());
            decoded << frameBytes(picture);
            held.push_back(picture);
            if (held.size() > 2)
                held.pop_front();
        }
        QCOMPARE(decoded.size(), 30);
        QCOMPARE(dec->pictureBuffers().allocations(), 3);
        QCOMPARE(frameBytes(held.front()), decoded[28]);
        QCOMPARE(frameBytes(held.back()), decoded[29]);
        dec.reset();
        QCOMPARE(frameBytes(held.back()), decoded[29]);
    }

    // A peer's keyframe may declare any size up to the largest accepted, odd
    // ones and one row high among them (another encoder than ours makes them).
    // Each decodes to the picture libavcodec's own VP8 decoder makes of it, the
    // last chroma row and column of an odd size included, also when one
    // decoder meets the sizes one after another, as a sender that resizes its
    // window sends them.
    void keyframesOfAnySizeDecodeAsElsewhere_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("1x1") << QList<QSize> { QSize(1, 1) };
        QTest::newRow("64x1 one row") << QList<QSize> { QSize(64, 1) };
        QTest::newRow("3x5 taller") << QList<QSize> { QSize(3, 5) };
        QTest::newRow("321x240 odd width") << QList<QSize> { QSize(321, 240) };
        QTest::newRow("320x241 odd height") << QList<QSize> { QSize(320, 241) };
        QTest::newRow("641x481") << QList<QSize> { QSize(641, 481) };
        QTest::newRow("3839x2399") << QList<QSize> { QSize(3839, 2399) };
        QTest::newRow("sizes that flip") << QList<QSize> { QSize(641, 481), QSize(3839, 2399), QSize(640, 480),
            QSize(1, 1), QSize(481, 641), QSize(641, 481) };
    }

    void keyframesOfAnySizeDecodeAsElsewhere()
    {
        QFETCH(QList<QSize>, sizes);
        LogCapture::instance().clear();
        VpxDec dec;
        for (const QSize& size : sizes) {
            QByteArray elsewhere;
            const VideoFrameData key = picture_sizes::ffmpegKeyframe(size, &elsewhere);
            QVERIFY(!key.data.isEmpty());
            QVERIFY(!elsewhere.isEmpty());
            const QVideoFrame picture = dec.decodeFrame(key);
            QVERIFY(picture.isValid());
            QCOMPARE(picture.size(), size);
            QCOMPARE(frameBytes(picture), elsewhere);
        }
        QVERIFY(!LogCapture::instance().find("failed"));
    }

    void oversizeKeyframeIsRefused()
    {
        const QSize size(4096, 2304);
        VpxEnc enc(VideoCodec::VP8, 15000, 0);
        const Encoded e = encode(enc, size, 1);
        QCOMPARE(e.frames.size(), 1);
        LogCapture::instance().clear();
        VpxDec dec;
        QVERIFY(!dec.decodeFrame(e.frames[0]).isValid());
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("max allowed frame size exceeded on vpx decoder", &rec));
        QCOMPARE(rec.field("frameSize"), QStringLiteral("QSize[4096x2304]"));
    }
};

QTEST_GUILESS_MAIN(TestVpxCodec)
#include "test_vpx_codec.moc"
