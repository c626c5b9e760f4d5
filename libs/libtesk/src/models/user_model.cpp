/*
 * Keeps the room's participants in one id-keyed list that also serves as the model's rows, and
 * tracks the ids of the muted ones beside it. userUpdate() creates a participant or updates the
 * one already there; from then on the participant's own signals drive row refreshes, permission
 * requests and the muted set. userLeft() and clearUsers() take participants out of the list before
 * announcing their removal, so late signals from a removed object no longer take effect. Single
 * mute changes pass through updateMutedUser() to announceMutedUsers(), which sends the set at once
 * or lets a timer send it.
 */
#include "models/user_model.h"

#include "flog/flog.h"

#include <QQmlEngine>

UserModel::UserModel(QObject* parent)
    : ItemModelBase(QStringLiteral("user"), parent)
    , users_(this)
    , mutedAnnouncement_(new QTimer(this))
{
    mutedAnnouncement_->setSingleShot(true);
    mutedAnnouncement_->setInterval(kMuteSetCoalesceMs);
    // The set is read when the timer fires, so changes made during the wait are included.
    connect(mutedAnnouncement_, &QTimer::timeout, this, [this] { emit mutedUsersChanged(mutedList_); });
}

UserModel::~UserModel()
{
    const QList<User*> users = users_.takeAll();
    for (User* user : users) {
        // Disconnected first, so that nothing a participant emits while being deleted runs a
        // handler of this half-destroyed model.
        disconnect(user, nullptr, this, nullptr);
        delete user;
    }
    emit sizeChanged();
}

int UserModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : users_.size();
}

QVariant UserModel::data(const QModelIndex& index, int role) const
{
    return itemData(users_, index, role);
}

void UserModel::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    FLOG_DEBUG << "UserModel shuting down" << flog::make_field("obj", *this);
}

void UserModel::userUpdate(QString id, UserInfo userInfo, QList<MediaStreamInfo> streams)
{
    if (shutDown_)
        return;
    if (User* user = users_.get(id)) {
        user->setUserInfo(userInfo);
        user->updateStreams(streams);
        return;
    }

    // The connections are made after construction, so the model hears no signal the constructor
    // emits; the muted() check at the end picks up the initial mute state instead.
    auto* user = new User(id, std::move(userInfo), std::move(streams), this);
    connect(
        user, &User::mutedChanged, this, [this, user] { onUserMutedChanged(user); }, Qt::DirectConnection);
    connect(
        user, &User::permissionChangeDesired, this,
        [this, user](
            UserPermissionType permType, bool permValue) { onPermissionChangeDesired(user, permType, permValue); },
        Qt::DirectConnection);
    for (auto signal : { &User::vipChanged, &User::adminChanged, &User::nameChanged, &User::cityChanged,
             &User::screenMarlixDownstreamChanged, &User::videoMarlixDownstreamChanged })
        connect(
            user, signal, this, [this, user] { itemDataChanged(user); }, Qt::DirectConnection);
    // Queued, so each participant re-evaluates its streams from the event loop and not inside the
    // emit. A participant deleted before then gets no call.
    connect(this, &UserModel::refreshUserStreams, user, &User::updateVideoMarlixDownstream, Qt::QueuedConnection);
    connect(this, &UserModel::refreshUserStreams, user, &User::updateScreenMarlixDownstream, Qt::QueuedConnection);
    // getUserById() hands participants to QML; explicit C++ ownership keeps the script engine from
    // collecting them.
    QQmlEngine::setObjectOwnership(user, QQmlEngine::CppOwnership);
    users_.add(id, user);
    emit userAdded(user);
    emit sizeChanged();
    if (user->muted())
        updateMutedUser(id, true);
}

void UserModel::userLeft(QString id)
{
    User* user = users_.remove(id);
    if (!user)
        return;
    emit userRemoved(user);
    // Deferred, because receivers of userRemoved and code further up the stack may still use the
    // object.
    user->deleteLater();
    emit sizeChanged();
    updateMutedUser(id, false);
}

void UserModel::clearUsers()
{
    const QList<User*> users = users_.takeAll();
    for (User* user : users) {
        FLOG_DEBUG << "clear users" << flog::make_field("obj", *this) << flog::make_field("user", user);
        emit userRemoved(user);
        user->deleteLater();
    }
    emit sizeChanged();
    // A pending announcement would hand on a set that no longer holds.
    if (!mutedList_.isEmpty() || mutedAnnouncement_->isActive()) {
        // The set can be empty while the timer still runs, if everybody left during the wait.
        // Receivers then still have the older set, so the empty one is sent here, without delay.
        mutedAnnouncement_->stop();
        mutedList_.clear();
        emit mutedUsersChanged(mutedList_);
    }
}

void UserModel::userTalking(QString id, bool isTalking)
{
    User* user = users_.get(id);
    if (!user) {
        FLOG_WARNING << "user not found in user model" << flog::make_field("obj", *this)
                     << flog::make_field("talking", isTalking) << flog::make_field("userId", id);
        return;
    }
    user->setTalking(isTalking);
}

void UserModel::clearTalking()
{
    for (User* user : users_.list())
        user->setTalking(false);
}

bool UserModel::holds(const User* user) const
{
    // Compares the object and not just the id: after a leave and rejoin under the same id, the old
    // object awaiting deletion no longer matches.
    return users_.get(user->id()) == user;
}

void UserModel::itemDataChanged(User* user)
{
    const int row = users_.rowOf(user);
    if (row < 0)
        return;
    const QModelIndex idx = index(row);
    emit dataChanged(idx, idx, { ObjectRole });
}

void UserModel::onUserMutedChanged(User* user)
{
    if (holds(user))
        updateMutedUser(user->id(), user->muted());
}

void UserModel::onPermissionChangeDesired(User* user, UserPermissionType permType, bool permValue)
{
    if (!holds(user)) {
        FLOG_WARNING << "user object is no longer valid" << flog::make_field("obj", *this)
                     << flog::make_field("user", user) << flog::make_field("permType", permType)
                     << flog::make_field("permValue", permValue);
        return;
    }
    emit modifyUserPermissionFlag(user->id(), permType, permValue);
}

void UserModel::updateMutedUser(const QString& id, bool muted)
{
    const bool changed = muted ? !mutedList_.contains(id) : mutedList_.contains(id);
    if (!changed)
        return;
    if (muted)
        mutedList_.insert(id);
    else
        mutedList_.remove(id);
    announceMutedUsers();
}

void UserModel::announceMutedUsers()
{
    // Once an announcement waits, later changes join it, so the order holds.
    if (mutedAnnouncement_->isActive())
        return;
    // With 256 muted ids the set goes out at once; the 257th starts the 50 ms timer. If one is
    // unmuted during that wait, the set is back at 256 but still goes out with the timer.
    if (mutedList_.size() <= kImmediateMuteSetSize)
        emit mutedUsersChanged(mutedList_);
    else
        mutedAnnouncement_->start();
}

void UserModel::printDebugInfo() const
{
    for (const User* user : users_.list())
        user->printDebugInfo();
}

User* UserModel::getUserById(const QString& id) const
{
    return users_.get(id);
}
