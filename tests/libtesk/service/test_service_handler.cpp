// ServiceHandler with real threads: one object at a time, a successor only
// after its predecessor's thread has finished, failures contained.

#include "../support/log_capture.h"
#include "service/grpc_helpers.h"
#include "service/service_handler.h"
#include "service_test_support.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

std::atomic<int> live { 0 };
std::atomic<int> maxLive { 0 };
std::atomic<int> created { 0 };

class DummyService : public QObject {
    Q_OBJECT
public:
    DummyService()
    {
        ++created;
        const int now = ++live;
        int seen = maxLive.load();
        while (now > seen && !maxLive.compare_exchange_weak(seen, now)) { }
    }
    ~DummyService() override
    {
        --live;
        deletedOn = QThread::currentThread()->objectName();
    }
    static QString deletedOn;
    // Set while block() holds the service thread.
    static std::atomic<bool> blocking;

public slots:
    void block(int ms)
    {
        blocking = true;
        QThread::msleep(static_cast<unsigned long>(ms));
        blocking = false;
    }
    // A remote call with the client's own deadline to a service that never
    // answers: it holds the thread for the whole deadline.
    void callNowhere()
    {
        auto nowhere = clientChannel("127.0.0.1:" + std::to_string(unusedLoopbackPort()));
        blocking = true;
        try {
            callPing(nowhere);
        } catch (const GRPCException&) {
        }
        blocking = false;
    }
};
QString DummyService::deletedOn;
std::atomic<bool> DummyService::blocking { false };

void resetCounters()
{
    live = 0;
    maxLive = 0;
    created = 0;
    DummyService::deletedOn.clear();
}

ServiceHandler::CreateFn makeDummy()
{
    return [] { return new DummyService; };
}

} // namespace

