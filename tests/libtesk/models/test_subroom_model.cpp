/*
 * Checks SubroomModel: how it creates, updates and deletes Subroom rows, and how it works out
 * whether the local user may join a room. Data enters through subroomUpdate(), which adds a row
 * for a new id and updates the existing object for a known one, and through setSelfUserId(), which
 * reaches rooms already present as well as later ones. The join rule is tested as a table over
 * both orders of these calls. The other tests count row, size and property signals and follow
 * deleted rooms to their release.
 */
#include "../support/log_capture.h"
#include "models/subroom.h"
#include "models/subroom_model.h"
#include "models/user.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// The owner is fixed, so an update built here cannot cause an owner change. An empty allowed list
// means the room is open to everyone.
SubroomInfo room(const QString& id, const QStringList& allowed, const QString& name = QStringLiteral("Room"))
{
    return SubroomInfo { id, name, QStringLiteral("owner"), allowed };
}

} // namespace

class TestSubroomModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Lets a QVariant holding a subroom convert to its id; a null pointer gives an empty
        // string.
        QMetaType::registerConverter<Subroom*, QString>([](Subroom* s) { return s ? s->id() : QString(); });
    }

    // Each row: the allowed list at creation, the local id (set before or
    // after creation), an update of the list; the join state after each step
    // and how often it was announced.
    void joinRule_data()
    {
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<bool>("selfFirst");
        QTest::addColumn<QStringList>("updated");
        QTest::addColumn<QString>("states"); // created, local id known, after the update
        QTest::addColumn<int>("announced");
        // With an empty list the local id does not matter, so the room is joinable even before the
        // id is known and nothing is announced.
        QTest::newRow("open room, id later") << QStringList() << false << QStringList() << "TTT" << 0;
        QTest::newRow("open room, id known") << QStringList() << true << QStringList() << "TTT" << 0;
        // Learning the id changes nothing because "me" is not listed; the update that lists it
        // turns F into T, which is the one announcement.
        QTest::newRow("others only, then me too")
            << QStringList { "x", "y" } << false << QStringList { "x", "me" } << "FFT" << 1;
        // The list stays the same here. The flip from F to T comes from the id arriving, which
        // must make existing rooms work out their state again.
        QTest::newRow("listed, id later") << QStringList { "me" } << false << QStringList { "me" } << "FTT" << 1;
        QTest::newRow("listed, id known at creation")
            << QStringList { "me" } << true << QStringList { "me" } << "TTT" << 0;
        // Losing the place in the list is announced just like gaining it.
        QTest::newRow("struck off") << QStringList { "me" } << true << QStringList { "x" } << "TTF" << 1;
        // Ids are compared exactly: "ME" does not admit "me".
        QTest::newRow("case matters") << QStringList { "ME" } << true << QStringList { "ME" } << "FFF" << 0;
    }

    void joinRule()
    {
        QFETCH(QStringList, allowed);
        QFETCH(bool, selfFirst);
        QFETCH(QStringList, updated);
        QFETCH(QString, states);
        QFETCH(int, announced);

        SubroomModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Here the id is known before the room exists, so the model has to hand it to the room on
        // creation.
        if (selfFirst)
            model.setSelfUserId(QStringLiteral("me"));
        model.subroomUpdate(room(QStringLiteral("r"), allowed));
        Subroom* subroom = model.subroom(QStringLiteral("r"));
        QVERIFY(subroom);
        // Attached after creation, so the initial state is not counted, only later flips.
        QSignalSpy spy(subroom, &Subroom::allowedToJoinChanged);
        QString seen = subroom->allowedToJoin() ? QStringLiteral("T") : QStringLiteral("F");
        // Also runs when the id was set above; the same id again must not announce anything.
        model.setSelfUserId(QStringLiteral("me"));
        QCOMPARE(subroom->selfUserId(), QStringLiteral("me"));
        seen += subroom->allowedToJoin() ? QStringLiteral("T") : QStringLiteral("F");
        model.subroomUpdate(room(QStringLiteral("r"), updated));
        seen += subroom->allowedToJoin() ? QStringLiteral("T") : QStringLiteral("F");
        QCOMPARE(seen, states);
        QCOMPARE(spy.count(), announced);
    }

    void updatesSignalTheRow()
    {
        SubroomModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy size(&model, &SubroomModel::sizeChanged);
        model.subroomUpdate(room(QStringLiteral("r1"), {}));
        model.subroomUpdate(room(QStringLiteral("r2"), {}));
        // One size signal for each new id; the updates further down must not add to it.
        QCOMPARE(size.count(), 2);
        QCOMPARE(model.rowCount(), 2);
        auto* second = qvariant_cast<Subroom*>(model.data(model.index(1), ItemModelBase::ObjectRole));
        QCOMPARE(second->id(), QStringLiteral("r2"));
        QCOMPARE(second->parent(), &model);
        QCOMPARE(model.roleNames().value(ItemModelBase::ObjectRole), QByteArray("subroom"));
        QCOMPARE(model.lobbyId(), User::lobbyId());

        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy name(second, &Subroom::nameChanged);
        QSignalSpy owner(second, &Subroom::ownerIdChanged);
        // Only the name differs from what r2 holds, so the name signal fires and the owner signal
        // does not.
        model.subroomUpdate(room(QStringLiteral("r2"), {}, QStringLiteral("Kitchen")));
        QCOMPARE(name.count(), 1);
        QCOMPARE(owner.count(), 0);
        QCOMPARE(second->name(), QStringLiteral("Kitchen"));
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.first().at(0).toModelIndex().row(), 1);
        // dataChanged carries the top left index first and the roles third. The row holds one
        // object, so its role is the one reported.
        QCOMPARE(data.first().at(2).value<QVector<int>>(), QVector<int> { ItemModelBase::ObjectRole });
        // An identical update is silent: the dataChanged count stays at 1.
        model.subroomUpdate(room(QStringLiteral("r2"), {}, QStringLiteral("Kitchen")));
        QCOMPARE(data.count(), 1);
        QCOMPARE(size.count(), 2);
    }

    void deleting()
    {
        auto& log = LogCapture::start(flog::level::debug);
        SubroomModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const char* id : { "r1", "r2", "r3" })
            model.subroomUpdate(room(QString::fromLatin1(id), {}));
        QPointer<Subroom> first = model.subroom(QStringLiteral("r1"));
        QSignalSpy size(&model, &SubroomModel::sizeChanged);

        // An id that is not in the model is ignored, without a size signal.
        model.subroomDelete(QStringLiteral("nope"));
        QCOMPARE(size.count(), 0);
        model.subroomDelete(QStringLiteral("r1"));
        QCOMPARE(size.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        // Retries while processing events, which gives the deferred deletion a chance to run; the
        // object need not be gone right after subroomDelete().
        QTRY_VERIFY(first.isNull());

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.deleteAllSubrooms();
        // The two remaining rows leave in a single removal and bring one size signal, raising that
        // count from 1 to 2.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(size.count(), 2);
        QCOMPARE(model.rowCount(), 0);
        const auto records = log.withMessage("deleting subroom");
        QCOMPARE(records.size(), size_t(2));
        // The first record names r2, so the earlier deletion of r1 is not among these two; they
        // come from deleteAllSubrooms().
        QCOMPARE(records.front().fieldNames(), QStringList({ "obj", "subroom" }));
        QCOMPARE(records.front().field("subroom"), QStringLiteral("Subroom[id=r2,name=Room]"));
        // Delivers the deletions still pending for the rooms just removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_GUILESS_MAIN(TestSubroomModel)
#include "test_subroom_model.moc"
