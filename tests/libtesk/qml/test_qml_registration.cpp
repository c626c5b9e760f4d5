/*
 * Compiles small QML documents against the registered module and checks what the interface can do
 * with it. One helper turns a snippet into an object or an error text, and the type and
 * enumeration tests are tables run through it. The metatype tests skip QML and ask Qt's type
 * registry by name. Registration happens once before the tests, and one engine is shared by them.
 */
#include "qml/qml_registration.h"

#include <QMetaType>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

// Every type of the module zediva 1.0 as the interface sees it: creatable
// types instantiate, the others fail with their reason text, and enumerations
// are readable by name.
class TestQmlRegistration : public QObject {
    Q_OBJECT

    QQmlEngine engine;

    // Returns the created object, or null with the first error's text in error. On success error
    // is left untouched, so callers start with an empty string. The caller owns the object and
    // must drop it before the engine goes away, which holds as long as it stays local to a test.
    std::unique_ptr<QObject> create(const QByteArray& body, QString* error)
    {
        QQmlComponent component(&engine);
        // QtQuick supplies QtObject, which the enumeration snippets use. The URL names the
        // document for error messages and relative lookups; the source is the text given here.
        component.setData("import QtQuick 2.0\nimport zediva 1.0\n" + body, QUrl("qrc:/probe.qml"));
        std::unique_ptr<QObject> object(component.create());
        // description() is the bare message without URL and line, so it can be compared directly
        // with the reason given at registration.
        if (!object && !component.errors().isEmpty())
            *error = component.errors().first().description();
        return object;
    }

private slots:
    // The engine already exists as a member by now. That is fine, because an import is resolved
    // when a document is compiled, so registration only has to come before the first create().
    void initTestCase() { registerQmlTypes(); }

    void types_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reason"); // empty: creatable

