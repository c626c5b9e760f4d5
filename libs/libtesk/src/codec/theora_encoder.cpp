/*
 * Encodes pictures into Theora packets with libtheora. encodeFrame calls configure when the size
 * or the bit budget differs from what the current encoder was made for, converts the picture to
 * planes and passes them to processVideoFrame, which gathers the packets in data_. The stream
 * headers stay apart in headers_ and are not sent with the frames. A budget given to
 * setBitratePerFrame is only noted, and takes effect at the next frame with a new encoder, whose
 * first picture is a keyframe.
 */
#include "codec/theora_encoder.h"

#include "codec/codec_failure.h"
#include "utils/qt_extra_printers.h"
#include "utils/time_text.h"

#include <cstring>

TheoraEncCtx createTheoraEnc(const th_info& info)
{
    TheoraEncCtx ctx(th_encode_alloc(&info));
    // libtheora answers an info it refuses with null and no reason, so the record carries the
    // size.
    if (!ctx)
        throw FLOG_EXCEPTION("createTheoraEnc failed to allocate encoder ctx")
            << flog::make_field("frameSize", QSize(int(info.frame_width), int(info.frame_height)));
    return ctx;
}

void set_theora_codec_control_flag(th_enc_ctx* ctx, const char* name, int id, int value)
{
    // These controls take an int, and libtheora refuses a buffer of another size.
    if (th_encode_ctl(ctx, id, &value, sizeof(value)) != 0)
        throw FLOG_EXCEPTION("failed to set theora codec control flag")
            << flog::make_field("flag", name) << flog::make_field("value", value);
}

int get_theora_codec_control_flag(th_enc_ctx* ctx, const char* name, int id)
{
    int value = 0;
    if (th_encode_ctl(ctx, id, &value, sizeof(value)) != 0)
        throw FLOG_EXCEPTION("failed to retrieve theora codec control flag") << flog::make_field("flag", name);
    return value;
}

// At most three raw frames wait in the queue. No libtheora encoder is made yet, as the picture
// size is known only when configure is called.
TheoraEnc::TheoraEnc(int bitratePerFrame, QObject* parent)
    : EncoderBase(parent, 3)
    , bitratePerFrame_(bitratePerFrame)
{
}

TheoraEnc::~TheoraEnc() = default;

void TheoraEnc::configure(QSize size, int bitrate)
{
    // The old encoder goes first: if anything below throws, encodeFrame finds no context and
    // configures again at the next frame.
    encoderContext_.reset();
    headers_.clear();
    th_info info;
    th_info_init(&info);
    const auto w = static_cast<unsigned>(size.width());
    const auto h = static_cast<unsigned>(size.height());
    // Theora codes whole 16x16 macroblocks, so sizes are rounded up: 1080 gives 1095 & ~15 = 1088,
    // while 1280 stays 1280.
    info.frame_width = (w + 15) & ~15u;
    info.frame_height = (h + 15) & ~15u;
    info.pic_width = w;
    info.pic_height = h;
    // Centres the picture, with the offset rounded down to even so that it can be halved exactly
    // for the chroma planes. A height of 1080 in 1088 gives 4; 1082 in 1088 gives 3, rounded to 2.
    info.pic_x = ((info.frame_width - w) / 2) & ~1u;
    info.pic_y = ((info.frame_height - h) / 2) & ~1u;
    // At one frame a second, libtheora's target in bits per second is a budget in bits per frame.
    info.fps_numerator = 1;
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    // 64870/65536 of the budget, in 64 bits: the product overflows an int
    // above about 33,000 bits per frame, and a negative target makes libtheora
    // refuse the rate flags. The header's bitrate plays no part in decoding,
    // so peers that compute it in 32 bits still decode our streams.
    info.target_bitrate = static_cast<int>((qint64(bitrate) * 64870) >> 16);
    info.quality = 0;
    // 1 << 7 = 128 frames is the longest keyframe distance this shift can express, and the control
    // below asks for just that.
    info.keyframe_granule_shift = 7;
    // th_info holds no allocations of its own, so a refusal leaks nothing.
    TheoraEncCtx ctx = createTheoraEnc(info);
    th_info_clear(&info);

    th_enc_ctx* c = ctx.get();
    set_theora_codec_control_flag(
        c, "TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE", TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, 128);
    set_theora_codec_control_flag(c, "TH_ENCCTL_SET_RATE_FLAGS", TH_ENCCTL_SET_RATE_FLAGS, TH_RATECTL_CAP_UNDERFLOW);
    set_theora_codec_control_flag(c, "TH_ENCCTL_SET_RATE_FLAGS", TH_ENCCTL_SET_RATE_FLAGS, TH_RATECTL_CAP_UNDERFLOW);
    // The highest speed level trades compression for time. The library is asked for it because the
    // maximum is its own to decide.
    set_theora_codec_control_flag(c, "TH_ENCCTL_SET_SPLEVEL", TH_ENCCTL_SET_SPLEVEL,
        get_theora_codec_control_flag(c, "TH_ENCCTL_GET_SPLEVEL_MAX", TH_ENCCTL_GET_SPLEVEL_MAX));
    set_theora_codec_control_flag(c, "TH_ENCCTL_SET_RATE_BUFFER", TH_ENCCTL_SET_RATE_BUFFER, 2);

    th_comment comment;
    th_comment_init(&comment);
    ogg_packet op;
    // Each call gives one header, and 0 once all are out, which must happen before the first
    // picture goes in. The packet's memory belongs to the encoder, hence the copies.
    while (th_encode_flushheader(c, &comment, &op) > 0)
        headers_ << QByteArray(reinterpret_cast<const char*>(op.packet), static_cast<int>(op.bytes));
    th_comment_clear(&comment);
    // Only an encoder that took every setting gets here, together with the size and budget
    // encodeFrame compares with.
    encoderContext_ = std::move(ctx);
    frameSize_ = size;
    appliedBitrate_ = bitrate;
    codedSize_ = QSize(int((w + 15) & ~15u), int((h + 15) & ~15u));
    // Must equal pic_x and pic_y above, because libtheora looks for the picture there.
    pictureOffset_ = QPoint(
        int(((codedSize_.width() - size.width()) / 2) & ~1), int(((codedSize_.height() - size.height()) / 2) & ~1));
    // Emptied so that the next resize fills it with zeros; otherwise the border around the picture
    // could keep pixels of the former size.
    coded_.clear();
}

