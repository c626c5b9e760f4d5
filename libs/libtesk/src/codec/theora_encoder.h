#pragma once

#include "codec/encoder_base.h"
#include "video/video_data_converter.h"

#include <QList>
#include <QPoint>

#include <theora/theoraenc.h>

#include <memory>
#include <ostream>
#include <vector>

struct TheoraEncCtxFree {
    void operator()(th_enc_ctx* ctx) const { th_encode_free(ctx); }
};
using TheoraEncCtx = std::unique_ptr<th_enc_ctx, TheoraEncCtxFree>;

// A libtheora encoder for info; throws when libtheora refuses the info.
TheoraEncCtx createTheoraEnc(const th_info& info);
// One encoder control with a 4-byte value; name is the control's TH_ENCCTL_
// name, for the failure record.
void set_theora_codec_control_flag(th_enc_ctx* ctx, const char* name, int id, int value);
int get_theora_codec_control_flag(th_enc_ctx* ctx, const char* name, int id);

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
    // Encodes the converter's picture into data; true for a keyframe.
    bool processVideoFrame(const VideoDataConverter& converter, QByteArray& data);
    void placeInCodedFrame(th_ycbcr_buffer buffer);

    int frameNumber_ = 0;
    int appliedBitrate_ = 0;
    int bitratePerFrame_;
    QSize frameSize_ { -1, -1 };
    TheoraEncCtx encoderContext_;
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
