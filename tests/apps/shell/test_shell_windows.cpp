// The real client on an X server of its own, drawn by Mesa: what a user sees
// before any room. Pictures are kept beside the test for a person to look at;
// a few sampled pixels and the window titles are asserted.

#include "../support/user_folders.h"
#include "xvfb_server.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <csignal>

namespace {

struct Window {
    QString id;
    QString title;
};

// The first top-level window whose title matches, as the X server lists it.
Window findWindow(const QRegularExpression& title)
{
    QProcess p;
    p.start("xwininfo", { "-root", "-tree" });
    p.waitForFinished(10000);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    static const QRegularExpression line(R"re(^\s*(0x[0-9a-f]+) "(.*)": .* (\d+)x(\d+)\+)re");
    for (const QString& l : lines) {
        const auto m = line.match(l);
        if (m.hasMatch() && title.match(m.captured(2)).hasMatch() && m.captured(3).toInt() > 100)
            return { m.captured(1), m.captured(2) };
    }
    return {};
}

QImage grab(const QString& window)
{
    QProcess p;
    p.start("import", { "-window", window, "png:-" });
    p.waitForFinished(20000);
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

int distinctColours(const QImage& image, const QRect& area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

class Client {
public:
    explicit Client(const QStringList& args)
    {
        QProcessEnvironment env = user_.environment();
        env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_QUICK_BACKEND");
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(OSTREL_BIN, args);
        process_.waitForStarted(30000);
    }
    ~Client()
    {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
            if (!process_.waitForFinished(20000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool running() const { return process_.state() == QProcess::Running; }
    QByteArray output()
    {
        process_.waitForReadyRead(100);
        return process_.readAll();
    }

private:
    UserFolders user_;
    QProcess process_;
};

QString keep(const QImage& image, const QString& name)
{
    const QString path = QCoreApplication::applicationDirPath() + "/" + name;
    image.save(path);
    return path;
}

} // namespace

class TestShellWindows : public QObject {
    Q_OBJECT

    XvfbServer xvfb_;

private slots:
    void initTestCase() { QVERIFY(xvfb_.start("1280x800x24")); }

    // Without a launch link: the loading pane on the dark stage, saying how
    // to join, and the title of a window without a room.
    void loadingPaneWithoutLink()
    {
        Client client({});
        Window w;
        QTRY_VERIFY_WITH_TIMEOUT(
            (w = findWindow(QRegularExpression(" - ostrel v"))).id.size() > 0 || !client.running(), 60000);
        QVERIFY2(client.running(), client.output().constData());
        QVERIFY2(w.title.startsWith(" (0) - ostrel v"), qPrintable(w.title));

        // 80 % of the screen, centred; the text sits above the middle.
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = grab(w.id)).size() == QSize(1024, 640) && distinctColours(shot, QRect(312, 260, 400, 140)) > 8,
            30000);
        keep(shot, "shell_loading_pane.png");
        QCOMPARE(QColor(shot.pixel(8, shot.height() - 8)).name(), QStringLiteral("#212121"));
        QCOMPARE(QColor(shot.pixel(shot.width() - 8, 8)).name(), QStringLiteral("#212121"));
    }
};

QTEST_GUILESS_MAIN(TestShellWindows)
#include "test_shell_windows.moc"
