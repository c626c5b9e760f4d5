#include "video/picture_pacer.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// What a stream's views were shown, in order, and in which batch.
struct Shown {
    QStringList pictures;
    QList<int> batches;
};

class Feeder {
public:
    explicit Feeder(PicturePacer& pacer)
        : pacer_(pacer)
    {
        QObject::connect(&pacer_, &PicturePacer::presented, [this](int n) { shown.batches << n; });
    }
    void submit(const char* stream, int number)
    {
        const QString name = QStringLiteral("%1%2").arg(QLatin1String(stream)).arg(number);
        pacer_.submit(stream, [this, name] { shown.pictures << name; });
    }
    Shown shown;

private:
    PicturePacer& pacer_;
};

// Two pictures of each stream with this gap between them give the pacer the
// streams' pace; the hold then is half of it, at most maxHoldMs.
void learnPace(Feeder& feeder, const QList<const char*>& streams, int gapMs)
{
    for (const char* s : streams)
        feeder.submit(s, 0);
    QTest::qWait(gapMs);
    for (const char* s : streams)
        feeder.submit(s, 1);
}

} // namespace

class TestPicturePacer : public QObject {
    Q_OBJECT

private slots:
    void firstPictureOfAStreamGoesOutAtOnce()
    {
        PicturePacer pacer;
        pacer.setGathering(true);
        Feeder feeder(pacer);
        feeder.submit("a", 0);
        QCOMPARE(feeder.shown.pictures, QStringList { "a0" });
        QCOMPARE(pacer.waiting(), 0);
    }

    // Pictures of paced streams that arrive together wait for each other and
    // go out in one batch: one frame for both.
    void picturesArrivingTogetherGoOutTogether()
    {
        PicturePacer pacer;
        pacer.setGathering(true);
        Feeder feeder(pacer);
        learnPace(feeder, { "a", "b" }, 40);
        QTRY_COMPARE(feeder.shown.pictures.size(), 4);
        feeder.shown = {};

        feeder.submit("a", 2);
        feeder.submit("b", 2);
        QCOMPARE(pacer.waiting(), 2);
        QVERIFY(feeder.shown.pictures.isEmpty());
        QTRY_COMPARE(feeder.shown.pictures, (QStringList { "a2", "b2" }));
        QCOMPARE(feeder.shown.batches, QList<int> { 2 });
    }

    // A picture whose stream already has one waiting never replaces it: the
    // waiting ones go out first, the new one waits on its own.
    void secondPictureOfAStreamPresentsTheFirst()
    {
        PicturePacer::Timings timings;
        timings.maxHoldMs = 1000;
        PicturePacer pacer(timings);
        pacer.setGathering(true);
        Feeder feeder(pacer);
        learnPace(feeder, { "a", "b" }, 200);
        QTRY_COMPARE(feeder.shown.pictures.size(), 4);
        feeder.shown = {};

        feeder.submit("a", 2);
        feeder.submit("b", 2);
        feeder.submit("a", 3);
        QCOMPARE(feeder.shown.pictures, (QStringList { "a2", "b2" }));
        QCOMPARE(pacer.waiting(), 1);
        QTRY_COMPARE(feeder.shown.pictures, (QStringList { "a2", "b2", "a3" }));
    }

    // A stream whose pace is not known yet takes the waiting pictures with it.
    void newStreamTakesTheWaitingAlong()
    {
        PicturePacer::Timings timings;
        timings.maxHoldMs = 1000;
        PicturePacer pacer(timings);
        pacer.setGathering(true);
        Feeder feeder(pacer);
        learnPace(feeder, { "a" }, 200);
        QTRY_COMPARE(feeder.shown.pictures.size(), 2);
        feeder.shown = {};

        feeder.submit("a", 2);
        QCOMPARE(pacer.waiting(), 1);
        feeder.submit("c", 0);
        QCOMPARE(feeder.shown.pictures, (QStringList { "a2", "c0" }));
        QCOMPARE(feeder.shown.batches, QList<int> { 2 });
        QCOMPARE(pacer.waiting(), 0);
    }

