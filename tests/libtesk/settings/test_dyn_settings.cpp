/*
 * Checks how DynSettings and Setting look up, convert, report and save values, working on real INI
 * files. A typical case writes a defaults file beside the program and a local file in the settings
 * folder, builds a set on them, and compares values and captured log records. Saving happens when
 * the set is destroyed, so cases that check the saved text end the set's scope first and then read
 * the file. The log capture is shared by the whole process and is cleared before each case and
 * data row.
 */
#include "../support/log_capture.h"

#include "settings/core_settings.h"
#include "settings/dyn_settings.h"
#include "utils/paths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Qt Test carries data columns in QVariant, so the enum has to be a known metatype for addColumn
// and QFETCH to accept it.
Q_DECLARE_METATYPE(Setting::SettingType)

namespace {

QString settingsDir()
{
    return utils::appDataPath(QStringLiteral("settings"));
}

QString localPath(const QString& name)
{
    return settingsDir() + QLatin1Char('/') + name;
}

// Defaults files live beside the program, which is the shared build folder: every case uses names of its own.
QString defaultsPath(const QString& name)
{
    return utils::applicationDir() + QLatin1Char('/') + name;
}

// Builds a file name from test function, data row and suffix, so the same suffix in the same row
// gives the same name again. Row "abc as Int" of unfitValues with "local" becomes
// unfitValues_abc_as_Int_local.ini. Without a data row the tag is empty and two underscores meet,
// as in storageOpensOnce__local.ini.
QString caseName(const char* suffix)
{
    QString name = QStringLiteral("%1_%2_%3")
                       .arg(QTest::currentTestFunction(), QString::fromUtf8(QTest::currentDataTag()),
                           QString::fromLatin1(suffix));
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    // The extension is added after the replacement, which would otherwise turn its dot into an
    // underscore.
    return name + QStringLiteral(".ini");
}

void writeText(const QString& path, const QByteArray& text)
{
    // The folder may not exist yet, and QFile::open does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failing QVERIFY in a helper marks the test as failed but returns from the helper only; the
    // calling case goes on.
    QVERIFY(f.open(QFile::WriteOnly | QFile::Truncate));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so checks that a key is absent also hold when
    // no file was saved.
    return f.open(QFile::ReadOnly) ? f.readAll() : QByteArray();
}

// Qt keeps the parsed values of an INI file it wrote, with their types, and hands them to the next
// reader in this process as long as the file is unchanged on disk. A real start parses text, so
// every file the tests read back is touched first.
void forceReparse(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QFile::Append));
    // The blank line changes the file's size without changing any key, which is enough for Qt to
    // parse the text again.
    f.write("\n");
}

// Writes the values through QSettings, so that types such as QRect get the text form Qt itself
// uses.
void writeIni(const QString& path, const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner scope destroys ini, which flushes it to disk; forceReparse must append to the
        // finished file, not to one that is still to be written.
        QSettings ini(path, QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        ini.clear();
        for (auto it = values.begin(); it != values.end(); ++it)
            ini.setValue(it.key(), it.value());
    }
    forceReparse(path);
}

} // namespace

// Qt Test runs each private slot as a case, apart from the four reserved names for setup, cleanup
// and data; a slot ending in _data supplies the rows for the slot it is named after.
// defaultsFiles_ holds full paths that cleanup() deletes.
class TestDynSettings : public QObject {
    Q_OBJECT

    QStringList defaultsFiles_;

    // Returns the bare name, which is what DynSettings takes, and registers the full path for
    // removal. Registering before the file is written means it is removed even if the case fails
    // halfway.
    QString defaultsFile(const char* suffix = "defaults")
    {
        const QString name = caseName(suffix);
        defaultsFiles_ << defaultsPath(name);
        return name;
    }

private slots:
    // Creating the capture here installs its hook before the first case logs anything.
    void initTestCase() { LogCapture::instance(); }
    // Runs before each data row too, so a row that expects no messages does not see those of the
    // row before.
    void init() { LogCapture::instance().clear(); }
    void cleanup()
    {
        // Only the defaults files are removed here; local files stay in the settings folder.
        // Removing a file that was never written merely returns false.
        for (const QString& f : qAsConst(defaultsFiles_))
            QFile::remove(f);
        defaultsFiles_.clear();
    }

