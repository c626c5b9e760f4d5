#include "local_user.h"
#include "peer.h"

#include "platform/app_running_lock.h"
#include "single_instance/master_slave.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keys differ per test function and row, so no test can see another's leftovers.
QString testKey()
{
    QString key
        = QStringLiteral("si_%1_%2").arg(QTest::currentTestFunction(), QString::fromUtf8(QTest::currentDataTag()));
    key.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return key;
}

int send(
    const QString& key, const QString& text, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    Peer p(QStringList { QStringLiteral("send"), key } + (text.isNull() ? QStringList() : QStringList { text }), env);
    return p.finish();
}

QProcessEnvironment withTimings(int handOverMs, int endingMasterMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEER_HANDOVER_MS"), QString::number(handOverMs));
    env.insert(QStringLiteral("PEER_ENDING_MS"), QString::number(endingMasterMs));
    return env;
}

// Whether the segment file of `key` holds `text` right now.
bool segmentHolds(const QString& key, const QString& text)
{
    QFile f(platform::userRuntimeDir() + QLatin1Char('/') + key);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
}

bool waitForLinks(const Peer& master, int count, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (master.links().size() < count && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    return master.links().size() >= count;
}

QString linkNumber(int i)
{
    return QStringLiteral("https://h.test/?roomid=r%1&token=dG9rZW4").arg(i);
}

// A link of exactly `bytes` UTF-8 bytes whose last character takes two of them.
QString linkOfBytes(int bytes)
{
    return QStringLiteral("https://example.test/?t=") + QString(bytes - 24 - 2, QLatin1Char('x')) + QChar(0xE9);
}

// The id of this process's thread whose kernel name is `name` (cut to 15 characters), or 0.
pid_t threadNamed(const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return pid_t(tid.toInt());
    }
    return 0;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    // Each later process hands one text over; `announced` is what the master's newWrite must give,
    // in order and nothing else.
    void handOverReachesMaster_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("announced");

        const QString plain = QStringLiteral("ostrel://meet.example.test:1100/?roomid=r1&token=YWJj");
        QTest::newRow("plain link") << QStringList { plain } << QStringList { plain };
        const QString odd = QStringLiteral("https://h.test/?n=Z\u00fcrich \"q\" & <t> %00 \U0001F3A5\n\tend");
        QTest::newRow("odd characters") << QStringList { odd } << QStringList { odd };
        QTest::newRow("999 bytes") << QStringList { linkOfBytes(999) } << QStringList { linkOfBytes(999) };
        QTest::newRow("shorter after longer") << QStringList { linkOfBytes(999), QStringLiteral("short") }
                                              << QStringList { linkOfBytes(999), QStringLiteral("short") };
        // A user may retry a link that was refused a moment ago: it must arrive again.
        QTest::newRow("same twice, then another") << QStringList { plain, plain, QStringLiteral("other") }
                                                  << QStringList { plain, plain, QStringLiteral("other") };
    }

    void handOverReachesMaster()
    {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, announced);
        const QString key = testKey();
        Peer master({ QStringLiteral("listen"), key });
        QVERIFY(master.waitForLine(QStringLiteral("listening")));

        int expected = 0;
        for (const QString& text : sent) {
            QCOMPARE(send(key, text), 0);
            // One hand-over at a time: the segment holds only the latest text.
            if (expected < announced.size() && announced.at(expected) == text) {
                QVERIFY(waitForLinks(master, ++expected));
            }
        }
        QTest::qWait(200); // room for a stray second announcement
        QCOMPARE(master.quit(), 0);
        QCOMPARE(master.links(), announced);
    }

    // A refused start writes nothing: the master receives no text, and the channel keeps working.
    void refusedHandOver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");

        QTest::newRow("no link") << QString() << 254 << QByteArray("tr_app_already_running");
        QTest::newRow("1000 bytes") << linkOfBytes(1000) << 255 << QByteArray("does not fit");
        QTest::newRow("1001 bytes, cut would split a character")
            << linkOfBytes(1001) << 255 << QByteArray("does not fit");
    }

    void refusedHandOver()
    {
        QFETCH(QString, text);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, error);
        const QString key = testKey();
        Peer master({ QStringLiteral("listen"), key });
        QVERIFY(master.waitForLine(QStringLiteral("listening")));

        Peer slave(
            QStringList { QStringLiteral("send"), key } + (text.isNull() ? QStringList() : QStringList { text }));
        QCOMPARE(slave.finish(), exitCode);
        QVERIFY2(slave.stderrText().contains(error), error.constData());

        QCOMPARE(send(key, QStringLiteral("next")), 0);
        QVERIFY(waitForLinks(master, 1));
        QCOMPARE(master.quit(), 0);
        QCOMPARE(master.links(), QStringList { QStringLiteral("next") });
    }

    // The slave ends before the master's listener has even started waiting: its release must stay counted.
    void linkSurvivesSlaveThatExitsBeforeListenerRuns()
    {
        const QString key = testKey();
        Peer master({ QStringLiteral("listen"), key, QStringLiteral("1500") });
        QVERIFY(master.waitForLine(QStringLiteral("master")));
        QCOMPARE(send(key, QStringLiteral("early")), 0);
        QVERIFY(!master.lines().contains(QStringLiteral("listening")));

        QVERIFY(master.waitForLine(QStringLiteral("listening")));
        QVERIFY(waitForLinks(master, 1));
        QCOMPARE(master.links(), QStringList { QStringLiteral("early") });
    }

    void linkArrivesAfterStoppedMasterContinues()
    {
        const QString key = testKey();
        Peer master({ QStringLiteral("listen"), key });
        QVERIFY(master.waitForLine(QStringLiteral("listening")));
        master.signal(SIGSTOP);

        QCOMPARE(send(key, QStringLiteral("while stopped")), 0);
        QTest::qWait(100);
        QVERIFY(master.links().isEmpty());

        master.signal(SIGCONT);
        QVERIFY(waitForLinks(master, 1));
        QCOMPARE(master.links(), QStringList { QStringLiteral("while stopped") });
    }

    // A killed master leaves its files behind; the next start must take over and start clean.
    void killedMasterDoesNotLockUsersOut()
    {
        const QString key = testKey();
        const QString link = QStringLiteral("ostrel://h.test/?roomid=1");
        {
            Peer first({ QStringLiteral("listen"), key });
            QVERIFY(first.waitForLine(QStringLiteral("listening")));
            QCOMPARE(send(key, link), 0);
            QVERIFY(waitForLinks(first, 1));
            first.killHard();
        }

        Peer second({ QStringLiteral("listen"), key });
        QVERIFY(second.waitForLine(QStringLiteral("listening")));
        QTest::qWait(100);
        QVERIFY2(second.links().isEmpty(), "the dead master's text was announced again");
        QCOMPARE(send(key, link), 0);
        QVERIFY(waitForLinks(second, 1));
        QCOMPARE(second.quit(), 0);
        QCOMPARE(second.links(), QStringList { link });
    }

    // Five starts at the same moment, each with a link of its own: one becomes the client, which
    // has its own link and takes the others only once it has loaded (1.5 s later), and every
    // other link reaches it once; no start's text overwrites another's.
    void fiveStartsAtOnceLoseNoLink()
    {
        const QString key = testKey();
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < 5; ++i)
            peers.push_back(std::make_unique<Peer>(QStringList {
                QStringLiteral("any"), key, linkNumber(i), QStringLiteral("0"), QStringLiteral("1500") }));

        Peer* master = nullptr;
        QStringList handedOver;
        for (int i = 0; i < 5; ++i) {
            if (peers[i]->waitForLine(QStringLiteral("master"), 5000)) {
                QVERIFY2(!master, "two masters");
                master = peers[i].get();
                QVERIFY(
                    master->waitForLine(QStringLiteral("own:") + QString::fromLatin1(linkNumber(i).toUtf8().toHex())));
            } else {
                QCOMPARE(peers[i]->finish(30000), 0);
                QVERIFY2(peers[i]->lines().contains(QStringLiteral("taken")), qPrintable(peers[i]->lines().join(',')));
                handedOver << linkNumber(i);
            }
        }
        QVERIFY(master);
        QCOMPARE(handedOver.size(), 4);
        QVERIFY(waitForLinks(*master, 4));
        QTest::qWait(200); // room for a stray second announcement
        QCOMPARE(master->quit(), 0);
        QStringList got = master->links();
        got.sort();
        QCOMPARE(got, handedOver);
    }

    // Starts that hand their links over while the client is still starting (its listener runs
    // late) wait their turn: each text is taken before the next is written, in the order of the
    // starts.
    void handOversWhileTheListenerStartsLateArriveInOrder()
    {
        const QString key = testKey();
        Peer master({ QStringLiteral("listen"), key, QStringLiteral("60000") });
        QVERIFY(master.waitForLine(QStringLiteral("master")));
        std::vector<std::unique_ptr<Peer>> starts;
        QStringList links;
        for (int i = 0; i < 3; ++i) {
            links << linkNumber(i);
            starts.push_back(std::make_unique<Peer>(QStringList { QStringLiteral("any"), key, links.last() }));
            QVERIFY(starts.back()->waitForLine(QStringLiteral("slave")));
        }
        QTest::qWait(2000);
        master.tell("start");

        for (auto& start : starts) {
            const int exitCode = start->finish(30000);
            QVERIFY2(exitCode == 0 && start->lines().contains(QStringLiteral("taken")),
                qPrintable(QString::number(exitCode) + QLatin1Char(' ') + start->lines().join(',')
                    + QString::fromUtf8(start->stderrText())));
        }
        QVERIFY(waitForLinks(master, 3));
        QTest::qWait(200);
        QCOMPARE(master.quit(), 0);
        QCOMPARE(master.links(), links);
    }

    // The order is the order in which the starts were made, also when an earlier start gets to its
    // hand-over after a later one (a slower start-up).
    void earlierStartGoesFirst_data()
    {
        QTest::addColumn<int>("earlierDelayMs");
        QTest::newRow("earlier start hands over later") << 800;
        QTest::newRow("earlier start hands over first") << 0;
    }

    void earlierStartGoesFirst()
    {
        QFETCH(int, earlierDelayMs);
        const QString key = testKey();
        Peer master({ QStringLiteral("listen"), key });
        QVERIFY(master.waitForLine(QStringLiteral("listening")));
        Peer earlier({ QStringLiteral("any"), key, linkNumber(1), QString::number(earlierDelayMs) });
        QVERIFY(earlier.waitForLine(QStringLiteral("slave")));
        Peer later({ QStringLiteral("any"), key, linkNumber(2) });
        QCOMPARE(later.finish(30000), 0);
        QCOMPARE(earlier.finish(30000), 0);
        QVERIFY(waitForLinks(master, 2));
        QCOMPARE(master.quit(), 0);
        QCOMPARE(master.links(), (QStringList { linkNumber(1), linkNumber(2) }));
    }

    // A running client that does not take a link in time (still starting, or hung): the start takes
    // its text back and says that its link was not opened, with a status that says so; neither
    // that text nor one queued behind it is left for the client to open later, unasked.
    void linkNotTakenIsSaid_data()
    {
        QTest::addColumn<int>("starts");
        QTest::newRow("one start") << 1;
        QTest::newRow("a second start queued behind it") << 2;
    }

    void linkNotTakenIsSaid()
    {
        QFETCH(int, starts);
        const QString key = testKey();
        Peer master({ QStringLiteral("listen"), key, QStringLiteral("60000") });
        QVERIFY(master.waitForLine(QStringLiteral("master")));
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < starts; ++i) {
            peers.push_back(std::make_unique<Peer>(
                QStringList { QStringLiteral("any"), key, linkNumber(i) }, withTimings(1000, 15000)));
            QVERIFY(peers.back()->waitForLine(QStringLiteral("slave")));
        }
        for (auto& peer : peers) {
            QCOMPARE(peer->finish(30000), 254);
            QVERIFY2(peer->lines().contains(QStringLiteral("not taken")), qPrintable(peer->lines().join(',')));
            QVERIFY(peer->stderrText().contains("tr_link_not_taken"));
        }
        for (int i = 0; i < starts; ++i)
            QVERIFY(!segmentHolds(key, linkNumber(i)));
        master.tell("start");
        QVERIFY(master.waitForLine(QStringLiteral("listening")));
        QTest::qWait(300);
        QCOMPARE(master.quit(), 0);
        QVERIFY2(master.links().isEmpty(), qPrintable(master.links().join(',')));
    }

    // Each user has a client of their own, also without a runtime folder from the session and with
    // a temporary directory shared by all users.
    void otherUserIsNotAlreadyRunning()
    {
        if (!LocalUser::possible())
            QSKIP("needs root and setpriv to start a process as another user");
        SharedRoot root;
        QVERIFY(root.isValid());
        const QString shared = root.path() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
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

        const QString key = testKey();
        Peer mine({ QStringLiteral("listen"), key }, env);
        QVERIFY(mine.waitForLine(QStringLiteral("listening")));
        Peer theirs(nobody.command(QStringLiteral(PEER_PATH), { QStringLiteral("listen"), key }), theirEnv,
            LocalUser::launcher());
        QVERIFY2(theirs.waitForLine(QStringLiteral("listening")), qPrintable(theirs.lines().join(',')));

        QCOMPARE(send(key, QStringLiteral("for root"), env), 0);
        QVERIFY(waitForLinks(mine, 1));
        QTest::qWait(100);
        QCOMPARE(mine.links(), QStringList { QStringLiteral("for root") });
        QVERIFY(theirs.links().isEmpty());
    }

    // A file of the channel that is not this user's own private file is refused in a folder of ours
    // too (made while the folder was open, or by an administrator): whoever made it, or may open
    // it, would receive the links. The refusal says which file and what to do.
    void filesNotOurOwnAreRefused_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        for (const QString& suffix : { QString(), QStringLiteral(".owner"), QStringLiteral("_semaphore") }) {
            const QByteArray file = suffix.isEmpty() ? QByteArray("segment") : suffix.mid(1).toLatin1();
            QTest::newRow(file + ", open to others")
                << suffix << QStringLiteral("open") << QStringLiteral("other users may open it");
            QTest::newRow(file + ", another user's")
                << suffix << QStringLiteral("foreign") << QStringLiteral("it belongs to another user");
            QTest::newRow(file + ", a symlink")
                << suffix << QStringLiteral("symlink") << QStringLiteral("it is a symbolic link");
        }
    }

    void filesNotOurOwnAreRefused()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        const QString key = testKey();
        const QString path = platform::userRuntimeDir() + QLatin1Char('/') + key + suffix;
        QTemporaryDir elsewhere;
        if (kind == QLatin1String("symlink")) {
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target")), path));
        } else {
            QFile planted(path);
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.close();
            const QByteArray native = QFile::encodeName(path);
            QCOMPARE(::chmod(native.constData(), kind == QLatin1String("open") ? 0666 : 0600), 0);
            if (kind == QLatin1String("foreign"))
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        }

        try {
            MasterSlave ms(key);
            QFAIL(ms.master() ? "became master over the planted file" : "became slave over the planted file");
        } catch (const std::runtime_error& e) {
            const QString shown = QString::fromUtf8(e.what());
            QVERIFY2(shown.contains(QStringLiteral("the file %1 there cannot be used: %2. Remove that file")
                                        .arg(key + suffix, problem)),
                qPrintable(shown));
            QVERIFY2(shown.contains(platform::userRuntimeDir()), qPrintable(shown));
        }
        // Nothing was made through a symlink.
        QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("target"))));
        // Once the file is gone, as the text asks, the client starts.
        QVERIFY(QFile::remove(path));
        MasterSlave ms(key);
        QVERIFY(ms.master());
    }

    // Another local user who got to the single-instance files first (made open to all, the owner
    // lock held) must not receive the links this user opens. A runtime folder open to others is
    // passed over; files in a private one that are not this user's own are refused, saying what to
    // do; a fallback folder made first by someone else does not keep the client from starting.
    void anotherUserGetsNoLink_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<int>("exitCode"); // 0: starts as master with its own link
        QTest::addColumn<QStringList>("error");

        QTest::newRow("runtime folder open to others") << QStringLiteral("open") << 0 << QStringList();
        QTest::newRow("files planted, then the folder closed")
            << QStringLiteral("closed") << 255
            << QStringList { QStringLiteral("cannot be used: it belongs to another user"),
                   QStringLiteral(
                       "Remove that file (or have your administrator remove it), then start ostrel again.") };
        QTest::newRow("no runtime folder, the old fallback made by another user")
            << QStringLiteral("none") << 0 << QStringList();
    }

    void anotherUserGetsNoLink()
    {
        QFETCH(QString, runtime);
        QFETCH(int, exitCode);
        QFETCH(QStringList, error);
        if (!LocalUser::possible())
            QSKIP("needs root and setpriv to start a process as another user");
        SharedRoot root;
        QVERIFY(root.isValid());
        const LocalUser me(root, 61234);
        const LocalUser other(root, 65534);
        QVERIFY(me.isValid() && other.isValid());
        if (!me.canRun(QStringLiteral(PEER_PATH)))
            QSKIP("the test programs are not reachable by another user here");

        QProcessEnvironment env = me.environment();
        QString planted = me.folder(QStringLiteral("runtime"));
        if (runtime == QLatin1String("none")) {
            // The temporary directory every user shares, where the fallback used to be.
            const QString shared = root.path() + QStringLiteral("/tmp");
            QVERIFY(QDir().mkpath(shared));
            QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.insert(QStringLiteral("TMPDIR"), shared);
            planted = QStringLiteral("%1/ostrel-%2").arg(shared).arg(me.uid());
            QCOMPARE(
                other.run(QStringLiteral("/bin/mkdir"), { QStringLiteral("-m"), QStringLiteral("0777"), planted }), 0);
        } else {
            QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0777) == 0);
        }

        const QString key = testKey();
        Peer thief(other.command(QStringLiteral(PEER_PATH), { QStringLiteral("plant"), planted, key }),
            QProcessEnvironment::systemEnvironment(), LocalUser::launcher());
        QVERIFY2(thief.waitForLine(QStringLiteral("planted")), thief.stderrText().constData());
        if (runtime == QLatin1String("closed"))
            QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0700) == 0);

        const QByteArray token = "c2VjcmV0LXRva2Vu";
        const QString link = QStringLiteral("https://svc.test/?roomid=r1&token=") + QString::fromLatin1(token);
        Peer start(
            me.command(QStringLiteral(PEER_PATH), { QStringLiteral("any"), key, link }), env, LocalUser::launcher());
        if (exitCode == 0) {
            QVERIFY2(start.waitForLine(QStringLiteral("own:") + QString::fromLatin1(link.toUtf8().toHex())),
                qPrintable(start.lines().join(',') + QLatin1Char(' ') + QString::fromUtf8(start.stderrText())));
            QCOMPARE(start.quit(), 0);
        } else {
            QCOMPARE(start.finish(), exitCode);
            const QString shown = QString::fromUtf8(start.stderrText());
            for (const QString& part : error)
                QVERIFY2(shown.contains(part), qPrintable(shown));
            QVERIFY2(!shown.contains(QLatin1String("private folder")), qPrintable(shown));
        }
        QVERIFY(!start.lines().contains(QStringLiteral("taken")));

        QCOMPARE(thief.quit(), 0);
        QVERIFY2(thief.links().isEmpty(), qPrintable(thief.links().join(',')));
        QFile segment(planted + QLatin1Char('/') + key);
        QVERIFY(segment.open(QIODevice::ReadOnly));
        QVERIFY(!segment.readAll().contains(token));
    }

    // A start while the master shuts down neither hands its link to a process on its way out nor
    // gives up: it waits for that process to end and starts in its place, with its own link.
    void startWhileMasterEndsTakesItsPlace_data()
    {
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QString>("ownLink");
        QTest::newRow("with a link") << QStringList { QStringLiteral("any") } << QStringLiteral("https://h.test/?r=2");
        QTest::newRow("without a link") << QStringList { QStringLiteral("listen") } << QString();
    }

    void startWhileMasterEndsTakesItsPlace()
    {
        QFETCH(QStringList, start);
        QFETCH(QString, ownLink);
        const QString key = testKey();
        Peer master({ QStringLiteral("listen"), key });
        QVERIFY(master.waitForLine(QStringLiteral("listening")));
        master.tell("resign");
        QVERIFY(master.waitForLine(QStringLiteral("resigned")));

        Peer next(start + QStringList { key } + (ownLink.isEmpty() ? QStringList() : QStringList { ownLink }));
        QTest::qWait(500);
        QVERIFY2(next.running(), qPrintable(next.lines().join(',')));
        QVERIFY(!next.lines().contains(QStringLiteral("master")));

        QCOMPARE(master.quit(), 0);
        QVERIFY(next.waitForLine(QStringLiteral("master")));
        if (!ownLink.isEmpty())
            QVERIFY(next.waitForLine(QStringLiteral("own:") + QString::fromLatin1(ownLink.toUtf8().toHex())));
        QVERIFY(master.links().isEmpty());
        QCOMPARE(next.quit(), 0);
    }

    // The other order: the text is in the segment, not taken yet, when the master resigns (or is
    // killed). The start learns that its link was not taken and starts in the master's place; the
    // token does not stay in the segment meanwhile.
    void linkNotTakenBeforeTheMasterEndsIsNotLost_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("master resigns") << false;
        QTest::newRow("master killed") << true;
    }

    void linkNotTakenBeforeTheMasterEndsIsNotLost()
    {
        QFETCH(bool, killed);
        const QString key = testKey();
        const QString link = QStringLiteral("https://h.test/?roomid=2&token=c2VjcmV0LXRva2Vu");
        // A listener that never runs: nothing is taken.
        Peer master({ QStringLiteral("listen"), key, QStringLiteral("60000") });
        QVERIFY(master.waitForLine(QStringLiteral("master")));

        Peer next({ QStringLiteral("any"), key, link }, withTimings(30000, 15000));
        QTRY_VERIFY_WITH_TIMEOUT(segmentHolds(key, link), 10000);
        if (killed) {
            master.killHard();
        } else {
            master.tell("resign");
            QVERIFY(master.waitForLine(QStringLiteral("resigned")));
            QVERIFY(next.waitForLine(QStringLiteral("master ending")));
            QVERIFY(!segmentHolds(key, link));
            QCOMPARE(master.quit(), 0);
        }
        QVERIFY(next.waitForLine(QStringLiteral("master")));
        QVERIFY(next.waitForLine(QStringLiteral("own:") + QString::fromLatin1(link.toUtf8().toHex())));
        QVERIFY(!next.lines().contains(QStringLiteral("taken")));
        QVERIFY(master.links().isEmpty());
        QCOMPARE(next.quit(), 0);
    }

    // A master that resigned but never ends (hung: stopped) is waited for only so long, and once
    // for the whole start, whether it resigned before the start came or while the start's link
    // waited for it: then the start says that the running client does not respond, rather than
    // hanging, waiting again, or calling it merely "already running".
    void masterThatDoesNotEndIsNotWaitedForEver_data()
    {
        QTest::addColumn<bool>("resignFirst");
        QTest::newRow("resigned before the start") << true;
        QTest::newRow("resigned during the hand-over") << false;
    }

    void masterThatDoesNotEndIsNotWaitedForEver()
    {
        QFETCH(bool, resignFirst);
        const QString key = testKey();
        const QStringList start { QStringLiteral("any"), key, QStringLiteral("https://h.test/?r=3") };
        // A listener that never runs: nothing is taken.
        Peer master({ QStringLiteral("listen"), key, QStringLiteral("60000") });
        QVERIFY(master.waitForLine(QStringLiteral("master")));
        std::unique_ptr<Peer> next;
        if (!resignFirst) {
            next = std::make_unique<Peer>(start, withTimings(30000, 800));
            QTRY_VERIFY_WITH_TIMEOUT(segmentHolds(key, QStringLiteral("r=3")), 10000);
        }
        master.tell("resign");
        QVERIFY(master.waitForLine(QStringLiteral("resigned")));
        master.signal(SIGSTOP);
        if (resignFirst)
            next = std::make_unique<Peer>(start, withTimings(30000, 800));

        QCOMPARE(next->finish(), 254);
        QVERIFY(next->stderrText().contains("tr_app_not_responding"));
        int waits = 0;
        for (const QString& line : next->lines())
            waits += line.contains(QLatin1String("the running client is ending: waiting for it to end")) ? 1 : 0;
        QCOMPARE(waits, 1);
        QVERIFY(!segmentHolds(key, QStringLiteral("r=3")));
        master.signal(SIGCONT);
        QCOMPARE(master.quit(), 0);
        QVERIFY(master.links().isEmpty());
    }

    // In one process: the master's own link takes the same road, once the listener runs.
    void masterAnnouncesItsOwnLinkOnceListenerRuns()
    {
        MasterSlave ms(testKey());
        QVERIFY(ms.master());
        QSignalSpy spy(&ms, &MasterSlave::newWrite);
        ms.write(QStringLiteral("own"));
        QTest::qWait(50);
        QCOMPARE(spy.count(), 0);

        ms.start();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("own"));
        QCOMPARE(ms.read(), QString());
    }

    // The segment is a file that outlives its processes: a link with its token stays in it neither
    // after the master took it nor after a master that never got to take it has ended.
    void tokenDoesNotOutliveTheHandOver()
    {
        const QString key = testKey();
        const QString segmentFile = platform::userRuntimeDir() + QLatin1Char('/') + key;
        const QByteArray secret = "c2VjcmV0LXRva2Vu";
        const QString link = QStringLiteral("https://svc.test/?roomid=r1&token=") + QString::fromLatin1(secret);
        auto fileHoldsSecret = [&] {
            QFile f(segmentFile);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(secret);
        };

        {
            Peer master({ QStringLiteral("listen"), key });
            QVERIFY(master.waitForLine(QStringLiteral("listening")));
            QCOMPARE(send(key, link), 0);
            QVERIFY(waitForLinks(master, 1));
            QCOMPARE(master.links(), QStringList { link });
            QVERIFY(QFile::exists(segmentFile));
            QVERIFY(!fileHoldsSecret());
        }
        {
            Peer master({ QStringLiteral("listen"), key, QStringLiteral("60000") });
            QVERIFY(master.waitForLine(QStringLiteral("master")));
            QCOMPARE(send(key, link), 0);
            QVERIFY(fileHoldsSecret());
            QCOMPARE(master.quit(), 0);
            QVERIFY(master.links().isEmpty());
            QVERIFY(!fileHoldsSecret());
        }
    }

    // A clicked link must not wait behind every other task of a busy machine: Linux runs Qt's idle
    // priority as SCHED_IDLE.
    void listenerRunsAtNormalPriority()
    {
        MasterSlave ms(testKey());
        QVERIFY(ms.master());
        ms.start();
        pid_t listener = 0;
        QTRY_VERIFY((listener = threadNamed("SingleInstanceL")) != 0);
        const int policy = ::sched_getscheduler(listener);
        QVERIFY2(policy == SCHED_OTHER, qPrintable(QString::number(policy)));
    }

    // The destructor must wake the blocked listener itself; a hang here is the failure.
    void destroyingMasterWithBlockedListenerReturns()
    {
        auto ms = std::make_unique<MasterSlave>(testKey());
        QVERIFY(ms->master());
        ms->start();
        QTest::qWait(100);
        QElapsedTimer t;
        t.start();
        ms.reset();
        QVERIFY2(t.elapsed() < 5000, "the listener did not wake up");

        // The next master of the same key starts as master again.
        MasterSlave again(testKey());
        QVERIFY(again.master());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
