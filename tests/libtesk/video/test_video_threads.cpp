#include "video/video_frame_data.h"
#include "video/video_thread_manager.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

// The shutdown of the client waits until the video thread manager has no
// thread left; these tests hold threads alive and watch the manager let go.
class TestVideoThreads : public QObject {
    Q_OBJECT

private slots:
    void slotCountFollowsProcessorCount()
    {
        VideoThreadManager manager;
        QCOMPARE(manager.decoderSlotCount(), std::max(1, QThread::idealThreadCount() - 2));
        QCOMPARE(VideoThreadManager::instance(), &manager);
        QVERIFY(!manager.hasRunningThreads());
    }

    void encoderThreadEndsWithItsEncoder()
    {
        VideoThreadManager manager;
        QSignalSpy finished(&manager, &VideoThreadManager::threadFinished);
        auto* encoder = new QObject;
        manager.assignEncoderToThread(encoder);
        QVERIFY(manager.hasRunningThreads());
        QCOMPARE(encoder->thread()->objectName(), QStringLiteral("EncodingThread"));

        QMetaObject::invokeMethod(encoder, &QObject::deleteLater);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!manager.hasRunningThreads());
    }

    void decodersShareTheLeastLoadedSlotAndItsThreadEndsAfterTheLast()
    {
        VideoThreadManager manager;
        QSignalSpy finished(&manager, &VideoThreadManager::threadFinished);
        const int slotCount = manager.decoderSlotCount();
        QList<QObject*> decoders;
        for (int i = 0; i < slotCount + 1; ++i) {
            decoders << new QObject;
            manager.assignDecoderToThread(decoders.last());
        }
        // One more decoder than slots: the extra one joins the first slot.
        QCOMPARE(decoders.last()->thread(), decoders.first()->thread());
        if (slotCount > 1)
            QVERIFY(decoders.at(1)->thread() != decoders.first()->thread());
        QCOMPARE(decoders.first()->thread()->objectName(), QStringLiteral("DecoderThread"));

        QMetaObject::invokeMethod(decoders.first(), &QObject::deleteLater);
        QTest::qWait(50);
        QVERIFY(manager.hasRunningThreads()); // the slot still holds one decoder
        for (int i = 1; i < decoders.size(); ++i)
            QMetaObject::invokeMethod(decoders.at(i), &QObject::deleteLater);
        QTRY_VERIFY(!manager.hasRunningThreads());
        QCOMPARE(finished.count(), slotCount);
    }

    void frameSizeCode_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("blkId");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("320x240") << QSize(320, 240) << 5 << QSize(0, 0);
        QTest::newRow("640x480") << QSize(640, 480) << 10 << QSize(0, 0);
        QTest::newRow("448x336") << QSize(448, 336) << 7 << QSize(0, 0);
        QTest::newRow("640x360") << QSize(640, 360) << 0 << QSize(640, 360);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 0 << QSize(1920, 1080);
        QTest::newRow("empty") << QSize(0, 0) << 0 << QSize(0, 0);
        QTest::newRow("invalid") << QSize(-1, -1) << 0 << QSize(-1, -1);
    }

    void frameSizeCode()
    {
        QFETCH(QSize, size);
        QFETCH(int, blkId);
        QFETCH(QSize, stored);
        const VideoFrameData frame(VideoCodec::VP8, true, size, 1000, 0, QByteArray("x"));
        QCOMPARE(frame.blkId, blkId);
        QCOMPARE(frame.frameSize, stored);
        QCOMPARE(frame.resolvedFrameSize(), size);
    }
};

QTEST_GUILESS_MAIN(TestVideoThreads)
#include "test_video_threads.moc"
