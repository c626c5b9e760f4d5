// The room view drawn with Mesa's GL under an Xvfb of the test's own: video
// outputs draw nothing on the software scene graph. The picture is saved next
// to the test binary for a person to look at.

#include "codec/video_thread_manager.h"
#include "demopublisher/demo_publisher.h"
#include "models/user.h"
#include "orbelle.h"
#include "qml/qml_registration.h"
#include "room_fixture.h"
#include "stream/marlix_stream.h"
#include "types/meta_types.h"
#include "xvfb_test_main.h"

#include <QAbstractVideoSurface>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTranslator>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

namespace {

// Stands in for a participant's decoder: presents one I420 picture, its left
// half red and its right half blue, to whatever surface the output hands in.
class PatternSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface)
    Q_PROPERTY(QSize frameSize READ frameSize CONSTANT)

public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    QAbstractVideoSurface* videoSurface() const { return surface_; }
    QSize frameSize() const { return { kWidth, kHeight }; }

    void setVideoSurface(QAbstractVideoSurface* surface)
    {
        if (surface_ && surface_->isActive())
            surface_->stop();
        surface_ = surface;
        if (!surface_)
            return;
        QVideoSurfaceFormat format(frameSize(), QVideoFrame::Format_YUV420P);
        if (!surface_->start(format))
            qWarning() << "pattern: surface refused I420" << surface_->error();
        present();
    }

    Q_INVOKABLE void present()
    {
        if (!surface_ || !surface_->isActive())
            return;
        const int ySize = kWidth * kHeight;
        const int cSize = ySize / 4;
        QVideoFrame frame(ySize + 2 * cSize, frameSize(), kWidth, QVideoFrame::Format_YUV420P);
        frame.map(QAbstractVideoBuffer::WriteOnly);
        uchar* y = frame.bits();
        uchar* u = y + ySize;
        uchar* v = u + cSize;
        // BT.601 studio range: red (81, 90, 240), blue (41, 240, 110).
        for (int row = 0; row < kHeight; ++row)
            for (int col = 0; col < kWidth; ++col)
                y[row * kWidth + col] = col < kWidth / 2 ? 81 : 41;
        for (int row = 0; row < kHeight / 2; ++row)
            for (int col = 0; col < kWidth / 2; ++col) {
                const bool left = col < kWidth / 4;
                u[row * kWidth / 2 + col] = left ? 90 : 240;
                v[row * kWidth / 2 + col] = left ? 240 : 110;
            }
        frame.unmap();
        surface_->present(frame);
    }

private:
    QPointer<QAbstractVideoSurface> surface_;
};

