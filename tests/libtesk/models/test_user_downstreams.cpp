// A participant's relay downstreams and decoders, with a real stream manager
// and our test relay: when they are asked for, shared, given up and made
// again, the event-loop turns between a participant update and them, and the
// pictures that reach them: a guest's, and the own camera's on its way back.

#include "../support/log_capture.h"
#include "capture/video_capture.h"
#include "capture/video_device_info.h"
#include "codec/video_thread_manager.h"
#include "demopublisher/demo_publisher.h"
#include "models/media_stream.h"
#include "models/user.h"
#include "models/user_model.h"
#include "stream/stream_manager.h"
#include "testrelay/test_relay.h"
#include "types/meta_types.h"
#include "video/frame_barcode.h"
#include "video/video_encoder.h"

#include <QAbstractVideoSurface>
#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using testrelay::TestRelay;

namespace {

void turn()
{
    QCoreApplication::sendPostedEvents();
}

MediaStreamInfo stream(const QString& id, StreamType type, const QUrl& url, bool active = true)
{
    return MediaStreamInfo(id, url, type, StreamDir::Downstream, active);
}

UserInfo person(const QString& name, bool self = false, bool vip = false)
{
    UserInfo info;
    info.name = name;
    info.self = self;
    info.vip = vip;
    info.state = UserState::Connected;
    info.subroomId = User::lobbyId();
    return info;
}

// Relay connections that asked for a stream and are still open.
int openFor(const TestRelay& relay, const std::string& streamId)
{
    int n = 0;
    for (int id = 0; id < relay.connectionCount(); ++id)
        if (relay.record(id).streamId == streamId && relay.isOpen(id))
            ++n;
    return n;
}

int requestsFor(const TestRelay& relay, const std::string& streamId)
{
    int n = 0;
    for (int id = 0; id < relay.connectionCount(); ++id)
        if (relay.record(id).requested && relay.record(id).streamId == streamId)
            ++n;
    return n;
}

// Reads the frame number of every picture presented to it.
class BarcodeSurface : public QAbstractVideoSurface {
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType) const override
    {
        return { QVideoFrame::Format_YUV420P };
    }
    bool present(const QVideoFrame& frame) override
    {
        numbers << FrameBarcode::read(frame);
        return true;
    }
    QList<int> numbers;
};

void verifyRising(const QList<int>& numbers)
{
    QVERIFY2(!numbers.contains(-1), qPrintable(QStringLiteral("unreadable pictures: %1").arg(numbers.count(-1))));
    for (int i = 1; i < numbers.size(); ++i)
        QVERIFY2(numbers[i] > numbers[i - 1],
            qPrintable(
                QStringLiteral("picture %1 shows frame %2 after %3").arg(i).arg(numbers[i]).arg(numbers[i - 1])));
}

} // namespace

class TestUserDownstreams : public QObject {
    Q_OBJECT

    std::unique_ptr<TestRelay> relay;
    std::unique_ptr<StreamManager> manager;
    LogCapture* log = nullptr;

    QUrl url(const char* id) const { return relay->url(QString::fromLatin1(id)); }

private slots:
    void initTestCase()
    {
        registerSharedMetaTypes();
        MediaStream::registerType();
        MarlixStream::registerType();
        VideoCapture::registerType();
        MarlixStream::setAccessToken(QStringLiteral("owl-tremor-quiltax"));
        StreamManager::initializeMarlixCertificates(true);
    }

    void init()
    {
        log = &LogCapture::start(flog::level::debug);
        relay = std::make_unique<TestRelay>();
        QVERIFY(relay->listen());
        manager = std::make_unique<StreamManager>();
    }

    void cleanup()
    {
        manager->shutdown();
        QTRY_VERIFY_WITH_TIMEOUT(manager->isShutdownComplete(), 10000);
        manager.reset();
        relay.reset();
    }

