#include "capture/video_input_module.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <string>
#include <type_traits>

namespace {

// A camera, file or pipeline through OpenCV's video input with one named
// back-end, so a missing camera fails at once instead of trying every other.
class OpenCvSource : public CameraSource {
public:
    OpenCvSource(std::string name, int index, int api, VideoInputLog log)
        : name_(std::move(name))
        , index_(index)
        , api_(api)
        , log_(log)
    {
    }

    bool open() override
    {
        // OpenCV reports some failures of its back-ends by throwing.
        try {
            if (name_.empty())
                capture_.open(index_, api_);
            else
                capture_.open(name_, api_);
            return capture_.isOpened();
        } catch (const cv::Exception& e) {
            log_("opencv refused to open", name_.c_str(), e.what());
            return false;
        }
    }
    bool isOpened() const override { return capture_.isOpened(); }
    bool set(int property, double value) override
    {
        // A pipeline fixes its own format; OpenCV would rebuild it with caps
        // that contradict the pipeline's and stop it for good.
        if (api_ == cv::CAP_GSTREAMER)
            return false;
        try {
            return capture_.set(property, value);
        } catch (const cv::Exception&) {
            return false;
        }
    }
    bool read(CameraPicture& picture) override
    {
        try {
            if (!capture_.read(frame_) || frame_.empty())
                return false;
            picture = { frame_.data, QSize(frame_.cols, frame_.rows), static_cast<int>(frame_.step[0]), frame_.type(),
                frame_.isContinuous() };
            return true;
        } catch (const cv::Exception& e) {
            log_("opencv failed to read", name_.c_str(), e.what());
            return false;
        }
    }

private:
    cv::VideoCapture capture_;
    // The picture handed out lives here until the next read.
    cv::Mat frame_;
    std::string name_;
    int index_;
    int api_;
    VideoInputLog log_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) CameraSource* ostrelCreateVideoInput(
    const char* name, int index, int api, VideoInputLog log)
{
    return new OpenCvSource(name, index, api, log);
}

// The loader looks the factory up by name; a change of its type must break the build, not the call.
static_assert(std::is_same_v<decltype(&ostrelCreateVideoInput), CreateVideoInput>);
