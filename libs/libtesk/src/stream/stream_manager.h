#pragma once

#include "stream/marlix_stream.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <ostream>

// The TLS peer name of relay connections whose URL names none.
QString defaultMarlixPeerName();

// Creates and supervises the client's relay streams: one downstream per stream
// URL, shared by every participant that announces it, and the own camera
// upstream following the upstream id the meeting service announces. Winds
// every stream down at shutdown and reports when the last one is gone.
// One per process, on the main thread; others reach it through instance().
class StreamManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool upstreamEnabled READ upstreamEnabled WRITE setUpstreamEnabled NOTIFY upstreamEnabledChanged)
    Q_PROPERTY(MarlixStream* upstream READ upstream NOTIFY upstreamChanged)
    Q_PROPERTY(bool ecoMode READ ecoMode WRITE setEcoMode NOTIFY ecoModeChanged)

public:
    explicit StreamManager(QObject* parent = nullptr);
    ~StreamManager() override;

    static StreamManager* instance() { return instance_; }
    // Fills the relay trust list once per process; a missing or invalid
    // certificate throws and ends the start-up.
    static void initializeMarlixCertificates(bool fromResources);
    static QList<QSslCertificate> marlixCaCertificates();

    QUrl upstreamId() const { return upstreamId_; }
    QString defaultPeerName() const { return defaultPeerName_; }
    bool upstreamEnabled() const { return upstreamEnabled_; }
    void setUpstreamEnabled(bool enabled);
    MarlixStream* upstream() const { return upstream_; }
    bool ecoMode() const { return ecoMode_; }
    void setEcoMode(bool ecoMode);
    int downstreamCount() const { return downstreams_.size(); }

    Q_INVOKABLE MarlixStream* newDownstreamStream(QUrl streamUrl);

    void shutdown();
    bool isShutdownComplete() const;

public slots:
    void setUpstreamId(QUrl upstreamId);

signals:
    void allStreamsDestroyed();
    void upstreamEnabledChanged();
    void upstreamChanged();
    void upstreamIdChanged();
    void ecoModeChanged();

private slots:
    void streamDestroyed(MarlixStream::StreamStatus status, QUrl streamUrl);
    void updateUpstream();

private:
    void checkDestruction();

    static StreamManager* instance_;
    QUrl upstreamId_;
    QString defaultPeerName_;
    bool ecoMode_ = false;
    bool shuttingDown_ = false;
    MarlixStream* upstream_ = nullptr;
    bool upstreamEnabled_ = false;
    QMap<QString, MarlixStream*> downstreams_;
};

std::ostream& operator<<(std::ostream& os, const StreamManager& manager);
