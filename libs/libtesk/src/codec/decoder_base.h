#pragma once

#include "codec/decode_budget.h"
#include "flog/flood_guard.h"
#include "types/video_frame_data.h"
#include "video/picture_buffer_pool.h"

#include <QMutex>
#include <QObject>
#include <QVideoFrame>

#include <atomic>
#include <deque>
#include <memory>

// Base of the decoders. Lives on a shared "DecoderThread"; setEnabled and
// queueFrameData are called from the main thread (or any one feeding thread),
// so the queue is under a mutex that is never held while decoding.
//
// Encoded frames are never dropped one by one (every later delta frame
// predicts from them), but a peer or a stalled slot must not grow the queue
// without bound: beyond maxQueueLength the queue drops to its newest keyframe,
// or, without one, empties and takes nothing until the next keyframe arrives.
//
// What a stream brings beyond what can be shown is not decoded at all: its
// DecodeBudget, checked as each frame's turn comes, drops it and every delta
// frame after it up to a keyframe the budget admits.
//
// Decoded pictures are the opposite: each one stands alone, and one 3840x2400
// picture is 13.8 MB. A slot that outpaces the main thread would pile them up
// in queued signals, so only the newest waits (takePicture), replacing an
// older one nobody took yet, and one notification is in flight for it.
class DecoderBase : public QObject {
    Q_OBJECT

public:
    // Frames that arrive in one burst while a decode runs all land in the queue
    // before the next decode, so the cap must hold a short network stall's
    // backlog (about a second at 20-30 fps); anything deeper is latency the
    // viewer sees, and at the relay's 2 MiB per frame still bounds memory.
    static constexpr int maxQueueLength = 30;

    explicit DecoderBase(QObject* parent = nullptr);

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
    void setDecodeBudget(std::shared_ptr<DecodeBudget> budget) { budget_ = std::move(budget); }
    const DecodeBudget& decodeBudget() const { return *budget_; }

signals:
    // A picture waits in takePicture(). Emitted only when none was waiting.
    void videoFrameDecoded();
    void queueDataProcessing();

public slots:
    // Returns an invalid frame when there is no picture to show or decoding
    // failed; implementations catch and log their own failures.
    virtual QVideoFrame decodeFrame(const VideoFrameData& videoData) = 0;
    void setEnabled(bool enabled);
    void queueFrameData(const VideoFrameData& data);

private slots:
    void processNextDataFrame();

private:
    bool withinBudget(const VideoFrameData& data);

    mutable QMutex mutex_;
    std::deque<VideoFrameData> queue_;
    bool waitingForKeyframe_ = false; // under mutex_
    QVideoFrame picture_; // under mutex_
    std::atomic<int> droppedPictures_ { 0 };
    std::atomic<bool> enabled_ { true };
    std::shared_ptr<PictureBufferPool> pictureBuffers_ = std::make_shared<PictureBufferPool>();
    std::shared_ptr<flog::source_throttle> logThrottle_ = std::make_shared<flog::source_throttle>();
    std::shared_ptr<DecodeBudget> budget_ = std::make_shared<DecodeBudget>();
    bool skippingToKeyframe_ = false; // decoder thread only
};
