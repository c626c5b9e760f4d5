// The kit's compiled-in trees: every flag in both shapes, every icon's artwork
// readable by the SVG renderer, the fonts in place.

#include "orbelle.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSvgRenderer>
#include <QTest>

namespace {

// Returns full paths, subfolders included. They are sorted because QDirIterator promises no order
// and the flag test compares two such lists element by element. A folder that does not exist gives
// an empty list, not an error.
QStringList filesUnder(const QString& dir, const QString& pattern)
{
    QStringList out;
    QDirIterator it(dir, { pattern }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// Drops the folder and the last suffix, so 1x1/gb-eng.svg and 4x3/gb-eng.svg both become gb-eng
// and can be compared. The order stays.
QStringList baseNames(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).completeBaseName();
    return out;
}

} // namespace

class TestKitResources : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others, so the paths they read are registered by then.
    void initTestCase() { registerOrbelleResources(); }

    void flagsExistInBothShapes()
    {
        const QStringList square = baseNames(filesUnder(":/Orbelle/Icons/Flags/svg/1x1", "*.svg"));
        const QStringList wide = baseNames(filesUnder(":/Orbelle/Icons/Flags/svg/4x3", "*.svg"));
        QCOMPARE(square.size(), 255);
        // Each square flag has a wide twin and the reverse; 255 of each make the 510 in the flags
        // row below.
        QCOMPARE(square, wide);
        for (const char* code : { "ad", "zw", "gb", "de", "gb-eng", "gb-nir", "gb-sct", "gb-wls", "eu", "un" })
            QVERIFY2(square.contains(code), code);
        // Not ISO codes, so not part of the set.
        for (const char* code : { "xk", "es-ct", "arab" })
            QVERIFY2(!square.contains(code), code);
    }

    void everyArtworkRenders_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("count");
        // The counts are exact, so adding or removing artwork means changing its row.
        QTest::newRow("material") << ":/Orbelle/Icons/Material" << 960;
        QTest::newRow("own") << ":/Orbelle/Icons/Orbelle/Action" << 13;
        QTest::newRow("flags") << ":/Orbelle/Icons/Flags" << 510;
    }
    void everyArtworkRenders()
    {
        QFETCH(QString, tree);
        QFETCH(int, count);
        const QStringList svgs = filesUnder(tree, "*.svg");
        QCOMPARE(svgs.size(), count);
        for (const QString& f : svgs) {
            QSvgRenderer r(f);
            // A file can parse and still have no size to draw at, so both are asked for.
            QVERIFY2(r.isValid() && !r.defaultSize().isEmpty(), qPrintable(f));
        }
    }

    void ownIconsAreSquareSingleColour()
    {
        for (const QString& f : filesUnder(":/Orbelle/Icons/Orbelle/Action/svg", "*.svg")) {
            QSvgRenderer r(f);
            QCOMPARE(r.defaultSize(), QSize(24, 24));
            // QSvgRenderer does not report fill colours, so the file's text is searched;
            // fill="none" passes.
            QFile file(f);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The tint replaces one colour; a second fill would be lost.
            QVERIFY2(!file.readAll().contains("fill=\"#"), qPrintable(f));
        }
    }

    void robotoFontsLoad()
    {
        for (const char* weight : { "Regular", "Italic", "Medium", "MediumItalic", "Bold" }) {
            const QString path = QStringLiteral(":/Orbelle/Font/Assets/Roboto/Roboto-%1.ttf").arg(weight);
            const int id = QFontDatabase::addApplicationFont(path);
            // A failed load returns -1 and has no families, so this must come before first().
            QVERIFY2(id >= 0, qPrintable(path));
            QVERIFY(QFontDatabase::applicationFontFamilies(id).first().startsWith("Roboto"));
        }
    }
};

QTEST_MAIN(TestKitResources)
#include "test_kit_resources.moc"
