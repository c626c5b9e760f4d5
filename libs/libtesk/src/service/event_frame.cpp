#include "service/event_frame.h"

#include "types/chat_msg_info.h"

#include "clientService/clientService.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/wire_format_lite.h>

#include <string>

namespace eventframe {

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;

// TCPServerEvent.chatMessage and ChatMessage.receiver, as the schema numbers
// them; only these two fields are read here.
constexpr std::uint32_t kChatMessageTag = WireFormatLite::MakeTag(
    clientService::TCPServerEvent::kChatMessageFieldNumber, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
constexpr std::uint32_t kReceiverTag
    = WireFormatLite::MakeTag(common::ChatMessage::kReceiverFieldNumber, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);

// One walk over the fields of a message in data[0, size). `field` is called
// with each field's tag and its bytes (tag included) once the field is
// passed; `delimited` gets the body of each length-delimited field with the
// given tag instead, and decides on it. False for bytes that are no message.
template <typename OnField, typename OnDelimited>
bool walkFields(const char* data, int size, std::uint32_t delimitedTag, OnField field, OnDelimited delimited)
{
    CodedInputStream in(reinterpret_cast<const std::uint8_t*>(data), size);
    for (;;) {
        const int start = in.CurrentPosition();
        if (start == size)
            return true;
        const std::uint32_t tag = in.ReadTag();
        // A zero tag or an end of group ends a message early, which protobuf
        // refuses for a frame and for a message inside it.
        if (tag == 0 || WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_END_GROUP)
            return false;
        if (tag == delimitedTag) {
            std::uint32_t length = 0;
            if (!in.ReadVarint32(&length))
                return false;
            const int body = in.CurrentPosition();
            if (length > std::uint32_t(size - body))
                return false;
            if (!delimited(data + start, body - start, data + body, int(length)))
                return false;
            in.Skip(int(length));
            continue;
        }
        if (!WireFormatLite::SkipField(&in, tag))
            return false;
        field(data + start, in.CurrentPosition() - start);
    }
}

// The chat message's fields in data[0, size), its receivers past those that
// `kept` still allows passed over; with `out`, the fields that stay are
// appended to it as they were. `cut` tells whether any receiver was passed over.
bool walkChatMessage(const char* data, int size, int& kept, std::string* out, bool& cut)
{
    return walkFields(
        data, size, kReceiverTag,
        [&](const char* bytes, int n) {
            if (out)
                out->append(bytes, std::size_t(n));
        },
        [&](const char* head, int headSize, const char* body, int length) {
            if (kept < kMaxChatReceivers) {
                ++kept;
                if (out)
                    out->append(head, std::size_t(headSize + length));
                return true;
            }
            cut = true;
            // What protobuf checks of a string field it builds.
            return google::protobuf::internal::IsStructurallyValidUTF8(body, length);
        });
}

// The event's fields, each chat message walked as above (the receivers of
// several chat message fields, which protobuf merges, count together).
bool walkEvent(const char* data, int size, std::string* out, bool& cut)
{
    int kept = 0;
    std::string chat;
    return walkFields(
        data, size, kChatMessageTag,
        [&](const char* bytes, int n) {
            if (out)
                out->append(bytes, std::size_t(n));
        },
        [&](const char*, int, const char* body, int length) {
            if (!out)
                return walkChatMessage(body, length, kept, nullptr, cut);
            chat.clear();
            if (!walkChatMessage(body, length, kept, &chat, cut))
                return false;
            std::uint8_t header[16];
            std::uint8_t* end = CodedOutputStream::WriteTagToArray(kChatMessageTag, header);
            end = CodedOutputStream::WriteVarint32ToArray(std::uint32_t(chat.size()), end);
            out->append(reinterpret_cast<const char*>(header), std::size_t(end - header));
            out->append(chat);
            return true;
        });
}

} // namespace

bool parseServerEvent(const char* data, int size, clientService::TCPServerEvent& event)
{
    // The walk that only counts costs little beside a parse; the frames that
    // need no cut, all of a service that behaves, are parsed as they came.
    bool cut = false;
    if (!walkEvent(data, size, nullptr, cut)) {
        event.Clear();
        return false;
    }
    bool parsed = false;
    if (!cut) {
        parsed = event.ParseFromArray(data, size);
    } else {
        std::string lean;
        bool again = false;
        parsed = walkEvent(data, size, &lean, again) && event.ParseFromString(lean);
    }
    // A failed parse may leave what it read before the fault.
    if (!parsed)
        event.Clear();
    return parsed;
}

} // namespace eventframe
