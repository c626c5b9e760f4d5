/*
 * Makes the most recently constructed pool the shared instance and drops its buffers on
 * destruction.
 */
#include "video/video_buffer_pool.h"

VideoBufferPool* VideoBufferPool::instance_ = nullptr;

VideoBufferPool::VideoBufferPool(int capacityBytes)
    : capacityBytes_(capacityBytes)
{
    instance_ = this;
}

VideoBufferPool::~VideoBufferPool()
{
    // A newer pool may have replaced this one; its registration must survive.
    if (instance_ == this)
        instance_ = nullptr;
    QMutexLocker lock(&mutex_);
    buffers_.clear();
}
