#pragma once

// One running single_instance_peer process, with its output lines collected as they come.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <csignal>

class Peer {
public:
    explicit Peer(QStringList args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        const QString& program = QStringLiteral(PEER_PATH))
    {
        proc_.setProcessEnvironment(env);
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] {
            buffer_ += proc_.readAllStandardOutput();
            int nl;
            while ((nl = buffer_.indexOf('\n')) >= 0) {
                lines_ << QString::fromUtf8(buffer_.left(nl));
                buffer_.remove(0, nl + 1);
            }
        });
        proc_.start(program, args);
    }

    ~Peer()
    {
        if (proc_.state() != QProcess::NotRunning) {
            ::kill(pid(), SIGCONT);
            proc_.closeWriteChannel();
            if (!proc_.waitForFinished(5000)) {
                proc_.kill();
                proc_.waitForFinished(5000);
            }
        }
    }

    bool waitForLine(const QString& line, int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!lines_.contains(line) && t.elapsed() < timeoutMs && proc_.state() != QProcess::NotRunning)
            QTest::qWait(5);
        QTest::qWait(1); // take lines written just before the exit
        return lines_.contains(line);
    }

    // The exit code, or -1 when the process did not end in time or was killed.
    int finish(int timeoutMs = 10000)
    {
        // waitForFinished() is false for a process that has already ended.
        if (proc_.state() != QProcess::NotRunning && !proc_.waitForFinished(timeoutMs))
            return -1;
        readRest();
        return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
    }

    // Ends a listener the way a user closes it, and returns its exit code.
    int quit()
    {
        proc_.closeWriteChannel();
        return finish();
    }

    // A line on the peer's standard input ("resign").
    // Written at once: a test that then blocks on another process would otherwise hold it back.
    void tell(const QByteArray& line)
    {
        proc_.write(line + '\n');
        proc_.waitForBytesWritten(5000);
    }
    bool running() const { return proc_.state() != QProcess::NotRunning; }

    void signal(int sig) { ::kill(pid(), sig); }
    void killHard()
    {
        signal(SIGKILL);
        proc_.waitForFinished(5000);
    }

    qint64 pid() const { return proc_.processId(); }
    QStringList lines() const { return lines_; }
    // The texts announced through newWrite, in order.
    QStringList links() const
    {
        QStringList out;
        for (const QString& l : lines_)
            if (l.startsWith(QLatin1String("link:")))
                out << QString::fromUtf8(QByteArray::fromHex(l.mid(5).toLatin1()));
        return out;
    }
    QByteArray stderrText() { return proc_.readAllStandardError(); }

private:
    void readRest()
    {
        buffer_ += proc_.readAllStandardOutput();
        for (const QByteArray& l : buffer_.split('\n'))
            if (!l.isEmpty())
                lines_ << QString::fromUtf8(l);
        buffer_.clear();
    }

    QProcess proc_;
    QByteArray buffer_;
    QStringList lines_;
};
