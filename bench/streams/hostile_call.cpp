// The hostile call, what the user's machine pays when participants flood it:
// the client program in the demo room (our test service, our relay), in a
// 1280x800 window under Xvfb with Mesa's software OpenGL, so that it draws
// with the renderer it picks there (Qt Quick's software renderer). Genuine
// streams: the two demo guests' cameras (640x480 and 960x720, 30 a second,
// from the demo publisher) and the client's own pattern camera, sent through
// the relay and shown in its own tile. Once the calm stretch is measured, the
// hostile participants join, each with a camera and a screen on a second relay
// that sends every stream the largest VP8 keyframes a peer may send, unpaced:
// as fast as the client takes them. The genuine streams stay on the first
// relay, so that the hostile relay's work does not slow them down there.
//
// Measured in each stretch:
//  - the frames the window draws a second (the client's own count, over the
//    stretch's fixed length),
//  - the genuine pictures a second the window shows: the frame numbers the
//    guests' publishers draw into their pictures (FrameBarcode), read from
//    grabs of the screen in each tile whose picture moves, summed over the
//    tiles as the numbers advance (see TileCounter: a jump after a redial or
//    after frames were dropped is no picture). The own camera's picture is
//    mostly still colour bars, which this cannot find: it counts in the
//    redials only,
//  - the client's CPU (all its threads), in cores,
// and over the whole flood the genuine redials (stream requests of the
// genuine streams at the relay after the hostile participants joined: any
// reconnect of ours, whatever its cause) and the client's peak resident
// memory (VmHWM) over the whole run.
#include "hostile_call.h"

#include "video/frame_barcode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

extern char** environ;

namespace hostilecall {

namespace {

// The demo's bot joins once and stays, and no guest shares a screen: the
// room changes only when the hostile participants join.
constexpr int kDemoStepMs = 600000;
// From the own participant's join until the hostile participants join: room
// for a client to start on a loaded machine, every genuine camera's first
// keyframe and the calm stretch.
constexpr int kHostileAfterMs = 32000;
constexpr int kStartTimeoutMs = 60000;
constexpr int kCalmSettleMs = 8000;
constexpr int kCalmMs = 10000;
// From the hostile participants' join until the flood is measured: their
// streams connect and their decoders fill up.
constexpr int kFloodSettleMs = 10000;
constexpr int kFloodMs = 20000;
constexpr int kGrabIntervalMs = 250;
constexpr int kGenuineFps = 30;
const char* const kChildFlag = "--hostile-call-run";
const QStringList kGenuineStreams { QStringLiteral("demo-carla-cam"), QStringLiteral("demo-dario-cam"),
    QStringLiteral("alice-cam") };

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_hostile_streams: %s\n", qPrintable(what));
    std::exit(1);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A program whose output lines are kept with the time they came, and
// written to its log.
class Program {
public:
    Program(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QString& log)
        : log_(log)
    {
        log_.open(QIODevice::WriteOnly);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process_, &QProcess::readyRead, [this] { read(); });
        process_.start(program, args);
        if (!process_.waitForStarted(10000))
            fail(QStringLiteral("%1 did not start").arg(program));
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000))
                process_.kill();
            process_.waitForFinished(5000);
        }
        read();
    }
    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    // The text after `prefix` of the first line that starts with it, waiting for it.
    QString waitFor(const QString& prefix, int timeoutMs, qint64* at = nullptr)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (const auto& [ms, line] : lines_) {
                if (line.startsWith(prefix)) {
                    if (at)
                        *at = ms;
                    return line.mid(prefix.size()).trimmed();
                }
            }
            if (t.elapsed() > timeoutMs || !running())
                fail(QStringLiteral("no \"%1\" from %2; see %3").arg(prefix, process_.program(), log_.fileName()));
            runFor(20);
        }
    }
    // Lines that start with `prefix`, with the time they came.
    std::vector<std::pair<qint64, QString>> linesStarting(const QString& prefix) const
    {
        std::vector<std::pair<qint64, QString>> found;
        for (const auto& entry : lines_)
            if (entry.second.startsWith(prefix))
                found.push_back(entry);
        return found;
    }
    // The time on the clock every Program shares.
    static qint64 now()
    {
        static QElapsedTimer shared = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return shared.elapsed();
    }

