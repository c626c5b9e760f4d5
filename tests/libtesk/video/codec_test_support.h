#pragma once

#include "flog/exception.h"
#include "stream_files.h"

#include <QVideoFrame>

#include <functional>
#include <optional>
#include <string>

// The flog::exception a call throws, or nothing when it returns normally.
inline std::optional<flog::exception> thrownBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const flog::exception& e) {
        return e;
    }
    return std::nullopt;
}

inline std::string fieldOf(const flog::exception& e, const std::string& name)
{
    for (const auto& f : e.fields())
        if (f.name() == name)
            return f.value();
    return "<missing>";
}

// Qt reports a frame's bytes per line only while it is mapped.
inline int bytesPerLineOf(const QVideoFrame& frame)
{
    QVideoFrame copy(frame);
    if (!copy.map(QAbstractVideoBuffer::ReadOnly))
        return -1;
    const int bpl = copy.bytesPerLine();
    copy.unmap();
    return bpl;
}

// The bytes of a mapped YUV420P frame with bytes per line = width.
inline QByteArray frameBytes(const QVideoFrame& frame)
{
    QVideoFrame copy(frame);
    if (!copy.map(QAbstractVideoBuffer::ReadOnly))
        return {};
    const QByteArray bytes(reinterpret_cast<const char*>(copy.bits()), copy.mappedBytes());
    copy.unmap();
    return bytes;
}

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cmath>
#include <cstring>

// A moving picture with texture that survives coding: diagonal bands that
// slide by t and a checker of blocks, in all three planes.
inline QByteArray patternI420(QSize size, int t)
{
    const int w = size.width();
    const int h = size.height();
    QByteArray yuv(w * h * 3 / 2, 0);
    auto* y = reinterpret_cast<uchar*>(yuv.data());
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            y[r * w + c] = uchar(((c + r + 3 * t) & 0x3f) * 3 + ((((c + t) >> 4) ^ (r >> 4)) & 1) * 40 + 16);
    uchar* u = y + w * h;
    uchar* v = u + w * h / 4;
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            u[r * w / 2 + c] = uchar(128 + ((c - t) & 0x1f) - 16);
            v[r * w / 2 + c] = uchar(128 + ((r + t) & 0x1f) - 16);
        }
    return yuv;
}

inline QVideoFrame frameOf(const QByteArray& yuv, QSize size)
{
    QVideoFrame frame(yuv.size(), size, size.width(), QVideoFrame::Format_YUV420P);
    frame.map(QAbstractVideoBuffer::WriteOnly);
    std::memcpy(frame.bits(), yuv.constData(), static_cast<size_t>(yuv.size()));
    frame.unmap();
    return frame;
}

// Luma PSNR in dB of two I420 pictures of one size.
inline double psnr(const QByteArray& a, const QByteArray& b, QSize size)
{
    const int n = size.width() * size.height();
    if (a.size() < n || b.size() < n)
        return 0;
    double se = 0;
    for (int i = 0; i < n; ++i) {
        const double d = double(uchar(a[i])) - double(uchar(b[i]));
        se += d * d;
    }
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / se);
}

// Runs a tool to its end; its exit code, or -1 when it could not run.
inline int runTool(const QString& program, const QStringList& args, QByteArray* err = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
