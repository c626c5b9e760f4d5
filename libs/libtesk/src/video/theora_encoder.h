#pragma once

#include "video/encoder_base.h"
#include "video/video_data_converter.h"

#include <QList>
#include <QPoint>

#include <theora/theoraenc.h>

#include <ostream>
#include <vector>

// Theora encoder on its "EncodingThread". The relay carries no Theora headers:
// the receiver regenerates them with configure() from the frame's size and
// bit budget, so both ends must configure exactly alike.
class TheoraEnc : public EncoderBase {
    Q_OBJECT

public:
    explicit TheoraEnc(int bitratePerFrame, QObject* parent = nullptr);
    ~TheoraEnc() override;

    // Makes a new libtheora encoder and its three header packets.
    void configure(QSize size, int bitrate);
    const QList<QByteArray>& headers() const { return headers_; }

public slots:
    VideoFrameData encodeFrame(const QVideoFrame& frame) override;
    void setBitratePerFrame(int bitratePerFrame) override;

private:
    void freeContext();
    void placeInCodedFrame(th_ycbcr_buffer buffer);

    int frameNumber_ = 0;
    int appliedBitrate_ = 0;
    int bitratePerFrame_;
    QSize frameSize_ { -1, -1 };
    th_enc_ctx* encoderContext_ = nullptr;
    QList<QByteArray> headers_;
    QByteArray data_;
    VideoDataConverter converter_;
    // The coded frame (sizes rounded up to 16) with the picture at its offset,
    // for sizes that are not multiples of 16.
    QSize codedSize_;
    QPoint pictureOffset_;
    std::vector<unsigned char> coded_;

    friend std::ostream& operator<<(std::ostream& os, const TheoraEnc& enc);
};

std::ostream& operator<<(std::ostream& os, const TheoraEnc& enc); // TheoraEnc[ptr=..,frameSize=..,bitrate=..]
