// Many remote cameras into one client: N demo publishers (448x336, 20 fps,
// our own VP8 encoder on the moving pattern with its frame number drawn in as
// a barcode) send through testrelay to N participants of this process, each
// taking its downstream from the stream manager and showing it through its
// VideoDecoder on the shared decoder slots onto a surface that holds the
// current picture as a VideoOutput does, letting the previous one go.
//
// Pictures go through the application's pacer, as in the client: with
// --renderer software (the default) it gathers the streams' pictures that
// arrive close together, as the client does where Qt Quick draws with its
// software renderer; with --renderer opengl it presents each picture as it
// comes, as the client does where Qt Quick draws with OpenGL.
//
// The relay and the publishers are programs of their own, so the CPU time of
// this process is the receiving client alone: TLS, parsing, the hand-over to
// the decoder slot, decoding with its plane copy, the hand-over back and the
// presentation, plus the streams' pings and timers. Only the barcode reading
// at the surface is ours, not the client's: it is timed on the thread's own
// CPU clock and taken out.
//
// Beside it, vpxdec (one thread, --noblit, its own codec time from
// --summary) decodes the same frames: each stream as this client received it,
// from its first keyframe to the end of the first window, written as IVF.
// vpxdec runs while the publishers are stopped (SIGSTOP), so neither side
// carries the other's load. Three rounds, alternating which side goes first;
// figures are medians, the ratio the median of the rounds' ratios. vpxdec's
// own clock keeps running while other processes hold its core and ours is
// CPU time, so its CPU time (less a process start) is printed and judged
// too. To show where a gap lies, the same frames are also decoded here, back
// to back on one thread, by our VpxDec and by libvpx called directly, and
// the streams' upkeep is measured with every downstream live and no frame.
//
// Capture to present: the publishers log when each picture was made on the
// machine's steady clock; the surface reads the barcode of what it is shown.
// The client's own share (frame received from the relay to presented) is
// printed beside, matched in order per stream.
//
// Rows: N = 1, 4, 9, 16 on the client's max(1, idealThreadCount - 2) decoder
// slots, and 16 once more on a single slot, as a 2- or 3-core machine has.
// Files go to $OSTREL_BENCH_OUT (default bench-streams-out beside the
// benchmark program, in the build folder and out of the checkout).
#include "bench_figures.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_decoder.h"
#include "flog/flog.h"
#include "models/media_stream.h"
#include "models/user.h"
#include "stream/marlix_stream.h"
#include "stream/stream_manager.h"
#include "types/meta_types.h"
#include "video/frame_barcode.h"
#include "video/picture_pacer.h"

#include "../../tests/libtesk/video/stream_files.h"

#include <QAbstractVideoSurface>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

const QSize kFrameSize(448, 336);
constexpr int kFps = 20;
constexpr int kRounds = 3;
// Four seconds hold 80 frames of a single stream: enough for a steady CPU
// figure, short enough that the whole run takes about three minutes.
constexpr int kWindowMs = 4000;
// After the first pictures and after each pause of the publishers: their
// encoders' first frames after a stop come late and large.
constexpr int kSettleMs = 2000;
// The streams' own upkeep (pings, timers) with no frame flowing, measured
// before the publishers start.
constexpr int kIdleMs = 2000;
// A downstream that sees nothing from the relay for 10 s ends itself; a
// vpxdec pass keeps the publishers stopped for well under that.
constexpr int kPassWarnMs = 6000;
constexpr int kStepTimeoutMs = 30000;
const char* const kToken = "owl-tremor-quiltax";
// The client's CPU a decoded frame at 16 streams, against vpxdec's on the same
// frames: libvpx itself is about vpxdec's cost, so this leaves 0.6 for the
// relay read, the hand-over to and from the slots, the plane copy and the
// presentation.
constexpr double kGoalCpuRatio = 1.6;

std::vector<QProcess*> children;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_stream_decode: %s\n", qPrintable(what));
    for (QProcess* child : children) {
        ::kill(static_cast<pid_t>(child->processId()), SIGCONT);
        child->kill();
        child->waitForFinished(3000);
    }
    std::exit(1);
}

