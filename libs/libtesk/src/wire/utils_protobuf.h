#pragma once

// The two length framings of our sockets:
// - 4-byte framing (participant event stream): a big-endian uint32 body length,
//   then the body;
// - varint framing (relay streams): the body length as a protobuf varint of 1 to
//   3 bytes, then the body.
// Readers work on a receive buffer that the caller keeps per connection; a
// reader never skips or resynchronises, so a corrupt frame stays at the front
// for the caller to decide on: drop the connection, or (FrameCursor::skipMsg)
// go on past a complete frame whose body does not parse. All functions are
// stateless and safe on any thread as long as each buffer and message is used
// by one thread at a time.

#include <QByteArray>

#include <cstdint>

namespace google::protobuf {
class Message;
}

namespace utils {

// A 3-byte varint holds at most 0x1FFFFF; longer headers are never valid.
constexpr int kMaxVarintHeaderSize = 3;
constexpr std::uint32_t kMaxVarintMsgSize = 0x1FFFFF;

// The 4-byte header could announce up to 4 GiB. Participant and chat events are
// tiny, so anything above this is a broken or hostile peer: we refuse it at the
// header instead of buffering toward the announced size.
constexpr std::uint64_t kMaxEventFrameBytes = 16u * 1024u * 1024u;

// 4-byte framing. `out` is replaced, not appended to. False (and `out` left as
// it was) when the body exceeds kMaxEventFrameBytes.
bool serializeMsg(QByteArray& out, const google::protobuf::Message& msg);
// Bytes the first frame of `in` occupies (header + body); 0 while it is
// incomplete. The message is cleared as soon as the header is complete.
// Throws flog::exception on an announced length above kMaxEventFrameBytes and
// on a body that does not parse.
unsigned unserializeMsg(const QByteArray& in, google::protobuf::Message& msg);
// Takes one message from the front of `buffer`; false (buffer unchanged) when
// no complete frame is there. Exceptions of the reader leave the buffer as it was.
bool extractMsg(QByteArray& buffer, google::protobuf::Message& msg);

// Varint framing.
// Writes `length` as a varint into dest (capacity bytes); header size, 0 on failure.
std::int32_t serializeVarintMsgSize(std::uint8_t* dest, std::int32_t capacity, std::uint32_t length);
// `out` is replaced. False (and `out` left as it was) above kMaxVarintMsgSize.
bool serializeProtobufMsg(QByteArray& out, const google::protobuf::Message& msg);
// Header size read from the front of `in`, 0 while no complete varint is there.
// Throws std::runtime_error for a length above kMaxVarintMsgSize.
std::int32_t unserializeVarintMsgSize(const QByteArray& in, std::uint32_t& length);
// Bytes the first frame occupies, 0 while incomplete. Throws flog::exception
// for a corrupt header or a body that does not parse; the length errors of
// unserializeVarintMsgSize pass through.
std::int32_t unserializeProtobufMsg(const QByteArray& in, google::protobuf::Message& msg);
bool extractProtobufMsg(QByteArray& buffer, google::protobuf::Message& msg);

// The readers over raw bytes, so that a cursor can walk a buffer without
// removing each frame from its front (see FrameCursor).
namespace detail {
// Every length we accept has a canonical varint header of 1 to 3 bytes: these
// are read here, unrolled, since a coded stream per frame cost more than
// parsing a small body. 0 when the bytes present hold no such header; longer
// or odd headers then go through unserializeVarintMsgSize, whose limits and
// errors rule.
inline std::int32_t readShortVarint(const char* data, std::int64_t size, std::uint32_t& length)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    if (size >= 1 && b[0] < 0x80) {
        length = b[0];
        return 1;
    }
    if (size >= 2 && b[1] < 0x80) {
        length = (b[0] & 0x7Fu) | (std::uint32_t(b[1]) << 7);
        return 2;
    }
    if (size >= 3 && b[2] < 0x80) {
        length = (b[0] & 0x7Fu) | (std::uint32_t(b[1] & 0x7Fu) << 7) | (std::uint32_t(b[2]) << 14);
        return 3;
    }
    return 0;
}

std::uint64_t unserializeMsg(const char* data, std::int64_t size, google::protobuf::Message& msg);
// Bytes of the complete 4-byte frame at the front (header + body), whether
// its body parses or not; 0 while it is incomplete or when its length is
// above kMaxEventFrameBytes.
std::uint64_t completeFrameSize(const char* data, std::int64_t size);
std::int32_t unserializeVarintMsgSize(const char* data, std::int64_t size, std::uint32_t& length);
std::int64_t unserializeProtobufMsg(const char* data, std::int64_t size, google::protobuf::Message& msg);
} // namespace detail

} // namespace utils
