/*
 * Holds one participant: details, announced media streams, mute state and the video objects
 * derived from the streams. Announcements enter through updateStreams(), and updateMediaStreams()
 * picks one stream per use. From there, camera and screen each run along a chain of queued
 * signals: the chosen media stream changes, the Marlix downstream is made, replaced or dropped,
 * and the decoder follows it. Each step reads the current slots rather than signal arguments, so a
 * late or repeated event works on the latest state. The vip and screenshare setters only ask for a
 * change; setUserInfo() applies it.
 */
#include "models/user.h"

#include "flog/flog.h"
#include "models/media_stream.h"
#include "stream/stream_manager.h"
#include "types/qml_module.h"
#include "types/shown_text.h"
#include "utils/constants.h"

#include <QQmlEngine>
#include <QSet>
#include <QtQml>

#include <sstream>

namespace {
// Both ways in, the constructor and setUserInfo(), pass through here, so info_ holds only
// converted texts.
UserInfo withShownTexts(UserInfo info)
{
    info.name = shownText(info.name);
    info.city = shownText(info.city);
    info.initials = shownText(info.initials);
    return info;
}
} // namespace

User::User(QString id, UserInfo info, QList<MediaStreamInfo> streams, QObject* parent)
    : QObject(parent)
    , id_(std::move(id))
    , info_(withShownTexts(std::move(info)))
{
    FLOG_DEBUG << "created user" << flog::make_field("obj", this);
    // Direct, so that muted_ already agrees with its two inputs when listeners connected later
    // hear of the change.
    connect(this, &User::locallyMutedChanged, this, &User::updateMuted, Qt::DirectConnection);
    connect(this, &User::systemMutedChanged, this, &User::updateMuted, Qt::DirectConnection);
    // Queued, so that a whole participant update is applied before any relay
    // downstream or decoder changes, and a stream that went away is replaced
    // from the event loop rather than from inside its own destruction.
    connect(this, &User::videoMediaDownstreamChanged, this, &User::updateVideoMarlixDownstream, Qt::QueuedConnection);
    connect(this, &User::screenMediaDownstreamChanged, this, &User::updateScreenMarlixDownstream, Qt::QueuedConnection);
    connect(this, &User::videoMarlixDownstreamChanged, this, &User::updateVideoDecoder, Qt::QueuedConnection);
    connect(this, &User::screenMarlixDownstreamChanged, this, &User::updateScreenDecoder, Qt::QueuedConnection);
    // Each downstream slot also listens to its own change: when a stream is lost, this run asks
    // for a replacement if the media stream still calls for one. It settles, because a run that
    // leaves the slot as it was emits nothing.
    connect(this, &User::videoMarlixDownstreamChanged, this, &User::updateVideoMarlixDownstream, Qt::QueuedConnection);
    connect(
        this, &User::screenMarlixDownstreamChanged, this, &User::updateScreenMarlixDownstream, Qt::QueuedConnection);
    // In eco mode the vip flag decides whether a remote camera is received.
    connect(this, &User::vipChanged, this, &User::updateVideoMarlixDownstream, Qt::QueuedConnection);
    // Last, because the first streams start the chain through the links made above. Nobody outside
    // can have connected yet, so streamAdded goes unheard for these streams.
    updateStreams(streams);
}

User::~User()
{
    FLOG_DEBUG << "destroying user" << flog::make_field("obj", this);
    if (videoMarlixDownstream_)
        videoMarlixDownstream_->destroy();
    if (screenMarlixDownstream_)
        screenMarlixDownstream_->destroy();
    for (MediaStream* stream : qAsConst(streams_))
        stream->deleteLater();
}

QString User::lobbyId()
{
    return constants::nullId;
}

