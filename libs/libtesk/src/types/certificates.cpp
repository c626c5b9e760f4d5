#include "types/certificates.h"

#include "flog/flog.h"

#include <QCoreApplication>
#include <QFile>

#include <stdexcept>

// The certificate resources live in a static library; naming them here links
// them in wherever these functions are used. Q_INIT_RESOURCE must stand
// outside any namespace.
static void ensureCertificateResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(ostrel_certs);
        return true;
    }();
    (void)done;
}

namespace {

void addCertFromFile(const QString& file, QList<QSslCertificate>& list)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        FLOG_ERROR << "failed to open certificate file" << flog::make_field("file", file);
        throw std::runtime_error("failed to open certificate '" + file.toStdString() + "'");
    }
    const QSslCertificate cert(&f, QSsl::Pem);
    if (cert.isNull()) {
        FLOG_ERROR << "certificate in file is not valid" << flog::make_field("file", file);
        throw std::runtime_error("invalid certificate in '" + file.toStdString() + "'");
    }
    list.append(cert);
}

} // namespace

QString certificateFilePath(bool fromResources, const QString& relativePath)
{
    if (fromResources) {
        ensureCertificateResources();
        return QStringLiteral(":/assets") + relativePath;
    }
    return QCoreApplication::applicationDirPath() + relativePath;
}

QStringList caCertificateFiles(bool fromResources)
{
    return { certificateFilePath(fromResources, QStringLiteral("/certs/cert-ca.crt")),
        certificateFilePath(fromResources, QStringLiteral("/certs/thawte-ca.crt")) };
}

QStringList marlixCaCertificateFiles(bool fromResources)
{
    return { certificateFilePath(fromResources, QStringLiteral("/certs/marlix_ca.crt")),
        certificateFilePath(fromResources, QStringLiteral("/certs/marlix_test.crt")) };
}

std::string readCertificateFiles(const QStringList& files)
{
    std::string pem;
    for (const QString& file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("failed to open certificate file '" + file.toStdString() + "'");
        pem += f.readAll().toStdString();
        // A file without a final newline would fuse its END line with the next
        // file's BEGIN line, and the next root would be lost.
        if (!pem.empty() && pem.back() != '\n')
            pem += '\n';
    }
    return pem;
}

QList<QSslCertificate> loadCertificates(const QStringList& files)
{
    QList<QSslCertificate> list;
    for (const QString& file : files)
        addCertFromFile(file, list);
    return list;
}
