#pragma once

#include "models/item_list.h"
#include "models/item_model_base.h"
#include "models/user.h"
#include "types/media_stream_info.h"
#include "types/user_info.h"
#include "types/user_permission_type.h"

#include <QSet>
#include <QString>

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

private slots:
    void onUserMutedChanged();
    void onPermissionChangeDesired(UserPermissionType permType, bool permValue);
    void itemDataChanged();

private:
    void updateMutedUser(const QString& id, bool muted);
    // The sender when it is a participant held under its own id, else null.
    User* heldSender() const;

    ItemList<User> users_;
    QSet<QString> mutedList_;
    bool shutDown_ = false;
};
