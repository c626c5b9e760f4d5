// The picture item the views draw without OpenGL: where a picture goes in the
// item, and which pictures it holds, fed by a real decoder object decoding
// real VP8 frames on a codec thread. What it draws is judged by the room
// view's pixel tests.
#include "codec/video_thread_manager.h"
#include "codec/vpx_encoder.h"
#include "stream/marlix_stream.h"
#include "video/even_picture_buffer.h"
#include "video/picture_pacer.h"
#include "video/video_data_converter.h"
#include "video/video_decoder.h"
#include "video/video_picture.h"

#include "../support/log_capture.h"
#include "codec_test_support.h"
#include "fake_stream.h"
#include "guard_page.h"
#include "picture_sizes.h"
#include "recording_surface.h"

#include <QAbstractVideoSurface>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QVideoSurfaceFormat>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

QList<VideoFrameData> vp8Frames(QSize size, int count)
{
    VpxEnc enc(VideoCodec::VP8, 15000, 0);
    QList<VideoFrameData> out;
    for (int t = 0; t < count; ++t)
        out << enc.encodeFrame(frameOf(patternI420(size, t), size));
    return out;
}

// A video source as VideoPicture takes one (a writable "videoSurface"),
// showing the frames the test hands it.
class FrameSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface)

public:
    QAbstractVideoSurface* videoSurface() const { return surface_; }
    void setVideoSurface(QAbstractVideoSurface* surface) { surface_ = surface; }
    bool show(const QVideoFrame& frame)
    {
        const QVideoSurfaceFormat format(frame.size(), frame.pixelFormat());
        if (!surface_ || (!surface_->isActive() && !surface_->start(format)))
            return false;
        return surface_->present(frame);
    }

private:
    QAbstractVideoSurface* surface_ = nullptr;
};

void send(MarlixStream& stream, const QList<VideoFrameData>& frames)
{
    for (const auto& f : frames)
        emit stream.videoDataOut(f);
}

// The four-colour picture of a size, in a buffer of a pool whose buffers end
// at a guard page; the frame goes before its pool.
struct GuardedPicture {
    std::shared_ptr<PictureBufferPool> pool;
    QVideoFrame frame;
};

