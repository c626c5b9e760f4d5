#include "../support/log_capture.h"
#include "grid/video_auto_grid.h"
#include "models/user.h"
#include "models/user_model.h"
#include "models/user_proxy_model.h"
#include "types/meta_types.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

// Qt's object hooks, the way its own tooling counts live objects: a leak of
// parentless objects (contexts) shows nowhere else.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

constexpr int kAddObjectHook = 3;
constexpr int kRemoveObjectHook = 4;
std::atomic<int> liveObjects { 0 };
void objectAdded(QObject*)
{
    ++liveObjects;
}
void objectRemoved(QObject*)
{
    --liveObjects;
}

UserInfo person(const QString& name, bool vip = false)
{
    UserInfo info;
    info.name = name;
    info.vip = vip;
    info.state = UserState::Connected;
    return info;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QRect geometryOf(const QQuickItem* item)
{
    return QRect(int(item->x()), int(item->y()), int(item->width()), int(item->height()));
}

const QByteArray kGrid = R"(
import QtQuick 2.0
import zediva 1.0
VideoAutoGrid {
    width: 1280
    height: 720
    delegate: Component { Item { property var u: model.user; property int idx: model.index } }
}
)";

// A grid whose tiles count how often they are moved or resized, with
// `model` (QML) as its model where one is given.
QByteArray countingGrid(const QByteArray& model = {})
{
    return R"(
import QtQuick 2.0
import zediva 1.0
VideoAutoGrid {
    width: 1280
    height: 720
)" + model
        + R"(
    delegate: Component {
        Item {
            property var u: model.user
            property int moves: 0
            onXChanged: ++moves
            onYChanged: ++moves
            onWidthChanged: ++moves
            onHeightChanged: ++moves
        }
    }
}
)";
}

// As the room view has it: a view of its own over the participants.
const QByteArray kRoomModel = R"(
    model: UserProxyModel {
        sourceModel: userModel
        sortType: UserProxyModel.SortName
        sortOrder: Qt.AscendingOrder
    }
)";

} // namespace

class TestVideoAutoGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<UserModel> users;
    std::unique_ptr<UserProxyModel> proxy;

    std::unique_ptr<VideoAutoGrid> makeGrid(const QByteArray& qml = kGrid)
    {
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/grid.qml")));
        std::unique_ptr<VideoAutoGrid> grid(qobject_cast<VideoAutoGrid*>(component.create()));
        if (!grid)
            qWarning() << component.errors();
        return grid;
    }

    QQuickItem* itemOf(VideoAutoGrid& grid, const QString& id) { return grid.itemFor(users->getUserById(id)); }

    QList<QQuickItem*> items(VideoAutoGrid& grid)
    {
        QList<QQuickItem*> out;
        const UserProxyModel* view = grid.model();
        for (int row = 0; row < view->rowCount(); ++row)
            out << grid.itemFor(qvariant_cast<User*>(view->data(view->index(row, 0))));
        return out;
    }

