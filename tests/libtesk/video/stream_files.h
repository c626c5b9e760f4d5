#pragma once

// The container files a standard decoder reads our streams from: IVF for
// VP8/VP9 and Ogg for Theora. Shared by the codec tests and benchmarks.

#include "types/video_frame_data.h"

#include <QByteArray>
#include <QList>
#include <QSize>

#include <ogg/ogg.h>

// An IVF file: the 32-byte header, then a 12-byte header per frame.
inline QByteArray ivf(const char fourcc[4], QSize size, const QList<QByteArray>& frames)
{
    const auto le = [](QByteArray& out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    };
    QByteArray out("DKIF");
    le(out, 0, 2);
    le(out, 32, 2);
    out.append(fourcc, 4);
    le(out, quint64(size.width()), 2);
    le(out, quint64(size.height()), 2);
    le(out, 5, 4);
    le(out, 1, 4);
    le(out, quint64(frames.size()), 4);
    le(out, 0, 4);
    quint64 pts = 0;
    for (const QByteArray& f : frames) {
        le(out, quint64(f.size()), 4);
        le(out, pts++, 8);
        out.append(f);
    }
    return out;
}

// An Ogg Theora file from our header packets and frames, as any player reads it.
inline QByteArray oggTheora(const QList<QByteArray>& headers, const QList<VideoFrameData>& frames)
{
    QByteArray file;
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    ogg_page page;
    const auto drain = [&](bool flush) {
        while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
            file.append(reinterpret_cast<const char*>(page.header), int(page.header_len));
            file.append(reinterpret_cast<const char*>(page.body), int(page.body_len));
        }
    };
    ogg_int64_t packetno = 0;
    for (int i = 0; i < headers.size(); ++i) {
        ogg_packet op {};
        op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(headers[i].constData()));
        op.bytes = headers[i].size();
        op.b_o_s = i == 0;
        op.packetno = packetno++;
        ogg_stream_packetin(&os, &op);
        if (i == 0)
            drain(true);
    }
    drain(true);
    int lastKey = 0;
    for (int n = 0; n < frames.size(); ++n) {
        if (frames[n].keyframe)
            lastKey = n;
        ogg_packet op {};
        op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(frames[n].data.constData()));
        op.bytes = frames[n].data.size();
        op.granulepos = (ogg_int64_t(lastKey + 1) << 7) | (n - lastKey);
        op.packetno = packetno++;
        op.e_o_s = n == frames.size() - 1;
        ogg_stream_packetin(&os, &op);
        drain(false);
    }
    drain(true);
    ogg_stream_clear(&os);
    return file;
}
