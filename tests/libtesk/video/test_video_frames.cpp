/*
 * Checks how VideoFrameData packs a frame into the protobuf VideoFrame message and reads it back.
 * A size travels as a single code where one fits and as width and height otherwise, and
 * resolvedFrameSize gives the real size in both cases. The round trip goes through serialised
 * bytes, while the tests of received values fill a message by hand, so that it can hold numbers
 * the packing side would not produce, and check that frameSizeAcceptable turns bad sizes down.
 */
#include "types/video_frame_data.h"

#include "marlix/marlixVideoFrame.pb.h"

#include <QtTest>

#include <limits>
#include <string>

namespace {

// The value as a peer would receive it: through real protobuf bytes.
VideoFrameData overTheWire(const VideoFrameData& sent, marlix::VideoFrame* seen = nullptr)
{
    marlix::VideoFrame out;
    sent.toVideoFrame(out);
    std::string bytes;
    out.SerializeToString(&bytes);
    marlix::VideoFrame in;
    in.ParseFromString(bytes);
    // Hands the decoded message to a caller that wants to check single wire fields; with the
    // default null this is skipped.
    if (seen)
        *seen = in;
    return VideoFrameData::fromVideoFrame(in);
}

} // namespace

Q_DECLARE_METATYPE(VideoCodec::Type)

