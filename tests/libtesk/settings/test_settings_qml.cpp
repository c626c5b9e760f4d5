/*
 * Builds DynSettings objects from inline QML text and checks that their values, defaults and
 * logged messages come out as expected. Each test composes a QML string, has create() turn it into
 * an object, and then inspects the set from C++ or through functions declared in the QML. The type
 * registration in initTestCase() must come first, because create() imports that module. The log is
 * shared by the whole process and cleared before every test row, so a comparison with an empty
 * list covers that row alone.
 */
#include "../support/log_capture.h"

#include "settings/dyn_settings.h"
#include "utils/paths.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure QVERIFY marks the test as failed but returns from this helper only; the calling
    // test runs on.
    QVERIFY(f.open(QFile::WriteOnly | QFile::Truncate));
    f.write(text);
}

// Gives every test row its own file, so rows cannot read each other's values. The row "file: names
// first" of assignmentOrderDoesNotMatter with suffix "local" gives
// qml_assignmentOrderDoesNotMatter_file__names_first_local.ini: the colon and the blanks each
// become an underscore. The extension is added after the replacement, which would otherwise turn
// its dot into an underscore too.
QString uniqueName(const char* suffix)
{
    QString name = QStringLiteral("qml_%1_%2_%3")
                       .arg(QTest::currentTestFunction(), QString::fromUtf8(QTest::currentDataTag()),
                           QString::fromLatin1(suffix));
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return name + QStringLiteral(".ini");
}

} // namespace

// The set as the interface declares it: a DynSettings with Settings inside, whatever order QML
// happens to assign names, source and entries in.
class TestSettingsQml : public QObject {
    Q_OBJECT

    QQmlEngine engine_;
    // Paths of files written beside the program, which cleanup() removes after each row, failed
    // ones included.
    QStringList defaultsFiles_;

    std::unique_ptr<DynSettings> create(const QByteArray& qml)
    {
        QQmlComponent component(&engine_);
        component.setData("import zediva 1.0\n" + qml, QUrl());
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning() << component.errors();
        // Ownership passes to the caller. The result is null if the QML did not compile or its
        // root is no DynSettings, so callers check it before use.
        return std::unique_ptr<DynSettings>(qobject_cast<DynSettings*>(object.release()));
    }

private slots:
    void initTestCase()
    {
        LogCapture::instance();
        // Module name and version must match the import line that create() puts before the QML.
        qmlRegisterType<Setting>("zediva", 1, 0, "Setting");
        qmlRegisterType<DynSettings>("zediva", 1, 0, "DynSettings");
    }
    void init() { LogCapture::instance().clear(); }
    void cleanup()
    {
        for (const QString& f : qAsConst(defaultsFiles_))
            QFile::remove(f);
        defaultsFiles_.clear();
    }

    void assignmentOrderDoesNotMatter_data()
    {
        QTest::addColumn<QByteArray>("qml");
        const QByteArray entries = "Setting { key: 'Level'; type: Setting.Double; defaultValue: -20 }\n"
                                   "Setting { key: 'Verbose'; type: Setting.Bool; defaultValue: true }\n";
        // The placeholders are filled in by the test itself, since the real names contain the tag
        // of the row being run.
        const QByteArray names = "filename: '%LOCAL%'\n";
        const QByteArray source = "defaultsSource: DynSettings.DefaultValue\n";
        QTest::newRow("source, names, entries") << "DynSettings {\n" + source + names + entries + "}";
        QTest::newRow("entries, names, source") << "DynSettings {\n" + entries + names + source + "}";
        QTest::newRow("names, entries, source last") << "DynSettings {\n" + names + entries + source + "}";
        // From a defaults file beside the program instead of the entries' own defaults.
        const QByteArray fromFile = "Setting { key: 'Level'; type: Setting.Double }\n"
                                    "Setting { key: 'Verbose'; type: Setting.Bool }\n";
        // The file rows assign no defaultsSource and their entries carry no defaults, so -20 and
        // true can only come from the defaults file.
        QTest::newRow("file: entries first")
            << "DynSettings {\n" + fromFile + names + "defaultsFilename: '%DEFAULTS%'\n}";
        QTest::newRow("file: names first")
            << "DynSettings {\ndefaultsFilename: '%DEFAULTS%'\n" + names + fromFile + "}";
    }

