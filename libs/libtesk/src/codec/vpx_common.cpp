/*
 * Owns the libvpx context and image used for VP8 and VP9, and releases them. The constructor picks
 * the codec interface and, for an encoder, fills cfg with libvpx's defaults, which initEncoder
 * later reads. The init methods and createVpxImg first release what an earlier call made, so they
 * can be called again. libvpx error codes become exceptions in checkVpxResult.
 */
#include "codec/vpx_common.h"

#include "flog/flog.h"

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>

#include <sstream>
#include <string>

std::atomic<int> VpxCodecCtx::encoderInits_ { 0 };

namespace {

// libvpx 1.12 has no VP10 interface at all, so VP10 is refused like any
// codec libvpx does not offer.
vpx_codec_iface_t* interfaceFor(bool decoder, VideoCodec::Type codec)
{
    switch (codec) {
    case VideoCodec::VP8:
        return decoder ? vpx_codec_vp8_dx() : vpx_codec_vp8_cx();
    case VideoCodec::VP9:
        return decoder ? vpx_codec_vp9_dx() : vpx_codec_vp9_cx();
    default:
        return nullptr;
    }
}

// The context has no printer of its own; its address tells contexts apart.
std::string addressText(const void* p)
{
    std::ostringstream os;
    os << p;
    return os.str();
}

} // namespace

VpxCodecCtx::VpxCodecCtx(bool decoder, VideoCodec::Type codec)
    : iface(interfaceFor(decoder, codec))
{
    // A throw from the constructor skips the destructor, but no context or image has been made by
    // then.
    if (!iface)
        throw FLOG_EXCEPTION("VpxCodecCtx unsupported codec")
            << flog::make_field("obj", addressText(this)) << flog::make_field("codec", codec);
    if (!decoder)
        checkVpxResult(vpx_codec_enc_config_default(iface, &cfg, 0), "vpx_codec_enc_config_default");
}

VpxCodecCtx::~VpxCodecCtx()
{
    releaseContext();
    releaseImage();
}

void VpxCodecCtx::initEncoder()
{
    releaseContext();
    codecContext = new vpx_codec_ctx_t {};
    const vpx_codec_err_t res = vpx_codec_enc_init(codecContext, iface, &cfg, 0);
    if (res != VPX_CODEC_OK) {
        // A context that failed to initialise is deleted without vpx_codec_destroy, and the
        // pointer is cleared before the throw so that releaseContext does not free it twice.
        delete codecContext;
        codecContext = nullptr;
        checkVpxResult(res, "vpx_codec_enc_init");
    }
    // Counts successful starts only, as a failed one has thrown above.
    ++encoderInits_;
}

void VpxCodecCtx::initDecoder()
{
    releaseContext();
    codecContext = new vpx_codec_ctx_t {};
    // The null config leaves the decoder's settings to libvpx.
    const vpx_codec_err_t res = vpx_codec_dec_init(codecContext, iface, nullptr, 0);
    if (res != VPX_CODEC_OK) {
        delete codecContext;
        codecContext = nullptr;
        checkVpxResult(res, "vpx_codec_dec_init");
    }
}

void VpxCodecCtx::createVpxImg(unsigned char* ptr, vpx_img_fmt_t fmt, QSize size)
{
    releaseImage();
    // The image only points at ptr: the pixels stay the caller's and must outlive it. With an
    // alignment of 1, rows follow each other without padding. The null first argument makes libvpx
    // allocate the descriptor, which is what vpx_img_free releases.
    image
        = vpx_img_wrap(nullptr, fmt, static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()), 1, ptr);
    if (!image)
        throw FLOG_EXCEPTION("failed to allocate vpx_img_t") << flog::make_field("frameSize", size);
}

void VpxCodecCtx::releaseImage()
{
    if (image)
        vpx_img_free(image);
    image = nullptr;
}

void VpxCodecCtx::releaseContext()
{
    if (codecContext) {
        // This frees what libvpx holds inside the context, not the struct itself, which came from
        // new.
        vpx_codec_destroy(codecContext);
        delete codecContext;
    }
    codecContext = nullptr;
}

void checkVpxResult(vpx_codec_err_t code, const char* name)
{
    if (code != VPX_CODEC_OK)
        throw FLOG_EXCEPTION(std::string(name) + " failed") << flog::make_field("code", code);
}

std::ostream& operator<<(std::ostream& os, vpx_codec_err_t code)
{
    switch (code) {
    case VPX_CODEC_OK:
        return os << "VPX_CODEC_OK";
    case VPX_CODEC_ERROR:
        return os << "VPX_CODEC_ERROR";
    case VPX_CODEC_MEM_ERROR:
        return os << "VPX_CODEC_MEM_ERROR";
    case VPX_CODEC_ABI_MISMATCH:
        return os << "VPX_CODEC_ABI_MISMATCH";
    case VPX_CODEC_INCAPABLE:
        return os << "VPX_CODEC_INCAPABLE";
    case VPX_CODEC_UNSUP_BITSTREAM:
        return os << "VPX_CODEC_UNSUP_BITSTREAM";
    case VPX_CODEC_UNSUP_FEATURE:
        return os << "VPX_CODEC_UNSUP_FEATURE";
    case VPX_CODEC_CORRUPT_FRAME:
        return os << "VPX_CODEC_CORRUPT_FRAME";
    case VPX_CODEC_INVALID_PARAM:
        return os << "VPX_CODEC_INVALID_PARAM";
    case VPX_CODEC_LIST_END:
        return os << "VPX_CODEC_LIST_END";
    }
    // Reached only by a value that none of the cases names.
    return os << "UNKNOWN";
}
