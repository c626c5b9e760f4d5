/*
 * Turns the chosen device and the stored settings into a running capture device on captureThread_.
 * setDevice tears down the previous capture device, then createCaptureDevice builds one to suit
 * the device's type, gives it the stored settings and moves it to the thread; later changes follow
 * through the change signals connected there. Frames and status come back by signal to
 * capturedFrame and updateStatus. The device, the surfaces and the mouse state receiver are
 * borrowed, so their destroyed signals clear the pointers kept here.
 */
#include "capture/video_capture.h"

#include "capture/camera_source.h"
#include "capture/opencv_capture.h"
#include "capture/qt_screen_capture.h"
#include "capture/video_device_info.h"
#include "codec/codec_failure.h"
#include "flog/flog.h"
#include "stream/marlix_stream.h"
#include "types/meta_types.h"
#include "types/qml_module.h"
#include "utils/constants.h"
#include "utils/qt_extra_printers.h"

#include <QAbstractVideoSurface>
#include <QQmlEngine>

#include <cmath>

VideoCapture::VideoCapture(QObject* parent)
    : QObject(parent)
    , captureRegion_(constants::defaultCaptureRegion)
{
    // The thread starts with this object and idles in its event loop until a device is moved to
    // it; capture devices come and go while the thread stays.
    captureThread_.setObjectName(QStringLiteral("CaptureThread"));
    captureThread_.start(QThread::InheritPriority);
}

VideoCapture::~VideoCapture()
{
    // Must come before quit(): it posts the device's deferred deletion to the thread that is about
    // to finish.
    teardownCaptureDevice();
    // Finishing the thread runs the device's pending deferred deletion there.
    captureThread_.quit();
    // captureThread_ is a member and is destroyed right after this body; a QThread destroyed while
    // still running aborts the program.
    captureThread_.wait();
}

void VideoCapture::registerType()
{
    qmlRegisterType<VideoCapture>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "VideoCapture");
    // QML hands the encoder to videoSurface; with the pointer type unknown the
    // assignment fails ("unknown property type") and no picture reaches it.
    registerMetaTypeOnce<QAbstractVideoSurface*>("QAbstractVideoSurface*");
    CaptureDeviceBase::registerType();
}

// Null stops the capture. The old capture device is gone before device_ changes, so two never run
// at once. deviceChanged is emitted even when no capture device could be made.
void VideoCapture::setDevice(VideoDeviceInfo* device)
{
    if (device == device_)
        return;
    FLOG_DEBUG << "setDevice" << flog::make_field("obj", this) << flog::make_field("newDevice", device)
               << flog::make_field("oldDevice", device_);
    if (device_)
        disconnect(device_, &QObject::destroyed, this, &VideoCapture::deviceDestroyed);
    teardownCaptureDevice();
    device_ = device;
    if (device_) {
        createCaptureDevice();
        connect(device_, &QObject::destroyed, this, &VideoCapture::deviceDestroyed);
    }
    emit deviceChanged(device_);
}

