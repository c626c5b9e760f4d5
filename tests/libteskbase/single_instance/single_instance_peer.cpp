// A process that takes part in the single-instance protocol for the tests, driven by its arguments:
//   listen <key> [delayStartMs]  become the master (exit 3 if not), print "master", start the
//                                listener after the delay (or when stdin gives the line "start"),
//                                print "listening", then one line "link:<hex of the UTF-8 text>" per
//                                newWrite; ends when stdin closes, and resigns (prints "resigned")
//                                when stdin gives the line "resign".
//   send <key> [text]            expects to be a slave (exit 3 if not): hands the text over and
//                                ends with 0, ends with 254 without a text, with 255 when the
//                                hand-over fails.
//   any <key> <text> [slaveDelayMs] [masterDelayMs]
//                                as the client does: a slave prints "slave", waits slaveDelayMs (a
//                                client loading its settings), hands the text over and prints
//                                "taken" (ending with 0) or "not taken" (254 and
//                                "tr_link_not_taken"); when the master is ending without it, it
//                                takes the master's place (254 and "tr_app_not_responding" when that
//                                master does not end in time). A master prints "own:<hex>" for its
//                                own text and listens after masterDelayMs (a client loading its
//                                interface).
// PEER_HANDOVER_MS and PEER_ENDING_MS shorten the waits of MasterSlaveTimings.
//   lock <name> [dir]            takes the application-running lock, prints "locked" and holds it
//                                until stdin closes; 254 when already running, 255 on other errors.
//   plant <dir> <key>            plays another local user who made the single-instance files of
//                                <key> in <dir> first, open to everybody (mode 0666): holds the
//                                owner lock, prints "planted", then takes every text written there
//                                as a master does, printing "link:<hex>", until stdin closes.
// Exit codes follow the client: 254 for "already running" (-2), 255 for other failures (-1).
// The log records go to stdout (errors to stderr) among these lines, as the client writes them.
#include "flog/flog.h"
#include "flog/stdout_hook.h"
#include "platform/app_running_lock.h"
#include "single_instance/master_slave.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void quitWhenStdinCloses(QCoreApplication& app, MasterSlave* ms = nullptr)
{
    auto* n = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &app, [&app, n, ms] {
        char buf[64];
        const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        if (got <= 0) {
            n->setEnabled(false);
            app.quit();
        } else if (ms && QByteArray(buf, int(got)).contains("resign")) {
            ms->resign();
            say("resigned");
        } else if (ms && QByteArray(buf, int(got)).contains("start")) {
            ms->start();
            say("listening");
        }
    });
}

MasterSlaveTimings timingsFromEnvironment()
{
    MasterSlaveTimings timings;
    bool ok = false;
    const int handOver = qEnvironmentVariableIntValue("PEER_HANDOVER_MS", &ok);
    if (ok)
        timings.handOverMs = handOver;
    const int ending = qEnvironmentVariableIntValue("PEER_ENDING_MS", &ok);
    if (ok)
        timings.endingMasterMs = ending;
    return timings;
}

int listen(QCoreApplication& app, MasterSlave& ms, int delayMs)
{
    say("master");
    QObject::connect(&ms, &MasterSlave::newWrite, [](const QString& text) { say("link:" + text.toUtf8().toHex()); });
    QTimer::singleShot(delayMs, &ms, [&ms] {
        ms.start();
        say("listening");
    });
    quitWhenStdinCloses(app, &ms);
    return app.exec();
}

