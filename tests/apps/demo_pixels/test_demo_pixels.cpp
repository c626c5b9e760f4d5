// The real client in the demo room, as scripts/run sets it up (our relay, the
// meeting service with the demo room, the guests' camera publisher, the own
// pattern camera switched on), each a process of its own, on an Xvfb of the
// test's own: drawn with Mesa's GL and (test_demo_pixels_software) on an X
// connection without GL, where the client falls back to Qt Quick's software
// scene graph by itself. Both must draw the filled title bar buttons' icons
// and moving camera pictures. Pictures another encoder made, of odd sizes
// and sizes that flip, must be drawn and must not end the client; a 4K share
// at 30 a second must move from every second to the next. The grabs are
// saved next to the test binary for a person to look at.

#include "../../libtesk/video/picture_sizes.h"
#include "child_process.h"
#include "utils/paths.h"
#include "xvfb_test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

using Proc = ChildProcess;

// The client's main window: its id from the X server's window tree.
WId findMainWindow()
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), { "-root", "-tree" });
    tree.waitForFinished(5000);
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \".* - ostrel v[^\"]*\".* (\\d+)x(\\d+)\\+"));
    for (const QString& l : QString::fromUtf8(tree.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch() && m.captured(2).toInt() > 100)
            return m.captured(1).toULongLong(nullptr, 16);
    }
    return 0;
}

QImage grab(WId window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
}

void saveForPeople(const QImage& shot, const QString& name)
{
    shot.save(QDir(QCoreApplication::applicationDirPath())
                  .filePath(name + QString::fromStdString(XvfbServer::sceneGraphSuffix()) + ".png"));
}

// A filled button's background: a strong colour (the success green, the
// warning amber), not the grey of the bar.
bool isButtonColour(const QColor& c)
{
    return c.hsvSaturation() > 150 && c.value() > 120;
}

bool isWhite(const QColor& c)
{
    return c.red() > 215 && c.green() > 215 && c.blue() > 215;
}

struct Box {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// Filled buttons in the band at the top: runs of columns that hold the
// button colour, each with the rows where it is.
QList<Box> filledButtons(const QImage& shot, int bandHeight)
{
    QList<Box> boxes;
    Box current;
    for (int x = 0; x < shot.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < bandHeight; ++y)
            if (isButtonColour(shot.pixelColor(x, y))) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top >= 0) {
            current.left = qMin(current.left, x);
            current.right = x;
            current.top = qMin(current.top, top);
            current.bottom = qMax(current.bottom, bottom);
        } else if (current.right >= 0) {
            if (current.right - current.left > 10)
                boxes << current;
            current = Box();
        }
    }
    return boxes;
}

int whiteInside(const QImage& shot, const Box& box)
{
    int n = 0;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            n += isWhite(shot.pixelColor(x, y));
    return n;
}

int whiteOutside(const QImage& shot, const QList<Box>& boxes, int bandHeight)
{
    int n = 0;
    for (int y = 0; y < bandHeight; ++y)
        for (int x = 0; x < shot.width(); ++x) {
            bool inBox = false;
            for (const Box& b : boxes)
                inBox = inBox || (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom);
            n += !inBox && isWhite(shot.pixelColor(x, y));
        }
    return n;
}

int lightPixels(const QImage& shot, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += shot.pixelColor(x, y).lightness() > 150;
    return n;
}

int changedPixels(const QImage& a, const QImage& b, int fromRow)
{
    int n = 0;
    for (int y = fromRow; y < qMin(a.height(), b.height()); ++y)
        for (int x = 0; x < qMin(a.width(), b.width()); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            n += qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue()) > 30;
        }
    return n;
}

// A VP8 IVF file of `frames` pictures of four flat colours in `size`, made by
// The client on this test's X server with whatever renderer it picks for
// itself: no OpenGL at all where the test runs on the software scene graph,
// Mesa's software OpenGL otherwise.
QProcessEnvironment clientEnvironment(QProcessEnvironment env)
{
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_QUICK_BACKEND");
    env.remove("QMLSCENE_DEVICE");
    env.remove("OSTREL_RENDERER");
    if (XvfbServer::softwareSceneGraph())
        env.insert("QT_XCB_GL_INTEGRATION", "none");
    else
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    return env;
}