    // Local file over defaults file over the null value, per type; the values written at exit
    // are read back the same after a fresh parse of the INI text.
    void precedenceAndRoundTrip_data()
    {
        // The column "written" holds a fragment to search for in the saved file, not a whole line,
        // because some values end in escaped or serialised data that the test does not spell out.
        QTest::addColumn<Setting::SettingType>("type");
        QTest::addColumn<QVariant>("def");
        QTest::addColumn<QVariant>("local");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("Bool") << Setting::Bool << QVariant(false) << QVariant(true) << QByteArray("a=true");
        QTest::newRow("Int") << Setting::Int << QVariant(5) << QVariant(-7) << QByteArray("a=-7");
        // 4000000000 is above 2147483647, the largest signed 32-bit value, so the row fails if the
        // value passes through int on its way.
        QTest::newRow("UInt") << Setting::UInt << QVariant(1u) << QVariant(4000000000u) << QByteArray("a=4000000000");
        QTest::newRow("Double") << Setting::Double << QVariant(-20.0) << QVariant(0.25) << QByteArray("a=0.25");
        QTest::newRow("Point") << Setting::Point << QVariant(QPoint(1, 2)) << QVariant(QPoint(-3, 4))
                               << QByteArray("a=@Point(-3 4)");
        // QSettings has no readable form for QPointF, QSizeF and QRectF and stores them as
        // serialised data, so those rows check the prefix only.
        QTest::newRow("PointF") << Setting::PointF << QVariant(QPointF(0.5, 1)) << QVariant(QPointF(2.5, -1))
                                << QByteArray("a=@Variant(");
        QTest::newRow("Size") << Setting::Size << QVariant(QSize(1, 1)) << QVariant(QSize(640, 480))
                              << QByteArray("a=@Size(640 480)");
        QTest::newRow("SizeF") << Setting::SizeF << QVariant(QSizeF(1, 1)) << QVariant(QSizeF(0.5, 2))
                               << QByteArray("a=@Variant(");
        QTest::newRow("Rect") << Setting::Rect << QVariant(QRect(0, 0, 1, 1)) << QVariant(QRect(10, 20, 30, 40))
                              << QByteArray("a=@Rect(10 20 30 40)");
        QTest::newRow("RectF") << Setting::RectF << QVariant(QRectF(0, 0, 1, 1)) << QVariant(QRectF(0.5, 1, 2, 3))
                               << QByteArray("a=@Variant(");
        // The comma makes QSettings put the text in quotes; without them it would be read back as
        // a list. The ü checks the encoding on both the write and the read.
        QTest::newRow("String") << Setting::String << QVariant(QStringLiteral("stable"))
                                << QVariant(QStringLiteral("beta, ü \"quoted\"")) << QByteArray("a=\"beta, ü");
        QTest::newRow("StringList") << Setting::StringList << QVariant(QStringList { QStringLiteral("x") })
                                    << QVariant(QStringList { QStringLiteral("a"), QStringLiteral("b c") })
                                    << QByteArray("a=a, b c");
        // The file keeps no element types: true, 2.5 and y are all plain text there. The row
        // checks that such text still comes back as a list equal to the typed one.
        QTest::newRow("List") << Setting::List << QVariant(QVariantList { 1, QStringLiteral("x") })
                              << QVariant(QVariantList { true, 2.5, QStringLiteral("y") })
                              << QByteArray("a=true, 2.5, y");
    }

