/*
 * Keeps the relay streams in line with what is wanted at the moment. Setters store a value and
 * then run updateUpstream, directly or through their change signal, which ends upstreams that no
 * longer match and opens missing ones. Downstreams are opened on request and kept by URL text.
 * Each stream's end report comes back to streamDestroyed, which frees its slot, and for an
 * upstream the signal that follows lets updateUpstream fill the slot again. The trust list must be
 * loaded before the first stream is made, and shutdown() stops any further creation.
 */
#include "stream/stream_manager.h"

#include "flog/flog.h"
#include "types/certificates.h"
#include "utils/constants.h"

#include <QQmlEngine>

#include <algorithm>
#include <limits>

// Null until a manager is constructed and again after that manager is gone, so callers of
// instance() outside its lifetime get null.
StreamManager* StreamManager::instance_ = nullptr;

namespace {
// Handed to each stream at creation; while it is empty, it also means that loading has not
// succeeded yet.
QList<QSslCertificate> caCertificates;

std::string urlText(const QUrl& url)
{
    return url.toString().toStdString();
}
} // namespace

QString defaultMarlixPeerName()
{
    // A concrete name under the domain: it matches the relays' wildcard
    // certificate, while a wildcard peer name never matches on Qt 5.15.
    return QStringLiteral("relay.") + constants::serviceDomain;
}

// The list is assigned only after every file has loaded. If loadCertificates throws, it stays
// empty and a later call tries again instead of taking the skip branch.
void StreamManager::initializeMarlixCertificates(bool fromResources)
{
    if (!caCertificates.isEmpty()) {
        FLOG_WARNING << "marlix certificates already loaded.. skipping";
        return;
    }
    caCertificates = loadCertificates(caCertificateFiles(fromResources) + marlixCaCertificateFiles(fromResources));
}

QList<QSslCertificate> StreamManager::marlixCaCertificates()
{
    return caCertificates;
}

StreamManager::StreamManager(QObject* parent)
    : QObject(parent)
    , defaultPeerName_(defaultMarlixPeerName())
{
    // The setters rely on these connections: emitting the signal is what makes the streams follow.
    // upstreamChanged and screenMarlixUpstreamChanged are in the list so that a slot emptied by an
    // end report is filled again while the stream is still wanted. upstreamEnabledChanged is
    // absent because its setter calls updateUpstream itself.
    for (auto signal : { &StreamManager::upstreamIdChanged, &StreamManager::upstreamChanged,
             &StreamManager::screenUpstreamMediaChanged, &StreamManager::screenUpstreamEnabledChanged,
             &StreamManager::screenMarlixUpstreamChanged })
        connect(this, signal, this, &StreamManager::updateUpstream);
    connect(&bitrateTimer_, &QTimer::timeout, this, &StreamManager::calculateIncomingBitstream);
    bitrateTimer_.start(kBitrateIntervalMs);
    instance_ = this;
}

StreamManager::~StreamManager()
{
    // If a later manager has taken over instance_, destroying the older one must leave that
    // pointer alone.
    if (instance_ == this)
        instance_ = nullptr;
    // Streams have no parent: any still alive must no longer report to us.
    for (MarlixStream* s : { upstream_, screenMarlixUpstream_ })
        if (s)
            disconnect(s, nullptr, this, nullptr);
    for (MarlixStream* s : qAsConst(downstreams_))
        disconnect(s, nullptr, this, nullptr);
}

void StreamManager::setUpstreamEnabled(bool enabled)
{
    if (enabled == upstreamEnabled_)
        return;
    upstreamEnabled_ = enabled;
    // Runs before the signal, so listeners of upstreamEnabledChanged already find upstream()
    // adjusted to the new setting.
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

void StreamManager::setScreenUpstreamEnabled(bool enabled)
{
    if (enabled == screenUpstreamEnabled_)
        return;
    screenUpstreamEnabled_ = enabled;
    // Opening or ending the screen upstream happens inside this emit, through the connection made
    // in the constructor.
    emit screenUpstreamEnabledChanged();
}

void StreamManager::setScreenUpstreamMedia(MediaStream* media)
{
    if (media == screenUpstreamMedia_)
        return;
    FLOG_DEBUG << "screen upstream media changed" << flog::make_field("obj", *this)
               << flog::make_field("old", screenUpstreamMedia_.data()) << flog::make_field("new", media);
    // The former media may live on. Without the disconnect, its later destruction would announce a
    // media change that did not happen.
    if (screenUpstreamMedia_)
        disconnect(screenUpstreamMedia_.data(), &QObject::destroyed, this, nullptr);
    // A QPointer already reads null when its object emits destroyed, so the update started by the
    // handler below finds no media and ends the stream.
    screenUpstreamMedia_ = media;
    // Media that goes away takes its screen upstream with it.
    if (media)
        connect(media, &QObject::destroyed, this, [this] { emit screenUpstreamMediaChanged(); });
    emit screenUpstreamMediaChanged();
}

void StreamManager::setUpstreamId(QUrl upstreamId)
{
    // An id that is announced again unchanged must not restart a running upstream.
    if (upstreamId == upstreamId_)
        return;
    if (upstream_ && upstream_->streamUrl() != upstreamId) {
        FLOG_INFO << "upstreamId changed, destroying old upstream" << flog::make_field("obj", *this)
                  << flog::make_field("newUpstreamId", urlText(upstreamId))
                  << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_));
        upstream_->destroy();
    }
    upstreamId_ = std::move(upstreamId);
    // Starts updateUpstream with the new id already stored. An invalid id, such as an empty URL,
    // thus ends the old upstream and opens none.
    emit upstreamIdChanged();
}

