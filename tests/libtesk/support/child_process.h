#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtDebug>

#include <csignal>

// A program of the test's own (the client, a test peer) run as a process of
// its own, whose merged output is collected as it comes; killed with the test.
class ChildProcess {
public:
    ChildProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env,
        const QString& name = QString())
        : name_(name.isEmpty() ? program : name)
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, args);
        process_.waitForStarted();
    }
    ~ChildProcess()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        // A stopped process ignores the kill until continued.
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
        process_.kill();
        process_.waitForFinished(5000);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until the output holds text `times` times.
    bool waitFor(const QByteArray& text, int times = 1, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (count(text) < times && t.elapsed() < timeoutMs) {
            process_.waitForReadyRead(100);
            read();
            if (process_.state() == QProcess::NotRunning)
                break;
        }
        read();
        const bool ok = count(text) >= times;
        if (!ok)
            qWarning().noquote() << name_ << "did not show" << text << times << "times; output:\n" << out_;
        return ok;
    }
    // Output so far, after reading what is waiting.
    QByteArray out()
    {
        read();
        return out_;
    }
    int count(const QByteArray& text) const { return out_.count(text); }
    void signal(int signalNumber) { ::kill(static_cast<pid_t>(process_.processId()), signalNumber); }
    bool finish(int timeoutMs = 20000)
    {
        const bool done = process_.waitForFinished(timeoutMs);
        read();
        return done && process_.exitStatus() == QProcess::NormalExit;
    }
    int exitCode() const { return process_.exitCode(); }
    qint64 pid() const { return process_.processId(); }
    // The resident memory now and its peak so far (VmRSS, VmHWM), in MiB; -1
    // once the process has gone.
    double memoryMb(const char* field) const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).simplified().split(' ').value(0).toDouble() / 1024.0;
        }
        return -1;
    }
    // What every local user reads as this process's command line.
    QByteArray commandLine() const
    {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(process_.processId()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The rest of the first output line that starts with prefix, waiting for it.
    QString printed(const QString& prefix, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            read();
            for (const QByteArray& line : out_.split('\n'))
                if (line.startsWith(prefix.toUtf8()))
                    return QString::fromUtf8(line.mid(prefix.toUtf8().size())).trimmed();
            if (process_.state() == QProcess::NotRunning)
                break;
            process_.waitForReadyRead(100);
        }
        qWarning().noquote() << name_ << "did not print" << prefix << "; output:\n" << out_;
        return {};
    }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    void read() { out_ += process_.readAll(); }

    QString name_;
    QProcess process_;
    QByteArray out_;
};
