#pragma once

// Another local user of the machine, played by running programs through
// setpriv with that user's ids: folders of their own (home, data, config,
// cache, runtime, tmp) under a root every user can reach, owned by them. Only
// root may switch ids (CI runs the tests as root); the test skips otherwise.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// A folder under /tmp that every user may enter, for the folders of LocalUsers.
class SharedRoot {
public:
    SharedRoot()
        : dir_(QStringLiteral("/tmp/ostrel-users-XXXXXX"))
    {
        if (dir_.isValid())
            ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    }
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

class LocalUser {
public:
    static QString launcher() { return QStringLiteral("/usr/bin/setpriv"); }
    // Whether ids can be switched here at all.
    static bool possible() { return ::geteuid() == 0 && QFile::exists(launcher()); }

    LocalUser(const SharedRoot& root, uid_t uid)
        : uid_(uid)
        , home_(QStringLiteral("%1/user-%2").arg(root.path()).arg(uid))
    {
        // Their own folder may be entered by all, as a home folder usually may; what is in it is theirs.
        for (const char* sub : { "", "/home", "/data", "/config", "/cache", "/runtime", "/tmp" }) {
            const QString dir = home_ + QLatin1String(sub);
            QDir().mkpath(dir);
            const QByteArray native = QFile::encodeName(dir);
            ok_ = ok_ && ::chown(native.constData(), uid, uid) == 0
                && ::chmod(native.constData(), *sub ? 0700 : 0755) == 0;
        }
    }
    bool isValid() const { return ok_; }
    uid_t uid() const { return uid_; }
    QString folder(const QString& sub) const { return home_ + QLatin1Char('/') + sub; }

    // The environment of a session of this user, on top of base.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
    {
        base.insert(QStringLiteral("HOME"), folder(QStringLiteral("home")));
        base.insert(QStringLiteral("XDG_DATA_HOME"), folder(QStringLiteral("data")));
        base.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(QStringLiteral("config")));
        base.insert(QStringLiteral("XDG_CACHE_HOME"), folder(QStringLiteral("cache")));
        base.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder(QStringLiteral("runtime")));
        base.insert(QStringLiteral("TMPDIR"), folder(QStringLiteral("tmp")));
        return base;
    }

    // setpriv's arguments that run program with args as this user.
    QStringList command(const QString& program, const QStringList& args = {}) const
    {
        return QStringList { QStringLiteral("--reuid=%1").arg(uid_), QStringLiteral("--regid=%1").arg(uid_),
            QStringLiteral("--clear-groups"), program }
        + args;
    }

    // Runs program with args as this user to its end: its exit code, or -1.
    int run(const QString& program, const QStringList& args = {}) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(launcher(), command(program, args));
        if (!p.waitForFinished(30000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Whether mount namespaces can be made here (root, and not forbidden by a container).
    static bool namespacesPossible()
    {
        return possible()
            && QProcess::execute(
                   QStringLiteral("/usr/bin/unshare"), { QStringLiteral("-m"), QStringLiteral("/bin/true") })
            == 0;
    }

    // unshare's arguments that run program with args as this user in a mount namespace of its own,
    // where the user database has an entry for them with their "home" folder as home: as on a
    // machine where they have an account, without touching this machine's database.
    QStringList commandWithAccount(const QString& program, const QStringList& args = {}) const
    {
        const QString database = home_ + QStringLiteral("/passwd");
        QFile system(QStringLiteral("/etc/passwd"));
        QFile own(database);
        if (system.open(QIODevice::ReadOnly) && own.open(QIODevice::WriteOnly)) {
            own.write(system.readAll());
            own.write(
                QStringLiteral("user%1:x:%1:%1::%2:/bin/sh\n").arg(uid_).arg(folder(QStringLiteral("home"))).toUtf8());
        }
        own.close();
        ::chmod(QFile::encodeName(database).constData(), 0644);
        return QStringList { QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
            QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" /etc/passwd && exec \"$@\""), database,
            launcher() }
        + command(program, args);
    }
    static QString namespaceLauncher() { return QStringLiteral("/usr/bin/unshare"); }

    // Whether this user may run program: every folder on its way must be open to them.
    bool canRun(const QString& program) const
    {
        return run(QStringLiteral("/usr/bin/test"), { QStringLiteral("-x"), program }) == 0;
    }

private:
    uid_t uid_;
    QString home_;
    bool ok_ = true;
};