// The only place where streams are made, so each one has its end report connected before anyone
// else sees it. The stream gets no parent, so destroying the manager does not delete it.
MarlixStream* StreamManager::createStream(const QUrl& url, bool downstream)
{
    auto* stream = new MarlixStream(url, downstream, defaultPeerName_, caCertificates);
    // The end report is matched by the object: an upstream and a downstream
    // of one URL, or the camera and the screen upstream, must not clear each
    // other's slot.
    connect(stream, &MarlixStream::streamDestroy, this,
        [this, stream](
            MarlixStream::StreamStatus status, const QUrl& streamUrl) { streamDestroyed(stream, status, streamUrl); });
    return stream;
}

// Safe to run at any time and repeatedly: when the streams already match the settings, it changes
// nothing and emits nothing. That matters because its own signals call it again.
void StreamManager::updateUpstream()
{
    // During shutdown each cleared slot still emits its change signal; without this return, the
    // stream just ended would be opened again.
    if (shuttingDown_)
        return;
    // isDestroying() keeps a second run from ending the same stream twice while its end report is
    // still due.
    if (upstream_ && !upstream_->isDestroying() && (!upstreamEnabled_ || upstream_->streamUrl() != upstreamId_))
        upstream_->destroy();
    // A stream that is only ending still blocks a new one until its end
    // report, so there are never two camera upstreams at once.
    if (upstreamEnabled_ && !upstream_ && upstreamId_.isValid()) {
        upstream_ = createStream(upstreamId_, false);
        FLOG_DEBUG << "creating upstream" << flog::make_field("obj", *this)
                   << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_));
        // Re-enters this function through the constructor's connection. The nested run finds the
        // camera slot filled, but it may already open the screen upstream.
        emit upstreamChanged();
    }

    // Taken after the emit above, so a screen upstream opened by the nested run counts as the
    // earlier state and is not announced a second time.
    MarlixStream* const screenBefore = screenMarlixUpstream_;
    if (screenMarlixUpstream_ && !screenMarlixUpstream_->isDestroying()
        && (!screenUpstreamMedia_ || !screenUpstreamEnabled_
            || screenMarlixUpstream_->streamUrl() != screenUpstreamMedia_->url()))
        screenMarlixUpstream_->destroy();
    if (!screenMarlixUpstream_ && screenUpstreamEnabled_ && screenUpstreamMedia_) {
        screenMarlixUpstream_ = createStream(screenUpstreamMedia_->url(), false);
        FLOG_DEBUG << "creating marlix upstream for screensharing" << flog::make_field("obj", *this)
                   << flog::make_field("media", screenUpstreamMedia_.data());
    }
    if (screenMarlixUpstream_ != screenBefore)
        emit screenMarlixUpstreamChanged();
}

MarlixStream* StreamManager::newDownstreamStream(QUrl streamUrl)
{
    if (shuttingDown_) {
        FLOG_WARNING << "cannot give new downstream because StreamManager is shutting down"
                     << flog::make_field("obj", *this) << flog::make_field("streamUrl", urlText(streamUrl));
        return nullptr;
    }
    if (!streamUrl.isValid()) {
        FLOG_ERROR << "downstream requested with an invalid streamUrl" << flog::make_field("obj", *this)
                   << flog::make_field("streamUrl", urlText(streamUrl));
        return nullptr;
    }
    // streamDestroyed looks the entry up by the same toString() form; changing one without the
    // other would leave ended streams in the map.
    const QString key = streamUrl.toString();
    // value() gives null for an unknown key, so one lookup covers both cases. A second request for
    // a URL shares the first stream and opens no new connection.
    if (MarlixStream* existing = downstreams_.value(key)) {
        FLOG_WARNING << "downstream already exists" << flog::make_field("obj", *this)
                     << flog::make_field("stream", static_cast<const MarlixStream*>(existing));
        return existing;
    }
    MarlixStream* stream = createStream(streamUrl, true);
    // Returned to QML: its collector must never take a live stream.
    QQmlEngine::setObjectOwnership(stream, QQmlEngine::CppOwnership);
    downstreams_.insert(key, stream);
    FLOG_DEBUG << "added new downstream" << flog::make_field("obj", *this)
               << flog::make_field("stream", static_cast<const MarlixStream*>(stream))
               << flog::make_field("streamCount", downstreams_.size());
    return stream;
}

