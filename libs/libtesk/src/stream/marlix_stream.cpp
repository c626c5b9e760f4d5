#include "stream/marlix_stream.h"

#include <QQmlEngine>

MarlixStream::MarlixStream(
    QUrl streamUrl, bool downstream, QString defaultPeerName, QList<QSslCertificate> caCertificates, QObject* parent)
    : QObject(parent)
    , streamUrl_(std::move(streamUrl))
    , downstream_(downstream)
    , defaultPeerName_(std::move(defaultPeerName))
    , caCertificates_(std::move(caCertificates))
{
}

MarlixStream::~MarlixStream()
{
    emit streamDestroy(status_, streamUrl_);
}

void MarlixStream::destroy()
{
    if (destroying_)
        return;
    destroying_ = true;
    deleteLater();
}

void MarlixStream::registerType()
{
    qmlRegisterUncreatableType<MarlixStream>(
        "zediva", 1, 0, "MarlixStream", QStringLiteral("This class is created by c++ only"));
}

std::ostream& operator<<(std::ostream& os, MarlixStream::StreamStatus status)
{
    switch (status) {
    case MarlixStream::Starting:
        return os << "Starting";
    case MarlixStream::Live:
        return os << "Live";
    case MarlixStream::Closed:
        return os << "Closed";
    case MarlixStream::Error:
        return os << "Error";
    case MarlixStream::Disconnected:
        return os << "Disconnected";
    }
    return os << "Unknown";
}

std::ostream& operator<<(std::ostream& os, const MarlixStream* stream)
{
    if (!stream)
        return os << "nullptr";
    return os << "MarlixStream[id=" << stream->streamUrl().toString().toStdString() << "," << stream->status()
              << ",dir=" << (stream->isDownstream() ? "downstream" : "upstream") << "]";
}