    void assignmentOrderDoesNotMatter()
    {
        QFETCH(QByteArray, qml);
        const QString local = uniqueName("local");
        const QString defaults = uniqueName("defaults");
        // Listed before it is written, so that cleanup() also removes a file left by a failed
        // write.
        defaultsFiles_ << utils::applicationDir() + QLatin1Char('/') + defaults;
        writeText(defaultsFiles_.last(), "[General]\nLevel=-20\nVerbose=true\n");
        // Only Level is stored locally, and with a value other than its default: 0.5 must win over
        // -20, while Verbose has to fall back to its default, true.
        writeText(utils::appDataPath(QStringLiteral("settings")) + QLatin1Char('/') + local, "[General]\nLevel=0.5\n");
        qml.replace("%LOCAL%", local.toUtf8()).replace("%DEFAULTS%", defaults.toUtf8());

        auto ds = create(qml);
        QVERIFY(ds);
        QCOMPARE(ds->count(), 2);
        QCOMPARE(ds->setting(QStringLiteral("Level"))->value(), QVariant(0.5));
        QCOMPARE(ds->setting(QStringLiteral("Level"))->defaultValue(), QVariant(-20.0));
        // QVariant compares an int -20 equal to a double -20.0, so the line above would not notice
        // a default left as an int.
        QCOMPARE(ds->setting(QStringLiteral("Level"))->defaultValue().userType(), int(QMetaType::Double));
        QCOMPARE(ds->setting(QStringLiteral("Verbose"))->value(), QVariant(true));
        // Checked before the source is changed below, which logs an error on purpose.
        QCOMPARE(LogCapture::instance().messages(), QStringList());

        // Changing the source of an open set only earns the error.
        ds->setProperty("defaultsSource",
            QVariant::fromValue(
                DynSettings::File == ds->defaultsSource() ? DynSettings::DefaultValue : DynSettings::File));
        QVERIFY(LogCapture::instance().count("Re-initialization of DynSettings storage is forbidden") >= 1);
        QCOMPARE(ds->setting(QStringLiteral("Level"))->value(), QVariant(0.5));
    }

    // A default the interface writes as an expression (an enum value of a model) is a binding,
    // which QML evaluates after it has added the entry to the set: the entry still takes it, with
    // no record of a missing default.
    void defaultFromABinding()
    {
        const QString local = uniqueName("local");
        auto ds = create("DynSettings {\n"
                         "  id: root\n"
                         "  readonly property int sortCity: 1\n"
                         "  filename: '"
            + local.toUtf8()
            + "'\n"
              "  defaultsSource: DynSettings.DefaultValue\n"
              "  Setting { key: 'Sort'; type: Setting.Int; defaultValue: root.sortCity; warnWhenInvalid: true }\n"
              "}");
        QVERIFY(ds);
        Setting* sort = ds->setting(QStringLiteral("Sort"));
        QVERIFY(sort);
        QCOMPARE(sort->value(), QVariant(1));
        QCOMPARE(sort->defaultValue(), QVariant(1));
        // The entry sets warnWhenInvalid, so an empty log here means that the late default was not
        // reported as missing.
        QCOMPARE(LogCapture::instance().messages(), QStringList());
    }

    // What the interface does with a set: look an entry up, bind to its value, write it.
    void interfaceReadsAndWritesValues()
    {
        const QString local = uniqueName("local");
        auto ds = create("DynSettings {\n"
                         "  id: root\n"
                         "  property string channel: root.setting('DeployChannel').value\n"
                         "  function choose(c) { root.setting('DeployChannel').value = c }\n"
                         "  function mute(on) { root.setting('Muted').value = on }\n"
                         "  defaultsSource: DynSettings.DefaultValue\n"
                         "  filename: '"
            + local.toUtf8()
            + "'\n"
              "  Setting { key: 'DeployChannel'; type: Setting.String; defaultValue: 'stable' }\n"
              "  Setting { key: 'Muted'; type: Setting.Bool; defaultValue: false }\n"
              "}");
        QVERIFY(ds);
        QCOMPARE(ds->property("channel").toString(), QStringLiteral("stable"));
        QSignalSpy spy(ds->setting(QStringLiteral("DeployChannel")), &Setting::valueChanged);
        // Untyped parameters of QML functions are QVariant to the meta-object system, so the
        // string must be wrapped or the call finds no matching method.
        QMetaObject::invokeMethod(ds.get(), "choose", Q_ARG(QVariant, QStringLiteral("beta")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(ds->property("channel").toString(), QStringLiteral("beta"));

        // The type rule holds from QML too: a number is no bool.
        QMetaObject::invokeMethod(ds.get(), "mute", Q_ARG(QVariant, 1));
        // The refused write leaves the old value in place.
        QCOMPARE(ds->setting(QStringLiteral("Muted"))->value(), QVariant(false));
        QVERIFY(LogCapture::instance().count("Attempted to set a Setting value with wrong type") >= 1);
        QMetaObject::invokeMethod(ds.get(), "mute", Q_ARG(QVariant, true));
        QCOMPARE(ds->setting(QStringLiteral("Muted"))->value(), QVariant(true));

        // The set is destroyed before its file is read, so nothing it still had to write is
        // missed. Both expected values differ from the defaults, 'stable' and false, and so show
        // that the writes made through QML were stored.
        ds.reset();
        QFile f(utils::appDataPath(QStringLiteral("settings")) + QLatin1Char('/') + local);
        QVERIFY(f.open(QFile::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("DeployChannel=beta") && text.contains("Muted=true"), text.constData());
    }
};

// The application object is created before the test object, as the QQmlEngine member needs one to
// exist.
QTEST_MAIN(TestSettingsQml)
#include "test_settings_qml.moc"