private slots:
    void initTestCase()
    {
        registerSharedMetaTypes();
        VideoAutoGrid::registerType();
        UserProxyModel::registerType();
    }

    void init()
    {
        engine = std::make_unique<QQmlEngine>();
        users = std::make_unique<UserModel>();
        proxy = std::make_unique<UserProxyModel>();
        proxy->setSourceModel(users.get());
    }

    void cleanup()
    {
        proxy.reset();
        users.reset();
        engine.reset();
        flushDeletes();
    }

    void nothingWithoutModelOrDelegate()
    {
        auto grid = makeGrid("import zediva 1.0\nVideoAutoGrid { width: 640; height: 480 }");
        QVERIFY(grid);
        users->userUpdate(QStringLiteral("a"), person(QStringLiteral("anna")), {});
        grid->setModel(proxy.get());
        users->userUpdate(QStringLiteral("b"), person(QStringLiteral("bob")), {});
        nextTurn();
        QVERIFY(grid->childItems().isEmpty());
    }

    // Each join adds exactly one item and keeps the others as they are.
    void joinsReuseItems()
    {
        auto grid = makeGrid();
        QVERIFY(grid);
        grid->setModel(proxy.get());
        QList<QQuickItem*> before;
        for (const QString name : { "dora", "bob", "carl", "anna", "eve" }) {
            users->userUpdate(name, person(name), {});
            nextTurn();
            const QList<QQuickItem*> now = items(*grid);
            QCOMPARE(now.size(), before.size() + 1);
            QCOMPARE(grid->childItems().size(), now.size());
            for (QQuickItem* item : before)
                QVERIFY(now.contains(item));
            QQuickItem* added = itemOf(*grid, name);
            QVERIFY(added && !before.contains(added));
            QCOMPARE(added->parentItem(), grid.get());
            QCOMPARE(QQmlEngine::objectOwnership(added), QQmlEngine::CppOwnership);
            QCOMPARE(added->property("u").value<User*>(), users->getUserById(name));
            QCOMPARE(added->property("idx").toInt(), rowOf(name));
            before = now;
        }
        expectPlacement(*grid, 0, 5);
        // "index" is the row at creation: dora came first and has moved since.
        QCOMPARE(itemOf(*grid, QStringLiteral("dora"))->property("idx").toInt(), 0);
        QCOMPARE(rowOf(QStringLiteral("dora")), 3);
    }

    void vipGetsTheBigTile()
    {
        auto grid = makeGrid();
        grid->setModel(proxy.get());
        for (const char* name : { "anna", "bob", "carl", "dora" })
            users->userUpdate(QString::fromLatin1(name), person(QString::fromLatin1(name)), {});
        nextTurn();
        QQuickItem* dora = itemOf(*grid, QStringLiteral("dora"));
        users->userUpdate(QStringLiteral("dora"), person(QStringLiteral("dora"), true), {});
        nextTurn();
        QCOMPARE(itemOf(*grid, QStringLiteral("dora")), dora);
        QCOMPARE(geometryOf(dora), QRect(2, 122, 635, 475));
        QCOMPARE(geometryOf(itemOf(*grid, QStringLiteral("anna"))), QRect(642, 122, 315, 235));
        QCOMPARE(geometryOf(itemOf(*grid, QStringLiteral("carl"))), QRect(642, 362, 315, 235));
        expectPlacement(*grid, 1, 3);
    }

    void vipsCountOnlyWhenSortedOnTop_data()
    {
        QTest::addColumn<bool>("vipsOnTop");
        QTest::addColumn<bool>("bigVips");
        QTest::addColumn<int>("bigTiles");
        QTest::newRow("both") << true << true << 2;
        QTest::newRow("no big tiles") << true << false << 0;
        QTest::newRow("vips not on top") << false << true << 0;
    }

    void vipsCountOnlyWhenSortedOnTop()
    {
        QFETCH(bool, vipsOnTop);
        QFETCH(bool, bigVips);
        QFETCH(int, bigTiles);
        auto grid = makeGrid();
        grid->setModel(proxy.get());
        proxy->setVipsAlwaysOnTop(vipsOnTop);
        for (int i = 0; i < 6; ++i)
            users->userUpdate(QString::number(i), person(QStringLiteral("p%1").arg(i), i % 3 == 0), {});
        grid->setBigVips(bigVips);
        nextTurn();
        expectPlacement(*grid, bigTiles, 6 - bigTiles, bigVips);
        QSet<QPair<int, int>> sizes;
        for (QQuickItem* item : items(*grid))
            sizes.insert({ int(item->width()), int(item->height()) });
        QCOMPARE(sizes.size(), bigTiles ? 2 : 1);
    }

    // The item goes while its row still exists; the rest move to the new cells.
    void leaving()
    {
        auto grid = makeGrid();
        grid->setModel(proxy.get());
        for (const char* name : { "anna", "bob", "carl" })
            users->userUpdate(QString::fromLatin1(name), person(QString::fromLatin1(name)), {});
        nextTurn();
        QQuickItem* bob = itemOf(*grid, QStringLiteral("bob"));
        QQuickItem* carl = itemOf(*grid, QStringLiteral("carl"));
        const QRect carlBefore = geometryOf(carl);
        QSignalSpy destroyed(bob, &QObject::destroyed);
        bool goneBeforeRow = false;
        const auto watch = connect(proxy.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&] { goneBeforeRow = !itemOf(*grid, QStringLiteral("bob")) && !bob->parentItem(); });
        users->userLeft(QStringLiteral("bob"));
        nextTurn();
        disconnect(watch);
        QVERIFY(goneBeforeRow);
        flushDeletes();
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(grid->childItems().size(), 2);
        QCOMPARE(itemOf(*grid, QStringLiteral("carl")), carl);
        QVERIFY(geometryOf(carl) != carlBefore);
        expectPlacement(*grid, 0, 2);

        users->clearUsers();
        flushDeletes();
        QVERIFY(grid->childItems().isEmpty());
    }

    // An empty room is nothing to lay out. A grid sized before anyone is
    // there, emptied by a leave or a room change and maybe resized while
    // empty, says nothing of an invalid number of users, and places whoever
    // comes next on the grid of its size then, even when the counts are the
    // same as before it emptied.
    void emptyRoomIsNotLaidOut_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("resized");
        QTest::newRow("left") << false << false;
        QTest::newRow("left, resized while empty") << false << true;
        QTest::newRow("cleared") << true << false;
        QTest::newRow("cleared, resized while empty") << true << true;
    }
    void emptyRoomIsNotLaidOut()
    {
        QFETCH(bool, cleared);
        QFETCH(bool, resized);
        LogCapture& log = LogCapture::start(flog::level::warning);
        auto grid = makeGrid();
        QVERIFY(grid);
        grid->setModel(proxy.get());
        QCOMPARE(grid->size(), QSizeF(1280, 720));
        users->userUpdate(QStringLiteral("anna"), person(QStringLiteral("anna")), {});
        nextTurn();
        expectPlacement(*grid, 0, 1);

        if (cleared)
            users->clearUsers();
        else
            users->userLeft(QStringLiteral("anna"));
        flushDeletes();
        QVERIFY(grid->childItems().isEmpty());
        if (resized)
            grid->setSize(QSizeF(640, 480));

        users->userUpdate(QStringLiteral("bob"), person(QStringLiteral("bob")), {});
        nextTurn();
        QVERIFY(itemOf(*grid, QStringLiteral("bob")));
        expectPlacement(*grid, 0, 1);
        users->userUpdate(QStringLiteral("carl"), person(QStringLiteral("carl")), {});
        nextTurn();
        expectPlacement(*grid, 0, 2);
        QCOMPARE(log.count("invalid number of users"), 0);
    }

    // A roster comes as one row after another, each of which changes every
    // tile's cell. What arrives together is laid out together: however many
    // join or leave at once, each tile is placed once for all of them, on
    // the grid of the room as it is after them.
    void burstLaysOutEachTileOnce_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("joining");
        QTest::addColumn<int>("leaving");
        QTest::addColumn<bool>("vips");
        QTest::newRow("12 join an empty room") << 0 << 12 << 0 << false;
        QTest::newRow("400 join an empty room") << 0 << 400 << 0 << false;
        QTest::newRow("400 join, some VIPs") << 0 << 400 << 0 << true;
        QTest::newRow("300 join 100") << 100 << 300 << 0 << true;
        QTest::newRow("300 of 400 leave") << 400 << 0 << 300 << true;
        QTest::newRow("200 join while 100 of 300 leave") << 300 << 200 << 100 << false;
    }
    void burstLaysOutEachTileOnce()
    {
        QFETCH(int, present);
        QFETCH(int, joining);
        QFETCH(int, leaving);
        QFETCH(bool, vips);
        auto grid = makeGrid(countingGrid());
        QVERIFY(grid);
        grid->setModel(proxy.get());
        const auto name = [](int n) { return QStringLiteral("p%1").arg(n, 4, 10, QLatin1Char('0')); };
        const auto join = [&](int n) { users->userUpdate(name(n), person(name(n), vips && n % 7 == 0), {}); };
        for (int n = 0; n < present; ++n)
            join(n);
        nextTurn();
        for (QQuickItem* item : items(*grid))
            item->setProperty("moves", 0);

        // Leaves and joins interleaved, as the event stream hands them on.
        for (int i = 0; i < std::max(joining, leaving); ++i) {
            if (i < leaving)
                users->userLeft(name(i * present / leaving));
            if (i < joining)
                join(present + i);
        }
        flushDeletes();
        nextTurn();

        const int people = present + joining - leaving;
        int vipCount = 0;
        for (int row = 0; row < proxy->rowCount(); ++row)
            vipCount += qvariant_cast<User*>(proxy->data(proxy->index(row, 0)))->vip();
        QCOMPARE(vipCount > 0, vips);
        expectPlacement(*grid, vipCount, people - vipCount);
        QCOMPARE(grid->childItems().size(), people);
        int mostMoves = 0;
        for (QQuickItem* item : items(*grid))
            mostMoves = std::max(mostMoves, item->property("moves").toInt());
        // x, y, width and height at most once each.
        QVERIFY2(mostMoves <= 4, qPrintable(QStringLiteral("a tile moved %1 times").arg(mostMoves)));
    }

    // The window may change size in the same pass as the roster comes, before
    // or after it, into an empty grid or one laid out already: the tiles end
    // up on the grid of the new size for all, and the grid never lays out
    // counts it has not taken yet.
    void resizeWithinABurst_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<bool>("resizeFirst");
        QTest::newRow("empty, resized, then a burst") << 0 << true;
        QTest::newRow("empty, a burst, then resized") << 0 << false;
        QTest::newRow("20 there, resized, then a burst") << 20 << true;
        QTest::newRow("20 there, a burst, then resized") << 20 << false;
    }
    void resizeWithinABurst()
    {
        QFETCH(int, present);
        QFETCH(bool, resizeFirst);
        LogCapture& log = LogCapture::start(flog::level::warning);
        auto grid = makeGrid();
        QVERIFY(grid);
        grid->setModel(proxy.get());
        const auto join = [&](int n) {
            users->userUpdate(QString::number(n), person(QStringLiteral("p%1").arg(n, 3, 10, QLatin1Char('0'))), {});
        };
        for (int n = 0; n < present; ++n)
            join(n);
        nextTurn();
        QCOMPARE(items(*grid).size(), present);

        if (resizeFirst)
            grid->setSize(QSizeF(900, 1000));
        for (int n = present; n < 120; ++n)
            join(n);
        if (!resizeFirst)
            grid->setSize(QSizeF(900, 1000));
        nextTurn();
        expectPlacement(*grid, 0, 120);
        QCOMPARE(grid->childItems().size(), 120);
        QCOMPARE(log.count("invalid number of users"), 0);
    }

    // The room view may be made before the roster comes or after it is in:
    // either way everyone gets a tile, placed once, on the grid of the room.
    void rosterBeforeOrAfterTheGrid_data()
    {
        QTest::addColumn<bool>("rosterFirst");
        QTest::newRow("grid first") << false;
        QTest::newRow("roster first") << true;
    }
    void rosterBeforeOrAfterTheGrid()
    {
        QFETCH(bool, rosterFirst);
        engine->rootContext()->setContextProperty(QStringLiteral("userModel"), users.get());
        const auto roster = [&] {
            for (int n = 0; n < 150; ++n)
                users->userUpdate(QString::number(n), person(QStringLiteral("p%1").arg(n), n % 10 == 0), {});
        };
        if (rosterFirst)
            roster();
        auto grid = makeGrid(countingGrid(kRoomModel));
        QVERIFY(grid);
        QVERIFY(grid->model());
        if (!rosterFirst)
            roster();
        nextTurn();

        expectPlacement(*grid, 15, 135);
        QCOMPARE(grid->childItems().size(), 150);
        for (QQuickItem* item : items(*grid))
            QVERIFY(item->property("moves").toInt() <= 4);
        grid.reset();
        engine->rootContext()->setContextProperty(QStringLiteral("userModel"), nullptr);
    }

    // A pure re-sort keeps every item where it is, stale cells included.
    void resortMovesNothing()
    {
        auto grid = makeGrid();
        grid->setModel(proxy.get());
        for (const char* name : { "anna", "bob", "carl" })
            users->userUpdate(QString::fromLatin1(name), person(QString::fromLatin1(name)), {});
        nextTurn();
        QQuickItem* anna = itemOf(*grid, QStringLiteral("anna"));
        const QRect before = geometryOf(anna);
        users->userUpdate(QStringLiteral("anna"), person(QStringLiteral("zoe")), {});
        nextTurn();
        QCOMPARE(rowOf(QStringLiteral("anna")), 2);
        QCOMPARE(geometryOf(anna), before);
    }

    void replacingDelegateOrModelRecreates()
    {
        auto grid = makeGrid();
        grid->setModel(proxy.get());
        for (const char* name : { "anna", "bob" })
            users->userUpdate(QString::fromLatin1(name), person(QString::fromLatin1(name)), {});
        nextTurn();
        QPointer<QQuickItem> old = itemOf(*grid, QStringLiteral("anna"));

        // Made in C++, so it has no creation context of its own.
        QQmlComponent rect(engine.get());
        rect.setData("import QtQuick 2.0\nRectangle { property var u: model.user }", QUrl());
        grid->setDelegate(&rect);
        flushDeletes();
        QVERIFY(old.isNull());
        QCOMPARE(grid->childItems().size(), 2);
        QVERIFY(itemOf(*grid, QStringLiteral("anna"))->inherits("QQuickRectangle"));
        QCOMPARE(itemOf(*grid, QStringLiteral("bob"))->property("u").value<User*>(),
            users->getUserById(QStringLiteral("bob")));

        // A new model empties the grid; placing waits for the model's next signal.
        UserModel others;
        for (const char* name : { "x", "y", "z" })
            others.userUpdate(QString::fromLatin1(name), person(QString::fromLatin1(name)), {});
        UserProxyModel otherProxy;
        otherProxy.setSourceModel(&others);
        grid->setModel(&otherProxy);
        flushDeletes();
        QVERIFY(grid->childItems().isEmpty());
        // A resize before then lays out three rows on two cells: the third gets the empty cell.
        grid->setWidth(1000);
        QCOMPARE(grid->childItems().size(), 3);
        QQuickItem* third = grid->itemFor(qvariant_cast<User*>(otherProxy.data(otherProxy.index(2, 0))));
        QCOMPARE(geometryOf(third), QRect());
        // The old model no longer reaches the grid.
        users->userUpdate(QStringLiteral("c"), person(QStringLiteral("carl")), {});
        nextTurn();
        QCOMPARE(grid->childItems().size(), 3);
        grid.reset();
        flushDeletes();
    }

    void destroyingTheGridDeletesItems()
    {
        auto grid = makeGrid();
        grid->setModel(proxy.get());
        users->userUpdate(QStringLiteral("a"), person(QStringLiteral("anna")), {});
        nextTurn();
        QPointer<QQuickItem> item = itemOf(*grid, QStringLiteral("a"));
        QVERIFY(item);
        grid.reset();
        flushDeletes();
        QVERIFY(item.isNull());
    }

    // A delegate that yields no item leaves no object behind, however often
    // the grid refreshes.
    void brokenDelegateLeaksNothing_data()
    {
        QTest::addColumn<QByteArray>("delegate");
        QTest::newRow("syntax error") << QByteArray("Item { width: }");
        QTest::newRow("not an item") << QByteArray("QtObject { property int n: 1 }");
    }

    void brokenDelegateLeaksNothing()
    {
        QFETCH(QByteArray, delegate);
        auto grid = makeGrid();
        QQmlComponent broken(engine.get());
        broken.setData("import QtQuick 2.0\n" + delegate, QUrl());
        grid->setDelegate(&broken);
        grid->setModel(proxy.get());
        users->userUpdate(QStringLiteral("a"), person(QStringLiteral("anna")), {});
        users->userUpdate(QStringLiteral("b"), person(QStringLiteral("bob")), {});
        nextTurn();
        flushDeletes();

        qtHookData[kAddObjectHook] = reinterpret_cast<quintptr>(&objectAdded);
        qtHookData[kRemoveObjectHook] = reinterpret_cast<quintptr>(&objectRemoved);
        liveObjects = 0;
        for (int width = 600; width < 640; ++width)
            grid->setWidth(width);
        flushDeletes();
        const int leaked = liveObjects;
        qtHookData[kAddObjectHook] = 0;
        qtHookData[kRemoveObjectHook] = 0;
        QCOMPARE(leaked, 0);
        QVERIFY(grid->childItems().isEmpty());
    }

private:
    // What the event loop does next: the grid lays out once for the rows
    // that changed before.
    static void nextTurn() { QCoreApplication::processEvents(); }

    int rowOf(const QString& id) const
    {
        for (int row = 0; row < proxy->rowCount(); ++row) {
            if (qvariant_cast<User*>(proxy->data(proxy->index(row, 0)))->id() == id)
                return row;
        }
        return -1;
    }

    // Row i sits on cell i of a grid logic fed the same counts.
    void expectPlacement(VideoAutoGrid& grid, int vips, int normal, bool bigVips = true)
    {
        GridLogic reference;
        reference.setItems(vips, normal, bigVips);
        reference.setCanvasSize(QSize(int(grid.width()), int(grid.height())));
        const QList<QQuickItem*> shown = items(grid);
        QCOMPARE(shown.size(), vips + normal);
        for (int row = 0; row < shown.size(); ++row) {
            const GridCell c = reference.cell(row);
            QCOMPARE(geometryOf(shown.at(row)), QRect(c.x, c.y, c.w, c.h));
        }
    }
};

QTEST_MAIN(TestVideoAutoGrid)
#include "test_video_auto_grid.moc"