private:
    void read()
    {
        const QByteArray bytes = process_.readAll();
        log_.write(bytes);
        log_.flush();
        partial_ += bytes;
        int end;
        while ((end = partial_.indexOf('\n')) >= 0) {
            lines_.emplace_back(now(), QString::fromLocal8Bit(partial_.left(end)));
            partial_.remove(0, end + 1);
        }
    }

    QProcess process_;
    QFile log_;
    QByteArray partial_;
    std::vector<std::pair<qint64, QString>> lines_;
};

// The client's CPU seconds, all threads.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// "ostrel: frame counts at <ms> ms: drawn <n>, pictures <n>": the newest one.
struct Counts {
    qint64 ms = -1;
    qint64 drawn = 0;
    qint64 pictures = 0;
};

Counts newestCounts(const Program& client)
{
    static const QRegularExpression re(
        QStringLiteral("^ostrel: frame counts at (\\d+) ms: drawn (\\d+), pictures (\\d+)"));
    Counts c;
    for (const auto& entry : client.linesStarting(QStringLiteral("ostrel: frame counts"))) {
        const auto m = re.match(entry.second);
        if (m.hasMatch())
            c = { m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(3).toLongLong() };
    }
    return c;
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The frame numbers of the pictures that moved between two grabs, each with
// the centre of where it is shown. A moving picture is found as a region
// whose pixels changed (the genuine senders' pictures change all over from
// one picture to the next; the hostile keyframes do not change at all), and
// its number read from its luma, also mirrored (the own camera's tile shows
// it as a mirror does).
std::vector<std::pair<QRect, int>> movingNumbers(const QImage& before, const QImage& now)
{
    std::vector<std::pair<QRect, int>> found;
    if (before.size() != now.size())
        return found;
    const int w = now.width();
    const int h = now.height();
    std::vector<unsigned char> changed(std::size_t(w) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(now.constScanLine(y));
        for (int x = 0; x < w; ++x)
            changed[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::abs(qRed(a[x]) - qRed(b[x])) > 12
                || std::abs(qGreen(a[x]) - qGreen(b[x])) > 12 || std::abs(qBlue(a[x]) - qBlue(b[x])) > 12;
    }
    // Regions of changed pixels, their bounding boxes merged where they overlap.
    std::vector<QRect> boxes;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (changed[std::size_t(start)] != 1)
            continue;
        int x0 = w;
        int y0 = h;
        int x1 = -1;
        int y1 = -1;
        int count = 0;
        stack.assign(1, start);
        changed[std::size_t(start)] = 2;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % w;
            const int y = p / w;
            ++count;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            const int next[4]
                = { x > 0 ? p - 1 : -1, x + 1 < w ? p + 1 : -1, y > 0 ? p - w : -1, y + 1 < h ? p + w : -1 };
            for (int n : next) {
                if (n >= 0 && changed[std::size_t(n)] == 1) {
                    changed[std::size_t(n)] = 2;
                    stack.push_back(n);
                }
            }
        }
        if (count >= 64)
            boxes.push_back(QRect(QPoint(x0, y0), QPoint(x1, y1)));
    }
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                if (boxes[i].intersects(boxes[j])) {
                    boxes[i] = boxes[i].united(boxes[j]);
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
            }
        }
    }
    for (const QRect& box : boxes) {
        // A whole 4:3 picture as a tile shows it; a few bars of a barcode
        // that changed alone, or the moving square of a still picture, are
        // no place to read a number.
        const double aspect = double(box.width()) / double(box.height());
        if (box.width() < 64 || box.height() < 48 || aspect < 1.2 || aspect > 1.5)
            continue;
        std::vector<unsigned char> luma(std::size_t(box.width()) * std::size_t(box.height()));
        std::vector<unsigned char> mirrored(luma.size());
        for (int y = 0; y < box.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(now.constScanLine(box.top() + y)) + box.left();
            for (int x = 0; x < box.width(); ++x) {
                const auto l
                    = static_cast<unsigned char>((77 * qRed(row[x]) + 150 * qGreen(row[x]) + 29 * qBlue(row[x])) >> 8);
                luma[std::size_t(y) * std::size_t(box.width()) + std::size_t(x)] = l;
                mirrored[std::size_t(y) * std::size_t(box.width()) + std::size_t(box.width() - 1 - x)] = l;
            }
        }
        int number = FrameBarcode::read(luma.data(), box.width(), box.size());
        if (number < 0)
            number = FrameBarcode::read(mirrored.data(), box.width(), box.size());
        if (number >= 0)
            found.emplace_back(box, number);
    }
    return found;
}

