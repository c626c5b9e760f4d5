#pragma once

#include "codec/decode_budget.h"
#include "flog/flood_guard.h"
#include "types/video_frame_data.h"
#include "video/picture_buffer_pool.h"

#include <QMutex>
#include <QObject>
#include <QTimer>
#include <QVideoFrame>

#include <atomic>
#include <deque>
#include <memory>

class DecoderTurns;

// Base of the decoders. Lives on a shared "DecoderThread"; setEnabled and
// queueFrameData are called from the main thread (or any one feeding thread),
// so the queue is under a mutex that is never held while decoding.
//
// Encoded frames are never dropped one by one (every later delta frame
// predicts from them), but a peer or a stalled slot must not grow the queue
// without bound: beyond maxQueueLength the queue drops to its newest keyframe,
// or, without one, empties and takes nothing until the next keyframe arrives.
//
// The feeder keeps the queue short on its own: askToWait() tells it to stop
// handing in frames once a few wait or the stream's DecodeBudget is spent,
// and readyForMore follows when it may go on, so that a stream is read from
// its relay no faster than it is decoded and a backlog stays in TCP. Past the
// budget the next frame waits for room, on this thread's timer. While all
// streams together hold more memory than their bound and this one more than
// its part, one frame waits at most.
//
// Decoded pictures are the opposite: each one stands alone, and one 3840x2400
// picture is 13.8 MB. A slot that outpaces the main thread would pile them up
// in queued signals, so only the newest waits (takePicture), replacing an
// older one nobody took yet, and one notification is in flight for it.
class DecoderBase : public QObject {
    Q_OBJECT

public:
    // For a feeder that does not heed askToWait: the relay stream does, and a
    // stall's backlog waits in TCP instead. At the relay's 2 MiB per frame it
    // still bounds memory.
    static constexpr int maxQueueLength = 30;
    // A feeder that heeds askToWait keeps this many frames waiting at most,
    // and is asked for more once half of them are decoded: enough that a
    // slot need not wait for a busy main thread to read the next frames.
    static constexpr int feedAheadFrames = 8;

    explicit DecoderBase(QObject* parent = nullptr);
    ~DecoderBase() override;

    bool isEnabled() const { return enabled_; }
    int queueLength() const;

    // The newest decoded picture not yet taken, or an invalid one; any thread.
    QVideoFrame takePicture();
    // Pictures replaced before anyone took them.
    int droppedPictures() const { return droppedPictures_; }
    // Where the decoder's pictures take their memory from.
    PictureBufferPool& pictureBuffers() { return *pictureBuffers_; }

    // Every frame of a peer's stream can provoke a failure record, so they
    // pass a throttle shared by the stream's decoders; the owner hands it in
    // before the decoder moves to its thread. Any thread.
    void setLogThrottle(std::shared_ptr<flog::source_throttle> throttle) { logThrottle_ = std::move(throttle); }
    bool admitRecord(int& dropped) { return logThrottle_->admit(dropped); }
    // The stream's decode budget, handed in like the log throttle.
    void setDecodeBudget(std::shared_ptr<DecodeBudget> budget);
    const DecodeBudget& decodeBudget() const { return *budget_; }
    // What decoding is charged by: the decoder thread's CPU time. Tests hand
    // in a clock of their own before frames arrive.
    void setCpuClock(CpuBudget::clock_fn clock) { cpuClock_ = std::move(clock); }
    // The slot's turns, which say when this decoder decodes its next frame,
    // set by the slot before the first frame (or null for none: each frame
    // then takes its turn in the thread's event order).
    void setTurns(DecoderTurns* turns) { turns_ = turns; }

    // True when the feeder should hand in no more frames until readyForMore:
    // feedAheadFrames wait (one, while the stream holds more than its part of
    // the memory bound), or the budget is spent. The feeding thread.
    bool askToWait();

signals:
    // A picture waits in takePicture(). Emitted only when none was waiting.
    void videoFrameDecoded();
    void queueDataProcessing();
    // A feeder told to wait may hand in frames again.
    void readyForMore();

public slots:
    // Returns an invalid frame when there is no picture to show or decoding
    // failed; implementations catch and log their own failures.
    virtual QVideoFrame decodeFrame(const VideoFrameData& videoData) = 0;
    void setEnabled(bool enabled);
    void queueFrameData(const VideoFrameData& data);

private slots:
    void processNextDataFrame();

private:
    void waitForBudget();
    // Under mutex_: the queue's frames from `from` up to `to` leave it.
    void dropQueued(std::deque<VideoFrameData>::iterator from, std::deque<VideoFrameData>::iterator to);
    // Under mutex_: how many frames may wait before the feeder is asked to.
    int feedAhead() const;
    // Asks for a turn to decode the next waiting frame.
    void requestTurn();

    mutable QMutex mutex_;
    std::deque<VideoFrameData> queue_;
    qint64 queuedBytes_ = 0; // under mutex_; counted in the budget's memory share
    bool waitingForKeyframe_ = false; // under mutex_
    bool feederWaiting_ = false; // under mutex_
    bool budgetSpent_ = false; // under mutex_
    QVideoFrame picture_; // under mutex_
    std::atomic<int> droppedPictures_ { 0 };
    std::atomic<bool> enabled_ { true };
    std::shared_ptr<PictureBufferPool> pictureBuffers_ = std::make_shared<PictureBufferPool>();
    std::shared_ptr<flog::source_throttle> logThrottle_ = std::make_shared<flog::source_throttle>();
    std::shared_ptr<DecodeBudget> budget_ = std::make_shared<DecodeBudget>();
    CpuBudget::clock_fn cpuClock_ = CpuBudget::threadCpuTime;
    // Decoder thread only: brings the queue back once the budget has room.
    QTimer* budgetTimer_;
    bool budgetRecordDue_ = true;
    std::atomic<DecoderTurns*> turns_ { nullptr };

    friend class DecoderTurns;
};
