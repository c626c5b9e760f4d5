// The room view on an Xvfb of the test's own, drawn with Mesa's GL and
// (test_room_pixels_software) as on a desktop without OpenGL, where Qt Quick's
// software scene graph draws no VideoOutput and the tiles draw their pictures
// another way; both must show the same. The pictures are saved next to the
// test binary for a person to look at.

#include "codec/video_thread_manager.h"
#include "demopublisher/demo_publisher.h"
#include "models/user.h"
#include "orbelle.h"
#include "pattern_source.h"
#include "qml/qml_registration.h"
#include "room_fixture.h"
#include "stream/marlix_stream.h"
#include "types/meta_types.h"
#include "xvfb_test_main.h"

#include <QApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QTest>
#include <QTranslator>

namespace {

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

// Pixels of `area` that differ between two grabs.
int changedPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += colourDistance(a.pixelColor(x, y), b.pixelColor(x, y)) > 24;
    return n;
}

// Pixels of `area` much lighter than the tile: the light initials on a dark
// tile (the dark theme).
int inkPixels(const QImage& shot, const QRect& area, const QColor& tile)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += shot.pixelColor(x, y).lightness() > tile.lightness() + 80;
    return n;
}

void saveForPeople(const QImage& shot, const char* name)
{
    const QString file = QString::fromLatin1(name) + QString::fromStdString(XvfbServer::sceneGraphSuffix()) + ".png";
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(file));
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

QRectF displayRect(QObject* scene)
{
    QVariant rect;
    QMetaObject::invokeMethod(scene, "displayRect", Q_RETURN_ARG(QVariant, rect));
    return rect.toRectF();
}

// Whether a picture, not the bare area, is drawn in the middle of `area`
// (where a screen fitted into it lies, whatever its shape): on a grid of
// samples, most differ from the area's own colour and they are not one
// colour stretched over all (a new source before its geometry is known).
bool pictureIn(const QImage& shot, const QRectF& area, const QColor& background)
{
    if (area.width() < 100 || area.height() < 100)
        return false;
    const QRectF middle(area.center() - QPointF(area.width() * 0.2, area.height() * 0.2),
        QSizeF(area.width() * 0.4, area.height() * 0.4));
    constexpr int kSteps = 12;
    int differing = 0;
    QSet<QRgb> colours;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            const QColor c = shot.pixelColor(int(middle.left() + middle.width() * i / (kSteps - 1)),
                int(middle.top() + middle.height() * j / (kSteps - 1)));
            if (colourDistance(c, background) > 8)
                ++differing;
            colours.insert(c.rgb());
        }
    return differing >= kSteps * kSteps * 3 / 4 && colours.size() >= 8;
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
        PatternSource waitingSource;
        waitingSource.setProperty("live", false);
        QQuickView view;
        Orbelle orbelle;
        orbelle.initializeEngine(view.engine());
        room.publish(view.rootContext());
        view.rootContext()->setContextProperty(QStringLiteral("patternSource"), &pattern);
        view.rootContext()->setContextProperty(QStringLiteral("waitingSource"), &waitingSource);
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
        // The initials come with the avatars' asynchronous loaders: on the
        // tile of a participant without a camera, and on a tile whose decoder
        // knows its picture's size but has presented nothing to it yet (a
        // view that came between two pictures).
        const QRect quietMiddle
            = quiet.adjusted(quiet.width() / 4, quiet.height() / 4, -quiet.width() / 4, -quiet.height() / 4).toRect();
        const QRect waiting(800, 240, 280, 160);
        QTRY_VERIFY_WITH_TIMEOUT((shot = view.grabWindow(),
                                     inkPixels(shot, quietMiddle, tile) > 40
                                         && inkPixels(shot, waiting.adjusted(90, 40, -90, -40), tile) > 40),
            10000);
        saveForPeople(shot, "room_view");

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

        // A participant's camera moves: its decoded picture changes between
        // two grabs. The tile's middle, clear of the name label.
        const QRect middle
            = filming.adjusted(filming.width() / 4, filming.height() / 4, -filming.width() / 4, -filming.height() / 4)
                  .toRect();
        QTRY_VERIFY_WITH_TIMEOUT(
            changedPixels(shot, view.grabWindow(), middle) > middle.width() * middle.height() / 20, 5000);

        // The waiting tile counts no picture as shown, and has nothing but
        // the initials and its name: its top-left corner is bare.
        QCOMPARE(root->property("waitingRendered").toBool(), false);
        QCOMPARE(inkPixels(shot, waiting.adjusted(4, 4, -250, -130), tile), 0);
    }

    // Most meetings are joined while someone shares: the screen that is
    // already running when the room view is made is drawn, as one that
    // starts later is.
    void runningShareIsDrawn_data()
    {
        QTest::addColumn<bool>("shareFirst");
        QTest::newRow("share before the room view") << true;
        QTest::newRow("share after the room view") << false;
    }

    void runningShareIsDrawn()
    {
        QFETCH(bool, shareFirst);
        VideoThreadManager threads(nullptr, 4);
        ProcessNatives natives;
        RoomFixture room(&natives);
        QQuickView view;
        Orbelle orbelle;
        orbelle.initializeEngine(view.engine());
        room.publish(view.rootContext());
        room.addUser(QStringLiteral("a"), QStringLiteral("Anna Alder"));
        room.addUser(QStringLiteral("b"), QStringLiteral("Ben Brook"));
        demopublisher::PublisherOptions screen;
        screen.size = QSize(640, 360);
        screen.tint = 4;
        screen.caCertificates = { testrelay::pkiCertificate(QStringLiteral("ca")) };
        demopublisher::DemoPublisher publisher(room.screenUrl(QStringLiteral("b")), screen);
        User* ben = room.userModel()->getUserById(QStringLiteral("b"));
        const auto sharing = [&] {
            room.setSharing(QStringLiteral("b"), true);
            QTRY_VERIFY_WITH_TIMEOUT(ben->screenDecoder() && ben->screenDecoder()->frameSize().width() > 0, 15000);
        };
        if (shareFirst)
            sharing();

        view.setSource(QUrl::fromLocalFile(QFINDTESTDATA("pixels/ShareScene.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QObject* root = view.rootObject();
        if (!shareFirst)
            sharing();

        const QColor tile = root->property("tileColor").value<QColor>();
        QTRY_VERIFY_WITH_TIMEOUT(displayRect(root).width() > 100, 10000);
        const QRectF display = displayRect(root);
        QImage shot;
        // The display fades the picture in over 750 ms.
        QTRY_VERIFY_WITH_TIMEOUT((shot = view.grabWindow(), pictureIn(shot, display, tile)), 15000);
        saveForPeople(shot, shareFirst ? "share_joined_mid_share" : "share_started_in_room");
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
