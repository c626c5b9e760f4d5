/*
 * Checks how UserProxyModel orders, filters and counts the participants of a UserModel. A small
 * fixed table is turned into UserInfo values and fed to the source model through userUpdate, and
 * the visible rows are read back as one string of ids, so a whole order is compared at once. Most
 * of the tests then change a proxy setting or a participant and compare that string again. The
 * remaining tests cover the property signals and the errors logged for rows that hold no
 * participant. Each test builds its own models; the log pointer is the one thing the fixture keeps
 * between them.
 */
#include "../support/log_capture.h"
#include "models/user.h"
#include "models/user_model.h"
#include "models/user_proxy_model.h"
#include "stream/stream_manager.h"
#include "types/meta_types.h"

#include <QAbstractItemModelTester>
#include <QMetaProperty>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// One participant in plain text. The position in the table below matters too: it is the order of
// arrival, and some tests pick a person by index, such as kPeople[2] for "c" and kPeople[3] for
// "d". The subroom pointer must not be null, since infoOf reads its first character.
struct Person {
    const char* id;
    const char* name;
    const char* city;
    const char* flags; // v vip, a admin, s self
    const char* subroom;
};

// Names and cities in one case keep the order the same under every collation.
const Person kPeople[] = {
    { "a", "anna", "berlin", "va", "room-1" },
    { "b", "bob", "hamburg", "s", "" },
    { "c", "carl", "", "", "room-1" },
    { "d", "dora", "koeln", "a", "" },
    { "e", "", "ulm", "", "" },
    { "f", "eve", "berlin", "v", "" },
};

// Builds the info that userUpdate takes. For "a", the flags "va" set vip and admin and leave self
// false. Tests also call this to get a fresh copy of a table entry, change one field and send it
// as an update.
UserInfo infoOf(const Person& p)
{
    UserInfo info;
    info.name = QString::fromUtf8(p.name);
    info.city = QString::fromUtf8(p.city);
    const QByteArray flags(p.flags);
    info.vip = flags.contains('v');
    info.admin = flags.contains('a');
    info.self = flags.contains('s');
    // Empty text in the table stands for the lobby, which has an id of its own. This lets the
    // filter tests tell "no sub-room filter" from "lobby only".
    info.subroomId = *p.subroom ? QString::fromUtf8(p.subroom) : User::lobbyId();
    info.state = UserState::Connected;
    return info;
}

// Adds the participants in table order and without streams. The city rows of the sorting test
// depend on this order, because "a" and "f" share a city.
void fill(UserModel& model)
{
    for (const Person& p : kPeople)
        model.userUpdate(QString::fromUtf8(p.id), infoOf(p), {});
}

// Joins the ids from the top row down. Ids in these tests have one character, so "af" means "a"
// above "f", and the length equals the row count. The cast gives null for a row that holds no
// User, and the result is used at once, so call this only on a proxy whose rows are participants.
QString ids(const QAbstractItemModel& proxy)
{
    QString out;
    for (int row = 0; row < proxy.rowCount(); ++row)
        out += qvariant_cast<User*>(proxy.data(proxy.index(row, 0)))->id();
    return out;
}

