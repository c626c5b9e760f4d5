#pragma once

#include <QObject>

#include <ostream>

// Base of the capture devices (camera, screen, region). For now it only
// carries the capture status that the video capture object reports.
class CaptureDeviceBase : public QObject {
    Q_OBJECT

public:
    enum Status { Stopped = 0, Starting = 1, Capturing = 2, Error = 3 };
    Q_ENUM(Status)

    using QObject::QObject;
};

std::ostream& operator<<(std::ostream& os, CaptureDeviceBase::Status status);