// Fields are stored and signalled one at a time: a slot run by vipChanged still reads the old name
// if both changed.
void User::setUserInfo(const UserInfo& update)
{
    // info_ holds converted texts, so the update is converted before comparing; a raw name that
    // conversion alters would otherwise count as changed on each update.
    const UserInfo info = withShownTexts(update);
    if (info.vip != info_.vip) {
        info_.vip = info.vip;
        FLOG_DEBUG << "user vip flag changed" << flog::make_field("obj", this) << flog::make_field("vip", info_.vip);
        emit vipChanged();
    }
    if (info.admin != info_.admin) {
        info_.admin = info.admin;
        FLOG_DEBUG << "user admin flag changed" << flog::make_field("obj", this)
                   << flog::make_field("admin", info_.admin);
        emit adminChanged();
    }
    if (info.canPromote != info_.canPromote) {
        info_.canPromote = info.canPromote;
        FLOG_DEBUG << "user canPromote flag changed" << flog::make_field("obj", this)
                   << flog::make_field("canPromote", info_.canPromote);
        emit canPromoteChanged();
    }
    if (info.canScreenshare != info_.canScreenshare) {
        info_.canScreenshare = info.canScreenshare;
        FLOG_DEBUG << "user canScreenshare flag changed" << flog::make_field("obj", this)
                   << flog::make_field("canScreenshare", info_.canScreenshare);
        emit canScreenshareChanged();
    }
    if (info.name != info_.name) {
        info_.name = info.name;
        emit nameChanged();
    }
    if (info.city != info_.city) {
        info_.city = info.city;
        emit cityChanged();
    }
    if (info.initials != info_.initials) {
        info_.initials = info.initials;
        emit initialsChanged();
    }
    if (info.subroomId != info_.subroomId) {
        info_.subroomId = info.subroomId;
        emit subroomIdChanged();
    }
    if (info.state != info_.state) {
        info_.state = info.state;
        FLOG_DEBUG << "USER STATE CHANGED" << flog::make_field("obj", this)
                   << flog::make_field("state", UserStateName { info_.state });
        emit stateChanged();
    }
    // Who is the local user, and who is a test participant, is settled when the
    // participant first appears; the rest of the client keys on it.
    if (info.fake != info_.fake) {
        FLOG_WARNING << "existing user received updated fake flag" << flog::make_field("obj", this)
                     << flog::make_field("newFake", info.fake) << flog::make_field("fake", info_.fake);
    }
    if (info.self != info_.self) {
        FLOG_WARNING << "existing user received updated self flag" << flog::make_field("obj", this)
                     << flog::make_field("newSelf", info.self) << flog::make_field("self", info_.self);
    }
}

// Takes the full list of announced streams, not a difference: a known id is refreshed, a new one
// is added, and one that is absent is removed. An empty list therefore removes all streams.
void User::updateStreams(const QList<MediaStreamInfo>& streams)
{
    bool changed = false;
    QSet<QString> announced;
    for (const MediaStreamInfo& info : streams) {
        announced.insert(info.id);
        auto it = streams_.constFind(info.id);
        if (it == streams_.cend()) {
            auto* stream = new MediaStream(this, info);
            connect(stream, &MediaStream::activeChanged, this, &User::updateMediaStreams, Qt::DirectConnection);
            QQmlEngine::setObjectOwnership(stream, QQmlEngine::CppOwnership);
            streams_.insert(info.id, stream);
            emit streamAdded(stream);
            changed = true;
            continue;
        }
        MediaStream* stream = it.value();
        stream->setActive(info.active);
        if (info.url != stream->url()) {
            FLOG_ERROR << "stream has changed URI from last time" << flog::make_field("obj", this)
                       << flog::make_field("stream", stream)
                       << flog::make_field("newUri", printableStreamUrl(info.url, stream->type()));
        }
    }
    for (auto it = streams_.begin(); it != streams_.end();) {
        if (announced.contains(it.key())) {
            ++it;
            continue;
        }
        MediaStream* stream = it.value();
        // Erased before the signal, so a listener no longer finds the stream in the map. Deletion
        // is deferred because a chosen slot may still point to the stream until
        // updateMediaStreams() below unlinks it.
        it = streams_.erase(it);
        emit streamRemoved(stream);
        stream->deleteLater();
        changed = true;
    }
    // One pass after the removals: if camera stream "a" is replaced by "b", having both present
    // would look like a duplicate to setAndCheck().
    if (changed)
        updateMediaStreams();
}

// The scan starts with empty slots, so a filled one means two streams for the same use in this
// pass. The later one still takes over.
void User::setAndCheck(MediaStream*& slot, MediaStream* stream) const
{
    if (slot) {
        FLOG_ERROR << "BUG: user already has stream of this type and direction"
                   << flog::make_field("curMediaStream", slot) << flog::make_field("newMediaStream", stream)
                   << flog::make_field("user", this);
    }
    slot = stream;
}

