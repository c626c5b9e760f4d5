#pragma once

// The process's text console. The client was written for a console that a
// GUI program attaches to or allocates; on Linux stdio is inherited from the
// parent, so the system backend only answers questions and the steps that
// have no meaning here report what they would have achieved.
namespace platform {

class Console {
public:
    enum class Stream { In, Out, Err };

    virtual ~Console() = default;
    virtual bool hasConsoleWindow() = 0;
    virtual bool attachParent() = 0;
    virtual void freeConsole() = 0;
    virtual bool allocConsole() = 0;
    // Reopen one standard stream on the attached console.
    virtual bool reopen(Stream stream) = 0;

    // The backend in use: the system one unless a test installed another.
    static Console& current();
    // nullptr restores the system backend. Not thread-safe: start-up only.
    static void setCurrent(Console* console);
};

// Terminal checks with isatty; attaching and allocating do nothing.
class PosixConsole : public Console {
public:
    bool hasConsoleWindow() override;
    bool attachParent() override;
    void freeConsole() override;
    bool allocConsole() override;
    bool reopen(Stream stream) override;
};

} // namespace platform
