// Our VP8 and Theora codecs beside the reference tools on the same clips, in
// the same run: VpxEnc/VpxDec against vpxenc/vpxdec (the same libvpx, same
// settings: one thread, realtime, cpu-used 2, CBR, timebase 1/5), TheoraEnc/
// TheoraDec against ffmpeg's libtheora encoder and its own Theora decoder.
// Clips are made here by ffmpeg lavfi (testsrc2 with noise, and a mostly
// static screen-like testsrc), 120 frames each. Each side runs three times,
// alternating which goes first; the figure is the median fps. "ratio" is
// ours/reference (goal: at least 0.9 at equal rate and PSNR, since the
// library is the same). Streams go to $OSTREL_BENCH_OUT (default
// ./bench-video-out) as IVF and Ogg files.
#include "video/theora_decoder.h"
#include "video/theora_encoder.h"
#include "video/vpx_decoder.h"
#include "video/vpx_encoder.h"

#include "../../tests/libtesk/video/stream_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int frameCount = 120;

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

double median3(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    return { median3(o), median3(r) };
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

double secondsOf(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

void vp8Row(const QString& name, const QString& clipPath, int w, int h, int bpf)
{
    const QByteArray clip = readFile(clipPath);
    const QString base = QDir(outDir).filePath(QStringLiteral("%1-vp8").arg(name));
    QList<VideoFrameData> ours;
    const auto oursEncode = [&] {
        ours.clear();
        VpxEnc enc(VideoCodec::VP8, bpf, 0);
        return frameCount / secondsOf([&] {
            for (int n = 0; n < frameCount; ++n)
                ours << enc.encodeFrame(frameAt(clip, w, h, n));
        });
    };
    const QString refIvf = base + "-vpxenc.ivf";
    const QStringList vpxencArgs { "--codec=vp8", "--rt", "--cpu-used=2", "--threads=1", "--end-usage=cbr",
        QStringLiteral("--target-bitrate=%1").arg(5 * bpf / 1000), "--timebase=1/5", "--fps=5/1", "--lag-in-frames=0",
        "--min-q=4", "--max-q=63", "--overshoot-pct=20", "--undershoot-pct=100", "--drop-frame=0",
        "--static-thresh=1000", "--noise-sensitivity=0", "--disable-kf", "--i420", QStringLiteral("--width=%1").arg(w),
        QStringLiteral("--height=%1").arg(h), QStringLiteral("--limit=%1").arg(frameCount), "-q", "-o", refIvf,
        clipPath };
    const auto refEncode = [&] { return frameCount / secondsOf([&] { run("vpxenc", vpxencArgs); }); };
    const auto [encOurs, encRef] = sideBySide(oursEncode, refEncode);
    writeFile(base + "-ours.ivf", ivf("VP80", QSize(w, h), datas(ours)));

    // Pictures are kept as frames while timed and read out afterwards, so the
    // figure is the decoder with its plane copy and nothing else.
    QList<QVideoFrame> pictures;
    const auto oursDecode = [&] {
        pictures.clear();
        VpxDec dec;
        return frameCount / secondsOf([&] {
            for (const auto& f : ours)
                pictures << dec.decodeFrame(f);
        });
    };
    const auto refDecode = [&] {
        return frameCount / secondsOf([&] { run("vpxdec", { "--noblit", "--threads=1", "-o", "/dev/null", refIvf }); });
    };
    const auto [decOurs, decRef] = sideBySide(oursDecode, refDecode);
    QByteArray decoded;
    for (const QVideoFrame& p : pictures)
        decoded += picture(p);

    run("vpxdec", { "--i420", "-o", base + "-vpxenc.yuv", refIvf });
    const QByteArray refDecoded = readFile(base + "-vpxenc.yuv");
    qint64 oursBytes = 0;
    for (const auto& f : ours)
        oursBytes += f.data.size();
    const qint64 refBytes = QFile(refIvf).size() - 32 - 12 * frameCount;
    const double psnrOurs = lumaPsnr(decoded, clip, w, h, frameCount);
    const double psnrRef = refDecoded.size() >= clip.size() ? lumaPsnr(refDecoded, clip, w, h, frameCount) : 0;
    QFile::remove(base + "-vpxenc.yuv");
    std::printf("%-22s enc %6.1f | %6.1f fps (%.2f)  dec %7.1f | %7.1f fps (%.2f)  B/frame %6lld | %6lld (bpf/8 %d)"
                "  PSNR %5.2f | %5.2f dB\n",
        qPrintable(name + " VP8"), encOurs, encRef, encOurs / encRef, decOurs, decRef, decOurs / decRef,
        oursBytes / frameCount, refBytes / frameCount, bpf / 8, psnrOurs, psnrRef);
}

void theoraRow(const QString& name, const QString& clipPath, int w, int h, int bpf)
{
    const QByteArray clip = readFile(clipPath);
    const QString base = QDir(outDir).filePath(QStringLiteral("%1-theora").arg(name));
    QList<VideoFrameData> ours;
    QList<QByteArray> headers;
    const auto oursEncode = [&] {
        ours.clear();
        TheoraEnc enc(bpf);
        const double fps = frameCount / secondsOf([&] {
            for (int n = 0; n < frameCount; ++n)
                ours << enc.encodeFrame(frameAt(clip, w, h, n));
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

    QList<QVideoFrame> pictures;
    const auto oursDecode = [&] {
        pictures.clear();
        TheoraDec dec;
        return frameCount / secondsOf([&] {
            for (const auto& f : ours)
                pictures << dec.decodeFrame(f);
        });
    };
    const auto refDecode = [&] {
        return frameCount / secondsOf([&] {
            run("ffmpeg", { "-v", "error", "-threads", "1", "-c:v", "theora", "-i", oursOgg, "-f", "null", "-" });
        });
    };
    const auto [decOurs, decRef] = sideBySide(oursDecode, refDecode);
    QByteArray decoded;
    for (const QVideoFrame& p : pictures)
        decoded += picture(p);
    qint64 oursBytes = 0;
    for (const auto& f : ours)
        oursBytes += f.data.size();
    std::printf("%-22s enc %6.1f | %6.1f fps (%.2f)  dec %7.1f | %7.1f fps (%.2f)  B/frame %6lld | %6lld (bpf/8 %d)"
                "  PSNR %5.2f dB (ours)\n",
        qPrintable(name + " Theora"), encOurs, encRef, encOurs / encRef, decOurs, decRef, decOurs / decRef,
        oursBytes / frameCount, (QFile(refOgg).size()) / frameCount, bpf / 8,
        lumaPsnr(decoded, clip, w, h, frameCount));
}

QString makeClip(const QString& name, const QString& source, const QString& filter, int w, int h)
{
    const QString path = QDir(outDir).filePath(name + ".yuv");
    QString graph = QStringLiteral("%1=size=%2x%3:rate=20").arg(source).arg(w).arg(h);
    if (!filter.isEmpty())
        graph += "," + filter;
    run("ffmpeg",
        { "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v", QString::number(frameCount), "-pix_fmt",
            "yuv420p", "-f", "rawvideo", path });
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // rows show while the run goes on
    outDir = qEnvironmentVariable("OSTREL_BENCH_OUT", QDir::current().filePath("bench-video-out"));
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
    };
    for (const Clip& c : clips) {
        const QString name = QString::fromLatin1(c.name);
        const QString clip = makeClip(name, QString::fromLatin1(c.source), QString::fromLatin1(c.filter), c.w, c.h);
        vp8Row(name, clip, c.w, c.h, c.bpf);
        // The relay's Theora only decodes sizes that are multiples of 16.
        if (c.w <= 640 && c.w % 16 == 0 && c.h % 16 == 0)
            theoraRow(name, clip, c.w, c.h, 12000);
        QFile::remove(clip);
    }
    return 0;
}
