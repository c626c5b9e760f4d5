#include "video/picture_buffer_pool.h"

#include <QAbstractVideoBuffer>

// Maps to the memory it holds, as Qt's memory buffer does: one plane with
// bytes per line = width, from which QVideoFrame finds the U and V planes.
class PictureBufferPool::Buffer : public QAbstractVideoBuffer {
public:
    Buffer(std::shared_ptr<PictureBufferPool> pool, std::unique_ptr<uchar[]> memory, int bytes, int bytesPerLine)
        : QAbstractVideoBuffer(QAbstractVideoBuffer::NoHandle)
        , pool_(std::move(pool))
        , memory_(std::move(memory))
        , bytes_(bytes)
        , bytesPerLine_(bytesPerLine)
    {
    }
    ~Buffer() override { pool_->giveBack(std::move(memory_), bytes_); }

    MapMode mapMode() const override { return mode_; }
    uchar* map(MapMode mode, int* numBytes, int* bytesPerLine) override
    {
        if (mode_ != NotMapped || mode == NotMapped)
            return nullptr;
        mode_ = mode;
        if (numBytes)
            *numBytes = bytes_;
        if (bytesPerLine)
            *bytesPerLine = bytesPerLine_;
        return memory_.get();
    }
    void unmap() override { mode_ = NotMapped; }

private:
    std::shared_ptr<PictureBufferPool> pool_;
    std::unique_ptr<uchar[]> memory_;
    int bytes_;
    int bytesPerLine_;
    MapMode mode_ = NotMapped;
};

QVideoFrame PictureBufferPool::frame(QSize size)
{
    const int bytes = static_cast<int>(std::int64_t(size.width()) * size.height() * 3 / 2);
    std::unique_ptr<uchar[]> memory;
    {
        QMutexLocker lock(&mutex_);
        if (bytes != bytes_) {
            idle_.clear();
            bytes_ = bytes;
        }
        if (!idle_.empty()) {
            memory = std::move(idle_.back());
            idle_.pop_back();
        } else {
            ++allocations_;
        }
    }
    if (!memory)
        memory.reset(new uchar[static_cast<std::size_t>(bytes)]);
    return QVideoFrame(
        new Buffer(shared_from_this(), std::move(memory), bytes, size.width()), size, QVideoFrame::Format_YUV420P);
}

void PictureBufferPool::giveBack(std::unique_ptr<uchar[]> memory, int bytes)
{
    QMutexLocker lock(&mutex_);
    if (bytes == bytes_ && static_cast<int>(idle_.size()) < maxIdle)
        idle_.push_back(std::move(memory));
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
