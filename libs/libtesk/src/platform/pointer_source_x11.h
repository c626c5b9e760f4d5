#pragma once

#include "platform/pointer_source.h"

typedef struct _XDisplay Display;

// The pointer of an X11 display through a connection of its own, opened on
// first use by the thread that uses it: Xlib connections must not be shared
// with the GUI thread's. Buttons come from XQueryPointer on the root window,
// the cursor picture from XFixes.
class PointerSourceX11 : public PointerSource {
public:
    PointerSourceX11() = default;
    ~PointerSourceX11() override;
    PointerSourceX11(const PointerSourceX11&) = delete;
    PointerSourceX11& operator=(const PointerSourceX11&) = delete;

    bool query(Sample* sample) override;
    bool cursor(Cursor* cursor) override;

private:
    bool connect();

    Display* display_ = nullptr;
    bool triedToConnect_ = false;
    bool hasXFixes_ = false;
};
