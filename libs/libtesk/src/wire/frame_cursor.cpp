#include "wire/frame_cursor.h"

#include "wire/utils_protobuf.h"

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

bool FrameCursor::extractProtobufMsg(google::protobuf::Message& msg)
{
    const std::int64_t n = detail::unserializeProtobufMsg(buffer_.constData() + offset_, buffer_.size() - offset_, msg);
    if (n == 0)
        return false;
    offset_ += static_cast<int>(n);
    return true;
}

} // namespace utils
