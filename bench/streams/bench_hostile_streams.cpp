// What a hostile sender costs this client. The test relay, a program of its
// own, feeds every downstream as fast as the client takes them with:
//   - the largest keyframes a peer may send (3840x2400 VP8),
//   - size flips (3840x2400 and 1920x1200 VP8 keyframes in turn),
//   - large Theora junk keyframes (3840x2400 said, 1 MiB of noise),
// to 1 and to 3 downstreams of this process, each shown through its
// VideoDecoder on the shared decoder slots onto a surface that keeps the newest
// picture, as a view does. The figure is this process's CPU time (all threads:
// TLS, parsing, the decoder slots, the presentation) over the wall time of a
// window, per hostile stream, and the main thread's part of it (the relay
// reads, parsing, the hand-over and the presentation; the rest is the decoder
// slots); the relay's own work is not in it. Beside it, how many frames and
// bytes a second arrived and how many pictures were made of them.
//
// Beside them the process's peak resident memory from the case's set-up to its
// end, and the peak of the whole process: start-up, every round and the lever.
//
// Then the Theora frame-number lever, on this thread alone: 3000 frames of a
// 448x336 stream decoded with rising frame numbers and with numbers that
// alternate high and low (each fall asks for a new decoder context).
//
// Then the hostile call (hostile_call.cpp): the client program itself under
// Xvfb in the demo room, its genuine streams alone and then beside N hostile
// participants (10 unless --participants says), each flooding a camera and a
// screen with unpaced 3840x2400 VP8 keyframes: the window's frames a second,
// the genuine pictures a second and redials, the client's CPU and peak memory.
//
//   bench_hostile_streams [--rounds N] [--baseline OTHER_BENCH_HOSTILE_STREAMS]
//                         [--participants N] [--cases all|streams|call]
// With --baseline each round runs that program (this benchmark of another
// build) right after this one's cases, and its figures are printed beside
// these, with the peak memory of each of its whole runs (one round each);
// figures are medians of the rounds. The call runs the other build's client
// (the build folder above that program) with this build's peers, right after
// this build's, in turns. --cases picks the in-process cases and the lever
// (streams) or the call alone; $OSTREL_BENCH_HOSTILE_CASES sets the default,
// which is how a later build's benchmark run as the baseline is kept to its
// streams.
#include "bench_figures.h"
#include "codec/decoder_base.h"
#include "codec/theora_decoder.h"
#include "codec/theora_encoder.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_encoder.h"
#include "flog/flog.h"
#include "hostile_call.h"
#include "stream/marlix_stream.h"
#include "testrelay/test_relay.h"
#include "types/meta_types.h"
#include "video/video_decoder.h"

#include "../../tests/libtesk/video/codec_test_support.h"

#include "marlix/marlixMain.pb.h"

#include <QAbstractVideoSurface>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kSettleMs = 1500;
constexpr int kWindowMs = 5000;
constexpr int kTheoraFrames = 3000;
const char* const kToken = "owl-tremor-quiltax";

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_hostile_streams: %s\n", qPrintable(what));
    std::exit(1);
}

double processCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitUntil(const std::function<bool()>& done, int timeoutMs, const QString& what)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            fail(what);
        runFor(10);
    }
}

// Keeps the newest picture, as a VideoOutput does, and counts them.
class HoldingSurface : public QAbstractVideoSurface {
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType) const override
    {
        return { QVideoFrame::Format_YUV420P };
    }
    bool present(const QVideoFrame& frame) override
    {
        shown_ = frame;
        ++presented;
        return true;
    }
    int presented = 0;

private:
    QVideoFrame shown_;
};

marlix::VideoFrame vp8Keyframe(QSize size)
{
    // A picture with texture everywhere, coded at a screen share's budget.
    VpxEnc enc(VideoCodec::VP8, 500000, 0);
    const VideoFrameData data = enc.encodeFrame(frameOf(patternI420(size, 7), size));
    if (!data.keyframe)
        fail(QStringLiteral("no keyframe for %1x%2").arg(size.width()).arg(size.height()));
    marlix::VideoFrame frame;
    data.toVideoFrame(frame);
    return frame;
}

