// The testsvc program on its own: it says where it listens, serves the demo
// world there over TLS, and stops cleanly on SIGTERM.

#include "service/certificates.h"
#include "service/grpc_helpers.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

class TestTestsvcProgram : public QObject {
    Q_OBJECT

private slots:
    void servesAndStops()
    {
        QProcess p;
        p.start(TESTSVC_PROGRAM, { "--min-version", "5" });
        QVERIFY(p.waitForStarted());
        QString out;
        QRegularExpressionMatch m;
        const QRegularExpression listening("gRPC listening on 127\\.0\\.0\\.1:(\\d+)");
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput(), m = listening.match(out)).hasMatch(), 10000);
        QTRY_VERIFY((out += p.readAllStandardOutput()).contains("launch link https://127.0.0.1:"));
        QVERIFY(out.contains("token=YWxpY2UtdG9rZW4%3D"));

        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = readCertificateFiles(caCertificateFiles(true));
        auto channel = grpc::CreateChannel("127.0.0.1:" + m.captured(1).toStdString(), grpc::SslCredentials(tls));
        const auto rooms = callRoomList(channel, "alice-token");
        QCOMPARE(rooms.second.rooms().size(), size_t(2));
        QVERIFY_EXCEPTION_THROWN(callRoomInfo(channel, "alice-token", "room-1", 4), ReplyInfoException);

        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTestsvcProgram)
#include "test_testsvc_program.moc"
