/*
 * Opens media files through FFmpeg, makes decoders for their streams, and converts times, sound
 * formats and colour descriptions between the library's terms and the media layer's. openInput
 * comes first; the input it returns goes to checkStream and openDecoder, and decoded frames then
 * go to FrameResampler or yuvColourOf. Negative library codes become Error values through failure,
 * while frame and scaler helpers answer with null, nullopt or false. The state kept between calls
 * is the once flag of the log level and each FrameResampler's converter with the input form it was
 * made for.
 */
#include "platform/media/Ffmpeg+Private.hpp"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>

namespace pemlark::media::ffmpeg {

namespace {

// A rate or channel count the header declares beyond the limits; 0 (not yet known) passes.
Status checkDeclaredSound(const AVCodecParameters& p, int streamIndex, const char* url) {
    // Other kinds of stream pass, since their sound fields mean nothing.
    if (p.codec_type != AVMEDIA_TYPE_AUDIO) return {};
    const std::string where = " in the audio stream " + std::to_string(streamIndex) + " of " + std::string(url);
    // Zero passes because probing may still find the rate; checkStream refuses a zero that is left
    // afterwards.
    if (p.sample_rate < 0 || p.sample_rate > MAX_DECLARED_SAMPLE_RATE)
        return Error::pastLimit("Unsupported sample rate " + std::to_string(p.sample_rate) + " Hz" + where);
    if (p.ch_layout.nb_channels < 0 || p.ch_layout.nb_channels > MAX_DECLARED_CHANNELS)
        return Error::pastLimit("Unsupported channel count " + std::to_string(p.ch_layout.nb_channels) + where);
    return {};
}

}  // namespace

void quietLibraryOnce() {
    // The log level is global to the library, so call_once lets several threads open files at the
    // same time without racing to set it.
    static std::once_flag once;
    // Damaged files are outside input: their complaints are reported through our statuses.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

std::string errorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A number the library has no text for still reaches the message as its decimal value.
    if (av_strerror(averror, text, sizeof text) < 0) return "error " + std::to_string(averror);
    return text;
}

Error failure(int averror, std::string_view what) {
    // Codes not matched below keep invalid, which suits damaged data. AVERROR turns an errno value
    // into the library's negative form, so the comparisons need it around each errno name but not
    // around the library's own AVERROR_ constants.
    ErrorCode code = ErrorCode::invalid;
    if (averror == AVERROR(ENOENT) || averror == AVERROR_STREAM_NOT_FOUND)
        code = ErrorCode::notFound;
    else if (averror == AVERROR(ENOMEM))
        code = ErrorCode::outOfMemory;
    else if (averror == AVERROR_EOF)
        code = ErrorCode::truncated;
    else if (averror == AVERROR_DECODER_NOT_FOUND || averror == AVERROR_DEMUXER_NOT_FOUND ||
             averror == AVERROR_PATCHWELCOME || averror == AVERROR(ENOSYS))
        code = ErrorCode::unsupported;
    else if (averror == AVERROR(EACCES) || averror == AVERROR(EIO) || averror == AVERROR(EISDIR) ||
             averror == AVERROR(EPERM))
        code = ErrorCode::io;
    std::string message(what);
    message += ": ";
    message += errorText(averror);
    return Error(code, std::move(message));
}

Result<InputPtr> openInput(const std::filesystem::path& path) {
    quietLibraryOnce();
    // Some demuxers make a stream out of nothing when they know the file by its extension.
    std::error_code error;
    // When the size cannot be read the test is false, and avformat_open_input below reports the
    // real reason.
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 && !error)
        return Error::truncated("cannot open " + path.string() + ": the file is empty");
    AVFormatContext* raw = nullptr;
    if (const int opened = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); opened < 0)
        return failure(opened, "cannot open " + path.string());
    // Ownership starts here: a failed avformat_open_input frees its context itself, and from this
    // line on each early return closes the file through InputPtr.
    InputPtr input(raw);
    // Probing opens decoders: a header declaring a hostile sound is refused before that.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        PEMLARK_TRY(checkDeclaredSound(*input->streams[i]->codecpar, static_cast<int>(i), input->url));
    if (const int probed = avformat_find_stream_info(input.get(), nullptr); probed < 0)
        return failure(probed, "cannot read the streams of " + path.string());
    return input;
}

