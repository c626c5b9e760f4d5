/*
 * Launches the client binary in a private folder tree, waits for it to end, and keeps its exit
 * state and output. The log and message box readers open files under that tree afresh on each
 * call, so they reflect whatever runs have left there. Callers adjust the environment or program
 * name before run().
 */
#include "ostrel_process.h"

#include <QDir>
#include <QFile>

// env_ is built from user_, so user_ must stay declared before env_ in the class.
OstrelProcess::OstrelProcess(QString binary)
    : binary_(std::move(binary))
    , user_(std::make_unique<UserFolders>())
    , env_(user_->environment())
{
}

void OstrelProcess::run(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env_);
    p.setWorkingDirectory(root());
    // Bash takes the first word after the script as $0, here argv0_, and the rest as "$@",
    // starting with binary_. As exec replaces the shell, kill() below reaches the client itself.
    if (!argv0_.isEmpty()) {
        // Only exec can give the program an argv[0] of our choosing.
        p.start("/bin/bash", QStringList { "-c", "exec -a \"$0\" \"$@\"", argv0_, binary_ } + args);
    } else {
        p.start(binary_, args);
    }
    finished_ = p.waitForFinished(timeoutMs);
    if (!finished_) {
        // The second wait lets the killed process be reaped before its exit state is read.
        p.kill();
        p.waitForFinished(5000);
    }
    exitCode_ = p.exitCode();
    exitStatus_ = p.exitStatus();
    out_ = p.readAllStandardOutput();
    err_ = p.readAllStandardError();
}

QString OstrelProcess::logFileName() const
{
    QDir logs(dataHome());
    const QStringList apps = logs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& app : apps) {
        const QStringList files = QDir(dataHome() + "/" + app + "/logs").entryList({ "*.log" }, QDir::Files);
        if (!files.isEmpty())
            return dataHome() + "/" + app + "/logs/" + files.first();
    }
    return {};
}

QList<QByteArray> OstrelProcess::logLines() const
{
    QFile f(logFileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // "a\nb\n" splits into "a", "b" and ""; the empty tail is dropped, so size() counts real
    // lines.
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<QByteArray> OstrelProcess::messageBoxes() const
{
    QFile f(root() + "/msgbox.txt");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int OstrelProcess::indexOf(const QList<QByteArray>& lines, const QByteArray& text)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(text))
            return i;
    }
    return -1;
}