// ffmpeg's libvpx with a keyframe every `keyEvery`, as another client's
// encoder sends them; an empty path when ffmpeg fails.
QString quadrantIvf(const QTemporaryDir& dir, QSize size, int frames, int keyEvery)
{
    const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    const QString raw = dir.filePath(sizeText + QStringLiteral(".yuv"));
    const QString ivf = dir.filePath(sizeText + QStringLiteral(".ivf"));
    if (!writeAll(raw, picture_sizes::quadrantI420(size)))
        return {};
    const int status = runTool(QStringLiteral("ffmpeg"),
        { "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", sizeText, "-stream_loop",
            QString::number(frames - 1), "-i", raw, "-c:v", "libvpx", "-b:v", "2M", "-qmin", "4", "-qmax", "10", "-g",
            QString::number(keyEvery), ivf });
    return status == 0 ? ivf : QString();
}

// Pixels of `area` near each of the four colours, fewest first.
int fewestOfTheColours(const QImage& shot, const QRect& area)
{
    int counts[4] = {};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            for (int i = 0; i < 4; ++i)
                counts[i]
                    += picture_sizes::colourDistance(c, picture_sizes::rgbOf(picture_sizes::quadrantColours[i])) < 40;
        }
    return *std::min_element(std::begin(counts), std::end(counts));
}

// The share of fourKShareMovesEverySecond: a moving picture (ffmpeg's test
// pattern, whose every frame differs) of 3840x2160 at 30 a second from
// ffmpeg's libvpx, as another client's screen share sends it, made once at
// build time (a loaded machine takes minutes over it). Its top left quarter
// is a flat colour that nothing else in the room shows; CMakeLists.txt draws
// it in this colour.
const QColor shareColour(0x20, 0x40, 0xd0);

// Pixels of `area` near the share's own colour.
int shareColoured(const QImage& shot, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += picture_sizes::colourDistance(shot.pixelColor(x, y), shareColour) < 40;
    return n;
}

} // namespace

class TestDemoPixels : public QObject {
    Q_OBJECT

private slots:
    // The client's own choice of renderer, and OpenGL forced through its
    // variable. Mesa's llvmpipe is the only OpenGL here: left to itself the
    // client draws with the software renderer, which costs a call a quarter
    // of what the software rasteriser does. Without GL (the _software run)
    // both draw with the software renderer.
    void demoRoomDrawsIconsAndMovingPictures_data()
    {
        QTest::addColumn<QString>("forced");
        // The fields of the record "scene renderer chosen" that tell the choice.
        QTest::addColumn<QString>("expectedLog");
        const bool noGl = XvfbServer::softwareSceneGraph();
        QTest::newRow("client's choice") << QString()
                                         << (noGl ? QStringLiteral("renderer=software reason=no OpenGL")
                                                  : QStringLiteral(
                                                      "renderer=software reason=software OpenGL gl_renderer=llvmpipe"));
        QTest::newRow("OpenGL forced") << QStringLiteral("opengl")
                                       << (noGl ? QStringLiteral("renderer=software reason=no OpenGL")
                                                : QStringLiteral("renderer=opengl reason=forced gl_renderer=llvmpipe"));
    }
    void demoRoomDrawsIconsAndMovingPictures()
    {
        QFETCH(QString, forced);
        QFETCH(QString, expectedLog);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        Proc relay(TESTRELAY_BIN, { "--port", "0" }, env);
        const QString relayPort = relay.printed(QStringLiteral("listening on "));
        QVERIFY(!relayPort.isEmpty());
        // Steps far apart: the demo bot stays and no screen share starts, so
        // only the pictures move.
        Proc service(TESTSVC_BIN, { "--demo", "--relay-port", relayPort, "--demo-step-ms", "600000" }, env);
        const QString link = service.printed(QStringLiteral("testsvc: launch link "));
        QVERIFY(!link.isEmpty());
        const QStringList cameras
            = service.printed(QStringLiteral("testsvc: demo cameras ")).split(' ', Qt::SkipEmptyParts);
        QVERIFY(!cameras.isEmpty());
        Proc publisher(DEMOPUBLISHER_BIN, QStringList { "--relay-port", relayPort } + cameras, env);

        // The own camera is on, as a user who switched it on in the settings.
        const QString settings = utils::appDataPath(QStringLiteral("settings"));
        QVERIFY(QDir().mkpath(settings));
        QFile ini(settings + QStringLiteral("/app_settings_local.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nAutoActivateCam=true\n");
        ini.close();

        QProcessEnvironment clientEnv = clientEnvironment(env);
        if (!forced.isEmpty())
            clientEnv.insert("OSTREL_RENDERER", forced);
        clientEnv.insert("ZEDIVA_VIRTUAL_CAMERAS", "pattern:640x480");
        clientEnv.insert("OSTREL_TEST_MSGBOX_FILE", QDir::temp().filePath("message-boxes.txt"));
        Proc client(OSTREL_BIN, { "--url", link, "--autoaccepteula", "1" }, clientEnv);

        WId window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = findMainWindow()) != 0 || !client.running(), 30000);
        QVERIFY2(window != 0, client.out().constData());
        const QByteArray log = client.out();
        bool told = false;
        for (const QByteArray& line : log.split('\n'))
            told = told || (line.contains("scene renderer chosen") && line.contains(expectedLog.toUtf8()));
        QVERIFY2(told, log.constData());

