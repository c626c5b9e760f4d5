/*
 * Drives MeetingRoomModel with room lists and a current room id, and checks the rows, the signals
 * and the MeetingRoom objects that result. The table test sets a model up with one group of text
 * steps, attaches its spies, plays a second group and compares counts and final rows; run() parses
 * the steps for both. The other tests cover what the table cannot show: the order of field
 * updates, log records, the cut of long names and the lifetime of rooms. Rooms that leave a list
 * are released later, so tests that follow them must deliver the DeferredDelete events themselves.
 */
#include "../support/log_capture.h"
#include "models/meeting_room.h"
#include "models/meeting_room_model.h"
#include "types/meta_types.h"
#include "types/shown_text.h"

#include <QAbstractItemModelTester>
#include <QQmlEngine>
#include <QtTest>

namespace {

// "list:r1=Alpha,r2=Beta@host2" gives a room list (host "host" unless named),
// "list:" an empty one, "set:r1" a current room id.
void run(MeetingRoomModel& model, const QString& step)
{
    // The section runs from the first colon to the end, so "list:r1=A,r2=B" leaves "r1=A,r2=B" and
    // later colons would be kept.
    const QString arg = step.section(QLatin1Char(':'), 1);
    if (step.startsWith(QLatin1String("set:"))) {
        model.setCurrentRoomId(arg);
        return;
    }
    QList<MeetingRoomInfo> list;
    // Without SkipEmptyParts, "list:" would split into one empty entry and yield a room with an
    // empty id instead of an empty list.
    for (const QString& entry : arg.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString id = entry.section(QLatin1Char('='), 0, 0);
        const QString rest = entry.section(QLatin1Char('='), 1);
        // "r1=A2@h2" leaves rest as "A2@h2", which splits into host "h2" and name "A2". The fixed
        // fallback keeps the host equal from list to list, so steps without "@" differ in names
        // alone.
        const QString host
            = rest.contains(QLatin1Char('@')) ? rest.section(QLatin1Char('@'), 1) : QStringLiteral("host");
        list << MeetingRoomInfo(id, host, rest.section(QLatin1Char('@'), 0, 0));
    }
    model.roomList(list);
}

QStringList rowIds(const MeetingRoomModel& model)
{
    QStringList ids;
    // Reads ids through the model interface, in row order, as a view would. The pointer is used
    // unchecked, so each row must hold a room.
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.data(model.index(r), ItemModelBase::ObjectRole).value<MeetingRoom*>()->id();
    return ids;
}

} // namespace

class TestMeetingRoomModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerSharedMetaTypes();
        // Lets a QVariant holding a room convert to its name, with null giving an empty string. Qt
        // accepts one converter per pair of types, hence the registration once for the whole run.
        QMetaType::registerConverter<MeetingRoom*, QString>([](MeetingRoom* r) { return r ? r->name() : QString(); });
    }

    void script_data()
    {
        // The "before" steps run ahead of the spies and are not counted; "steps" are. rowSignals
        // adds insert and remove signals together, so it counts signals, not rows.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("roomChanged");
        QTest::addColumn<int>("rowSignals");
        QTest::addColumn<int>("nameChanged");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("room");

        // Rooms are inserted one at a time, so two new rooms make two signals. No current id is
        // set, so the current room stays null and is not announced.
        QTest::newRow("list before the id") << QStringList() << QStringList { "list:r1=A,r2=B" } << 0 << 2 << 0
                                            << QStringList { "r1", "r2" } << QString();
        QTest::newRow("then the id") << QStringList { "list:r1=A,r2=B" } << QStringList { "set:r2" } << 1 << 0 << 0
                                     << QStringList { "r1", "r2" } << "r2";
        // An id without a matching room is remembered: the current room is announced once, when
        // the list that contains r2 arrives.
        QTest::newRow("id before the list") << QStringList { "set:r2" } << QStringList { "list:r1=A,r2=B" } << 1 << 2
                                            << 0 << QStringList { "r1", "r2" } << "r2";
        QTest::newRow("the same list twice")
            << QStringList { "set:r1", "list:r1=A,r2=B" } << QStringList { "list:r1=A,r2=B" } << 0 << 0 << 0
            << QStringList { "r1", "r2" } << "r1";
        // The room object is updated in place, so its name signal fires while the current room,
        // still the same object, is not announced again.
        QTest::newRow("renamed room keeps its row")
            << QStringList { "set:r1", "list:r1=A,r2=B" } << QStringList { "list:r1=A2,r2=B" } << 0 << 0 << 1
            << QStringList { "r1", "r2" } << "r1";
        // None of the counters here sees a host change; the row shows that such a change neither
        // replaces the room nor renames it.
        QTest::newRow("host change alone") << QStringList { "list:r1=A" } << QStringList { "list:r1=A@elsewhere" } << 0
                                           << 0 << 0 << QStringList { "r1" } << QString();
        // The second r1 updates the room made by the first, giving two inserts for three entries.
        // nameChanged stays 0 because r1 did not exist when the rename counters were connected.
        QTest::newRow("duplicate id in one list") << QStringList { "set:r1" } << QStringList { "list:r1=A,r2=B,r1=A2" }
                                                  << 1 << 2 << 0 << QStringList { "r1", "r2" } << "r1";
        QTest::newRow("empty list drops the current room")
            << QStringList { "set:r1", "list:r1=A,r2=B" } << QStringList { "list:" } << 1 << 2 << 0 << QStringList()
            << QString();
        // Neither x nor y is in the list, so the current room is null before and after and there
        // is nothing to announce.
        QTest::newRow("switch between two unlisted ids")
            << QStringList { "list:r1=A", "set:x" } << QStringList { "set:y" } << 0 << 0 << 0 << QStringList { "r1" }
            << QString();
        // r2 and r1 stay where they are and r3 is appended, although the new list names r3 first.
        // That takes one insert and no removal.
        QTest::newRow("rooms keep the order of first appearance")
            << QStringList { "list:r2=B,r1=A" } << QStringList { "list:r3=C,r1=A,r2=B" } << 0 << 1 << 0
            << QStringList { "r2", "r1", "r3" } << QString();
        QTest::newRow("empty names are rooms too")
            << QStringList { "set:e" } << QStringList { "list:e=" } << 1 << 1 << 0 << QStringList { "e" } << "e";
    }
    void script()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, steps);
        QFETCH(int, roomChanged);
        QFETCH(int, rowSignals);
        QFETCH(int, nameChanged);
        QFETCH(QStringList, rows);
        QFETCH(QString, room);

        MeetingRoomModel model;
        // Attached while the model is empty, so it checks the setup steps as well as the counted
        // ones.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString& s : before)
            run(model, s);

        QSignalSpy changed(&model, &MeetingRoomModel::roomChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Renames of the rooms that existed before the steps.
        int names = 0;
        // Covers rooms present now; rooms created by the steps below are not connected.
        for (int r = 0; r < model.rowCount(); ++r) {
            connect(model.data(model.index(r), ItemModelBase::ObjectRole).value<MeetingRoom*>(),
                &MeetingRoom::nameChanged, this, [&names] { ++names; });
        }
        for (const QString& s : steps)
            run(model, s);
        QCOMPARE(changed.count(), roomChanged);
        QCOMPARE(inserted.count() + removed.count(), rowSignals);
        QCOMPARE(rowIds(model), rows);
        QCOMPARE(model.room() ? model.room()->id() : QString(), room);
        QCOMPARE(names, nameChanged);
        // Delivers the pending deletions of rooms this row dropped, so they do not linger into the
        // next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void duplicateIdIsUpdatedBySecondEntry()
    {
        MeetingRoomModel model;
        run(model, "list:r1=A,r2=B,r1=A2@h2");
        QCOMPARE(model.rowCount(), 2);
        // Row 0 is still r1: a repeated id keeps its first position and takes both name and host
        // from the later entry.
        auto* r1 = model.data(model.index(0), ItemModelBase::ObjectRole).value<MeetingRoom*>();
        QCOMPARE(r1->name(), QStringLiteral("A2"));
        QCOMPARE(r1->hostname(), QStringLiteral("h2"));
    }

    void renameSignalsAndLogs()
    {
        LogCapture& log = LogCapture::start();
        MeetingRoomModel model;
        model.setCurrentRoomId(QStringLiteral("r1"));
        run(model, "list:r1=Alpha@h1");
        MeetingRoom* room = model.room();
        QVERIFY(room);
        // QML may take ownership of a parentless object handed to it by a method call, and could
        // then collect it. Explicit C++ ownership prevents that, and the null parent means the
        // model has to delete its rooms itself.
        QCOMPARE(QQmlEngine::objectOwnership(room), QQmlEngine::CppOwnership);
        QCOMPARE(room->parent(), nullptr);
        QCOMPARE(log.withMessage("new meeting room created").front().field("obj"),
            QStringLiteral("MeetingRoom[id=r1, name=Alpha, hostname=h1]"));

        QStringList order;
        connect(room, &MeetingRoom::nameChanged, this, [&](const QString& n) { order << "name:" + n; });
        connect(room, &MeetingRoom::hostnameChanged, this, [&](const QString& h) { order << "host:" + h; });
        run(model, "list:r1=Beta@h2");
        QCOMPARE(order, QStringList({ "name:Beta", "host:h2" }));
        QCOMPARE(log.count("room name updated"), 1);
        QCOMPARE(log.count("room hostname updated"), 1);
        // The record shows the new name beside the old host h1, so the name is stored and logged
        // before the host is touched.
        QCOMPARE(log.withMessage("room name updated").front().field("obj"),
            QStringLiteral("MeetingRoom[id=r1, name=Beta, hostname=h1]"));
    }

    // A room's name is only shown: a huge one is cut on arrival and on update.
    void hugeRoomNameIsCut()
    {
        MeetingRoomModel model;
        const QString huge(1 << 20, QLatin1Char('r'));
        model.roomList({ MeetingRoomInfo(QStringLiteral("r1"), QStringLiteral("h1"), huge) });
        auto* room = model.data(model.index(0), ItemModelBase::ObjectRole).value<MeetingRoom*>();
        QCOMPARE(room->name().size(), kMaxShownTextLength);
        QCOMPARE(room->name(), huge.left(kMaxShownTextLength));
        QSignalSpy renamed(room, &MeetingRoom::nameChanged);
        // The names differ only beyond the cut. The comparison must use the shortened text, or
        // this update would signal a change nobody can see.
        model.roomList({ MeetingRoomInfo(QStringLiteral("r1"), QStringLiteral("h1"), huge + QStringLiteral("x")) });
        QCOMPARE(renamed.count(), 0);
        // This name differs from its first character, so it signals once and is cut on the update
        // path too.
        model.roomList({ MeetingRoomInfo(QStringLiteral("r1"), QStringLiteral("h1"), QString(1 << 20, 'q')) });
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(room->name().size(), kMaxShownTextLength);
    }

    void vanishedRoomsAreReleased()
    {
        MeetingRoomModel model;
        run(model, "list:r1=A,r2=B");
        QPointer<MeetingRoom> r2 = model.data(model.index(1), ItemModelBase::ObjectRole).value<MeetingRoom*>();
        run(model, "list:r1=A");
        // Removal from the list leaves the object alive until its deferred deletion is delivered,
        // so code still holding the pointer in the same call chain can finish.
        QVERIFY(r2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!r2);

        auto* owned = new MeetingRoomModel;
        run(*owned, "list:r1=A");
        QPointer<MeetingRoom> r1 = owned->data(owned->index(0), ItemModelBase::ObjectRole).value<MeetingRoom*>();
        delete owned;
        // No events are delivered here: destroying the model has to delete its remaining rooms at
        // once.
        QVERIFY(!r1);
    }
};

// Nothing here needs a GUI application. The moc include after this line is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMeetingRoomModel)
#include "test_meeting_room_model.moc"
