#pragma once

#include "../support/user_folders.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

// Runs a build of the client as a real process with folders of its own
// (HOME, XDG data/config/runtime, TMPDIR), the offscreen platform and a file
// that collects message boxes instead of showing them; then reads back what
// it left: exit code, stdout, stderr, its log file and its boxes.
class OstrelProcess {
public:
    explicit OstrelProcess(QString binary);

    QProcessEnvironment& environment() { return env_; }
    QString root() const { return user_->path(); }
    QString dataHome() const { return root() + "/data"; }

    // Starts, waits up to timeoutMs, kills on timeout (finished() is then false).
    void run(const QStringList& args, int timeoutMs = 60000);
    void setProgramName(const QString& argv0) { argv0_ = argv0; }

    bool finished() const { return finished_; }
    int exitCode() const { return exitCode_; }
    QProcess::ExitStatus exitStatus() const { return exitStatus_; }
    QByteArray out() const { return out_; }
    QByteArray err() const { return err_; }

    // The lines of the one log file in the logs folder (empty if none).
    QList<QByteArray> logLines() const;
    QString logFileName() const;
    // Lines "title\ttext" of the message boxes that were asked for.
    QList<QByteArray> messageBoxes() const;

    // Index of the first line containing text (in logLines), or -1.
    static int indexOf(const QList<QByteArray>& lines, const QByteArray& text);

private:
    QString binary_;
    QString argv0_;
    std::unique_ptr<UserFolders> user_;
    QProcessEnvironment env_;
    bool finished_ = false;
    int exitCode_ = -1;
    QProcess::ExitStatus exitStatus_ = QProcess::NormalExit;
    QByteArray out_, err_;
};
