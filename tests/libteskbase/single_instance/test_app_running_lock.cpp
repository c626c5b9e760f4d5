#include "local_user.h"
#include "peer.h"

#include "platform/app_running_lock.h"
#include "utils/build_info.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestAppRunningLock : public QObject {
    Q_OBJECT

private slots:
    void secondProcessIsRefusedUntilHolderDies()
    {
        Peer holder({ QStringLiteral("lock"), QStringLiteral("app_mutex_a") });
        QVERIFY(holder.waitForLine(QStringLiteral("locked")));

        Peer second({ QStringLiteral("lock"), QStringLiteral("app_mutex_a") });
        QCOMPARE(second.finish(), 254);
        QVERIFY(second.stderrText().contains("application is already running"));

        // A crash must not keep the next start out.
        holder.killHard();
        AppRunningMutex_Posix mine("app_mutex_a");
        QCOMPARE(QFileInfo(mine.path()).absolutePath(), platform::userRuntimeDir());
        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(mine.path()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void secondLockInSameProcessConflictsUntilFirstIsGone()
    {
        auto first = utils::createAppRunningMutex("app_mutex_b");
        QVERIFY_EXCEPTION_THROWN(utils::createAppRunningMutex("app_mutex_b"), AppAlreadyRunningException);
        // Another name is another lock.
        QVERIFY(utils::createAppRunningMutex("app_mutex_c"));
        first.reset();
        QVERIFY(utils::createAppRunningMutex("app_mutex_b"));

        // The build's own lock, which the updater waits on under the same name.
        auto build = utils::createAppRunningMutex();
        QVERIFY(QFile::exists(platform::userRuntimeDir() + QLatin1Char('/')
            + QString::fromStdString(utils::appMutexName()) + QStringLiteral(".lock")));
        QVERIFY_EXCEPTION_THROWN(utils::createAppRunningMutex(utils::appMutexName()), AppAlreadyRunningException);
    }

    void otherFailuresAreUnknownErrors()
    {
        try {
            AppRunningMutex_Posix lock("app_mutex_d", QDir::tempPath() + QStringLiteral("/missing"));
            QFAIL("no exception");
        } catch (const AppAlreadyRunningException&) {
            QFAIL("a missing folder is not 'already running'");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                QStringLiteral("unknown error occured while trying to create a mutex called 'app_mutex_d', "
                               "the GetLastError() is '%1'")
                    .arg(ENOENT));
        }
    }

    // The runtime folder: $XDG_RUNTIME_DIR when it is a private folder of ours, else a private folder
    // of this user in the cache folder, which must not be one somebody else prepared.
    void runtimeFolder()
    {
        const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
        QVERIFY(!xdg.isEmpty());
        QCOMPARE(platform::userRuntimeDir(), QFile::decodeName(xdg));

        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        const QString machine = QString::fromLatin1(QSysInfo::machineUniqueId());
        auto isFallback = [&](const QString& dir) {
            const QString name = QFileInfo(dir).fileName();
            return QFileInfo(dir).absolutePath() == cache && name.startsWith(QLatin1String("ostrel-runtime-"))
                && (machine.isEmpty() || name.endsWith(machine));
        };
        auto mode = [](const QString& dir) {
            struct stat st { };
            return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };

        // Open to others, even though ours: whoever creates the files there first gets the links.
        const QByteArray xdgNative = xdg;
        QCOMPARE(::chmod(xdgNative.constData(), 0777), 0);
        const QString fallback = platform::userRuntimeDir();
        QCOMPARE(::chmod(xdgNative.constData(), 0700), 0);
        QVERIFY2(isFallback(fallback), qPrintable(fallback));
        QCOMPARE(mode(fallback), 0700);
        QCOMPARE(platform::userRuntimeDir(), QFile::decodeName(xdg));

        qunsetenv("XDG_RUNTIME_DIR");
        auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", xdg); });
        QCOMPARE(platform::userRuntimeDir(), fallback);

        // Opened up to others: refused rather than used, saying what to do.
        QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), 0755), 0);
        verifyRefusal(fallback, QStringLiteral("the folder is open to others"));
        QVERIFY(QDir(fallback).removeRecursively());

        // A symlink planted in its place is refused too, and nothing is made where it leads.
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), fallback));
        verifyRefusal(fallback, QStringLiteral("the folder is a symlink"));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(QFile::remove(fallback));

        // An XDG_RUNTIME_DIR that is not a folder is passed over.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::tempPath() + QStringLiteral("/nothing-here")));
        QCOMPARE(platform::userRuntimeDir(), fallback);
        QCOMPARE(mode(fallback), 0700);

        // So is a private one in a folder others may change: they could swap it for their own.
        QTemporaryDir open;
        const QString swappable = open.path() + QStringLiteral("/runtime");
        QVERIFY(QDir().mkdir(swappable));
        QCOMPARE(::chmod(QFile::encodeName(swappable).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(swappable));
        QCOMPARE(platform::userRuntimeDir(), swappable);
        QCOMPARE(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
        QCOMPARE(platform::userRuntimeDir(), fallback);
    }

    // With no usable XDG_RUNTIME_DIR the fallback lies in the cache folder; every folder on the way
    // there (links followed, and the folders the links are kept in) must be the user's or root's
    // and changeable by its owner alone, else another user could put a folder of theirs in its
    // place. A sticky folder of root's or the user's (as /tmp) is safe: nobody else may rename or
    // remove what is ours in it.
    void fallbackWhoseWayOthersMayChangeIsRefused_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("unsafe"); // the folder named in the refusal, or empty: accepted
        QTest::addColumn<QString>("problem");
        const QString foreign = QStringLiteral("belongs to another user");
        const QString open = QStringLiteral("may be changed by other users");
        QTest::newRow("cache is a link to another user's open folder") << "link-to-theirs"
                                                                       << "theirs" << foreign;
        QTest::newRow("cache is another user's open folder") << "theirs-cache"
                                                             << "home/.cache" << foreign;
        QTest::newRow("home open to others") << "open-home"
                                             << "home" << open;
        QTest::newRow("home open to its group") << "group-home"
                                                << "home" << open;
        QTest::newRow("another user's sticky folder on the way") << "their-sticky"
                                                                 << "sticky" << foreign;
        QTest::newRow("a link kept in a folder others may change") << "link-in-open"
                                                                   << "open" << open;
        QTest::newRow("a link whose target runs through another user's folder") << "link-via-theirs"
                                                                                << "theirs" << foreign;
        QTest::newRow("root's sticky folder on the way") << "root-sticky"
                                                         << ""
                                                         << "";
        QTest::newRow("cache is a link to a folder of ours") << "link-to-mine"
                                                             << ""
                                                             << "";
    }

    void fallbackWhoseWayOthersMayChangeIsRefused()
    {
        QFETCH(QString, layout);
        QFETCH(QString, unsafe);
        QFETCH(QString, problem);
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString b = base.path();
        auto folder = [&](const QString& sub, int mode, uid_t owner = 0) {
            const QString path = b + QLatin1Char('/') + sub;
            const QByteArray native = QFile::encodeName(path);
            return QDir().mkpath(path) && ::chown(native.constData(), owner, owner) == 0
                && ::chmod(native.constData(), mode_t(mode)) == 0;
        };
        auto link = [&](const QString& target, const QString& sub) {
            return QFile::link(target.startsWith(QLatin1Char('/')) ? target : b + QLatin1Char('/') + target,
                b + QLatin1Char('/') + sub);
        };
        QString cache = b + QStringLiteral("/home/.cache");
        QString lands = cache;
        QVERIFY(folder(QStringLiteral("home"), 0755));
        if (layout == QLatin1String("link-to-theirs")) {
            QVERIFY(folder(QStringLiteral("theirs"), 0777, 65534));
            QVERIFY(link(QStringLiteral("theirs"), QStringLiteral("home/.cache")));
        } else if (layout == QLatin1String("theirs-cache")) {
            QVERIFY(folder(QStringLiteral("home/.cache"), 0777, 65534));
        } else if (layout == QLatin1String("open-home")) {
            QVERIFY(folder(QStringLiteral("home"), 0777));
        } else if (layout == QLatin1String("group-home")) {
            QVERIFY(folder(QStringLiteral("home"), 0775));
        } else if (layout == QLatin1String("their-sticky")) {
            QVERIFY(folder(QStringLiteral("sticky"), 01777, 65534));
            QVERIFY(folder(QStringLiteral("sticky/home"), 0755));
            cache = lands = b + QStringLiteral("/sticky/home/.cache");
        } else if (layout == QLatin1String("root-sticky")) {
            QVERIFY(folder(QStringLiteral("sticky"), 01777));
            QVERIFY(folder(QStringLiteral("sticky/home"), 0755));
            cache = lands = b + QStringLiteral("/sticky/home/.cache");
        } else if (layout == QLatin1String("link-in-open")) {
            QVERIFY(folder(QStringLiteral("mine"), 0700));
            QVERIFY(folder(QStringLiteral("open"), 0777));
            QVERIFY(link(QStringLiteral("mine"), QStringLiteral("open/cache")));
            cache = b + QStringLiteral("/open/cache");
        } else if (layout == QLatin1String("link-via-theirs")) {
            // Only the first link's target names the second link, kept in the other user's folder.
            QVERIFY(folder(QStringLiteral("theirs"), 0755, 65534));
            QVERIFY(folder(QStringLiteral("mine"), 0700));
            QVERIFY(link(QStringLiteral("mine"), QStringLiteral("theirs/hop")));
            QVERIFY(link(QStringLiteral("theirs/hop"), QStringLiteral("home/.cache")));
        } else if (layout == QLatin1String("link-to-mine")) {
            QVERIFY(folder(QStringLiteral("mine"), 0700));
            QVERIFY(link(QStringLiteral("mine"), QStringLiteral("home/.cache")));
            lands = b + QStringLiteral("/mine");
        }

        // What the other user's folders hold before the start.
        auto theirFolders = [&b] {
            QStringList all;
            for (const char* theirs : { "theirs", "sticky" }) {
                QDirIterator it(b + QLatin1Char('/') + QLatin1String(theirs),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
                while (it.hasNext())
                    all << it.next();
            }
            all.sort();
            return all;
        };
        const QStringList before = theirFolders();

        const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray xdgCache = qgetenv("XDG_CACHE_HOME");
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", xdg);
            qputenv("XDG_CACHE_HOME", xdgCache);
        });
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        if (unsafe.isEmpty()) {
            const QString dir = platform::userRuntimeDir();
            QVERIFY2(dir.startsWith(cache + QStringLiteral("/ostrel-runtime-")), qPrintable(dir));
            QVERIFY(QFileInfo(dir).isDir());
            QCOMPARE(QFileInfo(dir).canonicalPath(), QFileInfo(lands).canonicalFilePath());
            return;
        }
        try {
            const QString dir = platform::userRuntimeDir();
            QFAIL(qPrintable(QStringLiteral("the fallback %1 was taken").arg(dir)));
        } catch (const std::runtime_error& e) {
            const QString shown = QString::fromUtf8(e.what());
            QVERIFY2(shown.startsWith(
                         QStringLiteral("ostrel keeps its lock files in the folder %1/ostrel-runtime-").arg(cache)),
                qPrintable(shown));
            QVERIFY2(shown.contains(QStringLiteral("which cannot be used: the folder %1/%2 on its way %3, so another "
                                                   "user could put a folder of theirs in its place.")
                                        .arg(b, unsafe, problem)),
                qPrintable(shown));
            QVERIFY2(shown.endsWith(QStringLiteral("or set XDG_RUNTIME_DIR to a private folder of yours; then start "
                                                   "ostrel again.")),
                qPrintable(shown));
        }
        // Nothing was made in another user's folder.
        QCOMPARE(theirFolders(), before);
    }

    // Without HOME the home folder comes from the user database, as for a login. Played by another
    // user in a mount namespace of its own, where the user database names a home for them.
    void homeFromTheUserDatabaseWhenHomeIsUnset()
    {
        if (!LocalUser::namespacesPossible())
            QSKIP("needs root, setpriv and unshare");
        SharedRoot root;
        QVERIFY(root.isValid());
        const LocalUser me(root, 61234);
        QVERIFY(me.isValid());
        if (!me.canRun(QStringLiteral(PEER_PATH)))
            QSKIP("the test programs are not reachable by another user here");
        QProcessEnvironment env = me.environment();
        for (const char* name : { "HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
            env.remove(QString::fromLatin1(name));

        Peer holder(
            me.commandWithAccount(QStringLiteral(PEER_PATH), { QStringLiteral("lock"), QStringLiteral("app_mutex_h") }),
            env, LocalUser::namespaceLauncher());
        QVERIFY2(holder.waitForLine(QStringLiteral("locked")), holder.stderrText().constData());
        QDirIterator locks(me.folder(QStringLiteral("home/.cache")), { QStringLiteral("app_mutex_h.lock") },
            QDir::Files | QDir::System, QDirIterator::Subdirectories);
        QVERIFY(locks.hasNext());
        QVERIFY2(
            QFileInfo(locks.next()).absolutePath().startsWith(me.folder(QStringLiteral("home/.cache/ostrel-runtime-"))),
            qPrintable(locks.filePath()));
        QCOMPARE(holder.quit(), 0);
    }

    // Without a machine id the fallback is still one folder for the user on this machine while it
    // runs: a client started after the host name changed finds the one that runs.
    void fallbackSurvivesAHostNameChange()
    {
        if (::geteuid() != 0 || !namespacesPossible())
            QSKIP("needs root and unshare");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // A machine without a machine id, under a host name of its own.
        auto start = [&env](const QString& hostName) {
            return std::make_unique<Peer>(
                QStringList { QStringLiteral("-m"), QStringLiteral("-u"), QStringLiteral("--"),
                    QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("for f in /etc/machine-id /var/lib/dbus/machine-id; do if [ -e \"$f\" ]; then "
                                   "mount --bind /dev/null \"$f\" || exit 9; fi; done; hostname \"$0\" && exec \"$@\""),
                    hostName, QStringLiteral(PEER_PATH), QStringLiteral("lock"), QStringLiteral("app_mutex_i") },
                env, QStringLiteral("/usr/bin/unshare"));
        };
        auto first = start(QStringLiteral("before-rename"));
        QVERIFY2(first->waitForLine(QStringLiteral("locked")), first->stderrText().constData());
        auto second = start(QStringLiteral("after-rename"));
        QCOMPARE(second->finish(), 254);
        QVERIFY(second->stderrText().contains("application is already running"));
        QCOMPARE(first->quit(), 0);
    }

    // A lock file that is not this user's own private file is refused, saying what to do: a file
    // others may open could be held by them, keeping the client out.
    void lockFilesNotOurOwnAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("open to others") << QStringLiteral("open") << QStringLiteral("other users may open it");
        QTest::newRow("another user's") << QStringLiteral("foreign") << QStringLiteral("it belongs to another user");
        QTest::newRow("a symlink") << QStringLiteral("symlink") << QStringLiteral("it is a symbolic link");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("it is not a regular file");
    }

    void lockFilesNotOurOwnAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        const std::string name = "app_mutex_" + kind.toStdString();
        const QString path = platform::userRuntimeDir() + QStringLiteral("/app_mutex_%1.lock").arg(kind);
        const QByteArray native = QFile::encodeName(path);
        QTemporaryDir elsewhere;
        if (kind == QLatin1String("symlink")) {
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target")), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile planted(path);
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.close();
            QCOMPARE(::chmod(native.constData(), kind == QLatin1String("open") ? 0666 : 0600), 0);
            if (kind == QLatin1String("foreign"))
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        }

        try {
            AppRunningMutex_Posix lock(name);
            QFAIL("the planted file was taken as the lock");
        } catch (const AppAlreadyRunningException&) {
            QFAIL("a planted file is not 'already running'");
        } catch (const std::runtime_error& e) {
            const QString shown = QString::fromUtf8(e.what());
            QVERIFY2(shown.contains(QStringLiteral("the file app_mutex_%1.lock there cannot be used: %2. Remove that "
                                                   "file (or have your administrator remove it), then start ostrel "
                                                   "again.")
                                        .arg(kind, problem)),
                qPrintable(shown));
        }
        QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("target"))));
    }

    // Locks of another user do not count, even in a folder both can reach; a file of theirs we
    // cannot open there counts as "running", as a mutex we may not open does.
    void otherUsers()
    {
        if (!LocalUser::possible())
            QSKIP("needs root and setpriv to start a process as another user");
        SharedRoot root;
        QVERIFY(root.isValid());
        const QString shared = root.path() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(shared));
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const LocalUser nobody(root, 65534);
        QVERIFY(nobody.isValid());
        if (!nobody.canRun(QStringLiteral(PEER_PATH)))
            QSKIP("the test programs are not reachable by another user here");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), shared);
        QProcessEnvironment theirEnv = nobody.environment();
        theirEnv.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        theirEnv.insert(QStringLiteral("TMPDIR"), shared);

        Peer mine({ QStringLiteral("lock"), QStringLiteral("app_mutex_e") }, env);
        QVERIFY(mine.waitForLine(QStringLiteral("locked")));
        Peer theirs(
            nobody.command(QStringLiteral(PEER_PATH), { QStringLiteral("lock"), QStringLiteral("app_mutex_e") }),
            theirEnv, LocalUser::launcher());
        QVERIFY2(theirs.waitForLine(QStringLiteral("locked")), theirs.stderrText().constData());

        // Named directly in the shared folder, root's 0600 file cannot be opened by the other user,
        // even when nobody holds the lock.
        {
            AppRunningMutex_Posix rootsOwn("app_mutex_f", shared);
        }
        Peer denied(nobody.command(
                        QStringLiteral(PEER_PATH), { QStringLiteral("lock"), QStringLiteral("app_mutex_f"), shared }),
            theirEnv, LocalUser::launcher());
        QCOMPARE(denied.finish(), 254);

        // In a private folder of the other user's own, a file of root's that they cannot open
        // (left by a run as root) is no client of theirs: refused, saying what to do.
        const QString theirFolder = root.path() + QStringLiteral("/their-runtime");
        QVERIFY(QDir().mkpath(theirFolder));
        const QByteArray theirNative = QFile::encodeName(theirFolder);
        QCOMPARE(::chown(theirNative.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(theirNative.constData(), 0700), 0);
        {
            AppRunningMutex_Posix rootsOwn("app_mutex_g", theirFolder);
        }
        Peer refused(nobody.command(QStringLiteral(PEER_PATH),
                         { QStringLiteral("lock"), QStringLiteral("app_mutex_g"), theirFolder }),
            theirEnv, LocalUser::launcher());
        const int exitCode = refused.finish();
        const QByteArray shown = refused.stderrText();
        QCOMPARE(exitCode, 255);
        QVERIFY2(shown.contains("the file app_mutex_g.lock there cannot be used"), shown.constData());
    }

private:
    // Whether this process may make mount and host-name namespaces (root, and not forbidden here).
    static bool namespacesPossible()
    {
        return ::geteuid() == 0
            && QProcess::execute(QStringLiteral("/usr/bin/unshare"),
                   { QStringLiteral("-m"), QStringLiteral("-u"), QStringLiteral("/bin/true") })
            == 0;
    }

    static void verifyRefusal(const QString& folder, const QString& problem)
    {
        try {
            platform::userRuntimeDir();
            QFAIL("the folder was used");
        } catch (const std::runtime_error& e) {
            const QString shown = QString::fromUtf8(e.what());
            QVERIFY2(shown.contains(QStringLiteral("ostrel keeps its lock files in the folder %1, which cannot be "
                                                   "used: %2. Remove that folder (or have your administrator "
                                                   "remove it), then start ostrel again.")
                                        .arg(folder, problem)),
                qPrintable(shown));
        }
    }
};

QTEST_GUILESS_MAIN(TestAppRunningLock)
#include "test_app_running_lock.moc"
