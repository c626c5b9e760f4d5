// The stream manager against our test relay: shared downstreams, the upstreams
// following their ids and flags, re-creation after a relay drop, and shutdown.

#include "../support/message_capture.h"
#include "flog/flog.h"
#include "models/media_stream.h"
#include "stream/stream_manager.h"
#include "testrelay/test_relay.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QSslSocket>
#include <QtTest>

#include <memory>

using testrelay::TestRelay;

namespace {

// Borrowed pointer: initTestCase hands the object itself to the global logger, so nothing here may
// delete it.
MessageCapture* capture = nullptr;

// What the relay saw, in the order it saw it: "open <streamId>" once a
// connection asked for a stream, "close <streamId>" when it ended.
class RelayJournal : public QObject {
public:
    // Attach the journal before the first stream is made, or its "open" is missed. Both
    // connections use the journal as context and end with it. The relay is held by reference, so
    // it must be declared first and outlive the journal.
    explicit RelayJournal(TestRelay& relay)
    {
        connect(&relay, &TestRelay::requestReceived, this,
            [this, &relay](int id) { events << "open " + QString::fromStdString(relay.record(id).streamId); });
        connect(&relay, &TestRelay::connectionClosed, this, [this, &relay](int id) {
            // A connection that ended before it asked for a stream has no "open" entry, so its end
            // is left out too.
            if (relay.record(id).requested)
                events << "close " + QString::fromStdString(relay.record(id).streamId);
        });
    }
    // Matches whole entries, not parts of them: "open cam" does not count "open camA".
    int count(const QString& event) const { return events.count(event); }
    QStringList events;
};

// Each call uses the same media id, so two results differ only by URL. The caller owns the object
// and must keep it alive while the manager is to use it, since the manager gets only a bare
// pointer.
std::unique_ptr<MediaStream> screenMedia(const QUrl& url)
{
    return std::make_unique<MediaStream>(
        nullptr, MediaStreamInfo(QStringLiteral("screen-1"), url, StreamType::VideoScreen, StreamDir::Upstream, true));
}

// The wait runs the event loop, which the streams need to finish closing. On a timeout the macro
// marks the test failed but returns only from this helper, so the caller's next lines still run.
void waitForShutdown(StreamManager& manager)
{
    manager.shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(manager.isShutdownComplete(), 10000);
}

} // namespace

