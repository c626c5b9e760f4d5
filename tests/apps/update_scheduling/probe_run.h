#pragma once

// One run of the application-object probe as a real process, in the folders
// of a simulated user. The client's output (stdout and stderr) and the probe's
// own reports come through separate descriptors; a text that begins with
// "PROBE " is looked up among the reports, any other among the client's lines.
// A test that fails prints both.

#include "../support/output_lines.h"
#include "../support/user_folders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class ProbeRun {
public:
    ProbeRun(const QStringList& args, const QMap<QString, QString>& extraEnv)
    {
        QProcessEnvironment env = user_.environment();
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        env.insert(QStringLiteral("PROBE_OUT"), reportsPath());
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
            collect();
        }
        if (QTest::currentTestFailed())
            qWarning().noquote() << "output of the failed run:\n" << out();
    }
    // True when the probe ended on its own with exit code 0.
    bool finish(int timeoutMs = 60000)
    {
        const bool done = process_.waitForFinished(timeoutMs);
        collect();
        return done && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

    // Both outputs, for messages.
    QByteArray out() const { return client_.out() + "\n---- probe reports ----\n" + reports_.out(); }
    // The client's lines.
    QList<QByteArray> lines() const { return client_.lines(); }
    int indexOf(const QByteArray& text, int from = 0) const { return of(text).indexOf(text, from); }
    int count(const QByteArray& text) const { return of(text).count(text); }
    // The whole line containing text, or empty.
    QByteArray line(const QByteArray& text) const
    {
        const int i = indexOf(text);
        return i < 0 ? QByteArray() : of(text).lines().at(i);
    }
    // The number after "at=" on the first line containing text, or -1.
    qint64 at(const QByteArray& text) const
    {
        const QRegularExpression re(QStringLiteral("at=(\\d+)"));
        const auto m = re.match(QString::fromUtf8(line(text)));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

private:
    class Lines : public OutputLines {
    public:
        void add(const QByteArray& bytes) { out_ += bytes; }
    };

    const Lines& of(const QByteArray& text) const { return text.startsWith("PROBE ") ? reports_ : client_; }
    QString reportsPath() const { return user_.path() + QStringLiteral("/probe-reports.txt"); }
    void collect()
    {
        client_.add(process_.readAllStandardOutput());
        QFile reports(reportsPath());
        if (reports.open(QIODevice::ReadOnly)) {
            reports_ = Lines();
            reports_.add(reports.readAll());
        }
    }

    UserFolders user_;
    QProcess process_;
    Lines client_;
    Lines reports_;
};
