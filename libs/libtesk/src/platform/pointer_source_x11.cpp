#include "platform/pointer_source_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>

PointerSourceX11::~PointerSourceX11()
{
    if (display_)
        XCloseDisplay(display_);
}

bool PointerSourceX11::connect()
{
    if (!triedToConnect_) {
        triedToConnect_ = true;
        display_ = XOpenDisplay(nullptr);
        int eventBase = 0;
        int errorBase = 0;
        hasXFixes_ = display_ && XFixesQueryExtension(display_, &eventBase, &errorBase);
    }
    return display_ != nullptr;
}

bool PointerSourceX11::query(Sample* sample)
{
    if (!connect())
        return false;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return false;
    sample->position = QPoint(rootX, rootY);
    // X numbers the middle button 2 and the right one 3.
    sample->left = mask & Button1Mask;
    sample->middle = mask & Button2Mask;
    sample->right = mask & Button3Mask;
    return true;
}

bool PointerSourceX11::cursor(Cursor* cursor)
{
    if (!connect() || !hasXFixes_)
        return false;
    XFixesCursorImage* xc = XFixesGetCursorImage(display_);
    if (!xc)
        return false;
    QImage image(xc->width, xc->height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        // The pixels are unsigned long, 64 bits here, each holding one 32-bit
        // premultiplied ARGB value: copied one by one, never reinterpreted.
        const unsigned long* src = xc->pixels;
        for (int y = 0; y < xc->height; ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = 0; x < xc->width; ++x)
                line[x] = static_cast<std::uint32_t>(*src++);
        }
    }
    cursor->serial = xc->cursor_serial;
    cursor->hotspot = QPoint(xc->xhot, xc->yhot);
    cursor->image = image;
    XFree(xc);
    return !image.isNull();
}

std::unique_ptr<PointerSource> PointerSource::create()
{
    return std::make_unique<PointerSourceX11>();
}
