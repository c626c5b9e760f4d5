// Pixels of the kit's shader-drawn parts (tinted icons, masked flags) on an
// Xvfb of the test's own: drawn with Mesa's GL, and (test_kit_pixels_software)
// as on a desktop without OpenGL, where Qt Quick's software scene graph draws
// no shader effects and the kit draws them another way; the pictures must
// agree. It saves the pictures it judged next to the test binary for a person
// to look at.

#include "orbelle.h"
#include "xvfb_test_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSet>
#include <QTest>

#include <atomic>
#include <cmath>

namespace {

// A view of one test scene with the kit set up, shown and loaded.
struct Scene {
    QQuickView view;
    Orbelle orbelle;

    bool show(const QString& file)
    {
        orbelle.initializeEngine(view.engine());
        view.setColor(Qt::black);
        view.setSource(QUrl::fromLocalFile(file));
        if (view.status() != QQuickView::Ready)
            return false;
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }
    QObject* root() const { return view.rootObject(); }
};

int colourDistance(const QColor& a, const QColor& b)
{
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

void saveForPeople(const QImage& shot, const char* name)
{
    const QString file = QString::fromLatin1(name).replace(
        QLatin1String(".png"), QString::fromStdString(XvfbServer::sceneGraphSuffix() + ".png"));
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(file));
}

} // namespace

