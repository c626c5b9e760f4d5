/*
 * Checks the text that Qt and standard values turn into when they are logged: through a stream, as
 * a field, and inside a record's message. The stream tests share one small helper that prints a
 * value and returns the result. The field tests build their fields while the table is filled and
 * compare plain strings and flags afterwards.
 */
#include "flog/flog.h"
#include "utils/qt_extra_printers.h"

#include <QtTest>

#include <sstream>

namespace {
// The printer is chosen by the static type T, so a caller that wants the QObject printer has to
// pass a QObject pointer, as the casts below do.
template <typename T> QString printed(const T& value)
{
    std::ostringstream s;
    s << value;
    return QString::fromStdString(s.str());
}

// With its own Q_OBJECT the class has its own meta-object, so the printed type name can differ
// from QObject.
class Named : public QObject {
    Q_OBJECT
};
} // namespace

class TestQtPrinters : public QObject {
    Q_OBJECT

private slots:
    void printers()
    {
        QCOMPARE(printed(QString::fromUtf8("äö")), QString::fromUtf8("äö"));
        QCOMPARE(printed(QStringList { "a", "b", "c" }), QString("a,b,c"));
        QCOMPARE(printed(QStringList {}), QString(""));
        QCOMPARE(printed(QByteArray("a\0b", 3)).size(), 3); // not cut at the NUL
        QCOMPARE(printed(QUrl("http://h:1/p?q=1")), QString("http://h:1/p?q=1"));
        // Ports end at 65535, so this URL is invalid and prints a fixed word.
        QCOMPARE(printed(QUrl("http://h:99999")), QString("invalid_url"));
        QCOMPARE(printed(QSize(30, 40)), QString("QSize[30x40]"));
        QCOMPARE(printed(QRect(10, 20, 30, 40)), QString("QRect[topLeft=QPoint[10,20],size=QSize[30x40]]"));
        // A variant prints just its content, in the form that the contained type has on its own.
        QCOMPARE(printed(QVariant(QString("text"))), QString("text"));
        QCOMPARE(printed(QVariant(42)), QString("42"));
        QCOMPARE(printed(QVariant(QSize(1, 2))), QString("QSize[1x2]"));
        QCOMPARE(printed(Qt::Key_A), QString("Qt::Key_A"));
        // The value falls back to its decimal number: 0x01fffffe is 33554430.
        QCOMPARE(printed(static_cast<Qt::Key>(0x01fffffe)), QString("33554430")); // in range, but unnamed
        QCOMPARE(printed(QAbstractSocket::ConnectionRefusedError), QString("QAbstractSocket::ConnectionRefusedError"));
        QCOMPARE(printed(QAbstractSocket::UnconnectedState), QString("QAbstractSocket::UnconnectedState"));
        QCOMPARE(printed(QVideoFrame::Format_RGB32), QString("Format_RGB32"));
        // Two pixels of 4 bytes make a line of 8 bytes, and two lines make the 16 bytes of the
        // buffer.
        QCOMPARE(printed(QVideoFrame(16, QSize(2, 2), 8, QVideoFrame::Format_RGB32)),
            QString("QVideoFrame[size=QSize[2x2],pf=Format_RGB32]"));
        QVideoSurfaceFormat format(QSize(640, 480), QVideoFrame::Format_YUV420P);
        format.setFrameRate(29.97);
        QCOMPARE(printed(format), QString("VideoSurfaceFormat[pf=Format_YUV420P,size=QSize[640x480],rate=29.97]"));

        Named obj;
        obj.setObjectName("tile");
        // Only the start and the end are compared, which leaves the text in between open.
        QVERIFY(printed(static_cast<QObject*>(&obj)).startsWith("Named("));
        QVERIFY(printed(static_cast<QObject*>(&obj)).endsWith("name = \"tile\")"));
    }

