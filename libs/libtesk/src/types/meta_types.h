#pragma once

// Registers the shared value types and enums under the names that queued
// signals between the service threads and the main thread use ("UserInfo",
// "MediaStreamInfo", "QList<MediaStreamInfo>", "MeetingRoomInfo",
// "QList<MeetingRoomInfo>", "ChatMsgInfo", "UserPermissionType",
// "ShutdownReason"). Call on the main thread before any service thread starts;
// calling it again is harmless.
void registerSharedMetaTypes();
