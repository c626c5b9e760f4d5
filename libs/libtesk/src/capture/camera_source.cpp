/*
 * Lists the cameras a user can choose and opens the chosen one. Each listed source carries a
 * unique name whose prefix tells its kind, and makeCameraSource reads that prefix back to pick the
 * backend; a name without one is taken as a V4L2 device. Patterns are made in this library, while
 * devices, files and pipelines go through a module that is looked up at run time, on the first
 * such request.
 */
#include "capture/camera_source.h"

#include "capture/pattern_camera.h"
#include "capture/video_input_module.h"
#include "flog/flog.h"

#include <QCameraInfo>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QRegularExpression>

#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// virtualCameraSources writes these prefixes and makeCameraSource strips them, so both must use
// the same constants.
const QString filePrefix = QStringLiteral("file:");
const QString pipelinePrefix = QStringLiteral("gst:");
const QString patternPrefix = QStringLiteral("pattern:");
const QSize defaultPatternSize(640, 480);

void logVideoInputFailure(const char* message, const char* source, const char* what)
{
    FLOG_DEBUG << message << flog::make_field("source", QString::fromUtf8(source))
               << flog::make_field("what", QString::fromUtf8(what));
}

// Beside the program first (an installed client), then where the build left
// it (the client and the tests run from the build tree).
CreateVideoInput loadVideoInputModule()
{
    const QStringList candidates { QCoreApplication::applicationDirPath() + QLatin1Char('/') + videoInputModuleName,
        QStringLiteral(OSTREL_VIDEOIO_BUILD_DIR "/") + videoInputModuleName };
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        // Destroying a QLibrary does not unload it, so the returned function stays valid after
        // `module` goes out of scope. resolve() loads the file itself and gives null if that fails
        // or the symbol is absent; the next candidate is then tried.
        QLibrary module(path);
        if (auto create = reinterpret_cast<CreateVideoInput>(module.resolve(createVideoInputSymbol))) {
            FLOG_INFO << "loaded the video input module" << flog::make_field("path", path);
            return create;
        }
        FLOG_WARNING << "video input module unusable" << flog::make_field("path", path)
                     << flog::make_field("error", module.errorString());
    }
    FLOG_WARNING << "no video input module: cameras, video files and pipelines cannot be opened"
                 << flog::make_field("searched", candidates.join(QLatin1Char(',')));
    return nullptr;
}

// Null when the module is missing; the capture device then fails to open, as
// with a camera that is not there.
std::unique_ptr<CameraSource> makeVideoInput(const std::string& name, int index, int api)
{
    // Loaded once, by whichever capture thread comes first; the module stays
    // loaded for the life of the process.
    static const CreateVideoInput create = loadVideoInputModule();
    // A null `create` is kept as well: after a failed search the module is not looked for again
    // until the process restarts. The returned object belongs to the caller.
    return std::unique_ptr<CameraSource>(create ? create(name.c_str(), index, api, &logVideoInputFailure) : nullptr);
}

// The V4L2 nodes that capture video; metadata nodes of the same camera are skipped.
QList<CameraSourceInfo> videoCaptureNodes()
{
    QList<CameraSourceInfo> nodes;
    // Device nodes are not regular files, so entryList leaves them out unless QDir::System is
    // given.
    QStringList names = QDir(QStringLiteral("/dev")).entryList({ QStringLiteral("video*") }, QDir::System);
    // Sorted by the number after "video", since by text video10 would come before video2.
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.mid(5).toInt() < b.mid(5).toInt(); });
    for (const QString& name : qAsConst(names)) {
        const QByteArray path = QByteArrayLiteral("/dev/") + name.toLatin1();
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap {};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        // `capabilities` covers the whole physical device, so a metadata node may report video
        // capture there too. `device_caps` describes just the opened node, but is filled in only
        // when V4L2_CAP_DEVICE_CAPS is set.
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (ok && (caps & V4L2_CAP_VIDEO_CAPTURE))
            nodes.append({ QString::fromUtf8(reinterpret_cast<const char*>(cap.card)), QString::fromLatin1(path) });
    }
    return nodes;
}

QSize parsePatternSize(const QString& text)
{
    // One to four digits a side keep toInt() in range: "1280x720" is taken, while "12800x720"
    // falls back to 640x480.
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
    const auto m = sizeRe.match(text);
    if (!m.hasMatch())
        return defaultPatternSize;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    // A side of 0 or 1 also gives the default, so "1x480" becomes 640x480.
    return size.width() >= 2 && size.height() >= 2 ? size : defaultPatternSize;
}

} // namespace

QList<CameraSourceInfo> virtualCameraSources(const QString& variableValue)
{
    QList<CameraSourceInfo> sources;
    for (QString entry : variableValue.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.isEmpty())
            continue;
        if (entry == QLatin1String("pattern") || entry.startsWith(patternPrefix)) {
            // For a bare "pattern" mid() starts past the end and yields an empty text, hence
            // 640x480. The name is rebuilt from the parsed size, so an unreadable size is stored
            // as "pattern:640x480" and opens just as it was listed.
            const QSize size = parsePatternSize(entry.mid(patternPrefix.size()));
            const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            sources.append({ QStringLiteral("Pattern ") + sizeText, patternPrefix + sizeText });
        } else if (entry.contains(QLatin1Char('!'))) {
            // An exclamation mark links the elements of a GStreamer pipeline, so a file path
            // containing one is taken for a pipeline too. The shown name is the text before the
            // first space: "videotestsrc ! videoconvert" is listed as "videotestsrc".
            sources.append({ entry.section(QLatin1Char(' '), 0, 0), pipelinePrefix + entry });
        } else {
            const QFileInfo file(entry);
            // The absolute path keeps the name usable if the working directory changes later.
            // Whether the file exists is not checked here.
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
    // The nodes are scanned only when Qt reports no camera, so no device is listed twice.
    if (sources.isEmpty())
        sources = videoCaptureNodes();
    return sources + virtualCameraSources(qEnvironmentVariable(virtualCamerasVariable));
}

std::unique_ptr<CameraSource> makeCameraSource(const QString& uniqueName)
{
    if (uniqueName.startsWith(patternPrefix))
        return std::make_unique<PatternCamera>(parsePatternSize(uniqueName.mid(patternPrefix.size())));
    if (uniqueName.startsWith(filePrefix))
        return makeVideoInput(uniqueName.mid(filePrefix.size()).toStdString(), -1, cv::CAP_FFMPEG);
    if (uniqueName.startsWith(pipelinePrefix))
        return makeVideoInput(uniqueName.mid(pipelinePrefix.size()).toStdString(), -1, cv::CAP_GSTREAMER);
    // An index of -1 goes with a source given by name; makeIndexedCameraSource does the reverse
    // and passes an empty name.
    return makeVideoInput(uniqueName.toStdString(), -1, cv::CAP_V4L2);
}

std::unique_ptr<CameraSource> makeIndexedCameraSource(int index)
{
    return makeVideoInput(std::string(), index, cv::CAP_V4L2);
}