    // However slow the stream, a picture waits at most maxHoldMs; and a long
    // pause of a stream does not count as its pace.
    void slowStreamWaitsNoLongerThanTheCap_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("5 a second") << 200;
        QTest::newRow("after a pause") << 1200;
    }
    void slowStreamWaitsNoLongerThanTheCap()
    {
        QFETCH(int, gapMs);
        PicturePacer::Timings timings;
        timings.maxHoldMs = 60;
        timings.pauseMs = 1000;
        PicturePacer pacer(timings);
        pacer.setGathering(true);
        Feeder feeder(pacer);
        learnPace(feeder, { "a" }, gapMs);
        const bool paced = gapMs < timings.pauseMs;
        // Without a pace the picture goes out at once.
        QCOMPARE(pacer.waiting(), paced ? 1 : 0);
        QElapsedTimer waited;
        waited.start();
        QTRY_COMPARE(feeder.shown.pictures.size(), 2);
        if (paced)
            QVERIFY2(waited.elapsed() >= 50, qPrintable(QString::number(waited.elapsed())));
    }

    void withdrawnStreamShowsNothingMore()
    {
        PicturePacer::Timings timings;
        timings.maxHoldMs = 1000;
        PicturePacer pacer(timings);
        pacer.setGathering(true);
        Feeder feeder(pacer);
        learnPace(feeder, { "a", "b" }, 100);
        QTRY_COMPARE(feeder.shown.pictures.size(), 4);
        feeder.shown = {};

        feeder.submit("a", 2);
        feeder.submit("b", 2);
        pacer.withdraw("a");
        QCOMPARE(pacer.waiting(), 1);
        QTRY_COMPARE(feeder.shown.pictures, QStringList { "b2" });
        QTest::qWait(150);
        QCOMPARE(feeder.shown.pictures, QStringList { "b2" });
        // Its pace went with it: its next picture is a first one again.
        feeder.submit("a", 3);
        QCOMPARE(feeder.shown.pictures, (QStringList { "b2", "a3" }));
    }

    // Where frames are drawn on a render thread of their own (OpenGL), the
    // pacer does not gather: a picture of a stream whose pace is known goes
    // out as it comes, alone, and waits for no other stream's. The clock
    // stands still, so a held picture would never go out.
    void withoutGatheringEveryPictureGoesOutAtOnce()
    {
        PicturePacer pacer;
        QVERIFY(!pacer.gathering());
        qint64 nowMs = 0;
        pacer.setClock([&nowMs] { return nowMs; });
        Feeder feeder(pacer);
        for (int round = 0; round < 3; ++round) {
            nowMs = round * 50;
            feeder.submit("a", round);
            QCOMPARE(pacer.waiting(), 0);
            feeder.submit("b", round);
            QCOMPARE(pacer.waiting(), 0);
        }
        QCOMPARE(feeder.shown.pictures, (QStringList { "a0", "b0", "a1", "b1", "a2", "b2" }));
        QCOMPARE(feeder.shown.batches, (QList<int> { 1, 1, 1, 1, 1, 1 }));
    }

    // The renderer is known once the application has started: whichever
    // comes first, the pacer's pictures or the word, no picture is lost or
    // kept. Told to stop gathering, it presents what waits at once; told to
    // gather, it holds from the next picture whose stream's pace it knows.
    void gatheringFollowsTheRendererInEitherOrder_data()
    {
        QTest::addColumn<bool>("gatherFirst");
        QTest::newRow("gathering, then OpenGL") << true;
        QTest::newRow("at once, then software") << false;
    }
    void gatheringFollowsTheRendererInEitherOrder()
    {
        QFETCH(bool, gatherFirst);
        PicturePacer pacer;
        pacer.setGathering(gatherFirst);
        qint64 nowMs = 0;
        pacer.setClock([&nowMs] { return nowMs; });
        Feeder feeder(pacer);
        feeder.submit("a", 0);
        nowMs = 50;
        feeder.submit("a", 1);
        QCOMPARE(pacer.waiting(), gatherFirst ? 1 : 0);
        QCOMPARE(feeder.shown.pictures.size(), gatherFirst ? 1 : 2);

        pacer.setGathering(!gatherFirst);
        QCOMPARE(pacer.waiting(), 0);
        QCOMPARE(feeder.shown.pictures, (QStringList { "a0", "a1" }));
        nowMs = 100;
        feeder.submit("a", 2);
        nowMs = 150;
        feeder.submit("a", 3);
        // Gathering now: the first picture after the word has no pace yet,
        // the next one waits; at once now: neither does.
        QCOMPARE(pacer.waiting(), gatherFirst ? 0 : 1);
        nowMs = 150 + PicturePacer::Timings().maxHoldMs;
        QTRY_COMPARE(feeder.shown.pictures, (QStringList { "a0", "a1", "a2", "a3" }));
    }

    // A timer that fires before the clock reaches a picture's time keeps the
    // picture: what holds it is the clock, not the timer.
    void heldPictureWaitsForItsClock()
    {
        PicturePacer pacer;
        pacer.setGathering(true);
        qint64 nowMs = 0;
        pacer.setClock([&nowMs] { return nowMs; });
        Feeder feeder(pacer);
        feeder.submit("a", 0);
        nowMs = 40;
        feeder.submit("a", 1);
        QCOMPARE(pacer.waiting(), 1);
        // Three holds' worth of real time, the clock standing.
        QTest::qWait(3 * 20 + 20);
        QCOMPARE(pacer.waiting(), 1);
        nowMs = 60;
        QTRY_COMPARE(feeder.shown.pictures, (QStringList { "a0", "a1" }));
        QCOMPARE(feeder.shown.batches, (QList<int> { 1, 1 }));
    }

    void applicationPacerIsTheFirstOne()
    {
        QCOMPARE(PicturePacer::instance(), nullptr);
        {
            PicturePacer first;
            PicturePacer second;
            QCOMPARE(PicturePacer::instance(), &first);
        }
        QCOMPARE(PicturePacer::instance(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestPicturePacer)
#include "test_picture_pacer.moc"
