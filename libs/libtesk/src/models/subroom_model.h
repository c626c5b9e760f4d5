#pragma once

#include "models/item_list.h"
#include "models/item_model_base.h"
#include "models/subroom.h"
#include "types/subroom_info.h"

#include <QString>

// The sub-rooms of the current room, one row per sub-room id in order of
// arrival, under the role "subroom". Lives on the main thread.
class SubroomModel : public ItemModelBase {
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)
    Q_PROPERTY(QString lobbyId READ lobbyId CONSTANT)

public:
    explicit SubroomModel(QObject* parent = nullptr);
    ~SubroomModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int size() const { return subrooms_.size(); }
    QString lobbyId() const;
    QString selfUserId() const { return selfUserId_; }
    Subroom* subroom(const QString& id) const { return subrooms_.get(id); }

signals:
    void sizeChanged();
    void selfUserIdChanged(QString id);

public slots:
    void subroomUpdate(SubroomInfo info);
    void subroomDelete(QString id);
    void deleteAllSubrooms();
    void setSelfUserId(QString id);

private slots:
    void itemDataChanged();

private:
    ItemList<Subroom> subrooms_;
    QString selfUserId_;
};