// The genuine tiles of a stretch and the pictures they advanced by. A step
// counts when it is no more than a sender at 30 a second made in its time:
// a larger one is a jump (after a redial, or frames dropped), no pictures,
// once the reading after it confirms it; one that is not confirmed was a
// misread, and counts nothing.
class TileCounter {
public:
    void add(qint64 ms, const std::vector<std::pair<QRect, int>>& numbers)
    {
        for (const auto& [box, number] : numbers) {
            const QPoint centre = box.center();
            auto tile = std::find_if(tiles_.begin(), tiles_.end(),
                [&](const Tile& t) { return (t.centre - centre).manhattanLength() <= 24; });
            if (tile == tiles_.end()) {
                tiles_.push_back({ centre, { number, ms }, { -1, 0 } });
                continue;
            }
            if (const int step = steady(tile->last, number, ms); step >= 0) {
                tile->pictures += step;
                tile->last = { number, ms };
                tile->jump = { -1, 0 };
            } else if (tile->jump.number >= 0 && steady(tile->jump, number, ms) >= 0) {
                tile->last = { number, ms };
                tile->jump = { -1, 0 };
            } else {
                tile->jump = { number, ms };
            }
        }
    }
    double pictures() const
    {
        double sum = 0;
        for (const Tile& t : tiles_)
            sum += t.pictures;
        return sum;
    }
    // Tiles whose pictures moved on, their numbers read.
    int tiles() const
    {
        return int(std::count_if(tiles_.begin(), tiles_.end(), [](const Tile& t) { return t.pictures > 0; }));
    }

private:
    struct Reading {
        int number;
        qint64 ms;
    };
    struct Tile {
        QPoint centre;
        Reading last;
        Reading jump; // a larger step than a sender makes, not confirmed yet
        double pictures = 0;
    };
    // The pictures from `from` to `number` read at `ms`; -1 for more than a
    // sender made in that time, or for a step back.
    static int steady(const Reading& from, int number, qint64 ms)
    {
        const int step = (number - from.number) & ((1 << FrameBarcode::bits) - 1);
        const int made = int(std::ceil(kGenuineFps * double(ms - from.ms) / 1000.0 * 1.25)) + 1;
        return step <= made ? step : -1;
    }
    std::vector<Tile> tiles_;
};

