#pragma once

// Reading the body of a participant event frame. Kept apart from the socket
// code, as a pure function, so that it can be fuzzed and table-tested on its
// own.

namespace clientService {
class TCPServerEvent;
}

namespace eventframe {

// Parses the body into `event` as protobuf's own parser would, with one
// difference: of a chat message's receivers only the first
// kMaxChatReceivers are built. A frame may name millions of them (an empty
// one takes two bytes), and protobuf would make a string of each, some thirty
// times the frame's size, for the chat to drop all but a few. The others are
// passed over on the wire, but still checked: a receiver that is not UTF-8
// fails the parse, as it would have. False, and `event` cleared, for a body
// that does not parse.
bool parseServerEvent(const char* data, int size, clientService::TCPServerEvent& event);

} // namespace eventframe
