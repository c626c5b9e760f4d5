// Video through the media relay on loopback: an upstream sends 20 kB frames to
// our test relay, which forwards them to a downstream of the same stream. Two
// MarlixStreams (serialising, framing, parsing, converting and signalling each
// frame) run beside two bare QSslSockets that write the same framed bytes
// through the same relay and only find the frame boundaries on the way back:
// the floor any client pays for TLS and the relay hop. The relay runs on its
// own thread, both clients on the main thread. Each side keeps a fixed number
// of frames in flight, well under the stream's send cap, so nothing is dropped.
// Sides alternate which goes first; figures are medians of the rounds and the
// ratio the median of the rounds' ratios (stream speed as a share of bare).
// The CPU time of the whole process a frame, the relay's included, is the
// steadier figure on a shared machine and is printed beside.
// The ping round trip is timed the same way: the stream's own ping and pong
// path (its latency, on a microsecond clock) beside a bare framed ping.
// glibc's malloc is pinned to keep freed memory: left alone, it hands the
// large TLS buffers back to the kernel and faults them in again, and a run
// then lands, for either side at random, in a mode ten times slower: the
// figures would measure the allocator on a virtual machine, not our code.
#include "bench_figures.h"
#include "flog/flog.h"
#include "stream/marlix_stream.h"
#include "testrelay/test_relay.h"

#include "marlix/marlixMain.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kFrameBytes = 20000;
constexpr int kFramesPerRound = 1000;
// 12 frames of 20 kB in flight stay under the stream's 384 KiB send cap.
constexpr int kInFlight = 12;
// Short rounds, many of them: the rounds of a pair see nearly the same load
// on a shared machine.
constexpr int kRounds = 21;
constexpr int kPingRounds = 7;
constexpr int kPingsPerRound = 25;
const char* const kToken = "owl-tremor-quiltax";
const QString kPeer = QStringLiteral("localhost");

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_relay_stream: %s\n", what);
    std::exit(1);
}

// Runs the event loop until `done` holds; 10 s without it means the peer is
// gone and the figures would be meaningless.
void runUntil(const std::function<bool()>& done, const char* what)
{
    QTimer wake; // conditions change only through events; this bounds the wait
    wake.start(100);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (t.elapsed() > 10000)
            fail(what);
    }
}

