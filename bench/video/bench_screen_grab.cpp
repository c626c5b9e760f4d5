// Screen share capture rate on an X server of its own: frames per second
// delivered by our region capture (Qt's xcb grab, then RGB32 -> I420) asked
// for 60 fps, beside ffmpeg's x11grab (MIT-SHM) on the same display in the
// same run. Rounds alternate which side goes first; figures are medians.
// "ratio" is ours/x11grab. The share's frame rate limit falls where our
// figure stops following the asked rate.
#include "bench_figures.h"
#include "capture/qt_screen_capture.h"

#include "../../tests/libtesk/support/xvfb_server.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int seconds = 3;
constexpr int rounds = 3;

double oursFps(QSize size)
{
    QtRegionCapture device(0, { -1, -1 }, 1.0, { -1, -1 }, nullptr, false, QRect(QPoint(0, 0), size));
    device.setFps(60);
    int frames = 0;
    QObject::connect(&device, &CaptureDeviceBase::capturedFrame, [&] { ++frames; });
    // The first frames settle the buffers.
    QElapsedTimer warm;
    warm.start();
    while (frames < 3 && warm.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    frames = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return frames * 1000.0 / clock.elapsed();
}

double x11grabFps(QSize size)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg",
        { "-hide_banner", "-nostats", "-f", "x11grab", "-framerate", "60", "-video_size",
            QString("%1x%2").arg(size.width()).arg(size.height()), "-i", qEnvironmentVariable("DISPLAY"), "-t",
            QString::number(seconds), "-pix_fmt", "yuv420p", "-f", "null", "-" });
    if (!ffmpeg.waitForFinished(60000))
        return -1;
    // The last progress line: "frame=  180 fps= 60 ...".
    static const QRegularExpression frameRe("frame=\\s*(\\d+)");
    auto it = frameRe.globalMatch(QString::fromUtf8(ffmpeg.readAll()));
    int frames = -1;
    while (it.hasNext())
        frames = it.next().captured(1).toInt();
    return frames < 0 ? -1 : frames / double(seconds);
}

} // namespace

int main(int argc, char** argv)
{
    XvfbServer xvfb;
    if (!xvfb.start("1920x1080x24")) {
        std::fprintf(stderr, "bench_screen_grab: could not start Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    for (const QSize size : { QSize(1280, 720), QSize(1920, 1080) }) {
        std::vector<double> ours;
        std::vector<double> theirs;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                ours.push_back(oursFps(size));
                theirs.push_back(x11grabFps(size));
            } else {
                theirs.push_back(x11grabFps(size));
                ours.push_back(oursFps(size));
            }
        }
        const double o = bench::median(ours);
        const double t = bench::median(theirs);
        std::printf("grab+convert %4dx%-4d at 60 fps asked: ours %5.1f fps  x11grab %5.1f fps  ratio %.2f%s\n",
            size.width(), size.height(), o, t, t > 0 ? o / t : 0.0,
            o < 57 ? "  (limit: our grab is below the asked rate)" : "");
    }
    std::printf("note: Qt's xcb grab copies every picture through the X protocol (no shared memory); x11grab uses "
                "MIT-SHM.\n");
    return 0;
}
