/*
 * Declares the QML-facing side of the capture, where the notify signals also carry the settings to
 * the running capture device. A setter that stored a value without emitting its signal would
 * therefore leave that device on the old value. The values belong to this object rather than to
 * the device, so they survive a change of device and can be set before there is one.
 */
#pragma once

#include "capture/capture_device_base.h"
#include "types/user_input_mouse_state.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QThread>
#include <QVideoSurfaceFormat>

#include <ostream>

class MarlixStream;
class QAbstractVideoSurface;
class VideoDeviceInfo;

// Captures the chosen video device for the own upstream: makes the capture
// device for it (camera, screen or region), runs it on its own
// "CaptureThread", passes its settings on and hands each frame to the
// registered surfaces (the encoder surface). Created by QML; lives on the
// main thread; talks to the device only through queued signals.
class VideoCapture : public QObject {
    Q_OBJECT
    Q_PROPERTY(VideoDeviceInfo* device READ device WRITE setDevice NOTIFY deviceChanged)
    Q_PROPERTY(int fps READ fps WRITE setFps NOTIFY fpsChanged)
    Q_PROPERTY(QSize frameSize READ frameSize WRITE setFrameSize NOTIFY frameSizeChanged)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor NOTIFY scaleFactorChanged)
    Q_PROPERTY(QSize maxFrameSize READ maxFrameSize WRITE setMaxFrameSize NOTIFY maxFrameSizeChanged)
    Q_PROPERTY(CaptureDeviceBase::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface)
    Q_PROPERTY(MarlixStream* mouseStateReceiver READ mouseStateReceiver WRITE setMouseStateReceiver NOTIFY
            mouseStateReceiverChanged)
    Q_PROPERTY(QRect captureRegion READ captureRegion WRITE setCaptureRegion NOTIFY captureRegionChanged)
    Q_PROPERTY(bool drawCursor READ drawCursor WRITE setDrawCursor NOTIFY drawCursorChanged)
    Q_PROPERTY(bool pause READ pause WRITE setPause NOTIFY pauseChanged)

public:
    explicit VideoCapture(QObject* parent = nullptr);
    ~VideoCapture() override;

    static void registerType();

    // Null until one is set, and again once the set device is destroyed.
    VideoDeviceInfo* device() const { return device_; }
    void setDevice(VideoDeviceInfo* device);
    int fps() const { return fps_; }
    void setFps(int fps);
    QSize frameSize() const { return frameSize_; }
    void setFrameSize(QSize size);
    double scaleFactor() const { return scaleFactor_; }
    void setScaleFactor(double scaleFactor);
    QSize maxFrameSize() const { return maxFrameSize_; }
    void setMaxFrameSize(QSize size);
    // Follows the capture device's statusChanged signal, which is queued from the capture thread,
    // so it can lag slightly behind the device.
    CaptureDeviceBase::Status status() const { return status_; }
    // Reads as null whatever was assigned: the setter collects surfaces in a list, and there is no
    // single one to return.
    QAbstractVideoSurface* videoSurface() const { return nullptr; }
    void setVideoSurface(QAbstractVideoSurface* surface);
    MarlixStream* mouseStateReceiver() const { return mouseStateReceiver_; }
    void setMouseStateReceiver(MarlixStream* receiver);
    QRect captureRegion() const { return captureRegion_; }
    void setCaptureRegion(const QRect& region);
    bool drawCursor() const { return drawCursor_; }
    void setDrawCursor(bool draw);
    bool pause() const { return pause_; }
    void setPause(bool pause);

    // The running capture device, or null; for tests and printers.
    CaptureDeviceBase* captureDevice() const { return captureDevice_; }
    // The same thread for the whole life of this object, whichever device is running.
    QThread* captureThread() { return &captureThread_; }

    Q_INVOKABLE void markNextFrameAsDebug();

signals:
    void deviceChanged(VideoDeviceInfo* newDevice);
    void fpsChanged(int fps);
    void frameSizeChanged(QSize size);
    void scaleFactorChanged(double newScaleFactor);
    void maxFrameSizeChanged(QSize maxFrameSie);
    void statusChanged(CaptureDeviceBase::Status status);
    void mouseStateReceiverChanged();
    void captureRegionChanged(QRect captureRegion);
    void drawCursorChanged(bool drawCursor);
    void pauseChanged(bool pause);
    // Connected to mouseStateIn of the current mouseStateReceiver, if there is one.
    void mouseStateOut(UserInputMouseState mouseState);
    // Declared for the interface; nothing emits them.
    void surfaceChanged();
    void activeChanged(bool active);
    void error(const QString& errorDesc);

private slots:
    void deviceDestroyed(QObject* device);
    void capturedFrame(const QVideoFrame& frame);
    void updateStatus(CaptureDeviceBase::Status status);
    void mouseStateReceiverDestroyed(QObject* receiver);

private:
    // Takes the surface pointer saved at registration and only compares it; it must not be
    // dereferenced, as the surface is already being destroyed.
    void surfaceDestroyed(QAbstractVideoSurface* surface);
    // Only valid with device_ set; setDevice calls it after the teardown.
    void createCaptureDevice();
    void teardownCaptureDevice();

    // Borrowed, never deleted here; reset through the object's destroyed signal.
    VideoDeviceInfo* device_ = nullptr;
    // -1 by -1 is Qt's invalid size and stands until a size is set; it is handed to the capture
    // device as it is.
    QSize frameSize_ { -1, -1 };
    double scaleFactor_ = 1.0;
    QSize maxFrameSize_ { -1, -1 };
    int fps_ = 30;
    CaptureDeviceBase::Status status_ = CaptureDeviceBase::Stopped;
    // Format of the latest frame. It is kept across device changes, so a new device with the same
    // format does not restart the surfaces.
    QVideoSurfaceFormat lastFormat_;
    // Borrowed surfaces in the order they were added; each is removed when it is destroyed.
    QList<QAbstractVideoSurface*> surfaces_;
    QThread captureThread_;
    // Owned, but lives on captureThread_: delete it only through teardownCaptureDevice, never
    // directly.
    CaptureDeviceBase* captureDevice_ = nullptr;
    MarlixStream* mouseStateReceiver_ = nullptr;
    // Starts as constants::defaultCaptureRegion and is kept for any device type, so a region
    // device created later begins with the latest value.
    QRect captureRegion_;
    bool drawCursor_ = false;
    bool pause_ = false;
};

std::ostream& operator<<(std::ostream& os, const VideoCapture* capture); // VideoCapture[size=..,fps=..]
std::ostream& operator<<(std::ostream& os, const VideoCapture& capture);