        // The room fills, the own camera arrives through the relay (from its
        // sender's next keyframe) and the filled buttons show.
        const int band = 60;
        QImage shot;
        QList<Box> buttons;
        QTRY_VERIFY_WITH_TIMEOUT((shot = grab(window), buttons = filledButtons(shot, band), !buttons.isEmpty()), 30000);
        QTest::qWait(8000);
        shot = grab(window);
        saveForPeople(shot, forced.isEmpty() ? QStringLiteral("demo_room") : QStringLiteral("demo_room_") + forced);

        // Each filled title bar button (camera on, the microphone) holds its
        // white icon.
        buttons = filledButtons(shot, band);
        QVERIFY(!buttons.isEmpty());
        for (const Box& b : buttons)
            QVERIFY2(whiteInside(shot, b) >= 20,
                qPrintable(QStringLiteral("no icon in the button at x %1..%2").arg(b.left).arg(b.right)));

        // The flat ones (microphone, share) and the indicators beside them hold
        // theirs, white on the bar; and so does the sidebar's menu at the
        // window's right edge (its apps' icons, light on its dark strip).
        QVERIFY2(whiteOutside(shot, buttons, band) >= 100,
            qPrintable(QStringLiteral("%1 white pixels on the bar").arg(whiteOutside(shot, buttons, band))));
        const QRect menu(shot.width() - 50, band, 50, shot.height() - band);
        QVERIFY2(lightPixels(shot, menu) >= 100,
            qPrintable(QStringLiteral("%1 light pixels in the menu").arg(lightPixels(shot, menu))));

