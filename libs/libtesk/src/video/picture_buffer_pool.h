#pragma once

#include "codec/decode_memory.h"

#include <QMutex>
#include <QSize>
#include <QVideoFrame>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// The memory of one decoder's pictures. A decoder makes a picture a frame
// (226 KB at 448x336); fresh memory each time cost the kernel a fifth of a
// decoder slot in page faults. A picture's memory comes back here when the
// last copy of its frame goes, on whichever thread that is (the main thread,
// or the render thread once the picture was drawn), and the next picture of
// the same size takes it. Frames may outlive the decoder and its pool: each
// holds the pool it came from.
//
// At most maxIdle buffers wait unused; pictures of a new size let the others go.
// Every buffer, used or waiting, is counted in the stream's memory share, and
// while the process holds more than its bound no buffer waits unused.
class PictureBufferPool : public std::enable_shared_from_this<PictureBufferPool> {
public:
    // Pictures held at once by a stream: one on screen, one waiting for the
    // main thread, one being decoded.
    static constexpr int maxIdle = 3;

    // The memory of one buffer, with what gives it back to where it came from.
    using Memory = std::unique_ptr<uchar[], std::function<void(uchar*)>>;
    // Makes a buffer's memory of so many bytes: the heap's, unless a test
    // hands in memory that ends where reading on faults.
    using Allocate = std::function<Memory(std::size_t bytes)>;

    PictureBufferPool();
    explicit PictureBufferPool(Allocate allocate);
    ~PictureBufferPool();

    // Where the buffers are counted from now on; none counts nothing.
    void setMemoryShare(std::shared_ptr<DecodeMemory::Share> share);

    // A YUV420P frame of this size whose memory comes from the pool, its
    // planes laid out as I420Layout says (bytes per line = width for Y); the
    // contents are whatever its last picture left.
    QVideoFrame frame(QSize size);

    // Buffers taken from the system rather than from the pool, since the start.
    int allocations() const;
    int idleCount() const;

private:
    class Buffer;
    using SharePtr = std::shared_ptr<DecodeMemory::Share>;
    void giveBack(Memory memory, int bytes, const SharePtr& chargedTo);

    const Allocate allocate_;
    mutable QMutex mutex_;
    int bytes_ = 0; // size of the buffers in idle_
    std::vector<Memory> idle_;
    int allocations_ = 0;
    SharePtr share_; // what idle_ is counted in, and new buffers
};
