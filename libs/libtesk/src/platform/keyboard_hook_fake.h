#pragma once

#include "platform/keyboard_hook.h"

// A keyboard source that tests drive: inject() calls the procedure at once,
// on the calling thread, as the system hook would from the event loop.
class KeyboardHookFake : public KeyboardHook {
public:
    bool install(Procedure procedure, int* error) override;
    void uninstall() override;
    bool installed() const override { return static_cast<bool>(procedure_); }

    void inject(unsigned int vkCode, unsigned int message, int code = 0);
    // The next install fails with this error; later ones succeed again.
    void failNextInstall(int error) { nextError_ = error; }
    int installs() const { return installs_; }
    int uninstalls() const { return uninstalls_; }

private:
    Procedure procedure_;
    int nextError_ = NoError;
    int installs_ = 0;
    int uninstalls_ = 0;
};