// One stretch of `ms`: frames drawn and genuine pictures a second, cores.
void measureStretch(Program& client, int ms, const char* prefix, Figures& figures, QFile& readings)
{
    const Counts c0 = newestCounts(client);
    const double cpu0 = cpuSeconds(client.pid());
    QElapsedTimer wall;
    wall.start();
    TileCounter tiles;
    QImage previous = grabScreen();
    while (wall.elapsed() < ms) {
        runFor(kGrabIntervalMs);
        QImage now = grabScreen();
        const auto numbers = movingNumbers(previous, now);
        tiles.add(wall.elapsed(), numbers);
        // What was read where, for a look at what the figure counted.
        QByteArray line = prefix + QByteArray(" ") + QByteArray::number(wall.elapsed());
        for (const auto& [box, number] : numbers)
            line += QStringLiteral(" %1x%2+%3+%4:%5")
                        .arg(box.width())
                        .arg(box.height())
                        .arg(box.left())
                        .arg(box.top())
                        .arg(number)
                        .toLatin1();
        readings.write(line + '\n');
        previous = std::move(now);
        if (!client.running())
            fail(QStringLiteral("the client ended during the measurement"));
    }
    const double seconds = double(wall.elapsed()) / 1000.0;
    const double cpu = cpuSeconds(client.pid()) - cpu0;
    // The newest count at the stretch's end: the client writes one a second.
    runFor(1100);
    const Counts c1 = newestCounts(client);
    const std::string p(prefix);
    if (c0.ms >= 0 && c1.ms > c0.ms)
        figures[p + "_frames"] = double(c1.drawn - c0.drawn) * 1000.0 / double(c1.ms - c0.ms);
    figures[p + "_genuine"] = tiles.pictures() / seconds;
    figures[p + "_tiles"] = tiles.tiles();
    figures[p + "_cores"] = cpu / seconds;
}

QString cacheValue(const QString& buildDir, const QString& name)
{
    QFile cache(buildDir + QStringLiteral("/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression re(QStringLiteral("^%1:[A-Z]*=(.*)$").arg(name), QRegularExpression::MultilineOption);
    const auto m = re.match(QString::fromLocal8Bit(cache.readAll()));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

ClientBuild buildAt(const QString& buildDir, const QString& program)
{
    const QString environment = cacheValue(buildDir, QStringLiteral("OSTREL_ENVIRONMENT"));
    const QString settings = environment.isEmpty() || environment == QLatin1String("production")
        ? QStringLiteral("ostrel")
        : QStringLiteral("ostrel-") + environment;
    return { program, buildDir + QStringLiteral("/pki"), settings };
}

} // namespace

const Row kRows[] = {
    { "calm_frames", "window frames a second, genuine streams alone", 1 },
    { "flood_frames", "window frames a second, in the flood", 1 },
    { "calm_genuine", "guests' pictures a second, genuine streams alone", 1 },
    { "flood_genuine", "guests' pictures a second, in the flood", 1 },
    { "calm_tiles", "guests' tiles moving, genuine streams alone (of 2)", 0 },
    { "flood_tiles", "guests' tiles moving, in the flood (of 2)", 0 },
    { "redials", "genuine redials in the flood", 0 },
    { "calm_cores", "client CPU, cores, genuine streams alone", 2 },
    { "flood_cores", "client CPU, cores, in the flood", 2 },
    { "hostile_streams", "hostile streams the client asked for", 0 },
    { "peak_mib", "client peak memory, MiB (whole run)", 0 },
};
const int kRowCount = int(sizeof kRows / sizeof *kRows);

ClientBuild thisBuild()
{
    return buildAt(QStringLiteral(OSTREL_BUILD_DIR), QStringLiteral(OSTREL_PROGRAM));
}

ClientBuild buildOf(const QString& otherBenchmark)
{
    QDir dir = QFileInfo(otherBenchmark).absoluteDir();
    do {
        if (dir.exists(QStringLiteral("CMakeCache.txt"))) {
            const QString ours
                = QDir(QStringLiteral(OSTREL_BUILD_DIR)).relativeFilePath(QStringLiteral(OSTREL_PROGRAM));
            const QString program = dir.absoluteFilePath(ours);
            return buildAt(dir.absolutePath(), QFileInfo::exists(program) ? program : QString());
        }
    } while (dir.cdUp());
    return {};
}

Screen::Screen(const QString& log)
{
    // Xvfb picks a free display itself and names it on the pipe: one chosen
    // here could be taken at the same moment by another run on a shared machine.
    int fds[2];
    if (pipe(fds) != 0)
        fail(QStringLiteral("no pipe"));
    const QByteArray fd = QByteArray::number(fds[1]);
    const char* args[]
        = { "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr };
    // What it says of the displays it tried goes to its log.
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        fail(QStringLiteral("cannot start Xvfb"));
    pid_ = pid;
    close(fds[1]);
    QByteArray number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.isEmpty())
        fail(QStringLiteral("Xvfb named no display"));
    display_ = QStringLiteral(":") + QString::fromLatin1(number);
}

Screen::~Screen()
{
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

bool isChild(int argc, char** argv)
{
    return argc > 1 && !std::strcmp(argv[1], kChildFlag);
}

Figures run(
    const Screen& screen, const ClientBuild& client, const QString& feed, int participants, const QString& outDir)
{
    QDir().mkpath(outDir);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), screen.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QString::fromLatin1(kChildFlag), client.program, client.pkiDir, client.settingsName, feed,
            QString::number(participants), outDir });
    // A run takes about a minute and a half; a machine under heavy load, longer.
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        fail(QStringLiteral("the run of %1 failed; see %2").arg(client.program, outDir));
    Figures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("call:"))
            continue;
        for (const QByteArray& pair : line.mid(5).simplified().split(' ')) {
            const int eq = pair.indexOf('=');
            if (eq > 0)
                figures[pair.left(eq).toStdString()] = pair.mid(eq + 1).toDouble();
        }
    }
    if (figures.empty())
        fail(QStringLiteral("the run of %1 printed no figures; see %2").arg(client.program, outDir));
    return figures;
}

