#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QStringList kLanguages { QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("swg") };
// Texts that look like ids but are shown untranslated, as they stand (the
// message of the "camera disabled" notification).
const QStringList kShownAsItStands { QStringLiteral("tr_undefined") };

// "context/id" of every message of a catalog source, with its translation.
QMap<QString, QString> readCatalog(const QString& path)
{
    QMap<QString, QString> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot read" << path;
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            messages.insert(context + QLatin1Char('/') + source, xml.readElementText());
    }
    if (xml.hasError())
        qWarning() << path << xml.errorString();
    return messages;
}

QString sourceDir()
{
    return qEnvironmentVariable("OSTREL_SOURCE_DIR");
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Uses {
    // "context/id" of every lookup whose context is written out, with where it is.
    QMap<QString, QString> qualified;
    // Ids written elsewhere (handed to a helper that looks them up later).
    QMap<QString, QString> bare;
};

// Every message id the interface and the native side write down: a lookup
// names its context first and may pick among several ids ("a ? 'tr_x' : 'tr_y'").
Uses findUses()
{
    Uses uses;
    static const QRegularExpression lookup(
        QStringLiteral(R"re((?:dTr|translate|qsTranslate)\(\s*"([a-z]+)"\s*,([^)]*)\))re"));
    // An id built from pieces ("tr_eco_mode_" + state + "_title") is no id.
    static const QRegularExpression id(QStringLiteral(R"re("(tr_[A-Za-z0-9_%]+)"(?!\s*\+))re"));
    const QString root = sourceDir();
    for (const QString& folder : { QStringLiteral("/qml/App"), QStringLiteral("/apps"), QStringLiteral("/libs") }) {
        QDirIterator it(root + folder, { QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.cpp") },
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString text = readText(path);
            const QString where = path.mid(root.size() + 1);
            QSet<int> claimed;
            for (auto call = lookup.globalMatch(text); call.hasNext();) {
                const QRegularExpressionMatch m = call.next();
                for (auto ids = id.globalMatch(m.captured(2)); ids.hasNext();) {
                    const QRegularExpressionMatch i = ids.next();
                    uses.qualified.insert(m.captured(1) + QLatin1Char('/') + i.captured(1), where);
                    claimed.insert(m.capturedStart(2) + i.capturedStart(1));
                }
            }
            for (auto ids = id.globalMatch(text); ids.hasNext();) {
                const QRegularExpressionMatch i = ids.next();
                if (!claimed.contains(i.capturedStart(1)) && !kShownAsItStands.contains(i.captured(1)))
                    uses.bare.insert(i.captured(1), where);
            }
        }
    }
    return uses;
}

} // namespace

class TestAppResources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!sourceDir().isEmpty(), "OSTREL_SOURCE_DIR names the source tree"); }

    // A message missing from one language shows its id there; a message whose
    // translation is empty in one catalog only shows the id too.
    void catalogsHoldTheSameMessages_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString& l : kLanguages)
            QTest::newRow(qPrintable(l)) << l;
    }
    void catalogsHoldTheSameMessages()
    {
        QFETCH(QString, language);
        const QString dir = sourceDir() + QStringLiteral("/assets/translations/ostrel-");
        const QMap<QString, QString> english = readCatalog(dir + QStringLiteral("en.ts"));
        const QMap<QString, QString> catalog = readCatalog(dir + language + QStringLiteral(".ts"));
        QVERIFY(english.size() > 50);

        const QSet<QString> ids(catalog.keyBegin(), catalog.keyEnd());
        const QSet<QString> englishIds(english.keyBegin(), english.keyEnd());
        QCOMPARE(QStringList((englishIds - ids).values()), QStringList());
        QCOMPARE(QStringList((ids - englishIds).values()), QStringList());
        QStringList emptyHere;
        for (auto it = catalog.cbegin(); it != catalog.cend(); ++it) {
            if (it.value().isEmpty() != english.value(it.key()).isEmpty())
                emptyHere << it.key();
        }
        QVERIFY2(emptyHere.isEmpty(), qPrintable(emptyHere.join(QStringLiteral(", "))));
    }

    // What the program carries: every id the code looks up has a text in
    // each compiled catalog.
    void everyUsedIdIsInEachCatalog_data() { catalogsHoldTheSameMessages_data(); }
    void everyUsedIdIsInEachCatalog()
    {
        QFETCH(QString, language);
        const Uses uses = findUses();
        QVERIFY2(uses.qualified.size() > 50, "the lookups are found in the sources");
        const QString dir = sourceDir() + QStringLiteral("/assets/translations/ostrel-");
        const QMap<QString, QString> english = readCatalog(dir + QStringLiteral("en.ts"));
        const QMap<QString, QString> catalog = readCatalog(dir + language + QStringLiteral(".ts"));
        QTranslator compiled;
        QVERIFY(compiled.load(QStringLiteral(":/ostrel-") + language));

        QStringList missing;
        for (auto it = uses.qualified.cbegin(); it != uses.qualified.cend(); ++it) {
            const QString context = it.key().section(QLatin1Char('/'), 0, 0);
            const QString id = it.key().section(QLatin1Char('/'), 1);
            const bool emptyByDesign = english.contains(it.key()) && english.value(it.key()).isEmpty();
            const QString text = compiled.translate(context.toUtf8().constData(), id.toUtf8().constData());
            if (!emptyByDesign && text.isEmpty())
                missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
        }
        QSet<QString> knownIds;
        for (const QString& key : catalog.keys())
            knownIds.insert(key.section(QLatin1Char('/'), 1));
        for (auto it = uses.bare.cbegin(); it != uses.bare.cend(); ++it) {
            if (!knownIds.contains(it.key()))
                missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    // The entry tree: the pointer image and the root module of the
    // application's QML tree.
    void entryTreeCarriesItsAssets()
    {
        const QImage cursor(QStringLiteral(":/assets/cursor.png"));
        QCOMPARE(cursor.size(), QSize(128, 128));
        QVERIFY(cursor.hasAlphaChannel());
        QFile qmldir(QStringLiteral(":/App/qmldir"));
        QVERIFY(qmldir.open(QIODevice::ReadOnly));
        QCOMPARE(qmldir.readAll().trimmed(), QByteArray("module App"));
    }
};

QTEST_GUILESS_MAIN(TestAppResources)
#include "test_app_resources.moc"
