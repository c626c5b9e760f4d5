// The hand-written schemas against the wire contract: exact bytes of the
// messages we send, the shape of every message, enum and method as the
// descriptors see it, and how received bytes parse.

#include "../support/log_capture.h"
#include "wire/protobuf_log.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"
#include "common/permissions.pb.h"
#include "common/replyInfo.pb.h"
#include "common/room.pb.h"
#include "marlix/marlixMain.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <QtTest>

#include <set>
#include <sstream>

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;

namespace {

// Fields come out in ascending field number, whatever order the setters ran in, and a proto3
// scalar that equals its default is left out. SerializeAsString returns a length-counted string,
// so zero bytes inside a message survive the copy into the QByteArray.
QByteArray bytesOf(const google::protobuf::Message& m)
{
    return QByteArray::fromStdString(m.SerializeAsString());
}

// "name=number:type" per field in declaration order; a map field reads
// "map<key,value>", a repeated one ends in "*".
std::string describeFields(const Descriptor* d)
{
    std::ostringstream s;
    // message_type() and enum_type() return null unless the field is of that kind, so the first
    // two tests pick out named types and give their full names, such as common.AccessInfo.
    // Everything else falls through to the lower-case scalar keyword, such as int64 or bytes.
    auto typeName = [](const FieldDescriptor* f) -> std::string {
        if (f->message_type())
            return f->message_type()->full_name();
        if (f->enum_type())
            return f->enum_type()->full_name();
        return f->type_name();
    };
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (i)
            s << ' ';
        s << f->name() << '=' << f->number() << ':';
        // To the descriptor a map is a repeated field of a generated entry message, so this test
        // has to come before the repeated one. Otherwise metadata would print as its entry type
        // with a star instead of map<string,string>.
        if (f->is_map()) {
            s << "map<" << typeName(f->message_type()->map_key()) << ',' << typeName(f->message_type()->map_value())
              << '>';
        } else {
            s << typeName(f) << (f->is_repeated() ? "*" : "");
        }
        // Members of a oneof get its name as a suffix, as in ping=15:marlix.Ping@of. A proto3
        // field marked optional sits in a synthetic oneof and would gain a suffix too, so adding
        // that label to a schema also changes the text.
        if (f->containing_oneof())
            s << '@' << f->containing_oneof()->name();
    }
    return s.str();
}

// Values are walked by index, which is their order in the schema and not their numeric order. That
// is why the expected text for ReplyStatusCode has WELCOME=4 before PING=1. Moving a value without
// renumbering it changes the result as well.
std::string describeEnum(const google::protobuf::EnumDescriptor* e)
{
    std::ostringstream s;
    for (int i = 0; i < e->value_count(); ++i)
        s << (i ? " " : "") << e->value(i)->name() << '=' << e->value(i)->number();
    return s.str();
}

} // namespace

