#pragma once

#include <QSize>

#include <cstdint>

// Where the planes of an I420 picture of any size lie in one block: w x h
// luma bytes, then the U and the V plane of (w + 1) / 2 by (h + 1) / 2 bytes
// each, rows packed. An odd width or height still has a chroma sample for its
// last column or row: libvpx decodes it, and libyuv and ffmpeg read it. Qt
// finds the planes of a one-plane YUV420P buffer with the chroma height
// rounded down (and divides by it), which is neither, so the pictures' buffers
// name their planes themselves. For even sizes this is the w x h x 3 / 2 of
// old. Sizes in 64 bits.
struct I420Layout {
    explicit I420Layout(QSize size)
        : width(size.width())
        , height(size.height())
        , chromaWidth((size.width() + 1) / 2)
        , chromaHeight((size.height() + 1) / 2)
    {
    }

    std::int64_t lumaBytes() const { return std::int64_t(width) * height; }
    std::int64_t chromaBytes() const { return std::int64_t(chromaWidth) * chromaHeight; }
    std::int64_t uOffset() const { return lumaBytes(); }
    std::int64_t vOffset() const { return lumaBytes() + chromaBytes(); }
    std::int64_t bytes() const { return lumaBytes() + 2 * chromaBytes(); }

    int width;
    int height;
    int chromaWidth;
    int chromaHeight;
};
