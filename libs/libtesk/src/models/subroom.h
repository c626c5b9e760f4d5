#pragma once

#include "types/subroom_info.h"

#include <QObject>
#include <QString>

#include <ostream>

// One sub-room and whether the local participant may join it. Created and
// owned by the sub-room model; lives on the main thread.
class Subroom : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString ownerId READ ownerId NOTIFY ownerIdChanged)
    Q_PROPERTY(bool allowedToJoin READ allowedToJoin NOTIFY allowedToJoinChanged)

public:
    explicit Subroom(SubroomInfo info, QObject* parent = nullptr);

    QString id() const { return info_.id; }
    QString name() const { return info_.name; }
    QString ownerId() const { return info_.ownerId; }
    bool allowedToJoin() const { return allowedToJoin_; }
    QString selfUserId() const { return selfUserId_; }
    const SubroomInfo& info() const { return info_; }

    // The id is the sub-room's identity and is not compared.
    void update(const SubroomInfo& info);

public slots:
    void setSelfUserId(const QString& id);

signals:
    void nameChanged();
    void ownerIdChanged();
    void allowedToJoinChanged();

private:
    void applyJoinRule();

    SubroomInfo info_;
    QString selfUserId_;
    bool allowedToJoin_ = false;
};

// Subroom[id=<id>,name=<name>]
std::ostream& operator<<(std::ostream& os, const Subroom& subroom);
