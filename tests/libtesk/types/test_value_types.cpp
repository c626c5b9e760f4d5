/*
 * Checks the shared value types from three sides: their metatype names and their passage through
 * queued signals, the values a default-constructed object holds, and the exact text their stream
 * printers give. An Emitter on a worker thread sends the types by signal, and lambdas on the test
 * thread collect the copies for comparison with the originals. The printer tests all go through
 * printed(), two of them fed from tables of rows. Metatype registration has to come first, since
 * the lookups by name depend on it.
 */
#include "types/chat_msg_info.h"
#include "types/media_stream_info.h"
#include "types/meeting_room_info.h"
#include "types/meta_types.h"
#include "types/shutdown_reason.h"
#include "types/user_info.h"
#include "types/user_permission_type.h"
#include "types/user_state.h"

#include <QtTest>

#include <sstream>

namespace {

// Goes through operator<<, so the tests compare the very text that a std::ostream receives.
template <typename T> std::string printed(const T& v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// Emits every shared type from its own thread, as the service threads do.
class Emitter : public QObject {
    Q_OBJECT
public:
    // The test fills these before the worker thread starts. From then on they are only read, by
    // fire() on the worker and by the comparisons on the test thread.
    UserInfo user;
    QList<MediaStreamInfo> streams;
    QList<MeetingRoomInfo> rooms;
    ChatMsgInfo chat;

public slots:
    // Has to stay a slot or otherwise invokable, because the test calls it by name. For an empty
    // list, value(0) yields a default-constructed element.
    void fire()
    {
        emit userUpdate(QStringLiteral("u1"), user, streams);
        emit roomList(rooms);
        emit newChatMsg(chat);
        emit permission(UserPermissionType::Screenshare);
        emit shutdown(ShutdownReason::ChangingRoom);
        emit single(streams.value(0));
        // Has to stay last: the test waits for this signal alone, and queued calls to one receiver
        // arrive in the order they were posted, so its arrival means the six before it were
        // delivered.
        emit oneRoom(rooms.value(0));
    }

signals:
    void userUpdate(QString id, UserInfo info, QList<MediaStreamInfo> streams);
    void roomList(QList<MeetingRoomInfo> rooms);
    void newChatMsg(ChatMsgInfo msg);
    void permission(UserPermissionType type);
    void shutdown(ShutdownReason reason);
    void single(MediaStreamInfo stream);
    void oneRoom(MeetingRoomInfo room);
};

} // namespace

// QtTest runs each private slot as a test, apart from initTestCase(), which it runs once before
// them, and slots ending in _data, which supply the rows for the test of the same name.
class TestValueTypes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerSharedMetaTypes(); }

    void metaTypeNamesAreTheWireNames()
    {
        // An unregistered name gives UnknownType; passing the name as the message shows which one
        // failed.
        for (const char* name : { "UserInfo", "MediaStreamInfo", "QList<MediaStreamInfo>", "MeetingRoomInfo",
                 "QList<MeetingRoomInfo>", "ChatMsgInfo", "UserPermissionType", "ShutdownReason" })
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
        // A second registration keeps the ids.
        const int before = QMetaType::type("UserInfo");
        registerSharedMetaTypes();
        QCOMPARE(QMetaType::type("UserInfo"), before);
    }

    void queuedSignalsCarryEveryTypeIntact()
    {
        Emitter emitter;
        // These flags are false by default, so a receiver left with a default-constructed UserInfo
        // would fail the comparison.
        emitter.user.self = true;
        emitter.user.vip = true;
        emitter.user.canScreenshare = true;
        emitter.user.name = QStringLiteral("Zoë Ångström 李");
        emitter.user.city = QStringLiteral("Köln");
        emitter.user.initials = QStringLiteral("ZÅ");
        emitter.user.subroomId = QStringLiteral("00000000-0000-0000-0000-000000000000");
        emitter.user.state = UserState::Kicked;
        emitter.streams = {
            MediaStreamInfo(QStringLiteral("a"), QUrl(QStringLiteral("ts://voice.test:9987/pw?x=1&y=%2F")),
                StreamType::Audio, StreamDir::Upstream, true),
            MediaStreamInfo(QStringLiteral("v"), QUrl(QStringLiteral("relay://r.test/s1?sniname=r.test")),
                StreamType::VideoFace, StreamDir::Downstream, false),
        };
        emitter.rooms = { MeetingRoomInfo(QStringLiteral("r1"), QStringLiteral("h1.test"), QStringLiteral("Raum Ü")),
            MeetingRoomInfo(QStringLiteral("r2"), QStringLiteral("h2.test"), QString()) };
        // The timestamp ends in 123 milliseconds, so a copy cut to whole seconds would be noticed.
        emitter.chat = ChatMsgInfo(QStringLiteral("m1"), QStringLiteral("u1"), QStringLiteral("hi <b>\n"),
            QDateTime::fromMSecsSinceEpoch(1700000000123), { QStringLiteral("u2"), QStringLiteral("u3") });

        QThread thread;
        // Called from the thread the emitter lives in, on an object without a parent, as
        // moveToThread() requires. Slots invoked through the event loop run on the worker from
        // here on.
        emitter.moveToThread(&thread);
        // A spy records by direct connection, so its count rises on the worker thread, possibly
        // before the matching lambda has run on the test thread.
        QSignalSpy users(&emitter, &Emitter::userUpdate);
        QSignalSpy rooms(&emitter, &Emitter::roomList);
        QSignalSpy chats(&emitter, &Emitter::newChatMsg);
        QSignalSpy perms(&emitter, &Emitter::permission);
        QSignalSpy reasons(&emitter, &Emitter::shutdown);
        QSignalSpy singles(&emitter, &Emitter::single);
        QSignalSpy oneRooms(&emitter, &Emitter::oneRoom);

        // The receivers live on this thread, so every emission is queued and
        // copied through the metatype system.
        UserInfo gotUser;
        QList<MediaStreamInfo> gotStreams;
        QList<MeetingRoomInfo> gotRooms;
        ChatMsgInfo gotChat;
        // Both enums start at a value other than the one sent, so a signal that never arrives
        // can't pass for a correct one.
        UserPermissionType gotPerm = UserPermissionType::Vip;
        ShutdownReason gotReason = ShutdownReason::None;
        MediaStreamInfo gotSingle;
        MeetingRoomInfo gotRoom;
        QObject receiver;
        connect(&emitter, &Emitter::userUpdate, &receiver, [&](QString, UserInfo i, QList<MediaStreamInfo> s) {
            gotUser = i;
            gotStreams = s;
        });
        connect(&emitter, &Emitter::roomList, &receiver, [&](QList<MeetingRoomInfo> r) { gotRooms = r; });
        connect(&emitter, &Emitter::newChatMsg, &receiver, [&](ChatMsgInfo c) { gotChat = c; });
        connect(&emitter, &Emitter::permission, &receiver, [&](UserPermissionType p) { gotPerm = p; });
        connect(&emitter, &Emitter::shutdown, &receiver, [&](ShutdownReason r) { gotReason = r; });
        connect(&emitter, &Emitter::single, &receiver, [&](MediaStreamInfo s) { gotSingle = s; });
        connect(&emitter, &Emitter::oneRoom, &receiver, [&](MeetingRoomInfo r) { gotRoom = r; });

        thread.start();
        // Queued, so fire() runs in the worker's event loop and not on the calling thread.
        QMetaObject::invokeMethod(&emitter, "fire", Qt::QueuedConnection);
        QTRY_COMPARE(oneRooms.count(), 1);
        // The spy's count alone doesn't show that the queued copy has arrived, so this keeps
        // processing events until the last lambda has stored its room.
        QTRY_VERIFY(gotRoom == emitter.rooms.value(0));
        // The thread has to finish before the local QThread is destroyed, as Qt aborts the program
        // when a running one is.
        thread.quit();
        QVERIFY(thread.wait(5000));

        QCOMPARE(gotUser, emitter.user);
        QCOMPARE(gotUser.name, QStringLiteral("Zoë Ångström 李"));
        QCOMPARE(gotStreams, emitter.streams);
        // The query was given as y=%2F; full decoding turns that into y=/, which shows that the
        // escape came through the copy.
        QCOMPARE(gotStreams.at(0).url.query(QUrl::FullyDecoded), QStringLiteral("x=1&y=/"));
        QCOMPARE(gotRooms, emitter.rooms);
        QCOMPARE(gotChat, emitter.chat);
        QCOMPARE(gotChat.timestamp.toMSecsSinceEpoch(), qint64(1700000000123));
        QCOMPARE(gotChat.receivers, QStringList({ QStringLiteral("u2"), QStringLiteral("u3") }));
        QCOMPARE(gotPerm, UserPermissionType::Screenshare);
        QCOMPARE(gotReason, ShutdownReason::ChangingRoom);
        QCOMPARE(gotSingle, emitter.streams.at(0));
        // One call of fire() must give exactly one emission of each signal.
        QCOMPARE(users.count(), 1);
        QCOMPARE(rooms.count(), 1);
        QCOMPARE(chats.count(), 1);
        QCOMPARE(perms.count(), 1);
        QCOMPARE(reasons.count(), 1);
        QCOMPARE(singles.count(), 1);
    }

    void defaults()
    {
        const UserInfo u;
        // State 8 is the one that enumPrinters expects to print as "Unknown", so a user without a
        // reported state doesn't look connected, which is state 0.
        QCOMPARE(u.state, 8);
        QVERIFY(!u.self && !u.fake && !u.vip && !u.admin && !u.canPromote && !u.canScreenshare);
        const MediaStreamInfo s;
        QCOMPARE(s.type, StreamType::Invalid);
        QCOMPARE(s.dir, StreamDir::Downstream);
        QVERIFY(!s.active);
        QVERIFY(!ChatMsgInfo().timestamp.isValid());
    }

    void enumPrinters_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        // The value is printed while the table is built, so enums of different types share one
        // string column and one test body.
        auto row = [](const char* tag, const std::string& got, const char* expected) {
            QTest::newRow(tag) << QString::fromStdString(got) << QString::fromLatin1(expected);
        };
        row("type 0", printed(StreamType::Invalid), "Invalid");
        row("type 1", printed(StreamType::VideoFace), "VideoFace");
        row("type 2", printed(StreamType::VideoScreen), "VideoScreen");
        row("type 3", printed(StreamType::Audio), "Audio");
        // The casts to 4 and -1 lie just outside the named values 0 to 3 and exercise the
        // printer's fallback at both ends.
        row("type 4", printed(static_cast<StreamType>(4)), "Unknown");
        row("type -1", printed(static_cast<StreamType>(-1)), "Unknown");
        row("dir 0", printed(StreamDir::Upstream), "Upstream");
        row("dir 1", printed(StreamDir::Downstream), "Downstream");
        row("dir 2", printed(static_cast<StreamDir>(2)), "Unknown");
        row("perm 0", printed(UserPermissionType::Vip), "Vip");
        row("perm 1", printed(UserPermissionType::Screenshare), "Screenshare");
        // The fallback text differs by type: permissions and shutdown reasons have wordings of
        // their own, while the other printers say "Unknown".
        row("perm 7", printed(static_cast<UserPermissionType>(7)), "unknown UserPermissionType");
        row("reason 0", printed(ShutdownReason::None), "None");
        row("reason 1", printed(ShutdownReason::Quitting), "Quitting");
        row("reason 2", printed(ShutdownReason::Updating), "Updating");
        row("reason 3", printed(ShutdownReason::ChangingRoom), "ChangingRoom");
        row("reason 9", printed(static_cast<ShutdownReason>(9)), "unknown reason");
        // The wrapper selects the printer that gives names; a bare int would be streamed as
        // digits.
        row("state 0", printed(UserStateName { 0 }), "Connected");
        row("state 7", printed(UserStateName { 7 }), "SystemError");
        row("state 8", printed(UserStateName { 8 }), "Unknown");
        row("state 99", printed(UserStateName { 99 }), "Unknown");
    }
    void enumPrinters()
    {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    // The path of an audio URL is the voice server password.
    void streamPrinterMasksAudioPath_data()
    {
        // Held as int, so a row can carry a number such as 42 that no enumerator has; the test
        // casts it back.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("audio up") << int(StreamType::Audio) << "ts://voice.test:9987/s3cr3t?x=s3cr3t"
                                  << "MediaStreamInfo[a,url=ts://voice.test:9987/***,type=Audio,dir=Upstream,actv=1]";
        // User name and password in front of the host are dropped altogether, not replaced by
        // stars.
        QTest::newRow("audio user info") << int(StreamType::Audio) << "ts://s3cr3t:s3cr3t@voice.test/s3cr3t"
                                         << "MediaStreamInfo[a,url=ts://voice.test/***,type=Audio,dir=Upstream,actv=1]";
        QTest::newRow("video keeps path")
            << int(StreamType::VideoFace) << "relay://r.test/stream-1?sniname=r.test"
            << "MediaStreamInfo[a,url=relay://r.test/stream-1?sniname=r.test,type=VideoFace,dir=Upstream,actv=1]";
        // The unclosed bracket makes QUrl reject the address, and the printer then gives a fixed
        // word instead of any part of the input.
        QTest::newRow("invalid url") << int(StreamType::Audio) << "ts://[bad"
                                     << "MediaStreamInfo[a,url=invalid_url,type=Audio,dir=Upstream,actv=1]";
        QTest::newRow("unknown type") << 42 << "x://h/p"
                                      << "MediaStreamInfo[a,url=x://h/p,type=Unknown,dir=Upstream,actv=1]";
    }
    void streamPrinterMasksAudioPath()
    {
        QFETCH(int, type);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const MediaStreamInfo info(
            QStringLiteral("a"), QUrl(url), static_cast<StreamType>(type), StreamDir::Upstream, true);
        const QString out = QString::fromStdString(printed(info));
        QCOMPARE(out, expected);
        // Checked apart from the expected text, so an audio row whose expectation was wrongly
        // edited to include the marker still fails.
        if (static_cast<StreamType>(type) == StreamType::Audio)
            QVERIFY(!out.contains(QStringLiteral("s3cr3t")));
    }

    void valuePrinters()
    {
        UserInfo u;
        u.name = QStringLiteral("Ann");
        u.admin = true;
        u.self = true;
        u.state = 0;
        // Each flag has a fixed place, with a dash when unset: admin fills the first and self the
        // fourth, giving a--s-. The empty subroom leaves nothing after the equals sign.
        QCOMPARE(printed(u), std::string("UserInfo[name=Ann,flags=a--s-,state=Connected,subroom=]"));
        QCOMPARE(printed(MeetingRoomInfo(QStringLiteral("r"), QStringLiteral("h"), QStringLiteral("N"))),
            std::string("MeetingRoomInfo[id=r,name=N,hostname=h]"));
        // The expected text holds no message body, only the number of receivers beside id, sender
        // and time. The 89 milliseconds must be padded to .089.
        const ChatMsgInfo c(QStringLiteral("m"), QStringLiteral("u"), QStringLiteral("private words"),
            QDateTime(QDate(2024, 3, 1), QTime(13, 5, 7, 89)), {});
        QCOMPARE(printed(c), std::string("ChatMsgInfo[id=m,sender=u,time=2024-03-01 13:05:07.089,receivers=0]"));
    }
};

// Creates a QCoreApplication, which the queued deliveries need, without requiring a display. The
// .moc include has to follow because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TestValueTypes)
#include "test_value_types.moc"