// Needs a non-null device_ and no capture device in place. A failure is logged and leaves
// captureDevice_ null while device_ stays set, so the callers carry on without a capture.
void VideoCapture::createCaptureDevice()
{
    try {
        CaptureDeviceBase* captureDevice = nullptr;
        QtScreenCapture* screen = nullptr;
        switch (device_->type()) {
        case VideoDeviceInfo::Camera: {
            // Opened by its listed name: on Linux a camera's position in the
            // list is not its device number, and a file or pipeline has none.
            const QString source = device_->uniqueName();
            // The name is captured by value, so the factory does not depend on device_, which may
            // be destroyed before the factory runs.
            captureDevice = new OpenCVCapture(device_->id(), frameSize_, scaleFactor_, maxFrameSize_, nullptr,
                [source] { return makeCameraSource(source); });
            break;
        }
        case VideoDeviceInfo::Screen:
            captureDevice = screen
                = new QtScreenCapture(device_->id(), frameSize_, scaleFactor_, maxFrameSize_, this, drawCursor_);
            break;
        case VideoDeviceInfo::Region: {
            auto* region = new QtRegionCapture(
                device_->id(), frameSize_, scaleFactor_, maxFrameSize_, this, drawCursor_, captureRegion_);
            // Only a region device follows later region changes; the current region went in
            // through the constructor.
            connect(this, &VideoCapture::captureRegionChanged, region, &QtRegionCapture::setCaptureRegion);
            captureDevice = screen = region;
            break;
        }
        // Invalid and Window end up here: for Window (4) the throw goes to the catch below and
        // captureDevice() stays null.
        default:
            throw FLOG_EXCEPTION("could not create CaptureDevice") << flog::make_field("type", device_->type());
        }
        captureDevice_ = captureDevice;
        // Connected before the move, yet still right after it: an automatic connection compares
        // threads when the signal is emitted, so from then on these calls are queued in both
        // directions.
        connect(captureDevice, &CaptureDeviceBase::capturedFrame, this, &VideoCapture::capturedFrame);
        connect(captureDevice, &CaptureDeviceBase::statusChanged, this, &VideoCapture::updateStatus);
        connect(this, &VideoCapture::frameSizeChanged, captureDevice, &CaptureDeviceBase::setFrameSize);
        connect(this, &VideoCapture::scaleFactorChanged, captureDevice, &CaptureDeviceBase::setScaleFactor);
        connect(this, &VideoCapture::maxFrameSizeChanged, captureDevice, &CaptureDeviceBase::setMaxFrameSize);
        connect(this, &VideoCapture::fpsChanged, captureDevice, &CaptureDeviceBase::setFps);
        connect(this, &VideoCapture::pauseChanged, captureDevice, &CaptureDeviceBase::setCapturePause);
        if (screen)
            connect(this, &VideoCapture::drawCursorChanged, screen, &QtScreenCapture::setDrawCursor);
        // Pause and fps are not constructor arguments. They are set by direct calls, which is why
        // this comes before the move, while the device still belongs to the current thread.
        captureDevice->setCapturePause(pause_);
        captureDevice->setFps(fps_);
        // Qt refuses to move an object that has a parent, so the devices above are created without
        // one; teardownCaptureDevice deletes them instead.
        captureDevice->moveToThread(&captureThread_);
    } catch (const flog::exception& e) {
        captureDevice_ = nullptr;
        logCodecFailure(this, e);
    }
}

// Does nothing without a capture device, so it can be called repeatedly. Both directions are
// disconnected first, so that the outgoing device gets no further settings and its new signals do
// not mix with those of its successor.
void VideoCapture::teardownCaptureDevice()
{
    if (!captureDevice_)
        return;
    disconnect(captureDevice_, nullptr, this, nullptr);
    disconnect(this, nullptr, captureDevice_, nullptr);
    captureDevice_->prepareForDeletion();
    // The device lives on the capture thread, so its deletion is left to that thread's event loop.
    captureDevice_->deleteLater();
    captureDevice_ = nullptr;
}

// Like the other setters: an unchanged value emits nothing, and a new one is stored before the
// signal. With no capture device the signal reaches none, but createCaptureDevice hands the stored
// value to the next one.
void VideoCapture::setFps(int fps)
{
    if (fps == fps_)
        return;
    FLOG_DEBUG << "setting capture fps" << flog::make_field("obj", this) << flog::make_field("fps", fps)
               << flog::make_field("prevFps", fps_);
    fps_ = fps;
    emit fpsChanged(fps_);
}

void VideoCapture::setFrameSize(QSize size)
{
    if (size == frameSize_)
        return;
    frameSize_ = size;
    emit frameSizeChanged(frameSize_);
}

void VideoCapture::setScaleFactor(double scaleFactor)
{
    // NaN never equals itself, so it always counts as a change.
    if (scaleFactor == scaleFactor_)
        return;
    scaleFactor_ = scaleFactor;
    emit scaleFactorChanged(scaleFactor_);
}

void VideoCapture::setMaxFrameSize(QSize size)
{
    if (size == maxFrameSize_)
        return;
    maxFrameSize_ = size;
    emit maxFrameSizeChanged(maxFrameSize_);
}

// Adds a surface rather than replacing the last one, so several can take the same frames. Null
// adds nothing and removes nothing; a surface leaves the list when it is destroyed.
void VideoCapture::setVideoSurface(QAbstractVideoSurface* surface)
{
    if (surface) {
        surfaces_.append(surface);
        // Once a surface says it is destroyed only its QObject is left: the
        // pointer taken while it was whole finds it, with no cast of what remains.
        connect(surface, &QObject::destroyed, this, [this, surface] { surfaceDestroyed(surface); });
    }
    FLOG_DEBUG << "setVideoSurface" << flog::make_field("obj", this) << flog::make_field("surface", surface);
}

