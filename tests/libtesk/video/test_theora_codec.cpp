#include "codec/theora_decoder.h"
#include "codec/theora_encoder.h"

#include "../support/log_capture.h"
#include "codec_test_support.h"

#include "marlix/marlixVideoFrame.pb.h"

#include <QTemporaryDir>

#include <QtTest>
#include <chrono>
#include <memory>

namespace {

QList<VideoFrameData> encode(
    TheoraEnc& enc, QSize size, int count, int firstT = 0, QList<QByteArray>* sources = nullptr)
{
    QList<VideoFrameData> out;
    for (int t = firstT; t < firstT + count; ++t) {
        const QByteArray src = patternI420(size, t);
        const VideoFrameData d = enc.encodeFrame(frameOf(src, size));
        if (d.data.isEmpty())
            continue;
        out << d;
        if (sources)
            *sources << src;
    }
    return out;
}

int recordsOf(const std::string& message, int minLevel = flog::level::debug)
{
    int n = 0;
    for (const auto& r : LogCapture::instance().records(minLevel))
        n += r.message == message ? 1 : 0;
    return n;
}

bool anyError()
{
    for (const auto& r : LogCapture::instance().records())
        if (r.level >= int(flog::level::error))
            return true;
    return false;
}

} // namespace

// Theora streams carry no headers on the relay: these tests hold the headers
// the decoder regenerates to what a standard decoder (libavcodec's own) reads.
class TestTheoraCodec : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::instance(); }

    void streamDecodesElsewhereAndRoundTrips_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("320x240, a size code") << QSize(320, 240);
        // Not a multiple of 16: only decoders with headers can show it.
        QTest::newRow("640x360, coded as 640x368") << QSize(640, 360);
    }

    void streamDecodesElsewhereAndRoundTrips()
    {
        QFETCH(QSize, size);
        TheoraEnc enc(15000);
        QList<QByteArray> sources;
        const QList<VideoFrameData> frames = encode(enc, size, 60, 0, &sources);
        QCOMPARE(frames.size(), 60);
        QVERIFY(frames.first().keyframe);
        QCOMPARE(frames.first().resolvedFrameSize(), size);
        QCOMPARE(enc.headers().size(), 3);

        QTemporaryDir dir;
        const QString in = dir.filePath("stream.ogg");
        QVERIFY(writeAll(in, oggTheora(enc.headers(), frames)));
        QByteArray err;
        QCOMPARE(runTool("ffmpeg",
                     { "-v", "error", "-c:v", "theora", "-i", in, "-f", "rawvideo", "-pix_fmt", "yuv420p",
                         dir.filePath("out.yuv") },
                     &err),
            0);
        const QByteArray theirs = readAll(dir.filePath("out.yuv"));
        const int pictureBytes = size.width() * size.height() * 3 / 2;
        QCOMPARE(theirs.size(), pictureBytes * 60);
        if (size.height() % 16 != 0) {
            double sum = 0;
            for (int i = 0; i < 60; ++i)
                sum += psnr(theirs.mid(i * pictureBytes, pictureBytes), sources[i], size);
            QVERIFY2(sum / 60 >= 20, qPrintable(QString::number(sum / 60)));
            return;
        }

        LogCapture::instance().clear();
        TheoraDec dec;
        double sum = 0;
        for (int i = 0; i < 60; ++i) {
            const QVideoFrame picture = dec.decodeFrame(frames[i]);
            QVERIFY(picture.isValid());
            QCOMPARE(picture.metaData("frameNum").toInt(), i);
            const QByteArray ours = frameBytes(picture);
            QVERIFY(psnr(ours, theirs.mid(i * pictureBytes, pictureBytes), size) >= 50);
            sum += psnr(ours, sources[i], size);
        }
        QVERIFY2(sum / 60 >= 20, qPrintable(QString::number(sum / 60)));
        QVERIFY(!anyError());
    }

    void decoderFollowsBudgetChangesAndRestarts()
    {
        const QSize size(448, 336);
        TheoraEnc enc(15000);
        QList<VideoFrameData> frames = encode(enc, size, 10);
        enc.setBitratePerFrame(10000);
        const QList<VideoFrameData> lower = encode(enc, size, 10, 10);
        QVERIFY(lower.first().keyframe); // a new encoder and new headers
        QCOMPARE(lower.first().bitrate, 10000);
        TheoraEnc restarted(10000); // the sender's encoder starts over at 0
        const QList<VideoFrameData> again = encode(restarted, size, 10, 20);
        QCOMPARE(again.first().frameNumber, 0);

        LogCapture::instance().clear();
        TheoraDec dec;
        for (const auto& f : frames + lower + again)
            QVERIFY(dec.decodeFrame(f).isValid());
        QVERIFY(!anyError());
    }

    // The budget field is the sender's to change on any frame, a hostile one
    // on every frame: only a new size or a restarted sender makes a new
    // context, so the delta frames keep the pictures they predict from.
    void budgetFieldAloneKeepsTheDecoder()
    {
        const QSize size(320, 240);
        TheoraEnc enc(15000);
        const QList<VideoFrameData> frames = encode(enc, size, 30);
        QVERIFY(frames.first().keyframe);
        QVERIFY(!frames.last().keyframe);

        LogCapture::instance().clear();
        TheoraDec asSent;
        TheoraDec relabelled;
        for (int i = 0; i < frames.size(); ++i) {
            VideoFrameData f = frames[i];
            f.bitrate = i % 2 ? 16000 : 14000;
            const QVideoFrame expected = asSent.decodeFrame(frames[i]);
            const QVideoFrame picture = relabelled.decodeFrame(f);
            QVERIFY(picture.isValid());
            QVERIFY2(frameBytes(picture) == frameBytes(expected), qPrintable(QStringLiteral("frame %1").arg(i)));
        }
        QCOMPARE(recordsOf("theora decoder context created"), 2);
        QVERIFY(!anyError());
    }

    // A new decoder context costs a local encoder and its headers, and a
    // frame number that falls back asks for one. A peer alternating high and
    // low numbers gets the first context and one start over, then one a
    // second, and only for keyframes; the frames it sends in order decode on.
    void rebuildsOnlyOnKeyframesAboutOnceASecond_data()
    {
        QTest::addColumn<bool>("keyframes"); // every frame the stream's keyframe, else its delta frames
        QTest::addColumn<int>("builds"); // in the 3000 frames at one moment
        QTest::newRow("delta frames with falling numbers") << false << 1;
        QTest::newRow("keyframes with falling numbers") << true << 2;
    }
    void rebuildsOnlyOnKeyframesAboutOnceASecond()
    {
        QFETCH(bool, keyframes);
        QFETCH(int, builds);
        TheoraEnc enc(15000);
        const QList<VideoFrameData> frames = encode(enc, QSize(320, 240), 30);
        QVERIFY(frames[0].keyframe);
        QList<VideoFrameData> deltas;
        for (const VideoFrameData& f : frames)
            if (!f.keyframe)
                deltas << f;
        QVERIFY(deltas.size() >= 20);
        std::chrono::milliseconds now { 0 };
        const auto clock = [&now] { return now; };
        TheoraDec dec;
        dec.setClock(clock);
        dec.setLogThrottle(std::make_shared<flog::source_throttle>(10, 0.1, clock));
        LogCapture::instance().clear();
        const auto hostile = [&](int i) {
            VideoFrameData f = keyframes || i == 0 ? frames[0] : deltas[(i - 1) % deltas.size()];
            f.frameNumber = i % 2 ? 1000000 + i : i;
            return f;
        };
        int pictures = 0;
        for (int i = 0; i < 3000; ++i)
            pictures += dec.decodeFrame(hostile(i)).isValid() ? 1 : 0;
        QCOMPARE(dec.contextBuilds(), builds);
        QVERIFY2(pictures >= 1500, qPrintable(QString::number(pictures)));

        // A second on, one more start over, for a keyframe only; each start
        // over's record passes the stream's throttle.
        for (int i = 3000; i < 3040; ++i) {
            if (i % 2 == 0)
                now += std::chrono::seconds(1);
            dec.decodeFrame(hostile(i));
        }
        QCOMPARE(dec.contextBuilds(), keyframes ? builds + 20 : builds);
        QVERIFY(recordsOf("theora decoder context created") <= 12);
        QVERIFY(!anyError());
    }

    // A peer sending junk must not write a record per frame: the stream's
    // records (the new context's, then an error for each frame) are
    // throttled and the next one says how many were held.
    void junkFramesAreThrottledAndCounted()
    {
        std::chrono::milliseconds now { 0 };
        auto throttle = std::make_shared<flog::source_throttle>(10, 0.1, [&now] { return now; });
        TheoraDec dec;
        dec.setLogThrottle(throttle);
        LogCapture::instance().clear();
        const auto decoderRecords = [] {
            std::vector<CapturedRecord> out;
            for (const auto& r : LogCapture::instance().records())
                if (r.field("obj").startsWith(QLatin1String("TheoraDec[")))
                    out.push_back(r);
            return out;
        };
        const QByteArray junk(64, '\xff');
        for (int n = 0; n < 1000; ++n)
            QVERIFY(
                !dec.decodeFrame(VideoFrameData(VideoCodec::Theora, true, QSize(320, 240), 15000, n, junk)).isValid());
        std::vector<CapturedRecord> records = decoderRecords();
        QCOMPARE(int(records.size()), 10);
        QCOMPARE(records.front().message, std::string("theora decoder context created"));
        QCOMPARE(records.back().level, int(flog::level::error));
        QCOMPARE(records.back().field("recordsDropped"), QStringLiteral("<missing>"));

        now += std::chrono::seconds(10);
        QVERIFY(
            !dec.decodeFrame(VideoFrameData(VideoCodec::Theora, true, QSize(320, 240), 15000, 1000, junk)).isValid());
        records = decoderRecords();
        QCOMPARE(int(records.size()), 11);
        QCOMPARE(records.back().level, int(flog::level::error));
        QCOMPARE(records.back().field("recordsDropped"), QStringLiteral("991"));
    }

    void refusals_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<uint>("blkId");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a multiple of 16")
            << QSize(330, 250) << 0u << "theora headers indicate frame size is different from reported size";
        QTest::newRow("above 3840x2400") << QSize(4096, 2160) << 0u
                                         << "max allowed frame size exceeded on theora decoder";
        QTest::newRow("hostile size code")
            << QSize(320, 240) << 0xffffffffu << "max allowed frame size exceeded on theora decoder";
        QTest::newRow("zero height") << QSize(320, 0) << 0u << "max allowed frame size exceeded on theora decoder";
    }

    void refusals()
    {
        QFETCH(QSize, size);
        QFETCH(uint, blkId);
        QFETCH(QString, message);
        // A real keyframe, with the size the table gives as sent.
        TheoraEnc enc(15000);
        const QSize encoded = size.height() > 0 && size.width() <= 3840 ? size : QSize(320, 240);
        VideoFrameData frame = encode(enc, encoded, 1).first();
        marlix::VideoFrame wire;
        frame.toVideoFrame(wire);
        wire.set_blkid(blkId);
        wire.set_framewidth(uint(size.width()));
        wire.set_frameheight(uint(size.height()));
        frame = VideoFrameData::fromVideoFrame(wire);

        LogCapture::instance().clear();
        TheoraDec dec;
        QVERIFY(!dec.decodeFrame(frame).isValid());
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find(message.toStdString(), &rec));
        QVERIFY(rec.field("obj").startsWith(QLatin1String("TheoraDec[")));
    }

    // Failures of libtheora's own calls name the call's TH_ENCCTL_ control and
    // the size libtheora was asked for.
    void refusedSetupNamesWhatFailed()
    {
        th_info info;
        th_info_init(&info);
        info.frame_width = 330; // libtheora codes whole 16-pixel blocks only
        info.frame_height = 256;
        info.pic_width = 330;
        info.pic_height = 256;
        info.fps_numerator = info.fps_denominator = 1;
        const auto alloc = thrownBy([&] { createTheoraEnc(info); });
        QVERIFY(alloc);
        QCOMPARE(std::string(alloc->what()), std::string("createTheoraEnc failed to allocate encoder ctx"));
        QCOMPARE(fieldOf(*alloc, "frameSize"), std::string("QSize[330x256]"));

        info.frame_width = info.pic_width = 320;
        const TheoraEncCtx ctx = createTheoraEnc(info);
        th_info_clear(&info);
        const int fastest
            = get_theora_codec_control_flag(ctx.get(), "TH_ENCCTL_GET_SPLEVEL_MAX", TH_ENCCTL_GET_SPLEVEL_MAX);
        const auto set = thrownBy([&] {
            set_theora_codec_control_flag(ctx.get(), "TH_ENCCTL_SET_SPLEVEL", TH_ENCCTL_SET_SPLEVEL, fastest + 1);
        });
        QVERIFY(set);
        QCOMPARE(std::string(set->what()), std::string("failed to set theora codec control flag"));
        QCOMPARE(fieldOf(*set, "flag"), std::string("TH_ENCCTL_SET_SPLEVEL"));
        QCOMPARE(fieldOf(*set, "value"), std::to_string(fastest + 1));
        // Its answer is a pointer, which does not fit the 4 bytes it is read into.
        const auto get
            = thrownBy([&] { get_theora_codec_control_flag(ctx.get(), "TH_ENCCTL_2PASS_OUT", TH_ENCCTL_2PASS_OUT); });
        QVERIFY(get);
        QCOMPARE(std::string(get->what()), std::string("failed to retrieve theora codec control flag"));
        QCOMPARE(fieldOf(*get, "flag"), std::string("TH_ENCCTL_2PASS_OUT"));
    }

    void emptyPacketIsARepeatedPicture()
    {
        TheoraEnc enc(15000);
        QList<VideoFrameData> frames = encode(enc, QSize(320, 240), 2);
        LogCapture::instance().clear();
        TheoraDec dec;
        QVERIFY(dec.decodeFrame(frames[0]).isValid());
        VideoFrameData empty = frames[1];
        empty.data.clear();
        QVERIFY(!dec.decodeFrame(empty).isValid());
        QVERIFY(dec.decodeFrame(frames[1]).isValid());
        QVERIFY(!anyError());
    }

    void debugMarkerTravelsEndToEnd()
    {
        LogCapture::instance().clear();
        const QSize size(320, 240);
        TheoraEnc enc(15000);
        QVideoFrame captured = frameOf(patternI420(size, 0), size);
        captured.setMetaData("debug", true);
        VideoFrameData d = enc.encodeFrame(captured);
        QVERIFY(LogCapture::instance().find("FRAME DEBUG: encoder received video frame"));
        marlix::VideoFrame wire;
        d.toVideoFrame(wire);
        QCOMPARE(wire.flags(), 5u);
        TheoraDec dec;
        const QVideoFrame picture = dec.decodeFrame(VideoFrameData::fromVideoFrame(wire));
        QVERIFY(picture.metaData("debug").toBool());
        QCOMPARE(picture.metaData("frameNum").toInt(), 0);
    }

    // Budgets above about 33,000 bits per frame once overflowed the target
    // bitrate and produced no frames at all.
    void largeBudgetsProduceFramesOfTheirSize_data()
    {
        QTest::addColumn<int>("bpf");
        QTest::newRow("50,000") << 50000;
        QTest::newRow("90,000 (the default)") << 90000;
    }

    void largeBudgetsProduceFramesOfTheirSize()
    {
        QFETCH(int, bpf);
        const QSize size(640, 480);
        TheoraEnc enc(bpf);
        const QList<VideoFrameData> frames = encode(enc, size, 60);
        QCOMPARE(frames.size(), 60);
        qint64 bytes = 0;
        for (int i = 10; i < 60; ++i)
            bytes += frames[i].data.size();
        const double average = double(bytes) / 50;
        QVERIFY2(std::abs(average - bpf / 8.0) < 0.3 * bpf / 8.0, qPrintable(QString::number(average)));
    }
};

QTEST_GUILESS_MAIN(TestTheoraCodec)
#include "test_theora_codec.moc"