void StreamManager::stopAllDownstreams()
{
    for (MarlixStream* s : qAsConst(downstreams_))
        s->destroy();
}

// Identifies the two upstreams by pointer alone and uses the URL only to find a downstream's map
// entry.
void StreamManager::streamDestroyed(MarlixStream* stream, MarlixStream::StreamStatus, const QUrl& streamUrl)
{
    if (stream == screenMarlixUpstream_) {
        FLOG_DEBUG << "screen upstream was destroyed" << flog::make_field("obj", *this)
                   << flog::make_field("screenUpstream", static_cast<const MarlixStream*>(stream));
        screenMarlixUpstream_ = nullptr;
        emit screenMarlixUpstreamChanged();
    } else if (stream == upstream_) {
        FLOG_DEBUG << "upstream was destroyed" << flog::make_field("obj", *this)
                   << flog::make_field("upstream", static_cast<const MarlixStream*>(stream));
        // Cleared before the emit, because the updateUpstream it triggers opens a replacement only
        // when the slot is empty.
        upstream_ = nullptr;
        emit upstreamChanged();
    } else {
        const auto it = downstreams_.find(streamUrl.toString());
        // The pointer check protects an entry that has the same URL but belongs to another stream.
        if (it != downstreams_.end() && it.value() == stream)
            downstreams_.erase(it);
        else
            FLOG_ERROR << "streamDestroyed was called but stream is nowhere to be found"
                       << flog::make_field("obj", *this) << flog::make_field("streamUrl", urlText(streamUrl));
    }
    // Needed after every kind of stream, since any of them may be the last one that shutdown waits
    // for.
    checkDestruction();
}

void StreamManager::calculateIncomingBitstream()
{
    // Summed in 64 bits and capped for the int property: two streams of 1,500,000,000 each add up
    // to 3,000,000,000, which is reported as 2,147,483,647.
    qint64 sum = 0;
    for (const MarlixStream* s : qAsConst(downstreams_))
        sum += s->incomingBitrate();
    const int bitrate = static_cast<int>(std::min<qint64>(sum, std::numeric_limits<int>::max()));
    // The timer fires every second, but listeners hear only of a changed total.
    if (bitrate == incomingBitrate_)
        return;
    incomingBitrate_ = bitrate;
    emit incomingBitrateChanged();
}

void StreamManager::shutdown()
{
    if (shuttingDown_)
        return;
    FLOG_DEBUG << "stream manager destroy" << flog::make_field("obj", *this)
               << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_))
               << flog::make_field("screenUpstream", static_cast<const MarlixStream*>(screenMarlixUpstream_))
               << flog::make_field("streamCount", downstreams_.size());
    // Set before the first destroy(), so that no end report can lead to a new stream.
    shuttingDown_ = true;
    if (upstream_)
        upstream_->destroy();
    if (screenMarlixUpstream_)
        screenMarlixUpstream_->destroy();
    stopAllDownstreams();
    // With no stream open, no end report will come; this call is then the one that emits
    // allStreamsDestroyed.
    checkDestruction();
}

// False before shutdown() even when no stream exists, so an idle manager does not pass for a
// finished one.
bool StreamManager::isShutdownComplete() const
{
    return shuttingDown_ && !upstream_ && !screenMarlixUpstream_ && downstreams_.isEmpty();
}

void StreamManager::checkDestruction()
{
    if (!shuttingDown_)
        return;
    FLOG_DEBUG << "checkDestruction" << flog::make_field("obj", *this)
               << flog::make_field("downstreamCount", downstreams_.size())
               << flog::make_field("upstream", static_cast<const MarlixStream*>(upstream_))
               << flog::make_field("screenUpstream", static_cast<const MarlixStream*>(screenMarlixUpstream_));
    if (isShutdownComplete())
        emit allStreamsDestroyed();
}

std::ostream& operator<<(std::ostream& os, const StreamManager&)
{
    return os << "StreamManager";
}