        // The pictures move: every grab differs from the one before, all over
        // more than a tile's corner. Nothing else moves in this room.
        QImage before = shot;
        const int least = shot.width() * (shot.height() - band) / 200;
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(400);
            const QImage now = grab(window);
            const int changed = changedPixels(before, now, band);
            QVERIFY2(changed > least, qPrintable(QStringLiteral("grab %1: %2 pixels changed").arg(i).arg(changed)));
            before = now;
        }
    }

    // The guests' cameras and the shared screen come from another encoder
    // than ours (ffmpeg's libvpx): pictures of odd sizes, a camera whose
    // size flips between wide, tall and 3839x2399, and a screen of 3839x2399.
    // The client draws them with the renderer it picks for itself (the
    // software one here, as on many virtual desktops), where such pictures
    // ended it within about 20 s; it still runs well after and shows the
    // pictures' colours, in the media area and in the tiles.
    void peersPicturesOfOddSizesAreDrawn()
    {
        QTemporaryDir dir;
        const QString wide = quadrantIvf(dir, QSize(641, 481), 5, 5);
        const QString tall = quadrantIvf(dir, QSize(481, 641), 5, 5);
        const QString large = quadrantIvf(dir, QSize(3839, 2399), 4, 2);
        QVERIFY(!wide.isEmpty() && !tall.isEmpty() && !large.isEmpty());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        Proc relay(TESTRELAY_BIN, { "--port", "0" }, env);
        const QString relayPort = relay.printed(QStringLiteral("listening on "));
        QVERIFY(!relayPort.isEmpty());
        // The guest shares from 12 s after the start, for 15 s.
        Proc service(TESTSVC_BIN, { "--demo", "--relay-port", relayPort, "--demo-step-ms", "1500" }, env);
        const QString link = service.printed(QStringLiteral("testsvc: launch link "));
        QVERIFY(!link.isEmpty());
        const QStringList cameras
            = service.printed(QStringLiteral("testsvc: demo cameras ")).split(' ', Qt::SkipEmptyParts);
        const QString screen = service.printed(QStringLiteral("testsvc: demo screens "));
        QVERIFY(cameras.size() >= 2 && !screen.isEmpty());
        // A 3839x2399 picture costs as much decoding as a stream may take in
        // a few tenths of a second: those streams send two a second.
        Proc flipping(DEMOPUBLISHER_BIN,
            { "--relay-port", relayPort, "--fps", "2", "--ivf", wide, "--ivf", tall, "--ivf", large, cameras[0] }, env);
        Proc odd(DEMOPUBLISHER_BIN,
            QStringList { "--relay-port", relayPort, "--fps", "10", "--ivf", wide } + cameras.mid(1), env);
        Proc sharing(DEMOPUBLISHER_BIN, { "--relay-port", relayPort, "--fps", "2", "--ivf", large, screen }, env);

        QProcessEnvironment clientEnv = clientEnvironment(env);
        clientEnv.insert("OSTREL_TEST_MSGBOX_FILE", QDir::temp().filePath("message-boxes.txt"));
        Proc client(OSTREL_BIN, { "--url", link, "--autoaccepteula", "1" }, clientEnv);
        WId window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = findMainWindow()) != 0 || !client.running(), 30000);
        QVERIFY2(window != 0, client.out().constData());
        const QByteArray log = client.out();
        bool software = false;
        for (const QByteArray& line : log.split('\n'))
            software = software || (line.contains("scene renderer chosen") && line.contains("renderer=software"));
        QVERIFY2(software, log.constData());

        // The stage: below the title bar, left of the sidebar's menu.
        const int band = 60;
        const auto stage = [&](const QImage& shot) { return QRect(0, band, shot.width() - 60, shot.height() - band); };
        QVERIFY(service.waitFor("testsvc: demo screen shared", 1, 30000));
        // The share fills the media area: each colour over many thousand pixels.
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = grab(window), fewestOfTheColours(shot, stage(shot)) > 20000) || !client.running(), 20000);
        QVERIFY2(client.running(), client.out().right(3000).constData());
        saveForPeople(shot, QStringLiteral("odd_pictures_shared"));
        QVERIFY2(fewestOfTheColours(shot, stage(shot)) > 20000,
            qPrintable(QStringLiteral("fewest: %1").arg(fewestOfTheColours(shot, stage(shot)))));

        // Pictures keep coming, the camera's size flipping, well past the
        // time it took to crash.
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 25000 && client.running())
            QTest::qWait(500);
        QVERIFY2(client.running(), client.out().right(3000).constData());
        shot = grab(window);
        saveForPeople(shot, QStringLiteral("odd_pictures_later"));
        QVERIFY2(fewestOfTheColours(shot, stage(shot)) > 1000,
            qPrintable(QStringLiteral("fewest: %1").arg(fewestOfTheColours(shot, stage(shot)))));
    }

    // A 4K screen share at 30 pictures a second on the renderer the client
    // picks for itself (the software one here): the media area moves from
    // every second to the next, as a person sampling it once a second sees
    // it. It froze for 1 to 3 s at a time, with nothing in the log.
    void fourKShareMovesEverySecond()
    {
        const QString share = QStringLiteral(FOUR_K_SHARE_IVF);
        QVERIFY2(QFileInfo(share).size() > 0, qPrintable(share));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        Proc relay(TESTRELAY_BIN, { "--port", "0" }, env);
        const QString relayPort = relay.printed(QStringLiteral("listening on "));
        QVERIFY(!relayPort.isEmpty());
        // The guest shares from 8 steps after the start for 10 steps: from
        // about 30 s on, for 40 s.
        Proc service(TESTSVC_BIN, { "--demo", "--relay-port", relayPort, "--demo-step-ms", "4000" }, env);
        const QString link = service.printed(QStringLiteral("testsvc: launch link "));
        QVERIFY(!link.isEmpty());
        const QStringList cameras
            = service.printed(QStringLiteral("testsvc: demo cameras ")).split(' ', Qt::SkipEmptyParts);
        const QString screen = service.printed(QStringLiteral("testsvc: demo screens "));
        QVERIFY(!cameras.isEmpty() && !screen.isEmpty());
        Proc guests(DEMOPUBLISHER_BIN, QStringList { "--relay-port", relayPort } + cameras, env);
        Proc sharing(DEMOPUBLISHER_BIN, { "--relay-port", relayPort, "--fps", "30", "--ivf", share, screen }, env);

        QProcessEnvironment clientEnv = clientEnvironment(env);
        clientEnv.insert("OSTREL_TEST_MSGBOX_FILE", QDir::temp().filePath("message-boxes.txt"));
        Proc client(OSTREL_BIN, { "--url", link, "--autoaccepteula", "1" }, clientEnv);
        WId window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = findMainWindow()) != 0 || !client.running(), 30000);
        QVERIFY2(window != 0, client.out().constData());

        // The media area: right of the grid (a fifth of the row while a
        // share shows), below the title bar, left of the sidebar's menu.
        const int band = 60;
        const auto media = [&](const QImage& shot) {
            return QRect(
                shot.width() / 4, band + 20, shot.width() - 60 - shot.width() / 4 - 20, shot.height() - band - 60);
        };
        const auto moved
            = [&](const QImage& a, const QImage& b) { return changedPixels(a.copy(media(a)), b.copy(media(b)), 0); };
        QVERIFY(service.waitFor("testsvc: demo screen shared", 1, 60000));
        // The share shows in the media area: its flat quarter over many
        // thousand pixels.
        QImage before;
        // The first 4K keyframe, and the media area made for it, may take a
        // loaded machine over half a minute.
        QTRY_VERIFY_WITH_TIMEOUT((before = grab(window), shareColoured(before, media(before)) > 20000), 120000);
        QTest::qWait(1000);
        before = grab(window);
        saveForPeople(before, QStringLiteral("four_k_share_first"));

        // 15 samples a second apart, as the share runs on; each shows the
        // share, moved on from the one before.
        QStringList samples;
        int still = 0;
        for (int i = 0; i < 15; ++i) {
            QTest::qWait(1000);
            const QImage now = grab(window);
            QVERIFY2(shareColoured(now, media(now)) > 20000, qPrintable(QStringLiteral("sample %1: no share").arg(i)));
            const int changed = moved(before, now);
            samples << QString::number(changed);
            if (changed < 1000) {
                ++still;
                saveForPeople(now, QStringLiteral("four_k_still_%1").arg(i));
            }
            before = now;
        }
        saveForPeople(before, QStringLiteral("four_k_share"));
        QVERIFY2(client.running(), client.out().right(3000).constData());
        qInfo().noquote() << "pixels changed each second:" << samples.join(' ');
        QVERIFY2(
            still == 0, qPrintable(QStringLiteral("%1 of 15 samples still: %2").arg(still).arg(samples.join(' '))));
    }
};

int main(int argc, char** argv)
{
    return execOnXvfb<TestDemoPixels>(argc, argv, [](XvfbServer& xvfb) { return xvfb.start("1600x1000x24"); });
}

#include "test_demo_pixels.moc"
