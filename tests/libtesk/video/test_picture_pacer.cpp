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
