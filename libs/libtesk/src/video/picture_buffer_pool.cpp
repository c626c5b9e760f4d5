#include "video/picture_buffer_pool.h"

#include "video/i420_layout.h"

#include <QAbstractPlanarVideoBuffer>

// Maps to the memory it holds as the three planes of the I420 layout, bytes
// per line = width for Y. Qt takes the planes a buffer names as they are; of a
// one-plane buffer it derives them itself, with the chroma height rounded down
// and the chroma stride from the bytes left over: for an odd height the V
// plane starts a row early, and libyuv, reading (h + 1) / 2 rows from there,
// reads past the buffer (the software renderer crashed on such pictures).
class PictureBufferPool::Buffer : public QAbstractPlanarVideoBuffer {
public:
    Buffer(std::shared_ptr<PictureBufferPool> pool, Memory memory, int bytes, QSize size, SharePtr chargedTo)
        : QAbstractPlanarVideoBuffer(QAbstractVideoBuffer::NoHandle)
        , pool_(std::move(pool))
        , memory_(std::move(memory))
        , bytes_(bytes)
        , layout_(size)
        , chargedTo_(std::move(chargedTo))
    {
    }
    ~Buffer() override { pool_->giveBack(std::move(memory_), bytes_, chargedTo_); }

    MapMode mapMode() const override { return mode_; }
    int map(MapMode mode, int* numBytes, int bytesPerLine[4], uchar* data[4]) override
    {
        if (mode_ != NotMapped || mode == NotMapped)
            return 0;
        mode_ = mode;
        if (numBytes)
            *numBytes = bytes_;
        bytesPerLine[0] = layout_.width;
        bytesPerLine[1] = bytesPerLine[2] = layout_.chromaWidth;
        data[0] = memory_.get();
        data[1] = data[0] + layout_.uOffset();
        data[2] = data[0] + layout_.vOffset();
        return 3;
    }
    void unmap() override { mode_ = NotMapped; }

private:
    std::shared_ptr<PictureBufferPool> pool_;
    Memory memory_;
    int bytes_;
    I420Layout layout_;
    SharePtr chargedTo_;
    MapMode mode_ = NotMapped;
};

PictureBufferPool::PictureBufferPool()
    : PictureBufferPool([](std::size_t bytes) { return Memory(new uchar[bytes], [](uchar* p) { delete[] p; }); })
{
}

PictureBufferPool::PictureBufferPool(Allocate allocate)
    : allocate_(std::move(allocate))
{
}

PictureBufferPool::~PictureBufferPool()
{
    if (share_)
        share_->remove(qint64(bytes_) * qint64(idle_.size()));
}

void PictureBufferPool::setMemoryShare(SharePtr share)
{
    QMutexLocker lock(&mutex_);
    const qint64 idleBytes = qint64(bytes_) * qint64(idle_.size());
    if (share_)
        share_->remove(idleBytes);
    share_ = std::move(share);
    if (share_)
        share_->add(idleBytes);
}

QVideoFrame PictureBufferPool::frame(QSize size)
{
    const int bytes = static_cast<int>(I420Layout(size).bytes());
    Memory memory;
    std::vector<Memory> spare; // freed outside the lock
    SharePtr share;
    {
        QMutexLocker lock(&mutex_);
        share = share_;
        if (bytes != bytes_ || (share_ && share_->tight())) {
            const qint64 keep = bytes == bytes_ && !idle_.empty() ? 1 : 0;
            if (share_)
                share_->remove(qint64(bytes_) * (qint64(idle_.size()) - keep));
            if (keep)
                memory = std::move(idle_.back());
            spare.swap(idle_);
            bytes_ = bytes;
        } else if (!idle_.empty()) {
            memory = std::move(idle_.back());
            idle_.pop_back();
        }
        if (!memory) {
            ++allocations_;
            if (share_)
                share_->add(bytes);
        }
    }
    if (!memory)
        memory = allocate_(static_cast<std::size_t>(bytes));
    return QVideoFrame(new Buffer(shared_from_this(), std::move(memory), bytes, size, std::move(share)), size,
        QVideoFrame::Format_YUV420P);
}

void PictureBufferPool::giveBack(Memory memory, int bytes, const SharePtr& chargedTo)
{
    {
        QMutexLocker lock(&mutex_);
        const bool spare = share_ && share_->tight();
        if (bytes == bytes_ && static_cast<int>(idle_.size()) < maxIdle && !spare) {
            if (chargedTo != share_) {
                if (chargedTo)
                    chargedTo->remove(bytes);
                if (share_)
                    share_->add(bytes);
            }
            idle_.push_back(std::move(memory));
            return;
        }
    }
    if (chargedTo)
        chargedTo->remove(bytes);
    // memory goes here, outside the lock
}

int PictureBufferPool::allocations() const
{
    QMutexLocker lock(&mutex_);
    return allocations_;
}

int PictureBufferPool::idleCount() const
{
    QMutexLocker lock(&mutex_);
    return static_cast<int>(idle_.size());
}