// The test relay on a thread of its own, so that its decrypting, parsing and
// re-encrypting does not share the clients' thread.
class RelayThread {
public:
    RelayThread()
    {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                testrelay::RelayOptions options;
                options.recordFrames = false;
                relay_ = std::make_unique<testrelay::TestRelay>(options);
                if (relay_->listen())
                    port_ = relay_->port();
            },
            Qt::BlockingQueuedConnection);
        if (!port_)
            fail("the relay cannot listen");
    }
    ~RelayThread()
    {
        QMetaObject::invokeMethod(
            &context_, [this] { relay_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QUrl url(const QString& streamId) const
    {
        return QUrl(QStringLiteral("x://127.0.0.1:%1/%2?sniname=%3").arg(port_).arg(streamId, kPeer));
    }
    quint16 port() const { return port_; }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<testrelay::TestRelay> relay_;
    quint16 port_ = 0;
};

// Counts varint-framed messages across reads without keeping their bytes.
class FrameCounter {
public:
    int feed(const QByteArray& bytes)
    {
        int complete = 0;
        const char* p = bytes.constData();
        const int n = bytes.size();
        for (int i = 0; i < n;) {
            if (remaining_ > 0) {
                const int take = static_cast<int>(std::min<qint64>(remaining_, n - i));
                i += take;
                remaining_ -= take;
                complete += remaining_ == 0;
                continue;
            }
            const auto byte = static_cast<quint8>(p[i++]);
            length_ |= static_cast<qint64>(byte & 0x7F) << (7 * shift_++);
            if (!(byte & 0x80)) {
                remaining_ = length_;
                complete += remaining_ == 0;
                length_ = 0;
                shift_ = 0;
            }
        }
        return complete;
    }

private:
    qint64 remaining_ = 0;
    qint64 length_ = 0;
    int shift_ = 0;
};

// A bare client of the relay: TLS, the stream request, and then bytes.
class BareClient {
public:
    BareClient(quint16 port, const std::string& streamId)
    {
        QSslConfiguration tls = socket.sslConfiguration();
        tls.setCaCertificates({ testrelay::pkiCertificate(QStringLiteral("ca")) });
        socket.setSslConfiguration(tls);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, kPeer);
        runUntil([this] { return socket.isEncrypted(); }, "bare TLS handshake");
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        marlix::MarlixMsgFromClient request;
        request.mutable_accessinfo()->set_accesstoken(kToken);
        request.mutable_accessinfo()->set_requestid("bench/1");
        request.mutable_streamrequest()->set_streamid(streamId);
        request.mutable_streamrequest()->set_clientid("bench-bare-client-01");
        request.mutable_streamrequest()->mutable_capabilities()->set_marlixpings(true);
        socket.write(testrelay::frame(request));
        // Welcome, then 105.
        QByteArray body;
        for (;;) {
            runUntil(
                [&] {
                    buffer += socket.readAll();
                    return testrelay::takeFrame(buffer, body) != 0;
                },
                "bare stream request");
            marlix::MarlixMsgFromServer reply;
            if (!reply.ParseFromArray(body.constData(), body.size()))
                fail("bare client: reply does not parse");
            if (reply.has_streamstatus()) {
                if (reply.replyinfo().statuscode() != common::MARLIX_STREAM_CREATED)
                    fail("bare client: stream refused");
                break;
            }
        }
    }

    QSslSocket socket;
    QByteArray buffer;
};

// CPU time of every thread of the process, the relay's included.
double processCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

// What one round took: seconds on the clock and of CPU.
struct Cost {
    double wall;
    double cpu;
};

// One side's rounds: kFramesPerRound frames sent with `send`, never more than
// kInFlight ahead of what the receiving side reports with arrived().
class Pump {
public:
    explicit Pump(std::function<void()> send)
        : send_(std::move(send))
    {
    }
    void arrived(int frames)
    {
        arrived_ += frames;
        if (arrived_ >= kFramesPerRound)
            loop_.quit();
        else
            fill();
    }
    Cost round()
    {
        const double cpu0 = processCpuSeconds();
        sent_ = arrived_ = 0;
        int seen = 0;
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (arrived_ == seen)
                fail("frames were lost in the relay hop");
            seen = arrived_;
        });
        watchdog.start(10000);
        QElapsedTimer t;
        t.start();
        fill();
        loop_.exec();
        return { static_cast<double>(t.nsecsElapsed()) / 1e9, processCpuSeconds() - cpu0 };
    }

