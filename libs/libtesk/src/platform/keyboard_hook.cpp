/*
 * Always builds the X11 back end and passes its ownership to the caller.
 */
#include "platform/keyboard_hook.h"

#include "platform/keyboard_hook_x11.h"

std::unique_ptr<KeyboardHook> KeyboardHook::create()
{
    return std::make_unique<KeyboardHookX11>();
}