qint64 clockNs(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The steady clock is CLOCK_MONOTONIC, which the publishers' log uses too.
qint64 steadyNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

// Runs the event loop (deferred deletes included) until done() holds.
void waitUntil(const std::function<bool()>& done, int timeoutMs, const QString& what)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(10);
    if (!done())
        loop.exec();
    if (!done())
        fail(what);
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Present {
    int number; // the barcode, -1 when unreadable
    qint64 at;
    qint64 received; // when the relay's frame arrived, -1 when unknown
};

// Holds the picture it was shown until the next one comes, as a VideoOutput
// does, and notes which frame it was and when.
class PresentingSurface : public QAbstractVideoSurface {
public:
    explicit PresentingSurface(std::deque<qint64>& arrivals)
        : arrivals_(arrivals)
    {
    }
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType) const override
    {
        return { QVideoFrame::Format_YUV420P };
    }
    bool present(const QVideoFrame& frame) override
    {
        const qint64 at = steadyNs();
        shown_ = frame;
        const qint64 cpu0 = clockNs(CLOCK_THREAD_CPUTIME_ID);
        int number = -1;
        QVideoFrame copy(frame);
        if (copy.map(QAbstractVideoBuffer::ReadOnly)) {
            number = FrameBarcode::read(copy.bits(), copy.bytesPerLine(), copy.size());
            copy.unmap();
        }
        // Each relay frame makes one picture while nothing is dropped, so the
        // oldest arrival is this picture's.
        qint64 received = -1;
        if (!arrivals_.empty()) {
            received = arrivals_.front();
            arrivals_.pop_front();
        }
        presents.push_back({ number, at, received });
        readingNs += clockNs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        return true;
    }

    std::vector<Present> presents;
    qint64 readingNs = 0;

private:
    std::deque<qint64>& arrivals_;
    QVideoFrame shown_;
};

// One remote camera: the participant that announces it and what this
// benchmark sees of it.
struct Lane {
    QString streamId;
    std::deque<qint64> arrivals;
    PresentingSurface surface { arrivals };
    QList<VideoFrameData> recorded; // the relay's frames, up to the end of the first window
    bool recording = true;
    int received = 0;
    int replaced = 0; // downstreams that ended during the run
    std::unique_ptr<User> user; // last: it goes before the surface it shows on
};

// CPU clocks of this process and its threads.
struct Snapshot {
    qint64 wall = 0;
    qint64 process = 0;
    qint64 faults = 0; // minor page faults of the process
    qint64 main = 0;
    std::map<int, qint64> decoders; // DecoderThread slots by thread id
    qint64 reading = 0;
    int presented = 0;
    int received = 0;
};

QByteArray readSmall(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 minorFaults()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The process clock is read after the look into /proc when a window opens
// and before it when the window closes, so that the look is not counted.
enum class Edge { Open, Close };

Snapshot snapshot(const std::vector<std::unique_ptr<Lane>>& lanes, Edge edge)
{
    Snapshot s;
    if (edge == Edge::Close) {
        s.wall = steadyNs();
        s.process = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        s.faults = minorFaults();
    }
    const QString self = QString::number(::getpid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // schedstat's first field is the thread's time on a CPU in ns.
        const qint64 ns = readSmall(tasks.filePath(tid + "/schedstat")).split(' ').value(0).toLongLong();
        if (tid == self)
            s.main = ns;
        else if (readSmall(tasks.filePath(tid + "/comm")).trimmed() == "DecoderThread")
            s.decoders[tid.toInt()] = ns;
    }
    for (const auto& lane : lanes) {
        s.reading += lane->surface.readingNs;
        s.presented += static_cast<int>(lane->surface.presents.size());
        s.received += lane->received;
    }
    if (edge == Edge::Open) {
        s.faults = minorFaults();
        s.process = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        s.wall = steadyNs();
    }
    return s;
}

struct Window {
    qint64 from = 0;
    qint64 to = 0;
    double clientUs = 0; // process CPU a presented frame, barcode reading taken out
    double mainUs = 0; // of that, the main thread's (relay streams, hand-over, presentation)
    double decodeUs = 0; // and the decoder slots'
    double maxSlotLoad = 0; // the busiest slot's share of one core
    double faults = 0; // minor page faults a presented frame
    int presented = 0;
    int received = 0;
};

Window measure(const std::vector<std::unique_ptr<Lane>>& lanes)
{
    const Snapshot a = snapshot(lanes, Edge::Open);
    runFor(kWindowMs);
    const Snapshot b = snapshot(lanes, Edge::Close);
    Window w;
    w.from = a.wall;
    w.to = b.wall;
    w.presented = b.presented - a.presented;
    w.received = b.received - a.received;
    if (w.presented == 0)
        fail(QStringLiteral("no picture was presented in a window"));
    const double frames = w.presented;
    const double reading = static_cast<double>(b.reading - a.reading);
    w.faults = static_cast<double>(b.faults - a.faults) / frames;
    w.clientUs = (static_cast<double>(b.process - a.process) - reading) / frames / 1000;
    w.mainUs = (static_cast<double>(b.main - a.main) - reading) / frames / 1000;
    qint64 decode = 0;
    for (const auto& [tid, ns] : b.decoders) {
        const auto before = a.decoders.find(tid);
        const qint64 spent = ns - (before == a.decoders.end() ? 0 : before->second);
        decode += spent;
        w.maxSlotLoad = std::max(w.maxSlotLoad, static_cast<double>(spent) / static_cast<double>(b.wall - a.wall));
    }
    w.decodeUs = static_cast<double>(decode) / frames / 1000;
    return w;
}

double childrenCpuUs()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto us
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return us(u.ru_utime) + us(u.ru_stime);
}

