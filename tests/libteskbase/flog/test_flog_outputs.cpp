/*
 * Checks what the log outputs write, byte for byte: the line layout, the escaping of field values,
 * the colour switches, and the console, file and debugger hooks. The layout tests format a record
 * without a target into a string stream with a fixed time. The hook tests let real records reach
 * files in a temporary directory and read those back. Some tests replace process-wide state, such
 * as the current console colour object, the line clock, an environment variable or descriptors 1
 * and 2, and put it back before they end.
 */
#include "flog/console_colour_guard.h"
#include "flog/file_hook.h"
#include "flog/flog.h"
#include "flog/format_line.h"
#include "flog/stdout_hook.h"
#include "flog/windebug_outputhook.h"
#include "platform/console_colour.h"

#include <QtTest>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// 2024-03-05 14:07:09 in the local zone of the test (TZ is not pinned).
std::time_t fixedTime()
{
    // Years count from 1900 and months from 0, so 2 is March. With tm_isdst at -1, mktime works
    // out daylight saving itself, so converting back to local time gives 14:07:09 in the zone of
    // the machine.
    std::tm t {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::string line(int lvl, const std::string& message, const std::string& func = "main", bool colours = false)
{
    // The record has no target hook, so its destruction emits nothing; the text comes solely from
    // the format_line call.
    flog::record r(nullptr, lvl, "f.cpp", 1, func.c_str());
    r << message;
    std::ostringstream s;
    flog::format_line(s, r, colours, fixedTime());
    return s.str();
}

// Marks each colour switch in the line as "<attribute>", for any stream.
struct colour_marker : platform::ConsoleColour {
    // Counts the queries for colour support, which lets a test prove that the formatter did not
    // even ask when colours are off.
    mutable int asked = 0;
    // Owns the text behind the string_views that switchTo returns. A std::map never moves its
    // elements, so a view stays valid when marks for other attributes are added.
    std::map<std::uint16_t, std::string> marks;
    bool showsColours(const std::ostream&) const override
    {
        ++asked;
        return true;
    }
    std::string_view switchTo(std::uint16_t attribute) const override
    {
        // The interface method is const but has to store its text. The attribute is written in
        // hexadecimal without padding, so 0x0E becomes "<e>" and 0x07 becomes "<7>".
        auto& m = const_cast<colour_marker*>(this)->marks[attribute];
        m = "<" + QByteArray::number(attribute, 16).toStdString() + ">";
        return m;
    }
};

std::vector<std::string> readLines(const QString& path)
{
    std::ifstream in(path.toStdString());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Runs f with fd 1 and 2 going into two files; returns their contents.
template <typename F> std::pair<std::string, std::string> captureStdio(const QString& dir, F f)
{
    // Text still buffered from before must leave through the old descriptors, or it would turn up
    // in the captured files.
    std::cout.flush();
    std::cerr.flush();
    fflush(nullptr);
    const std::string outPath = (dir + "/out").toStdString(), errPath = (dir + "/err").toStdString();
    // Duplicates keep the original targets reachable while 1 and 2 point to the files.
    const int savedOut = dup(1), savedErr = dup(2);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    f();
    // Flush again while 1 and 2 still lead to the files; after the switch back, buffered output of
    // f would go to the real console and be missing from the result.
    std::cout.flush();
    std::cerr.flush();
    fflush(nullptr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    // Descriptors 1 and 2 hold their own references by now, so closing these four loses nothing
    // and keeps repeated captures from leaking descriptors.
    for (int fd : { out, err, savedOut, savedErr })
        close(fd);
    auto slurp = [](const std::string& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return { slurp(outPath), slurp(errPath) };
}

} // namespace

class TestFlogOutputs : public QObject {
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");
        // Four letters of level plus these 21 characters make a 25-byte prefix. After one space
        // the message starts at offset 26, and padding brings "func=" to offset 81. For "started"
        // that is 25 + 1 + 7 = 33 bytes written and 48 spaces of padding.
        const QByteArray t = "[2024-03-05 14:07:09]";
        QTest::newRow("info started") << 1 << QByteArray("started")
                                      << "INFO" + t + " started" + QByteArray(48, ' ') + "func=main\n";
        QTest::newRow("empty message") << 1 << QByteArray() << "INFO" + t + " " + QByteArray(55, ' ') + "func=main\n";
        // 26 + 53 = 79 bytes are written, so two spaces lead up to offset 81: the pad space and
        // the separator.
        QTest::newRow("53 bytes: one pad space")
            << 2 << QByteArray(53, 'm') << "WARN" + t + " " + QByteArray(53, 'm') + "  func=main\n";
        // 26 + 54 = 80 bytes are written, and the single separator alone reaches offset 81. This
        // is the longest message that still keeps the column.
        QTest::newRow("54 bytes: no pad")
            << 2 << QByteArray(54, 'm') << "WARN" + t + " " + QByteArray(54, 'm') + " func=main\n";
        // The message ends at offset 86, past the column, so func follows after the one separator
        // and the message is not cut.
        QTest::newRow("60 bytes: right after one space")
            << 3 << QByteArray(60, 'm') << "ERRO" + t + " " + QByteArray(60, 'm') + " func=main\n";
        // 6 UTF-8 bytes: 25 + 7 + 1 = 33 written, 48 pad
        QTest::newRow("umlauts count as bytes")
            << 0 << QByteArray("äöü") << "DEBU" + t + " äöü" + QByteArray(49, ' ') + "func=main\n";
        QTest::newRow("unknown level") << 7 << QByteArray("x")
                                       << "UNKO" + t + " x" + QByteArray(54, ' ') + "func=main\n";
        // The line break counts as one byte like the rest: 26 + 5 = 31 bytes, then 50 spaces. The
        // padding is not worked out anew for the second line.
        QTest::newRow("multi-line unchanged")
            << 4 << QByteArray("a\nb=c") << "CRIT" + t + " a\nb=c" + QByteArray(50, ' ') + "func=main\n";
        QTest::newRow("alert") << 5 << QByteArray("x") << "ALER" + t + " x" + QByteArray(54, ' ') + "func=main\n";
    }
    void layout()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        const std::string got = line(level, message.toStdString());
        QCOMPARE(QByteArray::fromStdString(got), expected);
        // Short one-line messages are also checked against the absolute column, independently of
        // the spaces counted by hand in the table.
        if (message.size() < 54 && !message.contains('\n'))
            QCOMPARE(got.find("func="), size_t(81)); // column 82
    }

    void fieldsFollowInOrderUnquoted()
    {
        flog::record r(nullptr, 1, "f.cpp", 1, "main");
        // The value contains spaces and quotation marks on purpose: the text line writes them as
        // they are, so it cannot be split back into fields without ambiguity.
        r << "m" << flog::make_field("name", std::string("a b \"c\"")) << flog::make_field("n", 5);
        std::ostringstream s;
        flog::format_line(s, r, false, fixedTime());
        QVERIFY(QByteArray::fromStdString(s.str()).endsWith("func=main name=a b \"c\" n=5\n"));
    }

    void coloursOnlyWhenAsked()
    {
        colour_marker marker;
        // The marker replaces the process-wide colour object, so it has to be taken out again
        // before it goes out of scope.
        platform::ConsoleColour::setCurrent(&marker);
        flog::record r(nullptr, flog::level::warning, "f.cpp", 1, "main");
        r << "m" << flog::make_field("k", 1);
        std::ostringstream off;
        flog::format_line(off, r, false, fixedTime());
        QCOMPARE(marker.asked, 0);

        std::ostringstream on;
        flog::format_line(on, r, true, fixedTime());
        // Reset before the checks: a failing QCOMPARE returns from the test at once and would
        // leave a pointer to a dead local object behind.
        platform::ConsoleColour::setCurrent(nullptr);
        QCOMPARE(marker.asked, 1);

        // set before the code, reset after it; set before each field name, reset after it
        std::string expected = off.str();
        // The expected text is the uncoloured line with marks put in, which also proves that
        // colours leave the padding alone. The level name goes last because substr(4) relies on it
        // still being the first four bytes.
        expected.replace(expected.find(" k="), 3, " <e>k<7>=");
        expected.replace(expected.find("func="), 5, "<e>func<7>=");
        expected = "<e>WARN<7>" + expected.substr(4);
        QCOMPARE(on.str(), expected);
    }

    // A line break, carriage return, tab or other control byte in a field
    // value cannot start a line of its own; our own message keeps its layout.
    void fieldValuesCannotForgeLines_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("newline") << QByteArray("x\nERRO[2026-01-01 00:00:00] forged")
                                 << QByteArray("x\\nERRO[2026-01-01 00:00:00] forged");
        QTest::newRow("carriage return") << QByteArray("a\rb") << QByteArray("a\\rb");
        QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("a\\tb");
        // The length is given because the value contains a NUL, at which the plain constructor
        // would stop. The escape byte and the NUL become visible \x1b and \x00, so the colour
        // sequence loses its effect.
        QTest::newRow("escape and NUL") << QByteArray("\x1b[31m\0z", 7) << QByteArray("\\x1b[31m\\x00z");
        QTest::newRow("unit separator") << QByteArray("\x1f") << QByteArray("\\x1f");
        // A backslash is not doubled and 0x7f is not escaped, so a written \n may stem from a line
        // break or from the two characters themselves.
        QTest::newRow("printable and UTF-8 unchanged") << QByteArray("ä \\ ~\x7f") << QByteArray("ä \\ ~\x7f");
    }
    void fieldValuesCannotForgeLines()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, written);
        flog::record r(nullptr, flog::level::info, "f.cpp", 1, "main");
        r << "line one\nline two" << flog::make_field("name", value.toStdString());
        std::ostringstream s;
        flog::format_line(s, r, false, fixedTime());
        const QByteArray text = QByteArray::fromStdString(s.str());
        // The message's line break stays a real one, in contrast to the one in the field value.
        QVERIFY(text.startsWith("INFO[2024-03-05 14:07:09] line one\nline two "));
        QCOMPARE(text.count('\n'), 2); // the message's own break and the end of the line
        QVERIFY2(text.endsWith(" name=" + written + "\n"), text.constData());
    }

    void colourAttributes()
    {
        // The last two rows are levels outside 0 to 5; they fall back to 0x07, the plain grey on
        // black.
        const std::vector<std::pair<int, std::uint16_t>> table { { 0, 0x0F }, { 1, 0x0A }, { 2, 0x0E }, { 3, 0x0C },
            { 4, 0x4F }, { 5, 0x4F }, { 7, 0x07 }, { -1, 0x07 } };
        for (const auto& [lvl, attr] : table)
            QCOMPARE(flog::console_colour_guard::attributeFor(lvl), attr);
        // The low four bits are the foreground and the high four the background: F is bright white
        // and 4 is red, which gives 1;37 and 41. The default 0x07 becomes a plain reset.
        QCOMPARE(QByteArray(platform::AnsiConsoleColour::sequenceFor(0x4F)), QByteArray("\x1b[1;37;41m"));
        QCOMPARE(QByteArray(platform::AnsiConsoleColour::sequenceFor(0x07)), QByteArray("\x1b[0m"));
    }

    // Errors and worse go to stderr, the rest to stdout; a redirected stream
    // never receives escape codes even with colours on.
    void stdoutHookRoutesByLevel()
    {
        QTemporaryDir dir;
        flog::stdout_hook hook("stdout");
        QVERIFY(hook.colored());
        const auto [out, err] = captureStdio(dir.path(), [&hook] {
            for (int lvl : { 0, 1, 2, 3, 4, 5 }) {
                // The hook is the record's target, so the line is written when r is destroyed at
                // the end of the loop body, while the capture is still active.
                flog::record r(&hook, lvl, "f.cpp", 1, "main");
                r << "level " << lvl;
            }
        });
        QCOMPARE(QString::fromStdString(out).count('\n'), 3);
        QCOMPARE(QString::fromStdString(err).count('\n'), 3);
        // rfind with position 0 tests for a prefix: the debug line must be the first on stdout,
        // and below the error line the first on stderr.
        QVERIFY(out.rfind("DEBU", 0) == 0 && out.find("WARN") != std::string::npos);
        QVERIFY(out.find("ERRO") == std::string::npos);
        QVERIFY(err.rfind("ERRO", 0) == 0 && err.find("ALER") != std::string::npos);
        QVERIFY(out.find('\x1b') == std::string::npos && err.find('\x1b') == std::string::npos);
    }

    void fileHookStartsWithTheBanner()
    {
        QTemporaryDir dir;
        // The non-ASCII name checks that the UTF-8 path reaches the file system intact.
        const QString path = dir.path() + "/ä.log";
        flog::logger log;
        QCOMPARE(log.level(), int(flog::level::info));
        log.addHook(std::make_unique<flog::file_hook>("fileout", path.toStdString()));
        // The logger drops this record at its default info level. The banner is at debug level too
        // but still gets into the file, since the hook writes it during construction, before the
        // logger owns it.
        log.debug(__FILE__, __LINE__, "main") << "filtered by the logger";
        log.info(__FILE__, __LINE__, "main") << "first real line";

        const auto lines = readLines(path);
        // Four banner lines and the one info line.
        QCOMPARE(lines.size(), size_t(5));
        const std::vector<std::string> messages { "", std::string(61, '='), "=== Launching of a new instance",
            std::string(61, '=') };
        for (std::size_t i = 0; i < 4; ++i) {
            QVERIFY2(lines[i].rfind("DEBU[", 0) == 0, lines[i].c_str());
            // The first banner line has an empty message and is followed by padding alone, so
            // there is no text to compare after the 25-byte prefix.
            const std::string expectedStart = messages[i].empty() ? "" : " " + messages[i];
            QCOMPARE(lines[i].substr(25, expectedStart.size()), expectedStart);
            const std::string func = " func=flog::file_hook::file_hook";
            QCOMPARE(lines[i].substr(lines[i].size() - func.size()), func);
        }
        QVERIFY(lines[4].rfind("INFO[", 0) == 0);

        // a second hook on the same file appends
        {
            // The hook is destroyed at the end of this block, before the file is read. It adds its
            // own four banner lines, so 5 becomes 9.
            flog::file_hook again("fileout", path.toStdString());
        }
        QCOMPARE(readLines(path).size(), size_t(9));
    }

    void fileHookOpenFailureThrowsTheExactText()
    {
        QTemporaryDir dir;
        // A directory cannot be opened for writing, which forces the failure without depending on
        // file permissions.
        const std::string path = dir.path().toStdString(); // a directory
        try {
            flog::file_hook hook("fileout", path);
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QCOMPARE(std::string(e.what()), "failed to open log file '" + path + "'");
        }
    }

    // The debugger output carries exactly the file's line, padding and
    // line feed included.
    void debuggerOutputMatchesTheFile()
    {
        QTemporaryDir dir;
        const QString sink = dir.path() + "/debugger.txt", file = dir.path() + "/file.log";
        // The variable redirects the debugger text into a file. It is set before the hook is
        // created and removed after the logger is gone.
        qputenv("OSTREL_DEBUG_OUTPUT_FILE", sink.toUtf8());
        // Both outputs must stamp the same second, or the comparison would fail whenever the clock
        // ticks between the two writes.
        flog::set_line_clock(fixedTime);
        {
            // The inner block destroys the logger and its hooks before the files are read.
            flog::logger log;
            log.addHook(std::make_unique<flog::file_hook>("fileout", file.toStdString()));
            log.addHook(std::make_unique<windebug_outputhook>());
            QCOMPARE(log.findHook("outputdebugstring")->level(), int(flog::level::debug));
            log.warning(__FILE__, __LINE__, "main") << "äö" << flog::make_field("k", 1);
            log.info(__FILE__, __LINE__, "main") << "";
        }
        flog::set_line_clock(nullptr);
        qunsetenv("OSTREL_DEBUG_OUTPUT_FILE");

        QFile a(sink), b(file);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray debugText = a.readAll();
        const QList<QByteArray> fileLines = b.readAll().split('\n');
        // The file starts with the four banner lines, which the debugger output does not have.
        // Entries 4 and 5 are the two logged lines; split and join drop the last line feed, so it
        // is added again.
        QCOMPARE(debugText, fileLines.mid(4, 2).join('\n') + "\n");
    }
};

QTEST_GUILESS_MAIN(TestFlogOutputs)
#include "test_flog_outputs.moc"
