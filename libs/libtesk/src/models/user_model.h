#pragma once

#include "models/item_list.h"
#include "models/item_model_base.h"
#include "models/user.h"
#include "types/media_stream_info.h"
#include "types/user_info.h"
#include "types/user_permission_type.h"

#include <QSet>
#include <QString>
#include <QTimer>

#include <ostream>

// The participants of the current room, one row per participant id, built
// from the meeting service's participant updates. Forwards permission
// requests and new participants back to the service connection and keeps the
// set of muted participant ids for the voice client. Lives on the main thread;
// updates from the service and voice threads arrive queued.
class UserModel : public ItemModelBase {
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)

public:
    explicit UserModel(QObject* parent = nullptr);
    ~UserModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int size() const { return users_.size(); }
    QSet<QString> mutedList() const { return mutedList_; }

    // Once the client shuts down no participant is created or updated any more.
    void shutdown();

    Q_INVOKABLE void printDebugInfo() const;
    Q_INVOKABLE User* getUserById(const QString& id) const;

signals:
    void userAdded(User* user);
    void userRemoved(User* user);
    void sizeChanged();
    void mutedUsersChanged(QSet<QString> mutedList);
    void modifyUserPermissionFlag(QString userId, UserPermissionType permType, bool permValue);
    // Participants re-evaluate which relay downstreams they need.
    void refreshUserStreams();

public slots:
    void userUpdate(QString id, UserInfo userInfo, QList<MediaStreamInfo> streams);
    void userLeft(QString id);
    void clearUsers();
    void userTalking(QString id, bool isTalking);
    // Nobody talks any more: the voice connection has ended.
    void clearTalking();

public:
    // Rooms up to this many muted participants hear of every change of the
    // set at once. In larger rooms the changes of a burst (a roster coming in)
    // are handed on together, kMuteSetCoalesceMs after the first: the voice
    // client keeps a copy of the set, so handing on every change would copy
    // the whole set once per participant.
    static constexpr int kImmediateMuteSetSize = 256;
    static constexpr int kMuteSetCoalesceMs = 50;

private:
    // Each participant's signals reach these with the participant itself:
    // QObject::sender() would walk every connection into the model, making an
    // update dearer the larger the room.
    void onUserMutedChanged(User* user);
    void onPermissionChangeDesired(User* user, UserPermissionType permType, bool permValue);
    void itemDataChanged(User* user);

    void updateMutedUser(const QString& id, bool muted);
    void announceMutedUsers();
    // Whether the participant is the one held under its own id.
    bool holds(const User* user) const;

    ItemList<User> users_;
    QSet<QString> mutedList_;
    bool shutDown_ = false;
    QTimer* mutedAnnouncement_;
};
