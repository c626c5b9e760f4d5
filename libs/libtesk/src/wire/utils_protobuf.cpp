/*
 * Writes and reads protobuf messages behind a length header, either four big-endian bytes or a
 * varint. The readers in detail work on raw bytes and return how many bytes the frame takes; the
 * QByteArray functions wrap them, and the extract ones then remove that many bytes from the front.
 * For the parsing readers 0 means that more data is needed, while an oversized length or a body
 * that does not parse throws. The writers check the size before they touch the output, so a
 * refused message leaves it as it was.
 */
#include "wire/utils_protobuf.h"

#include "flog/flog.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace utils {

namespace {

using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;

void writeBigEndian32(char* dest, std::uint32_t value)
{
    dest[0] = static_cast<char>((value >> 24) & 0xFF);
    dest[1] = static_cast<char>((value >> 16) & 0xFF);
    dest[2] = static_cast<char>((value >> 8) & 0xFF);
    dest[3] = static_cast<char>(value & 0xFF);
}

std::uint32_t readBigEndian32(const char* src)
{
    // Plain char may be signed: a byte of 0x80 or more would then be sign-extended and fill the
    // higher bits with ones. The bytes 00 00 01 2C give 300.
    const auto* b = reinterpret_cast<const unsigned char*>(src);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

} // namespace

namespace detail {

std::uint64_t unserializeMsg(const char* data, std::int64_t size, google::protobuf::Message& msg)
{
    if (size < 4)
        return 0;
    // 64-bit on purpose: `length + 4` must not wrap for a header near 4 GiB.
    const std::uint64_t length = readBigEndian32(data);
    // A complete header clears the message. A parse clears it itself, and a
    // second clear costs a few percent on the small frames of a burst.
    if (length == 0 || length > kMaxEventFrameBytes || static_cast<std::uint64_t>(size) - 4 < length) {
        // Done before the throw as well, so a refused frame leaves no fields of an earlier message
        // behind.
        msg.Clear();
        if (length > kMaxEventFrameBytes) {
            throw FLOG_EXCEPTION("protobuf msg too large")
                << flog::make_field("msgLen", length) << flog::make_field("max", kMaxEventFrameBytes);
        }
        // An empty body is a complete frame of 4 bytes; returning 0 for it would look like a
        // partial frame and hold up everything behind it.
        return length == 0 ? 4 : 0;
    }
    // The cast to int cannot overflow, since the length is at most 16 MiB here.
    if (!msg.ParseFromArray(data + 4, static_cast<int>(length))) {
        throw FLOG_EXCEPTION("failed to parse protobuf message (protobuf failure)")
            << flog::make_field("msgLen", length);
    }
    return length + 4;
}

std::uint64_t completeFrameSize(const char* data, std::int64_t size)
{
    if (size < 4)
        return 0;
    const std::uint64_t length = readBigEndian32(data);
    // The first line has ensured size >= 4, so the subtraction cannot wrap. Unlike unserializeMsg,
    // an oversized length gives 0 here and not an exception.
    if (length > kMaxEventFrameBytes || static_cast<std::uint64_t>(size) - 4 < length)
        return 0;
    return length + 4;
}

std::int32_t unserializeVarintMsgSize(const char* data, std::int64_t size, std::uint32_t& length)
{
    if (size <= 0)
        return 0;
    // The usual case ends here: AC 02 gives 0x2C + (2 << 7) = 300 with a header of 2 bytes.
    const std::int32_t shortHeader = detail::readShortVarint(data, size, length);
    if (shortHeader > 0)
        return shortHeader;
    // With one or two bytes that all have the continuation bit set, the rest of the header may
    // still arrive.
    if (size < kMaxVarintHeaderSize)
        return 0;
    // Only the first few bytes matter: a varint32 is never longer than 10 bytes
    // on the wire (negative int32s), so we do not hand the whole buffer over.
    const int window = static_cast<int>(std::min<std::int64_t>(size, 10));
    CodedInputStream stream(reinterpret_cast<const std::uint8_t*>(data), window);
    std::uint32_t value = 0;
    if (!stream.ReadVarint32(&value))
        return 0;
    // Only headers of four or more bytes come this far, and their canonical values start just
    // above the limit: 80 80 80 01 is 2097152, one more than kMaxVarintMsgSize.
    if (value > kMaxVarintMsgSize) {
        FLOG_ERROR << "protobuf msg too large to unserialize" << flog::make_field("msgSize", value)
                   << flog::make_field("max", kMaxVarintMsgSize);
        throw std::runtime_error("unserializeVarintMsgSize :: protobuf msg too large to unserialize");
    }
    // The stream began at the first header byte, so its position is the header size.
    const int pos = stream.CurrentPosition();
    if (pos < 0) {
        FLOG_ERROR << "internal error in CodedInputStream.CurrentPosition" << flog::make_field("pos", pos);
        throw std::runtime_error("unserializeVarintMsgSize :: internal error in CodedInputStream.CurrentPosition");
    }
    length = value;
    return pos;
}

std::int64_t unserializeProtobufMsg(const char* data, std::int64_t size, google::protobuf::Message& msg)
{
    std::uint32_t length = 0;
    std::int32_t headerSize = detail::readShortVarint(data, size, length);
    if (headerSize == 0)
        headerSize = detail::unserializeVarintMsgSize(data, size, length);
    // A longer header can still decode (non-canonical varints such as
    // 80 80 80 80 00), but our peers never write one: it is corruption.
    if (headerSize == 0 || headerSize > kMaxVarintHeaderSize) {
        // A 0 means "wait" only while fewer than 3 bytes are there. With 3 or more, a valid header
        // would have been decoded, so 80 80 80 is reported as corrupt at once.
        if (headerSize == 0 && size < kMaxVarintHeaderSize)
            return 0;
        throw FLOG_EXCEPTION("protobuf msg header is corrupt")
            << flog::make_field("size", size) << flog::make_field("maxHeaderSize", kMaxVarintHeaderSize);
    }
    // The message is not touched while the body is incomplete, whereas the 4-byte reader clears it
    // once the header is there.
    if (size - headerSize < static_cast<std::int64_t>(length))
        return 0;
    // An empty message still takes up its header, so the result is not 0 and the caller moves on.
    if (length == 0) {
        msg.Clear();
        return headerSize;
    }
    if (!msg.ParseFromArray(data + headerSize, static_cast<int>(length))) {
        throw FLOG_EXCEPTION("protobuf msg is corrupted: failed to ParseFromArray")
            << flog::make_field("msgSize", length);
    }
    return headerSize + static_cast<std::int64_t>(length);
}

} // namespace detail

bool serializeMsg(QByteArray& out, const google::protobuf::Message& msg)
{
    // Also caches the sub-message sizes for the serialisation below.
    const std::uint64_t size = msg.ByteSizeLong();
    // Checked before the resize, which is what keeps `out` unchanged on refusal and the int cast
    // below in range.
    if (size > kMaxEventFrameBytes) {
        FLOG_DEBUG << "serialize msg failed, msg too large" << flog::make_field("msgSize", size);
        return false;
    }
    out.resize(static_cast<int>(size + 4));
    writeBigEndian32(out.data(), static_cast<std::uint32_t>(size));
    // Relies on the sizes cached by ByteSizeLong above, so the message must not change between the
    // two calls.
    msg.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(out.data() + 4));
    return true;
}

