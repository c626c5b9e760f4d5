#include "updater/updater.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

namespace {

// An engine whose status a test can drive, as the real check would.
class ScriptedUpdater : public Updater {
public:
    using Updater::setStatus;
    using Updater::Updater;
};

bool noUpdateOnCommandLine = false;

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Updater::UpdateStatus>(); }

    void noupdateOnTheCommandLineChecksNothing()
    {
        if (!noUpdateOnCommandLine)
            QSKIP("needs --noupdate among the process arguments");
        Updater updater(QUrl("https://127.0.0.1:1/version.info"));
        QCOMPARE(updater.status(), Updater::NoUpdateAvailable);
        QSignalSpy info(&updater, &Updater::updateInfoChanged);
        QTest::qWait(100);
        QCOMPARE(info.count(), 0);
    }

    void unreachableManifestFails()
    {
        if (noUpdateOnCommandLine)
            QSKIP("the check is switched off in this run");
        // A port that was just free: the connection is refused at once.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        Updater updater(QUrl(QStringLiteral("http://127.0.0.1:%1/version.info").arg(port)));
        QCOMPARE(updater.status(), Updater::Checking);
        QSignalSpy info(&updater, &Updater::updateInfoChanged);
        QVERIFY(info.wait(5000));
        QCOMPARE(info.last().at(1).value<Updater::UpdateStatus>(), Updater::Failed);
        QCOMPARE(updater.status(), Updater::Failed);
    }

    // The owner moves the engine to its thread right after construction: the
    // request and the network objects must live there, not on the creator's
    // thread, or the engine's deletion on its thread tears down objects of
    // another thread.
    void manifestIsRequestedFromTheEnginesThread()
    {
        if (noUpdateOnCommandLine)
            QSKIP("the check is switched off in this run");
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Answers every request with a server error, so the check fails.
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });

        QThread thread;
        auto* updater = new Updater(QUrl(QStringLiteral("http://127.0.0.1:%1/version.info").arg(server.serverPort())));
        QCOMPARE(updater->findChild<QNetworkAccessManager*>(), nullptr);
        QSignalSpy info(updater, &Updater::updateInfoChanged);
        thread.start();
        updater->moveToThread(&thread);
        QTRY_COMPARE_WITH_TIMEOUT(info.count(), 1, 5000);
        QCOMPARE(info.last().at(1).value<Updater::UpdateStatus>(), Updater::Failed);
        auto* network = updater->findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        QCOMPARE(network->thread(), &thread);

        connect(updater, &QObject::destroyed, &thread, &QThread::quit, Qt::DirectConnection);
        updater->deleteLater();
        QVERIFY(thread.wait(5000));
    }

    void statusIsReportedOnlyOnChange()
    {
        ScriptedUpdater updater(QUrl("http://127.0.0.1:1/version.info"));
        QSignalSpy info(&updater, &Updater::updateInfoChanged);
        updater.setStatus("3.6000", Updater::Downloading, 10);
        updater.setStatus("3.6000", Updater::Downloading, 10);
        updater.setStatus("3.6000", Updater::Downloading, 55.5);
        updater.setStatus("3.6000", Updater::UpdateReady, 100);
        QCOMPARE(info.count(), 3);
        QCOMPARE(info.at(0).at(0).toString(), QStringLiteral("3.6000"));
        QCOMPARE(info.at(1).at(2).toDouble(), 55.5);
        QCOMPARE(info.at(2).at(1).value<Updater::UpdateStatus>(), Updater::UpdateReady);
        updater.setStatus("3.6000", Updater::UpdateReady, qQNaN());
        updater.setStatus("3.6000", Updater::UpdateReady, qQNaN());
        QCOMPARE(info.count(), 5); // not-a-number never equals itself
    }

    void handOverOnlyWhenReady()
    {
        ScriptedUpdater updater(QUrl("http://127.0.0.1:1/version.info"));
        updater.setStatus("0.0", Updater::Downloading, 10);
        QSignalSpy info(&updater, &Updater::updateInfoChanged);
        updater.doUpdate(QUrl("https://svc.test/?roomid=1"));
        QCOMPARE(info.count(), 0);

        // No updater program beside the test binary: the hand-over fails.
        updater.setStatus("0.0", Updater::UpdateReady, 100);
        updater.doUpdate(QUrl("https://svc.test/?roomid=1"));
        QCOMPARE(updater.status(), Updater::Failed);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList testArgs;
    for (const QString& a : app.arguments()) {
        if (a == QLatin1String("--noupdate"))
            noUpdateOnCommandLine = true;
        else
            testArgs << a;
    }
    TestUpdater test;
    return QTest::qExec(&test, testArgs);
}

#include "test_updater.moc"