class TestServiceHandler : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::instance(); }
    void init()
    {
        resetCounters();
        LogCapture::instance().clear();
    }

    void needsCreateCallback() { QVERIFY_EXCEPTION_THROWN(ServiceHandler("x", {}), std::runtime_error); }

    void validTwiceMakesOneObject()
    {
        ServiceHandler h("grpcService", makeDummy());
        QSignalSpy started(&h, &ServiceHandler::serviceStarted);
        h.setValid(true);
        h.setValid(true);
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(created.load(), 1);
        QVERIFY(h.isRunning());
        QVERIFY(h.isService(h.service()));
        QVERIFY(!h.isService(nullptr));
        QCOMPARE(h.service()->thread()->objectName(), QString("grpcService"));
        h.setValid(false);
        QTRY_VERIFY(!h.isRunning());
    }

    // Made invalid and at once valid again: the old object goes, its thread
    // ends, and only then exactly one new object comes.
    void successorWaitsForPredecessor()
    {
        ServiceHandler h("userService", makeDummy());
        QSignalSpy finished(&h, &ServiceHandler::serviceFinished);
        h.setValid(true);
        QObject* first = h.service();
        h.setValid(false);
        h.setValid(true);
        QVERIFY(!h.service());
        QVERIFY(!h.isReady());
        QCOMPARE(created.load(), 1);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(created.load(), 2);
        QVERIFY(h.service() && h.service() != first);
        QCOMPARE(maxLive.load(), 1);
        QCOMPARE(DummyService::deletedOn, QString("userService"));

        // serviceFinished also comes when nothing follows.
        h.setValid(false);
        QTRY_COMPARE(finished.count(), 2);
        QVERIFY(!h.isRunning());
        QCOMPARE(created.load(), 2);
        QCOMPARE(live.load(), 0);
    }

    void invalidWhileIdleChangesOnlyTheFlag()
    {
        ServiceHandler h("x", makeDummy());
        QSignalSpy finished(&h, &ServiceHandler::serviceFinished);
        h.setValid(false);
        h.setValid(true);
        h.setValid(false);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(created.load(), 1);
        QTest::qWait(50);
        QCOMPARE(created.load(), 1);
    }

    void destroyCallbackDecidesHowTheObjectGoes()
    {
        QObject* handed = nullptr;
        ServiceHandler h("x", makeDummy(), [&](QObject* o) {
            handed = o;
            QMetaObject::invokeMethod(o, "deleteLater");
        });
        h.setValid(true);
        QObject* obj = h.service();
        h.setValid(false);
        QCOMPARE(handed, obj);
        QTRY_VERIFY(!h.isRunning());
        QCOMPARE(live.load(), 0);
    }

    // Failures of the create callback stay inside the handler: it logs,
    // turns invalid and starts nothing.
    void failedCreation_data()
    {
        QTest::addColumn<int>("how"); // 0 null, 1 flog::exception, 2 std::exception
        QTest::addColumn<QString>("logged");
        QTest::newRow("null") << 0 << "got an null service object from callback";
        QTest::newRow("flog exception") << 1 << "cannot make it";
        QTest::newRow("std exception") << 2 << "service creation failed";
    }

    void failedCreation()
    {
        QFETCH(int, how);
        QFETCH(QString, logged);
        ServiceHandler h("broken", [how]() -> QObject* {
            if (how == 1)
                throw FLOG_EXCEPTION("cannot make it");
            if (how == 2)
                throw std::runtime_error("out of luck");
            return nullptr;
        });
        h.setValid(true);
        QVERIFY(!h.isValid());
        QVERIFY(!h.isRunning());
        QVERIFY(!h.service());
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find(logged.toStdString(), &rec));
        QCOMPARE(rec.level, int(flog::level::error));
        QVERIFY(rec.field("obj").startsWith(QLatin1String("Service[broken")));
        if (how == 0)
            QCOMPARE(rec.field("name"), QStringLiteral("broken"));
    }

    // The same from the thread's end, where an escaping exception would abort.
    void failedRecreationAfterThreadEnd()
    {
        int calls = 0;
        ServiceHandler h("flaky", [&calls]() -> QObject* {
            if (++calls == 2)
                throw std::runtime_error("second time unlucky");
            return new DummyService;
        });
        QSignalSpy finished(&h, &ServiceHandler::serviceFinished);
        h.setValid(true);
        h.setValid(false);
        h.setValid(true);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(calls, 2);
        QVERIFY(!h.isValid());
        QVERIFY(!h.isRunning());
        h.setValid(true);
        QVERIFY(h.isRunning());
        QCOMPARE(calls, 3);
        h.setValid(false);
        QTRY_VERIFY(!h.isRunning());
    }

    // Destroying a handler whose thread runs must neither abort the process
    // nor wait without bound.
    void destroyedWhileRunning()
    {
        auto h = std::make_unique<ServiceHandler>("x", makeDummy());
        h->setValid(true);
        QTRY_VERIFY(h->isRunning());
        QElapsedTimer t;
        t.start();
        h.reset();
        QVERIFY(t.elapsed() < 1000);
    }

    // A thread in a remote call ends once the call's deadline has passed;
    // the teardown waits that long and leaves nothing behind.
    void threadInARemoteCallIsWaitedFor()
    {
        if (qgetenv("OSTREL_SLOW_TESTS") != "1")
            QSKIP("real-time test (a call's whole deadline); runs in the slow label");
        auto h = std::make_unique<ServiceHandler>("calling", makeDummy());
        h->setValid(true);
        QMetaObject::invokeMethod(h->service(), "callNowhere", Qt::QueuedConnection);
        QTRY_VERIFY(DummyService::blocking);
        h.reset();
        QVERIFY(!DummyService::blocking);
        QVERIFY2(!LogCapture::instance().find("service thread did not stop, leaving it behind"),
            "the teardown gave up before the call's deadline");
    }

    void stuckThreadIsLeftBehind()
    {
        auto h = std::make_unique<ServiceHandler>("stuck", makeDummy());
        h->setValid(true);
        QMetaObject::invokeMethod(
            h->service(), "block", Qt::QueuedConnection, Q_ARG(int, ServiceHandler::kStopWaitMs + 1000));
        // A quit that comes before the call starts would end the thread at once.
        QTRY_VERIFY(DummyService::blocking);
        h.reset();
        QVERIFY(LogCapture::instance().find("service thread did not stop, leaving it behind"));
        // The blocked call must return before the process ends.
        QTRY_VERIFY_WITH_TIMEOUT(!DummyService::blocking, ServiceHandler::kStopWaitMs + 5000);
    }
};

QTEST_GUILESS_MAIN(TestServiceHandler)
#include "test_service_handler.moc"
