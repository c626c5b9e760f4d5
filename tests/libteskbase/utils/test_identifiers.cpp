/*
 * Checks the launch id, the random strings and the request ids, each in its own slot and without a
 * GUI application. A request id is the launch id, a slash and a decimal counter, so the thread
 * test relies on the launch id staying the same for the whole process.
 */
#include "utils/identifiers.h"

#include <QtTest>

#include <map>
#include <set>
#include <thread>
#include <vector>

class TestIdentifiers : public QObject {
    Q_OBJECT

private slots:
    void launchIdIsStableAndFromTheAlphabet()
    {
        const std::string id = utils::launchId();
        QCOMPARE(id.size(), size_t(20));
        // The class 0-79 reads as the range 0 to 7 plus 9, so the digit 8 is refused.
        QVERIFY(QRegularExpression("^[a-z0-79]{20}$").match(QString::fromStdString(id)).hasMatch());
        QCOMPARE(utils::launchId(), id);
    }

    void randomStringIsUniformOverThirtyFiveSymbols()
    {
        const std::size_t n = 100000;
        const std::string s = utils::randomString(n);
        QCOMPARE(s.size(), n);
        std::map<char, int> counts;
        for (char c : s)
            ++counts[c];
        // Each symbol is expected about 2857 times, so one that never turns up means it cannot be
        // drawn at all.
        QCOMPARE(counts.size(), size_t(35));
        QCOMPARE(counts.count('8'), size_t(0));

        // chi-square with 34 degrees of freedom: 99.99th percentile is ~72
        const double expected = double(n) / 35.0;
        double chi2 = 0;
        for (const auto& [c, k] : counts)
            chi2 += (k - expected) * (k - expected) / expected;
        QVERIFY2(chi2 < 72.0, qPrintable(QString::number(chi2)));
    }

    void requestIdsAreUniqueAcrossThreads()
    {
        // The counter is process-wide: note where this test starts.
        const std::string first = utils::requestId();
        const std::string prefix = utils::launchId() + "/";
        QVERIFY(first.rfind(prefix, 0) == 0);
        // The first number the threads can get, one past the id taken above.
        const unsigned base = std::stoul(first.substr(prefix.size())) + 1;

        const int threads = 8, perThread = 10000;
        std::vector<std::vector<std::string>> ids(threads);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&ids, t] {
                for (int i = 0; i < perThread; ++i)
                    ids[t].push_back(utils::requestId());
            });
        // Each thread fills only its own list and the outer vector never grows, so no lock is
        // needed; the lists may be read only after the joins.
        for (auto& th : pool)
            th.join();

        // Kept as numbers, because as text "10" would sort before "9". A size of 80000 with the
        // smallest at base and the largest at base + 79999 leaves no room for a gap or a repeat.
        std::set<unsigned> suffixes;
        for (const auto& list : ids)
            for (const auto& id : list) {
                QVERIFY(id.rfind(prefix, 0) == 0);
                suffixes.insert(std::stoul(id.substr(prefix.size())));
            }
        QCOMPARE(suffixes.size(), size_t(threads * perThread));
        QCOMPARE(*suffixes.begin(), base);
        QCOMPARE(*suffixes.rbegin(), base + threads * perThread - 1);
    }
};

QTEST_GUILESS_MAIN(TestIdentifiers)
#include "test_identifiers.moc"
