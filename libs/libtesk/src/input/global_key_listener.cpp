/*
 * Turns the raw events of a system-wide keyboard hook into one keyDown and one keyUp signal per
 * press of a registered key. Each event goes from hookProcedure, which translates its virtual-key
 * code, to onKeyEvent, which filters it by the registered and the held keys. Registrations are
 * counted per key, and the hook is installed only on demand: the first registration starts it and
 * removing the last one stops it. The hook's callback holds a plain pointer to the listener, so
 * the hook must be gone before the listener is.
 */
#include "input/global_key_listener.h"

#include "flog/flog.h"
#include "types/meta_types.h"

#include <array>

// Points to the listener constructed last. Destroying that one leaves null, even if an earlier
// listener still exists.
GlobalKeyListener* GlobalKeyListener::instance_ = nullptr;

namespace {

// Virtual-key codes to Qt keys. Only the entries of supported keys have an
// effect; the others follow the usual mapping so that the table reads whole.
std::array<Qt::Key, 256> makeKeyTable()
{
    std::array<Qt::Key, 256> table;
    // A std::array of enums starts uninitialised. Codes without an entry must read as unknown,
    // since hookProcedure drops events by that value.
    table.fill(Qt::Key_unknown);
    // The index is not checked, so a code passed here must be below 256. The key is an int because
    // an enum value plus an offset is one.
    auto set = [&table](unsigned int vk, int key) { table[vk] = static_cast<Qt::Key>(key); };
    for (unsigned int i = 0; i < 10; ++i) {
        set(0x30 + i, Qt::Key_0 + static_cast<int>(i));
        // The keypad digits count as the digits themselves.
        set(0x60 + i, Qt::Key_0 + static_cast<int>(i));
    }
    // Relies on Qt numbering the letters without gaps, as the codes are: 0x41 + 2 gives Qt::Key_C.
    for (unsigned int i = 0; i < 26; ++i)
        set(0x41 + i, Qt::Key_A + static_cast<int>(i));
    // Runs from 0x70 for F1 to 0x87 for F24.
    for (unsigned int i = 0; i < 24; ++i)
        set(0x70 + i, Qt::Key_F1 + static_cast<int>(i));
    // Left and right modifiers share one key, so they share one held entry.
    for (unsigned int vk : { 0x10u, 0xA0u, 0xA1u })
        set(vk, Qt::Key_Shift);
    for (unsigned int vk : { 0x11u, 0xA2u, 0xA3u })
        set(vk, Qt::Key_Control);
    for (unsigned int vk : { 0x12u, 0xA4u, 0xA5u })
        set(vk, Qt::Key_Alt);
    set(0x5B, Qt::Key_Meta);
    set(0x5C, Qt::Key_Meta);
    set(0x08, Qt::Key_Backspace);
    set(0x09, Qt::Key_Tab);
    set(0x0C, Qt::Key_Clear);
    set(0x0D, Qt::Key_Return);
    set(0x13, Qt::Key_Pause);
    set(0x14, Qt::Key_CapsLock);
    set(0x1B, Qt::Key_Escape);
    set(0x20, Qt::Key_Space);
    set(0x21, Qt::Key_PageUp);
    set(0x22, Qt::Key_PageDown);
    set(0x23, Qt::Key_End);
    set(0x24, Qt::Key_Home);
    set(0x25, Qt::Key_Left);
    set(0x26, Qt::Key_Up);
    set(0x27, Qt::Key_Right);
    set(0x28, Qt::Key_Down);
    set(0x29, Qt::Key_Select);
    set(0x2A, Qt::Key_Printer);
    set(0x2B, Qt::Key_Execute);
    set(0x2C, Qt::Key_Print);
    set(0x2D, Qt::Key_Insert);
    set(0x2E, Qt::Key_Delete);
    set(0x2F, Qt::Key_Help);
    set(0x5D, Qt::Key_Menu);
    set(0x5F, Qt::Key_Sleep);
    set(0x6A, Qt::Key_Asterisk);
    set(0x6B, Qt::Key_Plus);
    set(0x6C, Qt::Key_Comma);
    set(0x6D, Qt::Key_Minus);
    set(0x6E, Qt::Key_Period);
    set(0x6F, Qt::Key_Slash);
    set(0x90, Qt::Key_NumLock);
    set(0x91, Qt::Key_ScrollLock);
    set(0xA6, Qt::Key_Back);
    set(0xA7, Qt::Key_Forward);
    set(0xA8, Qt::Key_Refresh);
    set(0xA9, Qt::Key_Stop);
    set(0xAA, Qt::Key_Search);
    set(0xAB, Qt::Key_Favorites);
    set(0xAC, Qt::Key_HomePage);
    set(0xAD, Qt::Key_VolumeMute);
    set(0xAE, Qt::Key_VolumeDown);
    set(0xAF, Qt::Key_VolumeUp);
    set(0xB0, Qt::Key_MediaNext);
    set(0xB1, Qt::Key_MediaPrevious);
    set(0xB2, Qt::Key_MediaStop);
    set(0xB3, Qt::Key_MediaTogglePlayPause);
    set(0xB4, Qt::Key_LaunchMail);
    set(0xB5, Qt::Key_LaunchMedia);
    set(0xB6, Qt::Key_Launch0);
    set(0xB7, Qt::Key_Launch1);
    // No code gives Qt::Key_AltGr: the AltGr key arrives as right Alt.
    return table;
}

} // namespace

GlobalKeyListener::GlobalKeyListener()
    : GlobalKeyListener(KeyboardHook::create())
{
}

// Takes over the hook, which must not be null: start() and stop() use it unchecked. Nothing is
// installed until a key is registered.
GlobalKeyListener::GlobalKeyListener(std::unique_ptr<KeyboardHook> hook)
    : hook_(std::move(hook))
{
    // The combination listeners receive keyDown and keyUp queued.
    registerMetaTypeOnce<Qt::Key>("Qt::Key");
    instance_ = this;
}