// Moves the mouseStateOut connection from the old receiver to the new one; null just drops it.
// Without the disconnect, the old receiver would go on getting mouse states.
void VideoCapture::setMouseStateReceiver(MarlixStream* receiver)
{
    if (receiver == mouseStateReceiver_)
        return;
    if (mouseStateReceiver_) {
        disconnect(this, &VideoCapture::mouseStateOut, mouseStateReceiver_, &MarlixStream::mouseStateIn);
        disconnect(mouseStateReceiver_, &QObject::destroyed, this, &VideoCapture::mouseStateReceiverDestroyed);
    }
    mouseStateReceiver_ = receiver;
    if (mouseStateReceiver_) {
        connect(mouseStateReceiver_, &QObject::destroyed, this, &VideoCapture::mouseStateReceiverDestroyed);
        connect(this, &VideoCapture::mouseStateOut, mouseStateReceiver_, &MarlixStream::mouseStateIn);
    }
    emit mouseStateReceiverChanged();
}

void VideoCapture::setCaptureRegion(const QRect& region)
{
    if (region == captureRegion_)
        return;
    captureRegion_ = region;
    emit captureRegionChanged(captureRegion_);
}

void VideoCapture::setDrawCursor(bool draw)
{
    if (draw == drawCursor_)
        return;
    drawCursor_ = draw;
    emit drawCursorChanged(drawCursor_);
}

void VideoCapture::setPause(bool pause)
{
    if (pause == pause_)
        return;
    pause_ = pause;
    FLOG_DEBUG << "video capture pause changed" << flog::make_field("obj", this) << flog::make_field("pause", pause_)
               << flog::make_field("captureObj", static_cast<const QObject*>(captureDevice_));
    emit pauseChanged(pause_);
}

// Called by name, so the method must stay known to the device's meta-object. As the device lives
// on the capture thread, the call is queued and runs there later.
void VideoCapture::markNextFrameAsDebug()
{
    if (captureDevice_)
        QMetaObject::invokeMethod(captureDevice_, "markNextFrameAsDebug", Qt::AutoConnection);
}

// Reached, for instance, when VideoDeviceManager deletes the row of an unplugged device. device_
// is cleared first, as the object is already half destroyed and only its address may be used.
void VideoCapture::deviceDestroyed(QObject* device)
{
    if (device != device_)
        return;
    device_ = nullptr;
    teardownCaptureDevice();
    FLOG_DEBUG << "current device destroyed" << flog::make_field("obj", this);
    emit deviceChanged(nullptr);
}

void VideoCapture::surfaceDestroyed(QAbstractVideoSurface* surface)
{
    const bool found = surfaces_.removeOne(surface);
    FLOG_DEBUG << "surface destroyed" << flog::make_field("obj", this) << flog::make_field("found", found);
}

// Runs on this object's thread for each frame. A new size or pixel format makes every active
// surface stop and start again with the new format; an inactive one is started on any frame, so a
// failed start is tried again with the next.
void VideoCapture::capturedFrame(const QVideoFrame& frame)
{
    const QVideoSurfaceFormat format(frame.size(), frame.pixelFormat(), QAbstractVideoBuffer::NoHandle);
    const bool changed = format != lastFormat_;
    lastFormat_ = format;
    QList<QAbstractVideoSurface*> taking;
    // Iterates over a copy, so the loop stays valid if stopping or starting a surface changes
    // surfaces_.
    const auto surfaces = surfaces_;
    for (QAbstractVideoSurface* surface : surfaces) {
        if (changed && surface->isActive())
            surface->stop();
        if (surface->isActive() || surface->start(format))
            taking.append(surface);
        else
            FLOG_DEBUG << "surface start failed" << flog::make_field("obj", this) << flog::make_field("format", format);
    }
    // Presents in a second pass, after all surfaces were started, and only to those that are
    // active.
    for (QAbstractVideoSurface* surface : qAsConst(taking))
        surface->present(frame);
}

void VideoCapture::updateStatus(CaptureDeviceBase::Status status)
{
    if (status == status_)
        return;
    FLOG_DEBUG << "capture status changed" << flog::make_field("obj", this) << flog::make_field("statusMsg", status);
    status_ = status;
    emit statusChanged(status_);
}

// Qt drops the connections of a destroyed object itself; only the pointer needs clearing here.
void VideoCapture::mouseStateReceiverDestroyed(QObject* receiver)
{
    if (receiver != mouseStateReceiver_)
        return;
    mouseStateReceiver_ = nullptr;
    emit mouseStateReceiverChanged();
}

std::ostream& operator<<(std::ostream& os, const VideoCapture* capture)
{
    if (!capture)
        return os << "VideoCapture[nullptr]";
    return os << "VideoCapture[size=" << capture->frameSize() << ",fps=" << capture->fps() << "]";
}

// Forwards to the pointer version, so both print the same text.
std::ostream& operator<<(std::ostream& os, const VideoCapture& capture)
{
    return os << &capture;
}
