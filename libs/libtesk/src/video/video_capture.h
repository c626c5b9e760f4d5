#pragma once

#include "video/capture_device_base.h"

#include <QObject>
#include <QRect>

// Captures the chosen video device for the own upstream. Created by QML.
// Capturing itself arrives with the capture devices; until then the object
// stays Stopped with the default capture region.
class VideoCapture : public QObject {
    Q_OBJECT
    Q_PROPERTY(CaptureDeviceBase::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QRect captureRegion READ captureRegion WRITE setCaptureRegion NOTIFY captureRegionChanged)

public:
    explicit VideoCapture(QObject* parent = nullptr);

    static void registerType();

    CaptureDeviceBase::Status status() const { return status_; }
    QRect captureRegion() const { return captureRegion_; }
    void setCaptureRegion(const QRect& region);

signals:
    void statusChanged();
    void captureRegionChanged();

private:
    CaptureDeviceBase::Status status_ = CaptureDeviceBase::Stopped;
    QRect captureRegion_;
};
