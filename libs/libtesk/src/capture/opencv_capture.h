#pragma once

#include "capture/capture_device_base.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

class CameraSource;

// The camera device: reads one picture per tick from its camera source
// (through OpenCV), closing the source on any failure and opening it again
// later. Lives on its owner's "CaptureThread" like every capture device.
class OpenCVCapture : public CaptureDeviceBase {
    Q_OBJECT

public:
    using SourceFactory = std::function<std::unique_ptr<CameraSource>()>;

    // Without a factory the camera is opened by its V4L2 number.
    OpenCVCapture(int deviceIndex, QSize frameSize, double scaleFactor, QSize maxFrameSize, QObject* parent = nullptr,
        SourceFactory factory = {});
    ~OpenCVCapture() override;

    // After this many failures in a row, opening is tried at most once per
    // reopenBackoffMs: a missing camera would otherwise log on every tick.
    static constexpr int quickReopens = 3;
    static constexpr int reopenBackoffMs = 1000;

protected:
    bool captureFrame(VideoDataConverter& buffer) override;

private:
    void openSource();

    int deviceIndex_;
    SourceFactory factory_;
    std::unique_ptr<CameraSource> capture_;
    int failuresInARow_ = 0;
    QElapsedTimer lastFailure_;
};
