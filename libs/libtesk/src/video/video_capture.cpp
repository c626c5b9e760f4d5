/*
 * Holds the capture region that QML reads and writes, and registers the class and its status type.
 */
#include "video/video_capture.h"

#include "qml/qml_module.h"
#include "types/meta_types.h"
#include "utils/constants.h"

#include <QQmlEngine>

namespace {
// Position (100, 100), then width 600 and height 400, not a second corner.
const QRect defaultCaptureRegion(100, 100, 600, 400);
}

VideoCapture::VideoCapture(QObject* parent)
    : QObject(parent)
    , captureRegion_(defaultCaptureRegion)
{
}

void VideoCapture::setCaptureRegion(const QRect& region)
{
    // An equal region emits no signal, so bindings that write back the same value settle.
    if (region == captureRegion_)
        return;
    captureRegion_ = region;
    emit captureRegionChanged();
}

void VideoCapture::registerType()
{
    qmlRegisterType<VideoCapture>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "VideoCapture");
    registerMetaTypeOnce<CaptureDeviceBase::Status>("Status");
}
