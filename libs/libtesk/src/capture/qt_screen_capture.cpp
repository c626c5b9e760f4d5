/*
 * Grabs a screen or a freely placed desktop rectangle on each tick and can paint the cursor into
 * it. captureFrame takes the area from the virtual captureGeometry, which is how the region device
 * reuses the whole path from grab to conversion. A UserInputCapture on its own thread reports the
 * mouse to the owner; the device steers it by signals alone. The region device also spaces out
 * changes of size, while pure moves take effect at once.
 */
#include "capture/qt_screen_capture.h"

#include "capture/mouse_cursor_manager.h"
#include "capture/video_capture.h"
#include "codec/codec_failure.h"
#include "flog/flog.h"
#include "input/user_input_capture.h"
#include "utils/time_text.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace {

// The converter reads these directly; anything else (RGB16 of a 16-bit
// display) is turned into RGB32 first.
bool convertibleAsIs(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QtScreenCapture::QtScreenCapture(
    int screenIndex, QSize frameSize, double scaleFactor, QSize maxFrameSize, VideoCapture* owner, bool drawCursor)
    : CaptureDeviceBase(frameSize, scaleFactor, maxFrameSize, nullptr)
    , inputCapture_(new UserInputCapture)
    , screenIndex_(screenIndex)
    , drawCursor_(drawCursor)
    , cursorManager_(new MouseCursorManager(this))
    , inputThread_(new QThread(this))
    , screens_([] { return QGuiApplication::screens(); })
{
    // The destructor does not run when a constructor throws, and inputCapture_ has no parent, so
    // it is deleted by hand. The other helpers are children of this object and go with it.
    if (screenIndex < 0 || screenIndex >= QGuiApplication::screens().size()) {
        delete inputCapture_;
        throw FLOG_EXCEPTION("invalid screen index")
            << flog::make_field("obj", *this) << flog::make_field("screenIndex", screenIndex);
    }
    // Mouse states go straight to the owner without passing through this device.
    if (owner)
        connect(inputCapture_, &UserInputCapture::newMouseState, owner, &VideoCapture::mouseStateOut);
    else
        FLOG_WARNING << "QtScreenCapture created without passing a parent." << flog::make_field("obj", *this);
    inputThread_->setObjectName(QStringLiteral("UserInputCaptureThread"));
    inputThread_->start(QThread::InheritPriority);
    // Possible only because inputCapture_ has no parent: Qt refuses to move an object that has
    // one.
    inputCapture_->moveToThread(inputThread_);
    connect(this, &CaptureDeviceBase::statusChanged, this, &QtScreenCapture::onStatusChanged);
    // The object belongs to the input thread, so it is deleted there as the thread finishes.
    connect(inputThread_, &QThread::finished, inputCapture_, &QObject::deleteLater);
    // Sender and receiver live on different threads, so these signals are queued and the calls run
    // on the input thread.
    connect(this, &QtScreenCapture::captureRegionChanged, inputCapture_, &UserInputCapture::setCaptureRegion);
    connect(this, &QtScreenCapture::enableUserInputCapture, inputCapture_, &UserInputCapture::enable);
    startCapture();
}

QtScreenCapture::~QtScreenCapture()
{
    // The thread must have ended before the QThread, a child of this object, is destroyed;
    // destroying a running one aborts the program.
    inputThread_->quit();
    inputThread_->wait();
}

void QtScreenCapture::setScreenList(ScreenList screens)
{
    // captureFrame asks this function for the list on every tick, so a replacement counts from the
    // next one.
    screens_ = std::move(screens);
}

void QtScreenCapture::setDrawCursor(bool draw)
{
    if (draw == drawCursor_)
        return;
    drawCursor_ = draw;
    emit drawCursorChanged(drawCursor_);
    // While capturing, painting the cursor and reporting the mouse exclude each other: turning one
    // on turns the other off.
    emit enableUserInputCapture(!(drawCursor_ && status() == Capturing));
}

void QtScreenCapture::onStatusChanged(CaptureDeviceBase::Status status)
{
    if (status == Capturing && !drawCursor_)
        emit enableUserInputCapture(true);
    else if (status == Stopped)
        emit enableUserInputCapture(false);
}

QRect QtScreenCapture::captureGeometry(QScreen* screen)
{
    // A null screen gives an empty rectangle, which captureFrame treats as a failed grab.
    return screen ? screen->geometry() : QRect();
}

QRect QtScreenCapture::visiblePart(const QRect& geometry, const QRect& desktop)
{
    return geometry.intersected(desktop);
}

QImage QtScreenCapture::grabDesktop(QScreen* screen, const QRect& area)
{
    // A grab of window 0 counts from the grabbing screen's own top-left
    // corner, not the desktop's: without this, a screen right of the first
    // one would be grabbed from past its right edge.
    const QRect local = area.translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
}

QImage QtScreenCapture::grab(QScreen* screen, const QRect& geometry) const
{
    const QRect visible = visiblePart(geometry, screen->virtualGeometry());
    if (visible == geometry)
        return grabDesktop(screen, geometry);
    // X11 grabs nothing at all for a rectangle that leaves the root window.
    QImage image(geometry.size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Whatever lies outside the desktop stays black; a region wholly outside gives an entirely
    // black picture.
    image.fill(Qt::black);
    if (!visible.isEmpty()) {
        const QImage part = grabDesktop(screen, visible);
        // The null image is passed on, so that captureFrame reports the failure instead of sending
        // a black picture.
        if (part.isNull())
            return part;
        QPainter painter(&image);
        // Puts the part where it belongs in the region: with the region starting at x = -100 and
        // the desktop at 0, it is drawn 100 pixels in from the left.
        painter.drawImage(visible.topLeft() - geometry.topLeft(), part);
    }
    return image;
}

bool QtScreenCapture::captureFrame(VideoDataConverter& buffer)
{
    // Fetched anew each time, because screens can come and go while capturing.
    const QList<QScreen*> screens = screens_();
    if (screenIndex_ < 0 || screenIndex_ >= screens.size()) {
        FLOG_ERROR << "invalid screen index" << flog::make_field("obj", *this)
                   << flog::make_field("screenIndex", screenIndex_)
                   << flog::make_field("func", "QtScreenCapture::captureFrame");
        // Stops the timer from within its own tick; performCapture checks for this before it sets
        // the next interval.
        stopCapture();
        return false;
    }
    QScreen* screen = screens.at(screenIndex_);
    const QRect geometry = captureGeometry(screen);
    QImage image = geometry.isEmpty() ? QImage() : grab(screen, geometry);
    if (image.isNull()) {
        FLOG_ERROR << "captured image is null" << flog::make_field("obj", *this)
                   << flog::make_field("geometry", geometry) << flog::make_field("screenIndex", screenIndex_);
        // Only this tick is lost; the timer keeps running and the next one tries again.
        return false;
    }
    if (!convertibleAsIs(image.format()))
        image = image.convertToFormat(QImage::Format_RGB32);
    QPoint pointer;
    if (drawCursor_ && cursorManager_->pointerPosition(&pointer) && geometry.contains(pointer)) {
        // A region can span several screens, so the cursor is scaled for the screen the pointer is
        // on, not the one that grabs.
        QScreen* pointerScreen = screen;
        for (QScreen* s : screens)
            if (s->geometry().contains(pointer)) {
                pointerScreen = s;
                break;
            }
        cursorManager_->drawCursor(image, pointer - geometry.topLeft(), pointerScreen);
    }
    try {
        // An odd side (an odd screen, a fractional scale) would be refused on
        // every tick: leave out the last column or row, without a copy.
        const QImage even(
            image.constBits(), image.width() & ~1, image.height() & ~1, image.bytesPerLine(), image.format());
        // The view borrows the pixels of image, which must therefore stay alive and unchanged
        // until update returns.
        buffer.update(even);
    } catch (const flog::exception& e) {
        logCodecFailure(*this, e);
        return false;
    }
    return true;
}

QtRegionCapture::QtRegionCapture(int screenIndex, QSize frameSize, double scaleFactor, QSize maxFrameSize,
    VideoCapture* owner, bool drawCursor, QRect captureRegion, std::function<qint64()> clock)
    : QtScreenCapture(screenIndex, frameSize, scaleFactor, maxFrameSize, owner, drawCursor)
    , applyTimer_(new QTimer(this))
    , clock_(std::move(clock))
{
    if (!clock_)
        clock_ = utils::monotonicMs;
    applyTimer_->setSingleShot(true);
    connect(applyTimer_, &QTimer::timeout, this, &QtRegionCapture::applyCaptureRegion);
    // The base constructor has already started the timer, but no tick can run before control
    // returns to an event loop, so the region is in place by then.
    setCaptureRegion(captureRegion);
}

void QtRegionCapture::setCaptureRegion(QRect region)
{
    // Repeated requests and regions of 0x0 are dropped, which leaves the last region in force.
    if (region == requestedRegion_ || (region.width() == 0 && region.height() == 0))
        return;
    requestedRegion_ = region;
    if (region.size() != appliedRegion_.size()) {
        // The pending timer will pick up this request, since it applies whatever requestedRegion_
        // holds when it fires.
        if (applyTimer_->isActive())
            return;
        // A negative lastApplyMs_ means nothing was applied yet and counts as a full interval gone
        // by, so the first region does not wait.
        const qint64 since = lastApplyMs_ < 0 ? resizeIntervalMs + 1 : clock_() - lastApplyMs_;
        // A clock that went back is no reason to wait longer than the interval.
        if (since >= 0 && since <= resizeIntervalMs) {
            // Waits only for the rest of the interval, counted from the last change applied.
            applyTimer_->start(static_cast<int>(resizeIntervalMs - since));
            return;
        }
    }
    applyCaptureRegion();
}

void QtRegionCapture::applyCaptureRegion()
{
    // A direct call may overtake a waiting timer. It applies the newest request, so the timer has
    // nothing left to do.
    applyTimer_->stop();
    // The corner stays and odd sides lose one pixel: 641x361 becomes 640x360.
    appliedRegion_
        = QRect(requestedRegion_.topLeft(), QSize(requestedRegion_.width() & ~1, requestedRegion_.height() & ~1));
    // Moves set this too, so a resize soon after a move also waits.
    lastApplyMs_ = clock_();
    emit captureRegionChanged(appliedRegion_);
}

QRect QtRegionCapture::captureGeometry(QScreen*)
{
    // The screen does not matter for the area; it only serves as the one that does the grabbing.
    return appliedRegion_;
}
