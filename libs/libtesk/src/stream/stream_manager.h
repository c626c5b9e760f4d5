#pragma once

#include "models/media_stream.h"
#include "stream/marlix_stream.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <ostream>

// The TLS peer name of relay connections whose URL names none.
QString defaultMarlixPeerName();

// Creates and supervises the client's relay streams: one downstream per stream
// URL, shared by every participant that announces it, the own camera upstream
// following the upstream id the meeting service announces and the screen
// upstream following the media stream the interface names. Re-creates an
// upstream that ended while it is still wanted, adds up the downstreams' bit
// rates, holds the eco-mode flag, winds every stream down at shutdown and
// reports when the last one is gone.
// One per process, on the main thread; others reach it through instance().
class StreamManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool upstreamEnabled READ upstreamEnabled WRITE setUpstreamEnabled NOTIFY upstreamEnabledChanged)
    Q_PROPERTY(MarlixStream* upstream READ upstream NOTIFY upstreamChanged)
    Q_PROPERTY(int incomingBitrate READ incomingBitrate NOTIFY incomingBitrateChanged)
    Q_PROPERTY(bool ecoMode READ ecoMode WRITE setEcoMode NOTIFY ecoModeChanged)
    Q_PROPERTY(bool screenUpstreamEnabled READ screenUpstreamEnabled WRITE setScreenUpstreamEnabled NOTIFY
            screenUpstreamEnabledChanged)
    Q_PROPERTY(MediaStream* screenUpstreamMedia READ screenUpstreamMedia WRITE setScreenUpstreamMedia NOTIFY
            screenUpstreamMediaChanged)
    Q_PROPERTY(MarlixStream* screenMarlixUpstream READ screenMarlixUpstream NOTIFY screenMarlixUpstreamChanged)

public:
    static constexpr int kBitrateIntervalMs = 1000;

    explicit StreamManager(QObject* parent = nullptr);
    ~StreamManager() override;

    static StreamManager* instance() { return instance_; }
    // Fills the relay trust list once per process; a missing or invalid
    // certificate throws and ends the start-up.
    static void initializeMarlixCertificates(bool fromResources);
    static QList<QSslCertificate> marlixCaCertificates();

    QUrl upstreamId() const { return upstreamId_; }
    QString defaultPeerName() const { return defaultPeerName_; }
    int incomingBitrate() const { return incomingBitrate_; }
    bool ecoMode() const { return ecoMode_; }
    void setEcoMode(bool ecoMode);
    bool screenUpstreamEnabled() const { return screenUpstreamEnabled_; }
    void setScreenUpstreamEnabled(bool enabled);
    MediaStream* screenUpstreamMedia() const { return screenUpstreamMedia_; }
    void setScreenUpstreamMedia(MediaStream* media);
    MarlixStream* screenMarlixUpstream() const { return screenMarlixUpstream_; }
    MarlixStream* upstream() const { return upstream_; }
    bool upstreamEnabled() const { return upstreamEnabled_; }
    void setUpstreamEnabled(bool enabled);
    int downstreamCount() const { return downstreams_.size(); }

    Q_INVOKABLE MarlixStream* newDownstreamStream(QUrl streamUrl);
    Q_INVOKABLE void stopAllDownstreams();

    void shutdown();
    bool isShutdownComplete() const;

public slots:
    void setUpstreamId(QUrl upstreamId);

signals:
    void allStreamsDestroyed();
    void upstreamEnabledChanged();
    void upstreamChanged();
    void upstreamNewChanged();
    void incomingBitrateChanged();
    void upstreamIdChanged();
    void ecoModeChanged();
    void screenUpstreamEnabledChanged();
    void screenUpstreamMediaChanged();
    void screenMarlixUpstreamChanged();

private slots:
    void calculateIncomingBitstream();
    void updateUpstream();

private:
    MarlixStream* createStream(const QUrl& url, bool downstream);
    void streamDestroyed(MarlixStream* stream, MarlixStream::StreamStatus status, const QUrl& streamUrl);
    void checkDestruction();

    static StreamManager* instance_;
    QUrl upstreamId_;
    QString defaultPeerName_;
    int incomingBitrate_ = 0;
    bool ecoMode_ = false;
    bool screenUpstreamEnabled_ = false;
    // QML names the media and may release it before it names another one.
    QPointer<MediaStream> screenUpstreamMedia_;
    MarlixStream* screenMarlixUpstream_ = nullptr;
    bool shuttingDown_ = false;
    MarlixStream* upstream_ = nullptr;
    bool upstreamEnabled_ = false;
    QMap<QString, MarlixStream*> downstreams_;
    QTimer bitrateTimer_;
};

std::ostream& operator<<(std::ostream& os, const StreamManager& manager);