class TestVideoFrames : public QObject {
    Q_OBJECT

private slots:
    void sizeCode_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("blkId");
        QTest::addColumn<QSize>("stored");
        // A code c stands for 64c x 48c: 320 / 64 and 240 / 48 are both 5. With a code set, the
        // stored size is 0x0.
        QTest::newRow("320x240") << QSize(320, 240) << 5 << QSize(0, 0);
        QTest::newRow("640x480") << QSize(640, 480) << 10 << QSize(0, 0);
        QTest::newRow("448x336") << QSize(448, 336) << 7 << QSize(0, 0);
        QTest::newRow("128x96") << QSize(128, 96) << 2 << QSize(0, 0);
        QTest::newRow("256x192") << QSize(256, 192) << 4 << QSize(0, 0);
        // 640 / 64 is 10 but 360 / 48 is 7.5, so no code fits: blkId stays 0 and the size is kept
        // in full.
        QTest::newRow("640x360") << QSize(640, 360) << 0 << QSize(640, 360);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 0 << QSize(1920, 1080);
        QTest::newRow("empty") << QSize(0, 0) << 0 << QSize(0, 0);
        QTest::newRow("invalid") << QSize(-1, -1) << 0 << QSize(-1, -1);
    }

    void sizeCode()
    {
        QFETCH(QSize, size);
        QFETCH(int, blkId);
        QFETCH(QSize, stored);
        const VideoFrameData frame(VideoCodec::VP8, true, size, 1000, 0, QByteArray("x"));
        QCOMPARE(frame.blkId, blkId);
        QCOMPARE(frame.frameSize, stored);
        QCOMPARE(frame.resolvedFrameSize(), size);
    }

    void wireRoundTrip_data()
    {
        QTest::addColumn<VideoCodec::Type>("codec");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<int>("wireCodec");
        QTest::addColumn<uint>("wireFlags");
        QTest::addColumn<QSize>("wireSize");
        QTest::addColumn<VideoCodec::Type>("received");
        QTest::newRow("Theora 320x240 as a size code")
            << VideoCodec::Theora << QSize(320, 240) << false << 0 << 1u << QSize(0, 0) << VideoCodec::Theora;
        QTest::newRow("VP8 640x360 with its size")
            << VideoCodec::VP8 << QSize(640, 360) << false << 1 << 1u << QSize(640, 360) << VideoCodec::VP8;
        // The key flag is 1 and the debug flag 4, so together they give 5.
        QTest::newRow("key and debug flags")
            << VideoCodec::VP8 << QSize(448, 336) << true << 1 << 5u << QSize(0, 0) << VideoCodec::VP8;
        // Codec 255 comes back as Unknown, so the receiver cannot tell which codec it was, but
        // size, data and frame number still arrive.
        QTest::newRow("VP9 travels as INVALID")
            << VideoCodec::VP9 << QSize(640, 480) << false << 255 << 1u << QSize(0, 0) << VideoCodec::Unknown;
        QTest::newRow("VP10 travels as INVALID")
            << VideoCodec::VP10 << QSize(640, 360) << false << 255 << 1u << QSize(640, 360) << VideoCodec::Unknown;
    }

    void wireRoundTrip()
    {
        QFETCH(VideoCodec::Type, codec);
        QFETCH(QSize, size);
        QFETCH(bool, debug);
        QFETCH(int, wireCodec);
        QFETCH(uint, wireFlags);
        QFETCH(QSize, wireSize);
        QFETCH(VideoCodec::Type, received);

        // The data begins with a zero byte, so its length of 8 is given explicitly, and all 8
        // bytes must survive the trip.
        VideoFrameData sent(codec, true, size, 15000, 77, QByteArray("\x00\x01packet", 8));
        sent.debug = debug;
        marlix::VideoFrame wire;
        const VideoFrameData got = overTheWire(sent, &wire);
        QCOMPARE(int(wire.codec()), wireCodec);
        QCOMPARE(uint(wire.flags()), wireFlags);
        QCOMPARE(QSize(int(wire.framewidth()), int(wire.frameheight())), wireSize);
        QVERIFY(wire.videoheaders().empty());

        QCOMPARE(got.codec, received);
        QCOMPARE(got.data, sent.data);
        QCOMPARE(got.bitrate, 15000);
        QCOMPARE(got.frameNumber, 77);
        QCOMPARE(got.keyframe, true);
        QCOMPARE(got.debug, debug);
        QCOMPARE(got.resolvedFrameSize(), size);
        QVERIFY(got.frameSizeAcceptable());
    }

    void receivedValuesAreTakenAsSent()
    {
        marlix::VideoFrame wire;
        // Codec number 7 is read as Unknown instead of failing, and the flag below is neither key
        // nor debug, so both stay false.
        wire.set_codec(static_cast<marlix::CodecInfo>(7));
        wire.set_flags(marlix::UNIMPORTANT);
        wire.set_videodata("payload");
        const VideoFrameData got = VideoFrameData::fromVideoFrame(wire);
        QCOMPARE(got.codec, VideoCodec::Unknown);
        QCOMPARE(got.data, QByteArray("payload"));
        QVERIFY(!got.keyframe);
        QVERIFY(!got.debug);

        // A default value has the size -1x-1, not 0x0, and is not acceptable.
        const VideoFrameData empty;
        QCOMPARE(empty.codec, VideoCodec::Unknown);
        QCOMPARE(empty.frameSize, QSize(-1, -1));
        QVERIFY(empty.data.isEmpty());
        QVERIFY(!empty.frameSizeAcceptable());
    }

    // A peer's numbers must never reach size arithmetic unchecked.
    void hostileSizes_data()
    {
        QTest::addColumn<uint>("blkId");
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("height");
        QTest::addColumn<bool>("acceptable");
        const uint all = std::numeric_limits<quint32>::max();
        // Codes end at 50 because 48 * 50 is exactly the height limit of 2400; 51 would give 2448.
        QTest::newRow("size code 50 is 3200x2400") << 50u << 0u << 0u << true;
        QTest::newRow("size code 51") << 51u << 0u << 0u << false;
        // 64 * 2^25 is 2^31, one more than a 32-bit int can hold.
        QTest::newRow("size code 2^25 would overflow 64c") << (1u << 25) << 0u << 0u << false;
        QTest::newRow("size code all ones") << all << 0u << 0u << false;
        QTest::newRow("3840x2400") << 0u << 3840u << 2400u << true;
        QTest::newRow("3841 wide") << 0u << 3841u << 2400u << false;
        QTest::newRow("2401 high") << 0u << 1920u << 2401u << false;
        // Converted to a signed int, all ones would be -1, and 0x80000000 in the next row would be
        // negative too.
        QTest::newRow("width all ones") << 0u << all << 480u << false;
        QTest::newRow("width above INT_MAX") << 0u << 0x80000000u << 480u << false;
        QTest::newRow("zero height") << 0u << 640u << 0u << false;
        QTest::newRow("no size at all") << 0u << 0u << 0u << false;
    }

    void hostileSizes()
    {
        QFETCH(uint, blkId);
        QFETCH(uint, width);
        QFETCH(uint, height);
        QFETCH(bool, acceptable);
        marlix::VideoFrame wire;
        wire.set_blkid(blkId);
        wire.set_framewidth(width);
        wire.set_frameheight(height);
        const VideoFrameData got = VideoFrameData::fromVideoFrame(wire);
        QCOMPARE(got.frameSizeAcceptable(), acceptable);
        const QSize size = got.resolvedFrameSize();
        // The resolved size of a rejected frame must itself lie outside the limits, so that an
        // overflow cannot wrap into a plausible size for a caller that uses it without asking
        // frameSizeAcceptable.
        if (!acceptable)
            QVERIFY(size.width() < 1 || size.height() < 1 || size.width() > 3840 || size.height() > 2400);
    }
};

QTEST_GUILESS_MAIN(TestVideoFrames)
#include "test_video_frames.moc"
