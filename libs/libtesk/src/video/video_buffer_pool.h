#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>

// Process-wide pool of frame buffers with a capacity in bytes. Created by the
// application object without a parent; deletes its buffers when destroyed.
class VideoBufferPool : public QObject {
    Q_OBJECT

public:
    explicit VideoBufferPool(int capacityBytes);
    ~VideoBufferPool() override;

    static VideoBufferPool* instance() { return instance_; }
    int capacity() const { return capacityBytes_; }

private:
    static VideoBufferPool* instance_;
    QMutex mutex_;
    QMap<int, QList<QByteArray>> buffers_;
    int capacityBytes_;
};
