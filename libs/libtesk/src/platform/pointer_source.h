#pragma once

#include <QImage>
#include <QPoint>

#include <memory>

// The system pointer as the screen share needs it: where it is, which
// buttons are down, and the picture of the current cursor. Each instance
// belongs to the one thread that calls it (the capture thread for the cursor
// overlay, the pointer capture's thread for the samples).
class PointerSource {
public:
    struct Sample {
        QPoint position; // desktop pixels
        bool left = false;
        bool right = false;
        bool middle = false;
    };

    struct Cursor {
        unsigned long serial = 0; // changes whenever the cursor's picture changes
        QPoint hotspot;
        QImage image; // ARGB32 premultiplied
    };

    virtual ~PointerSource() = default;

    // False when the pointer cannot be read (no display).
    virtual bool query(Sample* sample) = 0;
    // False when there is no cursor picture to draw (no display, no XFixes).
    virtual bool cursor(Cursor* cursor) = 0;

    // The X11 source; without a reachable display every call fails.
    static std::unique_ptr<PointerSource> create();
};
