#pragma once

#include "flog/field.h"
#include "stream/marlix_stream.h"
#include "types/media_stream_info.h"
#include "types/user_info.h"
#include "types/user_permission_type.h"
#include "types/user_state.h"
#include "video/video_decoder.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <ostream>

class MediaStream;

// One participant of the current room, the local user included. Created and
// owned by the participant model; holds the participant's flags, texts and
// state, its talk and mute state, every stream it announced and one chosen
// stream per use (camera received and sent, screen sent and received, audio
// sent). Lives on the main thread.
class User : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString city READ city NOTIFY cityChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY initialsChanged)
    Q_PROPERTY(QString subroomId READ subroomId NOTIFY subroomIdChanged)
    Q_PROPERTY(bool self READ self CONSTANT)
    Q_PROPERTY(bool fake READ fake CONSTANT)
    Q_PROPERTY(bool vip READ vip WRITE setVip NOTIFY vipChanged)
    Q_PROPERTY(bool canPromote READ canPromote NOTIFY canPromoteChanged)
    Q_PROPERTY(bool admin READ admin NOTIFY adminChanged)
    Q_PROPERTY(bool canScreenshare READ canScreenshare WRITE setCanScreenshare NOTIFY canScreenshareChanged)
    Q_PROPERTY(UserState::Enum state READ state NOTIFY stateChanged)
    Q_PROPERTY(MarlixStream* videoMarlixDownstream READ videoMarlixDownstream NOTIFY videoMarlixDownstreamChanged)
    Q_PROPERTY(MarlixStream* screenMarlixDownstream READ screenMarlixDownstream NOTIFY screenMarlixDownstreamChanged)
    Q_PROPERTY(VideoDecoder* videoDecoder READ videoDecoder NOTIFY videoDecoderChanged)
    Q_PROPERTY(VideoDecoder* screenDecoder READ screenDecoder NOTIFY screenDecoderChanged)
    Q_PROPERTY(MediaStream* videoMediaDownstream READ videoMediaDownstream NOTIFY videoMediaDownstreamChanged)
    Q_PROPERTY(MediaStream* videoMediaUpstream READ videoMediaUpstream NOTIFY videoMediaUpstreamChanged)
    Q_PROPERTY(MediaStream* screenMediaUpstream READ screenMediaUpstream NOTIFY screenMediaUpstreamChanged)
    Q_PROPERTY(MediaStream* screenMediaDownstream READ screenMediaDownstream NOTIFY screenMediaDownstreamChanged)
    Q_PROPERTY(MediaStream* audioMediaUpstream READ audioMediaUpstream NOTIFY audioMediaUpstreamChanged)
    Q_PROPERTY(bool talking READ talking NOTIFY talkingChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(bool systemMuted READ systemMuted NOTIFY systemMutedChanged)
    Q_PROPERTY(bool locallyMuted READ locallyMuted WRITE setLocallyMuted NOTIFY locallyMutedChanged)

public:
    User(QString id, UserInfo info, QList<MediaStreamInfo> streams, QObject* parent = nullptr);
    ~User() override;

    // The sub-room id of a participant that is in no sub-room.
    static QString lobbyId();

    QString id() const { return id_; }
    const UserInfo& info() const { return info_; }
    QString name() const { return info_.name; }
    QString city() const { return info_.city; }
    QString initials() const { return info_.initials; }
    QString subroomId() const { return info_.subroomId; }
    bool self() const { return info_.self; }
    bool fake() const { return info_.fake; }
    bool vip() const { return info_.vip; }
    bool canPromote() const { return info_.canPromote; }
    bool admin() const { return info_.admin; }
    bool canScreenshare() const { return info_.canScreenshare; }
    UserState::Enum state() const { return static_cast<UserState::Enum>(info_.state); }
    // The relay downstreams belong to the stream manager; the participant only
    // asks for them and gives them up. The decoders are its children.
    MarlixStream* videoMarlixDownstream() const { return videoMarlixDownstream_; }
    MarlixStream* screenMarlixDownstream() const { return screenMarlixDownstream_; }
    VideoDecoder* videoDecoder() const { return videoDecoder_; }
    VideoDecoder* screenDecoder() const { return screenDecoder_; }
    MediaStream* videoMediaDownstream() const { return videoMediaDownstream_; }
    MediaStream* videoMediaUpstream() const { return videoMediaUpstream_; }
    MediaStream* screenMediaUpstream() const { return screenMediaUpstream_; }
    MediaStream* screenMediaDownstream() const { return screenMediaDownstream_; }
    MediaStream* audioMediaUpstream() const { return audioMediaUpstream_; }
    bool talking() const { return talking_; }
    bool muted() const { return muted_; }
    bool systemMuted() const { return systemMuted_; }
    bool locallyMuted() const { return locallyMuted_; }
    // Every announced stream, by id.
    const QMap<QString, MediaStream*>& streams() const { return streams_; }

    void setUserInfo(const UserInfo& info);
    void updateStreams(const QList<MediaStreamInfo>& streams);

    // Permissions are the service's to grant: these only ask for the change,
    // and the flag follows the service's next participant update.
    void setVip(bool value);
    void setCanScreenshare(bool value);

    void setLocallyMuted(bool value);
    void setTalking(bool value);
    void setSystemMuted(bool value);

    Q_INVOKABLE void printDebugInfo() const;

    static void registerType();

signals:
    void nameChanged();
    void cityChanged();
    void initialsChanged();
    void subroomIdChanged();
    void vipChanged();
    void canPromoteChanged();
    void adminChanged();
    void canScreenshareChanged();
    void stateChanged();
    void videoMarlixDownstreamChanged();
    void screenMarlixDownstreamChanged();
    void videoDecoderChanged();
    void screenDecoderChanged();
    void videoMediaDownstreamChanged();
    void videoMediaUpstreamChanged();
    void screenMediaUpstreamChanged();
    void screenMediaDownstreamChanged();
    void audioMediaUpstreamChanged();
    void talkingChanged();
    void mutedChanged();
    void systemMutedChanged();
    void locallyMutedChanged();
    void streamRemoved(const MediaStream* stream);
    void streamAdded(const MediaStream* stream);
    void permissionChangeDesired(UserPermissionType permType, bool permValue);

private slots:
    void marlixStreamDestroyed(QObject* obj);
    void updateMediaStreams();
    void updateMuted();
    void updateVideoMarlixDownstream();
    void updateScreenMarlixDownstream();
    void updateVideoDecoder();
    void updateScreenDecoder();

private:
    // The model asks every participant to re-evaluate its downstreams when
    // eco mode changes.
    friend class UserModel;

    void setAndCheck(MediaStream*& slot, MediaStream* stream) const;
    void rewire(MediaStream* previous, MediaStream* chosen, void (User::*update)());
    // Gives up `held` when it is no longer wanted and asks for one when it is;
    // true when the held pointer changed.
    bool updateDownstream(MarlixStream*& held, MediaStream* media, bool suppressed, bool logged);
    bool updateDecoder(VideoDecoder*& decoder, MarlixStream* downstream);

    QString id_;
    UserInfo info_;
    bool talking_ = false;
    bool muted_ = true;
    bool systemMuted_ = true;
    bool locallyMuted_ = false;
    MediaStream* videoMediaDownstream_ = nullptr;
    MediaStream* videoMediaUpstream_ = nullptr;
    MediaStream* screenMediaUpstream_ = nullptr;
    MediaStream* screenMediaDownstream_ = nullptr;
    MediaStream* audioMediaUpstream_ = nullptr;
    MarlixStream* videoMarlixDownstream_ = nullptr;
    MarlixStream* screenMarlixDownstream_ = nullptr;
    VideoDecoder* videoDecoder_ = nullptr;
    VideoDecoder* screenDecoder_ = nullptr;
    QMap<QString, MediaStream*> streams_;
};

// User[id=<id>,name=<name>,flags=<apvsf>], "-" for each flag that is not set.
std::ostream& operator<<(std::ostream& os, const User& user);

namespace flog {
// Participant fields print "User[nullptr]" for a null participant.
field make_field(std::string name, const User* user);
inline field make_field(std::string name, User* user)
{
    return make_field(std::move(name), static_cast<const User*>(user));
}
} // namespace flog