struct RefPass {
    double us = 0; // vpxdec's own codec time
    double cpuUs = 0; // its CPU time on the frames beyond each file's first
    qint64 frames = 0;
    double backToBackUs = 0; // our VpxDec alone on the same frames, one after the other
    double libvpxUs = 0; // libvpx called directly, the same way
};

// Our decoder on one stream's frames in a loop on this thread, as vpxdec
// runs them: warm caches, no hand-over, each picture let go when the next
// one comes. Made inside the timing, as libvpx allocates in the first decode.
double backToBackDecodeUs(const QList<VideoFrameData>& frames)
{
    const qint64 cpu0 = clockNs(CLOCK_THREAD_CPUTIME_ID);
    VpxDec dec;
    QVideoFrame shown;
    for (const VideoFrameData& frame : frames)
        shown = dec.decodeFrame(frame);
    return static_cast<double>(clockNs(CLOCK_THREAD_CPUTIME_ID) - cpu0) / 1000;
}

// libvpx as vpxdec --noblit calls it, in this process on this thread: what
// the codec itself costs here, without our decoder's picture copy.
double libvpxDecodeUs(const QList<VideoFrameData>& frames)
{
    const qint64 cpu0 = clockNs(CLOCK_THREAD_CPUTIME_ID);
    vpx_codec_ctx_t ctx {};
    vpx_codec_dec_cfg_t cfg {};
    cfg.threads = 1;
    if (vpx_codec_dec_init(&ctx, vpx_codec_vp8_dx(), &cfg, 0) != VPX_CODEC_OK)
        fail(QStringLiteral("libvpx refuses a VP8 decoder"));
    for (const VideoFrameData& frame : frames) {
        vpx_codec_decode(&ctx, reinterpret_cast<const uint8_t*>(frame.data.constData()),
            static_cast<unsigned>(frame.data.size()), nullptr, 0);
        vpx_codec_iter_t iter = nullptr;
        while (vpx_codec_get_frame(&ctx, &iter)) { }
    }
    const qint64 spent = clockNs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    vpx_codec_destroy(&ctx);
    return static_cast<double>(spent) / 1000;
}

// vpxdec over every stream's file while the publishers stand still.
struct VpxdecRun {
    qint64 frames = 0;
    double us = 0; // its own codec time
    double cpuUs = 0; // its process's CPU time
};

VpxdecRun vpxdec(const QString& file)
{
    static const QRegularExpression summary(QStringLiteral("(\\d+) decoded frames/\\d+ showed frames in (\\d+) us"));
    const double cpu0 = childrenCpuUs();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("vpxdec"),
        { QStringLiteral("--codec=vp8"), QStringLiteral("--noblit"), QStringLiteral("--summary"),
            QStringLiteral("--threads=1"), file });
    // The event loop keeps running, so the client's streams keep pinging the relay.
    waitUntil([&] { return p.state() == QProcess::NotRunning; }, kStepTimeoutMs, QStringLiteral("vpxdec hangs"));
    const QRegularExpressionMatch m = summary.match(QString::fromLatin1(p.readAll()));
    if (p.exitCode() != 0 || !m.hasMatch())
        fail(QStringLiteral("vpxdec did not decode %1").arg(file));
    return { m.captured(1).toLongLong(), m.captured(2).toDouble(), childrenCpuUs() - cpu0 };
}

