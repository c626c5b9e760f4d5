/*
 * Checks the life of a record from its creation to the hooks: default values for missing source
 * details, single emission after moves, the details carried by a thrown flog::exception, and
 * filtering by logger, hook and macro. A record is filled with << and emitted when its last holder
 * is destroyed, so the tests look at the captured copies after that point. The capturing hooks
 * write into vectors owned by the test. The macro test works on the global logger instead of a
 * local one and sets its level first.
 */
#include "flog/flog.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

struct captured {
    int level;
    std::string file;
    int line;
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;
};

class capture_hook : public flog::output_hook {
public:
    capture_hook(std::string name, std::vector<captured>* sink)
        : output_hook(std::move(name), 0)
        , sink_(sink)
    {
    }
    void output(const flog::record& rec) override
    {
        if (!accepts(rec))
            return;
        captured c { rec.level(), rec.file(), rec.line(), rec.message(), {} };
        // Fields are flattened to name and value pairs, which can be compared directly with an
        // expected list.
        for (const auto& f : rec.fields())
            c.fields.emplace_back(f.name(), f.value());
        sink_->push_back(c);
    }

private:
    std::vector<captured>* sink_;
};

// Written by failingOperation just before it throws, so that the test can compare the reported
// line without a fixed number.
int throwLine = 0;
void failingOperation()
{
    // The + 1 works only while the throw stands on the very next line; nothing may be inserted
    // between the two. The whole << chain is evaluated before the throw, so the exception carries
    // both fields.
    throwLine = __LINE__ + 1;
    throw FLOG_EXCEPTION("could not open stream")
        << flog::make_field("url", std::string("x://y")) << flog::make_field("attempt", 3);
}

} // namespace

class TestFlogRecords : public QObject {
    Q_OBJECT

private slots:
    void nullFileAndFunctionAreUnknown()
    {
        std::vector<captured> out;
        flog::logger log;
        log.addHook(std::make_unique<capture_hook>("c", &out));
        // Null pointers for file and function must neither crash nor suppress the record; both
        // read "unknown", and the function also appears as the first field, func.
        log.info(nullptr, 7, nullptr) << "still emitted";
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(out[0].file, std::string("unknown"));
        QCOMPARE(out[0].fields.at(0), std::make_pair(std::string("func"), std::string("unknown")));
    }

    void movedRecordIsEmittedOnceByTheLastHolder()
    {
        std::vector<captured> out;
        flog::logger log;
        log.addHook(std::make_unique<capture_hook>("c", &out));
        {
            flog::record a = log.info(__FILE__, __LINE__, "f");
            a << "moved";
            flog::record b(std::move(a));
            // A moved-from record has lost its target, so its destructor emits nothing. Without
            // that, the message would come out once for a, once for b and once for the vector's
            // element.
            QVERIFY(a.target() == nullptr);
            QVERIFY(out.empty());
            // The vector becomes the last holder. Its destruction at the end of the block is what
            // emits the record.
            std::vector<flog::record> holder;
            holder.push_back(std::move(b));
        }
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(out[0].message, std::string("moved"));
    }

    void caughtExceptionKeepsTheThrowSite()
    {
        std::vector<captured> out;
        flog::logger log;
        log.addHook(std::make_unique<capture_hook>("c", &out));
        try {
            failingOperation();
        } catch (const flog::exception& e) {
            // Logging the exception takes level, file, line and fields from the throw site, not
            // from this line.
            log << e;
        }
        QCOMPARE(out.size(), size_t(1));
        const captured& c = out[0];
        QCOMPARE(c.level, int(flog::level::error));
        QCOMPARE(c.file, std::string(__FILE__));
        QCOMPARE(c.line, throwLine);
        QCOMPARE(c.message, std::string("could not open stream"));
        // func comes first, then the fields in the order they were added. "{anonymous}" is how GCC
        // spells an unnamed namespace in a function signature.
        const std::vector<std::pair<std::string, std::string>> expected { { "func", "{anonymous}::failingOperation" },
            { "url", "x://y" }, { "attempt", "3" } };
        QCOMPARE(c.fields, expected);
    }

    void levelsAndHooks()
    {
        std::vector<captured> a, b;
        flog::logger log;
        log.addHook(std::make_unique<capture_hook>("a", &a));
        auto hookB = std::make_unique<capture_hook>("b", &b);
        // The level has to be set before the move, since hookB is empty afterwards; later changes
        // go through findHook.
        hookB->setLevel(flog::level::warning);
        log.addHook(std::move(hookB));

        QVERIFY(log.findHook("graylog") == nullptr);
        QCOMPARE(log.findHook("b")->name(), std::string("b"));

        log.debug(__FILE__, __LINE__, "f") << "dropped at the logger";
        log.setLevel(flog::level::debug);
        log.debug(__FILE__, __LINE__, "f") << "now passes";
        log.warning(__FILE__, __LINE__, "f") << "reaches both";
        log.findHook("a")->setEnabled(false);
        log.error(__FILE__, __LINE__, "f") << "only b";
        log.setEnabled(false);
        log.alert(__FILE__, __LINE__, "f") << "logger off";

        // Hook a gets "now passes" and "reaches both" before it is switched off. Hook b starts at
        // warning and gets "reaches both" and "only b". The final alert reaches neither, because a
        // disabled logger drops even the highest level.
        QCOMPARE(a.size(), size_t(2));
        QCOMPARE(a[0].message, std::string("now passes"));
        QCOMPARE(b.size(), size_t(2));
        QCOMPARE(b[1].message, std::string("only b"));
    }

    void macrosSkipFilteredRecordsWithoutEvaluating()
    {
        flog::global().setLevel(flog::level::info);
        int evaluated = 0;
        // The counter shows whether the operand of << was evaluated at all, which a look at the
        // output could not tell.
        auto costly = [&evaluated] {
            ++evaluated;
            return 1;
        };
        FLOG_DEBUG << costly();
        QCOMPARE(evaluated, 0);
        // The braces are left out on purpose: a macro that expands to a bare if would capture the
        // else below and run QFAIL.
        if (evaluated == 0)
            FLOG_DEBUG << costly();
        else
            QFAIL("the else branch must bind to the if above, not into the macro");
        QCOMPARE(evaluated, 0);
        FLOG_INFO << costly();
        QCOMPARE(evaluated, 1);
    }
};

QTEST_GUILESS_MAIN(TestFlogRecords)
#include "test_flog_records.moc"