// Picks from scratch into locals and then compares with the members, so a slot signals only when
// its choice changes. It also runs when a stream's active flag changes, which matters for mute: an
// audio upstream can turn active without any slot changing.
void User::updateMediaStreams()
{
    MediaStream* cameraReceived = nullptr;
    MediaStream* cameraSent = nullptr;
    MediaStream* screenReceived = nullptr;
    MediaStream* screenSent = nullptr;
    MediaStream* audioSent = nullptr;
    // A participant with no audio stream, or with only an inactive upstream, stays muted.
    bool sysMuted = true;

    // Ascending id order: of two streams for one use, the greater id wins.
    for (MediaStream* stream : qAsConst(streams_)) {
        const bool down = stream->dir() == StreamDir::Downstream;
        const bool up = stream->dir() == StreamDir::Upstream;
        switch (stream->type()) {
        case StreamType::VideoFace:
            if (down)
                setAndCheck(cameraReceived, stream);
            else if (up)
                setAndCheck(cameraSent, stream);
            break;
        case StreamType::VideoScreen:
            if (down)
                setAndCheck(screenReceived, stream);
            else if (up)
                setAndCheck(screenSent, stream);
            break;
        case StreamType::Audio:
            if (up)
                setAndCheck(audioSent, stream);
            // A remote participant is heard through an audio downstream; the
            // local one is heard once its upstream runs.
            if ((audioSent && audioSent->active()) || down)
                sysMuted = false;
            break;
        default:
            break;
        }
    }

    if (cameraReceived != videoMediaDownstream_) {
        rewire(videoMediaDownstream_, cameraReceived, &User::updateVideoMarlixDownstream);
        videoMediaDownstream_ = cameraReceived;
        emit videoMediaDownstreamChanged();
    }
    if (cameraSent != videoMediaUpstream_) {
        videoMediaUpstream_ = cameraSent;
        emit videoMediaUpstreamChanged();
    }
    if (screenSent != screenMediaUpstream_) {
        screenMediaUpstream_ = screenSent;
        emit screenMediaUpstreamChanged();
    }
    if (screenReceived != screenMediaDownstream_) {
        rewire(screenMediaDownstream_, screenReceived, &User::updateScreenMarlixDownstream);
        screenMediaDownstream_ = screenReceived;
        emit screenMediaDownstreamChanged();
    }
    if (audioSent != audioMediaUpstream_) {
        audioMediaUpstream_ = audioSent;
        emit audioMediaUpstreamChanged();
    }
    setSystemMuted(sysMuted);
}

// Makes the chosen stream's active flag drive its downstream. The slot signal is not enough: when
// the same stream turns inactive, the choice stays and no slot signal fires. The caller must pass
// the same update slot each time, or the old link would not be found.
void User::rewire(MediaStream* previous, MediaStream* chosen, void (User::*update)())
{
    // Only the link this choice made: the stream's own link to
    // updateMediaStreams stays while the participant holds the stream.
    if (previous)
        disconnect(previous, &MediaStream::activeChanged, this, update);
    if (chosen)
        connect(chosen, &MediaStream::activeChanged, this, update, Qt::QueuedConnection);
}

// Brings one downstream slot in line with its media stream and returns whether the slot changed.
// With "u1" held and active media at "u2", the held stream is destroyed, one for "u2" is requested
// and the result is true. With the media inactive, a held stream is dropped, also true. With
// nothing held before and nothing wanted or granted, it is false.
bool User::updateDownstream(MarlixStream*& held, MediaStream* media, bool suppressed, bool logged)
{
    MarlixStream* const before = held;
    const bool wanted = media && media->active() && !suppressed;
    // The media stream is dereferenced only when wanted is true, which implies that it is not
    // null.
    if (held && (!wanted || media->url() != held->streamUrl())) {
        if (logged)
            FLOG_DEBUG << "destroying video marlix downstream" << flog::make_field("obj", this)
                       << flog::make_field("downstream", static_cast<const MarlixStream*>(held))
                       << flog::make_field("media", media);
        // Its destroyed link stays: the other slot may hold the same stream.
        held->destroy();
        held = nullptr;
    }
    // Without a manager (tests, or a late event at exit) nothing is handed
    // out: the same as a refusal.
    StreamManager* manager = StreamManager::instance();
    if (!held && wanted && manager) {
        if (logged)
            FLOG_DEBUG << "creating video marlix downstream" << flog::make_field("obj", this)
                       << flog::make_field("media", media);
        held = manager->newDownstreamStream(media->url());
        // One link is enough when camera and screen get the same stream; marlixStreamDestroyed()
        // checks both slots.
        if (held)
            connect(held, &QObject::destroyed, this, &User::marlixStreamDestroyed, Qt::UniqueConnection);
    }
    return held != before;
}

void User::updateVideoMarlixDownstream()
{
    // In eco mode only the own camera and the VIPs' are received.
    const StreamManager* manager = StreamManager::instance();
    // Eco mode is read at each run, so a switch takes effect the next time this slot runs.
    const bool suppressed = manager && manager->ecoMode() && !self() && !vip();
    if (updateDownstream(videoMarlixDownstream_, videoMediaDownstream_, suppressed, true))
        emit videoMarlixDownstreamChanged();
}

