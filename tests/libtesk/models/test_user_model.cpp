/*
 * Feeds a participant model with updates, departures, mute changes and clearing, and checks the
 * rows, the signals and the lifetime of the participant objects that follow. Each test builds its
 * own model, while the log capture is shared and started afresh before every test. A participant
 * that leaves or is cleared drops out of the rows at once but is deleted by a deferred-delete
 * event, so lifetime checks look at a QPointer before and after those events are flushed. The last
 * test leaves participants aside and works on an ItemList through a minimal model.
 */
#include "../support/log_capture.h"
#include "models/item_list.h"
#include "models/media_stream.h"
#include "models/user.h"
#include "models/user_model.h"
#include "stream_script.h"
#include "types/meta_types.h"
#include "types/shown_text.h"

#include <QAbstractItemModelTester>
#include <QQmlEngine>
#include <QtTest>

namespace {

// Sets only the name and a connected state. Tests that need vip, initials or a city change the
// returned copy before they hand it to the model.
UserInfo named(const QString& name)
{
    UserInfo info;
    info.name = name;
    info.state = UserState::Connected;
    return info;
}

// A participant heard through an audio downstream is not muted from the start.
const char* const kHeard = "a:Audio/Down/1";

// Delivers the pending deleteLater() calls of this thread: a null receiver stands for every
// object, and the event type leaves other posted events queued. Without an event loop running,
// departed participants would stay alive until something like this is called.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The smallest model over an ItemList, to see its row notifications alone.
class Obj : public QObject { };
class ListModel : public ItemModelBase {
public:
    ListModel()
        : ItemModelBase(QStringLiteral("obj"))
        , items(this)
    {
    }
    // A valid parent means a row, and rows have no children. Answering 0 there keeps the model a
    // flat list, which the model tester checks.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : items.size();
    }
    QVariant data(const QModelIndex& index, int role) const override { return itemData(items, index, role); }
    // Public so that itemList() can add and remove entries directly and watch the notifications
    // they cause on the model.
    ItemList<Obj> items;
};

} // namespace

// Has to stand at global scope, outside the unnamed namespace, because the macro specializes a Qt
// template. It lets an Obj* be held by a QVariant and take part in the converter registered below.
Q_DECLARE_METATYPE(Obj*)

class TestUserModel : public QObject {
    Q_OBJECT

private slots:
    // Converters are registered for the whole process and Qt refuses a second one for the same
    // pair of types, so this runs once here and not in init().
    void initTestCase()
    {
        registerSharedMetaTypes();
        // Lets the model tester read the display role, which carries the row's object.
        QMetaType::registerConverter<User*, QString>([](User* u) { return u ? u->id() : QString(); });
        QMetaType::registerConverter<Obj*, QString>([](Obj* o) { return o ? o->objectName() : QString(); });
    }

    // Runs before every test and every data row. Tests that look for debug records start the
    // capture again at the lower level, since this one asks for warnings.
    void init() { LogCapture::start(flog::level::warning); }

