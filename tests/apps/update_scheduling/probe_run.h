#pragma once

// One run of the application-object probe as a real process, in the folders
// of a simulated user, with its output read as one stream.

#include "../support/output_lines.h"
#include "../support/user_folders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

class ProbeRun : public OutputLines {
public:
    ProbeRun(const QStringList& args, const QMap<QString, QString>& extraEnv)
    {
        QProcessEnvironment env = user_.environment();
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(user_.path());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(APP_BUILD_PROBE_BIN, args);
        process_.waitForStarted();
    }
    ~ProbeRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // True when the probe ended on its own with exit code 0.
    bool finish(int timeoutMs = 60000)
    {
        const bool done = process_.waitForFinished(timeoutMs);
        out_ += process_.readAllStandardOutput();
        return done && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }
    // The whole line containing text, or empty.
    QByteArray line(const QByteArray& text) const
    {
        const int i = indexOf(text);
        return i < 0 ? QByteArray() : lines().at(i);
    }
    // The number after "at=" on the first line containing text, or -1.
    qint64 at(const QByteArray& text) const
    {
        const QRegularExpression re(QStringLiteral("at=(\\d+)"));
        const auto m = re.match(QString::fromUtf8(line(text)));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

private:
    UserFolders user_;
    QProcess process_;
};