void User::updateScreenMarlixDownstream()
{
    // Eco mode never suppresses a shared screen.
    if (updateDownstream(screenMarlixDownstream_, screenMediaDownstream_, false, false))
        emit screenMarlixDownstreamChanged();
}

// Creates the decoder with the first downstream and keeps it when the downstream is merely
// replaced, so the decoder signals fire only when the object appears or goes.
bool User::updateDecoder(VideoDecoder*& decoder, MarlixStream* downstream)
{
    VideoDecoder* const before = decoder;
    if (downstream) {
        if (!decoder) {
            decoder = new VideoDecoder(this);
            QQmlEngine::setObjectOwnership(decoder, QQmlEngine::CppOwnership);
        }
        decoder->setSource(downstream);
    } else if (decoder) {
        // Deferred, so the changed signal can make bindings let go of the decoder before it is
        // deleted.
        decoder->deleteLater();
        decoder = nullptr;
    }
    return decoder != before;
}

void User::updateVideoDecoder()
{
    if (updateDecoder(videoDecoder_, videoMarlixDownstream_))
        emit videoDecoderChanged();
}

void User::updateScreenDecoder()
{
    if (updateDecoder(screenDecoder_, screenMarlixDownstream_))
        emit screenDecoderChanged();
}

// The stream is only compared by address, since its derived parts are already gone. A slot that
// has moved on to another stream does not match and keeps it.
void User::marlixStreamDestroyed(QObject* obj)
{
    // Both slots may name one stream (camera and screen announced with one
    // URL): each is checked on its own.
    if (obj == videoMarlixDownstream_) {
        FLOG_DEBUG << "video marlix downstream was destroyed" << flog::make_field("obj", this);
        videoMarlixDownstream_ = nullptr;
        emit videoMarlixDownstreamChanged();
    }
    if (obj == screenMarlixDownstream_) {
        FLOG_DEBUG << "screen marlix downstream was destroyed" << flog::make_field("obj", this);
        screenMarlixDownstream_ = nullptr;
        emit screenMarlixDownstreamChanged();
    }
}

// Muted if either cause holds. With both set, clearing one leaves muted_ true and emits nothing.
void User::updateMuted()
{
    const bool value = locallyMuted_ || systemMuted_;
    if (value == muted_)
        return;
    muted_ = value;
    emit mutedChanged();
}

// A request only: info_.vip stays as it is until setUserInfo() brings the new value, so readers
// see the old one meanwhile. Asking for the current value is silent.
void User::setVip(bool value)
{
    if (value != info_.vip)
        emit permissionChangeDesired(UserPermissionType::Vip, value);
}

void User::setCanScreenshare(bool value)
{
    if (value != info_.canScreenshare)
        emit permissionChangeDesired(UserPermissionType::Screenshare, value);
}

void User::setLocallyMuted(bool value)
{
    if (value == locallyMuted_)
        return;
    locallyMuted_ = value;
    emit locallyMutedChanged();
}

void User::setTalking(bool value)
{
    if (value == talking_)
        return;
    talking_ = value;
    emit talkingChanged();
}

void User::setSystemMuted(bool value)
{
    if (value == systemMuted_)
        return;
    systemMuted_ = value;
    FLOG_DEBUG << "changing system muted" << flog::make_field("obj", this) << flog::make_field("muted", value);
    emit systemMutedChanged();
}

void User::printDebugInfo() const
{
    FLOG_INFO << "printDebugInfo :: User" << flog::make_field("obj", this) << flog::make_field("user", this);
    for (const MediaStream* stream : streams_)
        FLOG_INFO << "printDebugInfo :: -- MediaStream" << flog::make_field("obj", this)
                  << flog::make_field("media", stream);
}

void User::registerType()
{
    qmlRegisterUncreatableType<User>(qml_module::uri, qml_module::versionMajor, qml_module::versionMinor, "User",
        QString::fromLatin1(qml_reason::providedByCppSide));
}

// Flags stand in fixed places, with a dash for each one unset: a local admin with no other flag
// prints "a--s-".
std::ostream& operator<<(std::ostream& os, const User& user)
{
    const char flags[] = { user.admin() ? 'a' : '-', user.canPromote() ? 'p' : '-', user.vip() ? 'v' : '-',
        user.self() ? 's' : '-', user.fake() ? 'f' : '-', '\0' };
    return os << "User[id=" << user.id() << ",name=" << user.name() << ",flags=" << flags << "]";
}

namespace flog {
// A null user gets its own text, since operator<< takes a reference and needs a real object.
field make_field(std::string name, const User* user)
{
    if (!user)
        return field(std::move(name), "User[nullptr]", true);
    std::ostringstream s;
    s << *user;
    return field(std::move(name), s.str(), true);
}
} // namespace flog
