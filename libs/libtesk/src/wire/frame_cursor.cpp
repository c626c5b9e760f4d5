#include "wire/frame_cursor.h"

#include "wire/utils_protobuf.h"

#include <google/protobuf/message.h>

namespace utils {

FrameCursor::~FrameCursor()
{
    if (offset_ <= 0)
        return;
    if (offset_ >= buffer_.size())
        buffer_.clear();
    else
        buffer_.remove(0, offset_);
}

bool FrameCursor::extractMsg(google::protobuf::Message& msg)
{
    const std::uint64_t n = detail::unserializeMsg(buffer_.constData() + offset_, buffer_.size() - offset_, msg);
    if (n == 0)
        return false;
    offset_ += static_cast<int>(n);
    return true;
}

bool FrameCursor::skipMsg()
{
    const std::uint64_t n = detail::completeFrameSize(buffer_.constData() + offset_, buffer_.size() - offset_);
    if (n == 0)
        return false;
    offset_ += static_cast<int>(n);
    return true;
}

bool FrameCursor::extractProtobufMsg(google::protobuf::Message& msg)
{
    const char* data = buffer_.constData() + offset_;
    const std::int64_t size = buffer_.size() - offset_;
    // A burst of small relay frames spends as much in the calls around the
    // parse as in the framing itself; a complete frame that parses is taken
    // here. Everything else, a failed parse included, goes through the full
    // reader, so its limits, records and exceptions stay the reader's.
    std::uint32_t length = 0;
    const std::int32_t header = detail::readShortVarint(data, size, length);
    if (header > 0 && length > 0 && size - header >= length && msg.ParseFromArray(data + header, int(length))) {
        offset_ += header + int(length);
        return true;
    }
    const std::int64_t n = detail::unserializeProtobufMsg(data, size, msg);
    if (n == 0)
        return false;
    offset_ += static_cast<int>(n);
    return true;
}

} // namespace utils
