#pragma once

#include "capture/capture_device_base.h"
#include "types/user_input_mouse_state.h"

#include "capture_test_support.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

// What every screen capture test needs before its first device: the types
// that cross threads, the record capture, and Qt on the X server.
inline void prepareScreenCaptureTest()
{
    LogCapture::instance();
    CaptureDeviceBase::registerType();
    UserInputMouseState::registerType();
    qRegisterMetaType<QVideoFrame>();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// Pure colours and their YUV (limited range, BT.601).
struct Bar {
    QColor rgb;
    int y, u, v;
};
inline const Bar bars[] = {
    { Qt::white, 235, 128, 128 },
    { Qt::yellow, 210, 16, 146 },
    { Qt::cyan, 170, 166, 16 },
    { Qt::green, 145, 54, 34 },
    { Qt::magenta, 106, 202, 222 },
    { Qt::red, 82, 90, 240 },
    { Qt::blue, 41, 240, 110 },
    { Qt::black, 16, 128, 128 },
};

// A frameless window that paints the bars, each 40 pixels wide.
class BarsWindow : public QRasterWindow {
public:
    explicit BarsWindow(QRect geometry)
    {
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
        for (int i = 0; i < 8; ++i)
            p.fillRect(QRect(i * 40, 0, 40, height()), bars[i].rgb);
    }
};

inline bool samePlanes(const QVideoFrame& frame, const QRect& lumaRect, const Bar& bar, int tolerance)
{
    const QRect chroma(lumaRect.topLeft() / 2, lumaRect.size() / 2);
    return std::abs(planeMean(frame, 0, lumaRect) - bar.y) <= tolerance
        && std::abs(planeMean(frame, 1, chroma) - bar.u) <= tolerance
        && std::abs(planeMean(frame, 2, chroma) - bar.v) <= tolerance;
}

// XTEST on a connection of the test's own.
class FakeInput {
public:
    FakeInput()
        : display_(XOpenDisplay(nullptr))
    {
    }
    ~FakeInput()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    void moveTo(QPoint p)
    {
        XTestFakeMotionEvent(display_, -1, p.x(), p.y(), CurrentTime);
        XSync(display_, False);
    }
    // XTEST moves keep the pointer on the screen it is on when screens are
    // joined by Xinerama; a warp goes anywhere on the desktop.
    void warpTo(QPoint p)
    {
        XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, p.x(), p.y());
        XSync(display_, False);
    }
    void button(unsigned int button, bool down)
    {
        XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
        XSync(display_, False);
    }

    Display* display() const { return display_; }

private:
    Display* display_;
};

// The next frame the device delivers, or an invalid one after 10 s.
inline QVideoFrame nextFrame(CaptureDeviceBase& device)
{
    QSignalSpy frames(&device, &CaptureDeviceBase::capturedFrame);
    if (!frames.wait(10000))
        return {};
    return frames.first().at(0).value<QVideoFrame>();
}

// A solid square cursor of the server's own (XFixes reports it as a colour
// picture), to be set on a window with XDefineCursor. Freed by the caller.
inline Cursor solidCursor(Display* display, int side, QPoint hotspot)
{
    const Window root = DefaultRootWindow(display);
    const Pixmap bits = XCreatePixmap(display, root, side, side, 1);
    GC gc = XCreateGC(display, bits, 0, nullptr);
    XSetForeground(display, gc, 1);
    XFillRectangle(display, bits, gc, 0, 0, side, side);
    XFreeGC(display, gc);
    XColor red {};
    red.red = 0xffff;
    red.flags = DoRed | DoGreen | DoBlue;
    XColor white {};
    white.red = white.green = white.blue = 0xffff;
    white.flags = DoRed | DoGreen | DoBlue;
    const Cursor cursor = XCreatePixmapCursor(display, bits, bits, &red, &white, hotspot.x(), hotspot.y());
    XFreePixmap(display, bits);
    return cursor;
}

// The smallest rectangle holding every pixel of the frame's luma plane that
// is darker than the threshold, within the area.
inline QRect darkPixels(const QVideoFrame& frame, const QRect& area, int threshold)
{
    QVideoFrame copy(frame);
    if (!copy.map(QAbstractVideoBuffer::ReadOnly))
        return {};
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (copy.bits()[y * copy.width() + x] < threshold)
                found |= QRect(x, y, 1, 1);
    copy.unmap();
    return found;
}