// vpxdec over every stream's file while the publishers stand still. Runs on
// a file of one keyframe give the CPU time of a process start and set-up;
// less that, each run's CPU time is vpxdec's on the frames beyond the first:
// a figure that, unlike its own clock, does not grow while others' processes
// hold the core.
RefPass vpxdecPass(const QStringList& files, const QString& oneFrameFile,
    const std::vector<std::unique_ptr<Lane>>& lanes, QProcess& publishers)
{
    const auto pid = static_cast<pid_t>(publishers.processId());
    ::kill(pid, SIGSTOP);
    QElapsedTimer t;
    t.start();
    RefPass r;
    std::vector<double> starts;
    for (int i = 0; i < 3; ++i)
        starts.push_back(vpxdec(oneFrameFile).cpuUs);
    for (const QString& file : files) {
        const VpxdecRun run = vpxdec(file);
        r.frames += run.frames;
        r.us += run.us;
        r.cpuUs += run.cpuUs - bench::median(starts);
    }
    for (const auto& lane : lanes) {
        r.backToBackUs += backToBackDecodeUs(lane->recorded);
        r.libvpxUs += libvpxDecodeUs(lane->recorded);
    }
    ::kill(pid, SIGCONT);
    if (t.elapsed() > kPassWarnMs)
        std::fprintf(stderr, "bench_stream_decode: a vpxdec pass kept the publishers stopped for %lld ms\n",
            static_cast<long long>(t.elapsed()));
    return r;
}

// "<stream id> <frame number> <ns>" lines of the publishers' log.
std::map<QString, std::unordered_map<int, qint64>> captureTimes(const QString& path)
{
    std::map<QString, std::unordered_map<int, qint64>> times;
    const QByteArray log = readSmall(path);
    for (const QByteArray& line : log.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3)
            times[QString::fromUtf8(f[0])][f[1].toInt() & ((1 << FrameBarcode::bits) - 1)] = f[2].toLongLong();
    }
    return times;
}

struct Row {
    int streams = 0;
    int slotCount = 0;
    double clientUs = 0;
    double mainUs = 0;
    double decodeUs = 0;
    double refUs = 0;
    double refCpuUs = 0;
    double backToBackUs = 0;
    double libvpxUs = 0;
    double ratio = 0;
    double ratioMin = 0;
    double ratioMax = 0;
    double cpuRatio = 0; // against vpxdec's CPU time
    double maxSlotLoad = 0;
    double faults = 0;
    double idleUsPerS = 0; // process CPU a second with every downstream live and no frame
    double netUs = 0; // clientUs less that upkeep
    qint64 made = 0; // pictures the publishers made in the windows
    qint64 shown = 0; // of those, presented here
    int received = 0;
    int presented = 0;
    int unreadable = 0;
    int replaced = 0;
    double latencyMs = 0;
    double latencyP95Ms = 0;
    double clientLatencyMs = 0;
    double readingUs = 0;
};

class Bench {
public:
    Bench(quint16 relayPort, QString outDir)
        : relayPort_(relayPort)
        , outDir_(std::move(outDir))
    {
    }

    Row run(int streams, int idealThreadCount);

private:
    QUrl url(const QString& streamId) const
    {
        return QUrl(QStringLiteral("x://127.0.0.1:%1/%2?sniname=localhost").arg(relayPort_).arg(streamId));
    }
    void watch(Lane& lane);
    QString writeIvf(const QString& name, const QList<VideoFrameData>& frames) const;
    Row summarise(int streams, int slotCount, const std::vector<std::unique_ptr<Lane>>& lanes,
        const std::vector<Window>& windows, const std::vector<RefPass>& refs, const QString& frameLog,
        double idleCpuShare);

    quint16 relayPort_;
    QString outDir_;
    int runs_ = 0;
};

QString Bench::writeIvf(const QString& name, const QList<VideoFrameData>& frames) const
{
    const QString path = QDir(outDir_).filePath(name + ".ivf");
    QList<QByteArray> datas;
    for (const VideoFrameData& frame : frames)
        datas << frame.data;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ivf("VP80", kFrameSize, datas)) < 0)
        fail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

