#pragma once

#include <QObject>

class DecoderTurns;
class QThread;

// One decoder thread slot: a thread shared by the decoders placed on it,
// started with the first decoder and ended after the last one is gone.
// Lives on the main thread; its counters are only touched there.
class DecoderThread : public QObject {
    Q_OBJECT

public:
    // The decoder threads' nice value. Under Linux's default scheduler Qt's
    // thread priorities change nothing, and when more arrives than the
    // machine can decode, every slot is busy all the time: at the main
    // thread's nice value the window, the voice and the own camera's encoder
    // waited for a processor behind them (the window drew a quarter of its
    // frames). At five a slot gets a quarter of a processor's time where it
    // meets one of those, and all of it where it runs alone. Not more: the
    // value counts against every program of the same session too, and a
    // genuine 3840x2160 stream needs most of a processor.
    static constexpr int niceValue = 5;

    DecoderThread() = default;

    void addDecoder(QObject* decoder);
    int decoderCount() const { return decoderCount_; }
    int liveThreadCount() const { return liveThreadCount_; }
    bool hasThread() const { return thread_ != nullptr; }
    // Processors' worth of CPU time the slot's decoders took lately.
    double load() const;

signals:
    void started();
    // The slot's last thread has been destroyed.
    void finished();

private slots:
    void removeDecoder(QObject*);
    void threadDestroyed(QObject*);

private:
    QThread* thread_ = nullptr;
    DecoderTurns* turns_ = nullptr; // lives on thread_
    int decoderCount_ = 0;
    int liveThreadCount_ = 0;
};
