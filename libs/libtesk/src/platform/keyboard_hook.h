#pragma once

#include <functional>
#include <memory>

// One event of the system keyboard in the shape of a low-level keyboard hook:
// the virtual-key code, the hardware scan code (on X11 the keycode) and flags.
struct KeyboardHookEvent {
    unsigned int vkCode = 0;
    unsigned int scanCode = 0;
    unsigned int flags = 0;
};

// The system-wide keyboard source behind the global key listener. A back end
// calls the installed procedure on the installing thread, inside its event
// loop, for every key transition anywhere on the desktop. Listening is passive:
// no back end can hold a key back from the window it was meant for.
class KeyboardHook {
public:
    // Message codes of the hook procedure; back ends without a separate
    // system-key message report only KeyDown and KeyUp.
    enum Message : unsigned int {
        KeyDown = 0x100,
        KeyUp = 0x101,
        SysKeyDown = 0x104,
        SysKeyUp = 0x105,
    };

    // Error codes of the back ends, logged when an install fails.
    enum Error : int {
        NoError = 0,
        NotOnX11 = 1,
        NoDisplay = 2,
        NoXInput2 = 3,
    };

    // code 0 is an event to act on; other codes are passed by untouched.
    using Procedure = std::function<void(int code, unsigned int message, const KeyboardHookEvent& event)>;

    virtual ~KeyboardHook() = default;

    // On failure returns false and stores the back end's reason in *error.
    virtual bool install(Procedure procedure, int* error) = 0;
    virtual void uninstall() = 0;
    virtual bool installed() const = 0;

    // The back end of the running platform: X11 on the xcb platform; on any
    // other platform the X11 back end still answers, with a failing install.
    static std::unique_ptr<KeyboardHook> create();
};
