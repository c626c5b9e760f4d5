#include "peer.h"

#include "platform/app_running_lock.h"
#include "utils/build_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

    // The runtime folder: $XDG_RUNTIME_DIR when it is ours, else a private folder of this user in the
    // temporary directory, which must not be one somebody else prepared.
    void runtimeFolder()
    {
        const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
        QVERIFY(!xdg.isEmpty());
        QCOMPARE(platform::userRuntimeDir(), QFile::decodeName(xdg));

        qunsetenv("XDG_RUNTIME_DIR");
        auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", xdg); });
        const QString own = QStringLiteral("%1/ostrel-%2").arg(QDir::tempPath()).arg(::geteuid());
        QCOMPARE(platform::userRuntimeDir(), own);
        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(own).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);

        // Opened up to others: refused rather than used.
        QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0755), 0);
        QVERIFY_EXCEPTION_THROWN(platform::userRuntimeDir(), std::runtime_error);
        QVERIFY(QDir(own).removeRecursively());

        // A symlink planted in its place is refused too.
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), own));
        QVERIFY_EXCEPTION_THROWN(platform::userRuntimeDir(), std::runtime_error);
        QVERIFY(QFile::remove(own));

        // An XDG_RUNTIME_DIR that is not a folder is passed over.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::tempPath() + QStringLiteral("/nothing-here")));
        QCOMPARE(platform::userRuntimeDir(), own);
    }

    // Locks of another user do not count, even in a folder both can reach; a file of theirs we
    // cannot open counts as "running", as a mutex we may not open does.
    void otherUsers()
    {
        if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv")))
            QSKIP("needs root and setpriv to start a process as another user");
        QTemporaryDir shared(QStringLiteral("/tmp/ostrel-shared-XXXXXX"));
        QVERIFY(shared.isValid());
        QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), shared.path());
        const QStringList asNobody { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral(PEER_PATH) };
        {
            Peer probe({ QStringLiteral("--reuid=65534"), QStringLiteral("test"), QStringLiteral("-x"),
                           QStringLiteral(PEER_PATH) },
                env, QStringLiteral("/usr/bin/setpriv"));
            if (probe.finish() != 0)
                QSKIP("the test programs are not reachable by another user here");
        }

        Peer mine({ QStringLiteral("lock"), QStringLiteral("app_mutex_e") }, env);
        QVERIFY(mine.waitForLine(QStringLiteral("locked")));
        Peer theirs(asNobody + QStringList { QStringLiteral("lock"), QStringLiteral("app_mutex_e") }, env,
            QStringLiteral("/usr/bin/setpriv"));
        QVERIFY2(theirs.waitForLine(QStringLiteral("locked")), theirs.stderrText().constData());

        // Named directly in the shared folder, root's 0600 file cannot be opened by the other user,
        // even when nobody holds the lock.
        {
            AppRunningMutex_Posix rootsOwn("app_mutex_f", shared.path());
        }
        Peer denied(asNobody + QStringList { QStringLiteral("lock"), QStringLiteral("app_mutex_f"), shared.path() },
            env, QStringLiteral("/usr/bin/setpriv"));
        QCOMPARE(denied.finish(), 254);
    }
};

QTEST_GUILESS_MAIN(TestAppRunningLock)
#include "test_app_running_lock.moc"
