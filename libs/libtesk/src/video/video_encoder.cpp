/*
 * Takes raw frames as a Qt video surface and passes them to a codec object through queued signals,
 * getting the encoded data back the same way. The started_ flag records that encoding is wanted,
 * while encoder_ tells whether a codec object exists; the two differ when the codec could not be
 * created. Changing the codec while started replaces the object, whereas a bitrate change reaches
 * the running one by signal.
 */
#include "video/video_encoder.h"

#include "codec/theora_encoder.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_encoder.h"
#include "flog/flog.h"
#include "types/qml_module.h"

#include <QQmlEngine>

VideoEncoder::VideoEncoder(QObject* parent)
    : QAbstractVideoSurface(parent)
{
}

VideoEncoder::~VideoEncoder()
{
    stopEncoder();
}

void VideoEncoder::registerType()
{
    qmlRegisterType<VideoEncoder>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "VideoEncoder");
}

void VideoEncoder::setCodec(VideoCodec::Type codec)
{
    if (!VideoCodec::isValid(codec)) {
        FLOG_ERROR << "attempted to setCodec to an invalid codec" << flog::make_field("obj", *this)
                   << flog::make_field("codec", codec) << flog::make_field("int", int(codec));
        return;
    }
    if (codec == codec_)
        return;
    FLOG_DEBUG << "changing codec" << flog::make_field("obj", *this) << flog::make_field("old", codec_)
               << flog::make_field("new", codec);
    codec_ = codec;
    emit codecChanged();
    // Tests started_ rather than encoder_, so that choosing a supported codec after a refused one
    // starts encoding. When stopped, the new codec waits for the next startEncoder.
    if (started_) {
        stopEncoder();
        startEncoder();
    }
}

void VideoEncoder::setBitrate(int bitrate)
{
    if (bitrate == bitrate_)
        return;
    // A request of 500 becomes 1000 and one of 5000000 becomes 2000000; the signal carries the
    // clamped value.
    bitrate_ = std::clamp(bitrate, minBitrate, maxBitrate);
    emit bitrateChanged(bitrate_);
}

QList<QVideoFrame::PixelFormat> VideoEncoder::supportedPixelFormats(QAbstractVideoBuffer::HandleType) const
{
    return { QVideoFrame::Format_YUV420P };
}

bool VideoEncoder::present(const QVideoFrame& frame)
{
    emit videoFrameIn(frame);
    return true;
}

void VideoEncoder::recreateCodec()
{
    FLOG_DEBUG << "recreating encoder" << flog::make_field("obj", *this);
    stopEncoder();
    startEncoder();
}

void VideoEncoder::startEncoder()
{
    started_ = true;
    if (encoder_)
        return;
    // Slots run from the event loop: a codec this libvpx lacks (VP10) must
    // leave the surface idle, not end the process.
    std::string refusal;
    try {
        if (codec_ == VideoCodec::Theora)
            encoder_ = new TheoraEnc(bitrate_);
        else if (codec_ == VideoCodec::VP8 || codec_ == VideoCodec::VP9 || codec_ == VideoCodec::VP10)
            encoder_ = new VpxEnc(codec_, bitrate_, 0);
    } catch (const flog::exception& e) {
        refusal = e.what();
    }
    if (!encoder_) {
        FLOG_ERROR << "unsupported video codec" << flog::make_field("obj", *this) << flog::make_field("codec", codec_)
                   << flog::make_field("reason", refusal);
        return;
    }
    FLOG_DEBUG << "created encoder" << flog::make_field("obj", *this);
    // Without a manager the encoder stays on the thread that made it, and the queued connections
    // below deliver through that thread's event loop.
    if (VideoThreadManager* manager = VideoThreadManager::instance())
        manager->assignEncoderToThread(encoder_);
    connect(this, &VideoEncoder::videoFrameIn, encoder_, &EncoderBase::queueFrame, Qt::QueuedConnection);
    connect(this, &VideoEncoder::bitrateChanged, encoder_, &EncoderBase::setBitratePerFrame, Qt::QueuedConnection);
    connect(encoder_, &EncoderBase::outVideoFrameData, this, &VideoEncoder::outVideoFrameData, Qt::QueuedConnection);
}

void VideoEncoder::stopEncoder()
{
    started_ = false;
    if (!encoder_)
        return;
    FLOG_DEBUG << "stopping encoder" << flog::make_field("obj", *this);
    encoder_->setProcessing(false);
    // The encoder may live on another thread, so its own event loop deletes it. Clearing the
    // pointer lets startEncoder make a new one at once.
    encoder_->deleteLater();
    encoder_ = nullptr;
}

std::ostream& operator<<(std::ostream& os, const VideoEncoder& encoder)
{
    return os << "VideoEncoder[bitrate=" << encoder.bitrate_ << ",codec=" << encoder.codec_
              << ",encoderObj=" << (encoder.encoder_ ? "valid" : "null") << "]";
}
