// demopublisher: the demo guests' cameras. Sends one generated moving picture
// per stream id to our test relay until SIGINT or SIGTERM.
//   demopublisher --relay-port N [--fps N] [--size WxH] [--tint N] [--token T] [--frame-log FILE]
//                 [--ivf FILE]... STREAM_ID...
// Each stream gets a tint of its own, counted from --tint (0), so that a second
// publisher's streams do not look like the first one's. The relay is trusted through the test
// PKI ($OSTREL_PKI_DIR or this build folder), as the relay itself serves it.
// --frame-log writes "<stream id> <frame number> <steady clock ns>" as each
// picture is made, complete once the program has ended: the steady clock is
// the machine's, so a receiver here can time capture to present.
// --ivf sends the frames of VP8 IVF files (as ffmpeg writes them: any picture
// size, odd ones too) in place of the generated picture, one file after the
// other and then again, one frame a tick; each stream sends them all.
#include "codec/video_thread_manager.h"
#include "demopublisher/demo_publisher.h"
#include "demopublisher/ivf_frames.h"
#include "platform/termination_signals.h"
#include "stream/marlix_stream.h"
#include "testrelay/test_relay.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int port = 0;
    demopublisher::PublisherOptions options;
    QString token = QStringLiteral("owl-tremor-quiltax");
    QStringList ids;
    int firstTint = 0;
    const char* frameLogPath = nullptr;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        if (!std::strcmp(argv[i], "--relay-port") && i + 1 < argc) {
            port = std::atoi(argv[++i]);
            ok = port > 0 && port < 65536;
        } else if (!std::strcmp(argv[i], "--fps") && i + 1 < argc) {
            options.fps = std::atoi(argv[++i]);
            ok = options.fps > 0 && options.fps <= 60;
        } else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            const QStringList wh = QString::fromLocal8Bit(argv[++i]).split('x');
            options.size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
            ok = wh.size() == 2 && options.size.width() >= 128 && options.size.height() >= 64
                && options.size.width() % 2 == 0 && options.size.height() % 2 == 0;
        } else if (!std::strcmp(argv[i], "--tint") && i + 1 < argc) {
            firstTint = std::atoi(argv[++i]);
            ok = firstTint >= 0;
        } else if (!std::strcmp(argv[i], "--token") && i + 1 < argc) {
            token = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--frame-log") && i + 1 < argc) {
            frameLogPath = argv[++i];
        } else if (!std::strcmp(argv[i], "--ivf") && i + 1 < argc) {
            const char* path = argv[++i];
            QFile file(QString::fromLocal8Bit(path));
            const demopublisher::IvfFrames read = file.open(QIODevice::ReadOnly)
                ? demopublisher::readVp8Ivf(file.readAll())
                : demopublisher::IvfFrames { {}, file.errorString() };
            if (!read.error.isEmpty()) {
                std::fprintf(stderr, "demopublisher: %s: %s\n", path, qPrintable(read.error));
                return 1;
            }
            options.recorded += read.frames;
        } else if (argv[i][0] != '-') {
            ids << QString::fromLocal8Bit(argv[i]);
        } else {
            ok = false;
        }
    }
    if (!ok || port == 0 || ids.isEmpty()) {
        std::fprintf(stderr,
            "usage: %s --relay-port N [--fps N] [--size WxH] [--tint N] [--token T] [--frame-log FILE] [--ivf FILE]... "
            "STREAM_ID...\n",
            argv[0]);
        return 2;
    }
    FILE* frameLog = nullptr;
    if (frameLogPath && !(frameLog = std::fopen(frameLogPath, "w"))) {
        std::fprintf(stderr, "demopublisher: cannot write %s\n", frameLogPath);
        return 1;
    }

    MarlixStream::registerType();
    MarlixStream::setAccessToken(token);
    options.caCertificates = { testrelay::pkiCertificate(QStringLiteral("ca")) };
    if (options.caCertificates.first().isNull()) {
        std::fprintf(stderr, "demopublisher: no test CA in %s\n", qPrintable(testrelay::pkiDir()));
        return 1;
    }
    VideoThreadManager threads;
    std::vector<std::unique_ptr<demopublisher::DemoPublisher>> publishers;
    for (int i = 0; i < ids.size(); ++i) {
        options.tint = firstTint + i;
        QUrl url;
        url.setScheme(QStringLiteral("x"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(port);
        url.setPath(QLatin1Char('/') + ids[i]);
        publishers.push_back(std::make_unique<demopublisher::DemoPublisher>(url, options));
        if (frameLog) {
            const QByteArray id = ids[i].toUtf8();
            QObject::connect(publishers.back().get(), &demopublisher::DemoPublisher::frameMade, [frameLog, id](int n) {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
                std::fprintf(frameLog, "%s %d %" PRId64 "\n", id.constData(), n, static_cast<int64_t>(ns.count()));
            });
        }
    }

    TerminationSignals termination;
    // Outlives the handler: each publisher counts down once its stream is gone.
    int running = static_cast<int>(publishers.size());
    QObject::connect(&termination, &TerminationSignals::received, &app, [&] {
        for (auto& p : publishers) {
            QObject::connect(p.get(), &demopublisher::DemoPublisher::stopped, &app, [&] {
                if (--running == 0)
                    app.quit();
            });
            p->stop();
        }
    });
    std::printf("demopublisher: sending %s\n", qPrintable(ids.join(QLatin1Char(' '))));
    std::fflush(stdout);
    const int status = app.exec();
    publishers.clear();
    if (frameLog)
        std::fclose(frameLog);
    return status;
}
