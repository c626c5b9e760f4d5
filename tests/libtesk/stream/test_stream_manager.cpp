#include "../support/message_capture.h"
#include "flog/flog.h"
#include "stream/stream_manager.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

MessageCapture* capture = nullptr;

} // namespace

class TestStreamManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto hook = std::make_unique<MessageCapture>();
        capture = hook.get();
        flog::global().setLevel(flog::level::debug);
        flog::global().addHook(std::move(hook));
    }

    void init() { capture->messages.clear(); }

    void instanceFollowsTheObject()
    {
        {
            StreamManager manager;
            QCOMPARE(StreamManager::instance(), &manager);
            QCOMPARE(manager.defaultPeerName(), defaultMarlixPeerName());
        }
        QCOMPARE(StreamManager::instance(), nullptr);
    }

    void relayTrustListIsLoadedOnce()
    {
        QVERIFY(StreamManager::marlixCaCertificates().isEmpty());
        StreamManager::initializeMarlixCertificates(true);
        const auto loaded = StreamManager::marlixCaCertificates();
        QCOMPARE(loaded.size(), 4);
        StreamManager::initializeMarlixCertificates(true);
        QVERIFY(capture->contains("marlix certificates already loaded.. skipping"));
        QCOMPARE(StreamManager::marlixCaCertificates(), loaded);
    }

    void downstreamsAreSharedByUrl()
    {
        StreamManager manager;
        MarlixStream* a = manager.newDownstreamStream(QUrl("https://relay.test:8888/s1"));
        QVERIFY(a);
        QVERIFY(a->isDownstream());
        QCOMPARE(manager.newDownstreamStream(QUrl("https://relay.test:8888/s1")), a);
        QVERIFY(capture->contains("downstream already exists"));
        QVERIFY(manager.newDownstreamStream(QUrl("https://relay.test:8888/s2")) != a);
        QCOMPARE(manager.downstreamCount(), 2);
        QCOMPARE(manager.newDownstreamStream(QUrl()), nullptr);
        QVERIFY(capture->contains("downstream requested with an invalid streamUrl"));

        // A stream that ends by itself leaves the map through its end report.
        a->destroy();
        QTRY_COMPARE(manager.downstreamCount(), 1);
        manager.shutdown();
        QTRY_VERIFY(manager.isShutdownComplete());
    }

    void upstreamFollowsTheAnnouncedId()
    {
        StreamManager manager;
        QSignalSpy idChanged(&manager, &StreamManager::upstreamIdChanged);
        manager.setUpstreamEnabled(true);
        manager.setUpstreamId(QUrl("https://relay.test/up1"));
        QCOMPARE(idChanged.count(), 1);
        MarlixStream* first = manager.upstream();
        QVERIFY(first);
        QVERIFY(!first->isDownstream());

        manager.setUpstreamId(QUrl("https://relay.test/up1"));
        QCOMPARE(idChanged.count(), 1);

        QPointer<MarlixStream> old(first);
        manager.setUpstreamId(QUrl("https://relay.test/up2"));
        QVERIFY(capture->contains("upstreamId changed, destroying old upstream"));
        // The old stream blocks a new one until it has reported its end.
        QCOMPARE(manager.upstream(), first);
        QTRY_VERIFY(old.isNull());
        QVERIFY(manager.upstream());
        QCOMPARE(manager.upstream()->streamUrl(), QUrl("https://relay.test/up2"));

        // An empty id means that no own upstream is announced.
        manager.setUpstreamId(QUrl());
        QTRY_COMPARE(manager.upstream(), nullptr);
        manager.shutdown();
    }

    void shutdownWithoutStreamsCompletesAtOnce()
    {
        StreamManager manager;
        QSignalSpy destroyed(&manager, &StreamManager::allStreamsDestroyed);
        QVERIFY(!manager.isShutdownComplete());
        manager.shutdown();
        QVERIFY(manager.isShutdownComplete());
        QCOMPARE(destroyed.count(), 1);
        manager.shutdown();
        QCOMPARE(destroyed.count(), 1);
    }

    void shutdownWaitsForTheLastStream()
    {
        StreamManager manager;
        QSignalSpy destroyed(&manager, &StreamManager::allStreamsDestroyed);
        manager.setUpstreamEnabled(true);
        manager.setUpstreamId(QUrl("https://relay.test/up"));
        manager.newDownstreamStream(QUrl("https://relay.test/d1"));
        manager.newDownstreamStream(QUrl("https://relay.test/d2"));

        manager.shutdown();
        QVERIFY(capture->contains("stream manager destroy"));
        QVERIFY(!manager.isShutdownComplete());
        QCOMPARE(destroyed.count(), 0);
        QCOMPARE(manager.newDownstreamStream(QUrl("https://relay.test/d3")), nullptr);
        QVERIFY(capture->contains("cannot give new downstream because StreamManager is shutting down"));

        QTRY_COMPARE(destroyed.count(), 1);
        QVERIFY(manager.isShutdownComplete());
        // An ended upstream is not re-created while shutting down.
        QCOMPARE(manager.upstream(), nullptr);
        QTest::qWait(20);
        QCOMPARE(destroyed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStreamManager)
#include "test_stream_manager.moc"
