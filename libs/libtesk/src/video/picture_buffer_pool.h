#pragma once

#include <QMutex>
#include <QSize>
#include <QVideoFrame>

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
class PictureBufferPool : public std::enable_shared_from_this<PictureBufferPool> {
public:
    // Pictures held at once by a stream: one on screen, one waiting for the
    // main thread, one being decoded.
    static constexpr int maxIdle = 3;

    // A YUV420P frame of this even size (bytes per line = width) whose memory
    // comes from the pool; the contents are whatever its last picture left.
    QVideoFrame frame(QSize size);

    // Buffers taken from the system rather than from the pool, since the start.
    int allocations() const;
    int idleCount() const;

private:
    class Buffer;
    void giveBack(std::unique_ptr<uchar[]> memory, int bytes);

    mutable QMutex mutex_;
    int bytes_ = 0; // size of the buffers in idle_
    std::vector<std::unique_ptr<uchar[]>> idle_;
    int allocations_ = 0;
};
