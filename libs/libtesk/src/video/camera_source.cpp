/*
 * Lists the cameras a user can pick and opens the one picked. Each listed source pairs a label
 * with a string that identifies it, and that string's prefix later tells makeCameraSource() which
 * kind to build: a generated pattern, a video file, a GStreamer pipeline or, without a prefix, a
 * V4L2 device. Files, pipelines and devices share one OpenCV wrapper that turns OpenCV's
 * exceptions into a plain false, so callers only check return values. A source is built closed and
 * has to be opened before frames can be read.
 */
#include "video/camera_source.h"

#include "flog/flog.h"
#include "video/pattern_camera.h"

#include <QCameraInfo>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// These prefixes are written by virtualCameraSources() and taken off again by makeCameraSource();
// both sides must use the same ones.
const QString filePrefix = QStringLiteral("file:");
const QString pipelinePrefix = QStringLiteral("gst:");
const QString patternPrefix = QStringLiteral("pattern:");
const QSize defaultPatternSize(640, 480);

// A camera, file or pipeline through OpenCV's video input with one named
// back-end, so a missing camera fails at once instead of trying every other.
class OpenCvSource : public CameraSource {
public:
    OpenCvSource(std::string name, int index, int api)
        : name_(std::move(name))
        , index_(index)
        , api_(api)
    {
    }

    bool open() override
    {
        // OpenCV reports some failures of its back-ends by throwing.
        try {
            // An empty name means the source was made from an index; otherwise the name counts and
            // the index is ignored.
            if (name_.empty())
                capture_.open(index_, api_);
            else
                capture_.open(name_, api_);
            return capture_.isOpened();
        } catch (const cv::Exception& e) {
            FLOG_DEBUG << "opencv refused to open" << flog::make_field("source", name_)
                       << flog::make_field("what", e.what());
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
    bool read(cv::Mat& frame) override
    {
        try {
            // An empty picture counts as a failed read, so a caller that gets true has pixels to
            // work with.
            return capture_.read(frame) && !frame.empty();
        } catch (const cv::Exception& e) {
            FLOG_DEBUG << "opencv failed to read" << flog::make_field("source", name_)
                       << flog::make_field("what", e.what());
            return false;
        }
    }

private:
    cv::VideoCapture capture_;
    std::string name_;
    int index_;
    int api_;
};

// The V4L2 nodes that capture video; metadata nodes of the same camera are skipped.
QList<CameraSourceInfo> videoCaptureNodes()
{
    QList<CameraSourceInfo> nodes;
    // Device nodes are neither regular files nor directories; QDir lists them only with the System
    // filter.
    QStringList names = QDir(QStringLiteral("/dev")).entryList({ QStringLiteral("video*") }, QDir::System);
    // Sorts by the number after "video", so that video10 follows video2; as plain text it would
    // come before it.
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.mid(5).toInt() < b.mid(5).toInt(); });
    for (const QString& name : qAsConst(names)) {
        const QByteArray path = QByteArrayLiteral("/dev/") + name.toLatin1();
        // Only the capabilities are queried, so read access will do; O_CLOEXEC keeps the
        // descriptor from leaking into child processes.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap {};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        // The capabilities field describes the whole device, device_caps just this node. Going by
        // the former, a camera's metadata node would pass as a capture node.
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (ok && (caps & V4L2_CAP_VIDEO_CAPTURE))
            nodes.append({ QString::fromUtf8(reinterpret_cast<const char*>(cap.card)), QString::fromLatin1(path) });
    }
    return nodes;
}

QSize parsePatternSize(const QString& text)
{
    // Takes one to four digits a side, so "320x240" matches while "10000x10" does not and yields
    // the default 640x480.
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
    const auto m = sizeRe.match(text);
    if (!m.hasMatch())
        return defaultPatternSize;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    // A side of 0 or 1 also falls back to the default: "1x480" becomes 640x480.
    return size.width() >= 2 && size.height() >= 2 ? size : defaultPatternSize;
}

} // namespace

QList<CameraSourceInfo> virtualCameraSources(const QString& variableValue)
{
    QList<CameraSourceInfo> sources;
    // The semicolon separates entries before anything else is looked at, so a pipeline or file
    // name cannot contain one.
    for (QString entry : variableValue.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        if (entry == QLatin1String("pattern") || entry.startsWith(patternPrefix)) {
            // For a bare "pattern" the prefix is longer than the entry, mid() returns an empty
            // string and the default size applies.
            const QSize size = parsePatternSize(entry.mid(patternPrefix.size()));
            const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            // The identifier is rebuilt from the parsed size, so "pattern" is listed as
            // "pattern:640x480" and label and picture agree.
            sources.append({ QStringLiteral("Pattern ") + sizeText, patternPrefix + sizeText });
        } else if (entry.contains(QLatin1Char('!'))) {
            // An exclamation mark links the elements of a GStreamer pipeline, which tells it from
            // a file name. The label is the first word: "videotestsrc ! videoconvert" shows as
            // "videotestsrc".
            sources.append({ entry.section(QLatin1Char(' '), 0, 0), pipelinePrefix + entry });
        } else {
            const QFileInfo file(entry);
            // A relative path is made absolute here, so the identifier does not depend on the
            // working directory when it is opened later.
            sources.append({ file.fileName(), filePrefix + file.absoluteFilePath() });
        }
    }
    return sources;
}

QList<CameraSourceInfo> availableCameraSources()
{
    QList<CameraSourceInfo> sources;
    const auto cameras = QCameraInfo::availableCameras();
    for (const QCameraInfo& camera : cameras)
        sources.append({ camera.description(), camera.deviceName() });
    // The scan of /dev is a fallback for when Qt reports no camera; running both would list the
    // same camera twice.
    if (sources.isEmpty())
        sources = videoCaptureNodes();
    // Virtual sources come last and are added whether or not a real camera was found.
    return sources + virtualCameraSources(qEnvironmentVariable(virtualCamerasVariable));
}

// Does not open the source or check that it exists; a wrong name shows up when open() returns
// false.
std::unique_ptr<CameraSource> makeCameraSource(const QString& uniqueName)
{
    if (uniqueName.startsWith(patternPrefix))
        return std::make_unique<PatternCamera>(parsePatternSize(uniqueName.mid(patternPrefix.size())));
    if (uniqueName.startsWith(filePrefix))
        return std::make_unique<OpenCvSource>(uniqueName.mid(filePrefix.size()).toStdString(), -1, cv::CAP_FFMPEG);
    if (uniqueName.startsWith(pipelinePrefix))
        return std::make_unique<OpenCvSource>(
            uniqueName.mid(pipelinePrefix.size()).toStdString(), -1, cv::CAP_GSTREAMER);
    // A name without a known prefix is taken as a V4L2 device path such as /dev/video0.
    return std::make_unique<OpenCvSource>(uniqueName.toStdString(), -1, cv::CAP_V4L2);
}

std::unique_ptr<CameraSource> makeIndexedCameraSource(int index)
{
    // The empty name makes open() use the index.
    return std::make_unique<OpenCvSource>(std::string(), index, cv::CAP_V4L2);
}
