/*
 * Makes the shared value types known to Qt's metatype system at run time, so that queued signals
 * can copy them into another thread's event loop.
 */
#include "types/meta_types.h"

#include "types/chat_msg_info.h"
#include "types/media_stream_info.h"
#include "types/meeting_room_info.h"
#include "types/shutdown_reason.h"
#include "types/user_info.h"
#include "types/user_permission_type.h"

void registerSharedMetaTypes()
{
    qRegisterMetaType<UserPermissionType>("UserPermissionType");
    qRegisterMetaType<ShutdownReason>("ShutdownReason");
    qRegisterMetaType<UserInfo>("UserInfo");
    qRegisterMetaType<MediaStreamInfo>("MediaStreamInfo");
    // A list is a type of its own: registering its element does not cover it, and the string must
    // match the spelling in the signal's signature.
    qRegisterMetaType<QList<MediaStreamInfo>>("QList<MediaStreamInfo>");
    qRegisterMetaType<MeetingRoomInfo>("MeetingRoomInfo");
    qRegisterMetaType<QList<MeetingRoomInfo>>("QList<MeetingRoomInfo>");
    qRegisterMetaType<ChatMsgInfo>("ChatMsgInfo");
    qRegisterMetaType<QList<ChatMsgInfo>>("QList<ChatMsgInfo>");
}
