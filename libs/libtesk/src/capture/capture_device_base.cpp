/*
 * Runs the capture loop shared by the devices. startCapture arms a timer, each timeout runs
 * performCapture, which asks the subclass for a picture through captureFrame, and deliver shapes
 * it, converts it and emits it. lastFrame_ links the ticks: a paused device repeats it instead of
 * capturing. The status goes from Stopped to Starting when the timer is armed, and to Capturing
 * only once a picture has come. The timer is set again after every tick, so changes of rate and
 * the time spent working are taken up there.
 */
#include "capture/capture_device_base.h"

#include "codec/codec_failure.h"
#include "flog/flog.h"
#include "types/meta_types.h"
#include "utils/qt_extra_printers.h"

#include <cmath>

CaptureDeviceBase::CaptureDeviceBase(QSize frameSize, double scaleFactor, QSize maxFrameSize, QObject* parent)
    : QObject(parent)
    , captureTimer_(new QTimer(this))
    , frameSize_(frameSize)
    , scaleFactor_(scaleFactor)
    , maxFrameSize_(maxFrameSize)
{
    connect(captureTimer_, &QTimer::timeout, this, &CaptureDeviceBase::performCapture);
}

void CaptureDeviceBase::registerType()
{
    // Registered under both spellings, so that a lookup by the qualified or the short name finds
    // the type.
    registerMetaTypeOnce<CaptureDeviceBase::Status>("CaptureDeviceBase::Status");
    registerMetaTypeOnce<CaptureDeviceBase::Status>("Status");
}

int CaptureDeviceBase::nextInterval(int fps, qint64 elapsedMs)
{
    // At 30 fps the period is 33 ms: after 10 ms of work the wait is 23 ms, after 40 ms it is 1
    // ms. An fps below 1 counts as 1, which keeps the division valid.
    return static_cast<int>(std::max<qint64>(1, 1000 / std::max(1, fps) - elapsedMs));
}

QSize CaptureDeviceBase::shapedSize(QSize capturedSize, QSize frameSize, double scaleFactor, QSize maxFrameSize)
{
    // Without a usable frame size the captured size is the base. A 1920x1080 picture at scale 0.5
    // gives 960x540, and a limit of 800x600 then makes it 800x450.
    const QSize base = frameSize.width() >= 1 && frameSize.height() >= 1 ? frameSize : capturedSize;
    // lround: halves away from zero, as qRound does not promise for negatives.
    QSize size(static_cast<int>(std::lround(base.width() * scaleFactor)),
        static_cast<int>(std::lround(base.height() * scaleFactor)));
    // Tested first because scaled() would also enlarge a picture that is already within the limit.
    if (maxFrameSize.width() >= 1 && maxFrameSize.height() >= 1
        && (size.width() > maxFrameSize.width() || size.height() > maxFrameSize.height()))
        size = size.scaled(maxFrameSize, Qt::KeepAspectRatio);
    // Odd sides go up by one, 853 to 854, since the chroma planes of YUV420P halve both sides.
    return QSize(size.width() + (size.width() & 1), size.height() + (size.height() & 1));
}

void CaptureDeviceBase::prepareForDeletion() { }

void CaptureDeviceBase::setFrameSize(QSize frameSize)
{
    // Like the scale and the limit below, this is read when the next new picture is shaped; frames
    // repeated during a pause keep their old size.
    frameSize_ = frameSize;
}

void CaptureDeviceBase::setScaleFactor(double scaleFactor)
{
    scaleFactor_ = scaleFactor;
}

void CaptureDeviceBase::setMaxFrameSize(QSize maxFrameSize)
{
    maxFrameSize_ = maxFrameSize;
}

void CaptureDeviceBase::setCapturePause(bool newPause)
{
    if (newPause == capturePause_)
        return;
    capturePause_ = newPause;
    emit capturePauseChanged(capturePause_);
}

void CaptureDeviceBase::markNextFrameAsDebug()
{
    debugNextFrame_ = true;
}

void CaptureDeviceBase::startCapture()
{
    if (status_ != Stopped)
        return;
    // fps_ cannot be zero here, because setFps refuses values below 1.
    captureTimer_->start(1000 / fps_);
    setStatus(Starting);
}

void CaptureDeviceBase::stopCapture()
{
    if (status_ == Stopped)
        return;
    captureTimer_->stop();
    setStatus(Stopped);
}

void CaptureDeviceBase::setFps(int newFps)
{
    if (newFps <= 0) {
        FLOG_ERROR << "invalid fps setting" << flog::make_field("obj", *this) << flog::make_field("newFps", newFps);
        return;
    }
    if (newFps == fps_)
        return;
    // The running timer is left alone; performCapture uses the new rate when it sets the next
    // interval.
    fps_ = newFps;
    emit fpsChanged(fps_);
}

void CaptureDeviceBase::setStatus(Status status)
{
    status_ = status;
    emit statusChanged(status_);
}

void CaptureDeviceBase::performCapture()
{
    QElapsedTimer tick;
    tick.start();
    // A device paused before its first frame goes on capturing until it has one to repeat.
    const bool repeat = capturePause_ && lastFrame_.isValid();
    if (repeat || captureFrame(captureBuffer_)) {
        if (status_ == Starting)
            setStatus(Capturing);
        deliver();
        ++frameCount_;
        // The rate is measured over windows of just over a second: 31 frames in 1033 ms give 30.
        // Ticks without a picture skip this block, so actualFps_ then keeps its last value.
        if (!fpsTimer_.isValid()) {
            fpsTimer_.start();
        } else if (fpsTimer_.elapsed() > 1000) {
            const qint64 ms = fpsTimer_.restart();
            const int measured = static_cast<int>(frameCount_ / (ms / 1000.0));
            if (measured != actualFps_) {
                actualFps_ = measured;
                emit actualFpsChanged(actualFps_);
            }
            frameCount_ = 0;
        }
    }
    // A device may have stopped itself during the tick; setting the interval would restart it.
    if (captureTimer_->isActive())
        captureTimer_->setInterval(nextInterval(fps_, tick.elapsed()));
}

void CaptureDeviceBase::deliver()
{
    // A failed scaling or conversion costs this one frame: nothing is emitted, lastFrame_ keeps
    // the previous one and the timer runs on.
    try {
        if (!capturePause_ || !lastFrame_.isValid()) {
            const QSize size = shapedSize(captureBuffer_.size(), frameSize_, scaleFactor_, maxFrameSize_);
            const VideoDataConverter* source = &captureBuffer_;
            if (size != captureBuffer_.size()) {
                scaleVideoData(scaledBuffer_, captureBuffer_, size);
                source = &scaledBuffer_;
            }
            QVideoFrame frame = source->toVideoFrame();
            // The mark goes on one newly built frame; during a pause the request stays pending.
            if (debugNextFrame_) {
                debugNextFrame_ = false;
                frame.setMetaData(QStringLiteral("debug"), true);
            }
            lastFrame_ = frame;
        }
        emit capturedFrame(lastFrame_);
    } catch (const flog::exception& e) {
        logCodecFailure(*this, e);
    }
}

std::ostream& operator<<(std::ostream& os, CaptureDeviceBase::Status status)
{
    switch (status) {
    case CaptureDeviceBase::Stopped:
        return os << "Stopped";
    case CaptureDeviceBase::Starting:
        return os << "Starting";
    case CaptureDeviceBase::Capturing:
        return os << "Capturing";
    case CaptureDeviceBase::Error:
        return os << "Error";
    }
    return os << "Unknown";
}
