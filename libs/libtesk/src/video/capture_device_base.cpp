/*
 * Writes a capture status to a stream by name; a value outside the four enumerators falls through
 * the switch and prints Unknown.
 */
#include "video/capture_device_base.h"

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
