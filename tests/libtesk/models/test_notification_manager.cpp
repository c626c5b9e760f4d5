/*
 * Checks that NotificationManager turns a notify() call into a row with its own NotificationInfo,
 * and that the row goes away at the right moment. Three endings are covered: the context dies, the
 * message itself is deleted, or the manager is destroyed. In the first the row leaves at once
 * while the object waits for deferred deletion, so the test delivers those events by hand. Where a
 * context lives on the stack beside a stack manager, it is declared after it and therefore ends
 * first.
 */
#include "../support/log_capture.h"
#include "models/notification_context.h"
#include "models/notification_info.h"
#include "models/notification_manager.h"

#include <QAbstractItemModelTester>
#include <QQmlEngine>
#include <QtTest>

namespace {

// The manager is the parent of the returned object, so the pointer must not be used after the
// manager, or the message itself, has been deleted.
NotificationInfo* row(const NotificationManager& model, int r)
{
    return model.data(model.index(r), ItemModelBase::ObjectRole).value<NotificationInfo*>();
}

} // namespace

class TestNotificationManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QMetaType::registerConverter<NotificationInfo*, QString>(
            [](NotificationInfo* n) { return n ? n->title() : QString(); });
    }

    // Qt Test runs init() before each test function and each data row, so every one begins with a
    // newly started capture.
    void init() { LogCapture::start(flog::level::warning); }

    void identicalCallsGiveTwoMessages()
    {
        NotificationManager manager(false);
        QAbstractItemModelTester tester(&manager, QAbstractItemModelTester::FailureReportingMode::QtTest);
        NotificationContext context;
        QSignalSpy received(&manager, &NotificationManager::notificationReceived);
        manager.notify(&context, NotificationInfo::Priority_High, QStringLiteral("Camera"), QStringLiteral("gone"));
        // Same context, priority, title and text as the call before: equal messages are not
        // merged, and each gets an id of its own.
        manager.notify(&context, NotificationInfo::Priority_High, QStringLiteral("Camera"), QStringLiteral("gone"));

        QCOMPARE(manager.rowCount(), 2);
        QCOMPARE(received.count(), 2);
        // The signal must carry the very object that the new row returns, not a copy of it.
        QCOMPARE(received.at(1).first().value<NotificationInfo*>(), row(manager, 1));
        // 257 is Qt::UserRole + 1, since Qt::UserRole is 256. Comparing the whole hash also shows
        // that no other role is published.
        QCOMPARE(manager.roleNames(), (QHash<int, QByteArray> { { 257, "notification" } }));
        // Matches a random (version 4) UUID in braces and lower case: the third group starts with
        // 4 and the fourth with 8, 9, a or b.
        const QRegularExpression uuid(
            QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}$"));
        for (int r = 0; r < 2; ++r) {
            NotificationInfo* n = row(manager, r);
            QVERIFY2(uuid.match(n->id()).hasMatch(), qPrintable(n->id()));
            QCOMPARE(n->context(), &context);
            QCOMPARE(n->title(), QStringLiteral("Camera"));
            QCOMPARE(n->message(), QStringLiteral("gone"));
            QCOMPARE(n->priority(), int(NotificationInfo::Priority_High));
            QCOMPARE(n->parent(), &manager);
            QCOMPARE(QQmlEngine::objectOwnership(n), QQmlEngine::CppOwnership);
        }
        QVERIFY(row(manager, 0)->id() != row(manager, 1)->id());
    }

    void priorityNumbersAreKept()
    {
        NotificationManager manager(false);
        NotificationContext context;
        // Priorities are stored as plain integers without clamping, so 17 and -1 must come back
        // unchanged.
        manager.notify(&context, 17, QStringLiteral("t"), QStringLiteral("m"));
        manager.notify(&context, -1, QStringLiteral("t"), QStringLiteral("m"));
        QCOMPARE(row(manager, 0)->priority(), 17);
        QCOMPARE(row(manager, 1)->priority(), -1);
    }

    void nullContextIsIgnored()
    {
        NotificationManager manager(false);
        QSignalSpy received(&manager, &NotificationManager::notificationReceived);
        manager.notify(nullptr, 2, QStringLiteral("t"), QStringLiteral("m"));
        QCOMPARE(manager.rowCount(), 0);
        QCOMPARE(received.count(), 0);
    }

    void timeText_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        // Twelve-hour text with a two-digit hour: 13:05 becomes "01:05 pm". Hour 0 and hour 12
        // both show as 12, told apart by am and pm.
        QTest::newRow("afternoon") << QTime(13, 5) << "01:05 pm";
        QTest::newRow("morning") << QTime(9, 30) << "09:30 am";
        QTest::newRow("midnight") << QTime(0, 0) << "12:00 am";
        QTest::newRow("noon") << QTime(12, 59) << "12:59 pm";
    }
    void timeText()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        NotificationManager manager(false);
        // Replaces the real clock so the text is predictable. The lambda holds its own copy of the
        // time, and the date has no effect on the expected text.
        manager.setClock([time] { return QDateTime(QDate(2024, 1, 2), time); });
        NotificationContext context;
        manager.notify(&context, 2, QStringLiteral("t"), QStringLiteral("m"));
        QCOMPARE(row(manager, 0)->timestamp(), text);
    }

    void messagesEndWithTheirContext()
    {
        LogCapture& log = LogCapture::start(flog::level::warning);
        NotificationManager manager(false);
        QAbstractItemModelTester tester(&manager, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // On the heap so that it can be deleted in mid-test. Its messages take rows 0 and 2 with a
        // foreign one between them, so the removal cannot be a single block.
        auto* going = new NotificationContext;
        NotificationContext staying;
        manager.notify(going, 2, QStringLiteral("a"), QString());
        manager.notify(&staying, 2, QStringLiteral("b"), QString());
        manager.notify(going, 2, QStringLiteral("c"), QString());
        // Taken before the deletion, since row numbers shift once rows go.
        QPointer<NotificationInfo> a = row(manager, 0);
        QPointer<NotificationInfo> c = row(manager, 2);
        QSignalSpy contextChanged(a.data(), &NotificationInfo::contextChanged);
        // Whoever reads a removed row still finds a whole message.
        connect(
            &manager, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&](const QModelIndex&, int first, int last) {
                // Runs while the rows are still in the model, so their objects must still be
                // readable. A failing QVERIFY leaves just this lambda, but the failure is recorded
                // for the test.
                for (int r = first; r <= last; ++r)
                    QVERIFY(!row(manager, r)->title().isEmpty());
            });

        delete going;
        QCOMPARE(contextChanged.count(), 1);
        QVERIFY(a);
        // The message outlives its context for a moment and must report null in that time instead
        // of a dangling pointer.
        QCOMPARE(a->context(), nullptr);
        QCOMPARE(manager.rowCount(), 1);
        QCOMPARE(row(manager, 0)->title(), QStringLiteral("b"));

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!a);
        QVERIFY(!c);
        QCOMPARE(manager.rowCount(), 1);
        // The objects died after their rows had gone. That late destruction must neither remove
        // another row nor be logged as a missing notification.
        QCOMPARE(log.count("destroyed notification is missing from the model"), 0);
    }

    void deletedMessageLeavesItsRow()
    {
        NotificationManager manager(false);
        QAbstractItemModelTester tester(&manager, QAbstractItemModelTester::FailureReportingMode::QtTest);
        NotificationContext context;
        manager.notify(&context, 2, QStringLiteral("a"), QString());
        manager.notify(&context, 2, QStringLiteral("b"), QString());
        // Deleting the object directly must take its row with it; "b" then moves from row 1 to row
        // 0.
        delete row(manager, 0);
        QCOMPARE(manager.rowCount(), 1);
        QCOMPARE(row(manager, 0)->title(), QStringLiteral("b"));
    }

    void destroyingTheManagerDeletesMessagesAtOnce()
    {
        // Declared first so that it outlives the manager: the message's end below can come from
        // the manager alone, and without any event being delivered.
        NotificationContext context;
        auto* manager = new NotificationManager(false);
        manager->notify(&context, 2, QStringLiteral("a"), QString());
        QPointer<NotificationInfo> a = row(*manager, 0);
        delete manager;
        QVERIFY(!a);
    }

    void contextProperties()
    {
        NotificationContext context;
        QVERIFY(context.display());
        QSignalSpy name(&context, &NotificationContext::nameChanged);
        QSignalSpy display(&context, &NotificationContext::displayChanged);
        context.setName(QStringLiteral("Video"));
        context.setName(QStringLiteral("Video"));
        // display starts as true, so this call changes nothing. The four setter calls give one
        // name signal and one display signal.
        context.setDisplay(true);
        context.setDisplay(false);
        QCOMPARE(name.count(), 1);
        QCOMPARE(display.count(), 1);
    }
};

QTEST_MAIN(TestNotificationManager)
#include "test_notification_manager.moc"