    void precedenceAndRoundTrip()
    {
        QFETCH(Setting::SettingType, type);
        QFETCH(QVariant, def);
        QFETCH(QVariant, local);
        QFETCH(QByteArray, written);
        const QString localName = caseName("local");
        const QString defaultsName = defaultsFile();
        // Three keys cover the three levels: "a" is in both files, "b" in the defaults file only,
        // and "c" in neither.
        writeIni(defaultsPath(defaultsName), { { "a", def }, { "b", def } });
        writeIni(localPath(localName), { { "a", local }, { "unclaimed", 1 } });
        const int variantType = Setting::variantType(type);

        {
            // The set lives in its own scope because its destructor writes the local file, which
            // is read right after.
            DynSettings ds(localName, defaultsName);
            ds.addSetting(QStringLiteral("a"), type, false);
            ds.addSetting(QStringLiteral("b"), type, false);
            ds.addSetting(QStringLiteral("c"), type, false);
            Setting* a = ds.setting(QStringLiteral("a"));
            Setting* b = ds.setting(QStringLiteral("b"));
            Setting* c = ds.setting(QStringLiteral("c"));
            QCOMPARE(a->value(), local);
            // The type is compared separately because QVariant equality can convert between types,
            // so a text "5" could pass for the number 5.
            QCOMPARE(a->value().userType(), variantType);
            QCOMPARE(a->defaultValue(), def);
            QCOMPARE(a->defaultValue().userType(), variantType);
            QCOMPARE(b->value(), def);
            QCOMPARE(b->value().userType(), variantType);
            QCOMPARE(c->value().userType(), variantType);
            // With no stored value, the setting must hold a null QVariant that still carries its
            // type; for Int that reads as 0.
            QCOMPARE(c->value(), QVariant(QVariant::Type(variantType)));
            QVERIFY(LogCapture::instance().messages().isEmpty());
        }

        const QByteArray text = readText(localPath(localName));
        QVERIFY2(text.contains(written), text.constData());
        // The leading newline ties the match to a key at the start of a line, so a "b=" inside
        // another value does not count.
        QVERIFY2(!text.contains("\nb="), "a value equal to its default was written");
        QVERIFY2(!text.contains("unclaimed"), "a key no setting claims survived the save");

        // Without this the second set could receive the typed values Qt still holds in memory, and
        // the conversion from text would go untested.
        forceReparse(localPath(localName));
        DynSettings again(localName, defaultsName);
        again.addSetting(QStringLiteral("a"), type, false);
        QCOMPARE(again.setting(QStringLiteral("a"))->value(), local);
        QCOMPARE(again.setting(QStringLiteral("a"))->value().userType(), variantType);
    }

    // Stored values that do not fit the setting: the null value of its type, warned only when the
    // types cannot convert at all; a missing default is warned only when the setting asks for it.
    void unfitValues_data()
    {
        // "warn" is passed to addSetting, while "warning" is the message expected in the log; an
        // empty one means that nothing at warning level or above may be logged.
        QTest::addColumn<Setting::SettingType>("type");
        QTest::addColumn<bool>("warn");
        QTest::addColumn<QByteArray>("defaultsLine");
        QTest::addColumn<QByteArray>("localLine");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("warning");

        // Both lines are empty, so neither file has the key and Int falls to 0. The next row
        // differs in the flag alone, which shows that the flag controls this message.
        QTest::newRow("missing default, warn") << Setting::Int << true << QByteArray() << QByteArray() << QVariant(0)
                                               << QStringLiteral("Default value is invalid");
        QTest::newRow("missing default, quiet")
            << Setting::Int << false << QByteArray() << QByteArray() << QVariant(0) << QString();
        // The local "abc" still wins over the default 5, so the result is 0 and not 5. Text can in
        // principle convert to int, so the failed conversion stays quiet.
        QTest::newRow("abc as Int") << Setting::Int << true << QByteArray("k=5") << QByteArray("k=abc") << QVariant(0)
                                    << QString();
        QTest::newRow("empty as Double") << Setting::Double << true << QByteArray("k=1.5") << QByteArray("k=")
                                         << QVariant(0.0) << QString();
        // -1 must give 0 and not wrap round to 4294967295.
        QTest::newRow("negative as UInt")
            << Setting::UInt << true << QByteArray("k=3") << QByteArray("k=-1") << QVariant(0u) << QString();
        // QVariant has no conversion from text to QRectF, so this one is reported. The flag is
        // false here, which shows that the mismatch warning does not depend on it.
        QTest::newRow("text as RectF") << Setting::RectF << false << QByteArray() << QByteArray("k=text")
                                       << QVariant(QRectF())
                                       << QStringLiteral(
                                              "Value type from disk or defaultValue is incompatible with Setting");
        QTest::newRow("text default for Rect")
            << Setting::Rect << true << QByteArray("k=wide") << QByteArray() << QVariant(QRect())
            << QStringLiteral("Value type from disk or defaultValue is incompatible with Setting");
        // The comma makes QSettings read "1, 2" as a list of two strings, and a list has no
        // conversion to int.
        QTest::newRow("list as Int") << Setting::Int << true << QByteArray("k=1") << QByteArray("k=1, 2") << QVariant(0)
                                     << QStringLiteral(
                                            "Value type from disk or defaultValue is incompatible with Setting");
        // The serialised data stops before a complete rectangle; the outcome is a null QRectF
        // without a warning.
        QTest::newRow("truncated variant as RectF")
            << Setting::RectF << true << QByteArray("k=@Variant(\\0\\0\\0\\x14)") << QByteArray() << QVariant(QRectF())
            << QString();
    }

