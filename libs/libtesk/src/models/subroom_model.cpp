/*
 * Turns sub-room announcements into model rows. subroomUpdate() refreshes a known sub-room or
 * creates and wires a new one, the delete slots take rows out, and setSelfUserId() passes the
 * local id on to the sub-rooms by signal. Changes inside a sub-room come back through
 * itemDataChanged(), which reports its row to the views.
 */
#include "models/subroom_model.h"

#include "flog/flog.h"
#include "models/user.h"

#include <QQmlEngine>

SubroomModel::SubroomModel(QObject* parent)
    : ItemModelBase(QStringLiteral("subroom"), parent)
    , subrooms_(this)
{
}

SubroomModel::~SubroomModel()
{
    for (Subroom* subroom : subrooms_.takeAll()) {
        disconnect(subroom, nullptr, this, nullptr);
        delete subroom;
    }
}

int SubroomModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : subrooms_.size();
}

QVariant SubroomModel::data(const QModelIndex& index, int role) const
{
    return itemData(subrooms_, index, role);
}

QString SubroomModel::lobbyId() const
{
    return User::lobbyId();
}

void SubroomModel::subroomUpdate(SubroomInfo info)
{
    if (Subroom* known = subrooms_.get(info.id)) {
        known->update(info);
        return;
    }
    // Copied now, since info is moved from on the next line.
    const QString id = info.id;
    auto* subroom = new Subroom(std::move(info), this);
    connect(this, &SubroomModel::selfUserIdChanged, subroom, &Subroom::setSelfUserId);
    // Set before the change signals are linked, so the join flag settles without a dataChanged for
    // a row that does not exist yet. Later ids arrive through the link above.
    if (!selfUserId_.isEmpty())
        subroom->setSelfUserId(selfUserId_);
    for (auto signal : { &Subroom::nameChanged, &Subroom::ownerIdChanged, &Subroom::allowedToJoinChanged })
        connect(subroom, signal, this, &SubroomModel::itemDataChanged);
    QQmlEngine::setObjectOwnership(subroom, QQmlEngine::CppOwnership);
    subrooms_.add(id, subroom);
    emit sizeChanged();
}

void SubroomModel::subroomDelete(QString id)
{
    Subroom* subroom = subrooms_.remove(id);
    if (!subroom)
        return;
    subroom->deleteLater();
    emit sizeChanged();
}

void SubroomModel::deleteAllSubrooms()
{
    for (Subroom* subroom : subrooms_.takeAll()) {
        FLOG_DEBUG << "deleting subroom" << flog::make_field("obj", *this) << flog::make_field("subroom", subroom);
        subroom->deleteLater();
    }
    emit sizeChanged();
}

void SubroomModel::setSelfUserId(QString id)
{
    if (id == selfUserId_)
        return;
    selfUserId_ = id;
    emit selfUserIdChanged(id);
}

void SubroomModel::itemDataChanged()
{
    auto* subroom = qobject_cast<Subroom*>(sender());
    if (!subroom)
        return;
    // A removed sub-room can still signal until its deferred deletion; it has no row then, and
    // nothing is reported.
    const int row = subrooms_.rowOf(subroom->id());
    if (row < 0)
        return;
    const QModelIndex idx = index(row);
    emit dataChanged(idx, idx, { ObjectRole });
}