// Qt Test runs the slots in the order they are declared. A new test belongs after
// relayTrustListIsLoadedOnce, which expects the process-wide list to be empty and leaves it loaded
// for the rest. Where a test has a relay, it is declared before the manager, so the manager is
// destroyed first.
class TestStreamManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto hook = std::make_unique<MessageCapture>();
        // Taken before the move below, which leaves the unique_ptr null.
        capture = hook.get();
        // Several tests look for log texts, so the level is lowered to let debug messages through
        // to the hook.
        flog::global().setLevel(flog::level::debug);
        flog::global().addHook(std::move(hook));
        MarlixStream::registerType();
        MarlixStream::setAccessToken(QStringLiteral("owl-tremor-quiltax"));
    }

    // Runs before each test and each data row. Without it, a message logged by an earlier test
    // could satisfy a contains() check here or break a negated one.
    void init() { capture->messages.clear(); }

    // Runs first: the trust list is process-wide and empty until loaded. In
    // this build its relay slot holds the test CA, so the streams below trust
    // our relay and nothing else.
    void relayTrustListIsLoadedOnce()
    {
        QVERIFY(StreamManager::marlixCaCertificates().isEmpty());
        StreamManager::initializeMarlixCertificates(true);
        const auto loaded = StreamManager::marlixCaCertificates();
        QCOMPARE(loaded.size(), 4);
        QVERIFY(loaded.contains(testrelay::pkiCertificate(QStringLiteral("ca"))));
        StreamManager::initializeMarlixCertificates(true);
        QVERIFY(capture->contains("marlix certificates already loaded.. skipping"));
        // The list held in "loaded" is a copy from before the second call, so equality shows that
        // the call neither added certificates nor changed their order.
        QCOMPARE(StreamManager::marlixCaCertificates(), loaded);
    }

    void instanceFollowsTheObject()
    {
        {
            // The inner scope destroys the manager while the test still runs, to show that
            // instance() goes back to null and does not keep pointing at a dead object.
            StreamManager manager;
            QCOMPARE(StreamManager::instance(), &manager);
            QCOMPARE(manager.defaultPeerName(), defaultMarlixPeerName());
            QVERIFY(!manager.defaultPeerName().contains('*'));
        }
        QCOMPARE(StreamManager::instance(), nullptr);
    }

    void downstreamsAreSharedByUrl()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        StreamManager manager;
        const QUrl url = relay.url(QStringLiteral("d1"));
        MarlixStream* a = manager.newDownstreamStream(url);
        QVERIFY(a);
        QVERIFY(a->isDownstream());
        // QML may garbage-collect a parentless object returned from an invokable method unless C++
        // ownership is set. A stream shared by several holders must not vanish that way.
        QCOMPARE(QQmlEngine::objectOwnership(a), QQmlEngine::CppOwnership);
        QCOMPARE(manager.newDownstreamStream(url), a);
        QVERIFY(capture->contains("downstream already exists"));
        QTRY_COMPARE_WITH_TIMEOUT(a->status(), MarlixStream::Live, 10000);
        // Two requests for one URL led to one connection.
        QCOMPARE(relay.connectionCount(), 1);

        // Any other character is another stream.
        MarlixStream* b = manager.newDownstreamStream(relay.url(QStringLiteral("d1 ")));
        QVERIFY(b && b != a);
        QCOMPARE(manager.downstreamCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(b->status(), MarlixStream::Live, 10000);
        QCOMPARE(relay.connectionCount(), 2);

        // An empty URL and one with an unclosed IPv6 bracket, which QUrl cannot parse, both give
        // null instead of a stream.
        QCOMPARE(manager.newDownstreamStream(QUrl()), nullptr);
        QCOMPARE(manager.newDownstreamStream(QUrl("http://[::1")), nullptr);
        QVERIFY(capture->contains("downstream requested with an invalid streamUrl"));

        // A holder that gives the stream up ends it for everyone; asking again
        // after its end report makes a fresh one.
        QPointer<MarlixStream> old(a);
        a->destroy();
        // No events have run since destroy(), so the entry for this URL is still in place and the
        // caller gets the ending stream back, not a second one.
        QCOMPARE(manager.newDownstreamStream(url), a);
        // Watched through the QPointer because "a" dangles once the stream is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 10000);
        // The one left is b, whose URL has the trailing space.
        QCOMPARE(manager.downstreamCount(), 1);
        MarlixStream* again = manager.newDownstreamStream(url);
        QVERIFY(again);
        // Connections are numbered from 0 across all streams: the first d1 took 0, the id with the
        // space took 1, so the new d1 is 2.
        QTRY_COMPARE_WITH_TIMEOUT(relay.connectionFor("d1"), 2, 10000);

        manager.stopAllDownstreams();
        QTRY_COMPARE_WITH_TIMEOUT(manager.downstreamCount(), 0, 10000);
        QVERIFY(!capture->contains("streamDestroyed was called but stream is nowhere to be found"));
        waitForShutdown(manager);
        QCOMPARE(manager.newDownstreamStream(url), nullptr);
        QVERIFY(capture->contains("cannot give new downstream because StreamManager is shutting down"));
    }

    // The relay sees the old stream end before the new one connects, so there
    // are never two camera upstreams at once.
    void upstreamIdChangeReplacesInTwoSteps()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        RelayJournal journal(relay);
        StreamManager manager;
        // The flag alone makes no stream; the upstream appears when the id is set as well, and at
        // once, without the event loop.
        manager.setUpstreamEnabled(true);
        manager.setUpstreamId(relay.url(QStringLiteral("camA")));
        MarlixStream* first = manager.upstream();
        QVERIFY(first);
        QVERIFY(!first->isDownstream());
        QTRY_COMPARE_WITH_TIMEOUT(first->status(), MarlixStream::Live, 10000);

        // Installed after the first stream is up, so its creation is not part of the count below.
        QSignalSpy changed(&manager, &StreamManager::upstreamChanged);
        QList<MarlixStream*> seen;
        connect(&manager, &StreamManager::upstreamChanged, this, [&] { seen << manager.upstream(); });
        manager.setUpstreamId(relay.url(QStringLiteral("camB")));
        QVERIFY(capture->contains("upstreamId changed, destroying old upstream"));
        // The old stream keeps the slot until its end is reported, so callers still get it just
        // after the change.
        QCOMPARE(manager.upstream(), first);
        QTRY_VERIFY_WITH_TIMEOUT(journal.count("open camB") == 1, 10000);
        // If the two streams overlapped at the relay, "open camB" would come before "close camA"
        // here.
        QCOMPARE(journal.events, (QStringList { "open camA", "close camA", "open camB" }));
        // Once for the old stream's end, once for the new one; the manager's
        // own re-evaluation runs first, so listeners already see the new one.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen.last() && seen.last() != first);
        QCOMPARE(seen.last(), manager.upstream());
        QCOMPARE(seen.last()->streamUrl(), relay.url(QStringLiteral("camB")));

        // The same id again changes nothing.
        QSignalSpy idChanged(&manager, &StreamManager::upstreamIdChanged);
        manager.setUpstreamId(relay.url(QStringLiteral("camB")));
        QCOMPARE(idChanged.count(), 0);
        waitForShutdown(manager);
    }

    // Off and on before the old stream has ended: nothing new until its end
    // report, then exactly one.
    void enableToggleMakesOneNewStream()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        RelayJournal journal(relay);
        StreamManager manager;
        QSignalSpy enabled(&manager, &StreamManager::upstreamEnabledChanged);
        // The setter re-evaluates before it tells anyone: a listener sees the
        // upstream already made.
        MarlixStream* atSignal = nullptr;
        connect(&manager, &StreamManager::upstreamEnabledChanged, this, [&] { atSignal = manager.upstream(); });
        manager.setUpstreamId(relay.url(QStringLiteral("cam")));
        // With the flag still off, a valid id makes nothing.
        QCOMPARE(manager.upstream(), nullptr);
        manager.setUpstreamEnabled(true);
        QVERIFY(atSignal);
        QCOMPARE(atSignal, manager.upstream());
        QTRY_COMPARE_WITH_TIMEOUT(manager.upstream()->status(), MarlixStream::Live, 10000);

        QPointer<MarlixStream> old(manager.upstream());
        manager.setUpstreamEnabled(false);
        QVERIFY(old->isDestroying());
        manager.setUpstreamEnabled(true);
        // Enabling again neither revives the ending stream nor puts a second one beside it,
        // because the slot is still taken.
        QCOMPARE(manager.upstream(), old.data());
        // On, off and on again: each real change of the flag is signalled once, even while the old
        // stream is still closing.
        QCOMPARE(enabled.count(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 10000);
        QVERIFY(manager.upstream());
        QTRY_COMPARE_WITH_TIMEOUT(manager.upstream()->status(), MarlixStream::Live, 10000);
        // Gives a surplus stream time to reach the relay before the counts. The two expected are
        // the one before the toggle and the one after it.
        QTest::qWait(300);
        QCOMPARE(journal.count("open cam"), 2);
        QCOMPARE(relay.connectionCount(), 2);
        waitForShutdown(manager);
    }

    void upstreamNeedsAValidId_data()
    {
        QTest::addColumn<QUrl>("id");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("invalid") << QUrl("http://[::1");
    }

    void upstreamNeedsAValidId()
    {
        QFETCH(QUrl, id);
        StreamManager manager;
        QSignalSpy changed(&manager, &StreamManager::upstreamChanged);
        manager.setUpstreamId(id);
        manager.setUpstreamEnabled(true);
        QCOMPARE(manager.upstream(), nullptr);

        // A valid id makes one; going back to the bad id ends it for good.
        manager.setUpstreamId(QUrl("x://127.0.0.1:1/cam"));
        // The object exists as soon as the id is set, whether or not anything answers at that
        // address, so this test needs no relay.
        QVERIFY(manager.upstream());
        manager.setUpstreamId(id);
        QTRY_COMPARE_WITH_TIMEOUT(manager.upstream(), nullptr, 10000);
        // Lets a late re-evaluation run, to show that the slot stays empty after the end report.
        QTest::qWait(50);
        QCOMPARE(manager.upstream(), nullptr);
        // One signal for the stream of the valid id and one for its end. Setting the bad id at the
        // start, with no stream to end, adds none.
        QCOMPARE(changed.count(), 2);
        waitForShutdown(manager);
    }

    // A relay that drops the upstream ends the stream; about 3 s later the
    // manager asks again with a new request. After shutdown it does not.
    void droppedUpstreamIsRecreated()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        StreamManager manager;
        manager.setUpstreamEnabled(true);
        manager.setUpstreamId(relay.url(QStringLiteral("cam")));
        // The value compared is a connection's index, not a count: 0 is the first connection, and
        // the re-created stream below gets 1.
        QTRY_COMPARE_WITH_TIMEOUT(relay.connectionFor("cam"), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(manager.upstream()->status(), MarlixStream::Live, 10000);

        QPointer<MarlixStream> first(manager.upstream());
        QElapsedTimer sinceDrop;
        // Started before the abort, so the time measured also covers noticing the drop and
        // connecting again. It can only come out longer than the manager's pause, and the 2500 ms
        // bound leaves room below 3 s.
        sinceDrop.start();
        relay.abort(0);
        QTRY_VERIFY_WITH_TIMEOUT(relay.connectionFor("cam") == 1, 15000);
        const qint64 delay = sinceDrop.elapsed();
        QVERIFY2(delay >= 2500, QByteArray::number(delay));
        QVERIFY(first.isNull());
        // A different request id shows a newly made stream, not the old one dialling again.
        QVERIFY(relay.record(1).requestId != relay.record(0).requestId);

        QTRY_COMPARE_WITH_TIMEOUT(manager.upstream()->status(), MarlixStream::Live, 10000);
        relay.abort(1);
        // Shutdown now comes while the dropped stream stands in Error, before its replacement is
        // due.
        QTRY_COMPARE_WITH_TIMEOUT(manager.upstream()->status(), MarlixStream::Error, 10000);
        manager.shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(manager.isShutdownComplete(), 10000);
        QTest::qWait(500);
        QCOMPARE(relay.connectionCount(), 2);
        QCOMPARE(manager.upstream(), nullptr);
    }

    // The screen upstream follows the media the interface names, its flag and
    // the media's URL; media that goes away takes it along.
    void screenUpstreamFollowsMediaAndFlag()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        StreamManager manager;
        QSignalSpy changed(&manager, &StreamManager::screenMarlixUpstreamChanged);
        auto media = screenMedia(relay.url(QStringLiteral("screen")));
        manager.setScreenUpstreamMedia(media.get());
        // Media without the flag makes no stream and sends no signal, which is why the count after
        // enabling is 1.
        QCOMPARE(manager.screenMarlixUpstream(), nullptr);
        manager.setScreenUpstreamEnabled(true);
        QPointer<MarlixStream> screen(manager.screenMarlixUpstream());
        QVERIFY(screen);
        QVERIFY(!screen->isDownstream());
        QCOMPARE(screen->streamUrl(), media->url());
        QCOMPARE(changed.count(), 1);
        // The screen and the camera have separate slots, so the camera's stays empty.
        QCOMPARE(manager.upstream(), nullptr);

        manager.setScreenUpstreamEnabled(false);
        QVERIFY(screen->isDestroying());
        QTRY_VERIFY_WITH_TIMEOUT(screen.isNull(), 10000);
        QCOMPARE(manager.screenMarlixUpstream(), nullptr);

        manager.setScreenUpstreamEnabled(true);
        // The old stream has already gone, so enabling makes a new one at once, with no end report
        // to wait for.
        QVERIFY(manager.screenMarlixUpstream());
        auto other = screenMedia(relay.url(QStringLiteral("screen2")));
        screen = manager.screenMarlixUpstream();
        manager.setScreenUpstreamMedia(other.get());
        QVERIFY(capture->contains("screen upstream media changed"));
        QTRY_VERIFY_WITH_TIMEOUT(screen.isNull(), 10000);
        // No further wait is needed: by the time the old stream is deleted, its replacement is
        // already in the slot.
        QVERIFY(manager.screenMarlixUpstream());
        QCOMPARE(manager.screenMarlixUpstream()->streamUrl(), other->url());

        screen = manager.screenMarlixUpstream();
        other.reset();
        // The manager does not own the media, so it must drop its pointer as soon as the object is
        // destroyed. The flag stays on, yet without media no new stream follows.
        QCOMPARE(manager.screenUpstreamMedia(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(screen.isNull(), 10000);
        QCOMPARE(manager.screenMarlixUpstream(), nullptr);
        waitForShutdown(manager);
    }

    // Streams of one URL are told apart by object: the end of one never
    // clears another's slot, or a stale entry would hold shutdown forever.
    void endReportsAreMatchedByStream_data()
    {
        QTest::addColumn<QString>("ending"); // "downstream" or "screen"
        QTest::newRow("downstream of the camera's URL ends") << "downstream";
        QTest::newRow("screen upstream of the camera's URL ends") << "screen";
    }

    void endReportsAreMatchedByStream()
    {
        QFETCH(QString, ending);
        TestRelay relay;
        QVERIFY(relay.listen());
        StreamManager manager;
        const QUrl url = relay.url(QStringLiteral("same"));
        manager.setUpstreamEnabled(true);
        manager.setUpstreamId(url);
        MarlixStream* camera = manager.upstream();
        QVERIFY(camera);
        // Declared outside the branch because a screen upstream ends when its media is destroyed.
        // The downstream row leaves it unused.
        auto media = screenMedia(url);
        QPointer<MarlixStream> other;
        if (ending == "downstream") {
            other = manager.newDownstreamStream(url);
        } else {
            manager.setScreenUpstreamMedia(media.get());
            manager.setScreenUpstreamEnabled(true);
            other = manager.screenMarlixUpstream();
        }
        // Sharing by URL holds among downstreams only: neither a downstream nor a screen upstream
        // is given the camera's stream.
        QVERIFY(other && other != camera);
        QTRY_COMPARE_WITH_TIMEOUT(camera->status(), MarlixStream::Live, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(other->status(), MarlixStream::Live, 10000);

        QSignalSpy cameraChanged(&manager, &StreamManager::upstreamChanged);
        if (ending == "downstream")
            other->destroy();
        else
            manager.setScreenUpstreamEnabled(false);
        QTRY_VERIFY_WITH_TIMEOUT(other.isNull(), 10000);
        QCOMPARE(manager.upstream(), camera);
        QCOMPARE(camera->status(), MarlixStream::Live);
        QCOMPARE(cameraChanged.count(), 0);
        QCOMPARE(manager.downstreamCount(), 0);
        QCOMPARE(manager.screenMarlixUpstream(), nullptr);
        QVERIFY(!capture->contains("streamDestroyed was called but stream is nowhere to be found"));

        QSignalSpy done(&manager, &StreamManager::allStreamsDestroyed);
        manager.shutdown();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        QVERIFY(manager.isShutdownComplete());
    }

    void incomingBitrateSumsDownstreams()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        StreamManager manager;
        manager.setUpstreamEnabled(true);
        manager.setUpstreamId(relay.url(QStringLiteral("up")));
        MarlixStream* d1 = manager.newDownstreamStream(relay.url(QStringLiteral("d1")));
        MarlixStream* d2 = manager.newDownstreamStream(relay.url(QStringLiteral("d2")));
        QTRY_COMPARE_WITH_TIMEOUT(d1->status(), MarlixStream::Live, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(d2->status(), MarlixStream::Live, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(manager.upstream()->status(), MarlixStream::Live, 10000);

        // What each downstream reported at the tick whose sum the manager took.
        qint64 atTick1 = -1;
        qint64 atTick2 = -1;
        connect(&manager, &StreamManager::incomingBitrateChanged, this, [&] {
            atTick1 = d1->incomingBitrate();
            atTick2 = d2->incomingBitrate();
        });
        QTimer publisher;
        int n = 0;
        connect(&publisher, &QTimer::timeout, this, [&] {
            marlix::VideoFrame f;
            f.set_framenumber(static_cast<std::uint32_t>(n++));
            f.set_codec(marlix::VP8);
            f.set_flags(marlix::KEYFRAME);
            f.set_framewidth(320);
            f.set_frameheight(240);
            f.set_videodata(std::string(4000, 'v'));
            relay.publishFrame("d1", f);
            relay.publishFrame("d2", f);
        });
        // 4000 bytes every 20 ms is about 200000 bytes a second for each downstream, or 1.6 Mbit/s
        // of video data.
        publisher.start(20);
        // Waits for both to be above zero, since a sum with an idle stream would not show that
        // both are counted. No events run between this check and the comparison, so the values
        // belong to one tick.
        QTRY_VERIFY_WITH_TIMEOUT(atTick1 > 0 && atTick2 > 0, 10000);
        QCOMPARE(qint64(manager.incomingBitrate()), atTick1 + atTick2);
        publisher.stop();
        waitForShutdown(manager);
    }

    void shutdownWithoutStreamsCompletesAtOnce()
    {
        StreamManager manager;
        QSignalSpy destroyed(&manager, &StreamManager::allStreamsDestroyed);
        // Having no streams is not enough: completion also needs shutdown() to have been called.
        QVERIFY(!manager.isShutdownComplete());
        manager.shutdown();
        QVERIFY(manager.isShutdownComplete());
        // The signal came from within shutdown() itself, as no event loop has run. The second call
        // below does not repeat it.
        QCOMPARE(destroyed.count(), 1);
        manager.shutdown();
        QCOMPARE(destroyed.count(), 1);
    }

    // Three streams, the upstream's relay no longer reading: the manager
    // reports the end of the last one once the stuck close is cut off.
    void shutdownWaitsForTheLastStream()
    {
        TestRelay relay;
        QVERIFY(relay.listen());
        StreamManager manager;
        QSignalSpy destroyed(&manager, &StreamManager::allStreamsDestroyed);
        manager.setUpstreamEnabled(true);
        manager.setUpstreamId(relay.url(QStringLiteral("up")));
        MarlixStream* up = manager.upstream();
        manager.newDownstreamStream(relay.url(QStringLiteral("d1")));
        manager.newDownstreamStream(relay.url(QStringLiteral("d2")));
        QTRY_COMPARE_WITH_TIMEOUT(up->status(), MarlixStream::Live, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(relay.connectionCount(), 3, 10000);

        relay.pauseReading(relay.connectionFor("up"), true);
        // The stream's socket is one of its child objects. The test reaches for it to see how much
        // data is still unsent.
        QSslSocket* socket = up->findChild<QSslSocket*>();
        QVERIFY(socket);
        // The first frames disappear into the system's network buffers, so the number needed is
        // not fixed. The loop sends until 100000 bytes, plain and encrypted together, are stuck,
        // and gives up after 600 frames, 12 million bytes.
        for (int i = 0; i < 600 && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 100000; ++i) {
            up->videoDataIn(VideoFrameData(VideoCodec::VP8, true, QSize(320, 240), 64000, i, QByteArray(20000, 'x')));
            // Lets the socket encrypt and pass on what it can, so that what remains is really held
            // up by the relay.
            QCoreApplication::processEvents();
        }
        QVERIFY(socket->bytesToWrite() + socket->encryptedBytesToWrite() > 0);

        QElapsedTimer sinceShutdown;
        sinceShutdown.start();
        manager.shutdown();
        QVERIFY(capture->contains("stream manager destroy"));
        QVERIFY(!manager.isShutdownComplete());
        QCOMPARE(destroyed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(manager.downstreamCount(), 0, 10000);
        // Both downstreams have ended, but the upstream is still closing, so the signal must not
        // have come yet.
        QCOMPARE(destroyed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, 10000);
        const qint64 took = sinceShutdown.elapsed();
        // The stuck close held it up until the stream cut it off.
        QVERIFY2(took >= 2500, QByteArray::number(took));
        QVERIFY(manager.isShutdownComplete());
        QCOMPARE(manager.upstream(), nullptr);
        // Time for a wrongly repeated signal to show up.
        QTest::qWait(50);
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(relay.connectionCount(), 3);
    }
};

// Runs on a QCoreApplication: sockets and timers get their event loop, and no display is needed.
QTEST_GUILESS_MAIN(TestStreamManager)
#include "test_stream_manager.moc"
