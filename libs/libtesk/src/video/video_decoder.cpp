#include "video/video_decoder.h"

#include "codec/theora_decoder.h"
#include "codec/video_thread_manager.h"
#include "codec/vpx_decoder.h"
#include "flog/flog.h"
#include "stream/marlix_stream.h"
#include "types/qml_module.h"
#include "utils/qt_extra_printers.h"
#include "utils/time_text.h"
#include "video/even_picture_buffer.h"
#include "video/picture_pacer.h"
#include "video/video_picture.h"

#include <QQmlEngine>
#include <QVideoSurfaceFormat>

quint64 VideoDecoder::picturesPresented_ = 0;

VideoDecoder::VideoDecoder(QObject* parent)
    : QObject(parent)
    , clock_([] { return QDateTime::currentDateTimeUtc(); })
    , lastFpsTime_(clock_())
    , logThrottle_(std::make_shared<flog::source_throttle>())
    , budget_(std::make_shared<DecodeBudget>())
{
    VideoFrameData::registerType();
    fpsTimer_.setInterval(1000);
    connect(&fpsTimer_, &QTimer::timeout, this, &VideoDecoder::updateFpsCounter);
    fpsTimer_.start();
    stallTimer_.setSingleShot(true);
    arrivals_.start();
    connect(&stallTimer_, &QTimer::timeout, this, &VideoDecoder::pictureStalled);
}

VideoDecoder::~VideoDecoder()
{
    holdSource(false);
    if (PicturePacer* pacer = PicturePacer::instance())
        pacer->withdraw(this);
    if (decoder_) {
        decoder_->setEnabled(false);
        decoder_->deleteLater();
    }
    for (QAbstractVideoSurface* surface : qAsConst(surfaces_))
        surface->stop();
}

void VideoDecoder::registerType()
{
    qmlRegisterType<VideoDecoder>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "VideoDecoder");
}

void VideoDecoder::setClock(std::function<QDateTime()> clock)
{
    clock_ = std::move(clock);
    lastFpsTime_ = clock_();
    fpsTimer_.start();
}

void VideoDecoder::setArrivalClock(std::function<qint64()> nowMs)
{
    arrivalClock_ = std::move(nowMs);
}

void VideoDecoder::setVideoSurface(QAbstractVideoSurface* surface)
{
    if (!surface || surfaces_.contains(surface))
        return;
    surfaces_.insert(surface);
    // Once a surface says it is destroyed only its QObject is left: the
    // pointer taken while it was whole finds it, with no cast of what remains.
    connect(surface, &QObject::destroyed, this, [this, surface] { surfaceDestroyed(surface); });
    updateSurfaces();
}

void VideoDecoder::setSource(MarlixStream* source)
{
    if (source == source_)
        return;
    FLOG_DEBUG << "setting source" << flog::make_field("obj", *this) << flog::make_field("newSource", source)
               << flog::make_field("prevSource", source_);
    releaseDecoder();
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    budget_ = source_ ? source_->decodeBudget() : std::make_shared<DecodeBudget>();
    holdTime_.reset();
    inUnknownRun_ = false;
    if (source_) {
        connect(source_, &MarlixStream::videoDataOut, this, &VideoDecoder::videoDataIn);
        connect(source_, &QObject::destroyed, this, &VideoDecoder::sourceDestroyed);
    }
    emit sourceChanged();
}

void VideoDecoder::recreateCodec()
{
    FLOG_DEBUG << "recreating decoder" << flog::make_field("obj", *this);
    releaseDecoder();
}

void VideoDecoder::videoDataIn(const VideoFrameData& videoData)
{
    if (sender() != source_)
        return;
    holdTime_.frameArrived(arrivalClock_ ? arrivalClock_() : arrivals_.elapsed());
    if (videoData.bitrate != bitrate_) {
        bitrate_ = videoData.bitrate;
        emit bitrateChanged();
    }
    if (!VideoCodec::isValid(videoData.codec)) {
        // What the relay stream makes of a codec it cannot name. The decoder
        // stays for the frames of its own codec: a peer mixing in unknown ones
        // would otherwise have one made and deleted with every other frame.
        int recordsDropped = 0;
        if (!inUnknownRun_ && logThrottle_->admit(recordsDropped))
            FLOG_ERROR << "unknown decoder codec" << flog::make_field("obj", *this)
                       << flog::make_field("codec", videoData.codec)
                       << flog::make_field("recordsDropped", recordsDropped);
        inUnknownRun_ = true;
        return;
    }
    inUnknownRun_ = false;
    if (videoData.codec != codec_) {
        if (decoder_ && decoderSwaps_.check())
            return;
        releaseDecoder();
        codec_ = videoData.codec;
        emit codecChanged();
        createDecoder();
    }
    emit videoDataOut(videoData);
    if (decoder_ && decoder_->askToWait())
        holdSource(true);
}

void VideoDecoder::holdSource(bool hold)
{
    // A hold ends with the stream's connection, so a decoder still behind
    // holds the new connection too: holding twice is holding once.
    if (!hold && !holdingSource_)
        return;
    holdingSource_ = hold;
    if (!source_)
        return;
    if (hold)
        source_->holdReading(this);
    else
        source_->releaseReading(this);
}

void VideoDecoder::decoderReadyForMore()
{
    if (decoder_ && sender() == decoder_)
        holdSource(false);
}