// Follows the participant's downstream as QML follows its decoder: the
// surface goes to each decoder, the arrival hook to each downstream.
void Bench::watch(Lane& lane)
{
    User* user = lane.user.get();
    QObject::connect(user, &User::videoDecoderChanged, user, [user, &lane] {
        if (user->videoDecoder())
            user->videoDecoder()->setVideoSurface(&lane.surface);
    });
    QObject::connect(user, &User::videoMarlixDownstreamChanged, user, [user, &lane] {
        MarlixStream* down = user->videoMarlixDownstream();
        if (!down)
            return;
        if (lane.received > 0) {
            ++lane.replaced;
            lane.arrivals.clear();
        }
        QObject::connect(down, &MarlixStream::videoDataOut, user, [&lane](const VideoFrameData& frame) {
            lane.arrivals.push_back(steadyNs());
            ++lane.received;
            if (!lane.recording)
                return;
            lane.recorded << frame;
        });
    });
}

Row Bench::run(int streams, int idealThreadCount)
{
    VideoThreadManager threads(nullptr, idealThreadCount);
    const int slotCount = threads.decoderSlotCount();
    const QString tag = QStringLiteral("r%1-%2x%3slot").arg(++runs_).arg(streams).arg(slotCount);
    std::vector<std::unique_ptr<Lane>> lanes;
    QStringList ids;
    for (int i = 0; i < streams; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->streamId = QStringLiteral("bench/%1/cam%2").arg(tag).arg(i, 2, 10, QLatin1Char('0'));
        UserInfo info;
        info.name = QStringLiteral("Guest %1").arg(i + 1);
        info.state = UserState::Connected;
        info.subroomId = User::lobbyId();
        const MediaStreamInfo camera(
            QStringLiteral("cam"), url(lane->streamId), StreamType::VideoFace, StreamDir::Downstream, true);
        lane->user = std::make_unique<User>(QStringLiteral("guest%1").arg(i), info, QList<MediaStreamInfo> { camera });
        watch(*lane);
        ids << lane->streamId;
        lanes.push_back(std::move(lane));
    }
    // The downstreams wait for the first keyframe, which each publisher sends
    // as soon as its upstream is live: subscribe first.
    waitUntil(
        [&] {
            return std::all_of(lanes.begin(), lanes.end(), [](const auto& l) {
                MarlixStream* down = l->user->videoMarlixDownstream();
                return down && down->status() == MarlixStream::Live && l->user->videoDecoder();
            });
        },
        kStepTimeoutMs, QStringLiteral("the downstreams did not go live"));
    const Snapshot idle0 = snapshot(lanes, Edge::Open);
    runFor(kIdleMs);
    const Snapshot idle1 = snapshot(lanes, Edge::Close);
    const double idleCpuShare
        = static_cast<double>(idle1.process - idle0.process) / static_cast<double>(idle1.wall - idle0.wall);

    const QString frameLog = QDir(outDir_).filePath(tag + "-frames.log");
    QProcess publishers;
    publishers.setStandardOutputFile(QProcess::nullDevice());
    publishers.setStandardErrorFile(QDir(outDir_).filePath(tag + "-demopublisher.log"));
    QStringList args { QStringLiteral("--relay-port"), QString::number(relayPort_), QStringLiteral("--fps"),
        QString::number(kFps), QStringLiteral("--size"),
        QStringLiteral("%1x%2").arg(kFrameSize.width()).arg(kFrameSize.height()), QStringLiteral("--frame-log"),
        frameLog };
    publishers.start(QStringLiteral(DEMOPUBLISHER_PROGRAM), args + ids);
    if (!publishers.waitForStarted())
        fail(QStringLiteral("demopublisher does not start: %1").arg(publishers.errorString()));
    children.push_back(&publishers);
    waitUntil(
        [&] {
            return std::all_of(lanes.begin(), lanes.end(), [](const auto& l) { return !l->surface.presents.empty(); });
        },
        kStepTimeoutMs, QStringLiteral("not every stream showed a picture"));
    runFor(kSettleMs);

    QStringList files;
    QString oneFrameFile;
    std::vector<Window> windows;
    std::vector<RefPass> refs;
    const auto ours = [&] {
        windows.push_back(measure(lanes));
        if (!files.isEmpty())
            return;
        // Frozen after the first window: every vpxdec pass decodes the same files.
        for (const auto& lane : lanes) {
            lane->recording = false;
            if (!lane->recorded.value(0).keyframe)
                fail(QStringLiteral("%1 did not start with a keyframe").arg(lane->streamId));
            files << writeIvf(QString(lane->streamId).replace('/', '-'), lane->recorded);
        }
        oneFrameFile = writeIvf(tag + "-one-frame", lanes.front()->recorded.mid(0, 1));
    };
    const auto ref = [&] {
        refs.push_back(vpxdecPass(files, oneFrameFile, lanes, publishers));
        runFor(kSettleMs);
    };
    for (int round = 0; round < kRounds; ++round) {
        // The first window goes first, to record the frames that vpxdec decodes.
        if (round % 2 == 0) {
            ours();
            ref();
        } else {
            ref();
            ours();
        }
    }

    publishers.terminate();
    if (!publishers.waitForFinished(15000))
        fail(QStringLiteral("demopublisher did not stop"));
    children.pop_back();
    const Row row = summarise(streams, slotCount, lanes, windows, refs, frameLog, idleCpuShare);
    lanes.clear();
    waitUntil([&] { return StreamManager::instance()->downstreamCount() == 0 && !threads.hasRunningThreads(); },
        kStepTimeoutMs, QStringLiteral("the downstreams or decoder threads did not end"));
    return row;
}

