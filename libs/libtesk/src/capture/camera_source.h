#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <memory>

// One picture as a source hands it over, in OpenCV's terms (the matrix type,
// e.g. CV_8UC3 for bytes B, G, R): a view of memory the source owns, valid
// until its next read. A view rather than a cv::Mat, so that the program needs
// no OpenCV library of its own; only the video input module links it.
struct CameraPicture {
    const unsigned char* bits = nullptr;
    QSize size;
    int bytesPerLine = 0;
    int type = -1;
    // The rows lie back to back, as OpenCV's continuity flag says.
    bool continuous = false;
};

// What the camera device reads from: a real camera, a video file, a GStreamer
// pipeline or the generated pattern. Used on the capture thread only.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    // True when the source is open afterwards.
    virtual bool open() = 0;
    virtual bool isOpened() const = 0;
    // OpenCV property ids (cv::CAP_PROP_*); false when the source refuses.
    virtual bool set(int property, double value) = 0;
    // False when no frame came.
    virtual bool read(CameraPicture& picture) = 0;
};

struct CameraSourceInfo {
    QString description;
    QString uniqueName;
};

// The variable that lists virtual cameras, separated by ';': a video file, a
// GStreamer pipeline (anything with a '!') or "pattern" / "pattern:WxH".
inline constexpr const char* virtualCamerasVariable = "ZEDIVA_VIRTUAL_CAMERAS";

// The cameras of the system in the platform's order (Qt Multimedia, else the
// capture nodes among /dev/video*), then the virtual cameras of the variable.
// Main thread: Qt Multimedia's listing is not made for other threads.
QList<CameraSourceInfo> availableCameraSources();
QList<CameraSourceInfo> virtualCameraSources(const QString& variableValue);

// The source behind a listed unique name: "file:PATH", "gst:PIPELINE",
// "pattern:WxH", else a device path opened through V4L2.
std::unique_ptr<CameraSource> makeCameraSource(const QString& uniqueName);
// A V4L2 camera by its number, for a device created without a listing.
std::unique_ptr<CameraSource> makeIndexedCameraSource(int index);