void VideoDecoder::createDecoder()
{
    if (decoder_)
        return;
    if (codec_ == VideoCodec::Theora)
        decoder_ = new TheoraDec;
    else
        decoder_ = new VpxDec;
    ++decodersMade_;
    decoder_->setLogThrottle(logThrottle_);
    decoder_->setDecodeBudget(budget_);
    if (VideoThreadManager* manager = VideoThreadManager::instance())
        manager->assignDecoderToThread(decoder_);
    // Enqueued here, under the decoder's mutex: a queued call gave the slot two
    // events a frame (one to enqueue, one it posted itself to decode), each a
    // wake-up write and a pass of its loop.
    connect(this, &VideoDecoder::videoDataOut, decoder_, &DecoderBase::queueFrameData, Qt::DirectConnection);
    connect(decoder_, &DecoderBase::videoFrameDecoded, this, &VideoDecoder::decodedFrameIn);
    connect(decoder_, &DecoderBase::readyForMore, this, &VideoDecoder::decoderReadyForMore);
}

void VideoDecoder::releaseDecoder()
{
    // The next decoder starts with an empty queue.
    holdSource(false);
    stallTimer_.stop();
    // A picture of the old decoder that still waits must not show on surfaces
    // that are about to stop.
    if (PicturePacer* pacer = PicturePacer::instance())
        pacer->withdraw(this);
    setFrameSize(QSize(-1, -1));
    if (decoder_) {
        disconnect(this, nullptr, decoder_, nullptr);
        disconnect(decoder_, nullptr, this, nullptr);
        decoder_->setEnabled(false);
        decoder_->deleteLater();
        decoder_ = nullptr;
    }
    if (codec_ != VideoCodec::Unknown) {
        codec_ = VideoCodec::Unknown;
        emit codecChanged();
    }
}

void VideoDecoder::decodedFrameIn()
{
    // A notice from a released decoder names no sender (we disconnected it),
    // which matches no decoder at all.
    if (!decoder_ || sender() != decoder_)
        return;
    const QVideoFrame videoFrame = decoder_->takePicture();
    if (!videoFrame.isValid())
        return;
    stallTimer_.start(holdTime_.limitMs());
    // The pacer presents the pictures of all streams that arrive close
    // together at once, so the window draws them in one frame.
    if (PicturePacer* pacer = PicturePacer::instance())
        pacer->submit(this, [this, videoFrame] { presentPicture(videoFrame); });
    else
        presentPicture(videoFrame);
}

void VideoDecoder::presentPicture(const QVideoFrame& videoFrame)
{
    setFrameSize(videoFrame.size());
    if (videoFrame.metaData(QStringLiteral("debug")).toBool())
        FLOG_DEBUG << "FRAME DEBUG: about to present video frame" << flog::make_field("obj", *this)
                   << flog::make_field("frameNum", videoFrame.metaData(QStringLiteral("frameNum")).toInt())
                   << flog::make_field("time", utils::currentTimeString());
    QVideoFrame even;
    for (QAbstractVideoSurface* surface : qAsConst(surfaces_)) {
        if (!surface->isActive())
            continue;
        if (VideoPicture::isPictureSurface(surface)) {
            surface->present(videoFrame);
            continue;
        }
        if (!even.isValid())
            even = EvenPictureBuffer::evenFrame(videoFrame);
        surface->present(even);
    }
    ++frameCount_;
    ++picturesPresented_;
}

void VideoDecoder::sourceDestroyed(QObject* obj)
{
    if (obj != source_)
        return;
    source_ = nullptr;
    releaseDecoder();
    emit sourceChanged();
}

void VideoDecoder::updateFpsCounter()
{
    const QDateTime now = clock_();
    const qint64 ms = lastFpsTime_.msecsTo(now);
    fps_ = ms > 0 ? static_cast<int>(frameCount_ / (ms / 1000.0)) : 0;
    emit fpsChanged();
    frameCount_ = 0;
    lastFpsTime_ = now;
}

void VideoDecoder::pictureStalled()
{
    // The decoder stays: the sender's next frames follow on from the ones it
    // has seen, and the first of them brings the picture back.
    FLOG_INFO << "no picture for a while: the views let go of the last one" << flog::make_field("obj", *this)
              << flog::make_field("ms", stallTimer_.interval());
    setFrameSize(QSize(-1, -1));
}

void VideoDecoder::surfaceDestroyed(QAbstractVideoSurface* surface)
{
    surfaces_.remove(surface);
}

void VideoDecoder::setFrameSize(QSize size)
{
    if (size == frameSize_)
        return;
    FLOG_DEBUG << "setting frame size" << flog::make_field("obj", *this) << flog::make_field("newFrameSize", size)
               << flog::make_field("oldFrameSize", frameSize_);
    frameSize_ = size;
    emit frameSizeChanged();
    updateSurfaces();
}

void VideoDecoder::updateSurfaces()
{
    if (frameSize_.width() < 1 || frameSize_.height() < 1) {
        for (QAbstractVideoSurface* surface : qAsConst(surfaces_))
            surface->stop();
        return;
    }
    const QVideoSurfaceFormat format(frameSize_, QVideoFrame::Format_YUV420P);
    // Other surfaces than the picture item's are a VideoOutput's, whose
    // pictures get an even height: the viewport shows the picture's own rows.
    QVideoSurfaceFormat evenFormat(EvenPictureBuffer::evenSize(frameSize_), QVideoFrame::Format_YUV420P);
    evenFormat.setViewport(EvenPictureBuffer::viewport(frameSize_));
    for (QAbstractVideoSurface* surface : qAsConst(surfaces_)) {
        const QVideoSurfaceFormat& wanted = VideoPicture::isPictureSurface(surface) ? format : evenFormat;
        if (surface->isActive() && surface->surfaceFormat() != wanted)
            surface->stop();
        if (!surface->isActive())
            surface->start(wanted);
    }
}

std::ostream& operator<<(std::ostream& os, const VideoDecoder& decoder)
{
    if (!decoder.source_)
        return os << "VideoDecoder[null]";
    return os << "VideoDecoder[source=" << decoder.source_ << "]";
}
