#pragma once

#include "video/video_data_converter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <QVideoFrame>

#include <ostream>

// The paced engine of every capture device (camera, screen, region): a timer
// at the wanted rate asks the device for one picture, which is shaped (frame
// size, scale, upper limit, even sides), turned into a YUV420P frame and sent
// out. A paused device sends its last frame again at the same rate.
// Created on the main thread, then moved to its owner's "CaptureThread";
// from then on only that thread touches the timer and the buffers.
class CaptureDeviceBase : public QObject {
    Q_OBJECT

public:
    enum Status { Stopped = 0, Starting = 1, Capturing = 2, Error = 3 };
    Q_ENUM(Status)

    CaptureDeviceBase(QSize frameSize, double scaleFactor, QSize maxFrameSize, QObject* parent = nullptr);

    static void registerType();

    // The wait before the next tick once a tick took elapsedMs: the period
    // less the work, and 1 ms after an overrun.
    static int nextInterval(int fps, qint64 elapsedMs);
    // The size of the frame sent for a captured picture of capturedSize.
    static QSize shapedSize(QSize capturedSize, QSize frameSize, double scaleFactor, QSize maxFrameSize);

    Status status() const { return status_; }
    int fps() const { return fps_; }
    int actualFps() const { return actualFps_; }
    bool capturePause() const { return capturePause_; }

    virtual void prepareForDeletion();

signals:
    void capturedFrame(const QVideoFrame& frame);
    void error(const QString& errorDesc);
    void fpsChanged(int fps);
    void actualFpsChanged(int actualFps);
    void statusChanged(CaptureDeviceBase::Status newStatus);
    void capturePauseChanged(bool capturePaused);

public slots:
    void setFrameSize(QSize frameSize);
    void setScaleFactor(double scaleFactor);
    void setMaxFrameSize(QSize maxFrameSize);
    void setCapturePause(bool newPause);
    void markNextFrameAsDebug();
    void startCapture();
    void stopCapture();
    virtual void setFps(int newFps);

protected:
    // One picture into buffer, on the capture thread; false when there is none this tick.
    virtual bool captureFrame(VideoDataConverter& buffer) = 0;

private slots:
    void performCapture();

private:
    void setStatus(Status status);
    void deliver();

    Status status_ = Stopped;
    int fps_ = 30;
    int actualFps_ = 0;
    bool capturePause_ = false;
    QTimer* captureTimer_;
    int frameCount_ = 0;
    QElapsedTimer fpsTimer_;
    QSize frameSize_;
    double scaleFactor_;
    QSize maxFrameSize_;
    bool debugNextFrame_ = false;
    VideoDataConverter captureBuffer_;
    VideoDataConverter scaledBuffer_;
    QVideoFrame lastFrame_;
};

std::ostream& operator<<(std::ostream& os, CaptureDeviceBase::Status status);
