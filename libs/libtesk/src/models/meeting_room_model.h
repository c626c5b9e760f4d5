#pragma once

#include "models/item_list.h"
#include "models/item_model_base.h"
#include "models/meeting_room.h"
#include "types/meeting_room_info.h"

#include <QList>
#include <QString>

// The rooms the service lists, one row per room id in order of first
// appearance, and the room the client is in. The current room resolves as soon
// as both its id (from the launch link) and a list naming it have arrived, in
// either order. Lives on the main thread.
class MeetingRoomModel : public ItemModelBase {
    Q_OBJECT
    Q_PROPERTY(MeetingRoom* room READ room NOTIFY roomChanged)

public:
    explicit MeetingRoomModel(QObject* parent = nullptr);
    ~MeetingRoomModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The listed room whose id is the current room id, or null.
    MeetingRoom* room() const { return rooms_.get(currentRoomId_); }
    QString currentRoomId() const { return currentRoomId_; }

signals:
    void roomChanged();

public slots:
    void roomList(QList<MeetingRoomInfo> roomList);
    void setCurrentRoomId(QString roomId);

private:
    QString currentRoomId_;
    ItemList<MeetingRoom> rooms_;
};