    void unfitValues()
    {
        QFETCH(Setting::SettingType, type);
        QFETCH(bool, warn);
        QFETCH(QByteArray, defaultsLine);
        QFETCH(QByteArray, localLine);
        QFETCH(QVariant, expected);
        QFETCH(QString, warning);
        const QString localName = caseName("local");
        const QString defaultsName = defaultsFile();
        // An empty line still leaves a valid file with an empty section, so the error for a
        // missing defaults file does not mix with the messages under test.
        writeText(defaultsPath(defaultsName), "[General]\n" + defaultsLine + "\n");
        writeText(localPath(localName), "[General]\n" + localLine + "\n");

        DynSettings ds(localName, defaultsName);
        ds.addSetting(QStringLiteral("k"), type, warn);
        const QVariant value = ds.setting(QStringLiteral("k"))->value();
        QCOMPARE(value, expected);
        // QVariant(0) and QVariant(0u) can compare equal, so the type needs its own check.
        QCOMPARE(value.userType(), Setting::variantType(type));

        if (warning.isEmpty()) {
            QCOMPARE(LogCapture::instance().messages(), QStringList());
        } else {
            const auto found = LogCapture::instance().withMessage(warning.toStdString());
            QVERIFY2(!found.empty(), qPrintable(LogCapture::instance().messages().join('|')));
            const CapturedRecord& r = found.front();
            QCOMPARE(r.level, int(flog::level::warning));
            QCOMPARE(r.field("key"), QStringLiteral("k"));
        }
    }