    // A participant that arrives with an active camera: the downstream comes
    // one event-loop turn later, its decoder one turn after that.
    void constructionWithActiveCamera()
    {
        User user(QStringLiteral("u1"), person("Ann"), { stream("cam", StreamType::VideoFace, url("cam")) });
        QVERIFY(user.videoMediaDownstream());
        QCOMPARE(user.videoMarlixDownstream(), nullptr);
        QSignalSpy decoderChanged(&user, &User::videoDecoderChanged);
        turn();
        MarlixStream* downstream = user.videoMarlixDownstream();
        QVERIFY(downstream);
        QVERIFY(downstream->isDownstream());
        QCOMPARE(downstream->streamUrl(), url("cam"));
        QVERIFY(log->count("creating video marlix downstream") > 0);
        QCOMPARE(user.videoDecoder(), nullptr);
        turn();
        QVERIFY(user.videoDecoder());
        QCOMPARE(user.videoDecoder()->source(), downstream);
        QCOMPARE(user.videoDecoder()->parent(), &user);
        QCOMPARE(QQmlEngine::objectOwnership(user.videoDecoder()), QQmlEngine::CppOwnership);
        QCOMPARE(decoderChanged.count(), 1);
        QCOMPARE(user.screenMarlixDownstream(), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(*relay, "cam"), 1, 10000);
    }

    void ecoMode_data()
    {
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("vip");
        QTest::addColumn<bool>("cameraKept");
        QTest::newRow("plain") << false << false << false;
        QTest::newRow("self") << true << false << true;
        QTest::newRow("vip") << false << true << true;
    }