class TestWireMessages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before goldenBytes() and then calls goldenBytes() once for each row added
    // here. Column names and types must match the QFETCH lines there.
    void goldenBytes_data()
    {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("type");
        // The message is serialized at the moment of the call, so one object can be changed and
        // reused for the next row. The type name travels with the row so that goldenBytes() can
        // build an empty message of the same type. fromHex skips characters that are not hex
        // digits, so the spaces in the expected strings only group the bytes.
        auto row = [](const char* name, const google::protobuf::Message& m, const char* hex) {
            QTest::newRow(name) << bytesOf(m) << QByteArray::fromHex(hex) << QString::fromStdString(m.GetTypeName());
        };

        common::Permissions perm;
        row("Permissions{}", perm, "");
        perm.set_admin(true);
        // A tag is the field number shifted left by three plus the wire type. Field 1 as a varint
        // gives 08, and true gives 01.
        row("Permissions{admin}", perm, "0801");
        // Without the Clear, admin would still be set and 0801 would lead the next row.
        perm.Clear();
        perm.set_action(true);
        // Field numbers from 16 up need a two-byte tag. Field 30 gives 240, which as a varint is
        // f0 01, and the last 01 is the value.
        row("Permissions{action}", perm, "f00101");
        perm.Clear();
        perm.set_subroomcreateprivate(true);
        perm.set_chatbroadcast(true);
        // The setters run in the opposite order, yet field 11 (58) is written before field 15
        // (78).
        row("Permissions{chatBroadcast, subroomCreatePrivate}", perm, "5801 7801");

        row("ReplyInfo{OK}", common::ReplyInfo(), "");

        common::ChatMessage chat;
        chat.set_sender("u1");
        chat.add_receiver("r1");
        chat.set_text("hi");
        // Setting a plain proto3 scalar to its default leaves no trace on the wire. Neither time
        // (tag 18) nor broadcast (tag 28) appears in the expected bytes, although both are set
        // here.
        chat.set_time(0);
        chat.set_broadcast(false);
        row("ChatMessage as sent", chat, "0a027531 12027231 22026869");
        common::ChatSendRequest send;
        // Calling the mutable accessor is enough to make a submessage present, even with nothing
        // set in it. It is written as tag 1a with length 0, which a receiver can tell apart from
        // no chatMessage at all.
        send.mutable_chatmessage();
        row("ChatSendRequest{chatMessage{}}", send, "1a00");

        clientService::TCPClientEvent close;
        // clientService::INVALID is 0, so the reason itself is dropped, but the close message
        // around it is still sent as 12 00. QUITTING is 3 and does appear, as 10 03 inside a body
        // of length 2.
        close.mutable_userstreamclose()->set_reason(clientService::INVALID);
        row("close INVALID", close, "1200");
        close.mutable_userstreamclose()->set_reason(clientService::QUITTING);
        row("close QUITTING", close, "12021003");
        clientService::TCPClientEvent auth;
        auth.mutable_accessinfo()->set_requestid("r");
        auth.mutable_accessinfo()->set_accesstoken("t");
        auth.mutable_userstreamrequest()->set_roomid("x");
        // The request is field 1 and so precedes accessInfo in field 10, though accessInfo was
        // filled first. 52 is the tag of field 10 and 06 the length of its body: three bytes for
        // the id "r" and three for the token "t".
        row("auth: field 1 before field 10", auth, "0a032a0178 5206 0a0172 120174");
        clientService::TCPClientEvent ping;
        ping.mutable_pingrequest();
        ping.mutable_accessinfo()->set_requestid("r");
        row("event ping", ping, "1a00 5203 0a0172");
        clientService::UserStreamReply user;
        user.set_userid("u");
        user.set_displayname("d");
        (*user.mutable_metadata())["k"] = "v";
        // Each map entry is a nested message with the key as field 1 and the value as field 2,
        // here 0a016b and 120176 under tag 52. A single entry keeps this row stable, because
        // protobuf does not promise an order for several map entries in ordinary serialization.
        row("UserStreamReply: 3, 10, 11", user, "1a0164 5206 0a016b 120176 5a0175");
        clientService::PromoteRequest promote;
        promote.set_roomid("x");
        promote.set_action(clientService::ALLOW);
        promote.set_permission(common::VIP);
        promote.add_userids("u");
        row("PromoteRequest", promote, "1001 220175 2a0178 3007");
        clientService::RoomInfoRequest roomInfo;
        roomInfo.set_clientversion(999999);
        // A varint holds seven bits per byte, lowest first, with the top bit set on all but the
        // last. 999999 splits into 3f, 04 and 3d, which gives bf 84 3d after the tag 30.
        row("RoomInfoRequest{clientVersion}", roomInfo, "30bf843d");

        marlix::MarlixMsgFromClient req;
        req.mutable_streamrequest()->set_streamid("abc");
        req.mutable_streamrequest()->set_clientid("xyz");
        // VIDEO is 0, so contentType is missing from the expected bytes, where its tag 10 would
        // stand between the stream id and the capabilities. The body is then 5 + 4 + 5 bytes, the
        // 0e after tag 22.
        req.mutable_streamrequest()->set_contenttype(marlix::VIDEO);
        req.mutable_streamrequest()->mutable_capabilities()->set_marlixpings(true);
        row("stream request", req, "220e 0a03616263 1a027801 220378797a");
        marlix::MarlixMsgFromClient clientPing;
        clientPing.mutable_ping()->set_clienttimestamp(1500000000000);
        row("client ping", clientPing, "7a07 1080b0def7d32b");
        // This clears the Ping inside the envelope and not the envelope, so ping stays the chosen
        // member of the oneof. The result is 7a 00, an empty but present ping, rather than no
        // bytes.
        clientPing.mutable_ping()->Clear();
        row("empty ping", clientPing, "7a00");
        marlix::MouseState mouse;
        // A negative int32 is sign-extended to 64 bits before it is encoded, so -1000 takes ten
        // bytes. Changing the field to sint32 would give the two bytes cf 0f instead and break the
        // wire format, though the C++ accessors would look the same.
        mouse.set_relativex(-1000);
        mouse.set_relativey(500);
        mouse.set_buttons(1);
        row("MouseState", mouse, "0898f8ffffffffffffff01 10f403 1801");
        marlix::VideoFrame frame;
        // In this enum INVALID is 255, not 0 as in clientService::CloseReason, so it is written:
        // tag 20, then ff 01. The namespace matters, as both headers are included.
        frame.set_codec(marlix::INVALID);
        row("VideoFrame{codec INVALID}", frame, "20ff01");
    }

    // The bytes are exact, and parsing them gives back a message that writes
    // the same bytes.
    void goldenBytes()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        QFETCH(QString, type);
        // Both sides are compared as spaced hex so that a failure prints readable bytes.
        QCOMPARE(actual.toHex(' '), expected.toHex(' '));
        const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(type.toStdString());
        QVERIFY(d);
        // The factory keeps the prototype, while New() hands over a fresh heap object that the
        // caller must delete, hence the unique_ptr. Going through the descriptor lets one test
        // body serve every message type in the table.
        std::unique_ptr<google::protobuf::Message> m(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
        QVERIFY(m->ParseFromArray(expected.constData(), expected.size()));
        QCOMPARE(bytesOf(*m).toHex(' '), expected.toHex(' '));
    }

    // Every message, field by field, in declaration order: numbers, types,
    // labels, maps and oneofs. A typo in a schema shows up here.
    void schemaShapes_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("fields");
        // Each pair is a full message name and the exact text that describeFields() must return
        // for it. Fields stand in schema order, not by number: UserStreamReply starts with
        // userId=11, and Permissions has subroomCreatePrivate=15 before chat=10. A new, moved,
        // renamed or renumbered field needs the same edit here.
        const std::pair<const char*, const char*> rows[] = {
            { "common.AccessInfo",
                "requestId=1:string accessToken=2:bytes includeMetadata=3:bool returnObjectIdsOnly=4:bool" },
            { "common.ReplyInfo", "requestId=1:string statusCode=2:common.ReplyStatusCode statusMessage=3:string" },
            { "common.Permissions",
                "admin=1:bool voice=2:bool video=3:bool promote=4:bool join=5:bool screen=6:bool vip=7:bool "
                "subroomManage=8:bool subroomCreatePublic=9:bool subroomCreatePrivate=15:bool chat=10:bool "
                "chatBroadcast=11:bool fileAdmin=20:bool fileUpload=21:bool fileList=22:bool fairUse=25:bool "
                "action=30:bool" },
            { "common.Room",
                "parentId=2:string displayName=3:string host=5:string metadata=10:map<string,string> "
                "permissions=20:map<string,common.Permissions> defaultPermissions=21:common.Permissions "
                "subRooms=22:map<string,common.SubRoom>" },
            { "common.SubRoom", "displayName=3:string" },
            { "common.ChatMessage",
                "sender=1:string receiver=2:string* time=3:int64 text=4:string broadcast=5:bool id=6:string" },
            { "common.ChatSendRequest", "accessInfo=1:common.AccessInfo chatMessage=3:common.ChatMessage" },
            { "common.ChatSendReply", "replyInfo=1:common.ReplyInfo" },
            { "common.ChatHistoryRequest", "accessInfo=1:common.AccessInfo receiver=4:string from=5:int64 to=6:int64" },
            { "common.ChatHistoryReply", "replyInfo=1:common.ReplyInfo chatMessage=3:common.ChatMessage*" },
            { "clientService.PingRequest", "accessInfo=1:common.AccessInfo" },
            { "clientService.PingReply", "replyInfo=1:common.ReplyInfo" },
            { "clientService.FakeUserRequest",
                "accessInfo=1:common.AccessInfo roomId=5:string cloneUserId=30:string removeUserId=33:string "
                "count=34:uint32 timeoutSecond=35:uint32 vip=36:bool" },
            { "clientService.FakeUserReply", "replyInfo=1:common.ReplyInfo newUserId=31:string" },
            { "clientService.CompanyMetadataRequest", "accessInfo=1:common.AccessInfo" },
            { "clientService.CompanyMetadataReply", "replyInfo=1:common.ReplyInfo metadata=10:map<string,string>" },
            { "clientService.RoomListRequest", "accessInfo=1:common.AccessInfo" },
            { "clientService.RoomListReply", "replyInfo=1:common.ReplyInfo rooms=2:map<string,common.Room>" },
            { "clientService.Stream", "type=1:clientService.StreamType URI=2:string active=3:bool upstream=4:bool" },
            { "clientService.UserStreamRequest", "roomId=5:string" },
            { "clientService.UserStreamReply",
                "userId=11:string displayName=3:string state=4:clientService.UserState subRoomId=5:string self=8:bool "
                "fake=9:bool permissions=12:common.Permissions metadata=10:map<string,string> "
                "mediaStreams=13:map<string,clientService.Stream>" },
            { "clientService.UserStreamClose", "reason=2:clientService.CloseReason" },
            { "clientService.RoomInfoRequest", "accessInfo=1:common.AccessInfo roomId=5:string clientVersion=6:int32" },
            { "clientService.RoomInfoReply",
                "replyInfo=1:common.ReplyInfo room=6:common.Room roomId=5:string grpcHost=20:string "
                "tcpHost=21:string" },
            { "clientService.PromoteRequest",
                "accessInfo=1:common.AccessInfo roomId=5:string action=2:clientService.PromoteAction "
                "permission=6:common.RoomPermission userIds=4:string*" },
            { "clientService.PromoteReply", "replyInfo=1:common.ReplyInfo" },
            { "clientService.TCPClientEvent",
                "userStreamRequest=1:clientService.UserStreamRequest userStreamClose=2:clientService.UserStreamClose "
                "pingRequest=3:clientService.PingRequest accessInfo=10:common.AccessInfo "
                "subRoomJoin=11:clientService.SubRoomJoin" },
            { "clientService.TCPServerEvent",
                "userStreamReply=1:clientService.UserStreamReply chatMessage=3:common.ChatMessage "
                "replyInfo=10:common.ReplyInfo subRoomUpdate=11:clientService.SubRoomUpdate" },
            { "clientService.SubRoom",
                "subRoomId=6:string displayName=11:string allowedUserIds=12:string* owner=13:string" },
            { "clientService.SubRoomJoin", "subRoomId=6:string" },
            { "clientService.SubRoomUpdate", "action=10:clientService.SubRoomAction subRoom=11:clientService.SubRoom" },
            { "clientService.SubRoomManageRequest",
                "accessInfo=1:common.AccessInfo roomId=5:string action=10:clientService.SubRoomAction "
                "subRoom=11:clientService.SubRoom" },
            { "clientService.SubRoomManageReply", "replyInfo=1:common.ReplyInfo subRoomId=6:string" },
            { "marlix.Ping", "type=1:marlix.PingType clientTimestamp=2:int64 marlixTimestamp=3:int64 payload=4:bytes" },
            { "marlix.VideoFrame",
                "frameNumber=2:uint32 blkId=3:uint32 codec=4:marlix.CodecInfo videoData=5:bytes videoHeaders=6:bytes "
                "bitrate=7:uint32 flags=8:uint32 frameWidth=9:uint32 frameHeight=10:uint32" },
            { "marlix.MarlixMsgFromServer",
                "replyInfo=1:common.ReplyInfo videoFrame=2:marlix.VideoFrame@of streamStatus=3:marlix.StreamStatus@of "
                "customPayload=4:marlix.CustomPayload@of streamReport=5:marlix.StreamReport@of "
                "welcome=14:marlix.Welcome@of ping=15:marlix.Ping@of" },
            { "marlix.MarlixMsgFromClient",
                "accessInfo=1:common.AccessInfo videoFrame=2:marlix.VideoFrame@of "
                "customPayload=3:marlix.CustomPayload@of "
                "streamRequest=4:marlix.StreamRequest@of ping=15:marlix.Ping@of" },
            { "marlix.CustomPayload", "mouseState=1:marlix.MouseState" },
            { "marlix.MouseState", "relativeX=1:int32 relativeY=2:int32 buttons=3:uint32" },
            { "marlix.StreamReport", "latency=1:int32 latencyUpstream=2:int32" },
            { "marlix.StreamStatus", "streamID=1:string" },
            { "marlix.StreamCapabilities", "marlixPings=15:bool" },
            { "marlix.StreamRequest",
                "streamID=1:string clientID=4:string contentType=2:marlix.StreamContentType "
                "capabilities=3:marlix.StreamCapabilities" },
            { "marlix.Welcome", "version=1:string env=2:string name=3:string" },
        };
        for (const auto& r : rows)
            QTest::newRow(r.first) << QString(r.first) << QString(r.second);
    }

    void schemaShapes()
    {
        QFETCH(QString, message);
        QFETCH(QString, fields);
        const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(message.toStdString());
        // QVERIFY returns from the test function when it fails, so a misspelt or removed message
        // is reported here and describeFields() never gets a null descriptor.
        QVERIFY(d);
        QCOMPARE(QString::fromStdString(describeFields(d)), fields);
    }

    void schemaEnums_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("values");
        // The text lists every value of an enum, so an added value fails the comparison just as a
        // renumbered one does. Proto3 requires the first value to be 0, and that value is the one
        // an absent field reads as.
        const std::pair<const char*, const char*> rows[] = {
            { "common.ReplyStatusCode",
                "OK=0 ACCEPTED=3 WELCOME=4 PING=1 PONG=2 PARTIAL_ERROR=5 INTERNAL_ERROR=1000 AUTHENTICATION_ERROR=1002 "
                "ACCOUNT_STATUS_ERROR=1003 PROTOCOL_ERROR=1004 ACTION_INVALID=1005 INSUFFICIENT_PERMISSIONS=1006 "
                "RANGE_ERROR=1007 HOSTNAME_INVALID=1008 REQUEST_ID_INVALID=1009 ACCESS_INFO_MISSING=1040 "
                "REQUEST_EMPTY=1041 VERSION_OUTDATED=1042 USER_ID_INVALID=1010 USER_INVALID=1011 USER_OFFLINE=1012 "
                "USER_UPDATE=12 USER_LEAVE=13 ROOM_ID_INVALID=1020 ROOM_INVALID=1021 ROOM_HOST_INVALID=1022 "
                "ROOM_NOT_RUNNING=1023 SUBROOM_INVALID=1024 ROOM_NOT_FOUND=1025 OUT_OF_SLOTS_ROOM=1030 "
                "OUT_OF_SLOTS_USER=1031 OUT_OF_SLOTS_AUDIO=1032 OUT_OF_SLOTS_VIDEO=1033 STREAM_ID_INVALID=1050 "
                "MARLIX_STREAM_ASSOCIATED_OK=103 MARLIX_STREAM_CLOSED=104 MARLIX_STREAM_CREATED=105 "
                "MARLIX_STREAM_TIMEOUT=1100 MARLIX_STREAM_ERROR=1101 MARLIX_CLIENT_TIMEOUT=1102" },
            { "common.RoomPermission",
                "_=0 ADMIN=1 VOICE=2 VIDEO=3 PROMOTE=4 JOIN=5 SCREEN=6 VIP=7 SUBROOM_MANAGE=8 SUBROOM_CREATE_PUBLIC=9 "
                "SUBROOM_CREATE_PRIVATE=15 CHAT=10 CHAT_BROADCAST=11 FILE_ADMIN=20 FILE_UPLOAD=21 FILE_LIST=22 "
                "FAIR_USE=25 ACTION=30" },
            { "common.BackendPermission",
                "UNSET=0 USER_CREATE=1 USER_SHOW=2 USER_INVITE=3 USER_LIST=4 USER_ADMIN=5 GRANT_PERMISSIONS=6 "
                "COMPANY_CREATE=7 COMPANY_LIST=8 COMPANY_ADMIN=9 ROOM_CREATE=10 ROOM_LIST=13 ROOM_ADMIN=15 NONE=999" },
            { "clientService.StreamType", "NONE=0 AUDIO=1 VIDEO_FACE=5 VIDEO_SCREEN=6 VIDEO_ACTION=7" },
            { "clientService.UserState",
                "CONNECTED=0 TIMED_OUT=1 LEFT_ROOM=2 QUIT=3 KICKED=4 USER_ERROR=5 UPDATING=6 SYSTEM_ERROR=7 "
                "CREATED=8" },
            { "clientService.CloseReason", "INVALID=0 LEAVING_ROOM=2 QUITTING=3 CLIENT_UPDATING=6" },
            { "clientService.PromoteAction", "DEFAULT=0 ALLOW=1 ALLOW_INVERSE=2 DENY=3 DENY_INVERSE=4" },
            { "clientService.SubRoomAction", "CREATE=0 REMOVE=1 UPDATE=2" },
            { "marlix.CodecInfo", "THEORA=0 VP8=1 INVALID=255" },
            { "marlix.StreamContentType", "VIDEO=0 AUDIO=1" },
            { "marlix.PingType", "PING=0 PONG=1" },
            { "marlix.FrameFlags", "NOFLAGS=0 KEYFRAME=1 UNIMPORTANT=2 DEBUG_FLAG=4" },
        };
        for (const auto& r : rows)
            QTest::newRow(r.first) << QString(r.first) << QString(r.second);
    }

    void schemaEnums()
    {
        QFETCH(QString, name);
        QFETCH(QString, values);
        const auto* e = DescriptorPool::generated_pool()->FindEnumTypeByName(name.toStdString());
        QVERIFY(e);
        QCOMPARE(QString::fromStdString(describeEnum(e)), values);
    }

    // File names, imports, arena options, declaration order of the top-level
    // messages, the reserved field and the service's method table.
    void schemaFilesAndService()
    {
        // imports holds the direct imports in schema order, joined by single spaces, and is empty
        // for a file without any. The loop below builds the same text from the descriptor, so
        // reordering imports counts as a change.
        struct FileRow {
            const char* name;
            const char* imports;
            bool arenas;
        };
        const FileRow files[] = {
            { "common/accessInfo.proto", "", true },
            { "common/replyInfo.proto", "", true },
            { "common/permissions.proto", "", false },
            { "common/room.proto", "common/permissions.proto", false },
            { "common/chat.proto", "common/accessInfo.proto common/replyInfo.proto", false },
            { "clientService/clientService.proto",
                "common/accessInfo.proto common/replyInfo.proto common/permissions.proto common/room.proto "
                "common/chat.proto",
                false },
            { "marlix/marlixEnums.proto", "", true },
            { "marlix/marlixPing.proto", "common/accessInfo.proto common/replyInfo.proto marlix/marlixEnums.proto",
                true },
            { "marlix/marlixVideoFrame.proto",
                "common/accessInfo.proto common/replyInfo.proto marlix/marlixEnums.proto", true },
            { "marlix/marlixMain.proto",
                "common/accessInfo.proto common/replyInfo.proto marlix/marlixEnums.proto marlix/marlixPing.proto "
                "marlix/marlixVideoFrame.proto",
                true },
        };
        for (const auto& row : files) {
            const auto* file = DescriptorPool::generated_pool()->FindFileByName(row.name);
            // The loop runs inside one test function without data rows, so the file name is passed
            // as the message to show which schema was not found.
            QVERIFY2(file, row.name);
            QCOMPARE(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3);
            std::string imports;
            for (int i = 0; i < file->dependency_count(); ++i)
                imports += (i ? " " : "") + file->dependency(i)->name();
            QCOMPARE(QString::fromStdString(imports), QString(row.imports));
            // Arenas are on by default in today's protobuf; what matters is what the schema says.
            QCOMPARE(file->options().has_cc_enable_arenas() && file->options().cc_enable_arenas(), row.arenas);
            QCOMPARE(file->options().cc_generic_services(), false);
        }

        const auto* cs = DescriptorPool::generated_pool()->FindFileByName("clientService/clientService.proto");
        std::string order;
        for (int i = 0; i < cs->message_type_count(); ++i)
            order += (i ? " " : "") + cs->message_type(i)->name();
        QCOMPARE(QString::fromStdString(order),
            QString("PingRequest PingReply FakeUserRequest FakeUserReply CompanyMetadataRequest "
                    "CompanyMetadataReply RoomListRequest RoomListReply Stream UserStreamRequest UserStreamReply "
                    "UserStreamClose RoomInfoRequest RoomInfoReply PromoteRequest PromoteReply TCPClientEvent "
                    "TCPServerEvent SubRoom SubRoomJoin SubRoomUpdate SubRoomManageRequest SubRoomManageReply"));

        const Descriptor* reply = clientService::UserStreamReply::descriptor();
        QCOMPARE(reply->reserved_range_count(), 1);
        // The end of a message's reserved range is exclusive, so 6 to 7 covers field 6 alone. The
        // name is reserved as well, so neither the number nor "city" can be used for a new field
        // while these entries stand.
        QCOMPARE(reply->reserved_range(0)->start, 6);
        QCOMPARE(reply->reserved_range(0)->end, 7);
        QCOMPARE(reply->reserved_name_count(), 1);
        QCOMPARE(QString::fromStdString(reply->reserved_name(0)), QString("city"));

        const auto* service = DescriptorPool::generated_pool()->FindServiceByName("clientService.clientService");
        QVERIFY(service);
        std::string methods;
        // Each method reads as name(input)->output, with "stream " before a side that streams.
        // UserStream is the one entry in the expected text that streams, and it does so in both
        // directions.
        for (int i = 0; i < service->method_count(); ++i) {
            const auto* m = service->method(i);
            methods += (i ? " " : "") + m->name() + "(" + (m->client_streaming() ? "stream " : "")
                + m->input_type()->full_name() + ")->" + (m->server_streaming() ? "stream " : "")
                + m->output_type()->full_name();
        }
        QCOMPARE(QString::fromStdString(methods),
            QString("CompanyMetadata(clientService.CompanyMetadataRequest)->clientService.CompanyMetadataReply "
                    "RoomList(clientService.RoomListRequest)->clientService.RoomListReply "
                    "RoomInfo(clientService.RoomInfoRequest)->clientService.RoomInfoReply "
                    "Promote(clientService.PromoteRequest)->clientService.PromoteReply "
                    "UserStream(stream clientService.TCPClientEvent)->stream clientService.TCPServerEvent "
                    "FakeUser(clientService.FakeUserRequest)->clientService.FakeUserReply "
                    "Ping(clientService.PingRequest)->clientService.PingReply "
                    "ChatSend(common.ChatSendRequest)->common.ChatSendReply "
                    "ChatHistory(common.ChatHistoryRequest)->common.ChatHistoryReply "
                    "SubRoomManage(clientService.SubRoomManageRequest)->clientService.SubRoomManageReply"));
    }

    // What the receiving side relies on when bytes come in.
    void parsing()
    {
        // The bytes go into a std::string with their length, so zero bytes in a sample would not
        // cut it short.
        auto hex = [](const char* h) { return QByteArray::fromHex(h).toStdString(); };

        // Strings must be UTF-8; the whole message fails, never half of it.
        common::Room room;
        // Tag 2a is host, field 5, with two bytes. c3 opens a two-byte UTF-8 sequence, but 28 is
        // not a continuation byte.
        QVERIFY(!room.ParseFromString(hex("2a02c328")));
        common::ChatMessage chat;
        // The sender "a" is valid and comes first, yet the bad text after it still makes the parse
        // return false.
        QVERIFY(!chat.ParseFromString(hex("0a0161 2202ff41")));
        clientService::TCPServerEvent ev;
        // Here the bad string is one level down, in the displayName of the userStreamReply, and
        // the failure reaches the outer parse. The next case does the same with the version inside
        // welcome.
        QVERIFY(!ev.ParseFromString(hex("0a04 1a02fffe")));
        marlix::MarlixMsgFromServer relay;
        QVERIFY(!relay.ParseFromString(hex("7203 0a01ff")));

        // The token is bytes: anything goes and comes back unchanged.
        common::AccessInfo access;
        // The explicit length 5 is needed because the literal begins with a zero byte; without it
        // the token would be an empty string and the round trip would prove nothing. The hex
        // escape \x80 ends at the t, which is not a hex digit.
        const std::string token("\x00\xff\x80t\x00", 5);
        access.set_accesstoken(token);
        common::AccessInfo back;
        QVERIFY(back.ParseFromString(access.SerializeAsString()));
        QCOMPARE(back.accesstoken(), token);

        // Absent replyInfo reads as OK; absent permissions as all false.
        QVERIFY(ev.ParseFromString(hex("0a03 5a0175")));
        QCOMPARE(int(ev.replyinfo().statuscode()), 0);
        QVERIFY(ev.has_userstreamreply());
        QVERIFY(!ev.userstreamreply().permissions().admin());
        QCOMPARE(ev.userstreamreply().userid(), std::string("u"));

        // The retired field 6 is skipped, an unknown state number is kept,
        // the later of two equal map keys wins, receivers keep their order.
        clientService::UserStreamReply user;
        // The sample holds field 6 with two bytes, then state 2a, which is 42, then two metadata
        // entries for key "k" with values "1" and "2". UserState has no 42, but proto3 enums are
        // open and keep the number, so a switch over the state must cope with unlisted values.
        QVERIFY(user.ParseFromString(hex("3202 6369 202a 5206 0a016b120131 5206 0a016b120132")));
        QCOMPARE(int(user.state()), 42);
        QCOMPARE(user.metadata().size(), size_t(1));
        QCOMPARE(user.metadata().at("k"), std::string("2"));
        QVERIFY(chat.ParseFromString(hex("1201 63 1201 61 1201 62")));
        QCOMPARE(chat.receiver_size(), 3);
        QCOMPARE(chat.receiver(0) + chat.receiver(1) + chat.receiver(2), std::string("cab"));
        QCOMPARE(chat.time(), std::int64_t(0));

        // A later oneof member replaces an earlier one; an envelope with only
        // replyInfo has no member; an unnamed codec number is kept.
        QVERIFY(relay.ParseFromString(hex("1202 2001 7a02 0801")));
        QCOMPARE(int(relay.of_case()), int(marlix::MarlixMsgFromServer::kPing));
        QCOMPARE(int(relay.ping().type()), int(marlix::PONG));
        // 69 hex is 105, the number of MARLIX_STREAM_CREATED. The new parse also clears the ping
        // from the previous sample, and a oneof with no member set reports case 0.
        QVERIFY(relay.ParseFromString(hex("0a02 1069")));
        QCOMPARE(int(relay.of_case()), 0);
        QCOMPARE(int(relay.replyinfo().statuscode()), int(common::MARLIX_STREAM_CREATED));
        marlix::VideoFrame frame;
        // CodecInfo names 0, 1 and 255 only, so 2 arrives as a plain number that no enumerator
        // matches.
        QVERIFY(frame.ParseFromString(hex("2002")));
        QCOMPARE(int(frame.codec()), 2);
    }

    // Protobuf's own complaints end up in our log, not on stderr.
    void protobufLogsReachOurLogger()
    {
        LogCapture::instance();
        // The handler has to be in place before the parse, because protobuf reports the bad string
        // while it is parsing. The return value says only that parsing failed; the field's name is
        // found just in the logged text.
        utils::installProtobufLogHandler();
        LogCapture::instance().clear();
        common::Room room;
        // These are the same bytes as the first case in parsing(), a host that is not valid UTF-8.
        // The search below uses the field's full name, common.Room.host, to pick out the record.
        QVERIFY(!room.ParseFromString(QByteArray::fromHex("2a02c328").toStdString()));
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("common.Room.host", &rec));
        QCOMPARE(rec.level, int(flog::level::error));
        QVERIFY(rec.message.find("invalid UTF-8") != std::string::npos);
        QCOMPARE(rec.field("source"), QStringLiteral("protobuf"));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestWireMessages)
#include "test_wire_messages.moc"
