#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <csignal>

// One running test-peer program (testsvc, testrelay) and what it printed.
class ToolProgram {
public:
    ToolProgram(const QString& program, const QStringList& args)
    {
        process_.start(program, args);
        process_.waitForStarted();
    }
    ~ToolProgram()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // The first match of `pattern` in what the program printed, waiting up
    // to 10 s for it; no match after that.
    QRegularExpressionMatch match(const QString& pattern)
    {
        const QRegularExpression re(pattern);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            out_ += process_.readAllStandardOutput();
            const auto m = re.match(out_);
            if (m.hasMatch())
                return m;
            process_.waitForReadyRead(100);
        }
        return re.match(out_);
    }
    // The captured number of the first line matching `pattern`, or -1 after 10 s.
    int number(const QString& pattern)
    {
        const auto m = match(pattern);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // How often `pattern` matches what the program printed so far.
    int count(const QString& pattern)
    {
        out_ += process_.readAllStandardOutput();
        int n = 0;
        for (auto it = QRegularExpression(pattern).globalMatch(out_); it.hasNext(); it.next())
            ++n;
        return n;
    }
    QString out() const { return out_; }
    // SIGTERM; true when it then ended with 0.
    bool stop()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        return process_.waitForFinished(5000) && process_.exitStatus() == QProcess::NormalExit
            && process_.exitCode() == 0;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QString out_;
};
