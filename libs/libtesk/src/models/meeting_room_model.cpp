/*
 * Mirrors a room list as rows: each list passed to roomList counts as complete, so known rooms are
 * updated, new ones appended and the rest removed. The model owns the room objects. roomChanged is
 * emitted when the current id gains, loses or switches its room.
 */
#include "models/meeting_room_model.h"

#include <QQmlEngine>

MeetingRoomModel::MeetingRoomModel(QObject* parent)
    : ItemModelBase(QStringLiteral("room"), parent)
    , rooms_(this)
{
}

MeetingRoomModel::~MeetingRoomModel()
{
    qDeleteAll(rooms_.takeAll());
}

int MeetingRoomModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rooms_.size();
}

QVariant MeetingRoomModel::data(const QModelIndex& index, int role) const
{
    return itemData(rooms_, index, role);
}

void MeetingRoomModel::roomList(QList<MeetingRoomInfo> roomList)
{
    // With rows a and b and a list of b and c, b is updated, c is added, and a, left over here, is
    // removed.
    QList<QString> unconfirmed = rooms_.ids();
    for (MeetingRoomInfo& info : roomList) {
        if (MeetingRoom* room = rooms_.get(info.id)) {
            room->update(info);
            unconfirmed.removeOne(info.id);
            continue;
        }
        // Copied before the move below, after which info.id can't be relied on.
        const QString id = info.id;
        auto* room = new MeetingRoom(std::move(info));
        QQmlEngine::setObjectOwnership(room, QQmlEngine::CppOwnership);
        rooms_.add(id, room);
        if (id == currentRoomId_)
            emit roomChanged();
    }
    for (const QString& id : qAsConst(unconfirmed)) {
        if (MeetingRoom* room = rooms_.remove(id)) {
            room->deleteLater();
            if (id == currentRoomId_)
                emit roomChanged();
        }
    }
}

void MeetingRoomModel::setCurrentRoomId(QString roomId)
{
    MeetingRoom* before = room();
    MeetingRoom* after = rooms_.get(roomId);
    currentRoomId_ = std::move(roomId);
    if (before != after)
        emit roomChanged();
}