marlix::VideoFrame theoraJunkKeyframe()
{
    QByteArray noise(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator rng(43);
    for (char& b : noise)
        b = static_cast<char>(rng.bounded(256));
    marlix::VideoFrame frame;
    VideoFrameData(VideoCodec::Theora, true, QSize(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight),
        500000, 0, noise)
        .toVideoFrame(frame);
    return frame;
}

class Relay {
public:
    explicit Relay(const QString& feed)
    {
        process_.start(QStringLiteral(TESTRELAY_PROGRAM), { "--port", "0", "--feed", feed });
        if (!process_.waitForStarted(10000))
            fail(QStringLiteral("testrelay did not start"));
        QElapsedTimer t;
        t.start();
        const QRegularExpression re(QStringLiteral("listening on (\\d+)"));
        while (t.elapsed() < 10000) {
            process_.waitForReadyRead(100);
            out_ += process_.readAllStandardOutput();
            const auto m = re.match(out_);
            if (m.hasMatch()) {
                port_ = m.captured(1).toInt();
                return;
            }
        }
        fail(QStringLiteral("testrelay said no port"));
    }
    ~Relay()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    QUrl url(int stream) const
    {
        return QUrl(QStringLiteral("x://127.0.0.1:%1/hostile/%2?sniname=localhost").arg(port_).arg(stream));
    }

private:
    QProcess process_;
    QString out_;
    int port_ = 0;
};

struct Downstream {
    QPointer<MarlixStream> stream;
    std::unique_ptr<VideoDecoder> decoder;
    std::unique_ptr<HoldingSurface> surface;
    int received = 0;

    // Pictures decoded: shown, or replaced before the main thread took them.
    int made() const
    {
        const DecoderBase* d = decoder->decoder();
        return surface->presented + (d ? d->droppedPictures() : 0);
    }
};

struct Figures {
    double coresPerStream;
    double mainThreadShare; // of coresPerStream: the relay reads, parsing, presentation
    double receivedPerSecond;
    double megabytesPerSecond;
    double madePerSecond;
    double peakMiB; // the process's, while the case ran; 0 where not known
};

// The process's peak resident set: /proc/self/status's VmHWM, in MiB.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts the peak anew, so that each case is measured on its own. The kernel
// keeps one high-water mark: clearing it loses the peak so far, which the
// whole process's figure needs, so it is folded into processPeak first.
void resetPeak(double& processPeak)
{
    processPeak = std::max(processPeak, peakMiB());
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

Figures measure(const QString& feed, int streams, double& processPeak)
{
    Relay relay(feed);
    std::vector<std::unique_ptr<Downstream>> downs;
    for (int i = 0; i < streams; ++i) {
        auto d = std::make_unique<Downstream>();
        d->stream = new MarlixStream(
            relay.url(i), true, QStringLiteral("localhost"), { testrelay::pkiCertificate(QStringLiteral("ca")) });
        d->decoder = std::make_unique<VideoDecoder>();
        d->surface = std::make_unique<HoldingSurface>();
        d->decoder->setVideoSurface(d->surface.get());
        d->decoder->setSource(d->stream.data());
        Downstream* raw = d.get();
        QObject::connect(d->stream.data(), &MarlixStream::videoDataOut, d->decoder.get(), [raw] { ++raw->received; });
        downs.push_back(std::move(d));
    }
    resetPeak(processPeak);
    waitUntil(
        [&] {
            for (const auto& d : downs)
                if (d->made() == 0)
                    return false;
            return true;
        },
        60000, QStringLiteral("no picture from %1").arg(feed));
    runFor(kSettleMs);
    int received0 = 0;
    int made0 = 0;
    qint64 bytes0 = 0;
    for (const auto& d : downs) {
        received0 += d->received;
        made0 += d->made();
        bytes0 += d->stream->totalBytesRecv();
    }
    const double cpu0 = processCpuSeconds();
    const double main0 = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(kWindowMs);
    const double cpu = processCpuSeconds() - cpu0;
    const double mainCpu = threadCpuSeconds() - main0;
    const double seconds = double(wall.elapsed()) / 1000.0;
    const double peak = peakMiB();
    int received = -received0;
    int made = -made0;
    qint64 bytes = -bytes0;
    for (const auto& d : downs) {
        received += d->received;
        made += d->made();
        bytes += d->stream->totalBytesRecv();
    }
    for (auto& d : downs) {
        d->decoder->setSource(nullptr);
        if (d->stream)
            d->stream->destroy();
    }
    waitUntil(
        [&] {
            for (const auto& d : downs)
                if (d->stream)
                    return false;
            return true;
        },
        20000, QStringLiteral("streams did not end"));
    return { cpu / seconds / streams, mainCpu / seconds / streams, received / seconds / streams,
        double(bytes) / 1e6 / seconds / streams, made / seconds / streams, peak };
}

// CPU seconds of this thread for decoding `frames` with their numbers set by `number`.
double theoraLever(const QList<VideoFrameData>& frames, const std::function<int(int)>& number)
{
    TheoraDec dec;
    const double t0 = threadCpuSeconds();
    for (int i = 0; i < kTheoraFrames; ++i) {
        VideoFrameData f = frames[i % frames.size()];
        f.frameNumber = number(i);
        dec.decodeFrame(f);
    }
    return threadCpuSeconds() - t0;
}

// "peak memory of the whole process: X MiB" of a run; 0 where it printed none.
double parseProcessPeak(const QByteArray& out)
{
    const QRegularExpression re(QStringLiteral("peak memory of the whole process: ([0-9.]+) MiB"));
    const auto m = re.match(QString::fromLocal8Bit(out));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// One run of another build's benchmark: its output and its peak memory.
struct OtherRun {
    QByteArray out;
    double peakMiB = 0;
};

OtherRun runOther(const QString& program)
{
    char path[] = "/tmp/bench_hostile_streams-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        fail(QStringLiteral("no temporary file"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    const QByteArray programPath = program.toLocal8Bit();
    char* const args[] = { const_cast<char*>(programPath.constData()), nullptr };
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, programPath.constData(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    if (spawned != 0)
        fail(QStringLiteral("cannot start %1").arg(program));
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("%1 failed").arg(program));
    QFile file(QString::fromLocal8Bit(path));
    OtherRun run;
    if (file.open(QIODevice::ReadOnly))
        run.out = file.readAll();
    file.remove();
    // ru_maxrss ends at the child's last clearing of its high-water mark, so a
    // build that clears it (per case) is taken at its own word.
    const double printed = parseProcessPeak(run.out);
    run.peakMiB = printed > 0 ? printed : double(usage.ru_maxrss) / 1024.0;
    return run;
}

// The figures another build printed for a case: the numbers after its name.
std::map<std::pair<std::string, int>, Figures> parseOther(const QByteArray& out, const std::vector<std::string>& names)
{
    std::map<std::pair<std::string, int>, Figures> figures;
    for (const QByteArray& line : out.split('\n')) {
        for (const std::string& name : names) {
            if (!line.startsWith(QByteArray::fromStdString(name)))
                continue;
            const QList<QByteArray> numbers = line.mid(int(name.size())).simplified().split(' ');
            if (numbers.size() < 6)
                continue;
            Figures f { numbers[1].toDouble(), numbers[2].toDouble(), numbers[3].toDouble(), numbers[4].toDouble(),
                numbers[5].toDouble(), numbers.size() > 6 ? numbers[6].toDouble() : 0 };
            figures[{ name, numbers[0].toInt() }] = f;
        }
    }
    return figures;
}

// "rising numbers X s CPU, alternating high and low Y s" of a run.
std::pair<double, double> parseLever(const QByteArray& out)
{
    const QRegularExpression re(QStringLiteral("rising numbers ([0-9.]+) s CPU, alternating high and low ([0-9.]+) s"));
    const auto m = re.match(QString::fromLocal8Bit(out));
    return m.hasMatch() ? std::make_pair(m.captured(1).toDouble(), m.captured(2).toDouble()) : std::make_pair(0.0, 0.0);
}

Figures medianOf(const std::vector<Figures>& rounds)
{
    const auto pick = [&](double Figures::*field) {
        std::vector<double> v;
        for (const Figures& f : rounds)
            v.push_back(f.*field);
        return bench::median(v);
    };
    return { pick(&Figures::coresPerStream), pick(&Figures::mainThreadShare), pick(&Figures::receivedPerSecond),
        pick(&Figures::megabytesPerSecond), pick(&Figures::madePerSecond), pick(&Figures::peakMiB) };
}

void printRow(const char* name, int streams, const char* build, const Figures& f)
{
    std::printf("%-36s %8d %-9s %13.2f %12.2f %12.0f %8.0f %12.1f", name, streams, build, f.coresPerStream,
        f.mainThreadShare, f.receivedPerSecond, f.megabytesPerSecond, f.madePerSecond);
    // A build that did not print it.
    if (f.peakMiB > 0)
        std::printf(" %9.0f\n", f.peakMiB);
    else
        std::printf(" %9s\n", "-");
}

void printCall(const std::vector<hostilecall::Figures>& ours, const std::vector<hostilecall::Figures>& theirs,
    int participants, const QString& baselineClient)
{
    const auto median = [](const std::vector<hostilecall::Figures>& runs, const char* key) {
        std::vector<double> v;
        for (const hostilecall::Figures& f : runs) {
            const auto it = f.find(key);
            if (it != f.end())
                v.push_back(it->second);
        }
        return v.empty() ? -1.0 : bench::median(v);
    };
    std::printf(
        "\nhostile call: %d participants (a camera and a screen each, unpaced 3840x2400 VP8 keyframes) beside "
        "3 genuine streams (640x480 and 960x720 at %d a second, the own 640x480 pattern camera); the client in a "
        "1280x800 window under Xvfb with Mesa's llvmpipe, its own choice of renderer; medians of %d run%s\n",
        participants, 30, int(ours.size()), ours.size() == 1 ? "" : "s");
    if (!baselineClient.isEmpty())
        std::printf("baseline client: %s\n", qPrintable(baselineClient));
    std::printf("%-52s %10s %10s %7s\n", "", "this", theirs.empty() ? "" : "baseline", theirs.empty() ? "" : "ratio");
    for (int i = 0; i < hostilecall::kRowCount; ++i) {
        const hostilecall::Row& row = hostilecall::kRows[i];
        const double a = median(ours, row.key);
        std::printf("%-52s %10.*f", row.label, row.decimals, a);
        if (!theirs.empty()) {
            const double b = median(theirs, row.key);
            std::printf(" %10.*f", row.decimals, b);
            if (a >= 0 && b > 0)
                std::printf(" %7.2f", a / b);
            else
                std::printf(" %7s", "-");
        }
        std::printf("\n");
    }
    std::printf("guests' pictures: the advance of the frame numbers the two guests' publishers draw into their "
                "pictures (60 a second in all), read from screen grabs every 250 ms in each tile that moves, a jump "
                "(more than a sender made in its time) counting none; redials: requests of the three genuine streams "
                "at the relay after the hostile participants joined; CPU: all the client's threads\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (hostilecall::isChild(argc, argv))
        return hostilecall::runChild(argc, argv);
    QCoreApplication app(argc, argv);
    int rounds = 1;
    int participants = 10;
    QString baseline;
    QString which = qEnvironmentVariable("OSTREL_BENCH_HOSTILE_CASES", QStringLiteral("all"));
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--baseline") && i + 1 < argc) {
            baseline = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--participants") && i + 1 < argc) {
            ok = (participants = std::atoi(argv[++i])) > 0;
        } else if (!std::strcmp(argv[i], "--cases") && i + 1 < argc) {
            which = QString::fromLocal8Bit(argv[++i]);
        } else {
            ok = false;
        }
    }
    ok = ok && (which == QLatin1String("all") || which == QLatin1String("streams") || which == QLatin1String("call"));
    if (!ok) {
        std::fprintf(stderr,
            "usage: %s [--rounds N] [--baseline OTHER_BENCH_HOSTILE_STREAMS] [--participants N] [--cases "
            "all|streams|call]\n",
            argv[0]);
        return 2;
    }
    const bool streamCases = which != QLatin1String("call");
    const bool call = which != QLatin1String("streams");
    registerSharedMetaTypes();
    MarlixStream::registerType();
    flog::global().setLevel(flog::level::warning);
    MarlixStream::setAccessToken(QString::fromLatin1(kToken));
    VideoThreadManager threads;

    const QString out = qEnvironmentVariable(
        "OSTREL_BENCH_OUT", QCoreApplication::applicationDirPath() + QStringLiteral("/bench-hostile-out"));
    QDir().mkpath(out);
    const QSize largest(VideoFrameData::maxFrameWidth, VideoFrameData::maxFrameHeight);
    struct Case {
        const char* name;
        std::vector<marlix::VideoFrame> frames;
    };
    const std::vector<Case> cases = {
        { "3840x2400 VP8 keyframes", { vp8Keyframe(largest) } },
        { "size flips 3840x2400 / 1920x1200", { vp8Keyframe(largest), vp8Keyframe(QSize(1920, 1200)) } },
        { "3840x2400 Theora junk keyframes", { theoraJunkKeyframe() } },
    };
    std::vector<std::string> names;
    for (const Case& c : cases)
        names.emplace_back(c.name);
    const std::vector<int> streamCounts { 1, 3 };

    TheoraEnc enc(15000);
    QList<VideoFrameData> frames;
    for (int t = 0; t < 30; ++t) {
        const VideoFrameData d = enc.encodeFrame(frameOf(patternI420(QSize(448, 336), t), QSize(448, 336)));
        if (!d.data.isEmpty())
            frames << d;
    }

    const double loadBefore = bench::loadAverage();
    std::map<std::pair<std::string, int>, std::vector<Figures>> ours;
    std::map<std::pair<std::string, int>, std::vector<Figures>> theirs;
    double processPeak = 0;
    std::vector<double> theirPeaks;
    std::vector<double> rising;
    std::vector<double> alternating;
    std::vector<double> theirRising;
    std::vector<double> theirAlternating;
    // The call's clients: this build's and, with a baseline, the other build's.
    std::vector<std::pair<hostilecall::ClientBuild, std::vector<hostilecall::Figures>>> clients;
    std::unique_ptr<hostilecall::Screen> screen;
    QString hostileFeed;
    if (call) {
        clients.push_back({ hostilecall::thisBuild(), {} });
        if (!baseline.isEmpty()) {
            clients.push_back({ hostilecall::buildOf(baseline), {} });
            if (clients.back().first.program.isEmpty())
                fail(QStringLiteral("no client in the build folder above ") + baseline);
        }
        hostileFeed = out + QStringLiteral("/hostile-call.feed");
        if (!testrelay::writeFeed(hostileFeed, { vp8Keyframe(largest) }))
            fail(QStringLiteral("cannot write ") + hostileFeed);
        screen = std::make_unique<hostilecall::Screen>(out + QStringLiteral("/xvfb.log"));
    }
    // A later build's benchmark run as the baseline measures its streams
    // only: its client's call is run from here, beside this build's.
    qputenv("OSTREL_BENCH_HOSTILE_CASES", "streams");
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            // Each in turn first, so that neither always meets the machine as the other left it.
            auto& [client, runs] = clients[round % 2 ? clients.size() - 1 - i : i];
            const QString label
                = &client == &clients.front().first ? QStringLiteral("this") : QStringLiteral("baseline");
            runs.push_back(hostilecall::run(*screen, client, hostileFeed, participants,
                out + QStringLiteral("/call-%1-%2").arg(label).arg(round + 1)));
            std::fprintf(stderr, "round %d: call, %s: window %.1f frames a second in the flood, %.0f genuine redials\n",
                round + 1, qPrintable(label), runs.back()["flood_frames"], runs.back()["redials"]);
        }
        if (!streamCases)
            continue;
        for (const Case& c : cases) {
            const QString feed = out + QLatin1Char('/')
                + QString::fromLatin1(c.name).replace(QLatin1Char(' '), '_').replace(QLatin1Char('/'), '_')
                + QStringLiteral(".feed");
            if (!testrelay::writeFeed(feed, c.frames))
                fail(QStringLiteral("cannot write ") + feed);
            for (int streams : streamCounts) {
                const Figures f = measure(feed, streams, processPeak);
                ours[{ c.name, streams }].push_back(f);
                std::fprintf(stderr, "round %d: %s, %d stream%s: %.2f cores a stream\n", round + 1, c.name, streams,
                    streams == 1 ? "" : "s", f.coresPerStream);
            }
        }
        rising.push_back(theoraLever(frames, [](int i) { return i; }));
        alternating.push_back(theoraLever(frames, [](int i) { return i % 2 ? 1000000 + i : i; }));
        if (!baseline.isEmpty()) {
            // A child's ru_maxrss starts from this process's high-water mark
            // (the kernel carries it over to the new program), so it is
            // brought down to what is resident now.
            resetPeak(processPeak);
            const OtherRun other = runOther(baseline);
            for (const auto& [key, f] : parseOther(other.out, names))
                theirs[key].push_back(f);
            theirPeaks.push_back(other.peakMiB);
            const auto lever = parseLever(other.out);
            theirRising.push_back(lever.first);
            theirAlternating.push_back(lever.second);
        }
    }
    std::printf("load average %.1f before, %.1f after; decoder slots: %d; medians of %d round%s\n", loadBefore,
        bench::loadAverage(), std::max(1, QThread::idealThreadCount() - 2), rounds, rounds == 1 ? "" : "s");
    if (call)
        printCall(clients.front().second,
            clients.size() > 1 ? clients.back().second : std::vector<hostilecall::Figures> {}, participants,
            clients.size() > 1 ? clients.back().first.program : QString());
    if (!streamCases)
        return 0;
    std::printf("\n");
    std::printf("%-36s %8s %-9s %13s %12s %12s %8s %12s %9s\n", "unpaced hostile feed", "streams", "build",
        "cores/stream", "main thread", "frames/s", "MB/s", "pictures/s", "case peak");
    for (const Case& c : cases) {
        for (int streams : streamCounts) {
            printRow(c.name, streams, baseline.isEmpty() ? "" : "this", medianOf(ours[{ c.name, streams }]));
            if (!baseline.isEmpty() && !theirs[{ c.name, streams }].empty())
                printRow("", streams, "baseline", medianOf(theirs[{ c.name, streams }]));
        }
    }
    processPeak = std::max(processPeak, peakMiB());
    std::printf("case peak: each build's own peak MiB from the case's streams being set up to its end (what start-up "
                "left resident in it, start-up's own peak not)\n");
    std::printf("peak memory of the whole process: %.0f MiB (start-up, %d round%s and the lever)", processPeak, rounds,
        rounds == 1 ? "" : "s");
    if (!baseline.isEmpty() && rounds == 1)
        std::printf(", baseline %.0f MiB (its whole process: start-up, one round and the lever)", theirPeaks[0]);
    else if (!baseline.isEmpty())
        std::printf(", baseline %.0f MiB (median of its %d whole processes: start-up, one round and the lever each)",
            bench::median(theirPeaks), rounds);
    const double r = bench::median(rising);
    const double a = bench::median(alternating);
    std::printf(
        "\n\nTheora, %d frames of 448x336: rising numbers %.2f s CPU, alternating high and low %.2f s (x%.1f)\n",
        kTheoraFrames, r, a, r > 0 ? a / r : 0.0);
    if (!baseline.isEmpty())
        std::printf("baseline: rising numbers %.2f s CPU, alternating high and low %.2f s\n",
            bench::median(theirRising), bench::median(theirAlternating));
    return 0;
}
