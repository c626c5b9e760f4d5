/*
 * Feeds the capture loop from a camera source that is opened lazily and replaced after failures.
 * captureFrame opens the source when there is none, reads a picture and converts it into the
 * buffer. Any flog exception on that path ends in one handler, which drops the source, so that a
 * later tick starts again with a fresh one from the factory. The failure count and the time of the
 * last failure decide how soon that happens.
 */
#include "capture/opencv_capture.h"

#include "capture/camera_source.h"
#include "codec/codec_failure.h"
#include "flog/flog.h"

// Only OpenCV's constants: its libraries stay in the video input module.
#include <opencv2/videoio.hpp>

namespace {

struct RequestedProperty {
    int id;
    const char* name; // the names under which these were always logged
    const char* field;
    int value;
};

// These are wishes only: openSource logs a refusal and goes on with whatever mode the source has.
const RequestedProperty requestedProperties[] = {
    { cv::CAP_PROP_FRAME_WIDTH, "CV_CAP_PROP_FRAME_WIDTH", "width", 640 },
    { cv::CAP_PROP_FRAME_HEIGHT, "CV_CAP_PROP_FRAME_HEIGHT", "height", 480 },
    { cv::CAP_PROP_FPS, "CV_CAP_PROP_FPS", "fps", 30 },
};

} // namespace

OpenCVCapture::OpenCVCapture(
    int deviceIndex, QSize frameSize, double scaleFactor, QSize maxFrameSize, QObject* parent, SourceFactory factory)
    : CaptureDeviceBase(frameSize, scaleFactor, maxFrameSize, parent)
    , deviceIndex_(deviceIndex)
    , factory_(std::move(factory))
{
    if (deviceIndex < 0)
        throw FLOG_EXCEPTION("deviceIndex is invalid")
            << flog::make_field("obj", *this) << flog::make_field("deviceIndex", deviceIndex);
    if (!factory_)
        factory_ = [deviceIndex] { return makeIndexedCameraSource(deviceIndex); };
    setFps(30);
    // This only arms the timer. The source is opened on the first tick, and so on the thread the
    // device has been moved to by then.
    startCapture();
}

OpenCVCapture::~OpenCVCapture() = default;

void OpenCVCapture::openSource()
{
    // The new source is stored before open() is tried; if that fails, the handler in captureFrame
    // discards it.
    capture_ = factory_();
    if (!capture_ || !capture_->open())
        throw FLOG_EXCEPTION("opencv capture device not open") << flog::make_field("deviceIndex", deviceIndex_);
    for (const auto& p : requestedProperties)
        if (!capture_->set(p.id, p.value))
            FLOG_DEBUG << "failed to set property on opencv" << flog::make_field(p.field, p.value)
                       << flog::make_field("prop", p.name) << flog::make_field("obj", *this);
}

bool OpenCVCapture::captureFrame(VideoDataConverter& buffer)
{
    // Three failures may follow each other on successive ticks. After that, ticks return quietly
    // until 1000 ms have passed since the last failure, and one more failed attempt starts the
    // wait again.
    if (!capture_ && failuresInARow_ >= quickReopens && lastFailure_.isValid()
        && lastFailure_.elapsed() < reopenBackoffMs)
        return false;
    try {
        if (!capture_)
            openSource();
        if (!capture_->isOpened())
            throw FLOG_EXCEPTION("opencv capture device not open") << flog::make_field("deviceIndex", deviceIndex_);
        CameraPicture picture;
        if (!capture_->read(picture))
            throw FLOG_EXCEPTION("opencv failed to read from device") << flog::make_field("deviceIndex", deviceIndex_);
        // An odd side would be refused by the conversion on every frame: leave the last row or column out.
        picture.size = QSize(picture.size.width() & ~1, picture.size.height() & ~1);
        buffer.update(picture);
        // Reset only after the conversion, so a camera that opens but delivers unusable pictures
        // also runs into the back-off.
        failuresInARow_ = 0;
        return true;
    } catch (const flog::exception& e) {
        // The catch adds "obj" to the record, so the throws above leave it out.
        capture_.reset();
        ++failuresInARow_;
        // Restarts the clock that the back-off test at the top reads.
        lastFailure_.start();
        FLOG_DEBUG << "cleaning up videoCapture obj due to exception" << flog::make_field("obj", *this);
        logCodecFailure(*this, e);
        emit error(QStringLiteral("FAILED TO GET FRAME FROM CAPTURE DEVICE '%1'").arg(deviceIndex_));
        return false;
    }
}