int colourDistance(const QColor& a, const QColor& b)
{
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

bool isReddish(const QColor& c)
{
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

bool isBluish(const QColor& c)
{
    return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}

QRectF tileRect(QObject* scene, const QString& name)
{
    QVariant rect;
    QMetaObject::invokeMethod(scene, "tileRect", Q_RETURN_ARG(QVariant, rect), Q_ARG(QVariant, name));
    return rect.toRectF();
}

bool tileRendered(QObject* scene, const QString& name)
{
    QVariant rendered;
    QMetaObject::invokeMethod(scene, "tileRendered", Q_RETURN_ARG(QVariant, rendered), Q_ARG(QVariant, name));
    return rendered.toBool();
}

} // namespace

class TestRoomPixels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerSharedMetaTypes();
        registerQmlTypes();
        RoomFixture::prepareStreams();
    }

    void roomViewWithTilesAndVideo()
    {
        // Declared before the view, which must go first.
        VideoThreadManager threads(nullptr, 4);
        ProcessNatives natives;
        RoomFixture room(&natives);
        PatternSource pattern;
        QQuickView view;
        Orbelle orbelle;
        orbelle.initializeEngine(view.engine());
        room.publish(view.rootContext());
        view.rootContext()->setContextProperty(QStringLiteral("patternSource"), &pattern);
        room.addUser(QStringLiteral("a"), QStringLiteral("Anna Alder"));
        room.addUser(QStringLiteral("b"), QStringLiteral("Ben Brook"), { { QStringLiteral("vip"), true } });
        room.addUser(QStringLiteral("c"), QStringLiteral("Cleo Cray"));
        room.addUser(QStringLiteral("d"), QStringLiteral("Dan Dune"), { { QStringLiteral("state"), 1 } });
        room.addUser(QStringLiteral("e"), QStringLiteral("Eva East"));
        room.setTalking(QStringLiteral("c"), true);
        // The whole road: our encoder, the relay, the participant's downstream
        // and decoder, the tile's output.
        room.addUser(QStringLiteral("f"), QStringLiteral("Fay Field"), { { QStringLiteral("camera"), true } });
        User* fay = room.userModel()->getUserById(QStringLiteral("f"));
        QTRY_VERIFY_WITH_TIMEOUT(
            fay->videoMarlixDownstream() && fay->videoMarlixDownstream()->status() == MarlixStream::Live, 10000);
        demopublisher::PublisherOptions camera;
        camera.caCertificates = { testrelay::pkiCertificate(QStringLiteral("ca")) };
        demopublisher::DemoPublisher publisher(room.cameraUrl(QStringLiteral("f")), camera);

        view.setSource(QUrl::fromLocalFile(QFINDTESTDATA("pixels/RoomScene.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject* root = view.rootObject();
        QTRY_VERIFY_WITH_TIMEOUT(root->property("ready").toBool(), 15000);

        const QColor stage = root->property("stageColor").value<QColor>();
        const QColor tile = root->property("tileColor").value<QColor>();
        const QColor talk = root->property("talkColor").value<QColor>();
        const QRectF talking = tileRect(root, QStringLiteral("Cleo Cray"));
        const QRectF quiet = tileRect(root, QStringLiteral("Anna Alder"));
        QVERIFY(talking.width() > 50 && quiet.width() > 50);
        QTRY_VERIFY_WITH_TIMEOUT(tileRendered(root, QStringLiteral("Fay Field")), 20000);
        const QRectF filming = tileRect(root, QStringLiteral("Fay Field"));

        const QRect video(800, 40, 280, 160);
        QImage shot;
        // The first frames may come before the picture and the fades are done,
        // and the participant's first decoded picture after the tile shows.
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = view.grabWindow(),
                isBluish(shot.pixelColor(video.left() + 20, video.center().y()))
                    && colourDistance(shot.pixelColor(int(talking.left()) - 1, int(talking.center().y())), talk) <= 8
                    && colourDistance(shot.pixelColor(int(filming.right()) - 4, int(filming.top()) + 4), tile) > 8),
            15000);
        shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("room_view.png")));

        // Stage and tiles in their theme colours; the tile corner is clear of
        // the avatar and the name label.
        QVERIFY(colourDistance(shot.pixelColor(2, 2), stage) <= 2);
        QVERIFY(colourDistance(shot.pixelColor(int(quiet.right()) - 4, int(quiet.top()) + 4), tile) <= 2);
        // The participant's camera covers the tile: its corner is picture, not tile.
        QVERIFY(colourDistance(shot.pixelColor(int(filming.right()) - 4, int(filming.top()) + 4), tile) > 8);
        // A talking participant has the border around the tile, a quiet one none.
        QVERIFY(colourDistance(shot.pixelColor(int(quiet.left()) - 1, int(quiet.center().y())), talk) > 8);
        // The own camera picture is mirrored: its red left half shows on the right.
        QVERIFY(isBluish(shot.pixelColor(video.left() + 20, video.center().y())));
        QVERIFY(isReddish(shot.pixelColor(video.right() - 20, video.center().y())));
    }
};

int main(int argc, char** argv)
{
    QTranslator catalog;
    return execOnXvfb<TestRoomPixels, QApplication>(
        argc, argv, [](XvfbServer& xvfb) { return xvfb.startForQuickScenes("1280x1024x24"); },
        [&catalog] {
            registerOrbelleResources();
            // The texts as a person reads them in the saved picture.
            if (catalog.load(QStringLiteral(":/ostrel-en")))
                QCoreApplication::installTranslator(&catalog);
        });
}

#include "test_room_pixels.moc"
