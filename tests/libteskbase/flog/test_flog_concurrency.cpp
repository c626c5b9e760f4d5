#include "flog/file_hook.h"
#include "flog/flog.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

class counting_hook : public flog::output_hook {
public:
    counting_hook()
        : output_hook("count", 0)
    {
    }
    void output(const flog::record& rec) override
    {
        if (accepts(rec))
            count.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<int> count { 0 };
};

const QRegularExpression kLine(
    R"(^(DEBU|INFO|WARN|ERRO|CRIT|ALER)\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]( [^ ].*)? +func=\S+( \S+=\S*)*$)");

// Every line of the file is whole; returns how many there are.
int checkLines(const QString& path)
{
    std::ifstream in(path.toStdString());
    int n = 0;
    for (std::string l; std::getline(in, l); ++n) {
        if (!kLine.match(QString::fromStdString(l)).hasMatch()) {
            qWarning("torn line %d: %s", n, l.c_str());
            return -1;
        }
    }
    return n;
}

template <typename F> void onThreads(int threads, F f)
{
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(f, t);
    for (auto& th : pool)
        th.join();
}

} // namespace

class TestFlogConcurrency : public QObject {
    Q_OBJECT

private slots:
    // Lines from many threads never interleave inside one hook.
    void fileHookKeepsLinesWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/t.log";
        {
            flog::file_hook hook("fileout", path.toStdString());
            onThreads(8, [&hook](int t) {
                for (int i = 0; i < 10000; ++i) {
                    flog::record r(&hook, flog::level::info, __FILE__, __LINE__, "worker");
                    r << "thread " << t << " record " << i << flog::make_field("t", t) << flog::make_field("i", i);
                }
            });
        }
        QCOMPARE(checkLines(path), 4 + 80000);
    }

    // Through the logger the flood guard decides; whatever it lets through
    // reaches every hook, the one report included, and the file stays whole.
    void loggerFanOutUnderContention()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/t.log";
        auto* counter = new counting_hook;
        {
            flog::logger log;
            log.addHook(std::unique_ptr<flog::output_hook>(counter));
            log.addHook(std::make_unique<flog::file_hook>("fileout", path.toStdString()));
            onThreads(8, [&log](int t) {
                for (int i = 0; i < 10000; ++i)
                    log.info(__FILE__, __LINE__, "worker") << "r" << flog::make_field("t", t);
            });
            QVERIFY(log.floodReported());
            QVERIFY(counter->count >= 501);
            QVERIFY(counter->count < 80000);
            QCOMPARE(checkLines(path), 4 + counter->count.load());
        }
    }

    // Level and enabled flags change while others log.
    void flagsChangeWhileLogging()
    {
        flog::logger log;
        auto* counter = new counting_hook;
        log.addHook(std::unique_ptr<flog::output_hook>(counter));
        std::atomic<bool> stop { false };
        QElapsedTimer elapsed;
        elapsed.start();
        std::thread toggler([&] {
            for (int i = 0; !stop; ++i) {
                log.setLevel(i % 2);
                counter->setEnabled(i % 3 != 0);
            }
        });
        onThreads(4, [&log](int) {
            for (int i = 0; i < 2000; ++i)
                log.debug(__FILE__, __LINE__, "worker") << "d";
        });
        stop = true;
        toggler.join();
        // A burst of 500 and the report; on a loaded machine the run is slow
        // enough for the bucket to drain, 100 records per second.
        const auto bound = 501 + (elapsed.elapsed() / 10 + 1);
        QVERIFY2(counter->count <= bound, qPrintable(QStringLiteral("%1 > %2").arg(counter->count.load()).arg(bound)));
    }
};

QTEST_GUILESS_MAIN(TestFlogConcurrency)
#include "test_flog_concurrency.moc"
