#pragma once

#include "flog/flood_guard.h"
#include "types/video_codec.h"
#include "types/video_frame_data.h"
#include "video/picture_hold_time.h"

#include <QAbstractVideoSurface>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>

class DecodeBudget;
class DecoderBase;
class MarlixStream;

// Decodes one participant's received frames for the video views: frames from
// the source relay stream go to a decoder on a "DecoderThread", and its
// pictures are presented to every surface a VideoOutput handed in. Created by
// QML or the participant; lives on the main thread.
class VideoDecoder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface)
    Q_PROPERTY(MarlixStream* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
    Q_PROPERTY(int bitrate READ bitrate NOTIFY bitrateChanged)
    Q_PROPERTY(VideoCodec::Type codec READ codec NOTIFY codecChanged)
    Q_PROPERTY(int fps READ fps NOTIFY fpsChanged)

public:
    explicit VideoDecoder(QObject* parent = nullptr);
    ~VideoDecoder() override;

    static void registerType();

    QAbstractVideoSurface* videoSurface() const { return nullptr; }
    void setVideoSurface(QAbstractVideoSurface* surface);
    MarlixStream* source() const { return source_; }
    void setSource(MarlixStream* source);
    QSize frameSize() const { return frameSize_; }
    int bitrate() const { return bitrate_; }
    VideoCodec::Type codec() const { return codec_; }
    int fps() const { return fps_; }
    DecoderBase* decoder() const { return decoder_; }
    // Decoders made so far, and what the stream's frames did against its
    // decode budget (the source's, shared by all its decoders).
    int decodersMade() const { return decodersMade_; }
    const DecodeBudget& decodeBudget() const { return *budget_; }
    // How long a picture stays without a successor, at the stream's pace now.
    int pictureHoldMs() const { return holdTime_.limitMs(); }

    // Tests replace the clock of the rate measurement.
    void setClock(std::function<QDateTime()> clock);
    // Tests replace the monotonic clock, in milliseconds, that the frames'
    // arrivals are timed on: the pace that a picture is held for.
    void setArrivalClock(std::function<qint64()> nowMs);

    // Pictures presented by every decoder of the process so far: what the
    // window has to keep up with. Main thread.
    static quint64 picturesPresented() { return picturesPresented_; }

    Q_INVOKABLE void recreateCodec();

signals:
    void sourceChanged();
    void frameSizeChanged();
    void bitrateChanged();
    void codecChanged();
    void fpsChanged();
    void videoDataOut(const VideoFrameData& videoData);

private slots:
    void videoDataIn(const VideoFrameData& videoData);
    void decodedFrameIn();
    void sourceDestroyed(QObject* obj);
    void updateFpsCounter();
    void pictureStalled();
    void decoderReadyForMore();

private:
    void surfaceDestroyed(QAbstractVideoSurface* surface);
    // The decoder takes no more frames for now: the source reads none.
    void holdSource(bool hold);
    void createDecoder();
    void releaseDecoder();
    void setFrameSize(QSize size);
    void updateSurfaces();
    void presentPicture(const QVideoFrame& videoFrame);

    DecoderBase* decoder_ = nullptr;
    MarlixStream* source_ = nullptr;
    VideoCodec::Type codec_ = VideoCodec::Unknown;
    QSize frameSize_ { -1, -1 };
    int bitrate_ = 0;
    int fps_ = 0;
    int frameCount_ = 0;
    QTimer fpsTimer_;
    // Without it the views would keep a stopped stream's last picture for good.
    QTimer stallTimer_;
    PictureHoldTime holdTime_;
    QElapsedTimer arrivals_;
    std::function<qint64()> arrivalClock_;
    // A codec change makes a new decoder on a decoder thread, which a peer
    // could ask for with every frame: one change at once, then one a second;
    // frames of another codec meanwhile are dropped.
    static constexpr double decoderSwapBurst = 1;
    static constexpr double decoderSwapsPerSecond = 1;
    flog::flood_guard decoderSwaps_ { decoderSwapBurst, decoderSwapsPerSecond };
    int decodersMade_ = 0;
    bool inUnknownRun_ = false;
    std::function<QDateTime()> clock_;
    QDateTime lastFpsTime_;
    QSet<QAbstractVideoSurface*> surfaces_;
    static quint64 picturesPresented_;
    // One stream's share of the log, kept across its decoders: a peer that
    // switches codecs must not get a fresh allowance with each one.
    std::shared_ptr<flog::source_throttle> logThrottle_;
    // The source's, shared with every other decoder of that stream.
    std::shared_ptr<DecodeBudget> budget_;
    bool holdingSource_ = false;

    friend std::ostream& operator<<(std::ostream& os, const VideoDecoder& decoder);
};

std::ostream& operator<<(
    std::ostream& os, const VideoDecoder& decoder); // VideoDecoder[source=..] or VideoDecoder[null]
