// Reading event frame bodies without building what the chat drops: what is
// read must be what protobuf reads, less the receivers past the first few,
// and a body protobuf refuses must be refused.

#include "service/event_frame.h"
#include "testsvc/event_worker.h"
#include "types/chat_msg_info.h"

#include "clientService/clientService.pb.h"
#include "common/chat.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QtTest>

#include <string>

Q_DECLARE_METATYPE(std::string)

namespace {

using clientService::TCPServerEvent;

// A varint-coded field number and wire type, then the payload, as the wire
// has it; for fields the schema does not know.
std::string field(int number, int wireType, const std::string& payload)
{
    std::string out;
    unsigned v = unsigned(number) << 3 | unsigned(wireType);
    while (v >= 0x80) {
        out += char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += char(v);
    return out + payload;
}

std::string delimited(int number, const std::string& body)
{
    std::string length;
    unsigned v = unsigned(body.size());
    while (v >= 0x80) {
        length += char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    length += char(v);
    return field(number, 2, length + body);
}

std::string receiver(const std::string& id)
{
    return delimited(2, id);
}

common::ChatMessage chat(int receivers)
{
    common::ChatMessage msg;
    msg.set_id("m1");
    msg.set_sender("guest");
    msg.set_text("hello");
    msg.set_time(1700000000000);
    msg.set_broadcast(true);
    for (int i = 0; i < receivers; ++i)
        msg.add_receiver("r" + std::to_string(i));
    return msg;
}

// An event with a reply info, and the chat message's bytes as given.
std::string eventWithChat(const std::string& chatBytes)
{
    TCPServerEvent head;
    head.mutable_replyinfo()->set_requestid("req-7");
    head.mutable_replyinfo()->set_statuscode(common::OK);
    return head.SerializeAsString() + delimited(TCPServerEvent::kChatMessageFieldNumber, chatBytes);
}

} // namespace

class TestEventFrame : public QObject {
    Q_OBJECT

private slots:
    // Every body is read as protobuf reads it, but for the receivers past
    // the first few, which are left out in their order; unknown fields,
    // fields after the receivers and chat messages split over several
    // fields (which protobuf merges) included.
    void readsWhatProtobufReads_data()
    {
        QTest::addColumn<std::string>("body");
        const std::string plain = chat(0).SerializeAsString();
        QTest::newRow("no chat") << [] {
            TCPServerEvent e;
            e.mutable_replyinfo()->set_statuscode(common::WELCOME);
            e.mutable_replyinfo()->set_statusmessage("engine 1");
            return e.SerializeAsString();
        }();
        QTest::newRow("chat to the room") << eventWithChat(chat(1).SerializeAsString());
        QTest::newRow("as many receivers as kept") << eventWithChat(chat(kMaxChatReceivers).SerializeAsString());
        QTest::newRow("one more than kept") << eventWithChat(chat(kMaxChatReceivers + 1).SerializeAsString());
        std::string million = chat(1).SerializeAsString();
        testsvc::addReceivers(million, 1000000, 0);
        QTest::newRow("a million empty receivers") << eventWithChat(million);
        std::string lettered = chat(3).SerializeAsString();
        testsvc::addReceivers(lettered, 1000, 5);
        QTest::newRow("a thousand of five letters") << eventWithChat(lettered);
        // Receivers, then the text and the id again (the last one wins), then
        // unknown fields of each wire type, a group among them.
        std::string mixed = plain;
        for (int i = 0; i < 40; ++i)
            mixed += receiver("x" + std::to_string(i));
        mixed += delimited(4, "later text") + delimited(6, "m2") + field(99, 0, "\x05") + field(98, 1, "12345678")
            + delimited(97, "blob") + field(96, 5, "1234") + field(95, 3, field(1, 0, "\x01") + field(95, 4, ""));
        QTest::newRow("receivers among other and unknown fields") << eventWithChat(mixed);
        // Two chat message fields: protobuf merges them, so their receivers
        // count together.
        std::string twice = eventWithChat(chat(10).SerializeAsString());
        twice += delimited(TCPServerEvent::kChatMessageFieldNumber, chat(10).SerializeAsString());
        QTest::newRow("chat message in two fields") << twice;
        QTest::newRow("unknown fields of the event")
            << eventWithChat(chat(20).SerializeAsString()) + field(50, 0, "\x7f") + delimited(51, "x");
        QTest::newRow("empty chat message") << eventWithChat(std::string());
        QTest::newRow("chat field of another wire type") << eventWithChat(plain) + field(3, 0, "\x01");
        TCPServerEvent update;
        update.mutable_userstreamreply()->set_userid("u1");
        update.mutable_userstreamreply()->set_displayname("Ann");
        (*update.mutable_userstreamreply()->mutable_metadata())["city"] = "Wien";
        QTest::newRow("participant update") << update.SerializeAsString();
    }
    void readsWhatProtobufReads()
    {
        QFETCH(std::string, body);
        TCPServerEvent expected;
        QVERIFY(expected.ParseFromString(body));
        if (expected.chatmessage().receiver_size() > kMaxChatReceivers) {
            expected.mutable_chatmessage()->mutable_receiver()->DeleteSubrange(
                kMaxChatReceivers, expected.chatmessage().receiver_size() - kMaxChatReceivers);
        }
        TCPServerEvent read;
        read.mutable_replyinfo()->set_statusmessage("left over from an earlier frame");
        QVERIFY(eventframe::parseServerEvent(body.data(), int(body.size()), read));
        QVERIFY(read.chatmessage().receiver_size() <= kMaxChatReceivers);
        std::string difference;
        google::protobuf::util::MessageDifferencer differ;
        differ.ReportDifferencesToString(&difference);
        QVERIFY2(differ.Compare(expected, read), difference.c_str());
        // Unknown fields stay as protobuf keeps them, so both write the same.
        QCOMPARE(read.SerializeAsString(), expected.SerializeAsString());
    }

    // A body protobuf refuses is refused, also where the fault lies in a
    // receiver that is passed over, and the event is left empty.
    void refusesWhatProtobufRefuses_data()
    {
        QTest::addColumn<std::string>("body");
        const std::string many = chat(kMaxChatReceivers).SerializeAsString();
        QTest::newRow("passed-over receiver not UTF-8") << eventWithChat(many + receiver("ok") + receiver("\xff"));
        QTest::newRow("kept receiver not UTF-8") << eventWithChat(chat(2).SerializeAsString() + receiver("\xc3"));
        QTest::newRow("text not UTF-8 after many receivers")
            << eventWithChat(many + receiver("a") + delimited(4, "\xfe"));
        std::string cut = eventWithChat(many + receiver("a") + receiver("b"));
        QTest::newRow("chat cut short") << cut.substr(0, cut.size() - 1);
        QTest::newRow("receiver longer than its chat")
            << eventWithChat(many + field(2, 2, std::string("\x10", 1) + "abc"));
        QTest::newRow("zero tag inside the chat") << eventWithChat(many + receiver("a") + std::string(1, '\0'));
        QTest::newRow("end of group inside the chat") << eventWithChat(many + receiver("a") + field(7, 4, ""));
        QTest::newRow("zero tag in the event") << eventWithChat(many + receiver("a")) + std::string(1, '\0');
        QTest::newRow("bad wire type in the event") << eventWithChat(many + receiver("a")) + field(20, 7, "");
        QTest::newRow("garbage") << std::string("\xff\xff\xff\xff", 4);
        QTest::newRow("varint without end") << eventWithChat(many + receiver("a")) + field(20, 0, "\xff\xff");
    }
    void refusesWhatProtobufRefuses()
    {
        QFETCH(std::string, body);
        TCPServerEvent protobufs;
        QVERIFY(!protobufs.ParseFromString(body));
        TCPServerEvent read;
        read.mutable_replyinfo()->set_statusmessage("left over");
        QVERIFY(!eventframe::parseServerEvent(body.data(), int(body.size()), read));
        QCOMPARE(read.ByteSizeLong(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestEventFrame)
#include "test_event_frame.moc"
