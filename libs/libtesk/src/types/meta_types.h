#pragma once

#include <QMetaType>

// Registers the shared value types and enums under the names that queued
// signals between the service threads and the main thread use ("UserInfo",
// "MediaStreamInfo", "QList<MediaStreamInfo>", "MeetingRoomInfo",
// "QList<MeetingRoomInfo>", "ChatMsgInfo", "UserPermissionType",
// "ShutdownReason"). Call on the main thread before any service thread starts;
// calling it again is harmless.
void registerSharedMetaTypes();

// Registers T under `name` unless a type of that name is already known, in
// which case the existing id is reused: the registration routine may meet a
// name that another part of the client registered before it.
template <typename T> int registerMetaTypeOnce(const char* name)
{
    const int known = QMetaType::type(name);
    if (known != QMetaType::UnknownType)
        return known;
    return qRegisterMetaType<T>(name);
}
