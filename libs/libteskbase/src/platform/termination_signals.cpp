/*
 * Carries SIGTERM and SIGINT out of the signal handler and into the Qt event loop. The handler
 * writes one byte to a socket pair, a notifier on the other end wakes readPipe, and that emits
 * received. The pair is shared through a file-level array, so it must exist before the handlers
 * are set and outlive them.
 */
#include "platform/termination_signals.h"

#include "flog/flog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// At file level because a signal handler is given nothing but the signal number.
int pipeFds[2] = { -1, -1 };

void onSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    // Only async-signal-safe calls here; a full pipe drops a repeated signal.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
        FLOG_ERROR << "cannot watch termination signals" << flog::make_field("error", std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    setHandler(SIGTERM, onSignal);
    setHandler(SIGINT, onSignal);
}

TerminationSignals::~TerminationSignals()
{
    // Without a notifier the setup failed before any handler was set, so there is nothing to undo.
    if (!notifier_)
        return;
    // The handlers go first, so that no later signal writes to a closed descriptor.
    setHandler(SIGTERM, SIG_DFL);
    setHandler(SIGINT, SIG_DFL);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void TerminationSignals::readPipe()
{
    char byte = 0;
    // Drains all waiting bytes, one signal each: SIGTERM arrives as 15. The non-blocking socket
    // ends the loop when it is empty.
    while (::read(pipeFds[0], &byte, 1) == 1)
        emit received(static_cast<unsigned char>(byte));
}
