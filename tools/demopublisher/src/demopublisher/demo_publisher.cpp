/*
 * A timer paces the frames and a stream object carries them. Each tick either paints a picture for
 * the encoder, which is the stream's source, or hands one recorded frame straight to the stream.
 * When a stream reports its end, the handler set in openStream() opens the next one, until stop()
 * has been called; then it emits stopped() instead.
 */
#include "demopublisher/demo_publisher.h"

#include "demopublisher/test_pattern.h"
#include "stream/marlix_stream.h"

#include <QVideoFrame>

#include <cstring>

namespace demopublisher {

DemoPublisher::DemoPublisher(QUrl streamUrl, PublisherOptions options, QObject* parent)
    : QObject(parent)
    , streamUrl_(std::move(streamUrl))
    , options_(std::move(options))
{
    encoder_.setCodec(VideoCodec::VP8);
    encoder_.setBitrate(options_.bitsPerFrame);
    connect(&frameTimer_, &QTimer::timeout, this, &DemoPublisher::nextFrame);
    frameTimer_.start(1000 / std::max(1, options_.fps));
    openStream();
}

DemoPublisher::~DemoPublisher()
{
    // Disconnect first: the streamDestroy handler would otherwise open a new stream for a
    // publisher that is going away. The source is detached because encoder_ dies with this object.
    if (stream_) {
        disconnect(stream_, nullptr, this, nullptr);
        stream_->setSource(nullptr);
        stream_->destroy();
    }
}

void DemoPublisher::openStream()
{
    stream_ = new MarlixStream(streamUrl_, false, options_.peerName, options_.caCertificates);
    sentToThisStream_ = false;
    // The stream starts the encoder while it is Live; an ended stream is
    // replaced, as the client's stream manager does with its upstreams.
    connect(stream_, &MarlixStream::streamDestroy, this, [this] {
        stream_ = nullptr;
        if (stopping_)
            emit stopped();
        else
            openStream();
    });
    if (options_.recorded.isEmpty())
        stream_->setSource(&encoder_);
}

void DemoPublisher::stop()
{
    stopping_ = true;
    frameTimer_.stop();
    if (stream_)
        stream_->destroy();
    else
        emit stopped();
}

void DemoPublisher::nextFrame()
{
    if (!options_.recorded.isEmpty()) {
        sendRecorded();
        return;
    }
    const int number = frameNumber_++;
    const QByteArray yuv = patternFrame(options_.size, number, options_.tint);
    QVideoFrame frame(yuv.size(), options_.size, options_.size.width(), QVideoFrame::Format_YUV420P);
    frame.map(QAbstractVideoBuffer::WriteOnly);
    std::memcpy(frame.bits(), yuv.constData(), static_cast<std::size_t>(yuv.size()));
    frame.unmap();
    emit frameMade(number);
    encoder_.present(frame);
}

void DemoPublisher::sendRecorded()
{
    if (!stream_ || stream_->status() != MarlixStream::Live)
        return;
    const int count = options_.recorded.size();
    // The relay's receivers can only start at a keyframe.
    if (!sentToThisStream_) {
        // Skips to the next keyframe, wrapping at the end: with keyframes at 0 and 30 of 60
        // frames, 12 moves on to 30. After count steps a list without one is back where it began.
        for (int i = 0; i < count && !options_.recorded[nextRecorded_ % count].keyframe; ++i)
            ++nextRecorded_;
        sentToThisStream_ = true;
    }
    VideoFrameData frame = options_.recorded[nextRecorded_++ % count];
    frame.frameNumber = frameNumber_++;
    emit frameMade(frame.frameNumber);
    stream_->videoDataIn(frame);
}

} // namespace demopublisher