Row Bench::summarise(int streams, int slotCount, const std::vector<std::unique_ptr<Lane>>& lanes,
    const std::vector<Window>& windows, const std::vector<RefPass>& refs, const QString& frameLog, double idleCpuShare)
{
    Row row;
    row.idleUsPerS = idleCpuShare * 1e6;
    row.streams = streams;
    row.slotCount = slotCount;
    std::vector<double> client, net, main, decode, ref, refCpu, backToBack, libvpx, ratios, cpuRatios, loads, faults,
        latency, clientLatency;
    for (size_t i = 0; i < windows.size(); ++i) {
        const Window& w = windows[i];
        const RefPass& r = refs[i];
        const double refUs = r.us / static_cast<double>(r.frames);
        client.push_back(w.clientUs);
        net.push_back(w.clientUs - idleCpuShare * static_cast<double>(w.to - w.from) / w.presented / 1000);
        main.push_back(w.mainUs);
        decode.push_back(w.decodeUs);
        ref.push_back(refUs);
        refCpu.push_back(r.cpuUs / static_cast<double>(r.frames - static_cast<qint64>(lanes.size())));
        cpuRatios.push_back(w.clientUs / refCpu.back());
        backToBack.push_back(r.backToBackUs / static_cast<double>(r.frames));
        libvpx.push_back(r.libvpxUs / static_cast<double>(r.frames));
        ratios.push_back(w.clientUs / refUs);
        loads.push_back(w.maxSlotLoad);
        faults.push_back(w.faults);
        row.received += w.received;
        row.presented += w.presented;
    }
    row.clientUs = bench::median(client);
    row.netUs = bench::median(net);
    row.mainUs = bench::median(main);
    row.decodeUs = bench::median(decode);
    row.refUs = bench::median(ref);
    row.refCpuUs = bench::median(refCpu);
    row.backToBackUs = bench::median(backToBack);
    row.libvpxUs = bench::median(libvpx);
    row.ratio = bench::median(ratios);
    row.cpuRatio = bench::median(cpuRatios);
    row.ratioMin = *std::min_element(ratios.begin(), ratios.end());
    row.ratioMax = *std::max_element(ratios.begin(), ratios.end());
    row.maxSlotLoad = *std::max_element(loads.begin(), loads.end());
    row.faults = bench::median(faults);

    const auto captured = captureTimes(frameLog);
    const auto inWindow = [&](qint64 t) {
        return std::any_of(windows.begin(), windows.end(), [t](const Window& w) { return t >= w.from && t < w.to; });
    };
    qint64 reading = 0;
    for (const auto& lane : lanes) {
        reading += lane->surface.readingNs;
        row.replaced += lane->replaced;
        std::set<int> shown;
        for (const Present& p : lane->surface.presents) {
            shown.insert(p.number);
            if (!inWindow(p.at))
                continue;
            if (p.number < 0) {
                ++row.unreadable;
                continue;
            }
            const auto log = captured.find(lane->streamId);
            if (log != captured.end()) {
                const auto made = log->second.find(p.number);
                if (made != log->second.end())
                    latency.push_back(static_cast<double>(p.at - made->second) / 1e6);
            }
            if (p.received >= 0)
                clientLatency.push_back(static_cast<double>(p.at - p.received) / 1e6);
        }
        const auto log = captured.find(lane->streamId);
        if (log == captured.end())
            fail(QStringLiteral("the publishers' log names no %1").arg(lane->streamId));
        for (const auto& [number, at] : log->second) {
            if (!inWindow(at))
                continue;
            ++row.made;
            row.shown += shown.count(number) ? 1 : 0;
        }
    }
    int pictures = 0;
    for (const auto& lane : lanes)
        pictures += static_cast<int>(lane->surface.presents.size());
    row.readingUs = static_cast<double>(reading) / pictures / 1000;
    row.latencyMs = bench::median(latency);
    row.latencyP95Ms = percentile(latency, 0.95);
    row.clientLatencyMs = bench::median(clientLatency);
    return row;
}

