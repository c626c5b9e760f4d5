/*
 * Checks two parts of the logger: the throttling of record floods, and the reduction of a full
 * function signature to its qualified name. Records go through a real flog::logger into hooks that
 * copy them into vectors owned by the test. Time comes from a hand-driven clock handed to the
 * logger, so the throttling results depend on the number of records and on explicit time steps,
 * not on the speed of the machine.
 */
#include "flog/flog.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

struct captured {
    int level;
    std::string function;
    std::string message;
    std::vector<flog::field> fields;
};

class capture_hook : public flog::output_hook {
public:
    explicit capture_hook(std::vector<captured>* sink, int minLevel = 0)
        : output_hook("capture", minLevel)
        , sink_(sink)
    {
    }
    void output(const flog::record& rec) override
    {
        // The hook applies its own level and enabled check, so a rejected record leaves no trace
        // in the sink.
        if (accepts(rec))
            sink_->push_back({ rec.level(), rec.function(), rec.message(), rec.fields() });
    }

private:
    std::vector<captured>* sink_;
};

struct fake_clock {
    std::chrono::milliseconds now { 1000 };
    flog::flood_guard::clock_fn fn()
    {
        // The lambda captures this, not the time, so a later change of now reaches the logger. The
        // clock object therefore has to outlive the logger and is declared before it.
        return [this] { return now; };
    }
};

} // namespace

class TestFlogLogger : public QObject {
    Q_OBJECT

private slots:
    void floodGuardBurstThenDrain()
    {
        fake_clock clock;
        flog::logger log(clock.fn());
        std::vector<captured> a, b;
        log.addHook(std::make_unique<capture_hook>(&a));
        log.addHook(std::make_unique<capture_hook>(&b));

        // A record is emitted when its temporary dies at the semicolon. The clock stands still, so
        // nothing is refilled: records 0 to 499 pass, and the one with i = 500 is replaced by the
        // flood report.
        for (int i = 0; i < 501; ++i)
            log.info(__FILE__, __LINE__, "t") << "n" << i;
        QCOMPARE(a.size(), size_t(501)); // 500 records + the one report
        QCOMPARE(a.back().message, std::string("logger detected a flood. messages will be throttled from now on."));
        QCOMPARE(a.back().level, 3);
        QCOMPARE(a.back().fields.front().value(), std::string("flog::logger::output"));
        QCOMPARE(b.size(), a.size());

        log.info(__FILE__, __LINE__, "t") << "dropped silently";
        QCOMPARE(a.size(), size_t(501));

        // Ten milliseconds buy one token but not two: the next record passes and the one after it
        // is dropped, which moves the count from 501 to 502.
        clock.now += std::chrono::milliseconds(10);
        log.info(__FILE__, __LINE__, "t") << "one more";
        log.info(__FILE__, __LINE__, "t") << "but not two";
        QCOMPARE(a.size(), size_t(502));
        QCOMPARE(a.back().message, std::string("one more"));

        // Critical records are never throttled.
        log.log(4, __FILE__, __LINE__, "t") << "fatal";
        QCOMPARE(a.back().message, std::string("fatal"));
    }

    void belowLevelTakesNoToken()
    {
        fake_clock clock;
        flog::logger log(clock.fn());
        std::vector<captured> a;
        log.addHook(std::make_unique<capture_hook>(&a));
        // If filtered records took tokens, these 1000 would use up the burst of 500 and the info
        // records below would be throttled.
        for (int i = 0; i < 1000; ++i)
            log.debug(__FILE__, __LINE__, "t") << "x";
        QVERIFY(a.empty());
        for (int i = 0; i < 500; ++i)
            log.info(__FILE__, __LINE__, "t") << "x";
        QCOMPARE(a.size(), size_t(500));
        QVERIFY(!log.floodReported());
    }

    void functionNames_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "int main(int, char**)"
                              << "main";
        QTest::newRow("method") << "void flog::logger::output(const flog::record&)"
                                << "flog::logger::output";
        QTest::newRow("const") << "bool ns::A::ok() const"
                               << "ns::A::ok";
        QTest::newRow("ctor") << "ns::A::A(int)"
                              << "ns::A::A";
        QTest::newRow("pointer return") << "const char* ns::name(int)"
                                        << "ns::name";
        QTest::newRow("template") << "void ns::C<T>::f() [with T = int]"
                                  << "ns::C<T>::f";
        // The first pair of parentheses belongs to the name here; only the second one opens the
        // parameter list.
        QTest::newRow("call operator") << "void ns::F::operator()(int)"
                                       << "ns::F::operator()";
        // The << must not be read as template brackets, nor the space inside the parameter list as
        // the end of the return type.
        QTest::newRow("shift operator") << "std::ostream& operator<<(std::ostream&, const X&)"
                                        << "operator<<";
        QTest::newRow("plain") << "flog::logger::output"
                               << "flog::logger::output";
    }
    void functionNames()
    {
        QFETCH(QString, pretty);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(flog::qualified_function_name(pretty.toUtf8().constData())), expected);
    }
};

QTEST_GUILESS_MAIN(TestFlogLogger)
#include "test_flog_logger.moc"
