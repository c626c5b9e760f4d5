#include "stream/stream_manager.h"

#include "flog/flog.h"
#include "service/certificates.h"
#include "utils/constants.h"

#include <QQmlEngine>

StreamManager* StreamManager::instance_ = nullptr;

namespace {
QList<QSslCertificate> caCertificates;
} // namespace

QString defaultMarlixPeerName()
{
    // A concrete name under the domain: it matches the relays' wildcard
    // certificate, while a wildcard peer name never matches on Qt 5.15.
    return QStringLiteral("relay.") + constants::serviceDomain;
}

void StreamManager::initializeMarlixCertificates(bool fromResources)
{
    if (!caCertificates.isEmpty()) {
        FLOG_WARNING << "marlix certificates already loaded.. skipping";
        return;
    }
    caCertificates = loadCertificates(caCertificateFiles(fromResources) + marlixCaCertificateFiles(fromResources));
}

StreamManager::StreamManager(QObject* parent)
    : QObject(parent)
    , defaultPeerName_(defaultMarlixPeerName())
{
    connect(this, &StreamManager::upstreamIdChanged, this, &StreamManager::updateUpstream);
    connect(this, &StreamManager::upstreamChanged, this, &StreamManager::updateUpstream);
    instance_ = this;
}

StreamManager::~StreamManager()
{
    if (instance_ == this)
        instance_ = nullptr;
    // Streams have no parent: any still alive must no longer report to us.
    if (upstream_)
        disconnect(upstream_, nullptr, this, nullptr);
    for (MarlixStream* s : qAsConst(downstreams_))
        disconnect(s, nullptr, this, nullptr);
}

QList<QSslCertificate> StreamManager::marlixCaCertificates()
{
    return caCertificates;
}

void StreamManager::setUpstreamEnabled(bool enabled)
{
    if (enabled == upstreamEnabled_)
        return;
    upstreamEnabled_ = enabled;
    updateUpstream();
    emit upstreamEnabledChanged();
}

void StreamManager::setEcoMode(bool ecoMode)
{
    if (ecoMode == ecoMode_)
        return;
    ecoMode_ = ecoMode;
    emit ecoModeChanged();
}

void StreamManager::setUpstreamId(QUrl upstreamId)
{
    if (upstreamId == upstreamId_)
        return;
    if (upstream_ && upstream_->streamUrl() != upstreamId) {
        FLOG_INFO << "upstreamId changed, destroying old upstream" << flog::make_field("obj", *this)
                  << flog::make_field("newUpstreamId", upstreamId.toString().toStdString())
                  << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_));
        upstream_->destroy();
    }
    upstreamId_ = std::move(upstreamId);
    emit upstreamIdChanged();
}

void StreamManager::updateUpstream()
{
    if (shuttingDown_)
        return;
    if (upstream_ && !upstream_->isDestroying() && (!upstreamEnabled_ || upstream_->streamUrl() != upstreamId_))
        upstream_->destroy();
    // A stream that is only ending still blocks a new one until its end report.
    if (upstreamEnabled_ && !upstream_ && upstreamId_.isValid()) {
        upstream_ = new MarlixStream(upstreamId_, false, defaultPeerName_, caCertificates);
        connect(upstream_, &MarlixStream::streamDestroy, this, &StreamManager::streamDestroyed);
        FLOG_DEBUG << "creating upstream" << flog::make_field("obj", *this)
                   << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_));
        emit upstreamChanged();
    }
}

MarlixStream* StreamManager::newDownstreamStream(QUrl streamUrl)
{
    if (shuttingDown_) {
        FLOG_WARNING << "cannot give new downstream because StreamManager is shutting down"
                     << flog::make_field("obj", *this)
                     << flog::make_field("streamUrl", streamUrl.toString().toStdString());
        return nullptr;
    }
    if (!streamUrl.isValid()) {
        FLOG_ERROR << "downstream requested with an invalid streamUrl" << flog::make_field("obj", *this)
                   << flog::make_field("streamUrl", streamUrl.toString().toStdString());
        return nullptr;
    }
    const QString key = streamUrl.toString();
    if (MarlixStream* existing = downstreams_.value(key)) {
        FLOG_WARNING << "downstream already exists" << flog::make_field("obj", *this)
                     << flog::make_field("stream", static_cast<const MarlixStream*>(existing));
        return existing;
    }
    auto* stream = new MarlixStream(streamUrl, true, defaultPeerName_, caCertificates);
    QQmlEngine::setObjectOwnership(stream, QQmlEngine::CppOwnership);
    connect(stream, &MarlixStream::streamDestroy, this, &StreamManager::streamDestroyed);
    downstreams_.insert(key, stream);
    FLOG_DEBUG << "added new downstream" << flog::make_field("obj", *this)
               << flog::make_field("stream", static_cast<const MarlixStream*>(stream))
               << flog::make_field("streamCount", downstreams_.size());
    return stream;
}

void StreamManager::streamDestroyed(MarlixStream::StreamStatus, QUrl streamUrl)
{
    if (upstream_ && upstream_->streamUrl() == streamUrl) {
        FLOG_DEBUG << "upstream was destroyed" << flog::make_field("obj", *this)
                   << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_));
        upstream_ = nullptr;
        emit upstreamChanged();
    } else if (downstreams_.remove(streamUrl.toString()) == 0) {
        FLOG_ERROR << "streamDestroyed was called but stream is nowhere to be found" << flog::make_field("obj", *this)
                   << flog::make_field("streamUrl", streamUrl.toString().toStdString());
    }
    checkDestruction();
}

void StreamManager::shutdown()
{
    if (shuttingDown_)
        return;
    FLOG_DEBUG << "stream manager destroy" << flog::make_field("obj", *this)
               << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_))
               << flog::make_field("screenUpstream", static_cast<const MarlixStream*>(nullptr))
               << flog::make_field("streamCount", downstreams_.size());
    shuttingDown_ = true;
    if (upstream_)
        upstream_->destroy();
    for (MarlixStream* s : qAsConst(downstreams_))
        s->destroy();
    checkDestruction();
}

bool StreamManager::isShutdownComplete() const
{
    return shuttingDown_ && !upstream_ && downstreams_.isEmpty();
}

void StreamManager::checkDestruction()
{
    if (!shuttingDown_)
        return;
    FLOG_DEBUG << "checkDestruction" << flog::make_field("obj", *this)
               << flog::make_field("downstreamCount", downstreams_.size())
               << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_))
               << flog::make_field("screenUpstream", static_cast<const MarlixStream*>(nullptr));
    if (isShutdownComplete())
        emit allStreamsDestroyed();
}

std::ostream& operator<<(std::ostream& os, const StreamManager&)
{
    return os << "StreamManager";
}
