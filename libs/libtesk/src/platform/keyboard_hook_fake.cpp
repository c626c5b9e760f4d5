/*
 * Keeps one installed procedure for injected keys to run through, and counts successful installs
 * and the uninstalls that released a procedure.
 */
#include "platform/keyboard_hook_fake.h"

bool KeyboardHookFake::install(Procedure procedure, int* error)
{
    if (nextError_ != NoError) {
        *error = nextError_;
        // Cleared so that just one install fails; a procedure installed earlier stays in place.
        nextError_ = NoError;
        return false;
    }
    procedure_ = std::move(procedure);
    ++installs_;
    return true;
}

void KeyboardHookFake::uninstall()
{
    if (!procedure_)
        return;
    procedure_ = nullptr;
    ++uninstalls_;
}

void KeyboardHookFake::inject(unsigned int vkCode, unsigned int message, int code)
{
    if (procedure_)
        procedure_(code, message, KeyboardHookEvent { vkCode, 0, 0 });
}