    // Eco mode gives up the cameras of plain participants (the relay sees
    // them close) and never a shared screen; leaving it takes them back.
    void ecoMode()
    {
        QFETCH(bool, self);
        QFETCH(bool, vip);
        QFETCH(bool, cameraKept);
        UserModel model;
        connect(manager.get(), &StreamManager::ecoModeChanged, &model, &UserModel::refreshUserStreams);
        model.userUpdate(QStringLiteral("u1"), person("Ann", self, vip),
            { stream("cam", StreamType::VideoFace, url("cam")), stream("scr", StreamType::VideoScreen, url("scr")) });
        User* user = model.getUserById(QStringLiteral("u1"));
        turn();
        QVERIFY(user->videoMarlixDownstream());
        QPointer<MarlixStream> screen = user->screenMarlixDownstream();
        QVERIFY(screen);
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "cam"), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "scr"), 1, 10000);

        manager->setEcoMode(true);
        QVERIFY(user->videoMarlixDownstream()); // the re-evaluation is queued
        turn();
        QCOMPARE(user->videoMarlixDownstream() != nullptr, cameraKept);
        QCOMPARE(user->screenMarlixDownstream(), screen.data());
        if (!cameraKept) {
            QVERIFY(log->count("destroying video marlix downstream") > 0);
            QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "cam"), 0, 10000);
            turn();
            QCOMPARE(user->videoDecoder(), nullptr);
        }

        manager->setEcoMode(false);
        turn();
        QVERIFY(user->videoMarlixDownstream());
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "cam"), 1, 10000);
        QCOMPARE(requestsFor(*relay, "cam"), cameraKept ? 1 : 2);
        QCOMPARE(requestsFor(*relay, "scr"), 1);
        QCOMPARE(user->screenMarlixDownstream(), screen.data());
    }

    void becomingVipInEcoModeTakesTheCameraBack()
    {
        manager->setEcoMode(true);
        User user(QStringLiteral("u1"), person("Ann"), { stream("cam", StreamType::VideoFace, url("cam")) });
        turn();
        QCOMPARE(user.videoMarlixDownstream(), nullptr);
        user.setUserInfo(person("Ann", false, true));
        QCOMPARE(user.videoMarlixDownstream(), nullptr);
        turn();
        QVERIFY(user.videoMarlixDownstream());
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(*relay, "cam"), 1, 10000);
    }

    // Camera and screen announced with one URL share one relay connection;
    // its end clears both slots, and both come back with one new connection.
    void cameraAndScreenShareOneStream()
    {
        User user(QStringLiteral("u1"), person("Ann"),
            { stream("cam", StreamType::VideoFace, url("both")), stream("scr", StreamType::VideoScreen, url("both")) });
        turn();
        QPointer<MarlixStream> shared = user.videoMarlixDownstream();
        QVERIFY(shared);
        QCOMPARE(user.screenMarlixDownstream(), shared.data());
        QTRY_COMPARE_WITH_TIMEOUT(shared->status(), MarlixStream::Live, 10000);
        QCOMPARE(relay->connectionCount(), 1);

        // What each slot held whenever its change was signalled.
        QList<MarlixStream*> video;
        QList<MarlixStream*> screen;
        connect(&user, &User::videoMarlixDownstreamChanged, this, [&] { video << user.videoMarlixDownstream(); });
        connect(&user, &User::screenMarlixDownstreamChanged, this, [&] { screen << user.screenMarlixDownstream(); });
        manager->stopAllDownstreams();
        QTRY_VERIFY_WITH_TIMEOUT(shared.isNull(), 10000);
        QVERIFY(!video.isEmpty() && !screen.isEmpty());
        QCOMPARE(video.first(), nullptr);
        QCOMPARE(screen.first(), nullptr);
        QVERIFY(log->count("video marlix downstream was destroyed") > 0);
        QVERIFY(log->count("screen marlix downstream was destroyed") > 0);

        QTRY_VERIFY_WITH_TIMEOUT(user.videoMarlixDownstream(), 10000);
        QCOMPARE(user.screenMarlixDownstream(), user.videoMarlixDownstream());
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(*relay, "both"), 2, 10000);
        QTest::qWait(200);
        QCOMPARE(relay->connectionCount(), 2);
    }

    // An inactive stream is given up from the event loop and its decoder one
    // turn later; a new URL is given up and asked for in one pass.
    void followsTheChosenStream()
    {
        User user(QStringLiteral("u1"), person("Ann"), { stream("cam", StreamType::VideoFace, url("cam")) });
        turn();
        turn();
        QPointer<MarlixStream> first = user.videoMarlixDownstream();
        QVERIFY(first && user.videoDecoder());

        user.updateStreams({ stream("cam", StreamType::VideoFace, url("cam"), false) });
        QCOMPARE(user.videoMarlixDownstream(), first.data());
        turn();
        QCOMPARE(user.videoMarlixDownstream(), nullptr);
        QVERIFY(!first || first->isDestroying());
        QVERIFY(user.videoDecoder());
        turn();
        QCOMPARE(user.videoDecoder(), nullptr);

        user.updateStreams({ stream("cam", StreamType::VideoFace, url("cam")) });
        turn();
        QPointer<MarlixStream> again = user.videoMarlixDownstream();
        QVERIFY(again);

        // Another camera stream with a greater id wins the slot.
        QSignalSpy changed(&user, &User::videoMarlixDownstreamChanged);
        user.updateStreams(
            { stream("cam", StreamType::VideoFace, url("cam")), stream("cam2", StreamType::VideoFace, url("cam2")) });
        turn();
        QCOMPARE(changed.count(), 1);
        QVERIFY(user.videoMarlixDownstream());
        QCOMPARE(user.videoMarlixDownstream()->streamUrl(), url("cam2"));
        QVERIFY(!again || again->isDestroying());
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "cam2"), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "cam"), 0, 10000);
    }

    // A downstream the relay drops is made again about 3 s later while the
    // stream stays active.
    void droppedDownstreamIsRecreated()
    {
        User user(QStringLiteral("u1"), person("Ann"), { stream("cam", StreamType::VideoFace, url("cam")) });
        turn();
        QTRY_COMPARE_WITH_TIMEOUT(user.videoMarlixDownstream()->status(), MarlixStream::Live, 10000);
        QElapsedTimer sinceDrop;
        sinceDrop.start();
        relay->abort(relay->connectionFor("cam"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(*relay, "cam"), 2, 15000);
        QVERIFY2(sinceDrop.elapsed() >= 2500, QByteArray::number(sinceDrop.elapsed()));
        QVERIFY(user.videoMarlixDownstream());
        QTRY_VERIFY_WITH_TIMEOUT(
            user.videoDecoder() && user.videoDecoder()->source() == user.videoMarlixDownstream(), 10000);
    }

    // End to end: a publisher's generated frames, coded by our encoder and
    // sent through the relay, reach the participant's decoder and its surface
    // whole and in order.
    void publishedFramesArriveDecodedInOrder()
    {
        VideoThreadManager threads(nullptr, 4);
        User user(QStringLiteral("u1"), person("Ann"), { stream("cam", StreamType::VideoFace, url("cam")) });
        turn();
        turn();
        QVERIFY(user.videoDecoder());
        BarcodeSurface surface;
        user.videoDecoder()->setVideoSurface(&surface);
        // Subscribed before the publisher starts, so its first keyframe is ours.
        QTRY_COMPARE_WITH_TIMEOUT(user.videoMarlixDownstream()->status(), MarlixStream::Live, 10000);

        demopublisher::PublisherOptions options;
        options.caCertificates = { testrelay::pkiCertificate(QStringLiteral("ca")) };
        demopublisher::DemoPublisher publisher(url("cam"), options);
        QTRY_VERIFY_WITH_TIMEOUT(surface.numbers.size() >= 30, 30000);
        QCOMPARE(user.videoDecoder()->frameSize(), options.size);
        verifyRising(surface.numbers);

        QSignalSpy stopped(&publisher, &demopublisher::DemoPublisher::stopped);
        publisher.stop();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 10000);
    }

    // The own camera as a meeting service grants it, an upstream and a
    // downstream under one URL: the pattern camera's pictures, coded and sent
    // up once the camera is on, come back through the relay into the own
    // participant's decoder, in order.
    void ownCameraComesBackThroughTheRelay()
    {
        VideoThreadManager threads(nullptr, 4);
        const QUrl camera = url("alice-cam");
        User self(QStringLiteral("alice"), person("Alice", true),
            { MediaStreamInfo(QStringLiteral("cam"), camera, StreamType::VideoFace, StreamDir::Upstream, true),
                stream("alice-cam", StreamType::VideoFace, camera) });
        QVERIFY(self.videoMediaUpstream());
        // What the service connection hands on for the own participant.
        manager->setUpstreamId(self.videoMediaUpstream()->url());
        turn();
        turn();
        QVERIFY(self.videoDecoder());
        BarcodeSurface surface;
        self.videoDecoder()->setVideoSurface(&surface);
        // Subscribed before the camera starts, so the first keyframe is ours.
        QTRY_COMPARE_WITH_TIMEOUT(self.videoMarlixDownstream()->status(), MarlixStream::Live, 10000);
        QCOMPARE(manager->upstream(), nullptr);

        // The camera switched on, wired as the interface wires it.
        VideoEncoder encoder;
        encoder.setCodec(VideoCodec::VP8);
        encoder.setBitrate(15000);
        VideoCapture capture;
        capture.setFps(20);
        capture.setVideoSurface(&encoder);
        VideoDeviceInfo device(0, VideoDeviceInfo::Camera, "Pattern", "pattern:320x240");
        capture.setDevice(&device);
        manager->setUpstreamEnabled(true);
        QVERIFY(manager->upstream());
        QVERIFY(!manager->upstream()->isDownstream());
        manager->upstream()->setSource(&encoder);

        QTRY_VERIFY_WITH_TIMEOUT(surface.numbers.size() >= 20, 30000);
        QCOMPARE(self.videoDecoder()->frameSize(), QSize(320, 240));
        verifyRising(surface.numbers);
        // Two connections ask for the stream: one sends, the other receives
        // what it sent.
        QCOMPARE(requestsFor(*relay, "alice-cam"), 2);
        int senders = 0;
        int receivers = 0;
        for (int id = 0; id < relay->connectionCount(); ++id) {
            senders += !relay->record(id).frames.empty();
            receivers += !relay->record(id).framesOut.empty();
        }
        QCOMPARE(senders, 1);
        QCOMPARE(receivers, 1);

        // The camera off ends the upstream; the own tile keeps its downstream.
        capture.setDevice(nullptr);
        manager->setUpstreamEnabled(false);
        QTRY_COMPARE_WITH_TIMEOUT(manager->upstream(), nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "alice-cam"), 1, 10000);
        QVERIFY(self.videoMarlixDownstream());
    }

    // Without a stream manager (a late event at exit) nothing is asked for
    // and nothing breaks.
    void noManagerIsARefusal()
    {
        manager.reset();
        {
            User user(QStringLiteral("u1"), person("Ann"), { stream("cam", StreamType::VideoFace, url("cam")) });
            QSignalSpy changed(&user, &User::videoMarlixDownstreamChanged);
            turn();
            turn();
            QCOMPARE(user.videoMarlixDownstream(), nullptr);
            QCOMPARE(user.videoDecoder(), nullptr);
            QCOMPARE(changed.count(), 0);
        }
        QCOMPARE(relay->connectionCount(), 0);
        manager = std::make_unique<StreamManager>();
    }

    // A participant that leaves gives its downstreams up.
    void leavingGivesUpTheDownstreams()
    {
        auto user = std::make_unique<User>(QStringLiteral("u1"), person("Ann"),
            QList<MediaStreamInfo> {
                stream("cam", StreamType::VideoFace, url("cam")), stream("scr", StreamType::VideoScreen, url("scr")) });
        turn();
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "cam"), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "scr"), 1, 10000);
        user.reset();
        QTRY_COMPARE_WITH_TIMEOUT(manager->downstreamCount(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(openFor(*relay, "cam") + openFor(*relay, "scr"), 0, 10000);
    }
};

QTEST_GUILESS_MAIN(TestUserDownstreams)
#include "test_user_downstreams.moc"
