#pragma once

#include "types/video_codec.h"
#include "types/video_frame_data.h"

#include <QAbstractVideoSurface>
#include <QPointer>

#include <ostream>

class EncoderBase;

// The video surface that the capture presents to and the upstream relay
// stream reads encoded frames from. Created by QML; lives on the main thread.
// The relay stream starts and stops the encoder by name ("startEncoder",
// "stopEncoder"); each start makes a new encoder on a new "EncodingThread".
class VideoEncoder : public QAbstractVideoSurface {
    Q_OBJECT
    Q_PROPERTY(VideoCodec::Type codec READ codec WRITE setCodec NOTIFY codecChanged)
    Q_PROPERTY(int bitrate READ bitrate WRITE setBitrate NOTIFY bitrateChanged)

public:
    static constexpr int minBitrate = 1000;
    static constexpr int maxBitrate = 2000000;

    explicit VideoEncoder(QObject* parent = nullptr);
    ~VideoEncoder() override;

    static void registerType();

    VideoCodec::Type codec() const { return codec_; }
    void setCodec(VideoCodec::Type codec);
    int bitrate() const { return bitrate_; }
    void setBitrate(int bitrate);
    // The running codec object, or null while stopped; for tests and printers.
    EncoderBase* encoder() const { return encoder_; }

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(
        QAbstractVideoBuffer::HandleType type = QAbstractVideoBuffer::NoHandle) const override;
    bool present(const QVideoFrame& frame) override;

    Q_INVOKABLE void recreateCodec();

signals:
    void videoFrameIn(const QVideoFrame& frame);
    void outVideoFrameData(const VideoFrameData& data);
    void error(const QString& desc);
    void codecChanged();
    void bitrateChanged(int bitrate);

public slots:
    void startEncoder();
    void stopEncoder();

private:
    EncoderBase* encoder_ = nullptr;
    VideoCodec::Type codec_ = VideoCodec::Theora;
    int bitrate_ = 90000;
    bool started_ = false;

    friend std::ostream& operator<<(std::ostream& os, const VideoEncoder& encoder);
};

std::ostream& operator<<(
    std::ostream& os, const VideoEncoder& encoder); // VideoEncoder[bitrate=..,codec=..,encoderObj=..]
