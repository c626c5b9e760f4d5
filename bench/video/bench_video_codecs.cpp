// Our VP8, VP9 and Theora codecs beside the reference tools on the same clips,
// in the same run: VpxEnc/VpxDec against vpxenc/vpxdec (the same libvpx, same
// settings: one thread, realtime, cpu-used 2, CBR, timebase 1/5), TheoraEnc/
// TheoraDec against ffmpeg's libtheora encoder and its own Theora decoder.
// Clips are made here by ffmpeg lavfi (testsrc2 with noise, and a mostly
// static screen-like testsrc), 120 frames each. Each side runs three times,
// alternating which goes first; the figure is the median fps. "ratio" is
// ours/reference (goal: at least 0.9 at equal rate and PSNR, since the
// library is the same).
//
// Equal work on both sides: vpxenc and vpxdec report the time of their own
// codec calls (vpxdec --summary, vpxenc's closing status line), without the
// process start and the file reading; our side times encodeFrame on pictures
// made beforehand, and decodeFrame with its plane copy, each picture released
// when the next arrives as a surface does (keeping all of them alive made
// every picture a fresh allocation with its page faults). Our decoder is
// made inside its timing: libvpx allocates its frame buffers in the first
// decode, which vpxdec's timing holds too. Our encoder's set-up with the first
// picture is timed, vpxenc's is not. The Theora reference is ffmpeg as a whole
// process, start included.
//
// Besides, vpxenc runs VP8 at the fixed speed cpu-used -4 to show what the
// automatic speed of cpu-used 2 costs, and a closing line says up to which
// clip size one encoding thread holds 30 fps. Streams go to $OSTREL_BENCH_OUT
// (default bench-video-out beside the benchmark program, in the build folder
// and out of the checkout) as IVF and Ogg files.
#include "bench_figures.h"
#include "codec/theora_decoder.h"
#include "codec/theora_encoder.h"
#include "codec/vpx_decoder.h"
#include "codec/vpx_encoder.h"

#include "../../tests/libtesk/video/stream_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int clipFrames = 120;
// VP9 at the Part's cpu-used 2 encodes a few pictures a second on one thread:
// its rows take the first 20 pictures of the camera clips up to 640x360.
constexpr int vp9Frames = 20;
int frameCount = clipFrames; // pictures of the row being measured

QString outDir;

int run(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(600000))
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitCode();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Median fps over three rounds of each side, alternating which runs first.
std::pair<double, double> sideBySide(const std::function<double()>& ours, const std::function<double()>& ref)
{
    std::vector<double> o;
    std::vector<double> r;
    for (int round = 0; round < 3; ++round) {
        if (round % 2 == 0) {
            o.push_back(ours());
            r.push_back(ref());
        } else {
            r.push_back(ref());
            o.push_back(ours());
        }
    }
    return { bench::median(o), bench::median(r) };
}

double lumaPsnr(const QByteArray& a, const QByteArray& b, int w, int h, int frames)
{
    const int pic = w * h * 3 / 2;
    double sum = 0;
    for (int f = 0; f < frames; ++f) {
        double se = 0;
        for (int i = 0; i < w * h; ++i) {
            const double d = double(uchar(a[f * pic + i])) - double(uchar(b[f * pic + i]));
            se += d * d;
        }
        sum += se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * w * h / se);
    }
    return sum / frames;
}

QVideoFrame frameAt(const QByteArray& clip, int w, int h, int n)
{
    const int pic = w * h * 3 / 2;
    QVideoFrame frame(pic, QSize(w, h), w, QVideoFrame::Format_YUV420P);
    frame.map(QAbstractVideoBuffer::WriteOnly);
    std::memcpy(frame.bits(), clip.constData() + n * pic, size_t(pic));
    frame.unmap();
    return frame;
}

QVector<QVideoFrame> framesOf(const QByteArray& clip, int w, int h)
{
    QVector<QVideoFrame> frames;
    for (int n = 0; n < frameCount; ++n)
        frames << frameAt(clip, w, h, n);
    return frames;
}

