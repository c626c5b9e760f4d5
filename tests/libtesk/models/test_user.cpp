/*
 * Checks User and the MediaStream objects it holds. Stream lists written as short text are parsed
 * by streamList() and reach a user through its constructor or updateStreams(), which keeps streams
 * with known ids, adds new ones and releases those no longer listed. From the result the user
 * picks one stream per use and derives its muted state. The tests compare these choices, the
 * signals and the log records, including what must stay out of the log. Other tests cover
 * setUserInfo(), permission requests and the printed forms. Released streams live until
 * flushDeferredDeletes() is called.
 */
#include "../support/log_capture.h"
#include "models/media_stream.h"
#include "models/user.h"
#include "stream_script.h"
#include "types/meta_types.h"

#include <QtTest>

#include <sstream>

namespace {

// The text a log field would write, so that printers can be checked without going through a log
// record.
std::string printed(const flog::field& f)
{
    return f.value();
}

// A dash marks an empty slot, which keeps the five places in chosen() distinct even when some are
// empty.
QString slotId(const MediaStream* s)
{
    return s ? s->id() : QStringLiteral("-");
}

// camera received, camera sent, screen sent, screen received, audio sent
QString chosen(const User& u)
{
    // There is no place for received audio. A user with just a received camera stream "A" gives
    // "A,-,-,-,-".
    return QStringList(
        { slotId(u.videoMediaDownstream()), slotId(u.videoMediaUpstream()), slotId(u.screenMediaUpstream()),
            slotId(u.screenMediaDownstream()), slotId(u.audioMediaUpstream()) })
        .join(QLatin1Char(','));
}

// deleteLater() needs an event loop to act and the test functions do not run one. A null receiver
// delivers the pending deletions of all objects in this thread.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestUser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerSharedMetaTypes();
        MediaStream::registerType();
    }

    void streamChoice_data()
    {
        // Each string is one complete stream list, not a difference: the first goes to the
        // constructor and the others to updateStreams(). An entry reads id:type/direction/active,
        // with an optional @url.
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<QString>("expectedSlots");
        QTest::addColumn<bool>("systemMuted");
        QTest::addColumn<int>("bugRecords");

        // The stream takes the audio slot although it is inactive; its flag decides the muted
        // state instead.
        QTest::newRow("inactive audio upstream") << QStringList { "a:Audio/Up/0" } << "-,-,-,-,a" << true << 0;
        QTest::newRow("audio upstream turns active")
            << QStringList { "a:Audio/Up/0", "a:Audio/Up/1" } << "-,-,-,-,a" << false << 0;
        // Received audio fills none of the five slots, yet even an inactive stream of this kind
        // leaves systemMuted false.
        QTest::newRow("inactive audio downstream") << QStringList { "a:Audio/Down/0" } << "-,-,-,-,-" << false << 0;
        // Two streams compete for one slot. The choice follows the id and is logged as an error:
        // "B" is greater than "A", so B is shown.
        QTest::newRow("two camera downstreams, greater id wins")
            << QStringList { "A:Face/Down/1,B:Face/Down/1" } << "B,-,-,-,-" << true << 1;
        // The second list drops B, so A moves into the slot. The one record stems from the first
        // list; with a single candidate left there is no conflict to report.
        QTest::newRow("winner withdrawn, the other takes over without a record")
            << QStringList { "A:Face/Down/1,B:Face/Down/1", "A:Face/Down/1" } << "A,-,-,-,-" << true << 1;
        QTest::newRow("invalid type") << QStringList { "x:Invalid/Up/1" } << "-,-,-,-,-" << true << 0;
        // A type number without a known meaning is tolerated: it takes no slot, and no conflict is
        // logged.
        QTest::newRow("type unknown to this client") << QStringList { "x:9/Down/1" } << "-,-,-,-,-" << true << 0;
        QTest::newRow("camera, screen and audio sent")
            << QStringList { "f:Face/Up/1,s:Screen/Up/1,a:Audio/Up/1" } << "-,f,s,-,a" << false << 0;
        // The inactive screen stream 3 still gets its slot, and the inactive audio stream 5 makes
        // the user muted.
        QTest::newRow("all five uses") << QStringList {
            "1:Face/Down/1,2:Face/Up/1,3:Screen/Up/0,4:Screen/Down/1,5:Audio/Up/0"
        } << "1,2,3,4,5" << true << 0;
        // b has the greater id and wins the slot from a, but systemMuted stays false as set by the
        // active a. The competition for the slot gives the one record.
        QTest::newRow("inactive audio upstream after an active one keeps the slot's flag")
            << QStringList { "a:Audio/Up/1,b:Audio/Up/0" } << "-,-,-,-,b" << false << 1;
        // Slots must not keep pointers to withdrawn streams, and without any audio stream
        // systemMuted returns to true.
        QTest::newRow("everything withdrawn")
            << QStringList { "f:Face/Up/1,a:Audio/Down/1", "" } << "-,-,-,-,-" << true << 0;
    }
    void streamChoice()
    {
        QFETCH(QStringList, updates);
        QFETCH(QString, expectedSlots);
        QFETCH(bool, systemMuted);
        QFETCH(int, bugRecords);

        LogCapture& log = LogCapture::start(flog::level::error);
        User user(QStringLiteral("u"), UserInfo(), streamList(updates.first()));
        // Starts at 1 because the constructor has already taken the first list.
        for (int i = 1; i < updates.size(); ++i)
            user.updateStreams(streamList(updates.at(i)));

        QCOMPARE(chosen(user), expectedSlots);
        QCOMPARE(user.systemMuted(), systemMuted);
        // Nothing is muted locally here, so muted() has to equal systemMuted().
        QCOMPARE(user.muted(), systemMuted);
        // Counted over all updates of the row, not just the last one.
        QCOMPARE(log.count("BUG: user already has stream of this type and direction"), bugRecords);
    }

    void audioUpstreamTurningActiveUnmutes()
    {
        User user(QStringLiteral("u"), UserInfo(), streamList("a:Audio/Up/0"));
        QSignalSpy systemMuted(&user, &User::systemMutedChanged);
        QSignalSpy muted(&user, &User::mutedChanged);
        QSignalSpy audio(&user, &User::audioMediaUpstreamChanged);

        // The same stream object stays in the slot and only its flag flips, so both muted signals
        // fire once and the slot signal does not.
        user.updateStreams(streamList("a:Audio/Up/1"));
        QCOMPARE(systemMuted.count(), 1);
        QCOMPARE(muted.count(), 1);
        QCOMPARE(audio.count(), 0);
        QVERIFY(!user.muted());

        // muted() is true when either source mutes. The system flag is untouched, so muted reaches
        // 2 signals while systemMuted stays at 1.
        user.setLocallyMuted(true);
        QVERIFY(user.muted());
        QCOMPARE(muted.count(), 2);
        QCOMPARE(systemMuted.count(), 1);
        user.setLocallyMuted(true);
        QCOMPARE(muted.count(), 2);
    }

    void knownStreamOnlyTakesTheActiveFlag()
    {
        LogCapture& log = LogCapture::start();
        User user(QStringLiteral("u"), UserInfo(), streamList("v:Face/Down/0@relay://relay.test/v1"));
        MediaStream* stream = user.streams().value(QStringLiteral("v"));
        QVERIFY(stream);
        QSignalSpy active(stream, &MediaStream::activeChanged);
        QSignalSpy added(&user, &User::streamAdded);

        // Repeating the same list must cause neither a signal nor a log record.
        user.updateStreams(streamList("v:Face/Down/0@relay://relay.test/v1"));
        QCOMPARE(active.count(), 0);
        QCOMPARE(log.count("media stream active changed"), 0);

        user.updateStreams(streamList("v:Face/Down/1@relay://relay.test/v1"));
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.first().first().toBool(), true);
        QCOMPARE(log.count("media stream active changed"), 1);
        // The exact list of names and their order is compared, so a field added to this record
        // must be added here too.
        QCOMPARE(log.withMessage("media stream active changed").front().fieldNames(),
            QStringList({ "obj", "owner", "url", "type", "dir", "active" }));
        QCOMPARE(log.withMessage("media stream active changed").front().field("active"), QStringLiteral("1"));

        // A new URL under a known id is refused; the flag still applies.
        user.updateStreams(streamList("v:Face/Down/0@relay://other.test/v2"));
        // The id decides identity: the stream object is kept and not replaced, which is why
        // streamAdded does not fire.
        QCOMPARE(user.streams().value(QStringLiteral("v")), stream);
        QCOMPARE(stream->url(), QUrl(QStringLiteral("relay://relay.test/v1")));
        QVERIFY(!stream->active());
        QCOMPARE(added.count(), 0);
        const auto changed = log.withMessage("stream has changed URI from last time");
        QCOMPARE(int(changed.size()), 1);
        // A changed address under a known id is reported at error level, since the new one is not
        // taken over.
        QCOMPARE(changed.front().level, int(flog::level::error));
        QCOMPARE(changed.front().field("obj"), QStringLiteral("User[id=u,name=,flags=-----]"));
        // The stream was active until this update. Printing actv=0 beside the old address shows
        // that the flag is applied before the record is written.
        QCOMPARE(changed.front().field("stream"),
            QStringLiteral("MediaStream[v,url=relay://relay.test/v1,type=VideoFace,dir=Downstream,actv=0]"));
        QCOMPARE(changed.front().field("newUri"), QStringLiteral("relay://other.test/v2"));
    }

    // The path of an audio URL is the voice server password.
    void audioPasswordNeverReachesTheLog()
    {
        LogCapture& log = LogCapture::start();
        {
            // The inner block ends the user while the capture is running, so the record of its
            // destruction is searched as well.
            User user(QStringLiteral("u"), UserInfo(), streamList("a:Audio/Up/0@ts://voice.test:9987/Pw0rd"));
            // The new path begins with the old one, so a single search text finds either of them.
            user.updateStreams(streamList("a:Audio/Up/1@ts://voice.test:9987/Pw0rd2"));
            user.printDebugInfo();
        }
        // The stream is released by deferred deletion; its end has to happen before the records
        // are read.
        flushDeferredDeletes();
        const auto records = log.records();
        // Without this minimum the search below would pass on an empty log and prove nothing.
        QVERIFY(records.size() >= 5); // created, active changed, URI changed, debug info, destroyed
        for (const auto& r : records) {
            for (const auto& f : r.fields)
                QVERIFY2(f.value().find("Pw0rd") == std::string::npos, f.value().c_str());
        }
        // Scheme, host and port stay readable; the path alone is replaced by asterisks.
        QCOMPARE(log.withMessage("printDebugInfo :: -- MediaStream").front().field("media"),
            QStringLiteral("MediaStream[a,url=ts://voice.test:9987/***,type=Audio,dir=Upstream,actv=1]"));
    }

    void streamOutlivesItsOwner()
    {
        LogCapture& log = LogCapture::start();
        auto* user = new User(QStringLiteral("u"), UserInfo(), streamList("v:Face/Down/1"));
        // A QPointer turns null when the stream is destroyed, which tells a pending deletion from
        // a finished one.
        QPointer<MediaStream> stream = user->streams().value(QStringLiteral("v"));
        QCOMPARE(stream->owner(), user);
        delete user;

        QVERIFY(stream); // released with deleteLater
        // The stream must forget its owner as the user dies, because it can still be used until
        // its deletion is delivered.
        QCOMPARE(stream->owner(), nullptr);
        // The printer is chosen by the pointer's static type, so a null owner still prints its
        // class name.
        QCOMPARE(QString::fromStdString(printed(flog::make_field("owner", stream->owner()))),
            QStringLiteral("User[nullptr]"));
        // Changing a stream without an owner must still work, and its log record must not touch
        // the dead user. back() picks the newest such record.
        stream->setActive(false);
        QCOMPARE(log.withMessage("media stream active changed").back().field("owner"), QStringLiteral("User[nullptr]"));
        flushDeferredDeletes();
        QVERIFY(!stream);
    }

    void withdrawnStreamIsSignalledAndReleased()
    {
        User user(QStringLiteral("u"), UserInfo(), streamList("a:Face/Up/1,b:Face/Down/1"));
        QPointer<MediaStream> a = user.streams().value(QStringLiteral("a"));
        QSignalSpy removed(&user, &User::streamRemoved);
        QSignalSpy added(&user, &User::streamAdded);
        QSignalSpy up(&user, &User::videoMediaUpstreamChanged);

        // a is missing from this list, b is kept and c is new. That makes one removal, one
        // addition and one change of the camera slot that a had filled.
        user.updateStreams(streamList("b:Face/Down/1,c:Screen/Up/0"));
        QCOMPARE(removed.count(), 1);
        // Receivers get the withdrawn object itself; it stays valid until the deferred deletion is
        // delivered further down.
        QCOMPARE(removed.first().first().value<const MediaStream*>(), a.data());
        QCOMPARE(added.count(), 1);
        QCOMPARE(up.count(), 1);
        QCOMPARE(user.videoMediaUpstream(), nullptr);
        QCOMPARE(user.streams().keys(), QStringList({ "b", "c" }));
        QVERIFY(a);
        flushDeferredDeletes();
        QVERIFY(!a);
    }

    void setUserInfoOrderAndFixedFlags()
    {
        LogCapture& log = LogCapture::start();
        UserInfo first;
        // self is set at construction and contradicted by the update below, to show that it is
        // fixed from then on; fake is treated the same way.
        first.self = true;
        first.name = QStringLiteral("Ann");
        User user(QStringLiteral("u"), first, {});

        UserInfo next;
        next.self = false;
        next.fake = true;
        next.vip = true;
        next.admin = true;
        next.canPromote = true;
        next.canScreenshare = true;
        next.name = QStringLiteral("Anna");
        next.city = QStringLiteral("Graz");
        next.initials = QStringLiteral("AN");
        next.subroomId = User::lobbyId();
        next.state = UserState::Kicked;

        // Each signal must see its own change stored, and none of the later ones.
        QStringList order;
        // signal, name and check are parameters, so name and check are captured by value: the
        // references would dangle once track() returns. A failed check leaves the slot before the
        // append, so the order comparison fails too.
        auto track = [&](auto signal, const char* name, auto check) {
            connect(&user, signal, this, [&order, name, check, &user] {
                QVERIFY2(check(user), name);
                order << QLatin1String(name);
            });
        };
        // admin must still be false here, so the flags may not all be stored first and signalled
        // afterwards.
        track(&User::vipChanged, "vip", [](const User& u) { return u.vip() && !u.admin(); });
        track(&User::adminChanged, "admin", [](const User& u) { return u.admin() && !u.canPromote(); });
        track(&User::canPromoteChanged, "canPromote", [](const User& u) { return u.canPromote(); });
        // The old name "Ann" must still be visible, as names are stored after the permission
        // flags.
        track(&User::canScreenshareChanged, "canScreenshare",
            [](const User& u) { return u.canScreenshare() && u.name() == QLatin1String("Ann"); });
        track(&User::nameChanged, "name", [](const User& u) { return u.name() == QLatin1String("Anna"); });
        track(&User::cityChanged, "city", [](const User& u) { return u.city() == QLatin1String("Graz"); });
        track(&User::initialsChanged, "initials", [](const User& u) { return u.initials() == QLatin1String("AN"); });
        track(&User::subroomIdChanged, "subroomId", [](const User& u) { return u.subroomId() == User::lobbyId(); });
        // The state comes last, so a receiver reacting to Kicked already sees the new subroom.
        track(&User::stateChanged, "state",
            [](const User& u) { return u.state() == UserState::Kicked && u.subroomId() == User::lobbyId(); });

        user.setUserInfo(next);
        QCOMPARE(order,
            QStringList(
                { "vip", "admin", "canPromote", "canScreenshare", "name", "city", "initials", "subroomId", "state" }));
        // The constructor's values survive the update, and each refused flag is logged once with
        // the value that was asked for.
        QVERIFY(user.self());
        QVERIFY(!user.fake());
        QCOMPARE(log.count("existing user received updated fake flag"), 1);
        QCOMPARE(log.count("existing user received updated self flag"), 1);
        QCOMPARE(
            log.withMessage("existing user received updated self flag").front().field("newSelf"), QStringLiteral("0"));
        QCOMPARE(log.withMessage("USER STATE CHANGED").front().field("state"), QStringLiteral("Kicked"));
        QCOMPARE(log.count("user vip flag changed"), 1);
        QCOMPARE(log.count("user canScreenshare flag changed"), 1);

        // The same update again changes nothing.
        order.clear();
        log.clear();
        user.setUserInfo(next);
        QVERIFY(order.isEmpty());
        // The refused flag still differs from the stored one, so it is reported again on each
        // update even though no signal fires.
        QCOMPARE(log.count("existing user received updated fake flag"), 1);
    }

    void permissionWritesOnlyAsk_data()
    {
        QTest::addColumn<bool>("screenshare");
        QTest::newRow("vip") << false;
        QTest::newRow("canScreenshare") << true;
    }
    void permissionWritesOnlyAsk()
    {
        QFETCH(bool, screenshare);
        User user(QStringLiteral("u"), UserInfo(), {});
        QSignalSpy desired(&user, &User::permissionChangeDesired);
        // Both signals have the same member function type, so one expression can pick either. This
        // spy must stay silent throughout.
        QSignalSpy changed(&user, screenshare ? &User::canScreenshareChanged : &User::vipChanged);
        const char* property = screenshare ? "canScreenshare" : "vip";

        // Asking for the value already held sends no request. setProperty() also returns false for
        // an undeclared property, so the check guards against a wrong name.
        QVERIFY(user.setProperty(property, false));
        QCOMPARE(desired.count(), 0);
        QVERIFY(user.setProperty(property, true));
        QCOMPARE(desired.count(), 1);
        QCOMPARE(desired.first().at(0).value<UserPermissionType>(),
            screenshare ? UserPermissionType::Screenshare : UserPermissionType::Vip);
        QCOMPARE(desired.first().at(1).toBool(), true);
        // Writing the property emits a request and stores nothing; the value seen here changes
        // through setUserInfo() instead.
        QCOMPARE(user.property(property).toBool(), false);
        QCOMPARE(changed.count(), 0);
    }

    void printers_data()
    {
        // The columns follow the order of the letters in the printed flags: a, p, v, s, f. A flag
        // that is off prints a dash in its place, so vip and self alone give "--vs-".
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("canPromote");
        QTest::addColumn<bool>("vip");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("fake");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << false << false << false << false << false << "User[id=u1,name=Zoë,flags=-----]";
        QTest::newRow("all") << true << true << true << true << true << "User[id=u1,name=Zoë,flags=apvsf]";
        QTest::newRow("vip self") << false << false << true << true << false << "User[id=u1,name=Zoë,flags=--vs-]";
    }
    void printers()
    {
        QFETCH(bool, admin);
        QFETCH(bool, canPromote);
        QFETCH(bool, vip);
        QFETCH(bool, self);
        QFETCH(bool, fake);
        QFETCH(QString, expected);
        UserInfo info;
        // The non-ASCII letter checks that the name is written as UTF-8, the encoding
        // fromStdString() expects.
        info.name = QStringLiteral("Zoë");
        info.admin = admin;
        info.canPromote = canPromote;
        info.vip = vip;
        info.self = self;
        info.fake = fake;
        const User user(QStringLiteral("u1"), info, {});
        QCOMPARE(QString::fromStdString(printed(flog::make_field("user", &user))), expected);
        // The casts give the null pointer a type, which selects the printer; this also covers the
        // non-const pointer, while the line above passes a const one.
        QCOMPARE(printed(flog::make_field("user", static_cast<User*>(nullptr))), std::string("User[nullptr]"));
        QCOMPARE(printed(flog::make_field("stream", static_cast<MediaStream*>(nullptr))),
            std::string("MediaStream[nullptr]"));
    }
};

// Nothing here needs a GUI application. The moc include below must follow the class because it is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestUser)
#include "test_user.moc"
