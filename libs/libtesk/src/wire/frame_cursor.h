#pragma once

#include <QByteArray>

#include <cstdint>

namespace google::protobuf {
class Message;
}

namespace utils {

// Walks the complete frames at the front of a receive buffer and removes all
// of them at once when it goes out of scope. Removing each frame from the
// front instead moves the rest of the buffer once per frame, which turns a
// burst of many small frames in one read quadratic.
//
// What the buffer holds afterwards is the same as with a loop of extractMsg:
// the consumed frames are gone, a trailing partial frame stays, and after a
// reader exception the offending frame stays at the front. The buffer must not
// be changed by anyone else while the cursor lives; one thread at a time.
class FrameCursor {
public:
    explicit FrameCursor(QByteArray& buffer)
        : buffer_(buffer)
    {
    }
    ~FrameCursor();
    FrameCursor(const FrameCursor&) = delete;
    FrameCursor& operator=(const FrameCursor&) = delete;

    // Same contracts as utils::extractMsg / utils::extractProtobufMsg.
    bool extractMsg(google::protobuf::Message& msg);
    bool extractProtobufMsg(google::protobuf::Message& msg);
    // Takes the complete 4-byte frame at the front out without reading its
    // body: for a reader that goes on past a frame whose body does not parse.
    // Its length is known, so the frames after it read as they would have.
    // False, and nothing taken, when no complete frame of at most
    // kMaxEventFrameBytes is there.
    bool skipMsg();

    // Bytes taken so far and not yet removed from the buffer.
    int consumed() const { return offset_; }

private:
    QByteArray& buffer_;
    int offset_ = 0;
};

} // namespace utils
