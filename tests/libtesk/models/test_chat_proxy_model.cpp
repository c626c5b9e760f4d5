/*
 * Checks how a chat proxy model orders messages newest first and marks where each run of messages
 * from one sender begins and ends. Text scripts are turned into message infos and fed through a
 * chat model, or a plain item model when a test must remove a chosen row, and the results are read
 * back from the proxy's rows. In most tests the proxy gets its source before messages are added,
 * because grouping follows insertions and removals. Signal spies check how many notifications a
 * change causes, and a log capture checks for warnings.
 */
#include "../support/log_capture.h"
#include "models/chat_model.h"
#include "models/chat_msg.h"
#include "models/chat_proxy_model.h"
#include "types/meta_types.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// "A 10:00:00.000,B 10:01:00.000": sender and time of each message in order of arrival.
QList<ChatMsgInfo> script(const QString& text)
{
    // Ids count up from 0 in script order, so a message's id records its arrival position even
    // after the proxy has sorted it elsewhere. An item needs exactly one space between sender and
    // time, and no space after the comma, since a leading space would shift the parts.
    QList<ChatMsgInfo> out;
    int n = 0;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList parts = item.split(QLatin1Char(' '));
        const QTime time = QTime::fromString(parts.at(1), QStringLiteral("HH:mm:ss.zzz"));
        out << ChatMsgInfo(QString::number(n++), parts.at(0), QStringLiteral("hello"),
            QDateTime(QDate(2026, 3, 2), time, Qt::UTC), {});
    }
    return out;
}

QString flag(bool v)
{
    return v ? QStringLiteral("T") : QStringLiteral("F");
}

// (first, last) of each message, in order of arrival.
QString flagsByArrival(const QAbstractItemModel& proxy)
{
    // The integer key undoes the proxy's sorting: QMap iterates in ascending key order, so values
    // come out by arrival, with 10 after 9. Ids must therefore be numeric and unique; non-numeric
    // ones would all become 0 and overwrite each other.
    QMap<int, QString> byId;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        auto* msg = qvariant_cast<ChatMsg*>(proxy.data(proxy.index(row, 0)));
        byId.insert(msg->id().toInt(), flag(msg->first()) + flag(msg->last()));
    }
    return QStringList(byId.values()).join(QLatin1Char(','));
}

} // namespace

class TestChatProxyModel : public QObject {
    Q_OBJECT

    LogCapture* log = nullptr;

private slots:
    void initTestCase()
    {
        registerSharedMetaTypes();
        // Lets a QVariant holding a ChatMsg* convert to a string, yielding the message id, or an
        // empty string for a null pointer.
        QMetaType::registerConverter<ChatMsg*, QString>([](ChatMsg* m) { return m ? m->id() : QString(); });
    }

    // Qt Test calls this before each test function and each data row, so records checked by a test
    // come from a capture started for it.
    void init() { log = &LogCapture::start(flog::level::warning); }

    // Each case twice: the messages arriving one by one, and together as one
    // insertion.
    void grouping_data()
    {
        QTest::addColumn<QString>("arrivals");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("together");
        // Each flag pair is (first, last), listed by arrival. In the first case the gaps are 4:00
        // and 5:01, so the third message breaks off: TF, FT, TT. A gap is measured between
        // neighbours, not from the start of the run: 10:00, 10:04 and 10:09 stay together although
        // they span nine minutes.
        const QList<QPair<const char*, QPair<QString, QString>>> cases {
            { "a new run after more than five minutes",
                { "A 10:00:00.000,A 10:04:00.000,A 10:09:01.000", "TF,FT,TT" } },
            { "one run", { "A 10:00:00.000,A 10:04:00.000,A 10:09:00.000", "TF,FF,FT" } },
            { "exactly five minutes", { "A 10:00:00.000,A 10:05:00.000", "TF,FT" } },
            { "one millisecond more", { "A 10:00:00.000,A 10:05:00.001", "TT,TT" } },
            { "different senders", { "A 10:00:00.000,B 10:00:01.000", "TT,TT" } },
            { "another sender between a run", { "A 10:00:00.000,A 10:02:00.000,B 10:01:00.000", "TT,TT,TT" } },
            { "older message arriving late", { "A 10:04:00.000,A 10:00:00.000", "FT,TF" } },
            { "runs of two senders",
                { "A 10:00:00.000,A 10:00:30.000,B 10:01:00.000,B 10:01:30.000,A 10:02:00.000", "TF,FT,TF,FT,TT" } },
        };
        for (const auto& c : cases) {
            QTest::addRow("%s, one by one", c.first) << c.second.first << c.second.second << false;
            QTest::addRow("%s, together", c.first) << c.second.first << c.second.second << true;
        }
    }

