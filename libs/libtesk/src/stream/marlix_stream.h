#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <ostream>

// One video stream to the media relay, upstream or downstream. Owns its own
// lifetime: it ends only through deleteLater and reports its end with
// streamDestroy, so owners keep plain pointers. Main thread only.
//
// The relay connection itself (TLS socket, requests, pings, frames) arrives
// with the relay protocol; this form has the life cycle its owners rely on.
class MarlixStream : public QObject {
    Q_OBJECT
    Q_PROPERTY(StreamStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(QUrl streamUrl READ streamUrl CONSTANT)

public:
    enum StreamStatus { Starting = 0, Live = 1, Closed = 2, Error = 3, Disconnected = 4 };
    Q_ENUM(StreamStatus)

    MarlixStream(QUrl streamUrl, bool downstream, QString defaultPeerName, QList<QSslCertificate> caCertificates,
        QObject* parent = nullptr);
    ~MarlixStream() override;

    static void registerType();

    QUrl streamUrl() const { return streamUrl_; }
    bool isDownstream() const { return downstream_; }
    StreamStatus status() const { return status_; }
    bool isDestroying() const { return destroying_; }

    // Tells the stream to end; it deletes itself from the event loop.
    Q_INVOKABLE void destroy();

signals:
    void statusChanged();
    void streamDestroy(MarlixStream::StreamStatus status, QUrl streamUrl);

private:
    QUrl streamUrl_;
    bool downstream_;
    QString defaultPeerName_;
    QList<QSslCertificate> caCertificates_;
    StreamStatus status_ = Disconnected;
    bool destroying_ = false;
};

std::ostream& operator<<(std::ostream& os, MarlixStream::StreamStatus status);
std::ostream& operator<<(std::ostream& os, const MarlixStream* stream);
