// The two length framings: exact frames, extraction from a stream that arrives
// in arbitrary pieces, and the refusals that make a connection drop.

#include "../support/log_capture.h"
#include "wire/frame_cursor.h"
#include "wire/protobuf_log.h"
#include "wire/utils_protobuf.h"

#include "clientService/clientService.pb.h"
#include "marlix/marlixMain.pb.h"

#include <google/protobuf/util/message_differencer.h>

#include <QtTest>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using google::protobuf::util::MessageDifferencer;

namespace {

// Four-byte headers hold the body length in big-endian order, varint headers hold it in groups of
// seven bits, low group first. Test tables store the value as an int and cast it back, so the enum
// needs no Qt metatype registration.
enum class Framing { FourByte, Varint };

// A relay envelope whose body is exactly `bodySize` bytes: a video frame whose
// payload fills what the tags and lengths leave.
marlix::MarlixMsgFromServer frameOfBodySize(std::size_t bodySize)
{
    // Solved by trial: a length prefix grows with its payload, so the overhead is not one
    // constant. For 300 the loop tries payloads from 299 down to 288 until ByteSizeLong() matches.
    marlix::MarlixMsgFromServer msg;
    // An untouched message serializes to nothing, which gives the zero-length body; even an empty
    // video frame would add a tag and a length.
    if (bodySize == 0)
        return msg;
    const std::size_t low = bodySize > 12 ? bodySize - 12 : 0;
    for (std::size_t data = bodySize; data-- > low;) {
        msg.mutable_videoframe()->set_videodata(std::string(data, 'v'));
        if (msg.ByteSizeLong() == bodySize)
            return msg;
    }
    // Some sizes cannot be reached, because a payload that crosses a length boundary can make the
    // total jump by two. Such a request aborts the whole run, so pick table sizes that have a
    // solution.
    qFatal("no video frame of body size %zu", bodySize);
    return msg;
}

// Sends both framings through one call, so a test body can loop over them or take the framing from
// its table.
bool writeFrame(Framing f, QByteArray& out, const google::protobuf::Message& msg)
{
    return f == Framing::FourByte ? utils::serializeMsg(out, msg) : utils::serializeProtobufMsg(out, msg);
}

// True means a whole frame was read and its bytes removed from the buffer. False means more bytes
// are needed and the buffer is as it was; a corrupt or oversized frame throws instead.
bool extractFrame(Framing f, QByteArray& buffer, google::protobuf::Message& msg)
{
    return f == Framing::FourByte ? utils::extractMsg(buffer, msg) : utils::extractProtobufMsg(buffer, msg);
}

// `maxLen` counts pieces, not bytes: "漢" takes three bytes in UTF-8, so a limit of 300 can yield
// up to 900 bytes. Zero is a possible length, so callers also get empty strings, even as map keys.
std::string randomText(std::mt19937& rng, int maxLen)
{
    std::uniform_int_distribution<int> len(0, maxLen);
    std::string s;
    const int n = len(rng);
    // Whole code points only: the schemas' strings must stay valid UTF-8.
    const std::vector<std::string> pieces = { "a", "z", " ", "0", "Ä", "ü", "漢", "字", "~", "\n" };
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int i = 0; i < n; ++i)
        s += pieces[pick(rng)];
    return s;
}

