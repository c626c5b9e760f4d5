#pragma once

// The certificate authorities the client trusts, instead of the system's
// store. PEM files among the resources (":/assets/certs/...") or, for tools,
// beside the program.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <string>

// ":/assets" + relativePath from the resources, else the program's folder + relativePath.
QString certificateFilePath(bool fromResources, const QString& relativePath);
// The general list (meeting service and event stream), in trust order.
QStringList caCertificateFiles(bool fromResources);
// The relay's own list.
QStringList marlixCaCertificateFiles(bool fromResources);

// All files as one PEM text (gRPC's root certificates). Throws
// std::runtime_error "failed to open certificate file '<file>'".
std::string readCertificateFiles(const QStringList& files);
// The first certificate of each file, in order (TLS sockets). Throws
// std::runtime_error for a file that cannot be opened or holds no certificate;
// nothing of a failed list is returned.
QList<QSslCertificate> loadCertificates(const QStringList& files);