    // Participants arrive as c, a, b; a is then updated and b leaves. Rows keep the order of
    // arrival and not the order of ids, so row 0 is c and row 1 is a, already under its new name.
    void modelTesterOverAScript()
    {
        UserModel model;
        // Attached before the first row exists, so it follows every notification of the script and
        // turns an inconsistent one into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.userUpdate(QStringLiteral("c"), named(QStringLiteral("Cleo")), streamList(kHeard));
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Ann")), {});
        model.userUpdate(QStringLiteral("b"), named(QStringLiteral("Bo")), streamList("v:Face/Down/1"));
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Anna")), streamList(kHeard));
        model.userLeft(QStringLiteral("b"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0), ItemModelBase::ObjectRole).value<User*>()->id(), QStringLiteral("c"));
        QCOMPARE(model.data(model.index(1), Qt::DisplayRole).value<User*>()->name(), QStringLiteral("Anna"));
        QVERIFY(!model.data(model.index(0), Qt::DecorationRole).isValid());
        // 257 is Qt::UserRole (256) plus one. The whole hash is compared, so the display role,
        // though data() answers it, must not be listed.
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray> { { 257, "user" } }));
        model.clearUsers();
        QCOMPARE(model.rowCount(), 0);
        // Clearing leaves the model usable, unlike shutdown(): a later update adds a row again.
        model.userUpdate(QStringLiteral("d"), named(QStringLiteral("Dee")), {});
        QCOMPARE(model.rowCount(), 1);
        flushDeferredDeletes();
    }

    void newParticipantSignals_data()
    {
        QTest::addColumn<QString>("streams");
        QTest::addColumn<QStringList>("expected");
        // Without an audio downstream the participant counts as muted, so the set changes from
        // empty to {n}, and that is announced last, after the row, the participant and the size.
        QTest::newRow("muted") << QString() << QStringList({ "rowsInserted", "userAdded", "sizeChanged", "muted:n" });
        QTest::newRow("heard") << QString(kHeard) << QStringList({ "rowsInserted", "userAdded", "sizeChanged" });
    }
    void newParticipantSignals()
    {
        QFETCH(QString, streams);
        QFETCH(QStringList, expected);
        QStringList order; // outlives the model, whose destructor still signals
        UserModel model;
        // On a mismatch QCOMPARE returns from the lambda only, so the test goes on and the entry
        // is then missing from the recorded order too.
        connect(&model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
            QCOMPARE(first, 0);
            QCOMPARE(last, 0);
            order << QStringLiteral("rowsInserted");
        });
        connect(&model, &UserModel::userAdded, this, [&](User* u) {
            QCOMPARE(u->id(), QStringLiteral("n"));
            order << QStringLiteral("userAdded");
        });
        connect(&model, &UserModel::sizeChanged, this, [&] { order << QStringLiteral("sizeChanged"); });
        connect(&model, &UserModel::mutedUsersChanged, this,
            [&](QSet<QString> ids) { order << QStringLiteral("muted:") + QStringList(ids.values()).join(','); });

        model.userUpdate(QStringLiteral("n"), named(QStringLiteral("New")), streamList(streams));
        QCOMPARE(order, expected);
        QCOMPARE(model.size(), 1);
        QVERIFY(model.getUserById(QStringLiteral("n")));
        // The model as parent deletes the participant along with itself, and C++ ownership keeps
        // the QML engine from collecting an object that QML has merely read.
        QCOMPARE(model.getUserById(QStringLiteral("n"))->parent(), &model);
        QCOMPARE(QQmlEngine::objectOwnership(model.getUserById(QStringLiteral("n"))), QQmlEngine::CppOwnership);
    }

    void laterUpdateChangesOnlyItsRow()
    {
        UserModel model;
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Ann")), {});
        model.userUpdate(QStringLiteral("b"), named(QStringLiteral("Bo")), {});
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy added(&model, &UserModel::userAdded);

        UserInfo renamed = named(QStringLiteral("Bob"));
        model.userUpdate(QStringLiteral("b"), renamed, streamList("v:Face/Down/1"));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(added.count(), 0);
        // The new name and the new video stream come in one update and give one dataChanged, for
        // row 1 alone and naming the object role alone.
        QCOMPARE(dataChanged.count(), 1);
        QCOMPARE(dataChanged.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(dataChanged.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(dataChanged.first().at(2).value<QVector<int>>(), QVector<int>({ 257 }));
        QCOMPARE(model.getUserById(QStringLiteral("b"))->videoMediaDownstream()->id(), QStringLiteral("v"));

        // Texts no row shows do not touch the rows.
        renamed.initials = QStringLiteral("BB");
        // The empty stream list also takes the video stream away here, so neither the initials nor
        // the loss of that stream counts as a change of the row.
        model.userUpdate(QStringLiteral("b"), renamed, {});
        QCOMPARE(dataChanged.count(), 1);
        renamed.vip = true;
        model.userUpdate(QStringLiteral("b"), renamed, {});
        QCOMPARE(dataChanged.count(), 2);
    }

    void clearing()
    {
        UserModel model;
        QSignalSpy size(&model, &UserModel::sizeChanged);
        QSignalSpy muted(&model, &UserModel::mutedUsersChanged);
        // Clearing an empty model still signals its size, but the mute set was empty and stays so,
        // which is not announced.
        model.clearUsers();
        QCOMPARE(size.count(), 1);
        QCOMPARE(muted.count(), 0);

        // b is added before a, so that the order by id in which removals are signalled below
        // differs from the order of the rows.
        model.userUpdate(QStringLiteral("b"), named(QStringLiteral("Bo")), {}); // muted
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Ann")), streamList(kHeard));
        QPointer<User> a = model.getUserById(QStringLiteral("a"));
        size.clear();
        muted.clear();
        QSignalSpy removed(&model, &UserModel::userRemoved);
        QSignalSpy rowsRemoved(&model, &QAbstractItemModel::rowsRemoved);
        model.clearUsers();
        // The rows go in one removal that spans both, while userRemoved comes once for each
        // participant.
        QCOMPARE(rowsRemoved.count(), 1);
        QCOMPARE(removed.count(), 2);
        // The spy holds plain pointers. Reading ids through them works only because deletion is
        // deferred, so these checks must come before the flush.
        QCOMPARE(removed.at(0).first().value<User*>()->id(), QStringLiteral("a")); // id order
        QCOMPARE(removed.at(1).first().value<User*>()->id(), QStringLiteral("b"));
        QCOMPARE(size.count(), 1);
        QCOMPARE(muted.count(), 1);
        QVERIFY(muted.first().first().value<QSet<QString>>().isEmpty());
        QVERIFY(model.mutedList().isEmpty());
        QVERIFY(!model.getUserById(QStringLiteral("a")));
        // Lookup by id already fails while the object still lives, so whoever received its pointer
        // in a signal can use it until the deferred delete runs.
        QVERIFY(a);
        flushDeferredDeletes();
        QVERIFY(!a);
    }

    void departure()
    {
        UserModel model;
        model.userUpdate(QStringLiteral("m"), named(QStringLiteral("Muted")), {});
        model.userUpdate(QStringLiteral("h"), named(QStringLiteral("Heard")), streamList(kHeard));
        QCOMPARE(model.mutedList(), QSet<QString>({ "m" }));
        QSignalSpy muted(&model, &UserModel::mutedUsersChanged);
        QSignalSpy removed(&model, &UserModel::userRemoved);
        QSignalSpy size(&model, &UserModel::sizeChanged);

        // An unknown id is ignored without a removal or size signal.
        model.userLeft(QStringLiteral("nobody"));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(size.count(), 0);

        model.userLeft(QStringLiteral("h"));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(size.count(), 1);
        // h was heard and so not in the mute set; its leaving does not change the set. The leaving
        // of m below turns {m} into an empty set and is announced.
        QCOMPARE(muted.count(), 0);

        QPointer<User> m = model.getUserById(QStringLiteral("m"));
        model.userLeft(QStringLiteral("m"));
        QCOMPARE(muted.count(), 1);
        QVERIFY(muted.first().first().value<QSet<QString>>().isEmpty());
        QCOMPARE(model.rowCount(), 0);
        flushDeferredDeletes();
        QVERIFY(!m);
    }

    // A participant is in the mute set while it is locally muted or has no audio downstream. The
    // set is announced when its content changes, not when the reason for it does.
    void muteListFollowsParticipants()
    {
        UserModel model;
        model.userUpdate(QStringLiteral("h"), named(QStringLiteral("Heard")), streamList(kHeard));
        QSignalSpy muted(&model, &UserModel::mutedUsersChanged);
        // The pointer stays good over the updates below, because an update with a known id changes
        // the existing object and does not replace it.
        User* h = model.getUserById(QStringLiteral("h"));
        h->setLocallyMuted(true);
        QCOMPARE(muted.count(), 1);
        QCOMPARE(muted.last().first().value<QSet<QString>>(), QSet<QString>({ "h" }));
        // The participant stays muted when its audio goes; the set does not change.
        model.userUpdate(QStringLiteral("h"), named(QStringLiteral("Heard")), {});
        QCOMPARE(muted.count(), 1);
        // Local muting ends, but there is no audio downstream at this point, so h stays in the
        // set. It leaves when the audio returns in the next update.
        h->setLocallyMuted(false);
        QCOMPARE(muted.count(), 1);
        model.userUpdate(QStringLiteral("h"), named(QStringLiteral("Heard")), streamList(kHeard));
        QCOMPARE(muted.count(), 2);
        QVERIFY(muted.last().first().value<QSet<QString>>().isEmpty());
    }

    // In a large room the mute set of a roster reaches the voice client as a
    // few whole sets, not once per participant: each announcement copies the
    // set the receiver keeps. Small rooms hear every change at once.
    void largeRosterMuteSetIsCoalesced()
    {
        UserModel model;
        QList<QSet<QString>> announced;
        connect(&model, &UserModel::mutedUsersChanged, this, [&](QSet<QString> ids) { announced << ids; });
        const int small = UserModel::kImmediateMuteSetSize;
        const int large = 3 * small;
        // No participant has audio, so each update grows the mute set by one. With a limit of 4,
        // for example, 12 participants would give sets of 1, 2, 3 and 4 at once, and then a single
        // one of 12 from the event loop.
        for (int i = 0; i < large; ++i)
            model.userUpdate(QString::number(i), named(QStringLiteral("P%1").arg(i)), {});
        QCOMPARE(announced.size(), small);
        QCOMPARE(announced.last().size(), small);
        // mutedList() is current even while the announcement waits; only the signal is held back.
        QCOMPARE(model.mutedList().size(), large);

        QTRY_COMPARE(announced.size(), small + 1);
        QCOMPARE(announced.last(), model.mutedList());
        // Waits for three coalescing intervals, so that a surplus announcement left on a timer
        // would show up in the count.
        QTest::qWait(3 * UserModel::kMuteSetCoalesceMs);
        QCOMPARE(announced.size(), small + 1);

        // One more change is announced as soon as the burst is over.
        model.userLeft(QStringLiteral("0"));
        // The set is still above the limit after one departure, so even a lone change waits for
        // the event loop.
        QCOMPARE(announced.size(), small + 1);
        QTRY_COMPARE(announced.size(), small + 2);
        QCOMPARE(announced.last().size(), large - 1);

        // Clearing while an announcement waits hands on the empty set at once, and nothing after it.
        model.userLeft(QStringLiteral("1"));
        model.clearUsers();
        // Goes up by one, not two: the empty set takes the place of the announcement that the
        // departure of participant 1 had left waiting.
        QCOMPARE(announced.size(), small + 3);
        QVERIFY(announced.last().isEmpty());
        QTest::qWait(3 * UserModel::kMuteSetCoalesceMs);
        QCOMPARE(announced.size(), small + 3);
        flushDeferredDeletes();
    }

    // Texts that are only shown are cut where they enter the model, so a
    // participant's huge name is held, drawn and logged only in part.
    void hugeTextsAreCut()
    {
        LogCapture& log = LogCapture::start(flog::level::debug);
        UserModel model;
        UserInfo info = named(QString(1 << 20, QLatin1Char('n')));
        // The emoji takes two UTF-16 units, so the text is one unit over the limit. A cut exactly
        // at the limit would keep half of the pair; the city is therefore expected to end one unit
        // earlier, with the last 'c'.
        info.city = QString(kMaxShownTextLength - 1, QLatin1Char('c'))
            + QString::fromUtf8("\xF0\x9F\x98\x80"); // a pair across the cut
        info.initials = QStringLiteral("AB");
        model.userUpdate(QStringLiteral("big"), info, {});
        User* user = model.getUserById(QStringLiteral("big"));
        QCOMPARE(user->name(), QString(kMaxShownTextLength, QLatin1Char('n')));
        QCOMPARE(user->city(), QString(kMaxShownTextLength - 1, QLatin1Char('c')));
        QCOMPARE(user->initials(), QStringLiteral("AB"));

        // A later update is cut the same way, and an equal cut changes nothing.
        QSignalSpy renamed(user, &User::nameChanged);
        // The name is over the limit again, but its cut form equals the one held, so the
        // comparison has to be made after the cut for nameChanged to stay silent.
        model.userUpdate(QStringLiteral("big"), info, {});
        QCOMPARE(renamed.count(), 0);
        info.name = QString(1 << 20, QLatin1Char('m'));
        model.userUpdate(QStringLiteral("big"), info, {});
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(user->name().size(), kMaxShownTextLength);

        QCOMPARE(log.count("created user"), 1);
        for (const auto& rec : log.records()) {
            // Twice the limit leaves room for fields that put other text around the cut name, such
            // as the User[id=...,name=...] form. The count above makes sure there is at least one
            // record to look at.
            for (const auto& f : rec.fields)
                QVERIFY2(f.valueRef().size() < 2 * kMaxShownTextLength, rec.message.c_str());
        }
    }

    void afterShutdownNoParticipantIsTouched()
    {
        LogCapture& log = LogCapture::start(flog::level::debug);
        UserModel model;
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Ann")), {});
        model.userUpdate(QStringLiteral("b"), named(QStringLiteral("Bo")), {});
        model.shutdown();
        // A second shutdown does nothing; the message is expected once.
        model.shutdown();
        QCOMPARE(log.count("UserModel shuting down"), 1);
        QVERIFY(log.withMessage("UserModel shuting down").front().field("obj").startsWith("UserModel(0x"));

        QSignalSpy added(&model, &UserModel::userAdded);
        // After shutdown neither a new participant nor an update to a known one gets in, so the
        // rows stay at two and a keeps its name. Leaving and clearing still work, which lets the
        // remaining participants be released.
        model.userUpdate(QStringLiteral("c"), named(QStringLiteral("Cleo")), {});
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Renamed")), {});
        QCOMPARE(added.count(), 0);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.getUserById(QStringLiteral("a"))->name(), QStringLiteral("Ann"));

        model.userLeft(QStringLiteral("a"));
        QCOMPARE(model.rowCount(), 1);
        model.clearUsers();
        QCOMPARE(model.rowCount(), 0);
        flushDeferredDeletes();
    }

    void permissionRequestsGoThroughTheModel()
    {
        // init() has started a capture already; starting it again gives the reference through
        // which the warnings are read.
        LogCapture& log = LogCapture::start(flog::level::warning);
        UserModel model;
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Ann")), {});
        QPointer<User> a = model.getUserById(QStringLiteral("a"));
        QSignalSpy modify(&model, &UserModel::modifyUserPermissionFlag);

        // The participant's setter comes out as a request signal of the model, carrying the id,
        // the kind of permission and the wanted value.
        a->setCanScreenshare(true);
        QCOMPARE(modify.count(), 1);
        QCOMPARE(modify.first().at(0).toString(), QStringLiteral("a"));
        QCOMPARE(modify.first().at(1).value<UserPermissionType>(), UserPermissionType::Screenshare);
        QCOMPARE(modify.first().at(2).toBool(), true);

        // A participant that left but is not deleted yet asks nothing of the service.
        model.userLeft(QStringLiteral("a"));
        QVERIFY(a);
        // a is out of the model but alive until the flush, so the call is still possible. The
        // model no longer knows the participant, logs a warning and sends no request, which is why
        // the count stays at 1.
        a->setVip(true);
        QCOMPARE(modify.count(), 1);
        const auto warnings = log.withMessage("user object is no longer valid");
        QCOMPARE(int(warnings.size()), 1);
        QCOMPARE(warnings.front().field("user"), QStringLiteral("User[id=a,name=Ann,flags=-----]"));
        QCOMPARE(warnings.front().field("permType"), QStringLiteral("Vip"));
        QCOMPARE(warnings.front().field("permValue"), QStringLiteral("1"));
        flushDeferredDeletes();
    }

    void talkStates()
    {
        LogCapture& log = LogCapture::start(flog::level::warning);
        UserModel model;
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Ann")), {});
        QSignalSpy talking(model.getUserById(QStringLiteral("a")), &User::talkingChanged);
        model.userTalking(QStringLiteral("a"), true);
        // Repeating the same state is not signalled again.
        model.userTalking(QStringLiteral("a"), true);
        QCOMPARE(talking.count(), 1);
        QVERIFY(model.getUserById(QStringLiteral("a"))->talking());

        // A talk state for an unknown id adds nobody; it ends in a warning that names the id and
        // the state.
        model.userTalking(QStringLiteral("ghost"), true);
        const auto warnings = log.withMessage("user not found in user model");
        QCOMPARE(int(warnings.size()), 1);
        QCOMPARE(warnings.front().field("userId"), QStringLiteral("ghost"));
        QCOMPARE(warnings.front().field("talking"), QStringLiteral("1"));
    }

    void staleIndexGivesANullParticipant()
    {
        UserModel model;
        model.userUpdate(QStringLiteral("a"), named(QStringLiteral("Ann")), {});
        model.userUpdate(QStringLiteral("b"), named(QStringLiteral("Bo")), {});
        // A plain QModelIndex is not adjusted when rows go, so it still says row 1 after the model
        // has shrunk to row 0 alone.
        const QModelIndex stale = model.index(1);
        model.userLeft(QStringLiteral("b"));
        const QVariant v = model.data(stale, ItemModelBase::ObjectRole);
        // For a row that is gone the variant is valid and holds a null User*, so a reader gets the
        // expected type. An invalid index gives an invalid variant instead.
        QVERIFY(v.isValid());
        QCOMPARE(v.value<User*>(), nullptr);
        QVERIFY(!model.data(QModelIndex(), ItemModelBase::ObjectRole).isValid());
        flushDeferredDeletes();
    }

    void destroyingTheModelDeletesParticipantsAtOnce()
    {
        // On the heap, so that the test decides when the destructor runs and can look at the
        // result afterwards.
        auto* model = new UserModel;
        model->userUpdate(QStringLiteral("a"), named(QStringLiteral("Ann")), {});
        QPointer<User> a = model->getUserById(QStringLiteral("a"));
        int sizeSignals = 0;
        int rowsRemoved = 0;
        connect(model, &UserModel::sizeChanged, this, [&] { ++sizeSignals; });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [&] { ++rowsRemoved; });
        delete model;
        // No flush comes before this check: unlike userLeft() and clearUsers(), the destructor
        // deletes the participants directly and does not rely on an event loop that may have
        // ended.
        QVERIFY(!a);
        // Connected after the participant was added, so the one signal counted comes from the
        // destructor. The counters are declared outside the model's lifetime and can still be
        // written then.
        QCOMPARE(sizeSignals, 1);
        QCOMPARE(rowsRemoved, 1);
    }

    void itemList()
    {
        ListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Declared after the model and so destroyed before it. The takeAll() calls at the end
        // leave no pointer to them in the list.
        Obj x, y, z;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(model.items.add(QStringLiteral("y"), &y));
        QVERIFY(model.items.add(QStringLiteral("x"), &x));
        // An id already in use is refused: x stays in place under it, and no insertion is
        // signalled, so the count remains 2.
        QVERIFY(!model.items.add(QStringLiteral("x"), &z));
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(model.items.get(QStringLiteral("x")), &x);
        QCOMPARE(model.items.rowOf(QStringLiteral("x")), 1);
        QCOMPARE(model.items.rowOf(QStringLiteral("nope")), -1);
        // Ids come back sorted, although y is row 0 and x is row 1.
        QCOMPARE(model.items.ids(), QList<QString>({ "x", "y" }));

        QCOMPARE(model.items.remove(QStringLiteral("nope")), nullptr);
        QCOMPARE(removed.count(), 0);
        QVERIFY(model.items.add(QStringLiteral("z"), &z));
        QCOMPARE(model.items.remove(QStringLiteral("x")), &x);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.last().at(1).toInt(), 1);
        // z was row 2 behind y and x. Removing row 1 moves it up, so the rows looked up by id have
        // to follow each removal.
        QCOMPARE(model.items.rowOf(QStringLiteral("z")), 1);

        // The objects come back in row order, and one notification covers rows 0 to 1. A second
        // call finds the list empty and signals nothing.
        QCOMPARE(model.items.takeAll(), QList<Obj*>({ &y, &z }));
        QCOMPARE(removed.count(), 2);
        QCOMPARE(removed.last().at(1).toInt(), 0);
        QCOMPARE(removed.last().at(2).toInt(), 1);
        QVERIFY(model.items.takeAll().isEmpty());
        QCOMPARE(removed.count(), 2);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed, while timers and posted events
// still work.
QTEST_GUILESS_MAIN(TestUserModel)
#include "test_user_model.moc"