QByteArray picture(const QVideoFrame& f)
{
    QVideoFrame copy(f);
    copy.map(QAbstractVideoBuffer::ReadOnly);
    QByteArray b(reinterpret_cast<const char*>(copy.bits()), copy.mappedBytes());
    copy.unmap();
    return b;
}

QList<QByteArray> datas(const QList<VideoFrameData>& frames)
{
    QList<QByteArray> out;
    for (const auto& f : frames)
        out << f.data;
    return out;
}

qint64 bytesOf(const QList<VideoFrameData>& frames)
{
    qint64 bytes = 0;
    for (const auto& f : frames)
        bytes += f.data.size();
    return bytes;
}

double secondsOf(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// The last "(123.45 fps)" a vpx tool printed about its own codec calls.
double reportedFps(const QByteArray& output)
{
    double fps = 0;
    auto it = QRegularExpression(QStringLiteral("\\(([0-9.]+) fps\\)")).globalMatch(QString::fromLatin1(output));
    while (it.hasNext())
        fps = it.next().captured(1).toDouble();
    return fps;
}

// Decodes the whole stream once more, untimed, for the quality figure.
template <typename Dec> QByteArray decodedPictures(const QList<VideoFrameData>& frames)
{
    Dec dec;
    QByteArray out;
    for (const auto& f : frames)
        out += picture(dec.decodeFrame(f));
    return out;
}

// Timed decoding: each picture lives until the next one arrives, as on a surface.
template <typename Dec> double decodeFps(const QList<VideoFrameData>& frames)
{
    Dec dec;
    QVideoFrame shown;
    return frameCount / secondsOf([&] {
        for (const auto& f : frames)
            shown = dec.decodeFrame(f);
    });
}

struct EncodeResult {
    double fps = 0;
    qint64 bytes = 0;
    double psnr = 0;
};

// vpxenc with our settings at `cpuUsed`; the stream is decoded by vpxdec for its PSNR.
EncodeResult vpxenc(const QString& codec, const QString& clipPath, const QByteArray& clip, int w, int h, int bpf,
    int cpuUsed, const QString& ivfPath)
{
    const QStringList args { "--codec=" + codec, "--rt", QStringLiteral("--cpu-used=%1").arg(cpuUsed), "--threads=1",
        "--end-usage=cbr", QStringLiteral("--target-bitrate=%1").arg(5 * bpf / 1000), "--timebase=1/5", "--fps=5/1",
        "--lag-in-frames=0", "--min-q=4", "--max-q=63", "--overshoot-pct=20", "--undershoot-pct=100", "--drop-frame=0",
        "--static-thresh=1000", "--noise-sensitivity=0", "--disable-kf", "--i420", QStringLiteral("--width=%1").arg(w),
        QStringLiteral("--height=%1").arg(h), QStringLiteral("--limit=%1").arg(frameCount), "-o", ivfPath, clipPath };
    QByteArray output;
    run("vpxenc", args, &output);
    EncodeResult r;
    r.fps = reportedFps(output);
    r.bytes = QFile(ivfPath).size() - 32 - 12 * frameCount;
    const QString yuv = ivfPath + ".yuv";
    run("vpxdec", { "--i420", "-o", yuv, ivfPath });
    const QByteArray decoded = readFile(yuv);
    r.psnr = decoded.size() >= frameCount * w * h * 3 / 2 ? lumaPsnr(decoded, clip, w, h, frameCount) : 0;
    QFile::remove(yuv);
    return r;
}

// The encoding fps of our VP8 at the Part's settings, per clip, for the 30 fps line.
struct EncodeFigure {
    QString clip;
    int w, h;
    double fps;
};
QList<EncodeFigure> vp8EncodeFigures;

void vpxRow(const QString& name, const QString& clipPath, int w, int h, int bpf, VideoCodec::Type codec)
{
    const bool vp9 = codec == VideoCodec::VP9;
    const QString codecName = vp9 ? QStringLiteral("vp9") : QStringLiteral("vp8");
    const QByteArray clip = readFile(clipPath);
    const QVector<QVideoFrame> input = framesOf(clip, w, h);
    const QString base = QDir(outDir).filePath(QStringLiteral("%1-%2").arg(name, codecName));
    QList<VideoFrameData> ours;
    const auto oursEncode = [&] {
        ours.clear();
        VpxEnc enc(codec, bpf, 0);
        return frameCount / secondsOf([&] {
            for (const QVideoFrame& frame : input)
                ours << enc.encodeFrame(frame);
        });
    };
    const QString refIvf = base + "-vpxenc.ivf";
    EncodeResult ref;
    const auto refEncode = [&] {
        ref = vpxenc(codecName, clipPath, clip, w, h, bpf, 2, refIvf);
        return ref.fps;
    };
    const auto [encOurs, encRef] = sideBySide(oursEncode, refEncode);
    writeFile(base + "-ours.ivf", ivf(vp9 ? "VP90" : "VP80", QSize(w, h), datas(ours)));

    const auto refDecode = [&] {
        QByteArray output;
        run("vpxdec", { "--noblit", "--summary", "--threads=1", refIvf }, &output);
        return reportedFps(output);
    };
    const auto [decOurs, decRef] = sideBySide([&] { return decodeFps<VpxDec>(ours); }, refDecode);
    const double psnrOurs = lumaPsnr(decodedPictures<VpxDec>(ours), clip, w, h, frameCount);
    std::printf("%-26s enc %6.1f | %6.1f fps (%.2f)  dec %7.1f | %7.1f fps (%.2f)  B/frame %6lld | %6lld (bpf/8 %d)"
                "  PSNR %5.2f | %5.2f dB\n",
        qPrintable(name + " " + codecName.toUpper()), encOurs, encRef, encOurs / encRef, decOurs, decRef,
        decOurs / decRef, bytesOf(ours) / frameCount, ref.bytes / frameCount, bpf / 8, psnrOurs, ref.psnr);
    if (vp9)
        return;
    vp8EncodeFigures.append({ name, w, h, encOurs });

    // The Part's cpu-used 2 lets libvpx pick its speed against a 5 fps budget,
    // which is its slowest real-time speed; a fixed speed shows the headroom.
    const EncodeResult fixed = vpxenc(codecName, clipPath, clip, w, h, bpf, -4, base + "-vpxenc-cpu-4.ivf");
    std::printf("%-26s enc %6.1f fps with vpxenc at cpu-used -4 (%.2f of cpu-used 2)  B/frame %6lld  PSNR %5.2f dB\n",
        "", fixed.fps, fixed.fps / encRef, fixed.bytes / frameCount, fixed.psnr);
}

void theoraRow(const QString& name, const QString& clipPath, int w, int h, int bpf)
{
    const QByteArray clip = readFile(clipPath);
    const QString base = QDir(outDir).filePath(QStringLiteral("%1-theora").arg(name));
    const QVector<QVideoFrame> input = framesOf(clip, w, h);
    QList<VideoFrameData> ours;
    QList<QByteArray> headers;
    const auto oursEncode = [&] {
        ours.clear();
        TheoraEnc enc(bpf);
        const double fps = frameCount / secondsOf([&] {
            for (const QVideoFrame& frame : input)
                ours << enc.encodeFrame(frame);
        });
        headers = enc.headers();
        return fps;
    };
    const QString refOgg = base + "-ffmpeg.ogg";
    const auto refEncode = [&] {
        return frameCount / secondsOf([&] {
            run("ffmpeg",
                { "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                    QStringLiteral("%1x%2").arg(w).arg(h), "-framerate", "5", "-i", clipPath, "-threads", "1", "-c:v",
                    "libtheora", "-b:v", QString::number(5 * bpf), refOgg });
        });
    };
    const auto [encOurs, encRef] = sideBySide(oursEncode, refEncode);
    const QString oursOgg = base + "-ours.ogg";
    writeFile(oursOgg, oggTheora(headers, ours));

    const auto refDecode = [&] {
        return frameCount / secondsOf([&] {
            run("ffmpeg", { "-v", "error", "-threads", "1", "-c:v", "theora", "-i", oursOgg, "-f", "null", "-" });
        });
    };
    const auto [decOurs, decRef] = sideBySide([&] { return decodeFps<TheoraDec>(ours); }, refDecode);
    std::printf("%-26s enc %6.1f | %6.1f fps (%.2f)  dec %7.1f | %7.1f fps (%.2f)  B/frame %6lld | %6lld (bpf/8 %d)"
                "  PSNR %5.2f dB (ours)\n",
        qPrintable(name + " Theora"), encOurs, encRef, encOurs / encRef, decOurs, decRef, decOurs / decRef,
        bytesOf(ours) / frameCount, (QFile(refOgg).size()) / frameCount, bpf / 8,
        lumaPsnr(decodedPictures<TheoraDec>(ours), clip, w, h, frameCount));
}

QString makeClip(const QString& name, const QString& source, const QString& filter, int w, int h)
{
    const QString path = QDir(outDir).filePath(name + ".yuv");
    QString graph = QStringLiteral("%1=size=%2x%3:rate=20").arg(source).arg(w).arg(h);
    if (!filter.isEmpty())
        graph += "," + filter;
    run("ffmpeg",
        { "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v", QString::number(clipFrames), "-pix_fmt",
            "yuv420p", "-f", "rawvideo", path });
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // rows show while the run goes on
    outDir = qEnvironmentVariable(
        "OSTREL_BENCH_OUT", QDir(QCoreApplication::applicationDirPath()).filePath("bench-video-out"));
    QDir().mkpath(outDir);
    std::printf(
        "ours | reference; fps per thread, median of 3 alternating rounds; streams in %s\n", qPrintable(outDir));
    struct Clip {
        const char* name;
        const char* source;
        const char* filter;
        int w, h, bpf;
    };
    const char* noise = "noise=alls=12:allf=t";
    const Clip clips[] = {
        { "448x336-camera", "testsrc2", noise, 448, 336, 32000 },
        { "640x360-camera", "testsrc2", noise, 640, 360, 32000 },
        { "1280x720-camera", "testsrc2", noise, 1280, 720, 90000 },
        { "1280x720-screen", "testsrc", "", 1280, 720, 75000 },
        { "1920x1080-screen", "testsrc", "", 1920, 1080, 75000 },
    };
    for (const Clip& c : clips) {
        const QString name = QString::fromLatin1(c.name);
        const QString clip = makeClip(name, QString::fromLatin1(c.source), QString::fromLatin1(c.filter), c.w, c.h);
        vpxRow(name, clip, c.w, c.h, c.bpf, VideoCodec::VP8);
        if (c.w <= 640) {
            frameCount = vp9Frames;
            vpxRow(name, clip, c.w, c.h, c.bpf, VideoCodec::VP9);
            frameCount = clipFrames;
        }
        // The relay's Theora only decodes sizes that are multiples of 16.
        if (c.w <= 640 && c.w % 16 == 0 && c.h % 16 == 0)
            theoraRow(name, clip, c.w, c.h, 12000);
        QFile::remove(clip);
    }
    // Clips are listed from small to large: the limit is the largest clip of
    // each kind encoded at 30 fps or more, before the first that falls short.
    for (const QString& kind : { QStringLiteral("camera"), QStringLiteral("screen") }) {
        QString holds = QStringLiteral("no clip");
        for (const EncodeFigure& f : vp8EncodeFigures) {
            if (!f.clip.endsWith(kind))
                continue;
            if (f.fps < 30)
                break;
            holds = QStringLiteral("%1x%2 (%3 fps)").arg(f.w).arg(f.h).arg(f.fps, 0, 'f', 1);
        }
        std::printf("one encoding thread holds 30 fps of VP8 %s up to: %s\n", qPrintable(kind), qPrintable(holds));
    }
    return 0;
}