class TestKitPixels : public QObject {
    Q_OBJECT

private slots:
    // The kit reads its images (icons, flags, lookup tables, the shadow) with
    // the reader of their own format: a plain image load makes Qt load every
    // installed image plugin, and the libraries behind them, to ask what each
    // one reads. First of the slots, since saving the pictures for people
    // loads every plugin that writes images.
    void onlyTheSvgReaderLoaded()
    {
        for (const char* file : { "pixels/Scene.qml", "pixels/LutScene.qml", "pixels/ShadowScene.qml" }) {
            Scene scene;
            QVERIFY(scene.show(QFINDTESTDATA(file)));
            QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("ready").toBool(), 10000);
        }
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QSet<QByteArray> plugins;
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (line.contains("/imageformats/"))
                plugins.insert(line.mid(line.lastIndexOf('/') + 1));
        const QList<QByteArray> loaded = plugins.values();
        QVERIFY2(plugins == QSet<QByteArray> { "libqsvg.so" }, loaded.join(' ').constData());
    }

    // Each run draws with the renderer it was started for.
    void drawsWithTheChosenRenderer()
    {
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/Scene.qml")));
        QTRY_VERIFY(scene.view.isSceneGraphInitialized());
        const QSGRendererInterface::GraphicsApi api = scene.view.rendererInterface()->graphicsApi();
        QCOMPARE(api == QSGRendererInterface::Software, XvfbServer::softwareSceneGraph());
    }

    void tintedIconAndMaskedFlag()
    {
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/Scene.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("ready").toBool(), 10000);

        QImage shot;
        // The first frames may come before the images have decoded.
        QTRY_VERIFY_WITH_TIMEOUT((shot = scene.view.grabWindow(), shot.pixelColor(12, 14) == QColor(Qt::red)), 10000);
        saveForPeople(shot, "kit_pixels.png");

        // The icon (a check mark drawn in black) appears in the tint colour
        // where it has ink, and nothing where it has none.
        QCOMPARE(shot.pixelColor(12, 14), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(1, 1), QColor(Qt::black));
        // An untinted copy keeps the artwork's own colour (black on white here).
        QCOMPARE(shot.pixelColor(60 + 12, 14), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(60 + 1, 1), QColor(Qt::white));
        // The flag (de, 4:3: black, red, gold bands) drawn through its rounded mask:
        // the corner is cut, the bands are there.
        const int fx = 120, fy = 0, fw = 96, fh = 72;
        QCOMPARE(shot.pixelColor(fx, fy), QColor(Qt::black));
        QVERIFY(shot.pixelColor(fx + fw / 2, fy + fh / 2).red() > 200);
        QVERIFY(shot.pixelColor(fx + fw / 2, fy + fh / 2).green() < 50);
        const QColor gold = shot.pixelColor(fx + fw / 2, fy + fh - 4);
        QVERIFY(gold.red() > 200 && gold.green() > 150 && gold.blue() < 50);
    }

    // A tinted icon draws its ink (the check mark crosses (12, 14)) in the
    // tint at the tint's opacity, and nothing where it has none; untinted, in
    // the artwork's own black.
    void tintedIconInk_data()
    {
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("red") << true << "#FF0000" << 1.0 << QColor(Qt::black) << QColor(Qt::red);
        QTest::newRow("white on grey") << true << "#FFFFFF" << 1.0 << QColor(Qt::gray) << QColor(Qt::white);
        QTest::newRow("green at half") << true << "#00FF00" << 0.5 << QColor(Qt::black) << QColor(0, 128, 0);
        QTest::newRow("untinted") << false << "" << 1.0 << QColor(Qt::white) << QColor(Qt::black);
    }
    void tintedIconInk()
    {
        QFETCH(bool, tinted);
        QFETCH(QString, tint);
        QFETCH(double, opacity);
        QFETCH(QColor, background);
        QFETCH(QColor, ink);
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/TintScene.qml")));
        QObject* root = scene.root();
        root->setProperty("color", background);
        root->setProperty("tinted", tinted);
        if (tinted) {
            root->setProperty("tint", tint);
            root->setProperty("tintOpacity", opacity);
        }
        QTRY_VERIFY_WITH_TIMEOUT(root->property("ready").toBool(), 10000);
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = scene.view.grabWindow(), colourDistance(shot.pixelColor(12, 14), ink) <= 2), 10000);
        QCOMPARE(shot.pixelColor(1, 1), background);
    }

    // A new colour (a theme switch, a button that becomes active) redraws the ink.
    void tintChangeRedraws()
    {
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/TintScene.qml")));
        QObject* root = scene.root();
        QTRY_VERIFY_WITH_TIMEOUT(root->property("ready").toBool(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(scene.view.grabWindow().pixelColor(12, 14), QColor(Qt::red), 10000);
        root->property("icon").value<QObject*>()->setProperty("color", QColor(Qt::blue));
        QTRY_COMPARE_WITH_TIMEOUT(scene.view.grabWindow().pixelColor(12, 14), QColor(Qt::blue), 10000);
        QCOMPARE(scene.view.grabWindow().pixelColor(1, 1), QColor(Qt::black));
    }

    // The neutral table is the identity: graded swatches (bottom row) equal
    // the originals (top row).
    void neutralLookupKeepsColours()
    {
        if (XvfbServer::softwareSceneGraph())
            QSKIP("a shader of its own, drawn only with GL; the application does not use it");
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/LutScene.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("ready").toBool(), 10000);
        const int n = scene.root()->property("colours").toStringList().size();
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = scene.view.grabWindow(), shot.pixelColor(10, 30) == shot.pixelColor(10, 10)), 10000);
        saveForPeople(shot, "kit_lut.png");
        for (int i = 0; i < n; ++i) {
            const QColor want = shot.pixelColor(i * 20 + 10, 10);
            const QColor got = shot.pixelColor(i * 20 + 10, 30);
            const int diff = qMax(
                qAbs(want.red() - got.red()), qMax(qAbs(want.green() - got.green()), qAbs(want.blue() - got.blue())));
            QVERIFY2(diff <= 2, qPrintable(QStringLiteral("%1 became %2").arg(want.name(), got.name())));
        }
    }

    void shadowHangsOffTheEdge()
    {
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/ShadowScene.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("ready").toBool(), 10000);
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = scene.view.grabWindow(), shot.pixelColor(50, 41).lightness() < 250), 10000);
        saveForPeople(shot, "kit_shadow.png");
        QCOMPARE(shot.pixelColor(50, 20), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(50, 80), QColor(Qt::white));
    }

    // The switch's knob casts a soft shadow, darkest just below it and gone a
    // few pixels off: the software scene graph draws no shader effect, so the
    // kit draws it there another way, to the same fall-off.
    void switchKnobCastsItsShadow()
    {
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/SwitchScene.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("ready").toBool(), 10000);
        const QColor stage(0x80, 0x80, 0x80);
        const auto isKnob = [](const QColor& c) { return c.lightness() > 180; };
        // The knob: the light pixels on the stage, left of its middle (the
        // track's grey lies right of the knob when off).
        QImage shot;
        QRect knob;
        QTRY_VERIFY_WITH_TIMEOUT((shot = scene.view.grabWindow(), knob = QRect(),
                                     [&] {
                                         for (int y = 0; y < shot.height(); ++y)
                                             for (int x = 0; x < shot.width(); ++x)
                                                 if (isKnob(shot.pixelColor(x, y)))
                                                     knob |= QRect(x, y, 1, 1);
                                         return knob.width() >= 10;
                                     }()),
            10000);
        saveForPeople(shot, "kit_switch.png");
        const int cx = knob.center().x();
        const int stageL = stage.lightness();
        int below[3];
        for (int i = 0; i < 3; ++i)
            below[i] = stageL - shot.pixelColor(cx, knob.bottom() + 1 + i).lightness();
        const int beside = stageL - shot.pixelColor(knob.left() - 1, knob.center().y()).lightness();
        const QString seen = QStringLiteral("knob %1,%2 %3x%4; darker below by %5, %6, %7; beside by %8")
                                 .arg(knob.x())
                                 .arg(knob.y())
                                 .arg(knob.width())
                                 .arg(knob.height())
                                 .arg(below[0])
                                 .arg(below[1])
                                 .arg(below[2])
                                 .arg(beside);
        // What the blur leaves with OpenGL: 63, 29 and 9 darker than the
        // stage one to three pixels below the knob, 28 beside it.
        QVERIFY2(below[0] >= 50 && below[0] <= 75, qPrintable(seen));
        QVERIFY2(below[1] >= 18 && below[1] <= 40, qPrintable(seen));
        QVERIFY2(below[2] >= 4 && below[2] <= 16, qPrintable(seen));
        QVERIFY2(beside >= 15 && beside <= 40, qPrintable(seen));
        // And nothing six pixels off.
        QCOMPARE(shot.pixelColor(cx, knob.bottom() + 7), stage);
        QCOMPARE(shot.pixelColor(knob.left() - 7, knob.center().y()), stage);
    }

    // An avatar's image shows inside its circle and nowhere outside it: a
    // mask with OpenGL, painted into the circle on the software scene graph,
    // which draws no mask (the avatar showed nothing there, not even its
    // initials, which the image replaces).
    void avatarImageInItsCircle()
    {
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/AvatarScene.qml")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.root()->property("ready").toBool(), 10000);
        QImage shot;
        // The image fades in.
        QTRY_VERIFY_WITH_TIMEOUT((shot = scene.view.grabWindow(),
                                     shot.pixelColor(40, 40).red() > 200 && shot.pixelColor(40, 40).green() < 40),
            10000);
        saveForPeople(shot, "kit_avatar.png");
        const QColor centre = shot.pixelColor(40, 40);
        QVERIFY2(centre.red() > 200 && centre.green() < 40, qPrintable(centre.name()));
        const QColor top = shot.pixelColor(40, 12);
        QVERIFY2(top.lightness() < 40, qPrintable(top.name()));
        const QColor bottom = shot.pixelColor(40, 68);
        QVERIFY2(bottom.red() > 200 && bottom.green() > 150 && bottom.blue() < 60, qPrintable(bottom.name()));
        // The circle's corners keep the stage; so does all outside the avatar.
        for (const QPoint p : { QPoint(11, 11), QPoint(68, 11), QPoint(11, 68), QPoint(68, 68), QPoint(4, 40) })
            QVERIFY2(shot.pixelColor(p) == QColor(Qt::white),
                qPrintable(QStringLiteral("(%1, %2) %3").arg(p.x()).arg(p.y()).arg(shot.pixelColor(p).name())));
    }

    // A spinner turning alone keeps the window drawing a frame a step of its
    // arc, a few dozen a second, and not every frame the window could draw
    // (with the software renderer a canvas repainted each animation tick
    // drew about 120 a second, and OpenGL on Xvfb draws without a display
    // to wait for). And it still shows: its arc stands on the stage in a
    // ring round its middle, and moves from step to step.
    void spinnerTurnsAtABoundedFrameRate()
    {
        Scene scene;
        QVERIFY(scene.show(QFINDTESTDATA("pixels/SpinnerScene.qml")));
        QObject* root = scene.root();
        QTRY_VERIFY_WITH_TIMEOUT(root->property("ready").toBool(), 10000);

        // The spinner's box: (16, 16) to (80, 80), its ring 4 px wide at a
        // radius of 28 px (the arc's line runs at 32 - 4, centred).
        const QPoint centre(48, 48);
        const auto arcPixels = [&](const QImage& shot) {
            int onRing = 0, offRing = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    if (shot.pixelColor(x, y).lightness() < 128)
                        continue;
                    const double r = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                    (r >= 24 && r <= 32 ? onRing : offRing)++;
                }
            return std::make_pair(onRing, offRing);
        };
        // The shortest arc, a tenth of the ring, lights about 35 px.
        QImage first;
        QTRY_VERIFY_WITH_TIMEOUT((first = scene.view.grabWindow(), arcPixels(first).first >= 25), 10000);
        saveForPeople(first, "kit_spinner.png");
        QCOMPARE(arcPixels(first).second, 0);
        QImage later;
        QTRY_VERIFY_WITH_TIMEOUT(
            (later = scene.view.grabWindow(), later != first && arcPixels(later).first >= 25), 10000);
        QCOMPARE(arcPixels(later).second, 0);

        // Frames against steps, over 25 steps or two seconds, whichever ends
        // first. A loaded machine draws fewer frames, never more.
        std::atomic<int> frames { 0 };
        connect(
            &scene.view, &QQuickWindow::frameSwapped, this, [&] { ++frames; }, Qt::DirectConnection);
        const int stepsBefore = root->property("steps").toInt();
        QElapsedTimer stretch;
        stretch.start();
        const auto steps = [&] { return root->property("steps").toInt() - stepsBefore; };
        QTRY_VERIFY_WITH_TIMEOUT(steps() >= 25 || stretch.elapsed() >= 2000, 30000);
        const int drawn = frames;
        const int stepped = steps();
        const qint64 ms = stretch.elapsed();
        const QString seen = QStringLiteral("%1 frames, %2 steps in %3 ms").arg(drawn).arg(stepped).arg(ms);
        qInfo("%s", qPrintable(seen));
        QVERIFY2(drawn * 1000 <= 30 * ms, qPrintable(seen));
        QVERIFY2(drawn <= stepped + 2, qPrintable(seen));
        QVERIFY2(stepped >= 5, qPrintable(seen));
    }
};

int main(int argc, char** argv)
{
    return execOnXvfb<TestKitPixels, QApplication>(
        argc, argv, [](XvfbServer& xvfb) { return xvfb.startForQuickScenes("640x480x24"); }, registerOrbelleResources);
}

#include "test_kit_pixels.moc"
