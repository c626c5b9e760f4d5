/*
 * Turns simple calls from a test into the updates a participant model takes. Adding a user or
 * changing a state or share first edits the record kept for that id, then sends the whole record
 * on, so each update repeats what earlier calls set. Talking goes straight to the model and is not
 * kept in the record.
 */
#include "room_fixture.h"

#include "models/user.h"
#include "stream/marlix_stream.h"
#include "stream/stream_manager.h"
#include "types/user_state.h"

RoomFixture::RoomFixture(ProcessNatives* natives, QObject* parent)
    : QObject(parent)
    , context_(natives, FakeApp::Catalog::FollowsLanguage)
{
    if (!relay_.listen())
        qWarning("room fixture: the test relay could not listen on loopback");
}

void RoomFixture::prepareStreams()
{
    // relay_ is built without options, so the token comes from default options too; a relay given
    // its own token would need the same one here.
    MarlixStream::setAccessToken(QString::fromStdString(testrelay::RelayOptions().token));
    StreamManager::initializeMarlixCertificates(true);
}

void RoomFixture::publish(QQmlContext* context)
{
    context_.publish(context);
    context->setContextProperty(QStringLiteral("roomFixture"), this);
}

QUrl RoomFixture::cameraUrl(const QString& id) const
{
    return relay_.url(QStringLiteral("cam-") + id);
}

QUrl RoomFixture::screenUrl(const QString& id) const
{
    return relay_.url(QStringLiteral("scr-") + id);
}

void RoomFixture::addUser(const QString& id, const QString& name, const QVariantMap& flags)
{
    // Adding an id again overwrites its details and camera but keeps its sharing flag;
    // removeUser() or clear() drops that as well.
    Person& p = people_[id];
    p.info.name = name;
    p.info.self = flags.value(QStringLiteral("self")).toBool();
    p.info.vip = flags.value(QStringLiteral("vip")).toBool();
    p.info.admin = flags.value(QStringLiteral("admin")).toBool();
    p.info.canPromote = flags.value(QStringLiteral("canPromote")).toBool();
    p.info.fake = flags.value(QStringLiteral("fake")).toBool();
    p.info.city = flags.value(QStringLiteral("city")).toString();
    QString initials;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        initials += word.left(1).toUpper();
    // Without an "initials" flag, "Anna Alder" gives "AA" and a third word adds nothing; a given
    // value is used uncut.
    p.info.initials = flags.value(QStringLiteral("initials"), initials.left(2)).toString();
    p.info.state = flags.value(QStringLiteral("state"), int(UserState::Connected)).toInt();
    p.info.subroomId = User::lobbyId();
    p.camera = flags.value(QStringLiteral("camera")).toBool();
    update(id);
}

void RoomFixture::setState(const QString& id, int state)
{
    // An id not added before gets a blank record here, and so a nameless participant.
    people_[id].info.state = state;
    update(id);
}

void RoomFixture::setTalking(const QString& id, bool talking)
{
    context_.users()->userTalking(id, talking);
}

void RoomFixture::setSharing(const QString& id, bool sharing)
{
    people_[id].sharing = sharing;
    update(id);
}

void RoomFixture::removeUser(const QString& id)
{
    people_.remove(id);
    context_.users()->userLeft(id);
}

void RoomFixture::clear()
{
    people_.clear();
    context_.users()->clearUsers();
}

int RoomFixture::downstreamCount() const
{
    const StreamManager* streams = StreamManager::instance();
    // No manager counts as no streams, so a wait for 0 can end.
    return streams ? streams->downstreamCount() : 0;
}

void RoomFixture::update(const QString& id)
{
    const Person& p = people_[id];
    QList<MediaStreamInfo> media;
    // Without a camera the entry is left out altogether, unlike the screen's.
    if (p.camera)
        media << MediaStreamInfo(
            QStringLiteral("cam-") + id, cameraUrl(id), StreamType::VideoFace, StreamDir::Downstream, true);
    // A share that ends stays announced, inactive, as the service reports it.
    media << MediaStreamInfo(
        QStringLiteral("scr-") + id, screenUrl(id), StreamType::VideoScreen, StreamDir::Downstream, p.sharing);
    context_.users()->userUpdate(id, p.info, media);
}