    // A link printed into a log never shows a token, even when the caller
    // forgot to mask it; one that is already masked prints unchanged.
    void urlPrinterMasksTokens()
    {
        QCOMPARE(printed(QUrl("https://h/?token=abcdefghij&roomid=1")), QString("https://h/?roomid=1&token=abcd..."));
        // "abcd..." has 7 characters, and masking it again would keep 3 and give "abc...". An
        // already masked value has to be recognised and left alone.
        QCOMPARE(printed(QUrl("https://h/?roomid=1&token=abcd...")), QString("https://h/?roomid=1&token=abcd..."));
        // A token of one character keeps nothing, and token comes before tokenhex whatever their
        // order in the link.
        QCOMPARE(
            printed(QUrl("https://h/?tokenhex=00112233&token=x")), QString("https://h/?token=...&tokenhex=0011..."));
    }

    void makeField_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QString>("expectedValue");
        QTest::addColumn<bool>("expectedQuoted");
        // Splits a field into its text and its quoted flag, which the table can hold as plain
        // columns. Numbers and bool are expected unquoted; text, exceptions, URLs, enums and null
        // pointers quoted.
        auto row = [](const char* name, const flog::field& f, const QString& value, bool quoted) {
            QTest::newRow(name) << QString::fromStdString(f.value()) << f.quoted() << value << quoted;
        };
        row("int", flog::make_field("n", -42), "-42", false);
        // 2 to the power of 40 does not fit into 32 bits, so a narrowing conversion would show
        // here.
        row("int64", flog::make_field("n", qint64(1) << 40), "1099511627776", false);
        row("unsigned", flog::make_field("n", 7u), "7", false);
        // quint8 is a character type, and a stream would print 65 as the letter A.
        row("uint8 as a number", flog::make_field("n", quint8(65)), "65", false);
        row("double 0.1", flog::make_field("d", 0.1), "0.1", false);
        // Doubles have the default stream format: six significant digits and an exponent of at
        // least two, so 1e-7 reads 1e-07.
        row("double 1e-7", flog::make_field("d", 1e-7), "1e-07", false);
        row("double six digits", flog::make_field("d", 3.14159265), "3.14159", false);
        row("bool", flog::make_field("flag", true), "1", false);
        row("std::string", flog::make_field("s", std::string("a b")), "a b", true);
        row("literal", flog::make_field("s", "lit"), "lit", true);
        // Sending a null C string to a standard stream is undefined behaviour, so it has to be
        // caught before it is printed.
        row("null C string", flog::make_field("s", static_cast<const char*>(nullptr)), "nullptr", true);
        row("exception", flog::make_field("e", std::runtime_error("boom")), "boom", true);
        row("QString", flog::make_field("q", QString::fromUtf8("äö")), QString::fromUtf8("äö"), true);
        row("invalid QUrl", flog::make_field("u", QUrl("http://h:99999")), "invalid_url", true);
        row("Qt enum", flog::make_field("k", Qt::Key_Escape), "Qt::Key_Escape", true);
        row("null QObject", flog::make_field("o", static_cast<QObject*>(nullptr)), "nullptr", true);
    }
    void makeField()
    {
        QFETCH(QString, value);
        QFETCH(bool, quoted);
        QFETCH(QString, expectedValue);
        QFETCH(bool, expectedQuoted);
        QCOMPARE(value, expectedValue);
        QCOMPARE(quoted, expectedQuoted);
    }

    void recordMessageTakesQtValues()
    {
        // The record has no logger behind it; the test reads the joined message straight from the
        // record.
        flog::record r(nullptr, flog::level::info, __FILE__, __LINE__, "f");
        r << QString("ä") << " " << QUrl("http://x/") << " " << QSize(1, 2);
        QCOMPARE(QString::fromStdString(r.message()), QString::fromUtf8("ä http://x/ QSize[1x2]"));
    }
};

QTEST_MAIN(TestQtPrinters)
#include "test_qt_printers.moc"
