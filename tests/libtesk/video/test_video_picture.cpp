// The picture item the views draw without OpenGL: where a picture goes in the
// item, and which pictures it holds, fed by a real decoder object decoding
// real VP8 frames on a codec thread. What it draws is judged by the room
// view's pixel tests.
#include "codec/video_thread_manager.h"
#include "codec/vpx_encoder.h"
#include "stream/marlix_stream.h"
#include "video/video_decoder.h"
#include "video/video_picture.h"

#include "../support/log_capture.h"
#include "codec_test_support.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A relay stream as the decoder object sees it: the test emits its frames.
class FakeStream : public MarlixStream {
public:
    FakeStream()
        : MarlixStream(QUrl("marlix://127.0.0.1/stream"), true, QString(), {})
    {
    }
};

QList<VideoFrameData> vp8Frames(QSize size, int count)
{
    VpxEnc enc(VideoCodec::VP8, 15000, 0);
    QList<VideoFrameData> out;
    for (int t = 0; t < count; ++t)
        out << enc.encodeFrame(frameOf(patternI420(size, t), size));
    return out;
}

void send(MarlixStream& stream, const QList<VideoFrameData>& frames)
{
    for (const auto& f : frames)
        emit stream.videoDataOut(f);
}

} // namespace

Q_DECLARE_METATYPE(VideoPicture::FillMode)

class TestVideoPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::instance();
        VideoFrameData::registerType();
    }

    void placement_data()
    {
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<VideoPicture::FillMode>("mode");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QRectF>("source");
        const QSizeF wide(300, 100);
        QTest::newRow("fit: bars left and right") << wide << QSize(400, 300) << VideoPicture::PreserveAspectFit
                                                  << QRectF(83.333, 0, 133.333, 100) << QRectF(0, 0, 400, 300);
        QTest::newRow("fit: bars above and below")
            << QSizeF(100, 300) << QSize(400, 300) << VideoPicture::PreserveAspectFit << QRectF(0, 112.5, 100, 75)
            << QRectF(0, 0, 400, 300);
        QTest::newRow("crop: the middle band of the picture")
            << wide << QSize(400, 300) << VideoPicture::PreserveAspectCrop << QRectF(0, 0, 300, 100)
            << QRectF(0, 83.333, 400, 133.333);
        QTest::newRow("crop: the middle of a wide picture")
            << QSizeF(100, 100) << QSize(640, 360) << VideoPicture::PreserveAspectCrop << QRectF(0, 0, 100, 100)
            << QRectF(140, 0, 360, 360);
        QTest::newRow("stretch") << wide << QSize(400, 300) << VideoPicture::Stretch << QRectF(0, 0, 300, 100)
                                 << QRectF(0, 0, 400, 300);
        QTest::newRow("same shape fills the item")
            << QSizeF(160, 120) << QSize(640, 480) << VideoPicture::PreserveAspectCrop << QRectF(0, 0, 160, 120)
            << QRectF(0, 0, 640, 480);
        QTest::newRow("an item of no size") << QSizeF(0, 0) << QSize(640, 480) << VideoPicture::PreserveAspectFit
                                            << QRectF(0, 0, 0, 0) << QRectF(0, 0, 640, 480);
    }
    void placement()
    {
        QFETCH(QSizeF, item);
        QFETCH(QSize, picture);
        QFETCH(VideoPicture::FillMode, mode);
        QFETCH(QRectF, target);
        QFETCH(QRectF, source);
        const VideoPicture::Placement p = VideoPicture::place(item, picture, mode);
        const auto near = [](const QRectF& a, const QRectF& b) {
            return qAbs(a.x() - b.x()) < 0.01 && qAbs(a.y() - b.y()) < 0.01 && qAbs(a.width() - b.width()) < 0.01
                && qAbs(a.height() - b.height()) < 0.01;
        };
        QVERIFY2(near(p.target, target),
            qPrintable(QStringLiteral("target %1,%2 %3x%4")
                           .arg(p.target.x())
                           .arg(p.target.y())
                           .arg(p.target.width())
                           .arg(p.target.height())));
        QVERIFY2(near(p.source, source),
            qPrintable(QStringLiteral("source %1,%2 %3x%4")
                           .arg(p.source.x())
                           .arg(p.source.y())
                           .arg(p.source.width())
                           .arg(p.source.height())));
    }

    // It holds a picture from the decoder's first one until the decoder
    // stops its surfaces (a stalled stream, a new codec, a released decoder).
    void holdsWhatTheDecoderPresents()
    {
        VideoThreadManager manager(nullptr, 4);
        FakeStream stream;
        VideoDecoder decoder;
        decoder.setSource(&stream);
        VideoPicture item;
        QSignalSpy changed(&item, &VideoPicture::hasPictureChanged);
        item.setSource(&decoder);
        QCOMPARE(item.source(), &decoder);
        QVERIFY(!item.hasPicture());

        send(stream, vp8Frames(QSize(320, 240), 3));
        QTRY_VERIFY(item.hasPicture());
        QCOMPARE(changed.count(), 1);

        decoder.recreateCodec();
        QVERIFY(!item.hasPicture());
        QCOMPARE(changed.count(), 2);
    }

    // A new source gets a surface of its own; the old source's pictures no
    // longer reach the item.
    void newSourceLeavesTheOldOne()
    {
        VideoThreadManager manager(nullptr, 4);
        FakeStream first;
        VideoDecoder a;
        a.setSource(&first);
        VideoDecoder b;
        VideoPicture item;
        item.setSource(&a);
        const QList<VideoFrameData> frames = vp8Frames(QSize(320, 240), 6);
        send(first, frames.mid(0, 3));
        QTRY_VERIFY(item.hasPicture());

        QSignalSpy sourceChanged(&item, &VideoPicture::sourceChanged);
        item.setSource(&b);
        QCOMPARE(sourceChanged.count(), 1);
        QVERIFY(!item.hasPicture());
        send(first, frames.mid(3));
        QTRY_COMPARE(a.frameSize(), QSize(320, 240));
        QTest::qWait(300);
        QVERIFY(!item.hasPicture());

        item.setSource(nullptr);
        QCOMPARE(sourceChanged.count(), 2);
        QVERIFY(!item.hasPicture());
    }

    void sourceWithoutSurfaceIsReported()
    {
        QObject notAVideoSource;
        VideoPicture item;
        LogCapture::instance().clear();
        item.setSource(&notAVideoSource);
        int warned = 0;
        for (const auto& r : LogCapture::instance().records())
            warned += r.message == "video source takes no surface: nothing to draw";
        QCOMPARE(warned, 1);
        QVERIFY(!item.hasPicture());
    }
};

QTEST_MAIN(TestVideoPicture)

#include "test_video_picture.moc"
