#pragma once

#include <QObject>

class QThread;

// One decoder thread slot: a thread shared by the decoders placed on it,
// started with the first decoder and ended after the last one is gone.
// Lives on the main thread; its counters are only touched there.
class DecoderThread : public QObject {
    Q_OBJECT

public:
    DecoderThread() = default;

    void addDecoder(QObject* decoder);
    int decoderCount() const { return decoderCount_; }
    int liveThreadCount() const { return liveThreadCount_; }
    bool hasThread() const { return thread_ != nullptr; }

signals:
    void started();
    // The slot's last thread has been destroyed.
    void finished();

private slots:
    void removeDecoder(QObject*);
    void threadDestroyed(QObject*);

private:
    QThread* thread_ = nullptr;
    int decoderCount_ = 0;
    int liveThreadCount_ = 0;
};