        // Shared by the types registered with this same reason. The comparison is exact, so
        // rewording the text at registration means changing it here as well.
        const QString cppSide = QStringLiteral("Provided by the C++ side");
        QTest::newRow("VideoCodec") << "VideoCodec"
                                    << "only exposes an enum";
        QTest::newRow("VideoCapture") << "VideoCapture"
                                      << "";
        QTest::newRow("VideoDeviceInfo") << "VideoDeviceInfo"
                                         << "Do not instantiate this in QML";
        QTest::newRow("AutoGridSize") << "AutoGridSize"
                                      << "";
        QTest::newRow("MarlixStream") << "MarlixStream"
                                      << "This class is created by c++ only";
        QTest::newRow("VideoEncoder") << "VideoEncoder"
                                      << "";
        QTest::newRow("VideoDecoder") << "VideoDecoder"
                                      << "";
        QTest::newRow("UpdaterClass") << "UpdaterClass"
                                      << "Provided by C++";
        QTest::newRow("TS3Client") << "TS3Client" << cppSide;
        QTest::newRow("AudioConnectionManager") << "AudioConnectionManager" << cppSide;
        QTest::newRow("AudioDeviceInfo") << "AudioDeviceInfo" << cppSide;
        QTest::newRow("AudioDeviceBaseModel") << "AudioDeviceBaseModel" << cppSide;
        QTest::newRow("AudioDeviceManager") << "AudioDeviceManager" << cppSide;
        QTest::newRow("UserInputReceiver") << "UserInputReceiver"
                                           << "";
        QTest::newRow("PopoutWindow") << "PopoutWindow"
                                      << "";
        QTest::newRow("VideoDeviceFilterProxyModel") << "VideoDeviceFilterProxyModel"
                                                     << "";
        QTest::newRow("KeyCombinationListener") << "KeyCombinationListener"
                                                << "";
        QTest::newRow("KeyRecorder") << "KeyRecorder"
                                     << "";
        QTest::newRow("VideoAutoGrid") << "VideoAutoGrid"
                                       << "";
        QTest::newRow("UserProxyModel") << "UserProxyModel"
                                        << "";
        QTest::newRow("ChatProxyModel") << "ChatProxyModel"
                                        << "";
        QTest::newRow("MediaStream") << "MediaStream"
                                     << "This class is created by c++ only";
        QTest::newRow("MeetingRoom") << "MeetingRoom" << cppSide;
        QTest::newRow("User") << "User" << cppSide;
        QTest::newRow("UserState") << "UserState" << cppSide;
        QTest::newRow("ClientService") << "ClientService"
                                       << "c++ only";
        // Can be created although it is used for its enumeration below, unlike UserState, which
        // refuses with the shared reason.
        QTest::newRow("ServiceError") << "ServiceError"
                                      << "";
        QTest::newRow("NotificationManager") << "NotificationManager" << cppSide;
        QTest::newRow("NotificationInfo") << "NotificationInfo"
                                          << "Do not instantiate this in QML";
        QTest::newRow("NotificationContext") << "NotificationContext"
                                             << "";
        QTest::newRow("DynSettings") << "DynSettings"
                                     << "";
        QTest::newRow("Setting") << "Setting"
                                 << "";
    }

    void types()
    {
        QFETCH(QString, type);
        QFETCH(QString, reason);
        QString error;
        // For "User" the document body is "User {}". A refused type makes the component fail, so
        // there is no object and the refusal reason comes back in error.
        auto object = create(type.toUtf8() + " {}", &error);
        if (reason.isEmpty()) {
            QVERIFY2(object, qPrintable(error));
        } else {
            // Both checks are needed: the type must be refused, and for the stated reason. A type
            // missing from the module would also give no object, but with a different message.
            QVERIFY(!object);
            QCOMPARE(error, reason);
        }
    }

    void enumerations_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("value");
        // The numbers are written out and not taken from the C++ enumerations, so inserting or
        // reordering an enumerator shows up as a failure here. Several rows use types that can't
        // be created, such as VideoCodec and UserState, whose values must still be readable.
        QTest::newRow("codec") << "VideoCodec.VP10" << 3;
        QTest::newRow("device type") << "VideoDeviceInfo.Window" << 4;
        QTest::newRow("stream status") << "MarlixStream.Disconnected" << 4;
        QTest::newRow("update status") << "UpdaterClass.UpdateReady" << 2;
        QTest::newRow("update finished") << "UpdaterClass.UpdateFinished" << 6;
        QTest::newRow("impl type") << "AudioConnectionManager.Lib_TS3" << 0;
        QTest::newRow("connection state") << "AudioConnectionManager.Connected" << 2;
        QTest::newRow("border") << "PopoutWindow.BorderBottomRight" << 10;
        QTest::newRow("border top left") << "PopoutWindow.BorderTopLeft" << 5;
        QTest::newRow("service state") << "ClientService.Connected" << 2;
        QTest::newRow("service error") << "ServiceError.UnknownError" << 6;
        QTest::newRow("priority") << "NotificationInfo.Priority_Max" << 4;
        QTest::newRow("user state") << "UserState.Unknown" << 8;
        QTest::newRow("defaults source") << "DynSettings.DefaultValue" << 1;
        QTest::newRow("setting type") << "Setting.Bool" << 1;
        QTest::newRow("setting list") << "Setting.List" << 13;
        QTest::newRow("sort type") << "UserProxyModel.SortCity" << 1;
        QTest::newRow("filter flags") << "UserProxyModel.FilterNone" << 255;
    }

    void enumerations()
    {
        QFETCH(QString, expression);
        QFETCH(int, value);
        QString error;
        // The binding is evaluated while the object is created, so v can be read right away. For
        // "VideoCodec.VP10" the body becomes "QtObject { property int v: VideoCodec.VP10 }" and v
        // must be 3.
        auto object = create("QtObject { property int v: " + expression.toUtf8() + " }", &error);
        QVERIFY2(object, qPrintable(error));
        QCOMPARE(object->property("v").toInt(), value);
    }

    void metatypes_data()
    {
        QTest::addColumn<QString>("name");
        // Names are looked up exactly as written, so short ones such as "Status" and "Type" must
        // be registered in that form; a name with its class in front would not be found under
        // them. The text also serves as the row name.
        for (const char* name : { "VideoFrameData", "Status", "Type", "UpdateStatus", "UserInputMouseState",
                 "SubroomInfo", "SortType", "UserProxyModel*" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void metatypes()
    {
        QFETCH(QString, name);
        // An unregistered name gives UnknownType instead of an error, so that is the value to rule
        // out.
        QVERIFY(QMetaType::type(name.toLatin1()) != QMetaType::UnknownType);
    }

    void secondRunKeepsTheMetatypeIds()
    {
        const int before = QMetaType::type("UserInputMouseState");
        // Registering again must be harmless: an id handed out earlier may already be stored in
        // variants or connections, so the same name has to keep it.
        registerQmlTypes();
        QCOMPARE(QMetaType::type("UserInputMouseState"), before);
    }
};

// The macro creates the application object before the fixture, which the engine member needs,
// since it is constructed together with the fixture.
QTEST_MAIN(TestQmlRegistration)
#include "test_qml_registration.moc"
