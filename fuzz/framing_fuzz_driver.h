#pragma once

// One fuzz input plays one connection: the first byte chooses how the stream
// is cut into reads (low 7 bits: read size, 0 = all at once) and whether the
// reader is the cursor or the one-frame extraction (high bit); the rest is
// what the peer sent. Checked on every read:
// - only the reader's own exception types escape, and they leave the buffer as
//   it was before the failing frame;
// - the buffer never holds more than one frame at its limit plus one read;
// - every message taken out frames again and reads back equal.

#include "wire/frame_cursor.h"
#include "wire/protobuf_log.h"
#include "wire/utils_protobuf.h"

#include <google/protobuf/util/message_differencer.h>

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace fuzzdriver {

inline void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

template <typename Msg> void roundTrip(const Msg& msg, bool varint)
{
    QByteArray frame;
    const bool written = varint ? utils::serializeProtobufMsg(frame, msg) : utils::serializeMsg(frame, msg);
    // A parsed message never grows when written again (duplicates merge,
    // varints become canonical), so the writer must accept it.
    check(written, "writer refused a message that was read");
    Msg back;
    bool read = false;
    try {
        read = varint ? utils::extractProtobufMsg(frame, back) : utils::extractMsg(frame, back);
    } catch (const std::exception&) {
        check(false, "our own frame failed to read");
    }
    check(read && frame.isEmpty(), "written frame does not read back whole");
    check(google::protobuf::util::MessageDifferencer::Equals(msg, back), "message changed through a round trip");
}

template <typename Msg> void runConnection(const std::uint8_t* data, std::size_t size, bool varint)
{
    static const bool quiet = [] {
        utils::installProtobufLogHandler();
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return;
    const std::size_t step = (data[0] & 0x7F) == 0 ? size : (data[0] & 0x7F);
    const bool useCursor = data[0] & 0x80;
    const auto* stream = reinterpret_cast<const char*>(data + 1);
    const std::size_t streamSize = size - 1;
    const std::uint64_t limit
        = varint ? utils::kMaxVarintHeaderSize + utils::kMaxVarintMsgSize : 4 + utils::kMaxEventFrameBytes;

    QByteArray buffer;
    Msg msg; // reused, as the relay does; the readers must clear what matters
    for (std::size_t pos = 0; pos < streamSize;) {
        const std::size_t n = std::min(step, streamSize - pos);
        buffer.append(stream + pos, static_cast<int>(n));
        pos += n;
        const QByteArray before = buffer;
        int consumed = 0;
        try {
            if (useCursor) {
                utils::FrameCursor cursor(buffer);
                try {
                    while (varint ? cursor.extractProtobufMsg(msg) : cursor.extractMsg(msg))
                        roundTrip(msg, varint);
                } catch (...) {
                    consumed = cursor.consumed();
                    throw;
                }
            } else {
                while (true) {
                    const QByteArray start = buffer;
                    try {
                        if (!(varint ? utils::extractProtobufMsg(buffer, msg) : utils::extractMsg(buffer, msg)))
                            break;
                    } catch (...) {
                        check(buffer == start, "failed extraction changed the buffer");
                        throw;
                    }
                    roundTrip(msg, varint);
                }
            }
        } catch (const std::runtime_error&) {
            // flog::exception is a runtime_error too. The caller drops the connection here.
            if (useCursor)
                check(buffer == before.mid(consumed), "cursor did not leave the failing frame at the front");
            return;
        }
        check(static_cast<std::uint64_t>(buffer.size()) <= limit + n, "buffer grew past one frame");
    }
}

} // namespace fuzzdriver