// Repeats the declared limits because probing may have filled in values that were still zero in
// openInput, then also demands that they are present. Streams that are neither sound nor pictures
// pass. streamIndex is used unchecked, so it must be below nb_streams.
Status checkStream(const AVFormatContext& input, int streamIndex) {
    const AVCodecParameters& p = *input.streams[streamIndex]->codecpar;
    PEMLARK_TRY(checkDeclaredSound(p, streamIndex, input.url));
    if (p.codec_type == AVMEDIA_TYPE_AUDIO && (p.sample_rate <= 0 || p.ch_layout.nb_channels <= 0))
        return Error::invalid("the audio stream " + std::to_string(streamIndex) + " of " + std::string(input.url) +
                              " has no sample rate or no channels");
    if (p.codec_type == AVMEDIA_TYPE_VIDEO && (p.width <= 0 || p.height <= 0))
        return Error::invalid("the video stream " + std::to_string(streamIndex) + " of " + std::string(input.url) +
                              " has no picture size");
    return {};
}

Result<CodecPtr> openDecoder(const AVFormatContext& input, int streamIndex, int threads) {
    const AVStream& stream = *input.streams[streamIndex];
    const auto what = [&] { return "stream " + std::to_string(streamIndex) + " of " + std::string(input.url); };
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return Error::unsupported("no decoder for the " + std::string(avcodec_get_name(stream.codecpar->codec_id)) +
                                  " data of " + what());
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) return failure(AVERROR(ENOMEM), "cannot decode " + what());
    if (const int copied = avcodec_parameters_to_context(context.get(), stream.codecpar); copied < 0)
        return failure(copied, "cannot decode " + what());
    // The codec parameters carry no time base, so the decoder is told separately what unit its
    // packets' timestamps are in.
    context->pkt_timebase = stream.time_base;
    // Has to be set before avcodec_open2, which sets up the threads.
    context->thread_count = threads;
    if (const int opened = avcodec_open2(context.get(), codec, nullptr); opened < 0)
        return failure(opened, "cannot decode " + what());
    return context;
}

FrameResampler::FrameResampler(int outChannels, AVSampleFormat outFormat, int outRate)
    : mOutFormat(outFormat), mOutRate(outRate) {
    av_channel_layout_default(&mOutLayout, outChannels);
}

FrameResampler::~FrameResampler() {
    av_channel_layout_uninit(&mOutLayout);
    // Layouts are plain C structs that may own an allocated channel map, so they are released by
    // hand; the converter frees itself through ResamplerPtr.
    av_channel_layout_uninit(&mInLayout);
}

int nearestEncoderRate(const AVCodec& codec, int rate) {
    const int* rates = codec.supported_samplerates;
    // The library's list ends with a zero, so a missing list and one that starts with zero both
    // mean no restriction.
    if (!rates || !*rates) return rate;
    int best = rates[0];
    // Strictly nearer wins, so a tie keeps the rate listed first: with 48000 listed before 44100,
    // a rate of 46050 is 1950 from both and gives 48000.
    for (const int* r = rates; *r; ++r)
        if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
    return best;
}

bool frameHoldsSound(const AVFrame& frame) {
    const int channels = frame.ch_layout.nb_channels;
    if (frame.nb_samples <= 0 || channels <= 0 || channels > MAX_DECLARED_CHANNELS || frame.sample_rate <= 0 ||
        frame.sample_rate > MAX_DECLARED_SAMPLE_RATE || !frame.extended_data)
        return false;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    // Unknown format numbers, including the library's "none", have no name and stop here, before
    // the plane count is derived from them.
    if (!av_get_sample_fmt_name(format)) return false;
    // Planar sound has one plane per channel, packed sound a single interleaved one: planar stereo
    // needs two pointers, packed stereo one.
    const int planes = av_sample_fmt_is_planar(format) ? channels : 1;
    for (int i = 0; i < planes; ++i)
        if (!frame.extended_data[i]) return false;
    return true;
}