    void setValueAcceptsOnlyItsOwnType()
    {
        // This setting belongs to no set, so neither files nor saving play a part.
        Setting s(QStringLiteral("VoiceActivationLevel"), Setting::Double, true);
        QSignalSpy spy(&s, &Setting::valueChanged);
        s.setValue(-12.5);
        // Setting an equal value again must not emit, hence the count of 1 after two calls.
        s.setValue(-12.5);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0), QVariant(-12.5));

        // Both calls are refused: the first passes a QString to a Double setting, the second an
        // invalid QVariant, whose type is reported as "nullptr". The value stays at -12.5, no
        // signal goes out, and each call logs one warning.
        s.setValue(QStringLiteral("loud"));
        s.setValue(QVariant());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(s.value(), QVariant(-12.5));
        const auto records = LogCapture::instance().records(flog::level::warning);
        QCOMPARE(int(records.size()), 2);
        for (const auto& r : records)
            QCOMPARE(
                QString::fromStdString(r.message), QStringLiteral("Attempted to set a Setting value with wrong type"));
        QCOMPARE(records[0].field("passed value type"), QStringLiteral("QString"));
        QCOMPARE(records[1].field("passed value type"), QStringLiteral("nullptr"));
        QCOMPARE(records[0].field("Setting type"), QStringLiteral("SettingType[double]"));
        QCOMPARE(records[0].field("key"), QStringLiteral("VoiceActivationLevel"));

        // A refused value must not block later ones: -3.0 has the right type and differs from
        // -12.5, so the count goes from 1 to 2.
        s.setValue(-3.0);
        QCOMPARE(spy.count(), 2);
    }

    // reset emits for every entry, also one already at its default, and writes nothing until the
    // set is destroyed.
    void resetEmitsForEveryEntry()
    {
        const QString localName = caseName("local");
        writeText(localPath(localName), "[General]\nVerboseLog=true\n");
        // Held by pointer so that the set can be destroyed, and thereby saved, in the middle of
        // the case.
        auto ds = std::make_unique<DynSettings>();
        // Each setting now supplies its own default and no defaults file is involved. The source
        // has to be chosen before setFilename opens the storage.
        ds->setDefaultsSource(DynSettings::DefaultValue);
        auto* verbose = new Setting(QStringLiteral("VerboseLog"), Setting::Bool, true, ds.get());
        verbose->setDefaultValue(false);
        auto* level = new Setting(QStringLiteral("Level"), Setting::Double, true, ds.get());
        level->setDefaultValue(-20.0);
        ds->add(verbose);
        ds->add(level);
        // Entries added before the filename is known still take their stored value: VerboseLog is
        // true in the file and false by default, and reads true after this call.
        ds->setFilename(localName);
        QCOMPARE(verbose->value(), QVariant(true));

        // The spies are attached after loading, so they count only what reset() emits.
        QSignalSpy verboseSpy(verbose, &Setting::valueChanged);
        QSignalSpy levelSpy(level, &Setting::valueChanged);
        // This resets the settings: VerboseLog goes from true to false, while Level stays at -20
        // and still emits.
        ds->reset();
        QCOMPARE(verboseSpy.count(), 1);
        QCOMPARE(levelSpy.count(), 1);
        QCOMPARE(verbose->value(), QVariant(false));
        QCOMPARE(levelSpy.at(0).at(0), QVariant(-20.0));
        // The file keeps its old text although the value in memory is already false.
        QVERIFY(readText(localPath(localName)).contains("VerboseLog=true"));

        // This is the smart pointer's reset(), not the one of the set: it destroys the set, which
        // then saves. VerboseLog now equals its default, so its key leaves the file.
        ds.reset();
        QVERIFY(!readText(localPath(localName)).contains("VerboseLog"));
    }

    // What the core settings store across runs: only what differs from the installation's defaults.
    void saveWritesOnlyDifferencesFromDefaults()
    {
        const QString defaultsName = defaultsFile();
        const QString localName = caseName("local");
        writeText(defaultsPath(defaultsName), "[General]\nVerboseLog=false\nGraylogOutput=true\nLevel=-20\n");

        // Stands for one program start: each call builds a new set on the same two files, and the
        // set saves when the returned pointer goes out of scope.
        auto open = [&] {
            auto ds = std::make_unique<DynSettings>(localName, defaultsName);
            ds->addSetting(QStringLiteral("VerboseLog"), Setting::Bool, true);
            ds->addSetting(QStringLiteral("GraylogOutput"), Setting::Bool, true);
            ds->addSetting(QStringLiteral("Level"), Setting::Double, true);
            return ds;
        };
        {
            auto ds = open();
            // Of the three values only this one differs from its default, true against false, so
            // it is the only key expected in the file.
            ds->setting(QStringLiteral("VerboseLog"))->setValue(true);
            ds->setting(QStringLiteral("GraylogOutput"))->setValue(true);
            ds->setting(QStringLiteral("Level"))->setValue(-20.0);
        }
        QByteArray text = readText(localPath(localName));
        QVERIFY2(text.contains("VerboseLog=true"), text.constData());
        // Equal to the defaults file's text "true" and "-20": not written.
        QVERIFY2(!text.contains("GraylogOutput"), text.constData());
        QVERIFY2(!text.contains("Level"), text.constData());

        forceReparse(localPath(localName));
        {
            auto ds = open();
            QCOMPARE(ds->setting(QStringLiteral("VerboseLog"))->value(), QVariant(true));
            // Going back to the default has to remove the key saved by the first run; leaving the
            // old line would bring true back at the next start.
            ds->setting(QStringLiteral("VerboseLog"))->setValue(false);
        }
        text = readText(localPath(localName));
        QVERIFY2(!text.contains("VerboseLog"), text.constData());
        // Covers both runs: the defaults exist and fit their types, so nothing may be reported.
        QVERIFY(LogCapture::instance().messages().isEmpty());
    }

    // The source decides once; the storage opens once.
    void storageOpensOnce()
    {
        const QString defaultsName = defaultsFile();
        const QString localName = caseName("local");
        writeText(defaultsPath(defaultsName), "[General]\nk=1\n");

        {
            // Passing both names to the constructor opens the storage at once, so the later
            // attempts to change source and filename must leave it as it is.
            DynSettings ds(localName, defaultsName);
            ds.addSetting(QStringLiteral("k"), Setting::Int, true);
            ds.setDefaultsSource(DynSettings::DefaultValue);
            // Checked before setFilename is called, so the message can only come from
            // setDefaultsSource.
            QVERIFY(LogCapture::instance().count("Re-initialization of DynSettings storage is forbidden") >= 1);
            ds.setFilename(QStringLiteral("other.ini"));
            QCOMPARE(ds.filename(), localName);
            // Still 1, the value in the defaults file; had the source changed, this setting would
            // have no default and would read 0.
            QCOMPARE(ds.setting(QStringLiteral("k"))->value(), QVariant(1));
        }

        // With its own defaults, a set never reads a defaults file, even one that exists.
        LogCapture::instance().clear();
        DynSettings own;
        // Must come first: it is this choice that makes the following setDefaultsFilename an
        // error.
        own.setDefaultsSource(DynSettings::DefaultValue);
        own.setDefaultsFilename(defaultsName);
        const auto found = LogCapture::instance().withMessage(
            "Attempted to set a defaults filename with defaultsLocation set to DefaultValue");
        QVERIFY(!found.empty());
        const CapturedRecord& r = found.front();
        QCOMPARE(r.level, int(flog::level::error));
        auto* k = new Setting(QStringLiteral("k"), Setting::Int, true, &own);
        k->setDefaultValue(7);
        own.add(k);
        own.setFilename(caseName("own"));
        // The file says k=1 and the setting's own default is 7, so 7 shows that the file was not
        // read.
        QCOMPARE(k->value(), QVariant(7));
    }

    void missingDefaultsFileStillOpens()
    {
        const QString localName = caseName("local");
        writeText(localPath(localName), "[General]\nk=3\n");
        // The name is never created and so needs no cleanup. The error is expected from the
        // constructor already, before a setting is added.
        DynSettings ds(localName, caseName("absent"));
        const auto found = LogCapture::instance().withMessage("Default settings file not present");
        QVERIFY(!found.empty());
        const CapturedRecord& r = found.front();
        QCOMPARE(r.level, int(flog::level::error));
        QCOMPARE(r.field("filename"), defaultsPath(caseName("absent")));
        ds.addSetting(QStringLiteral("k"), Setting::Int, false);
        ds.addSetting(QStringLiteral("m"), Setting::Int, false);
        // The local file works without the defaults file: k is 3 from there, while m is in neither
        // and becomes 0.
        QCOMPARE(ds.setting(QStringLiteral("k"))->value(), QVariant(3));
        QCOMPARE(ds.setting(QStringLiteral("m"))->value(), QVariant(0));
    }

    void entriesAndLookup()
    {
        DynSettings ds;
        ds.setDefaultsSource(DynSettings::DefaultValue);
        // A null pointer is ignored without a message; the check comes at once so that later
        // warnings cannot hide one.
        ds.add(nullptr);
        QVERIFY(LogCapture::instance().messages().isEmpty());

        // The rejected settings live on the stack without a parent, so the set must not take them
        // over or delete them.
        Setting noKey(QString(), Setting::Int, true);
        ds.add(&noKey);
        Setting noType(QStringLiteral("x"), Setting::Invalid, true);
        ds.add(&noType);
        // 99 is no member of the enum; it must be refused in the same way as Setting::Invalid.
        Setting outOfRange(QStringLiteral("y"), Setting::SettingType(99), true);
        ds.add(&outOfRange);
        QCOMPARE(LogCapture::instance().messages(),
            QStringList({ QStringLiteral("Attempted to add a Setting without a key"),
                QStringLiteral("Attempted to add a Setting with invalid type"),
                QStringLiteral("Attempted to add a Setting with invalid type") }));
        // addSetting() has to refuse the same input as add(), which leaves the count at 0.
        ds.addSetting(QString(), Setting::Int, true);
        ds.addSetting(QStringLiteral("z"), Setting::Invalid, true);
        QCOMPARE(ds.count(), 0);

        ds.addSetting(QStringLiteral("dup"), Setting::Int, true);
        // A duplicate key is kept as a second entry, but lookup returns the first one added:
        // count() is 2 and "dup" is the Int setting.
        ds.addSetting(QStringLiteral("dup"), Setting::String, true);
        QCOMPARE(ds.count(), 2);
        QCOMPARE(ds.setting(QStringLiteral("dup")), ds.at(0));
        QCOMPARE(ds.setting(QStringLiteral("dup"))->type(), Setting::Int);
        // Keys are case sensitive.
        QCOMPARE(ds.setting(QStringLiteral("Dup")), nullptr);
        QCOMPARE(ds.at(-1), nullptr);
        // With two entries the valid indexes are 0 and 1; outside that range at() returns null.
        QCOMPARE(ds.at(2), nullptr);

        // An entry that dies before the set is skipped, not dereferenced.
        auto* gone = new Setting(QStringLiteral("gone"), Setting::Int, true);
        ds.add(gone);
        delete gone;
        QCOMPARE(ds.setting(QStringLiteral("gone")), nullptr);
        ds.reset();

        // QPointer turns null when its object is destroyed, so it shows that clear() deletes the
        // entries. No event loop runs in between, so the deletion has to be immediate.
        QPointer<Setting> first = ds.at(0);
        ds.clear();
        QCOMPARE(ds.count(), 0);
        QVERIFY(first.isNull());
    }

    // A local file that cannot be read or parsed: the defaults apply, a warning says so, and the save
    // at exit still writes what differs.
    void brokenLocalFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QString>("saveError");

        // The file says true and the default is false, so reading false later shows that nothing
        // from the broken file was used.
        QTest::newRow("unclosed section") << QByteArray("[General\nVerboseLog=true\n") << false << QString();
        QTest::newRow("stray brackets") << QByteArray("=x\n[[[\nVerboseLog=@Rect(1 2\n") << false << QString();
        // A folder can be neither read nor overwritten as a file, so here the save fails too and
        // must be reported.
        QTest::newRow("a folder in its place")
            << QByteArray() << true << QStringLiteral("Access error in QSettings file");
    }

    void brokenLocalFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, isFolder);
        QFETCH(QString, saveError);
        const QString localName = caseName("local");
        if (isFolder)
            QVERIFY(QDir().mkpath(localPath(localName)));
        else
            writeText(localPath(localName), content);

        {
            // The filename is set before the setting is added, the reverse of
            // resetEmitsForEveryEntry.
            DynSettings ds;
            ds.setDefaultsSource(DynSettings::DefaultValue);
            ds.setFilename(localName);
            auto* verbose = new Setting(QStringLiteral("VerboseLog"), Setting::Bool, true, &ds);
            verbose->setDefaultValue(false);
            ds.add(verbose);
            QCOMPARE(verbose->value(), QVariant(false));
            QVERIFY(LogCapture::instance().count("Local settings file unreadable, using the defaults") >= 1);
            // Drops the messages from loading, so that those checked below come from the save.
            LogCapture::instance().clear();
            // The value must differ from its default, or there would be nothing to save when the
            // scope ends.
            verbose->setValue(true);
        }
        if (saveError.isEmpty()) {
            forceReparse(localPath(localName));
            QSettings reread(localPath(localName), QSettings::IniFormat);
            // The exact key list shows that the save replaced the broken content instead of adding
            // to it.
            QCOMPARE(reread.allKeys(), QStringList { QStringLiteral("VerboseLog") });
            QCOMPARE(reread.value(QStringLiteral("VerboseLog")).toString(), QStringLiteral("true"));
        } else {
            const auto found = LogCapture::instance().withMessage(saveError.toStdString());
            QVERIFY2(!found.empty(), qPrintable(LogCapture::instance().messages().join('|')));
            const CapturedRecord& r = found.front();
            QCOMPARE(r.field("filename"), localPath(localName));
        }
    }

    void brokenDefaultsFileGivesNullDefaults()
    {
        const QString defaultsName = defaultsFile();
        writeText(defaultsPath(defaultsName), "[General\nk=5\n");
        DynSettings ds(caseName("local"), defaultsName);
        ds.addSetting(QStringLiteral("k"), Setting::Int, false);
        // The broken file holds k=5, yet the result is 0: none of its values are taken over.
        QCOMPARE(ds.setting(QStringLiteral("k"))->value(), QVariant(0));
        QVERIFY(LogCapture::instance().count("Default settings file unreadable, using empty defaults") >= 1);
    }

    void noFilenameSavesNothing()
    {
        // Names of the files before the set exists, compared again after its destructor has run;
        // entryList sorts by name, so the two lists can be compared directly.
        const QStringList before = QDir(settingsDir()).entryList(QDir::Files);
        {
            DynSettings ds;
            ds.setDefaultsSource(DynSettings::DefaultValue);
            ds.addSetting(QStringLiteral("k"), Setting::Int, true);
        }
        // The whole list is compared, so this single message is the only one allowed.
        QCOMPARE(LogCapture::instance().messages(),
            QStringList { QStringLiteral("DynSetting will not be saved. No filename provided") });
        QCOMPARE(QDir(settingsDir()).entryList(QDir::Files), before);
    }

    // The client's own set against the defaults file it ships with.
    void coreSettings()
    {
        // The root of the source tree comes from the environment; if the variable is unset, the
        // path points nowhere and the next check fails.
        const QString shipped = qEnvironmentVariable("OSTREL_SOURCE_DIR")
            + QStringLiteral("/libs/libtesk/src/settings/core_settings_defaults.ini");
        QVERIFY(QFile::exists(shipped));
        defaultsFiles_ << defaultsPath(QString::fromLatin1(core_settings::defaultsFilename));
        // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
        QFile::remove(defaultsFiles_.last());
        QVERIFY(QFile::copy(shipped, defaultsFiles_.last()));

        // A first run: not even the settings folder exists yet.
        QVERIFY(QDir(settingsDir()).removeRecursively());
        // Runs after the copy because the set reads its defaults from that file.
        auto core = core_settings::create();
        // Without a parent the set belongs to this pointer alone, so core.reset() below really
        // destroys it.
        QCOMPARE(core->parent(), nullptr);
        const QList<QPair<QString, Setting::SettingType>> expected { { QStringLiteral("Language"), Setting::String },
            { QStringLiteral("VoiceActivationLevel"), Setting::Double },
            { QStringLiteral("DeployChannel"), Setting::String }, { QStringLiteral("GraylogOutput"), Setting::Bool },
            { QStringLiteral("AcceptedEulaHash"), Setting::String }, { QStringLiteral("VerboseLog"), Setting::Bool },
            { QStringLiteral("RelayAccessToken"), Setting::String } };
        QCOMPARE(core->count(), expected.size());
        // Keys are compared by index, so the order in which the settings are added is part of the
        // check.
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(core->at(i)->key(), expected[i].first);
            QCOMPARE(core->at(i)->type(), expected[i].second);
            QCOMPARE(core->at(i)->value().userType(), Setting::variantType(expected[i].second));
        }
        // Every setting that warns has its default in the shipped file.
        QCOMPARE(LogCapture::instance().messages(), QStringList());
        QCOMPARE(core->setting(QStringLiteral("DeployChannel"))->value(), QVariant(QStringLiteral("stable")));
        QCOMPARE(core->setting(QStringLiteral("VerboseLog"))->value(), QVariant(false));
        QCOMPARE(
            core->setting(QStringLiteral("RelayAccessToken"))->value(), QVariant(QStringLiteral("owl-tremor-quiltax")));

        // Only this setting is changed, so the saved file may hold Language but none of the values
        // still at their defaults.
        core->setting(QStringLiteral("Language"))->setValue(QStringLiteral("de"));
        // Destroys the set and so saves it, which also requires the settings folder removed above
        // to be created again.
        core.reset();
        const QByteArray text = readText(localPath(QString::fromLatin1(core_settings::localFilename)));
        QVERIFY2(text.contains("Language=de"), text.constData());
        QVERIFY2(!text.contains("VerboseLog") && !text.contains("DeployChannel"), text.constData());
    }
};

// Runs the cases under a QCoreApplication, without a display. The moc include below is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDynSettings)
#include "test_dyn_settings.moc"
