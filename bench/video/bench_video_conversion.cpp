// What our picture conversion costs beside the bare libyuv call it wraps, on
// the same source buffer in the same run: RGB32 screen grabs and BGR camera
// matrices into I420, and the box scaling of the capture. Each round times
// both sides, alternating which goes first; the figure is the median over the
// rounds in ms per picture, and "ratio" is bare/ours (1.0 = the wrapper is
// free; the goal is at least 0.85, i.e. no more than one extra copy).
#include "bench_figures.h"
#include "video/video_data_converter.h"

#include <libyuv/convert.h>
#include <libyuv/scale.h>
#include <opencv2/core/mat.hpp>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msPerRun(int reps, const std::function<void()>& once)
{
    const auto start = Clock::now();
    for (int i = 0; i < reps; ++i)
        once();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / reps;
}

void compare(const char* name, int reps, const std::function<void()>& ours, const std::function<void()>& bare)
{
    std::vector<double> o;
    std::vector<double> b;
    ours(); // warm the destination buffers
    bare();
    for (int round = 0; round < 9; ++round) {
        if (round % 2 == 0) {
            o.push_back(msPerRun(reps, ours));
            b.push_back(msPerRun(reps, bare));
        } else {
            b.push_back(msPerRun(reps, bare));
            o.push_back(msPerRun(reps, ours));
        }
    }
    const double mo = bench::median(o);
    const double mb = bench::median(b);
    std::printf("%-34s ours %7.3f ms  libyuv %7.3f ms  ratio %.2f\n", name, mo, mb, mb / mo);
}

std::vector<uint8_t> noise(std::size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    std::mt19937 rng(7);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

void rgb32(int w, int h)
{
    std::vector<uint8_t> src = noise(std::size_t(w) * h * 4);
    const QImage image(src.data(), w, h, w * 4, QImage::Format_RGB32);
    VideoDataConverter ours;
    std::vector<uint8_t> dst(std::size_t(w) * h * 3 / 2);
    char name[64];
    std::snprintf(name, sizeof name, "RGB32->I420 %dx%d", w, h);
    compare(
        name, 30, [&] { ours.update(image); },
        [&] {
            libyuv::ARGBToI420(
                src.data(), w * 4, dst.data(), w, dst.data() + w * h, w / 2, dst.data() + w * h * 5 / 4, w / 2, w, h);
        });
}

void bgr24(int w, int h)
{
    std::vector<uint8_t> src = noise(std::size_t(w) * h * 3);
    const cv::Mat mat(h, w, CV_8UC3, src.data());
    VideoDataConverter ours;
    std::vector<uint8_t> dst(std::size_t(w) * h * 3 / 2);
    char name[64];
    std::snprintf(name, sizeof name, "BGR24->I420 %dx%d", w, h);
    compare(
        name, 30, [&] { ours.update(mat); },
        [&] {
            libyuv::RGB24ToI420(
                src.data(), w * 3, dst.data(), w, dst.data() + w * h, w / 2, dst.data() + w * h * 5 / 4, w / 2, w, h);
        });
}

void boxScale(QSize from, QSize to)
{
    std::vector<uint8_t> image = noise(std::size_t(from.width()) * from.height() * 4);
    VideoDataConverter src;
    src.update(QImage(image.data(), from.width(), from.height(), from.width() * 4, QImage::Format_RGB32));
    VideoDataConverter ours;
    std::vector<uint8_t> dst(std::size_t(to.width()) * to.height() * 3 / 2);
    const int sw = from.width();
    const int sh = from.height();
    const int dw = to.width();
    const int dh = to.height();
    char name[64];
    std::snprintf(name, sizeof name, "box scale %dx%d->%dx%d", sw, sh, dw, dh);
    compare(
        name, 30, [&] { scaleVideoData(ours, src, to); },
        [&] {
            libyuv::I420Scale(src.yPlane(), sw, src.uPlane(), sw / 2, src.vPlane(), sw / 2, sw, sh, dst.data(), dw,
                dst.data() + dw * dh, dw / 2, dst.data() + dw * dh * 5 / 4, dw / 2, dw, dh, libyuv::kFilterBox);
        });
}

} // namespace

int main()
{
    rgb32(1280, 720);
    rgb32(1920, 1080);
    bgr24(1280, 720);
    bgr24(1920, 1080);
    boxScale(QSize(1280, 720), QSize(640, 360));
    return 0;
}
