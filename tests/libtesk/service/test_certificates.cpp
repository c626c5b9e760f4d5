// The trust lists: file order, how files are read and joined, and failures.

#include "../support/log_capture.h"
#include "service/grpc_helpers.h"
#include "testsvc/test_service.h"
#include "types/certificates.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The QFile destructor closes and flushes the file on return, so a caller can read the path at
// once. A file of the same name is overwritten.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

QByteArray pki(const char* file)
{
    return QByteArray::fromStdString(testsvc::readPkiFile(file));
}

} // namespace

class TestCertificates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::instance(); }
    // QTest runs this before each data row too, so a record that failures() finds belongs to its
    // own row.
    void init() { LogCapture::instance().clear(); }

    void listsAndPaths()
    {
        QCOMPARE(
            caCertificateFiles(true), (QStringList { ":/assets/certs/cert-ca.crt", ":/assets/certs/thawte-ca.crt" }));
        QCOMPARE(marlixCaCertificateFiles(true),
            (QStringList { ":/assets/certs/marlix_ca.crt", ":/assets/certs/marlix_test.crt" }));
        // With false the path lies under the application's directory instead of the ":/" resource
        // prefix.
        QCOMPARE(certificateFilePath(false, "/certs/cert-ca.crt"),
            QCoreApplication::applicationDirPath() + "/certs/cert-ca.crt");
        // An empty list is no error for either reader: one gives empty text, the other an empty
        // list.
        QCOMPARE(readCertificateFiles({}), std::string());
        QVERIFY(loadCertificates({}).isEmpty());
    }

    // Every compiled-in certificate parses; in development builds the second
    // slot of each list is this build's test CA.
    void compiledInCertificates()
    {
        const auto general = loadCertificates(caCertificateFiles(true));
        const auto relay = loadCertificates(marlixCaCertificateFiles(true));
        QCOMPARE(general.size(), 2);
        QCOMPARE(relay.size(), 2);
        const QSslCertificate testCa(pki("ca.crt"), QSsl::Pem);
        QCOMPARE(general[1], testCa);
        QCOMPARE(relay[1], testCa);
        // The first slot must differ from the test CA, or the checks above would also pass with
        // that certificate in both slots.
        QVERIFY(general[0] != testCa);
        QVERIFY(relay[0] != testCa);
    }

    void failures_data()
    {
        QTest::addColumn<int>("second"); // 0 missing, 1 text without a certificate
        // The '%1' stands for the path of the bad file, which is known only once failures() has
        // its temporary directory.
        QTest::addColumn<QString>("loadError");
        QTest::addColumn<QString>("loadLog");
        QTest::newRow("second file missing") << 0 << "failed to open certificate '%1'"
                                             << "failed to open certificate file";
        QTest::newRow("second file holds no certificate") << 1 << "invalid certificate in '%1'"
                                                          << "certificate in file is not valid";
    }

    // The first failure ends the list: nothing partial is returned.
    void failures()
    {
        QFETCH(int, second);
        QFETCH(QString, loadError);
        QFETCH(QString, loadLog);
        QTemporaryDir dir;
        const QString good = writeFile(dir, "a.crt", pki("ca.crt"));
        // For 0 the path is only named and never created; for 1 the file opens and reads well but
        // holds no PEM block.
        const QString bad = second == 0 ? dir.filePath("missing.crt") : writeFile(dir, "b.crt", "just text\n");

        // Filled beforehand with a certificate outside the list to be loaded. The exception leaves
        // loadCertificates() before the assignment, so this entry must survive.
        QList<QSslCertificate> got { QSslCertificate(pki("other-ca.crt"), QSsl::Pem) };
        try {
            got = loadCertificates({ good, bad });
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString(e.what()), loadError.arg(bad));
        }
        QCOMPARE(got.size(), 1); // untouched
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find(loadLog.toStdString(), &rec));
        QCOMPARE(rec.field("file"), bad);

        // The same two paths go to the plain text reader, which shares only the missing file as a
        // failure and words it differently ("certificate file").
        if (second == 0) {
            try {
                readCertificateFiles({ good, bad });
                QFAIL("no exception");
            } catch (const std::runtime_error& e) {
                QCOMPARE(QString(e.what()), QString("failed to open certificate file '%1'").arg(bad));
            }
        } else {
            // Read as text, not examined: only gRPC would notice.
            QCOMPARE(readCertificateFiles({ good, bad }), pki("ca.crt").toStdString() + "just text\n");
        }
    }

    // Files without a final newline are joined so that each stays a whole PEM
    // block: a channel trusting the joined text accepts a server signed by
    // the second CA.
    void joinedFilesKeepEveryRoot()
    {
        QTemporaryDir dir;
        // trimmed() takes off the final newline. Joined without a separator, the END line of this
        // file and the BEGIN line of the next would run together. The other CA comes first, so
        // that trust in the service depends on the block after the join.
        const QString first = writeFile(dir, "first.crt", pki("other-ca.crt").trimmed());
        const QString second = writeFile(dir, "second.crt", pki("ca.crt").trimmed());
        const std::string pem = readCertificateFiles({ first, second });
        QCOMPARE(QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem).size(), 2);

        testsvc::TestService service;
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = pem;
        auto channel = grpc::CreateChannel(service.grpcTarget(), grpc::SslCredentials(tls));
        // A refused handshake would surface here as an exception; the count below confirms that
        // the ping reached this service.
        callPing(channel);
        QCOMPARE(service.state().requests("Ping").size(), size_t(1));
    }
};

// The guiless main creates a QCoreApplication, which applicationDirPath() in listsAndPaths()
// needs.
QTEST_GUILESS_MAIN(TestCertificates)
#include "test_certificates.moc"
