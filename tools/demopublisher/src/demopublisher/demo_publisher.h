#pragma once

// One demo guest's camera: a generated moving picture, encoded by the
// client's own encoder and sent to a relay as an upstream stream, sent again
// through a fresh stream whenever the relay ends one; or frames another
// encoder made (PublisherOptions::recorded), sent as they are. Lives on the
// thread that creates it (a VideoThreadManager must exist for the encoder).

#include "video/video_encoder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

class MarlixStream;

namespace demopublisher {

struct PublisherOptions {
    QSize size { 320, 240 };
    int fps = 20;
    int bitsPerFrame = 30000;
    int tint = 0;
    // The relay's TLS peer name when the URL names none.
    QString peerName = QStringLiteral("localhost");
    QList<QSslCertificate> caCertificates;
    // Sent one a tick in place of the generated picture, over and over; a
    // stream that has just gone Live starts at the next keyframe.
    QList<VideoFrameData> recorded;
};

class DemoPublisher : public QObject {
    Q_OBJECT

public:
    DemoPublisher(QUrl streamUrl, PublisherOptions options, QObject* parent = nullptr);
    ~DemoPublisher() override;

    MarlixStream* stream() const { return stream_; }
    VideoEncoder* encoder() { return &encoder_; }
    // Frames generated so far; the next frame carries this number.
    int framesMade() const { return frameNumber_; }

    // Ends the stream; `stopped` follows once it is gone.
    void stop();

signals:
    void stopped();
    // A picture was made and is handed to the encoder now: the capture time
    // of `frameNumber`, which its barcode carries to the receiver.
    void frameMade(int frameNumber);

private:
    void openStream();
    void nextFrame();
    void sendRecorded();

    QUrl streamUrl_;
    PublisherOptions options_;
    VideoEncoder encoder_;
    MarlixStream* stream_ = nullptr;
    QTimer frameTimer_;
    int frameNumber_ = 0;
    int nextRecorded_ = 0;
    bool sentToThisStream_ = false;
    bool stopping_ = false;
};

} // namespace demopublisher