GuardedPicture quadrantPicture(QSize size)
{
    const QSize chroma = picture_sizes::chromaSize(size);
    const QByteArray i420 = picture_sizes::quadrantI420(size);
    const auto* y = reinterpret_cast<const uchar*>(i420.constData());
    const uchar* u = y + size.width() * size.height();
    const uchar* v = u + chroma.width() * chroma.height();
    GuardedPicture picture { guard_page::pool(), {} };
    picture.frame = VideoDataConverter::videoFrameFromPlanes(
        *picture.pool, size, y, u, v, size.width(), chroma.width(), chroma.width());
    return picture;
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

    void conversion_data()
    {
        QTest::addColumn<QSizeF>("item");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<VideoPicture::FillMode>("mode");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QSize>("size");
        const auto fit = VideoPicture::PreserveAspectFit;
        QTest::newRow("drawn at its size: as it is")
            << QSizeF(640, 480) << QSize(640, 480) << fit << 1.0 << QRect(0, 0, 640, 480) << QSize(640, 480);
        QTest::newRow("drawn larger: as it is, the renderer scales it")
            << QSizeF(1280, 960) << QSize(641, 481) << fit << 1.0 << QRect(0, 0, 641, 481) << QSize(641, 481);
        QTest::newRow("4K share in a media area: scaled to the area")
            << QSizeF(920, 575) << QSize(3839, 2399) << fit << 1.0 << QRect(0, 0, 3839, 2399) << QSize(920, 575);
        QTest::newRow("bars: only the picture's own pixels")
            << QSizeF(1000, 575) << QSize(3840, 2160) << fit << 1.0 << QRect(0, 0, 3840, 2160) << QSize(1000, 563);
        QTest::newRow("twice as many device pixels")
            << QSizeF(920, 575) << QSize(3839, 2399) << fit << 2.0 << QRect(0, 0, 3839, 2399) << QSize(1840, 1150);
        QTest::newRow("crop: the middle, from an even column")
            << QSizeF(100, 100) << QSize(641, 361) << VideoPicture::PreserveAspectCrop << 1.0 << QRect(140, 0, 361, 361)
            << QSize(100, 100);
        QTest::newRow("crop: from an even row")
            << QSizeF(300, 100) << QSize(1281, 961) << VideoPicture::PreserveAspectCrop << 1.0
            << QRect(0, 266, 1281, 428) << QSize(300, 100);
        QTest::newRow("stretch, smaller both ways") << QSizeF(320, 100) << QSize(3840, 2400) << VideoPicture::Stretch
                                                    << 1.0 << QRect(0, 0, 3840, 2400) << QSize(320, 100);
        QTest::newRow("stretch, taller than the picture: as it is")
            << QSizeF(320, 2500) << QSize(3840, 2400) << VideoPicture::Stretch << 1.0 << QRect(0, 0, 3840, 2400)
            << QSize(3840, 2400);
        QTest::newRow("an item of no size: as it is")
            << QSizeF(0, 0) << QSize(640, 480) << fit << 1.0 << QRect(0, 0, 640, 480) << QSize(640, 480);
    }
    void conversion()
    {
        QFETCH(QSizeF, item);
        QFETCH(QSize, picture);
        QFETCH(VideoPicture::FillMode, mode);
        QFETCH(qreal, ratio);
        QFETCH(QRect, source);
        QFETCH(QSize, size);
        const VideoPicture::Conversion c
            = VideoPicture::convert(VideoPicture::place(item, picture, mode), picture, ratio);
        QCOMPARE(c.source, source);
        QCOMPARE(c.size, size);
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

    // Three streams whose pictures arrive a little apart, as unsynchronised
    // cameras do, cost the window one frame for each round of pictures, not
    // one for each picture: the application's pacer presents them together.
    // Counted, not timed: the window draws no more frames than the pacer
    // presented batches, and every picture reaches its item. A picture that
    // woke a frame of its own would draw three frames a round.
    void arrivingTogetherCostsOneFrame()
    {
        VideoThreadManager manager(nullptr, 4);
        PicturePacer pacer;
        pacer.setGathering(true);
        // The pacer's clock is the test's: a round's pictures, a few
        // milliseconds apart on it, wait until the test moves it past their
        // hold, however long a loaded machine takes to decode them.
        qint64 nowMs = 0;
        pacer.setClock([&nowMs] { return nowMs; });
        QQuickWindow window;
        window.resize(480, 160);
        constexpr int streams = 3;
        FakeStream stream[streams];
        std::unique_ptr<VideoDecoder> decoder[streams];
        std::unique_ptr<VideoPicture> item[streams];
        QList<VideoFrameData> frames[streams];
        for (int i = 0; i < streams; ++i) {
            decoder[i] = std::make_unique<VideoDecoder>();
            decoder[i]->setSource(&stream[i]);
            item[i] = std::make_unique<VideoPicture>(window.contentItem());
            item[i]->setSize(QSizeF(160, 120));
            item[i]->setX(160 * i);
            item[i]->setSource(decoder[i].get());
            frames[i] = vp8Frames(QSize(320, 240), 12);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::atomic<int> frameCount { 0 };
        connect(
            &window, &QQuickWindow::frameSwapped, this, [&] { ++frameCount; }, Qt::DirectConnection);
        // The frames drawn when the latest batch went out: any later frame shows it.
        int batches = 0, framesAtBatch = 0;
        connect(&pacer, &PicturePacer::presented, this, [&] {
            ++batches;
            framesAtBatch = frameCount;
        });

        // Each round's pictures handed to their items before the next round.
        const quint64 presentedBefore = VideoDecoder::picturesPresented();
        const auto presentedAll = [&](int round) {
            return VideoDecoder::picturesPresented() >= presentedBefore + quint64(streams * (round + 1));
        };
        // Twenty pictures a second, a round's 5 ms apart: each waits half
        // the interval, at most the pacer's 25 ms.
        constexpr int intervalMs = 50;
        constexpr int apartMs = 5;
        // The first round teaches the pacer the streams' pace (the first
        // pictures of a stream go out at once), the second is the first to
        // wait; the frames are counted after.
        int framesBefore = 0, batchesBefore = 0;
        const int learning = 2;
        for (int round = 0; round < frames[0].size(); ++round) {
            if (round == learning) {
                framesBefore = frameCount;
                batchesBefore = batches;
            }
            nowMs = qint64(round) * intervalMs;
            for (int i = 0; i < streams; ++i) {
                emit stream[i].videoDataOut(frames[i][round]);
                if (round > 0) {
                    QTRY_COMPARE(pacer.waiting(), i + 1);
                    nowMs += apartMs;
                }
            }
            nowMs = qint64(round) * intervalMs + PicturePacer::Timings().maxHoldMs;
            QTRY_VERIFY(presentedAll(round));
            // Whatever the round woke is drawn before the next round begins.
            QTRY_VERIFY(frameCount > framesAtBatch);
        }
        const int rounds = frames[0].size() - learning;
        const int drawn = frameCount - framesBefore;
        const int presented = batches - batchesBefore;
        const QString seen = QStringLiteral("%1 frames, %2 batches for %3 rounds of %4 pictures")
                                 .arg(drawn)
                                 .arg(presented)
                                 .arg(rounds)
                                 .arg(streams);
        QVERIFY2(presented == rounds, qPrintable(seen));
        // One frame a round; the last round of learning may trail one.
        QVERIFY2(drawn <= rounds + 1, qPrintable(seen));
        QVERIFY2(drawn >= rounds, qPrintable(seen));
        QCOMPARE(VideoDecoder::picturesPresented() - presentedBefore, quint64(streams * frames[0].size()));
    }

    // What a VideoOutput gets of a picture: an even height, the last row
    // repeated below it, the chroma planes unchanged, read from a buffer that
    // ends at a guard page without reading past it; an even picture as it is.
    void evenFrameRepeatsTheLastRow_data() { picture_sizes::addRows(); }
    void evenFrameRepeatsTheLastRow()
    {
        QFETCH(QSize, size);
        const GuardedPicture picture = quadrantPicture(size);
        QVideoFrame even = EvenPictureBuffer::evenFrame(picture.frame);
        const QSize evenSize(size.width(), size.height() + size.height() % 2);
        QCOMPARE(even.size(), evenSize);
        QCOMPARE(EvenPictureBuffer::evenSize(size), evenSize);
        QCOMPARE(even.pixelFormat(), QVideoFrame::Format_YUV420P);
        // The picture may be on the screen elsewhere: never written through it.
        if (size.height() % 2)
            QVERIFY(!even.map(QAbstractVideoBuffer::WriteOnly));
        QVERIFY(even.map(QAbstractVideoBuffer::ReadOnly));
        QVideoFrame original = picture.frame;
        QVERIFY(original.map(QAbstractVideoBuffer::ReadOnly));
        const QSize chroma = picture_sizes::chromaSize(size);
        QString wrong;
        for (int plane = 0; plane < 3 && wrong.isEmpty(); ++plane) {
            const int rows = plane == 0 ? evenSize.height() : chroma.height();
            const int columns = plane == 0 ? size.width() : chroma.width();
            for (int row = 0; row < rows && wrong.isEmpty(); ++row) {
                const int from = plane == 0 ? qMin(row, size.height() - 1) : row;
                const uchar* got = even.bits(plane) + row * even.bytesPerLine(plane);
                const uchar* want = original.bits(plane) + from * original.bytesPerLine(plane);
                if (memcmp(got, want, std::size_t(columns)) != 0)
                    wrong = QStringLiteral("plane %1 row %2").arg(plane).arg(row);
            }
        }
        original.unmap();
        even.unmap();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A VideoOutput's surface is started with the even size and shows the
    // picture's own rows; the picture item's with the picture's size.
    void videoOutputSurfacesGetAnEvenHeight()
    {
        VideoThreadManager manager(nullptr, 1);
        FakeStream stream;
        VideoDecoder decoder;
        decoder.setSource(&stream);
        QQuickWindow window;
        VideoPicture item(window.contentItem());
        item.setSource(&decoder);
        RecordingSurface output;
        decoder.setVideoSurface(&output);
        const QSize size(5, 3);
        emit stream.videoDataOut(picture_sizes::ffmpegKeyframe(size));
        QTRY_COMPARE(decoder.frameSize(), size);
        QCOMPARE(output.surfaceFormat().frameSize(), QSize(5, 4));
        QCOMPARE(output.surfaceFormat().viewport(), QRect(0, 0, 5, 3));
        QCOMPARE(output.surfaceFormat().sizeHint(), size);
        QTRY_VERIFY(output.presented > 0);
        QCOMPARE(output.frames.last().size(), QSize(5, 4));
        QTRY_VERIFY(item.hasPicture());
    }

    // Pictures of any size, in buffers that end at a guard page, are drawn
    // whole by the software renderer: every pixel of a window of the
    // picture's size has the colour of its pixel, the last row and column of
    // an odd size included, and turning the picture into RGB reads nothing
    // past its buffer.
    void drawsPicturesOfAnySize_data() { picture_sizes::addRows(); }
    void drawsPicturesOfAnySize()
    {
        QFETCH(QSize, size);
        const GuardedPicture picture = quadrantPicture(size);

        QQuickWindow window;
        window.resize(size);
        VideoPicture item(window.contentItem());
        item.setSize(size);
        item.setFillMode(VideoPicture::Stretch);
        item.setSmooth(false);
        FrameSource source;
        item.setSource(&source);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
        QVERIFY(source.show(picture.frame));
        QVERIFY(item.hasPicture());
        QVERIFY(drawn.wait(10000));
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), size);
        int wrong = 0;
        QString first;
        for (int py = 0; py < size.height(); ++py) {
            const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(py));
            for (int px = 0; px < size.width(); ++px) {
                const QColor want = picture_sizes::rgbOf(picture_sizes::colourAt(size, px, py));
                if (picture_sizes::colourDistance(QColor(row[px]), want) > 4 && wrong++ == 0)
                    first = QStringLiteral("%1,%2 is %3, not %4")
                                .arg(px)
                                .arg(py)
                                .arg(QColor(row[px]).name(), want.name());
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels wrong; first: %2").arg(wrong).arg(first)));
    }

    // A picture drawn smaller than it is, as a sender's 4K screen in the
    // media area or a camera in a tile, is turned into RGB at the size it
    // shows and draws the picture's colours where they belong, in every fill
    // mode, also when the item changes its size after the picture came (no
    // new picture follows on a screen that stands still); turning only the
    // part that shows into RGB reads nothing outside the picture's buffers.
    void drawsLargePicturesAtTheSizeTheyShow_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("item");
        QTest::addColumn<VideoPicture::FillMode>("mode");
        QTest::addColumn<bool>("resizedAfter");
        const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
        for (const bool after : { false, true }) {
            const char* when = after ? ", resized after the picture" : "";
            QTest::newRow(qPrintable(QStringLiteral("3839x2399 fit into 641x401%1").arg(when)))
                << QSize(3839, 2399) << QSize(641, 401) << VideoPicture::PreserveAspectFit << after;
            QTest::newRow(qPrintable(QStringLiteral("3839x2399 cropped into 500x500%1").arg(when)))
                << QSize(3839, 2399) << QSize(500, 500) << VideoPicture::PreserveAspectCrop << after;
            QTest::newRow(qPrintable(QStringLiteral("641x481 cropped into 301x99%1").arg(when)))
                << QSize(641, 481) << QSize(301, 99) << VideoPicture::PreserveAspectCrop << after;
            QTest::newRow(qPrintable(QStringLiteral("1920x1080 stretched into 333x111%1").arg(when)))
                << QSize(1920, 1080) << QSize(333, 111) << VideoPicture::Stretch << after;
            QTest::newRow(qPrintable(QStringLiteral("largest accepted cropped into 400x300%1").arg(when)))
                << largest << QSize(400, 300) << VideoPicture::PreserveAspectCrop << after;
        }
    }
    void drawsLargePicturesAtTheSizeTheyShow()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, item);
        QFETCH(VideoPicture::FillMode, mode);
        QFETCH(bool, resizedAfter);
        const QSize chroma = picture_sizes::chromaSize(picture);
        const GuardedPicture guarded = quadrantPicture(picture);

        QQuickWindow window;
        window.resize(item);
        VideoPicture view(window.contentItem());
        // Drawn first at a size of its own where it is resized after.
        view.setSize(resizedAfter ? QSize(item.height() / 2 + 1, item.width() / 3 + 1) : item);
        view.setFillMode(mode);
        view.setSmooth(false);
        FrameSource source;
        view.setSource(&source);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
        QVERIFY(source.show(guarded.frame));
        QVERIFY(drawn.wait(10000));
        if (resizedAfter) {
            drawn.clear();
            view.setSize(item);
            QVERIFY(drawn.wait(10000));
        }
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), item);

        // Each pixel of the picture's place has the colour of the picture's
        // pixel under its centre, except near the lines between the colours,
        // which scaling blends; libyuv's box filter may round a flat colour's
        // samples down by one, which moves a channel by a few steps.
        const VideoPicture::Placement place = VideoPicture::place(QSizeF(item), picture, mode);
        const qreal sx = place.source.width() / place.target.width();
        const qreal sy = place.source.height() / place.target.height();
        const int splitX = 2 * ((chroma.width() + 1) / 2);
        const int splitY = 2 * ((chroma.height() + 1) / 2);
        int judged = 0;
        int wrong = 0;
        QString first;
        for (int iy = int(std::ceil(place.target.top())); iy < int(place.target.bottom()); ++iy)
            for (int ix = int(std::ceil(place.target.left())); ix < int(place.target.right()); ++ix) {
                const qreal px = place.source.x() + (ix + 0.5 - place.target.x()) * sx;
                const qreal py = place.source.y() + (iy + 0.5 - place.target.y()) * sy;
                if (qAbs(px - splitX) < 2 * sx + 2 || qAbs(py - splitY) < 2 * sy + 2)
                    continue;
                ++judged;
                const QColor want = picture_sizes::rgbOf(picture_sizes::colourAt(picture, int(px), int(py)));
                const QColor seen = shot.pixelColor(ix, iy);
                if (picture_sizes::colourDistance(seen, want) > 8 && wrong++ == 0)
                    first = QStringLiteral("%1,%2 is %3, not %4").arg(ix).arg(iy).arg(seen.name(), want.name());
            }
        QVERIFY(judged > item.width() * item.height() / 4);
        QVERIFY2(wrong == 0,
            qPrintable(QStringLiteral("%1 of %2 pixels wrong; first: %3").arg(wrong).arg(judged).arg(first)));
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
