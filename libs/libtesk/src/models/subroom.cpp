/*
 * Mirrors one sub-room's details and reruns applyJoinRule() whenever the allowed list or the local
 * user id changes, so the join flag is right in whichever order the two arrive.
 */
#include "models/subroom.h"

#include "utils/qt_printers.h"

Subroom::Subroom(SubroomInfo info, QObject* parent)
    : QObject(parent)
    , info_(std::move(info))
{
    applyJoinRule();
}

void Subroom::update(const SubroomInfo& info)
{
    if (info.name != info_.name) {
        info_.name = info.name;
        emit nameChanged();
    }
    if (info.ownerId != info_.ownerId) {
        info_.ownerId = info.ownerId;
        emit ownerIdChanged();
    }
    if (info.allowedUserIds != info_.allowedUserIds) {
        info_.allowedUserIds = info.allowedUserIds;
        applyJoinRule();
    }
}

void Subroom::setSelfUserId(const QString& id)
{
    if (id == selfUserId_)
        return;
    selfUserId_ = id;
    applyJoinRule();
}

void Subroom::applyJoinRule()
{
    // An empty list admits everyone, even before the local id is known. With the list {"a", "b"},
    // an unset id gives false, "b" gives true and "B" gives false.
    const bool allowed = info_.allowedUserIds.isEmpty()
        || (!selfUserId_.isEmpty() && info_.allowedUserIds.contains(selfUserId_, Qt::CaseSensitive));
    if (allowed == allowedToJoin_)
        return;
    allowedToJoin_ = allowed;
    emit allowedToJoinChanged();
}

std::ostream& operator<<(std::ostream& os, const Subroom& subroom)
{
    return os << "Subroom[id=" << subroom.id() << ",name=" << subroom.name() << "]";
}
