#pragma once

#include "flog/exception.h"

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