    void grouping()
    {
        QFETCH(QString, arrivals);
        QFETCH(QString, flags);
        QFETCH(bool, together);
        ChatModel chat(nullptr);
        ChatProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The source is attached while still empty, so that the messages reach the proxy as
        // insertions; rows already present would not be grouped.
        proxy.setSourceModel(&chat);
        if (together) {
            chat.addChatMsgs(script(arrivals));
        } else {
            for (const ChatMsgInfo& info : script(arrivals))
                chat.addChatMsg(info);
        }
        QCOMPARE(flagsByArrival(proxy), flags);
        // Commas separate messages, so their count plus one is the number sent.
        QCOMPARE(proxy.size(), arrivals.count(QLatin1Char(',')) + 1);
        QVERIFY(log->records().empty());
    }

    // A block of messages newer than the shown ones enters the view as one
    // block of rows at the top, grouped with the run it continues.
    void newerBlockIsOneInsertion()
    {
        ChatModel chat(nullptr);
        ChatProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&chat);
        chat.addChatMsgs(script(QStringLiteral("A 10:00:00.000,A 10:00:01.000")));
        // Both spies start after the first two messages are in, so they count only what the block
        // causes.
        QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);
        QSignalSpy size(&proxy, &ChatProxyModel::sizeChanged);
        QList<ChatMsgInfo> block;
        for (int i = 0; i < 500; ++i) {
            // The block starts 59 seconds after the last shown message, within the five minutes,
            // so its 250 messages from A continue that run. The sender change at i = 250 starts
            // the second one.
            block << ChatMsgInfo(QStringLiteral("b%1").arg(i), i < 250 ? QStringLiteral("A") : QStringLiteral("B"),
                QStringLiteral("hello"), QDateTime(QDate(2026, 3, 2), QTime(10, 1), Qt::UTC).addMSecs(i), {});
        }
        chat.addChatMsgs(block);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 499);
        QCOMPARE(size.count(), 1);
        QString shown;
        // The highest row is the oldest message, so walking down to row 0 reads the chat in time
        // order. A bracket opens at each first and closes at each last, so a run split in two
        // would show as an extra pair.
        for (int row = proxy.rowCount() - 1; row >= 0; --row) {
            auto* msg = qvariant_cast<ChatMsg*>(proxy.data(proxy.index(row, 0)));
            if (msg->first())
                shown += QLatin1Char('[') + msg->fromUserId();
            if (msg->last())
                shown += QLatin1Char(']');
        }
        // Oldest first: one run of A (the two shown and 250 new), one of B.
        QCOMPARE(shown, QStringLiteral("[A][B]"));
    }

    // At the chat's bound the oldest messages go; the oldest left opens its run.
    void droppingTheOldestRegroups()
    {
        ChatModel chat(nullptr);
        ChatProxyModel proxy;
        proxy.setSourceModel(&chat);
        QList<ChatMsgInfo> full;
        for (int i = 0; i < ChatModel::kMaxMsgs; ++i) {
            full << ChatMsgInfo(QString::number(i), QStringLiteral("A"), QStringLiteral("hello"),
                QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).addMSecs(i), {});
        }
        chat.addChatMsgs(full);
        // Two messages will be added to a full chat, pushing out the two oldest, at the last two
        // rows. The third from the end is the one that becomes the oldest; until then it sits
        // inside the run.
        auto* oldestLeft = qvariant_cast<ChatMsg*>(proxy.data(proxy.index(proxy.rowCount() - 3, 0)));
        QVERIFY(!oldestLeft->first());
        QSignalSpy removed(&proxy, &QAbstractItemModel::rowsRemoved);
        chat.addChatMsgs({ ChatMsgInfo(QStringLiteral("new1"), QStringLiteral("A"), QStringLiteral("hello"),
                               QDateTime(QDate(2026, 3, 2), QTime(10, 1), Qt::UTC), {}),
            ChatMsgInfo(QStringLiteral("new2"), QStringLiteral("A"), QStringLiteral("hello"),
                QDateTime(QDate(2026, 3, 2), QTime(10, 1), Qt::UTC), {}) });
        QCOMPARE(removed.count(), 1);
        QCOMPARE(proxy.rowCount(), ChatModel::kMaxMsgs);
        QCOMPARE(qvariant_cast<ChatMsg*>(proxy.data(proxy.index(proxy.rowCount() - 1, 0))), oldestLeft);
        QVERIFY(oldestLeft->first());
        // No event loop runs here, so pending deleteLater() calls are carried out by hand, after
        // the last use of the message pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void newestFirst()
    {
        ChatModel chat(nullptr);
        ChatProxyModel proxy;
        proxy.setSourceModel(&chat);
        for (const ChatMsgInfo& info : script(QStringLiteral("A 10:01:00.000,B 10:03:00.000,A 10:02:00.000")))
            chat.addChatMsg(info);
        QStringList order;
        for (int row = 0; row < proxy.rowCount(); ++row)
            order << qvariant_cast<ChatMsg*>(proxy.data(proxy.index(row, 0)))->id();
        // By time the arrivals are 10:01 (0), 10:03 (1) and 10:02 (2), hence 1, 2, 0 from newest
        // to oldest.
        QCOMPARE(order, QStringList({ "1", "2", "0" }));
    }

    void clearingChangesNoFlags()
    {
        ChatModel chat(nullptr);
        ChatProxyModel proxy;
        proxy.setSourceModel(&chat);
        for (const ChatMsgInfo& info : script(QStringLiteral("A 10:00:00.000,A 10:01:00.000,B 10:02:00.000")))
            chat.addChatMsg(info);
        QList<QSignalSpy*> spies;
        for (int row = 0; row < proxy.rowCount(); ++row) {
            auto* msg = qvariant_cast<ChatMsg*>(proxy.data(proxy.index(row, 0)));
            // QSignalSpy cannot be copied, so the list holds heap pointers, released by qDeleteAll
            // below.
            spies << new QSignalSpy(msg, &ChatMsg::firstChanged) << new QSignalSpy(msg, &ChatMsg::lastChanged);
        }
        QSignalSpy size(&proxy, &ChatProxyModel::sizeChanged);
        chat.clearMsgs();
        // The counts are read before deferred deletions are delivered; clearing must not regroup
        // messages that are on their way out.
        for (QSignalSpy* spy : spies)
            QCOMPARE(spy->count(), 0);
        qDeleteAll(spies);
        QCOMPARE(size.count(), 1);
        QCOMPARE(proxy.size(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The two messages that become neighbours when a row goes are regrouped.
    void removalJoinsNeighbours()
    {
        // A plain item model allows removing a row from the middle, which is needed to make two
        // separated messages adjacent.
        QStandardItemModel source;
        QList<ChatMsg*> msgs;
        for (const ChatMsgInfo& info : script(QStringLiteral("A 10:00:00.000,B 10:01:00.000,A 10:02:00.000"))) {
            msgs << new ChatMsg(info.sender, QString(), info, &source);
            auto* item = new QStandardItem;
            item->setData(QVariant::fromValue(msgs.last()), Qt::DisplayRole);
            source.appendRow(item);
        }
        ChatProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy size(&proxy, &ChatProxyModel::sizeChanged);
        proxy.setSourceModel(&source);
        QCOMPARE(proxy.size(), 3);
        QVERIFY(size.count() >= 1);
        // Rows present when the source is set are not regrouped: every message stands alone.
        QCOMPARE(flagsByArrival(proxy), QStringLiteral("TT,TT,TT"));

        // Source rows keep arrival order, so row 1 is B. The two A messages left are two minutes
        // apart and join into one run; removing the older one then leaves a single message that is
        // both first and last.
        source.removeRow(1);
        QCOMPARE(flagsByArrival(proxy), QStringLiteral("TF,FT"));
        source.removeRow(0);
        QCOMPARE(flagsByArrival(proxy), QStringLiteral("TT"));
    }

    void rowsWithoutMessage()
    {
        QStandardItemModel source;
        source.appendRow(new QStandardItem(QStringLiteral("no message")));
        // Declared before the proxy, so the message outlives it: locals are destroyed in reverse
        // order.
        ChatMsg msg(QStringLiteral("A"), QString(), script(QStringLiteral("A 10:00:00.000")).first());
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(&msg), Qt::DisplayRole);
        source.appendRow(item);
        ChatProxyModel proxy;
        proxy.setSourceModel(&source);
        QCOMPARE(proxy.rowCount(), 2);
        const int left = int(log->withMessage("leftChat is not ChatMsg or null").size());
        const int right = int(log->withMessage("rightChat is not ChatMsg or null").size());
        // Which side of the comparison gets the row without a message depends on the sort, so a
        // warning for either side is accepted. The row itself stays in the view, as the count of 2
        // shows.
        QVERIFY(left + right >= 1);
        QCOMPARE(log->records().front().fieldNames(), QStringList { "obj" });
    }
};

// Creates a QCoreApplication rather than a GUI one, so the tests need no display. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestChatProxyModel)
#include "test_chat_proxy_model.moc"