SwrContext* FrameResampler::converterFor(const AVFrame& frame) {
    if (!frameHoldsSound(frame) || mOutRate <= 0) return nullptr;
    const int channels = frame.ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    AVChannelLayout in{};
    // A frame that knows just its channel count gets the library's default layout for it, so 2
    // channels are read as stereo.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, channels);
    else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0)
        return nullptr;
    // Reuse matters beyond speed: a converter that changes the rate holds samples back between
    // frames, and a new one would start without them.
    if (mConverter && mInFormat == frame.format && mInRate == frame.sample_rate &&
        av_channel_layout_compare(&in, &mInLayout) == 0) {
        av_channel_layout_uninit(&in);
        return mConverter.get();
    }
    SwrContext* raw = nullptr;
    const int made =
        swr_alloc_set_opts2(&raw, &mOutLayout, mOutFormat, mOutRate, &in, format, frame.sample_rate, 0, nullptr);
    // The new converter is completed before any member changes, so a refused frame leaves the
    // previous converter and its input form matching each other.
    ResamplerPtr converter(raw);
    if (made < 0 || !converter || swr_init(converter.get()) < 0) {
        av_channel_layout_uninit(&in);
        return nullptr;
    }
    mConverter = std::move(converter);
    av_channel_layout_uninit(&mInLayout);
    // A plain struct copy hands over any channel map that in owns, so in must not be released
    // after this; the old layout was released just above.
    mInLayout = in;
    mInFormat = frame.format;
    mInRate = frame.sample_rate;
    return mConverter.get();
}

MediaTime toMediaTime(int64_t ts, AVRational timeBase) {
    if (ts == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) return {};
    // One tick is already 1/den second, so the count is kept: 45000 ticks of 1/90000 become 45000
    // at timescale 90000, half a second.
    if (timeBase.num == 1) return {ts, timeBase.den};
    // num/den per tick: express in 1/den' ticks where den' = den / gcd, value scaled by num.
    const AVRational reduced = av_make_q(timeBase.num, timeBase.den);
    // Multiplied in 128 bits so that an overflow is seen rather than wrapped; a result beyond 64
    // bits gives a default MediaTime. For example, tick 3 of 1001/30000 becomes 3003 at timescale
    // 30000.
    const __int128 value = static_cast<__int128>(ts) * reduced.num;
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min()) return {};
    return {static_cast<int64_t>(value), reduced.den};
}

int64_t fromMediaTime(const MediaTime& t, AVRational timeBase) {
    // Down means towards minus infinity, also before zero: in a 1/1000 time base, 1/3 s gives 333
    // and -1/3 s gives -334. The pass flag lets the extreme 64-bit values, one of which is
    // AV_NOPTS_VALUE, through unscaled.
    return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, timeBase,
                            static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

std::optional<YuvColour> yuvColourOf(const AVFrame& frame, const AVCodecContext* decoder) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    // Fewer than three components means grey, which has no matrix to choose. XYZ is named outright
    // because none of the flags tested here marks it.
    if (!d || d->nb_components < 3 || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)) ||
        frame.format == AV_PIX_FMT_XYZ12LE || frame.format == AV_PIX_FMT_XYZ12BE)
        return std::nullopt;
    AVColorSpace space = frame.colorspace;
    // Matrix and range fall back separately, so a frame that tags one of them still takes the
    // other from its decoder.
    if (space == AVCOL_SPC_UNSPECIFIED && decoder) space = decoder->colorspace;
    AVColorRange range = frame.color_range;
    if (range == AVCOL_RANGE_UNSPECIFIED && decoder) range = decoder->color_range;
    YuvColour colour;
    switch (space) {
        case AVCOL_SPC_BT709: colour.matrix = SWS_CS_ITU709; break;
        case AVCOL_SPC_FCC: colour.matrix = SWS_CS_FCC; break;
        case AVCOL_SPC_SMPTE240M: colour.matrix = SWS_CS_SMPTE240M; break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: colour.matrix = SWS_CS_BT2020; break;
        default: colour.matrix = SWS_CS_ITU601; break;  // BT.601 (470BG, 170M) and untagged
    }
    // The JPEG formats hold full-range samples whatever they are tagged.
    const AVPixelFormat f = AVPixelFormat(frame.format);
    const bool jpegFormat = f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
                            f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
    // A range still unspecified here counts as limited.
    colour.fullRange = jpegFormat || range == AVCOL_RANGE_JPEG;
    return colour;
}

// Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves
// the picture otherwise unadjusted.
bool readYuvAs(SwsContext& scaler, const YuvColour& colour) {
    // The table belongs to the library and is not freed here.
    const int* coefficients = sws_getCoefficients(colour.matrix);
    // RGB has one range, the full one; the destination's table is not read for RGB.
    return sws_setColorspaceDetails(&scaler, coefficients, colour.fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                                    1 << 16) >= 0;
}

}  // namespace pemlark::media::ffmpeg