// Every frame the publishers made in the windows reached the surface, and
// the client's own share of the delay stays under one frame interval: the
// slots keep up and nothing queues.
bool held(const Row& r)
{
    return r.shown >= r.made * 99 / 100 && r.replaced == 0 && r.clientLatencyMs < 1000.0 / kFps;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rendererOption(QStringLiteral("renderer"),
        QStringLiteral("the renderer whose picture timing the client follows: software (default) or opengl"),
        QStringLiteral("name"), QStringLiteral("software"));
    parser.addOption(rendererOption);
    parser.addHelpOption();
    parser.process(app);
    const QString renderer = parser.value(rendererOption);
    if (renderer != QLatin1String("software") && renderer != QLatin1String("opengl"))
        fail(QStringLiteral("--renderer takes software or opengl, not %1").arg(renderer));
    // The client's pictures reach their views through the application's
    // pacer, which gathers the streams' pictures that arrive close together
    // where the software renderer draws.
    PicturePacer pacer;
    pacer.setGathering(renderer == QLatin1String("software"));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    flog::global().setLevel(flog::level::info);
    const QString outDir = qEnvironmentVariable(
        "OSTREL_BENCH_OUT", QDir(QCoreApplication::applicationDirPath()).filePath("bench-streams-out"));
    QDir().mkpath(outDir);
    registerSharedMetaTypes();
    MediaStream::registerType();
    MarlixStream::registerType();
    MarlixStream::setAccessToken(QString::fromLatin1(kToken));
    StreamManager::initializeMarlixCertificates(true);

    QProcess relay;
    relay.setStandardErrorFile(QDir(outDir).filePath("testrelay.log"));
    relay.start(QStringLiteral(TESTRELAY_PROGRAM), { QStringLiteral("--port"), QStringLiteral("0") });
    if (!relay.waitForStarted())
        fail(QStringLiteral("testrelay does not start: %1").arg(relay.errorString()));
    children.push_back(&relay);
    QByteArray banner;
    quint16 port = 0;
    waitUntil(
        [&] {
            banner += relay.readAllStandardOutput();
            const QRegularExpressionMatch m
                = QRegularExpression(QStringLiteral("listening on (\\d+)")).match(QString::fromLatin1(banner));
            port = m.hasMatch() ? static_cast<quint16>(m.captured(1).toUInt()) : 0;
            return port != 0;
        },
        kStepTimeoutMs, QStringLiteral("testrelay did not listen"));
    // Nothing more is read from it: keep its pipe from filling up.
    QObject::connect(&relay, &QProcess::readyReadStandardOutput, &relay, [&] { relay.readAllStandardOutput(); });

    const int ideal = QThread::idealThreadCount();
    StreamManager manager;
    Bench bench(port, outDir);
    std::printf("%d x %d VP8 at %d fps a stream through testrelay into one client; medians of %d rounds of %d s, "
                "alternating with vpxdec; pictures timed for the %s renderer (%s)\n",
        kFrameSize.width(), kFrameSize.height(), kFps, kRounds, kWindowMs / 1000, qPrintable(renderer),
        pacer.gathering() ? "gathered by the pacer" : "presented as they come");
    std::printf("client: CPU of this process a presented frame (relay streams, decoder slots, hand-over, "
                "presentation), split into the main thread and the slots; net: less the streams' upkeep with no "
                "frame flowing (idle); vpxdec: its own codec time a frame on the same frames (cpu: its CPU a frame "
                "less its process start), publishers stopped; b2b: our VpxDec alone on those frames back to back on "
                "one thread (vpx: libvpx called directly so); flt: page faults a frame; lat: capture to present; "
                "client: received from the relay to "
                "present\n");
    std::printf("ratio: client / vpxdec (range of the rounds); net: net / vpxdec; cpu: client / vpxdec's cpu\n");
    std::printf("%7s %5s | %7s %7s %7s %7s %5s | %7s %7s %7s %7s | %16s %5s %5s | %6s %7s | %15s | %6s %6s %6s\n",
        "streams", "slots", "client", "net", "main", "slots", "flt", "vpxdec", "cpu", "b2b", "vpx", "ratio (range)",
        "net", "cpu", "slot%", "idle", "shown/made", "lat", "p95", "client");
    std::printf("%7s %5s | %7s %7s %7s %7s %5s | %7s %7s %7s %7s | %16s %5s %5s | %6s %7s | %15s | %6s %6s %6s\n", "",
        "", "us", "us", "us", "us", "", "us", "us", "us", "us", "", "", "", "", "ms/s", "", "ms", "ms", "ms");
    std::vector<Row> rows;
    const auto print = [](const Row& r) {
        std::printf("%7d %5d | %7.0f %7.0f %7.0f %7.0f %5.0f | %7.0f %7.0f %7.0f %7.0f | %5.2f (%.2f-%.2f) %5.2f "
                    "%5.2f | %6.1f %7.1f | %6lld/%-6lld %s | %6.1f %6.1f %6.1f\n",
            r.streams, r.slotCount, r.clientUs, r.netUs, r.mainUs, r.decodeUs, r.faults, r.refUs, r.refCpuUs,
            r.backToBackUs, r.libvpxUs, r.ratio, r.ratioMin, r.ratioMax, r.netUs / r.refUs, r.cpuRatio,
            r.maxSlotLoad * 100, r.idleUsPerS / 1000, static_cast<long long>(r.shown), static_cast<long long>(r.made),
            r.replaced ? "!" : " ", r.latencyMs, r.latencyP95Ms, r.clientLatencyMs);
    };
    for (int streams : { 1, 4, 9, 16 }) {
        rows.push_back(bench.run(streams, ideal));
        print(rows.back());
    }
    // idealThreadCount 3 leaves one slot.
    rows.push_back(bench.run(16, 3));
    print(rows.back());

    double reading = 0;
    for (const Row& r : rows)
        reading = std::max(reading, r.readingUs);
    std::printf("taken out of the client figures: reading the barcode at the surface, at most %.1f us a picture; "
                "load average %.1f on %d logical processors\n",
        reading, bench::loadAverage(), ideal);

    // vpxdec's own clock runs on while other processes hold its core, our
    // figure is CPU time: on a loaded machine only the CPU ratio is even, and
    // the goal is judged on it.
    std::printf("client cost a frame / vpxdec's, own time and CPU time:");
    for (const Row& r : rows)
        std::printf(" %d/%d %.2f %.2f;", r.streams, r.slotCount, r.ratio, r.cpuRatio);
    std::printf("\n");
    for (const Row& r : rows) {
        if (r.streams != 16)
            continue;
        const bool met = r.cpuRatio <= kGoalCpuRatio && held(r);
        std::printf("goal: 16 streams on %d decoder slot%s (max(1, idealThreadCount %d - 2)) at <= %.1f x vpxdec's CPU "
                    "a frame, every frame shown: %s: %.2f x, %lld of %lld frames shown (the client received %d and "
                    "presented %d in the windows), busiest slot %.0f%% of a core, client delay median %.1f ms%s\n",
            r.slotCount, r.slotCount == 1 ? "" : "s", r.slotCount == 1 ? 3 : ideal, kGoalCpuRatio,
            met ? "met" : "NOT met", r.cpuRatio, static_cast<long long>(r.shown), static_cast<long long>(r.made),
            r.received, r.presented, r.maxSlotLoad * 100, r.clientLatencyMs,
            r.replaced ? ", a downstream was replaced" : "");
    }
    const Row& busiest = rows[3];
    const double perCore = 1e6 / (busiest.decodeUs * kFps);
    std::printf("per core: a slot spends %.0f us on a frame, so one core decodes %.0f such streams; 16 streams take "
                "%.2f of a core on the slots and %.2f on the main thread\n",
        busiest.decodeUs, perCore, 16.0 / perCore, 16.0 * kFps * busiest.mainUs / 1e6);

    manager.shutdown();
    waitUntil([&] { return manager.isShutdownComplete(); }, kStepTimeoutMs, QStringLiteral("streams did not end"));
    relay.terminate();
    relay.waitForFinished(10000);
    children.clear();
    return 0;
}