int any(QCoreApplication& app, MasterSlave& ms, const QString& text, int slaveDelayMs, int masterDelayMs)
{
    if (!ms.master()) {
        say("slave");
        // A client between its start and its hand-over, loading its settings.
        QThread::msleep(ulong(slaveDelayMs));
    }
    while (!ms.master()) {
        if (ms.endingMasterHung()) {
            std::fputs("tr_app_not_responding\n", stderr);
            return 254;
        }
        try {
            switch (ms.handOver(text)) {
            case MasterSlave::HandOver::Taken:
                say("taken");
                return 0;
            case MasterSlave::HandOver::NotTaken:
                say("not taken");
                std::fputs("tr_link_not_taken\n", stderr);
                return 254;
            case MasterSlave::HandOver::MasterEnding:
                say("master ending");
                break;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 255;
        }
        ms.takeOver();
    }
    say("own:" + text.toUtf8().toHex());
    // A client that loads its interface before it takes what was handed over.
    return listen(app, ms, masterDelayMs);
}

int send(MasterSlave& ms, const QString& text)
{
    if (text.isEmpty()) {
        std::fputs("tr_app_already_running\n", stderr);
        return 254;
    }
    try {
        ms.write(text);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 255;
    }
    return 0;
}

// Made by someone else, so made open to all: fchmod, since the umask would close them again.
int openForAll(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::fchmod(fd, 0666);
    return fd;
}

void* mapped(int fd, size_t size)
{
    if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0)
        return nullptr;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : p;
}

int plant(QCoreApplication& app, const QString& dir, const QString& key)
{
    const QString path = dir + QLatin1Char('/') + key;
    const int segmentFd = openForAll(path);
    const int ownerFd = openForAll(path + QStringLiteral(".owner"));
    const int semaphoreFd = openForAll(path + QStringLiteral("_semaphore"));
    auto* segment = static_cast<char*>(mapped(segmentFd, size_t(MasterSlave::segmentSize)));
    auto* semaphore = static_cast<sem_t*>(mapped(semaphoreFd, sizeof(sem_t)));
    if (!segment || !semaphore || ownerFd < 0 || ::flock(ownerFd, LOCK_EX | LOCK_NB) != 0
        || ::sem_init(semaphore, 1, 0) != 0) {
        std::perror("plant");
        return 255;
    }
    std::memset(segment, 0, size_t(MasterSlave::segmentSize));
    say("planted");

    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [segment, semaphore, segmentFd] {
        while (::sem_trywait(semaphore) == 0) {
            ::flock(segmentFd, LOCK_EX);
            const QByteArray text(segment, int(::strnlen(segment, size_t(MasterSlave::maxMessageBytes))));
            std::memcpy(segment + MasterSlave::takenOffset, segment + MasterSlave::sequenceOffset, sizeof(quint64));
            std::memset(segment, 0, size_t(MasterSlave::textAreaSize));
            ::flock(segmentFd, LOCK_UN);
            if (!text.isEmpty())
                say("link:" + text.toHex());
        }
    });
    poll->start(5);
    quitWhenStdinCloses(app);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    flog::global_logger.addHook(std::make_unique<flog::stdout_hook>("stdout"));
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString role = args.at(1);
    const QString arg3 = args.size() > 3 ? args.at(3) : QString();

    try {
        if (role == QLatin1String("lock")) {
            try {
                AppRunningMutex_Posix lock(
                    args.at(2).toStdString(), arg3.isEmpty() ? platform::userRuntimeDir() : arg3);
                say("locked");
                quitWhenStdinCloses(app);
                return app.exec();
            } catch (const AppAlreadyRunningException& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 254;
            }
        }

        if (role == QLatin1String("plant") && args.size() > 3)
            return plant(app, args.at(2), arg3);

        MasterSlave ms(args.at(2), nullptr, timingsFromEnvironment());
        if (role == QLatin1String("listen"))
            return ms.master() ? listen(app, ms, arg3.toInt()) : (say("slave"), 3);
        if (role == QLatin1String("send"))
            return ms.master() ? (say("master"), 3) : send(ms, arg3);
        if (role == QLatin1String("any"))
            return any(
                app, ms, arg3, args.size() > 4 ? args.at(4).toInt() : 0, args.size() > 5 ? args.at(5).toInt() : 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 255;
    }
    return 2;
}
