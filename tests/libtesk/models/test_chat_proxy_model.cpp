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
        QMetaType::registerConverter<ChatMsg*, QString>([](ChatMsg* m) { return m ? m->id() : QString(); });
    }

    void init() { log = &LogCapture::start(flog::level::warning); }

    void grouping_data()
    {
        QTest::addColumn<QString>("arrivals");
        QTest::addColumn<QString>("flags");
        QTest::newRow("a new run after more than five minutes") << "A 10:00:00.000,A 10:04:00.000,A 10:09:01.000"
                                                                << "TF,FT,TT";
        QTest::newRow("one run") << "A 10:00:00.000,A 10:04:00.000,A 10:09:00.000"
                                 << "TF,FF,FT";
        QTest::newRow("exactly five minutes") << "A 10:00:00.000,A 10:05:00.000"
                                              << "TF,FT";
        QTest::newRow("one millisecond more") << "A 10:00:00.000,A 10:05:00.001"
                                              << "TT,TT";
        QTest::newRow("different senders") << "A 10:00:00.000,B 10:00:01.000"
                                           << "TT,TT";
        QTest::newRow("another sender between a run") << "A 10:00:00.000,A 10:02:00.000,B 10:01:00.000"
                                                      << "TT,TT,TT";
        QTest::newRow("older message arriving late") << "A 10:04:00.000,A 10:00:00.000"
                                                     << "FT,TF";
        QTest::newRow("runs of two senders")
            << "A 10:00:00.000,A 10:00:30.000,B 10:01:00.000,B 10:01:30.000,A 10:02:00.000"
            << "TF,FT,TF,FT,TT";
    }

    void grouping()
    {
        QFETCH(QString, arrivals);
        QFETCH(QString, flags);
        ChatModel chat(nullptr);
        ChatProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&chat);
        for (const ChatMsgInfo& info : script(arrivals))
            chat.addChatMsg(info);
        QCOMPARE(flagsByArrival(proxy), flags);
        QCOMPARE(proxy.size(), arrivals.count(QLatin1Char(',')) + 1);
        QVERIFY(log->records().empty());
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
            spies << new QSignalSpy(msg, &ChatMsg::firstChanged) << new QSignalSpy(msg, &ChatMsg::lastChanged);
        }
        QSignalSpy size(&proxy, &ChatProxyModel::sizeChanged);
        chat.clearMsgs();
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

        source.removeRow(1);
        QCOMPARE(flagsByArrival(proxy), QStringLiteral("TF,FT"));
        source.removeRow(0);
        QCOMPARE(flagsByArrival(proxy), QStringLiteral("TT"));
    }

    void rowsWithoutMessage()
    {
        QStandardItemModel source;
        source.appendRow(new QStandardItem(QStringLiteral("no message")));
        ChatMsg msg(QStringLiteral("A"), QString(), script(QStringLiteral("A 10:00:00.000")).first());
        auto* item = new QStandardItem;
        item->setData(QVariant::fromValue(&msg), Qt::DisplayRole);
        source.appendRow(item);
        ChatProxyModel proxy;
        proxy.setSourceModel(&source);
        QCOMPARE(proxy.rowCount(), 2);
        const int left = int(log->withMessage("leftChat is not ChatMsg or null").size());
        const int right = int(log->withMessage("rightChat is not ChatMsg or null").size());
        QVERIFY(left + right >= 1);
        QCOMPARE(log->records().front().fieldNames(), QStringList { "obj" });
    }
};

QTEST_GUILESS_MAIN(TestChatProxyModel)
#include "test_chat_proxy_model.moc"