// The participant announces a shared screen and takes its relay downstream; only
// the downstream's presence counts here, so nothing needs to answer at its address.
void giveScreenDownstream(UserModel& users, const char* id)
{
    for (const Person& p : kPeople) {
        // The QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (QByteArray(p.id) != id)
            continue;
        // Sends the unchanged table entry again, now with one screen stream marked as downstream,
        // so the stream is the only difference from what fill sent.
        users.userUpdate(QString::fromUtf8(p.id), infoOf(p),
            { MediaStreamInfo(QStringLiteral("scr"), QUrl(QStringLiteral("x://127.0.0.1:1/scr")),
                StreamType::VideoScreen, StreamDir::Downstream, true) });
    }
    // No event loop runs inside a test function, so queued events are delivered here, before the
    // caller looks at the result.
    QCoreApplication::sendPostedEvents();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with a matching _data function runs once for
// each row of that function. The column names there must match the QFETCH names in the test, and
// so must the types.
class TestUserProxyModel : public QObject {
    Q_OBJECT

    LogCapture* log = nullptr;

private slots:
    void initTestCase()
    {
        // This runs once, ahead of the tests, which suits the converter: Qt accepts only one for a
        // given pair of types. It turns a User pointer held in a QVariant into the participant's
        // id, and a null pointer into an empty string.
        registerSharedMetaTypes();
        UserProxyModel::registerType();
        QMetaType::registerConverter<User*, QString>([](User* u) { return u ? u->id() : QString(); });
    }

    // Runs before each test function and again before each data row, so log is set by the time a
    // test reads it. The tests compare exact record counts, so records of an earlier row must not
    // show up in a later one.
    void init() { log = &LogCapture::start(flog::level::warning); }

    void sorting_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("sortType");
        QTest::addColumn<bool>("selfOnTop");
        QTest::addColumn<bool>("vipsOnTop");
        QTest::addColumn<QString>("expected");
        // Two VIPs by name; the empty name first among the rest.
        QTest::newRow("defaults") << int(Qt::AscendingOrder) << 0 << false << true << "afebcd";
        // Descending turns the order inside each group but not the groups themselves: eve and anna
        // stay above dora, carl, bob and the empty name.
        QTest::newRow("descending keeps vips on top") << int(Qt::DescendingOrder) << 0 << false << true << "fadcbe";
        // With both settings on, the VIPs come first, then self ("b"), then the others by name.
        QTest::newRow("vip before self") << int(Qt::AscendingOrder) << 0 << true << true << "afbecd";
        QTest::newRow("self descending") << int(Qt::DescendingOrder) << 0 << true << true << "fabdce";
        QTest::newRow("self without vips") << int(Qt::AscendingOrder) << 0 << true << false << "beacdf";
        // Equal cities keep the order of arrival.
        QTest::newRow("city") << int(Qt::AscendingOrder) << 1 << false << true << "afcbde";
        // "a" stays ahead of "f" although the order is descending, because equal cities are not
        // swapped. Carl's empty city moves from first to last among those who are not VIPs.
        QTest::newRow("city descending") << int(Qt::DescendingOrder) << 1 << false << true << "afedbc";
        QTest::newRow("city without vips") << int(Qt::AscendingOrder) << 1 << false << false << "cafbde";
    }

    void sorting()
    {
        QFETCH(int, order);
        QFETCH(int, sortType);
        QFETCH(bool, selfOnTop);
        QFETCH(bool, vipsOnTop);
        QFETCH(QString, expected);

        UserModel users;
        fill(users);
        UserProxyModel proxy;
        // The tester watches the proxy's signals and structure and reports a breach as a test
        // failure. It is created before the source is set, so that step and each later change are
        // checked too.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&users);
        proxy.setSortOrder(Qt::SortOrder(order));
        proxy.setSortType(UserProxyModel::SortType(sortType));
        proxy.setSelfAlwaysOnTop(selfOnTop);
        proxy.setVipsAlwaysOnTop(vipsOnTop);
        QCOMPARE(ids(proxy), expected);

        // The same order builds up when the participants arrive one by one.
        UserModel later;
        UserProxyModel incremental;
        // Here the settings come first and the source is still empty, so each arrival has to be
        // inserted at its sorted place. Above, the filled model was sorted again after each
        // setting.
        incremental.setSortOrder(Qt::SortOrder(order));
        incremental.setSortType(UserProxyModel::SortType(sortType));
        incremental.setSelfAlwaysOnTop(selfOnTop);
        incremental.setVipsAlwaysOnTop(vipsOnTop);
        incremental.setSourceModel(&later);
        fill(later);
        QCOMPARE(ids(incremental), expected);
        QVERIFY(log->records().empty());
    }

    // The collation is the user's locale: under C.UTF-8 capitals sort apart
    // from lower case, and the umlaut after every ASCII letter.
    void localeOfTheComparison()
    {
        // Ids are given in the order zoe, Ärni, Adam. Code point order is Adam, zoe, Ärni, which
        // gives "312"; a German collation would put Ärni second and give "321". The test therefore
        // depends on the locale it runs under.
        UserModel users;
        users.userUpdate(QStringLiteral("1"), infoOf({ "1", "zoe", "", "", "" }), {});
        users.userUpdate(QStringLiteral("2"), infoOf({ "2", "\xc3\x84rni", "", "", "" }), {});
        users.userUpdate(QStringLiteral("3"), infoOf({ "3", "Adam", "", "", "" }), {});
        UserProxyModel proxy;
        proxy.setSourceModel(&users);
        QCOMPARE(ids(proxy), QStringLiteral("312"));
    }

    void resortsOnChanges()
    {
        UserModel users;
        fill(users);
        UserProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&users);
        // As a VIP, dora moves between anna and eve, which turns "afebcd" into "adfebc". Renamed
        // to zelda, she falls behind eve but stays in the VIP group.
        UserInfo dora = infoOf(kPeople[3]);
        dora.vip = true;
        users.userUpdate(QStringLiteral("d"), dora, {});
        QCOMPARE(ids(proxy), QStringLiteral("adfebc"));
        dora.name = QStringLiteral("zelda");
        users.userUpdate(QStringLiteral("d"), dora, {});
        QCOMPARE(ids(proxy), QStringLiteral("afdebc"));
        users.userLeft(QStringLiteral("a"));
        // Aaron is no VIP, so he lands below eve and zelda, after the empty name and before bob.
        users.userUpdate(QStringLiteral("g"), infoOf({ "g", "aaron", "", "", "" }), {});
        QCOMPARE(ids(proxy), QStringLiteral("fdegbc"));
        users.clearUsers();
        QCOMPARE(proxy.rowCount(), 0);
        // Carries out deletions queued with deleteLater while the proxy and its tester still
        // exist, so a problem they cause shows up inside this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void filtering_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<bool>("combined");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("subroom");
        QTest::addColumn<QString>("expected");
        // The value 255 lets participants without any flag through, such as "e". It is the value
        // of FilterNone.
        QTest::newRow("no filter") << 255u << false << ""
                                   << ""
                                   << "afebcd";
        QTest::newRow("vip") << 1u << false << ""
                             << ""
                             << "af";
        QTest::newRow("vip or admin") << 3u << false << ""
                                      << ""
                                      << "afd";
        QTest::newRow("vip and admin") << 3u << true << ""
                                       << ""
                                       << "a";
        // With no bit asked for, "any of them" can't be met and nobody shows, while "all of them"
        // is met by everybody, as the next row expects.
        QTest::newRow("no bit, any") << 0u << false << ""
                                     << ""
                                     << "";
        QTest::newRow("no bit, all") << 0u << true << ""
                                     << ""
                                     << "afebcd";
        QTest::newRow("unknown bit") << 8u << false << ""
                                     << ""
                                     << "";
        QTest::newRow("screen") << 4u << false << ""
                                << ""
                                << "c";
        QTest::newRow("vip or screen") << 5u << false << ""
                                       << ""
                                       << "afc";
        // Case and extra spaces don't matter, and each word may match in a different field: "ber"
        // is found in berlin and "ann" in anna. Eve also lives in berlin but has no "ann", so she
        // is left out.
        QTest::newRow("words in name and city") << 255u << false << "  BER  ann "
                                                << ""
                                                << "a";
        QTest::newRow("a word in neither") << 255u << false << "ber xyz"
                                           << ""
                                           << "";
        QTest::newRow("one word, city") << 255u << false << "Berlin"
                                        << ""
                                        << "af";
        QTest::newRow("sub-room") << 255u << false << ""
                                  << "room-1"
                                  << "ac";
        QTest::newRow("sub-room is case-sensitive") << 255u << false << ""
                                                    << "ROOM-1"
                                                    << "";
        QTest::newRow("lobby") << 255u << false << "" << User::lobbyId() << "febd";
        // The rules are joined by "and". Dora is an admin with an "a" in her name but is in the
        // lobby, and carl is in room-1 but is no admin, so only anna is left.
        QTest::newRow("all rules") << 2u << false << "a"
                                   << "room-1"
                                   << "a";
    }

    void filtering()
    {
        QFETCH(uint, flags);
        QFETCH(bool, combined);
        QFETCH(QString, text);
        QFETCH(QString, subroom);
        QFETCH(QString, expected);

        // Declared before the models, so it exists when the stream is handed over and is destroyed
        // after them.
        StreamManager streams;
        UserModel users;
        fill(users);
        giveScreenDownstream(users, "c");
        // Makes sure the downstream is there first, so that a failing screen row points to the
        // filter and not to the setup.
        QVERIFY(users.getUserById(QStringLiteral("c"))->screenMarlixDownstream());
        UserProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&users);
        proxy.setFilterFlags(flags);
        proxy.setCombinedFlags(combined);
        proxy.setFilterString(text);
        proxy.setFilterSubroomId(subroom);
        QCOMPARE(ids(proxy), expected);
        QCOMPARE(proxy.size(), expected.size());
    }

    void filterWords()
    {
        UserProxyModel proxy;
        proxy.setFilterString(QStringLiteral("  BER  ann "));
        QCOMPARE(proxy.filterWords(), QStringList({ "ber", "ann" }));
    }

    // A filter change re-filters at once, and rows follow participant changes.
    void filterFollowsChanges()
    {
        UserModel users;
        fill(users);
        UserProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&users);
        proxy.setFilterFlags(UserProxyModel::VIP);
        QCOMPARE(ids(proxy), QStringLiteral("af"));
        UserInfo carl = infoOf(kPeople[2]);
        carl.vip = true;
        users.userUpdate(QStringLiteral("c"), carl, {});
        QCOMPARE(ids(proxy), QStringLiteral("acf"));
        // The new text works together with the VIP filter still in place. Anna matches through
        // berlin and eve through her name, while carl has no "e" and drops out. Lifting the flags
        // then adds dora, who matches through koeln.
        proxy.setFilterString(QStringLiteral("e"));
        QCOMPARE(ids(proxy), QStringLiteral("af"));
        proxy.setFilterFlags(UserProxyModel::FilterNone);
        QCOMPARE(ids(proxy), QStringLiteral("afd"));
    }

    // A row shows as soon as its participant takes a screen downstream.
    void screenFilterFollowsTheDownstream()
    {
        StreamManager streams;
        UserModel users;
        fill(users);
        UserProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&users);
        proxy.setFilterFlags(UserProxyModel::ScreenDownstreamEnabled);
        QCOMPARE(ids(proxy), QString());
        giveScreenDownstream(users, "c");
        QCOMPARE(ids(proxy), QStringLiteral("c"));
        // An update with an empty stream list takes the screen away again. The queued events must
        // be delivered before the row can be expected to be gone.
        users.userUpdate(QStringLiteral("c"), infoOf(kPeople[2]), {});
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ids(proxy), QString());
    }

    // A view made over a filled model knows its size without waiting for a row change.
    void sizeFollowsEveryCountChange()
    {
        UserModel users;
        fill(users);
        UserProxyModel proxy;
        QSignalSpy size(&proxy, &UserProxyModel::sizeChanged);
        proxy.setSourceModel(&users);
        // Setting a source or a filter may signal more than once, so only a minimum is asked for.
        // A single arrival, further down, must signal exactly once.
        QVERIFY(size.count() >= 1);
        QCOMPARE(proxy.size(), 6);
        size.clear();
        users.userUpdate(QStringLiteral("x"), infoOf({ "x", "xaver", "", "", "" }), {});
        QCOMPARE(size.count(), 1);
        QCOMPARE(proxy.size(), 7);
        size.clear();
        proxy.setFilterFlags(UserProxyModel::VIP);
        QVERIFY(size.count() >= 1);
        QCOMPARE(proxy.size(), 2);
    }

    void setters_data()
    {
        // Each value must differ from the property's default, or the first set would emit nothing
        // and the test would fail. That is why vipsAlwaysOnTop is set to false here, while the
        // others are switched on or filled.
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("sortType") << QByteArray("sortType") << QVariant::fromValue(UserProxyModel::SortCity);
        QTest::newRow("filterString") << QByteArray("filterString") << QVariant(QStringLiteral("x y"));
        QTest::newRow("filterSubroomId") << QByteArray("filterSubroomId") << QVariant(QStringLiteral("r"));
        QTest::newRow("filterFlags") << QByteArray("filterFlags") << QVariant(3u);
        QTest::newRow("combinedFlags") << QByteArray("combinedFlags") << QVariant(true);
        QTest::newRow("selfAlwaysOnTop") << QByteArray("selfAlwaysOnTop") << QVariant(true);
        QTest::newRow("vipsAlwaysOnTop") << QByteArray("vipsAlwaysOnTop") << QVariant(false);
    }

    void setters()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        UserProxyModel proxy;
        // The signal is taken from the property itself, so this also checks that the property
        // names the right one. It can't serve sortOrder, which has no notify signal and gets its
        // own test below.
        const QMetaProperty meta = proxy.metaObject()->property(proxy.metaObject()->indexOfProperty(property));
        QSignalSpy spy(&proxy, meta.notifySignal());
        QVERIFY(proxy.setProperty(property, value));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first(), value);
        // Setting the same value again must succeed without a second signal.
        QVERIFY(proxy.setProperty(property, value));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(proxy.property(property), value);
    }

    void sortOrderSignalsWithoutNotifyProperty()
    {
        UserProxyModel proxy;
        QVERIFY(!proxy.metaObject()->property(proxy.metaObject()->indexOfProperty("sortOrder")).hasNotifySignal());
        QSignalSpy spy(&proxy, &UserProxyModel::sortOrderChanged);
        // Ascending is already the default, so this must stay silent; only the real change below
        // may signal.
        proxy.setSortOrder(Qt::AscendingOrder);
        QCOMPARE(spy.count(), 0);
        proxy.setSortOrder(Qt::DescendingOrder);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().value<Qt::SortOrder>(), Qt::DescendingOrder);
        QVERIFY(proxy.dynamicSortFilter());
    }

    void rowsThatAreNoParticipant_data()
    {
        QTest::addColumn<bool>("object");
        QTest::addColumn<QString>("error");
        QTest::newRow("text") << false << "casting user UserModel data to QObject failed";
        QTest::newRow("other object") << true << "casting QObject to User failed";
    }

    void rowsThatAreNoParticipant()
    {
        QFETCH(bool, object);
        QFETCH(QString, error);
        QStandardItemModel source;
        QObject plain;
        for (int i = 0; i < 2; ++i) {
            auto* item = new QStandardItem;
            // The role is named because setData would otherwise store under a user role, while the
            // display role is where participants are read from. The model takes ownership of each
            // appended item.
            if (object)
                item->setData(QVariant::fromValue(&plain), Qt::DisplayRole);
            else
                item->setData(QStringLiteral("row"), Qt::DisplayRole);
            source.appendRow(item);
        }
        UserProxyModel proxy;
        proxy.setSourceModel(&source);
        QCOMPARE(proxy.rowCount(), 0);
        const auto records = log->withMessage(error.toStdString());
        // One record for each of the two rejected rows. This check also guards the front() calls
        // below, since a failed comparison leaves the test function.
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records.front().level, int(flog::level::error));
        QCOMPARE(records.front().fieldNames(), QStringList { "obj" });
    }
};

// A core application is enough here: the tests use models and posted events but no window.
QTEST_GUILESS_MAIN(TestUserProxyModel)
#include "test_user_proxy_model.moc"