VideoFrameData TheoraEnc::encodeFrame(const QVideoFrame& frame)
{
    try {
        if (!encoderContext_ || bitratePerFrame_ != appliedBitrate_ || frame.size() != frameSize_)
            configure(frame.size(), bitratePerFrame_);
        const bool debug = frame.metaData(QStringLiteral("debug")).toBool();
        if (debug)
            FLOG_DEBUG << "FRAME DEBUG: encoder received video frame" << flog::make_field("obj", *this)
                       << flog::make_field("frameNum", frameNumber_)
                       << flog::make_field("time", utils::currentTimeString());
        converter_.update(frame, false);
        const bool key = processVideoFrame(converter_, data_);
        // A packet of no bytes repeats the last picture in Theora. Nothing is sent for it, and it
        // uses up no frame number.
        if (data_.isEmpty())
            return {};
        // The numbering runs on through configure, so a new budget does not look to the receiver
        // like a restarted sender.
        VideoFrameData out(VideoCodec::Theora, key, frameSize_, appliedBitrate_, frameNumber_++, data_);
        out.debug = debug;
        return out;
    } catch (const flog::exception& e) {
        logCodecFailure(*this, e);
    } catch (const std::exception& e) {
        logCodecFailure(*this, e);
    }
    return {};
}

bool TheoraEnc::processVideoFrame(const VideoDataConverter& converter, QByteArray& data)
{
    data.clear();
    if (!encoderContext_)
        return false;
    const int w = converter.size().width();
    const int h = converter.size().height();
    th_ycbcr_buffer buffer;
    // The converter's planes are read as packed, each stride being the plane's width, with chroma
    // at half size both ways.
    buffer[0] = { w, h, w, converter.yPlane() };
    buffer[1] = { w / 2, h / 2, w / 2, converter.uPlane() };
    buffer[2] = { w / 2, h / 2, w / 2, converter.vPlane() };
    // libtheora reads the picture at its offset inside the buffer it is
    // given: a picture-sized buffer with a non-zero offset would be read
    // past its end. Such sizes go through a coded-size copy.
    if (codedSize_ != frameSize_)
        placeInCodedFrame(buffer);
    const int res = th_encode_ycbcr_in(encoderContext_.get(), buffer);
    if (res != 0)
        throw FLOG_EXCEPTION("th_encode_ycbcr_in failed to encode frame")
            << flog::make_field("frameSize", converter.size()) << flog::make_field("error", res);

    bool key = false;
    ogg_packet op;
    // The 0 says that more pictures may follow, so no packet is marked as the stream's last.
    while (th_encode_packetout(encoderContext_.get(), 0, &op) > 0) {
        data.append(reinterpret_cast<const char*>(op.packet), static_cast<int>(op.bytes));
        if (th_packet_iskeyframe(&op) == 1)
            key = true;
    }
    return key;
}

// Copies each plane to its offset in coded_ and points buffer at the copy. The array parameter is
// really a pointer, so the caller's descriptors change.
void TheoraEnc::placeInCodedFrame(th_ycbcr_buffer buffer)
{
    const int cw = codedSize_.width();
    const int ch = codedSize_.height();
    // Y takes cw * ch bytes, U and V a quarter of that each. For 1920x1088, U starts at 2088960
    // and V at 2611200, of 3133440 in all.
    coded_.resize(std::size_t(cw) * ch * 3 / 2);
    unsigned char* planes[3] = { coded_.data(), coded_.data() + cw * ch, coded_.data() + cw * ch * 5 / 4 };
    for (int p = 0; p < 3; ++p) {
        const int div = p == 0 ? 1 : 2;
        const int stride = cw / div;
        const int x = pictureOffset_.x() / div;
        const int y = pictureOffset_.y() / div;
        for (int row = 0; row < buffer[p].height; ++row)
            std::memcpy(planes[p] + (y + row) * stride + x, buffer[p].data + row * buffer[p].stride,
                std::size_t(buffer[p].width));
        buffer[p] = { cw / div, ch / div, stride, planes[p] };
    }
}

void TheoraEnc::setBitratePerFrame(int bitratePerFrame)
{
    bitratePerFrame_ = bitratePerFrame;
}

std::ostream& operator<<(std::ostream& os, const TheoraEnc& enc)
{
    return os << "TheoraEnc[ptr=" << static_cast<const void*>(&enc) << ",frameSize=" << enc.frameSize_
              << ",bitrate=" << enc.appliedBitrate_ << "]";
}