int runChild(int argc, char** argv)
{
    if (argc != 8)
        fail(QStringLiteral("a run takes: program pki settings feed participants folder"));
    QGuiApplication app(argc, argv);
    const QString program = QString::fromLocal8Bit(argv[2]);
    const QString pki = QString::fromLocal8Bit(argv[3]);
    const QString settingsName = QString::fromLocal8Bit(argv[4]);
    const QString feed = QString::fromLocal8Bit(argv[5]);
    const int participants = std::atoi(argv[6]);
    const QString out = QString::fromLocal8Bit(argv[7]);

    QProcessEnvironment peerEnv = QProcessEnvironment::systemEnvironment();
    peerEnv.insert(QStringLiteral("OSTREL_PKI_DIR"), pki);
    Program relay(QStringLiteral(TESTRELAY_PROGRAM), { "--port", "0", "--log-requests" }, peerEnv,
        out + QStringLiteral("/testrelay.log"));
    const QString relayPort = relay.waitFor(QStringLiteral("listening on "), 10000);
    Program hostileRelay(QStringLiteral(TESTRELAY_PROGRAM), { "--port", "0", "--log-requests", "--feed", feed },
        peerEnv, out + QStringLiteral("/testrelay-hostile.log"));
    const QString hostilePort = hostileRelay.waitFor(QStringLiteral("listening on "), 10000);
    Program service(QStringLiteral(TESTSVC_PROGRAM),
        { "--demo", "--demo-step-ms", QString::number(kDemoStepMs), "--relay-port", relayPort, "--hostile",
            QString::number(participants), "--hostile-relay-port", hostilePort, "--hostile-after-ms",
            QString::number(kHostileAfterMs) },
        peerEnv, out + QStringLiteral("/testsvc.log"));
    const QString link = service.waitFor(QStringLiteral("testsvc: launch link "), 10000);
    const QStringList cameras = service.waitFor(QStringLiteral("testsvc: demo cameras "), 10000).split(' ');
    if (cameras.size() != 2)
        fail(QStringLiteral("the demo has %1 guest cameras, not 2").arg(cameras.size()));
    Program smaller(QStringLiteral(DEMOPUBLISHER_PROGRAM),
        { "--relay-port", relayPort, "--fps", QString::number(kGenuineFps), "--size", "640x480", cameras[0] }, peerEnv,
        out + QStringLiteral("/demopublisher-640x480.log"));
    Program larger(QStringLiteral(DEMOPUBLISHER_PROGRAM),
        { "--relay-port", relayPort, "--fps", QString::number(kGenuineFps), "--size", "960x720", "--tint", "1",
            cameras[1] },
        peerEnv, out + QStringLiteral("/demopublisher-960x720.log"));

    // A home nothing has run in, the own camera on from the start.
    const QString home = out + QStringLiteral("/home");
    QDir(home).removeRecursively();
    const QString settings = home + QStringLiteral("/.local/share/") + settingsName + QStringLiteral("/settings");
    for (const QString& dir : { settings, home + QStringLiteral("/.config"), home + QStringLiteral("/.cache"),
             home + QStringLiteral("/run"), home + QStringLiteral("/tmp") })
        QDir().mkpath(dir);
    QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile ini(settings + QStringLiteral("/app_settings_local.ini"));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[General]\nAutoActivateCam=true\n") < 0)
        fail(QStringLiteral("cannot write the client's settings"));
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The client's own choice of renderer: Qt's variables would bypass it.
    for (const char* name : { "QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "OSTREL_RENDERER", "OSTREL_PKI_DIR" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    env.insert(QStringLiteral("OSTREL_LOG_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("OSTREL_LOG_FRAME_COUNTS"), QStringLiteral("1"));
    env.insert(QStringLiteral("OSTREL_VOICESDK_ACCEPT_ANY"), QStringLiteral("1"));
    env.insert(QStringLiteral("OSTREL_TEST_MSGBOX_FILE"), home + QStringLiteral("/message-boxes.txt"));
    env.insert(QStringLiteral("ZEDIVA_VIRTUAL_CAMERAS"), QStringLiteral("pattern:640x480"));
    Program client(program, { "--url", link, "--autoaccepteula", "1" }, env, out + QStringLiteral("/client.log"));
    qint64 shownAt = 0;
    client.waitFor(QStringLiteral("ostrel: first frame of the main window"), kStartTimeoutMs, &shownAt);
    qint64 greetedAt = 0;
    service.waitFor(QStringLiteral("testsvc: demo greeted"), kStartTimeoutMs, &greetedAt);
    const qint64 joinAt = greetedAt + kHostileAfterMs;

    Figures figures;
    runFor(int(std::max<qint64>(0, shownAt + kCalmSettleMs - Program::now())));
    // The calm stretch must end before the hostile participants join, with a
    // second to spare for the last frame count.
    if (Program::now() + kCalmMs + 2000 > joinAt)
        fail(QStringLiteral("the client took too long to start for the calm stretch; the machine is too busy"));
    QFile readings(out + QStringLiteral("/readings.log"));
    readings.open(QIODevice::WriteOnly);
    measureStretch(client, kCalmMs, "calm", figures, readings);
    qint64 joinedAt = 0;
    service.waitFor(QStringLiteral("testsvc: hostile joined"), kHostileAfterMs + 10000, &joinedAt);
    runFor(int(std::max<qint64>(0, joinedAt + kFloodSettleMs - Program::now())));
    measureStretch(client, kFloodMs, "flood", figures, readings);
    const qint64 floodEnd = Program::now();

    int redials = 0;
    for (const auto& [ms, line] : relay.linesStarting(QStringLiteral("request "))) {
        if (ms >= joinedAt && ms <= floodEnd && kGenuineStreams.contains(line.section(' ', 2, 2)))
            ++redials;
    }
    std::set<QString> hostileStreams;
    for (const auto& entry : hostileRelay.linesStarting(QStringLiteral("request ")))
        hostileStreams.insert(entry.second.section(' ', 2, 2));
    figures["redials"] = redials;
    figures["hostile_streams"] = double(hostileStreams.size());
    figures["peak_mib"] = peakMiB(client.pid());

    std::printf("call:");
    for (const auto& [key, value] : figures)
        std::printf(" %s=%.3f", key.c_str(), value);
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

} // namespace hostilecall
