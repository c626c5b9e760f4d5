#pragma once

#include "capture/capture_device_base.h"

#include <QElapsedTimer>
#include <QRect>
#include <QThread>
#include <QTimer>

#include <functional>

class MouseCursorManager;
class QScreen;
class UserInputCapture;
class VideoCapture;

// Captures a whole screen, optionally with the cursor painted in, and owns the
// pointer capture of the share on its own "UserInputCaptureThread" (running
// while no cursor is painted). Created without a parent on the main thread and
// moved to its owner's "CaptureThread".
class QtScreenCapture : public CaptureDeviceBase {
    Q_OBJECT

public:
    using ScreenList = std::function<QList<QScreen*>()>;

    QtScreenCapture(
        int screenIndex, QSize frameSize, double scaleFactor, QSize maxFrameSize, VideoCapture* owner, bool drawCursor);
    ~QtScreenCapture() override;

    // Tests replace the screen list to take a screen away.
    void setScreenList(ScreenList screens);
    bool drawCursor() const { return drawCursor_; }
    MouseCursorManager* cursorManager() const { return cursorManager_; }
    UserInputCapture* inputCapture() const { return inputCapture_; }

    // The part of geometry that lies on the desktop, and where it sits in a
    // picture of geometry's size; the rest of the picture is black.
    static QRect visiblePart(const QRect& geometry, const QRect& desktop);

signals:
    void captureRegionChanged(QRect captureRegion);
    void drawCursorChanged(bool draw);
    void enableUserInputCapture(bool enable);

public slots:
    void setDrawCursor(bool draw);
    void onStatusChanged(CaptureDeviceBase::Status status);

protected:
    bool captureFrame(VideoDataConverter& buffer) override;
    virtual QRect captureGeometry(QScreen* screen);

private:
    // The picture of a rectangle in desktop coordinates, through that screen's grab.
    static QImage grabDesktop(QScreen* screen, const QRect& area);
    QImage grab(QScreen* screen, const QRect& geometry) const;

    UserInputCapture* inputCapture_;
    int screenIndex_;
    bool drawCursor_;
    MouseCursorManager* cursorManager_;
    QThread* inputThread_;
    ScreenList screens_;
};

// Captures a rectangle of the desktop that the user moves and resizes. A move
// applies at once; a new size at most about once a second (each new size makes
// the encoders start over), always the newest, with even sides.
class QtRegionCapture : public QtScreenCapture {
    Q_OBJECT

public:
    static constexpr int resizeIntervalMs = 1000;

    // The clock gives milliseconds, monotonic unless a test gives its own.
    QtRegionCapture(int screenIndex, QSize frameSize, double scaleFactor, QSize maxFrameSize, VideoCapture* owner,
        bool drawCursor, QRect captureRegion, std::function<qint64()> clock = {});

    QRect appliedRegion() const { return appliedRegion_; }
    QRect requestedRegion() const { return requestedRegion_; }
    // The delay a pending resize was given, or -1.
    int pendingApplyMs() const { return applyTimer_->isActive() ? applyTimer_->interval() : -1; }

public slots:
    void setCaptureRegion(QRect region);

protected:
    QRect captureGeometry(QScreen* screen) override;

private slots:
    void applyCaptureRegion();

private:
    QRect appliedRegion_;
    QRect requestedRegion_;
    QTimer* applyTimer_;
    qint64 lastApplyMs_ = -1; // -1: never applied
    std::function<qint64()> clock_;
};
