// The demo publisher's reading of VP8 IVF files: ffmpeg's own, whose frames
// keep the sizes their keyframes declare (odd ones too), and files it must
// refuse with the reason.
#include "demopublisher/ivf_frames.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Builds the 32-byte file header. The bytes after the fourcc, from offset 12 on, stay zero, so
// frames are found without a frame count or picture size declared here.
QByteArray fileHeader(const char* fourcc = "VP80")
{
    QByteArray h("DKIF", 4);
    h.append(char(0)).append(char(0)); // version
    h.append(char(32)).append(char(0)); // header bytes
    h.append(fourcc, 4);
    return h.leftJustified(32, char(0));
}

// Puts the 12-byte frame header before the data: a little-endian 32-bit length, then 8 zero bytes
// for the timestamp. A claimedLength of 0 or more replaces the true length, to make a frame that
// promises more than it holds.
QByteArray frame(const QByteArray& data, int claimedLength = -1)
{
    QByteArray h(12, char(0));
    qToLittleEndian<quint32>(quint32(claimedLength < 0 ? data.size() : claimedLength), h.data());
    return h + data;
}

// The first bytes of a VP8 keyframe of this size, or of a delta frame.
QByteArray vp8(QSize keyframeSize = QSize())
{
    QByteArray d(16, char(0x11));
    if (!keyframeSize.isValid()) {
        // In VP8 the lowest bit of the first byte is set for a delta frame and clear for a
        // keyframe, so 0x01 here and 0x10 below differ in just what matters.
        d[0] = char(0x01);
        return d;
    }
    d[0] = char(0x10);
    // The start code 9d 01 2a that follows a keyframe's three-byte tag; width and height come
    // right after it, at bytes 6 and 8.
    d[3] = char(0x9d);
    d[4] = char(0x01);
    d[5] = char(0x2a);
    // Only the low 14 bits hold the size, the upper two a scale. Sizes below 16384 leave the scale
    // at zero.
    qToLittleEndian<quint16>(quint16(keyframeSize.width()), d.data() + 6);
    qToLittleEndian<quint16>(quint16(keyframeSize.height()), d.data() + 8);
    return d;
}

} // namespace

class TestIvfFrames : public QObject {
    Q_OBJECT

private slots:
    void ffmpegsFramesKeepTheirSizes()
    {
        QTemporaryDir dir;
        const QString ivf = dir.filePath("odd.ivf");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
            { "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=10", "-vf", "scale=641:481", "-frames:v",
                "6", "-c:v", "libvpx", "-g", "3", ivf });
        // Also fails when ffmpeg can't be started, so the test needs it installed, with libvpx.
        QVERIFY(ffmpeg.waitForFinished(60000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        QFile file(ivf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const demopublisher::IvfFrames read = demopublisher::readVp8Ivf(file.readAll());
        QCOMPARE(read.error, QString());
        QCOMPARE(read.frames.size(), 6);
        for (int i = 0; i < 6; ++i) {
            // With "-g 3" frames 0 and 3 are the keyframes; the delta frames between them must
            // report the odd size as well.
            QCOMPARE(read.frames[i].keyframe, i % 3 == 0);
            QCOMPARE(read.frames[i].resolvedFrameSize(), QSize(641, 481));
            QCOMPARE(read.frames[i].codec, VideoCodec::VP8);
            QVERIFY(!read.frames[i].data.isEmpty());
        }
    }

    // A delta frame takes the size of the keyframe before it.
    void sizeFollowsTheLastKeyframe()
    {
        // The second keyframe changes the size midway, so frame 3 must take 1 x 1 rather than keep
        // the first size.
        const demopublisher::IvfFrames read = demopublisher::readVp8Ivf(
            fileHeader() + frame(vp8(QSize(3839, 2399))) + frame(vp8()) + frame(vp8(QSize(1, 1))) + frame(vp8()));
        QCOMPARE(read.error, QString());
        QCOMPARE(read.frames.size(), 4);
        QCOMPARE(read.frames[1].resolvedFrameSize(), QSize(3839, 2399));
        QVERIFY(!read.frames[1].keyframe);
        QCOMPARE(read.frames[3].resolvedFrameSize(), QSize(1, 1));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("not IVF") << QByteArray(64, 'x') << "not an IVF file";
        QTest::newRow("VP9") << fileHeader("VP90") + frame(vp8(QSize(8, 8))) << "not VP8 but VP90";
        QTest::newRow("no frames") << fileHeader() << "no frames";
        QTest::newRow("frame longer than the file")
            << fileHeader() + frame(vp8(QSize(8, 8)), 1000) << "frame 0 cut off";
        // The file header takes 32 bytes and the whole frame 12 + 16, so the five stray bytes
        // start at 32 + 28 = 60.
        QTest::newRow("frame header cut off")
            << fileHeader() + frame(vp8(QSize(8, 8))) + QByteArray(5, char(0)) << "frame header cut off at byte 60";
        QTest::newRow("delta frame first") << fileHeader() + frame(vp8()) << "the first frame is no keyframe";
        // Cut before its length is written, so the header's 6 matches the data. The start code is
        // complete, but the size fields are gone.
        QTest::newRow("keyframe too short") << fileHeader() + frame(vp8(QSize(8, 8)).left(6)) << "keyframe 0 too short";
    }
    void refused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const demopublisher::IvfFrames read = demopublisher::readVp8Ivf(file);
        QCOMPARE(read.error, error);
        // An error leaves no frames at all, even where a whole keyframe came before the damage.
        QVERIFY(read.frames.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIvfFrames)
#include "test_ivf_frames.moc"
