// Service error codes: which ones end the connection for good, how they print,
// and that QML sees the same numbers.

#include "service/service_error.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <sstream>

class TestServiceError : public QObject {
    Q_OBJECT

private slots:
    void codes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("fatal");
        QTest::addColumn<QString>("text");
        // -1, 7 and 9 lie outside the named codes 0 to 6; they must print like UnknownError and
        // must not end the connection.
        QTest::newRow("-1") << -1 << false << "unknown error";
        QTest::newRow("NoError") << 0 << false << "no error";
        // Codes 1 to 3 are the only fatal ones here; the internal errors 4 and 5 are not.
        QTest::newRow("VersionOutdated") << 1 << true << "version outdated";
        QTest::newRow("AuthenticationFailed") << 2 << true << "authentication failed";
        QTest::newRow("InvalidRoom") << 3 << true << "invalid room";
        QTest::newRow("InternalError") << 4 << false << "internal platform error";
        QTest::newRow("InternalClientError") << 5 << false << "internal client error";
        QTest::newRow("UnknownError") << 6 << false << "unknown error";
        QTest::newRow("7") << 7 << false << "unknown error";
        QTest::newRow("9") << 9 << false << "unknown error";
    }

    void codes()
    {
        QFETCH(int, code);
        QFETCH(bool, fatal);
        QFETCH(QString, text);
        // The cast also lets numbers without an enumerator through, as a code received as a plain
        // int could be.
        const auto c = static_cast<ServiceError::Code>(code);
        QCOMPARE(ServiceError::isFatal(c), fatal);
        std::ostringstream s;
        s << c;
        QCOMPARE(QString::fromStdString(s.str()), text);
    }

    void visibleInQml()
    {
        // Must come before the component is compiled, or its zediva import fails.
        ServiceError::registerType();
        // The lookup by name gives 0 for an unregistered name, so equal ids show that string-based
        // lookups find the enum.
        QCOMPARE(QMetaType::type("ServiceError::Code"), qMetaTypeId<ServiceError::Code>());
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // Two properties read enum values through the type name; the third creates an instance,
        // which needs a creatable type.
        component.setData("import QtQml 2.15\nimport zediva 1.0\nQtObject {\n"
                          "  property int outdated: ServiceError.VersionOutdated\n"
                          "  property int unknown: ServiceError.UnknownError\n"
                          "  property QtObject made: ServiceError {}\n}",
            QUrl());
        // Declared last, so the root is destroyed before the component and engine. It is null if
        // compiling or creating failed, and errorString() then says why.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // The same numbers as in codes_data().
        QCOMPARE(root->property("outdated").toInt(), 1);
        QCOMPARE(root->property("unknown").toInt(), 6);
        QVERIFY(root->property("made").value<QObject*>());
    }
};

// The QML engine needs an application object, but QtObject needs no GUI.
QTEST_GUILESS_MAIN(TestServiceError)
#include "test_service_error.moc"
