#pragma once

#include "types/video_codec.h"

#include <QSize>

#include <vpx/vpx_codec.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>
#include <vpx/vpx_image.h>

#include <atomic>
#include <ostream>

// One libvpx codec instance and the picture it reads, for encoders and
// decoders alike. Belongs to one codec object on its thread.
class VpxCodecCtx {
public:
    // Throws "VpxCodecCtx unsupported codec" for a codec this libvpx lacks.
    VpxCodecCtx(bool decoder, VideoCodec::Type codec);
    ~VpxCodecCtx();
    VpxCodecCtx(const VpxCodecCtx&) = delete;
    VpxCodecCtx& operator=(const VpxCodecCtx&) = delete;

    void initEncoder();
    void initDecoder();
    // Wraps memory the caller keeps alive; no copy.
    void createVpxImg(unsigned char* ptr, vpx_img_fmt_t fmt, QSize size);
    void releaseImage();
    void releaseContext();

    // How many encoder instances were made in this process, so that tests see
    // whether a change re-created the encoder.
    static int encoderInitCount() { return encoderInits_; }

    vpx_codec_iface_t* iface = nullptr;
    vpx_codec_enc_cfg_t cfg {};
    vpx_image_t* image = nullptr;
    vpx_codec_ctx_t* codecContext = nullptr;

private:
    static std::atomic<int> encoderInits_;
};

// A non-zero result throws "<name> failed" with the field "code".
void checkVpxResult(vpx_codec_err_t code, const char* name);

std::ostream& operator<<(std::ostream& os, vpx_codec_err_t code); // VPX_CODEC_OK ... VPX_CODEC_LIST_END, UNKNOWN