unsigned unserializeMsg(const QByteArray& in, google::protobuf::Message& msg)
{
    // Fits: the reader returns at most 16 MiB + 4.
    return static_cast<unsigned>(detail::unserializeMsg(in.constData(), in.size(), msg));
}

bool extractMsg(QByteArray& buffer, google::protobuf::Message& msg)
{
    const unsigned n = unserializeMsg(buffer, msg);
    if (n == 0)
        return false;
    // Runs only after a successful parse; an exception leaves before it, with the frame still in
    // the buffer.
    buffer.remove(0, static_cast<int>(n));
    return true;
}

std::int32_t serializeVarintMsgSize(std::uint8_t* dest, std::int32_t capacity, std::uint32_t length)
{
    if (length > kMaxVarintMsgSize) {
        FLOG_ERROR << "protobuf msg too large to serialize" << flog::make_field("length", length)
                   << flog::make_field("max", kMaxVarintMsgSize);
        return 0;
    }
    // 1 to 3 bytes after the limit check: 127 needs one, 128 two, 16384 three.
    const auto needed = static_cast<std::int32_t>(CodedOutputStream::VarintSize32(length));
    if (!dest || capacity < needed) {
        FLOG_ERROR << "failed to write Varint32 to protobuf stream" << flog::make_field("length", length)
                   << flog::make_field("bufferSize", capacity);
        return 0;
    }
    const std::uint8_t* end = CodedOutputStream::WriteVarint32ToArray(length, dest);
    return static_cast<std::int32_t>(end - dest);
}

bool serializeProtobufMsg(QByteArray& out, const google::protobuf::Message& msg)
{
    const std::uint64_t size = msg.ByteSizeLong();
    std::uint8_t header[kMaxVarintHeaderSize];
    // Anything above 32 bits is far above the limit; clamp so the refusal below
    // sees it as too large instead of a truncated small number.
    const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
    const std::int32_t headerSize = serializeVarintMsgSize(header, kMaxVarintHeaderSize, length);
    // A written header has at least one byte, even for length 0, so 0 can only be a refusal. It
    // comes before the resize, so `out` is still untouched.
    if (headerSize <= 0)
        return false;
    // Past the refusal the size is at most kMaxVarintMsgSize, so the cast loses nothing.
    out.resize(headerSize + static_cast<int>(size));
    std::copy(header, header + headerSize, reinterpret_cast<std::uint8_t*>(out.data()));
    if (size > 0)
        msg.SerializeWithCachedSizesToArray(reinterpret_cast<std::uint8_t*>(out.data() + headerSize));
    return true;
}

std::int32_t unserializeVarintMsgSize(const QByteArray& in, std::uint32_t& length)
{
    return detail::unserializeVarintMsgSize(in.constData(), in.size(), length);
}

std::int32_t unserializeProtobufMsg(const QByteArray& in, google::protobuf::Message& msg)
{
    return static_cast<std::int32_t>(detail::unserializeProtobufMsg(in.constData(), in.size(), msg));
}

bool extractProtobufMsg(QByteArray& buffer, google::protobuf::Message& msg)
{
    const std::int32_t n = unserializeProtobufMsg(buffer, msg);
    if (n == 0)
        return false;
    buffer.remove(0, n);
    return true;
}

} // namespace utils