private:
    void fill()
    {
        while (sent_ < kFramesPerRound && sent_ - arrived_ < kInFlight) {
            ++sent_;
            send_();
        }
    }

    std::function<void()> send_;
    QEventLoop loop_;
    int sent_ = 0;
    int arrived_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    QCoreApplication app(argc, argv);
    flog::global().setLevel(flog::level::info);
    MarlixStream::registerType();
    MarlixStream::setAccessToken(QString::fromLatin1(kToken));
    RelayThread relay;
    const QList<QSslCertificate> ca { testrelay::pkiCertificate(QStringLiteral("ca")) };

    // The streams own themselves; they are let go at the end with destroy().
    auto* up = new MarlixStream(relay.url(QStringLiteral("bench/stream")), false, kPeer, ca);
    auto* down = new MarlixStream(relay.url(QStringLiteral("bench/stream")), true, kPeer, ca);
    runUntil([&] { return up->status() == MarlixStream::Live && down->status() == MarlixStream::Live; },
        "streams did not go Live");
    BareClient bareUp(relay.port(), "bench/bare");
    BareClient bareDown(relay.port(), "bench/bare");

    const VideoFrameData frame(VideoCodec::VP8, true, QSize(640, 360), 1500000, 1, QByteArray(kFrameBytes, 'v'));
    marlix::MarlixMsgFromClient wire;
    frame.toVideoFrame(*wire.mutable_videoframe());
    const QByteArray framed = testrelay::frame(wire);

    Pump streamPump([&] { up->videoDataIn(frame); });
    QObject::connect(down, &MarlixStream::videoDataOut, [&](const VideoFrameData& d) {
        if (d.data.size() != kFrameBytes)
            fail("the downstream got a frame of the wrong size");
        streamPump.arrived(1);
    });
    Pump barePump([&] { bareUp.socket.write(framed); });
    FrameCounter counter;
    QObject::connect(
        &bareDown.socket, &QSslSocket::readyRead, [&] { barePump.arrived(counter.feed(bareDown.socket.readAll())); });

    streamPump.round(); // warm both paths: TLS sessions, buffers, caches
    barePump.round();

    std::vector<double> streamWall, bareWall, wallRatio, streamCpu, bareCpu, cpuRatio;
    for (int i = 0; i < kRounds; ++i) {
        Cost s {}, b {};
        if (i % 2 == 0) {
            s = streamPump.round();
            b = barePump.round();
        } else {
            b = barePump.round();
            s = streamPump.round();
        }
        streamWall.push_back(s.wall);
        bareWall.push_back(b.wall);
        wallRatio.push_back(b.wall / s.wall);
        streamCpu.push_back(s.cpu);
        bareCpu.push_back(b.cpu);
        cpuRatio.push_back(b.cpu / s.cpu);
    }
    const double load = bench::loadAverage();
    const double mb = static_cast<double>(kFramesPerRound) * kFrameBytes / 1e6;
    const double us = 1e6 / kFramesPerRound;
    std::printf("upstream -> testrelay -> downstream on loopback TLS, %d frames of %d bytes, %d in flight, "
                "medians of %d rounds (load average %.1f)\n",
        kFramesPerRound, kFrameBytes, kInFlight, kRounds, load);
    std::printf("%-22s %7.0f frames/s %7.1f MB/s   CPU %5.0f us a frame (relay included)\n", "two MarlixStreams",
        kFramesPerRound / bench::median(streamWall), mb / bench::median(streamWall), bench::median(streamCpu) * us);
    std::printf("%-22s %7.0f frames/s %7.1f MB/s   CPU %5.0f us a frame (relay included)\n", "two bare QSslSockets",
        kFramesPerRound / bench::median(bareWall), mb / bench::median(bareWall), bench::median(bareCpu) * us);
    std::printf("ratio streams/bare: %.2f by the clock (rounds %.2f to %.2f), %.2f by CPU (goal >= 0.70)\n",
        bench::median(wallRatio), *std::min_element(wallRatio.begin(), wallRatio.end()),
        *std::max_element(wallRatio.begin(), wallRatio.end()), bench::median(cpuRatio));

    // Ping round trips. The stream's pong sets its latency from the pong's own
    // client stamp, so a timer ping crossing ours still gives a true sample.
    QElapsedTimer micros;
    micros.start();
    up->setClock([&] { return micros.nsecsElapsed() / 1000; });
    int pongs = 0;
    QObject::connect(up, &MarlixStream::avgQualityChanged, [&] { ++pongs; });
    // sendPing is the stream's 300 ms timer slot, called here so that samples
    // need not wait for the timer.
    auto streamPing = [&] {
        const int before = pongs;
        QMetaObject::invokeMethod(up, "sendPing", Qt::DirectConnection);
        runUntil([&] { return pongs > before; }, "no pong for the stream");
        return static_cast<double>(up->latency());
    };
    auto barePing = [&] {
        marlix::MarlixMsgFromClient ping;
        ping.mutable_ping()->set_type(marlix::PING);
        ping.mutable_ping()->set_clienttimestamp(micros.nsecsElapsed() / 1000);
        const qint64 t0 = micros.nsecsElapsed();
        bareUp.socket.write(testrelay::frame(ping));
        runUntil(
            [&] {
                QByteArray body;
                bareUp.buffer += bareUp.socket.readAll();
                return testrelay::takeFrame(bareUp.buffer, body) == 1;
            },
            "no pong for the bare client");
        return static_cast<double>(micros.nsecsElapsed() - t0) / 1000.0;
    };
    // Pongs to stamps of the old millisecond clock may still be on the way.
    for (int i = 0; i < 5; ++i) {
        streamPing();
        barePing();
    }
    std::vector<double> streamRtt, bareRtt;
    for (int r = 0; r < kPingRounds; ++r) {
        for (int i = 0; i < kPingsPerRound; ++i) {
            if (r % 2 == 0) {
                streamRtt.push_back(streamPing());
                bareRtt.push_back(barePing());
            } else {
                bareRtt.push_back(barePing());
                streamRtt.push_back(streamPing());
            }
        }
    }
    std::printf("ping round trip median: stream %.0f us, bare %.0f us (%zu pings each)\n", bench::median(streamRtt),
        bench::median(bareRtt), streamRtt.size());

    const QPointer<MarlixStream> upGone(up), downGone(down);
    up->destroy();
    down->destroy();
    runUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return upGone.isNull() && downGone.isNull();
        },
        "the streams did not end");
    return 0;
}