// Returns the base type so that events and relay messages fit in the same vector. The caller owns
// the result.
std::unique_ptr<google::protobuf::Message> randomServerEvent(std::mt19937& rng)
{
    auto ev = std::make_unique<clientService::TCPServerEvent>();
    std::uniform_int_distribution<int> kind(0, 3);
    switch (kind(rng)) {
    case 0: {
        auto* u = ev->mutable_userstreamreply();
        u->set_userid(randomText(rng, 36));
        u->set_displayname(randomText(rng, 40));
        u->set_state(static_cast<clientService::UserState>(rng() % 9));
        (*u->mutable_metadata())["initials"] = randomText(rng, 3);
        // Adds zero to three streams. Keys are random and may repeat, in which case the later
        // stream overwrites the earlier one and the map ends up smaller than `n`.
        for (int i = 0, n = int(rng() % 4); i < n; ++i) {
            auto& s = (*u->mutable_mediastreams())[randomText(rng, 10)];
            s.set_type(clientService::VIDEO_FACE);
            s.set_uri("https://relay.test/" + randomText(rng, 20));
            s.set_active(rng() % 2);
        }
        u->mutable_permissions()->set_admin(rng() % 2);
        ev->mutable_replyinfo()->set_statuscode(common::USER_UPDATE);
        break;
    }
    case 1:
        ev->mutable_chatmessage()->set_sender(randomText(rng, 10));
        ev->mutable_chatmessage()->add_receiver(randomText(rng, 10));
        ev->mutable_chatmessage()->set_text(randomText(rng, 300));
        // Widened to 64 bits before the multiplication, since the largest product, 4294967295000,
        // does not fit in 32 bits.
        ev->mutable_chatmessage()->set_time(static_cast<std::int64_t>(rng()) * 1000);
        break;
    case 2:
        ev->mutable_replyinfo()->set_statuscode(common::PONG);
        break;
    default:
        break; // an empty event: a zero-length frame
    }
    return ev;
}

// Counterpart of randomServerEvent() for the varint framing. The default case leaves the message
// empty, so the stream also contains frames that are nothing but a header byte 00.
std::unique_ptr<google::protobuf::Message> randomRelayMessage(std::mt19937& rng)
{
    auto msg = std::make_unique<marlix::MarlixMsgFromServer>();
    std::uniform_int_distribution<int> kind(0, 5);
    switch (kind(rng)) {
    case 0: {
        auto* f = msg->mutable_videoframe();
        f->set_framenumber(rng());
        f->set_codec(marlix::VP8);
        // Sizes across all three header lengths.
        static const std::size_t sizes[] = { 0, 100, 127, 128, 5000, 16383, 16384, 70000 };
        // The payload is somewhat smaller than the body, so 127 already leads to a two-byte header
        // and 16383 to a three-byte one. The largest, 70000, stays far below the varint limit of
        // 2097151, so the writer accepts all of them.
        f->set_videodata(std::string(sizes[rng() % 8], char(rng())));
        break;
    }
    case 1:
        msg->mutable_streamstatus()->set_streamid(randomText(rng, 20));
        msg->mutable_replyinfo()->set_statuscode(common::MARLIX_STREAM_CREATED);
        break;
    case 2:
        msg->mutable_ping()->set_clienttimestamp(static_cast<std::int64_t>(rng()));
        // Bytes of ff are not valid UTF-8, so this payload has to pass through without any text
        // check.
        msg->mutable_ping()->set_payload(std::string(rng() % 64, '\xff'));
        break;
    case 3:
        msg->mutable_custompayload()->mutable_mousestate()->set_relativex(-1000);
        break;
    case 4:
        msg->mutable_welcome()->set_version(randomText(rng, 12));
        break;
    default:
        break;
    }
    return msg;
}

} // namespace