GlobalKeyListener::~GlobalKeyListener()
{
    // Cleared first, so that nothing reaches a listener that is going away.
    if (instance_ == this)
        instance_ = nullptr;
    registeredKeys_.clear();
    heldKeys_.clear();
    // The callback given to the hook captured this; it has to be removed while the members it uses
    // still exist.
    stop();
}

// Built once, on the first call. registerKey refuses a key outside this list and unregisterKey
// ignores it, so the two stay in step.
const QList<int>& GlobalKeyListener::supportedKeys()
{
    static const QList<int> keys = [] {
        QList<int> list;
        for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
            list << k;
        for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
            list << k;
        list << Qt::Key_Shift << Qt::Key_Control << Qt::Key_Alt << Qt::Key_Meta << Qt::Key_Escape << Qt::Key_Space
             << Qt::Key_Tab << Qt::Key_Up << Qt::Key_Down << Qt::Key_Left << Qt::Key_Right << Qt::Key_AltGr;
        return list;
    }();
    return keys;
}

Qt::Key GlobalKeyListener::keyForVirtualKey(unsigned int vkCode)
{
    static const std::array<Qt::Key, 256> table = makeKeyTable();
    // The bound keeps a code of 256 or more from reading past the table.
    return vkCode < table.size() ? table[vkCode] : Qt::Key_unknown;
}

// True means the key is supported and counted, not that the hook is running; a failed installation
// shows in the status alone.
bool GlobalKeyListener::registerKey(int key)
{
    if (!supportedKeys().contains(key))
        return false;
    ++registeredKeys_[key];
    // After a failure the status is InstallFailed, so later registrations do not try again and log
    // the same error each time.
    if (status_ == NotInstalled)
        start();
    return true;
}

bool GlobalKeyListener::registerKey(Qt::Key key)
{
    return registerKey(static_cast<int>(key));
}

// Gives back one registration. A key registered twice survives the first call with a count of 1
// and goes with the second.
void GlobalKeyListener::unregisterKey(int key)
{
    if (!supportedKeys().contains(key))
        return;
    const int count = registeredKeys_.value(key, 0);
    if (count <= 1) {
        registeredKeys_.remove(key);
        // A key still down is forgotten without a keyUp. Left in the set, it would swallow the
        // first keyDown after a new registration.
        heldKeys_.remove(key);
        if (registeredKeys_.isEmpty())
            stop();
    } else {
        registeredKeys_[key] = count - 1;
    }
}

void GlobalKeyListener::unregisterKey(Qt::Key key)
{
    unregisterKey(static_cast<int>(key));
}

// Drops every key whatever its count, so the other users of a shared key lose it too, and no keyUp
// is sent for held ones.
void GlobalKeyListener::unregisterAllKeys()
{
    registeredKeys_.clear();
    heldKeys_.clear();
    stop();
}

// Reduces the event stream to changes of state. Auto-repeat sends down, down, down, up, and
// listeners get one keyDown and one keyUp. A release without a recorded press, as when the key was
// already down at registration, is silent. With both Shift keys down, the first release ends the
// shared entry.
void GlobalKeyListener::onKeyEvent(Qt::Key key, bool isKeyDown)
{
    if (!registeredKeys_.contains(key))
        return;
    if (!heldKeys_.contains(key)) {
        if (isKeyDown) {
            // The set changes before the signal goes out, so that a directly connected slot that
            // calls back in finds the new state.
            heldKeys_.insert(key);
            emit keyDown(key);
        }
    } else if (!isKeyDown) {
        heldKeys_.remove(key);
        emit keyUp(key);
    }
}

// Does nothing while the hook is in place, so the callback is not installed twice.
void GlobalKeyListener::start()
{
    if (hook_->installed())
        return;
    int error = KeyboardHook::NoError;
    const bool ok = hook_->install(
        [this](int code, unsigned int message, const KeyboardHookEvent& event) { hookProcedure(code, message, event); },
        &error);
    if (ok) {
        status_ = Installed;
        return;
    }
    FLOG_ERROR << "Could not SetWindowsHookEx() Keyboard events." << flog::make_field("obj", *this)
               << flog::make_field("error", error);
    status_ = InstallFailed;
}

void GlobalKeyListener::stop()
{
    // With no hook in place the status stays as it is, so an InstallFailed is kept.
    if (!hook_->installed())
        return;
    hook_->uninstall();
    status_ = NotInstalled;
}

void GlobalKeyListener::hookProcedure(int code, unsigned int message, const KeyboardHookEvent& event)
{
    // Nothing to pass on afterwards: the keyboard sources only listen, so
    // every key still reaches the window it was typed into.
    if (code != 0 || event.vkCode > 255)
        return;
    // Filters out codes without a Qt key here; whether anyone registered the key is left to
    // onKeyEvent.
    const Qt::Key key = keyForVirtualKey(event.vkCode);
    if (key == Qt::Key_unknown)
        return;
    switch (message) {
    case KeyboardHook::KeyDown:
    // Windows reports keys pressed while Alt is held as system keys; without these cases,
    // combinations with Alt would go unnoticed.
    case KeyboardHook::SysKeyDown:
        onKeyEvent(key, true);
        break;
    case KeyboardHook::KeyUp:
    case KeyboardHook::SysKeyUp:
        onKeyEvent(key, false);
        break;
    default:
        break;
    }
}

// Writes the address, which is enough to tell listeners apart in the log entry from start().
std::ostream& operator<<(std::ostream& os, const GlobalKeyListener& listener)
{
    return os << static_cast<const void*>(&listener);
}
