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
// Then the Theora frame-number lever, on this thread alone: 3000 frames of a
// 448x336 stream decoded with rising frame numbers and with numbers that
// alternate high and low (each fall asks for a new decoder context).
#include "bench_figures.h"
#include "codec/decoder_base.h"
#include "codec/theora_decoder.h"
#include "codec/theora_encoder.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_encoder.h"
#include "flog/flog.h"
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

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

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
};

Figures measure(const QString& feed, int streams)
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
        double(bytes) / 1e6 / seconds / streams, made / seconds / streams };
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    std::printf(
        "load average %.1f; decoder slots: %d\n", bench::loadAverage(), std::max(1, QThread::idealThreadCount() - 2));
    std::printf("%-36s %8s %14s %12s %12s %8s %12s\n", "unpaced hostile feed", "streams", "cores/stream", "main thread",
        "frames/s", "MB/s", "pictures/s");
    for (const Case& c : cases) {
        const QString feed = out + QLatin1Char('/')
            + QString::fromLatin1(c.name).replace(QLatin1Char(' '), '_').replace(QLatin1Char('/'), '_')
            + QStringLiteral(".feed");
        if (!testrelay::writeFeed(feed, c.frames))
            fail(QStringLiteral("cannot write ") + feed);
        for (int streams : { 1, 3 }) {
            const Figures f = measure(feed, streams);
            std::printf("%-36s %8d %14.2f %12.2f %12.0f %8.0f %12.1f\n", c.name, streams, f.coresPerStream,
                f.mainThreadShare, f.receivedPerSecond, f.megabytesPerSecond, f.madePerSecond);
            std::fflush(stdout);
        }
    }

    TheoraEnc enc(15000);
    QList<VideoFrameData> frames;
    for (int t = 0; t < 30; ++t) {
        const VideoFrameData d = enc.encodeFrame(frameOf(patternI420(QSize(448, 336), t), QSize(448, 336)));
        if (!d.data.isEmpty())
            frames << d;
    }
    const double rising = theoraLever(frames, [](int i) { return i; });
    const double alternating = theoraLever(frames, [](int i) { return i % 2 ? 1000000 + i : i; });
    std::printf("\nTheora, %d frames of 448x336: rising numbers %.2f s CPU, alternating high and low %.2f s (x%.1f)\n",
        kTheoraFrames, rising, alternating, rising > 0 ? alternating / rising : 0.0);
    return 0;
}