// QtTest calls a slot ending in `_data` first and then runs the slot of the same name once per
// row. The log capture is shared by the whole process, so tests that look for records depend on
// init() having emptied it.
class TestUtilsProtobuf : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. The first call to instance() registers the capture's hook
    // with the global logger, so it has to happen before any test expects a record.
    void initTestCase()
    {
        LogCapture::instance();
        utils::installProtobufLogHandler();
    }
    // QtTest runs this before each test function and each data row, so a find() cannot match a
    // record left by an earlier one.
    void init() { LogCapture::instance().clear(); }

    // The headers are written out by hand rather than computed, so a mistake in the writer cannot
    // also slip into the expectation.
    void writerFrames_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<QByteArray>("header");

        const int fb = int(Framing::FourByte), vi = int(Framing::Varint);
        QTest::newRow("4-byte empty") << fb << 0 << QByteArray::fromHex("00000000");
        QTest::newRow("4-byte 300") << fb << 300 << QByteArray::fromHex("0000012c");
        // This size is one more than the varint framing can carry, yet it is well within the limit
        // of the four-byte framing.
        QTest::newRow("4-byte 2097152") << fb << 2097152 << QByteArray::fromHex("00200000");
        QTest::newRow("varint empty") << vi << 0 << QByteArray::fromHex("00");
        QTest::newRow("varint 127") << vi << 127 << QByteArray::fromHex("7f");
        QTest::newRow("varint 128") << vi << 128 << QByteArray::fromHex("8001");
        // 300 is 2 * 128 + 44. The low group 44 (2c) goes first with the continuation bit set,
        // giving ac, and then comes 02.
        QTest::newRow("varint 300") << vi << 300 << QByteArray::fromHex("ac02");
        QTest::newRow("varint 16383") << vi << 16383 << QByteArray::fromHex("ff7f");
        // 16384 is 1 << 14, the first value to need a third byte: two groups of zero with the
        // continuation bit set, then 01.
        QTest::newRow("varint 16384") << vi << 16384 << QByteArray::fromHex("808001");
        // Three bytes carry 21 bits, so 2097151 is the largest length the varint header can hold.
        QTest::newRow("varint 2097151") << vi << 2097151 << QByteArray::fromHex("ffff7f");
    }

    // Exact header and body, and the frame reads back as the same message.
    void writerFrames()
    {
        QFETCH(int, framing);
        QFETCH(int, bodySize);
        QFETCH(QByteArray, header);
        const auto f = Framing(framing);
        const auto msg = frameOfBodySize(std::size_t(bodySize));

        // Starts with content so that a writer that appended would fail the size check below.
        QByteArray out("left over from before");
        QVERIFY(writeFrame(f, out, msg));
        QCOMPARE(out.size(), header.size() + bodySize);
        QCOMPARE(out.left(header.size()), header);
        QCOMPARE(out.mid(header.size()).toStdString(), msg.SerializeAsString());

        marlix::MarlixMsgFromServer back;
        // Gives the target a field the frame does not contain. Reading must clear it, or the
        // serialized forms would differ; in the rows with an empty body nothing else would
        // overwrite it.
        back.mutable_welcome()->set_version("stale");
        QVERIFY(extractFrame(f, out, back));
        QVERIFY(out.isEmpty());
        QCOMPARE(back.SerializeAsString(), msg.SerializeAsString());
    }

    // A shorter frame written over a longer one must leave no tail of the first behind. The
    // expected bytes come from the same writer working on a fresh array.
    void writersReplaceOutput()
    {
        for (Framing f : { Framing::FourByte, Framing::Varint }) {
            clientService::TCPServerEvent a, b;
            a.mutable_chatmessage()->set_text("first frame, longer than the second");
            b.mutable_replyinfo()->set_statuscode(common::PONG);
            QByteArray out, expected;
            QVERIFY(writeFrame(f, out, a));
            QVERIFY(writeFrame(f, expected, b));
            QVERIFY(writeFrame(f, out, b));
            QCOMPARE(out, expected);
        }
    }

    // Bodies over the framing's limit are refused before anything is written.
    void writersRefuseOversizedBodies()
    {
        QByteArray out("untouched");
        // One byte past the varint limit. The writer reports this by returning false and logging
        // an error, not by throwing as the readers do, so callers have to check the result.
        QVERIFY(!utils::serializeProtobufMsg(out, frameOfBodySize(2097152)));
        QCOMPARE(out, QByteArray("untouched"));
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("protobuf msg too large to serialize", &rec));
        QCOMPARE(rec.level, int(flog::level::error));
        QCOMPARE(rec.field("length"), QStringLiteral("2097152"));
        QCOMPARE(rec.field("max"), QStringLiteral("2097151"));

        // The four-byte framing has its own limit, kMaxEventFrameBytes, which is 16777216 (header
        // 01000000). It is set far below what four bytes could express.
        QVERIFY(!utils::serializeMsg(out, frameOfBodySize(utils::kMaxEventFrameBytes + 1)));
        QCOMPARE(out, QByteArray("untouched"));
        QVERIFY(LogCapture::instance().find("serialize msg failed, msg too large", &rec));
        QCOMPARE(rec.field("msgSize"), QString::number(utils::kMaxEventFrameBytes + 1));
        // The largest body still goes out.
        QVERIFY(utils::serializeMsg(out, frameOfBodySize(utils::kMaxEventFrameBytes)));
        // The limit applies to the body alone, so the largest frame is four header bytes longer.
        QCOMPARE(std::uint64_t(out.size()), utils::kMaxEventFrameBytes + 4);
    }

    // The second argument is the room in `dest`. 300 needs two bytes, so with room for one the
    // function returns 0 and logs, and with exactly two it returns the number of bytes written.
    void varintHeaderCapacity()
    {
        std::uint8_t dest[3] = {};
        QCOMPARE(utils::serializeVarintMsgSize(dest, 1, 300), 0);
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("failed to write Varint32 to protobuf stream", &rec));
        QCOMPARE(rec.field("bufferSize"), QStringLiteral("1"));
        QCOMPARE(utils::serializeVarintMsgSize(dest, 2, 300), 2);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(dest), 2), QByteArray::fromHex("ac02"));
    }

    // What a receive buffer yields: nothing yet, a message and how many bytes
    // it took, or the error that ends the connection. The buffer is never
    // changed by a failed or incomplete read.
    void readerCases_data()
    {
        // Each row goes through both readers, so an expectation added here has to hold for
        // extractFrame() and for FrameCursor.
        QTest::addColumn<int>("framing");
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("consumed"); // 0: waits for more
        QTest::addColumn<QString>("error"); // empty: no exception
        // Callers may catch the two kinds separately: most refusals are a flog::exception with
        // fields, while an oversized varint length is a plain std::runtime_error.
        QTest::addColumn<QString>("errorType");

        const int fb = int(Framing::FourByte), vi = int(Framing::Varint);
        const QString none;
        auto hex = [](const char* h) { return QByteArray::fromHex(h); };
        QTest::newRow("4-byte nothing") << fb << QByteArray() << 0 << none << none;
        QTest::newRow("4-byte 3 bytes") << fb << hex("000000") << 0 << none << none;
        QTest::newRow("4-byte empty msg") << fb << hex("00000000") << 4 << none << none;
        QTest::newRow("4-byte empty msg then more") << fb << hex("0000000000000002") << 4 << none << none;
        // The header promises five body bytes and four are there, so the reader waits; the same
        // frame with its last byte follows in the next row.
        QTest::newRow("4-byte partial body") << fb << hex("000000051a030a01") << 0 << none << none;
        QTest::newRow("4-byte whole body") << fb << hex("00000005 1a 03 0a 01 61") << 9 << none << none;
        // Refused on the header alone. Waiting for the body would mean buffering up to 4294967295
        // bytes first.
        QTest::newRow("4-byte 4 GiB header") << fb << hex("ffffffff") << 0 << "protobuf msg too large"
                                             << "flog";
        // 01000001 is 16777217, one more than kMaxEventFrameBytes.
        QTest::newRow("4-byte just over cap") << fb << hex("01000001") << 0 << "protobuf msg too large"
                                              << "flog";
        QTest::newRow("4-byte invalid utf-8")
            << fb << hex("00000005 52 03 1a 01 ff") << 0 << "failed to parse protobuf message (protobuf failure)"
            << "flog";
        // The frame itself is complete with its three bytes, but the field inside claims five and
        // has one. More input cannot repair that, so it is an error and not a wait.
        QTest::newRow("4-byte truncated field")
            << fb << hex("00000003 52 05 1a") << 0 << "failed to parse protobuf message (protobuf failure)"
            << "flog";

        QTest::newRow("varint nothing") << vi << QByteArray() << 0 << none << none;
        // The continuation bit is set, so the length itself is unfinished and the reader cannot
        // yet tell how much to expect.
        QTest::newRow("varint 80") << vi << hex("80") << 0 << none << none;
        QTest::newRow("varint 80 80") << vi << hex("8080") << 0 << none << none;
        // A header has at most three bytes, so a third one that still asks for more is corrupt at
        // once, without waiting for a fourth.
        QTest::newRow("varint 80 80 80") << vi << hex("808080") << 0 << "protobuf msg header is corrupt"
                                         << "flog";
        // A fourth byte completes the number, 1 << 21, so this is reported as too large and not as
        // a corrupt header, and with the other exception type.
        QTest::newRow("varint 2097152") << vi << hex("80808001") << 0
                                        << "unserializeVarintMsgSize :: protobuf msg too large to unserialize"
                                        << "runtime";
        QTest::newRow("varint 4 GiB") << vi << hex("ffffffff0f") << 0
                                      << "unserializeVarintMsgSize :: protobuf msg too large to unserialize"
                                      << "runtime";
        // The largest permitted length is accepted, and the reader waits for the rest of the
        // 2097151 body bytes.
        QTest::newRow("varint max waits for body") << vi << hex("ffff7f0000") << 0 << none << none;
        // The value is 0 and would pass the size check, but it is spread over four bytes. The
        // header's length is limited separately from the value it encodes.
        QTest::newRow("varint non-canonical 4 bytes")
            << vi << hex("8080800000") << 0 << "protobuf msg header is corrupt"
            << "flog";
        QTest::newRow("varint empty msg") << vi << hex("00") << 1 << none << none;
        QTest::newRow("varint partial body") << vi << hex("057203") << 0 << none << none;
        QTest::newRow("varint invalid utf-8")
            << vi << hex("05 72 03 0a 01 ff") << 0 << "protobuf msg is corrupted: failed to ParseFromArray"
            << "flog";
    }

    void readerCases()
    {
        QFETCH(int, framing);
        QFETCH(QByteArray, buffer);
        QFETCH(int, consumed);
        QFETCH(QString, error);
        QFETCH(QString, errorType);
        const auto f = Framing(framing);

        // Read into a message that holds content, to see what an empty body does.
        auto prefilled = [&]() -> std::unique_ptr<google::protobuf::Message> {
            if (f == Framing::FourByte) {
                auto m = std::make_unique<clientService::TCPServerEvent>();
                m->mutable_chatmessage()->set_text("stale");
                return m;
            }
            auto m = std::make_unique<marlix::MarlixMsgFromServer>();
            m->mutable_welcome()->set_name("stale");
            return m;
        };

        // Both ways of reading must agree on result, exception and remaining bytes, so they run
        // against the same expectations with a fresh copy of the buffer.
        for (bool viaCursor : { false, true }) {
            QByteArray buf = buffer;
            auto msg = prefilled();
            QString thrown, thrownType;
            bool got = false;
            try {
                if (viaCursor) {
                    // The cursor lives only inside this branch, so `buf` is compared after it has
                    // been destroyed, also when an exception leaves the block.
                    utils::FrameCursor cursor(buf);
                    got = f == Framing::FourByte ? cursor.extractMsg(*msg) : cursor.extractProtobufMsg(*msg);
                } else {
                    got = extractFrame(f, buf, *msg);
                }
            } catch (const flog::exception& e) {
                // Handlers are tried in order. With this one first, a flog::exception is recorded
                // as "flog" even if the type also derives from std::runtime_error.
                thrown = e.what();
                thrownType = "flog";
            } catch (const std::runtime_error& e) {
                thrown = e.what();
                thrownType = "runtime";
            }
            QCOMPARE(thrown, error);
            QCOMPARE(thrownType, errorType);
            QCOMPARE(got, consumed > 0);
            // With `consumed` 0 this demands an unchanged buffer, also after an exception. In
            // "4-byte empty msg then more" four bytes go and 00000002 stays.
            QCOMPARE(buf, buffer.mid(consumed));
            if (consumed > 0) {
                // Every consumed row has a 1-byte varint header; an empty body must clear the stale content.
                const int header = f == Framing::FourByte ? 4 : 1;
                // For the nine-byte row this compares the five bytes after the header. For an
                // empty body it expects an empty result, so the prefilled text has to be gone.
                QCOMPARE(QByteArray::fromStdString(msg->SerializeAsString()), buffer.mid(header, consumed - header));
            }
        }
    }

    // Handlers log these fields, so their order and values are pinned here: first the size that
    // was seen, then the limit it broke.
    void readerErrorsCarryTheirFields()
    {
        QByteArray buf = QByteArray::fromHex("ffffffff");
        clientService::TCPServerEvent ev;
        try {
            utils::extractMsg(buf, ev);
            QFAIL("no exception");
        } catch (const flog::exception& e) {
            QCOMPARE(e.fields().size(), size_t(2));
            QCOMPARE(e.fields()[0].value(), std::string("4294967295"));
            QCOMPARE(e.fields()[1].value(), std::to_string(utils::kMaxEventFrameBytes));
        }

        // Here the numbers describe the header, not the body: three bytes were looked at and three
        // is the maximum.
        buf = QByteArray::fromHex("808080");
        marlix::MarlixMsgFromServer relay;
        try {
            utils::extractProtobufMsg(buf, relay);
            QFAIL("no exception");
        } catch (const flog::exception& e) {
            QCOMPARE(e.fields().size(), size_t(2));
            QCOMPARE(e.fields()[0].name() + "=" + e.fields()[0].value(), std::string("size=3"));
            QCOMPARE(e.fields()[1].name() + "=" + e.fields()[1].value(), std::string("maxHeaderSize=3"));
        }

        // Drops whatever the two reads above logged, so the record found below can only come from
        // the next call.
        LogCapture::instance().clear();
        buf = QByteArray::fromHex("80808001");
        // This exception is a plain std::runtime_error and has no fields, so the size and limit
        // are checked in the log record instead.
        QVERIFY_EXCEPTION_THROWN(utils::extractProtobufMsg(buf, relay), std::runtime_error);
        CapturedRecord rec;
        QVERIFY(LogCapture::instance().find("protobuf msg too large to unserialize", &rec));
        QCOMPARE(rec.level, int(flog::level::error));
        QCOMPARE(rec.field("msgSize"), QStringLiteral("2097152"));
        QCOMPARE(rec.field("max"), QStringLiteral("2097151"));
    }

    // Random messages, written back to back, arrive in pieces of random sizes;
    // after every piece the reader takes what is complete. The same messages
    // must come out, in order, with nothing lost or doubled, and whatever is
    // left must be the start of the next frame.
    void chunkedStreamYieldsSameMessages_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<bool>("viaCursor");
        QTest::newRow("4-byte, extract") << int(Framing::FourByte) << false;
        QTest::newRow("4-byte, cursor") << int(Framing::FourByte) << true;
        QTest::newRow("varint, extract") << int(Framing::Varint) << false;
        QTest::newRow("varint, cursor") << int(Framing::Varint) << true;
    }

    void chunkedStreamYieldsSameMessages()
    {
        QFETCH(int, framing);
        QFETCH(bool, viaCursor);
        const auto f = Framing(framing);

        // Fixed seeds make a failure repeatable, and the message at the end names the seed and the
        // position of the message that differed.
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::mt19937 rng(seed);
            std::vector<std::unique_ptr<google::protobuf::Message>> sent, received;
            QByteArray stream;
            for (int i = 0; i < 60; ++i) {
                auto msg = f == Framing::FourByte ? randomServerEvent(rng) : randomRelayMessage(rng);
                QByteArray frame;
                QVERIFY(writeFrame(f, frame, *msg));
                stream += frame;
                sent.push_back(std::move(msg));
            }

            QByteArray buffer;
            int pos = 0;
            // Seeds divisible by four may receive up to the whole stream at once, so one piece can
            // hold many frames; the others get at most 200 bytes, which cuts through headers and
            // bodies. The range is valid because even an empty message adds a header byte.
            std::uniform_int_distribution<int> piece(1, seed % 4 == 0 ? stream.size() : 200);
            while (pos < stream.size()) {
                const int n = std::min(piece(rng), stream.size() - pos);
                buffer.append(stream.constData() + pos, n);
                pos += n;
                if (viaCursor) {
                    // Built anew after each append and destroyed before the buffer is checked
                    // below. One cursor takes all frames that are complete at this point.
                    utils::FrameCursor cursor(buffer);
                    for (;;) {
                        // A new message per attempt, since a successful one is moved into
                        // `received`. The one left over when the cursor runs dry is simply
                        // discarded.
                        std::unique_ptr<google::protobuf::Message> m;
                        if (f == Framing::FourByte)
                            m = std::make_unique<clientService::TCPServerEvent>();
                        else
                            m = std::make_unique<marlix::MarlixMsgFromServer>();
                        if (!(f == Framing::FourByte ? cursor.extractMsg(*m) : cursor.extractProtobufMsg(*m)))
                            break;
                        received.push_back(std::move(m));
                    }
                } else {
                    // The relay reuses one message for every frame; so do we here.
                    marlix::MarlixMsgFromServer reused;
                    clientService::TCPServerEvent fresh;
                    // The casts give both branches the common base type, so the reference binds to
                    // one of the two objects and not to a temporary.
                    google::protobuf::Message& m = f == Framing::FourByte
                        ? static_cast<google::protobuf::Message&>(fresh)
                        : static_cast<google::protobuf::Message&>(reused);
                    while (extractFrame(f, buffer, m)) {
                        // New() creates an empty message of the same concrete type. The copy is
                        // needed because the next extraction overwrites `m`.
                        received.emplace_back(m.New());
                        received.back()->CopyFrom(m);
                    }
                }
                // What stays is exactly the unread tail of the stream.
                QCOMPARE(buffer, stream.mid(pos - buffer.size(), buffer.size()));
                // Stops at the piece where a frame was delivered twice, rather than at the final
                // count.
                QVERIFY(received.size() <= sent.size());
            }
            QVERIFY(buffer.isEmpty());
            QCOMPARE(received.size(), sent.size());
            for (std::size_t i = 0; i < sent.size(); ++i)
                // Map order on the wire is not fixed, so compare as messages, not bytes.
                QVERIFY2(MessageDifferencer::Equals(*received[i], *sent[i]),
                    qPrintable(QString("seed %1 message %2").arg(seed).arg(i)));
        }
    }

    // Three frames split in two at every byte position.
    void everySplitPoint()
    {
        // Both framings carry the same event type here, as the framing does not depend on the
        // message inside.
        for (Framing f : { Framing::FourByte, Framing::Varint }) {
            clientService::TCPServerEvent a, b, c;
            a.mutable_chatmessage()->set_text(std::string(200, 'x')); // two-byte varint header
            c.mutable_replyinfo()->set_statuscode(common::WELCOME);
            QByteArray stream;
            // `b` was left empty, so a zero-length frame sits between two with content. `m` is
            // reused below, so the text from `a` must be cleared when `b` is read.
            for (const auto* m : { &a, &b, &c }) {
                QByteArray frame;
                QVERIFY(writeFrame(f, frame, *m));
                stream += frame;
            }
            // Both ends are included: at 0 everything arrives in the second part, at stream.size()
            // in the first.
            for (int split = 0; split <= stream.size(); ++split) {
                QByteArray buffer = stream.left(split);
                std::vector<std::string> got;
                clientService::TCPServerEvent m;
                // Takes the frames that fit in the first part. The failed attempt that ends the
                // loop must leave the partial frame alone, because the rest is appended directly
                // behind it.
                while (extractFrame(f, buffer, m))
                    got.push_back(m.SerializeAsString());
                buffer += stream.mid(split);
                while (extractFrame(f, buffer, m))
                    got.push_back(m.SerializeAsString());
                QVERIFY(buffer.isEmpty());
                QCOMPARE(got.size(), size_t(3));
                QCOMPARE(got[0], a.SerializeAsString());
                QCOMPARE(got[1], b.SerializeAsString());
                QCOMPARE(got[2], c.SerializeAsString());
            }
        }
    }

    // Frames taken before a corrupt one are gone; the corrupt one stays at the
    // front, as with one extraction per frame, so the caller can log and drop.
    void cursorKeepsOffendingFrameAtFront()
    {
        clientService::TCPServerEvent good;
        good.mutable_replyinfo()->set_statuscode(common::PONG);
        QByteArray frame;
        QVERIFY(utils::serializeMsg(frame, good));
        // The two bytes after the bad frame stand for input that has already arrived; they must
        // still be there afterwards, too.
        const QByteArray corrupt = QByteArray::fromHex("00000005 52 03 1a 01 ff 0000");
        QByteArray buffer = frame + frame + corrupt;
        int taken = 0;
        try {
            // Declared inside the try block, so the exception destroys it before the handler runs
            // and the buffer can be checked below.
            utils::FrameCursor cursor(buffer);
            clientService::TCPServerEvent ev;
            while (cursor.extractMsg(ev))
                ++taken;
            QFAIL("no exception");
        } catch (const flog::exception& e) {
            QCOMPARE(std::string(e.what()), std::string("failed to parse protobuf message (protobuf failure)"));
        }
        // The loop ended by exception, yet both good frames count as taken and only their bytes
        // have left the buffer.
        QCOMPARE(taken, 2);
        QCOMPARE(buffer, corrupt);
    }

    // A reader that goes on past a frame whose body does not parse steps
    // over exactly that frame, and the next one reads whole; a frame it
    // cannot step over (incomplete, or past the limit) is left where it is.
    void cursorSkipsOneCompleteFrame_data()
    {
        QTest::addColumn<QByteArray>("front");
        QTest::addColumn<bool>("skips");
        QTest::newRow("body not UTF-8") << QByteArray::fromHex("00000005 52 03 1a 01 ff") << true;
        // Skipping needs the header and a complete body, not a readable one.
        QTest::newRow("garbage body") << QByteArray::fromHex("00000004 ffffffff") << true;
        QTest::newRow("empty body") << QByteArray::fromHex("00000000") << true;
        // 01000000 is exactly kMaxEventFrameBytes, so the limit itself is still allowed; the last
        // row goes one past it.
        QTest::newRow("body at the limit")
            << QByteArray::fromHex("01000000") + QByteArray(int(utils::kMaxEventFrameBytes), '\xff') << true;
        QTest::newRow("incomplete body") << QByteArray::fromHex("00000005 52 03") << false;
        QTest::newRow("incomplete header") << QByteArray::fromHex("0000") << false;
        QTest::newRow("past the limit") << QByteArray::fromHex("01000001") + QByteArray(64, 'x') << false;
    }

    void cursorSkipsOneCompleteFrame()
    {
        QFETCH(QByteArray, front);
        QFETCH(bool, skips);
        clientService::TCPServerEvent good;
        good.mutable_replyinfo()->set_statuscode(common::PONG);
        good.mutable_replyinfo()->set_requestid("after");
        QByteArray frame;
        QVERIFY(utils::serializeMsg(frame, good));
        // An incomplete front frame swallows what follows as its own bytes.
        QByteArray buffer = skips ? front + frame : front;
        {
            utils::FrameCursor cursor(buffer);
            // An oversized length makes skipMsg() return false, whereas extractMsg() throws for
            // the same header.
            QCOMPARE(cursor.skipMsg(), skips);
            if (!skips) {
                QCOMPARE(cursor.consumed(), 0);
            } else {
                // consumed() counts the header as well as the body: nine bytes for the first row,
                // four for the empty body.
                QCOMPARE(cursor.consumed(), front.size());
                clientService::TCPServerEvent ev;
                QVERIFY(cursor.extractMsg(ev));
                QVERIFY(MessageDifferencer::Equals(ev, good));
                // Nothing is left after the good frame, and an empty rest counts as an incomplete
                // frame.
                QVERIFY(!cursor.skipMsg());
            }
        }
        QCOMPARE(buffer, skips ? QByteArray() : front);
    }
};

// Runs the tests under a QCoreApplication, with no display needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUtilsProtobuf)
#include "test_utils_protobuf.moc"
