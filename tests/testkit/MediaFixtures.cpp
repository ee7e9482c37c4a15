/*
 * Makes the sound and video files that media tests read, either encoded through FFmpeg or written
 * byte by byte where a header must claim chosen values. An encoded file goes through fixed stages:
 * open the container, add every stream, write the header, encode and flush each stream, write the
 * trailer. Output and Encoder own the FFmpeg contexts, so a stage that fails can simply return its
 * error. Sample values and frame colours are computed from the frame number, which lets a test
 * tell from decoded data which frame it got.
 */
#include "tests/testkit/MediaFixtures.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace pemlark::testmedia {

namespace {

constexpr double PI = 3.14159265358979323846;

// Owns the container and its open file. The file is closed before the context that points to it is
// freed, and not at all for muxers that do their own input and output.
struct Output {
    AVFormatContext* context = nullptr;
    ~Output() {
        if (!context) return;
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// Owns the codec context alone: the stream belongs to the container's context and is freed with
// it. An Encoder that was never filled is harmless to destroy.
struct Encoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&codec); }
};

Error fail(const std::string& what) { return Error::general("media fixture: " + what); }

// Sends one frame and writes every packet the encoder has ready. A null frame starts the flush,
// after which the encoder gives up its delayed packets and takes no more frames. Because each call
// empties the encoder, the next send is not turned away for a full output.
Status drain(Output& out, Encoder& enc, const AVFrame* frame) {
    if (avcodec_send_frame(enc.codec, frame) < 0) return fail("encoder refused a frame");
    AVPacket* packet = av_packet_alloc();
    while (true) {
        const int r = avcodec_receive_packet(enc.codec, packet);
        // EAGAIN means the encoder wants another frame first, EOF that the flush is complete; both
        // end this call normally.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            av_packet_free(&packet);
            return fail("encoding failed");
        }
        // The muxer may choose another time base when the header is written. With a codec base of
        // 1/30 and a stream base of 1/15360, time 3 becomes 1536.
        av_packet_rescale_ts(packet, enc.codec->time_base, enc.stream->time_base);
        packet->stream_index = enc.stream->index;
        // The call takes over the packet's data and leaves the packet blank, so the same one can
        // be filled again on the next turn.
        if (av_interleaved_write_frame(out.context, packet) < 0) {
            av_packet_free(&packet);
            return fail("writing a packet failed");
        }
    }
    av_packet_free(&packet);
    return {};
}

Status openOutput(Output& out, const std::filesystem::path& path, const std::string& container) {
    // The level is one setting for the whole process, so it stays in force after this file is
    // written.
    av_log_set_level(AV_LOG_FATAL);  // the encoders' statistics and warnings are of no interest here
    if (avformat_alloc_output_context2(&out.context, nullptr, container.c_str(), path.c_str()) < 0 || !out.context)
        return fail("no muxer " + container);
    return {};
}

// Every stream must have been added by now, since the header describes them. indexFirst asks the
// MP4 family of muxers to move the index ahead of the media data when the file is finished.
Status startWriting(Output& out, const std::filesystem::path& path, bool indexFirst = false) {
    if (!(out.context->oformat->flags & AVFMT_NOFILE) && avio_open(&out.context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return fail("cannot create " + path.string());
    AVDictionary* options = nullptr;
    if (indexFirst) av_dict_set(&options, "movflags", "faststart", 0);
    const int written = avformat_write_header(out.context, &options);
    // Writing the header leaves the options the muxer did not use in the dictionary, so it is
    // freed on success and on failure alike.
    av_dict_free(&options);
    if (written < 0) return fail("cannot write the header");
    return {};
}

Status addAudio(Output& out, Encoder& enc, const AudioSpec& spec) {
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!codec) return fail("no encoder " + spec.codec);
    enc.codec = avcodec_alloc_context3(codec);
    enc.codec->sample_rate = spec.rate;
    av_channel_layout_default(&enc.codec->ch_layout, spec.channels);
    // Takes the first sample format the codec lists; putSample converts to whatever that is.
    enc.codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (spec.codec == "pcm_s24le" || spec.codec == "pcm_s24be") enc.codec->bits_per_raw_sample = 24;
    enc.codec->bit_rate = spec.bitRate;
    enc.codec->time_base = AVRational{1, spec.rate};
    // Containers such as MP4 keep the codec's setup data in their header instead of in the
    // packets. The flag has to be set before the encoder is opened.
    if (out.context->oformat->flags & AVFMT_GLOBALHEADER) enc.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc.codec, codec, nullptr) < 0) return fail("cannot open encoder " + spec.codec);
    enc.stream = avformat_new_stream(out.context, nullptr);
    // Copied after opening, because the encoder produces its setup data while it opens.
    avcodec_parameters_from_context(enc.stream->codecpar, enc.codec);
    enc.stream->time_base = enc.codec->time_base;
    return {};
}

// Stores one sample, given as -1 to 1, in the frame's own format. The upper limit is the largest
// 16-bit value, so 1.0 is stored as 32767 instead of overflowing to 32768.
void putSample(AVFrame& f, int index, int channel, int channels, double v) {
    v = std::clamp(v, -1.0, 32767.0 / 32768.0);
    const auto fmt = static_cast<AVSampleFormat>(f.format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const int plane = planar ? channel : 0;
    // Planar formats have one buffer per channel, packed ones interleave them: in stereo, sample 5
    // of channel 1 is at 5 in plane 1, or at 5 * 2 + 1 = 11 in plane 0.
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_S16:
            reinterpret_cast<int16_t*>(f.extended_data[plane])[at] = static_cast<int16_t>(std::lround(v * 32768.0));
            break;
        case AV_SAMPLE_FMT_S32:
            reinterpret_cast<int32_t*>(f.extended_data[plane])[at] =
                static_cast<int32_t>(std::clamp(std::llround(v * 2147483648.0), -2147483648ll, 2147483647ll));
            break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(f.extended_data[plane])[at] = static_cast<float>(v); break;
        case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(f.extended_data[plane])[at] = v; break;
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit sound rests at 128: -1 gives 1, 0 gives 128 and the top value gives
            // 255.
            f.extended_data[plane][at] = static_cast<uint8_t>(std::lround(v * 127.0) + 128);
            break;
        default: break;
    }
}

Status encodeAudio(Output& out, Encoder& enc, const AudioSpec& spec) {
    const SampleFunction sample = spec.sample ? spec.sample : [](int64_t f, int c) { return rampSample(f, c) / 32768.0; };
    const bool variable = enc.codec->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // Encoders without a fixed frame size, such as PCM, get blocks of 1024.
    const int frameSize = enc.codec->frame_size > 0 && !variable ? enc.codec->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    for (int64_t at = 0; at < spec.frames; at += frameSize) {
        const int n = static_cast<int>(std::min<int64_t>(frameSize, spec.frames - at));
        // For example, 2500 frames at a fixed size of 1024 give 2048 in the file for such a codec,
        // while the others also get the last 452.
        if (n < frameSize && !variable && !(enc.codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) &&
            enc.codec->frame_size > 0)
            break;  // codecs that take whole frames only drop the tail
        // The encoder may still hold the previous buffer, so each block gets a new one.
        // Unreferencing also resets the frame's fields, which is why they are all set again.
        av_frame_unref(frame);
        frame->format = enc.codec->sample_fmt;
        frame->sample_rate = spec.rate;
        av_channel_layout_copy(&frame->ch_layout, &enc.codec->ch_layout);
        frame->nb_samples = n;
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return fail("no memory for a sound frame");
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < spec.channels; ++c) putSample(*frame, i, c, spec.channels, sample(at + i, c));
        // Counted in samples, matching the codec's time base of 1/rate.
        frame->pts = at;
        if (Status s = drain(out, enc, frame); !s) {
            av_frame_free(&frame);
            return s;
        }
    }
    av_frame_free(&frame);
    return drain(out, enc, nullptr);
}

}  // namespace

// A sawtooth from -30000 that repeats every 200 frames in channel 0 and every 237 in channel 1, so
// swapped or mixed channels show. In channel 0, frame 100 gives 100 * 60000 / 200 - 30000 = 0 and
// frame 199 gives 29700.
int16_t rampSample(int64_t frame, int channel) {
    const int64_t period = 200 + 37 * channel;
    return static_cast<int16_t>(((frame % period) * 60000) / period - 30000);
}

// The frequency holds for a file of 44100 frames a second. Each channel is a quarter turn ahead of
// the one before: at frame 0, channel 0 is 0 and channel 1 is at the full amplitude.
SampleFunction sine(double frequency, double amplitude) {
    return [frequency, amplitude](int64_t frame, int channel) {
        return amplitude * std::sin(2 * PI * frequency * static_cast<double>(frame) / 44100.0 + channel * PI / 2);
    };
}

Status writeAudio(const std::filesystem::path& path, const AudioSpec& spec) {
    Output out;
    Encoder enc;
    PEMLARK_TRY(openOutput(out, path, spec.container));
    PEMLARK_TRY(addAudio(out, enc, spec));
    PEMLARK_TRY(startWriting(out, path));
    PEMLARK_TRY(encodeAudio(out, enc, spec));
    if (av_write_trailer(out.context) < 0) return fail("cannot finish the file");
    return {};
}

// Writes the frame number as two base-16 digits, the low one in red and the high one in blue, in
// steps of 13 from 24 to 219. Frame 20 gives red 24 + 13 * 4 = 76 and blue 24 + 13 * 1 = 37.
// Numbers repeat after 256, and negative ones wrap too: -1 has the colour of 255.
Rgb frameColor(int64_t frame) {
    const int64_t i = ((frame % 256) + 256) % 256;
    return {24 + 13 * static_cast<int>(i % 16), 128, 24 + 13 * static_cast<int>(i / 16)};
}

// Reverses frameColor despite the small colour errors of lossy coding. (78, 130, 35) rounds to
// digits 4 and 1, lies within the tolerances of (76, 128, 37) and gives 20. Red 83 rounds to digit
// 5, whose colour is 89, and is rejected as 6 away.
int64_t identifyFrame(Rgb color) {
    const int r = static_cast<int>(std::lround((color.r - 24) / 13.0));
    const int b = static_cast<int>(std::lround((color.b - 24) / 13.0));
    if (r < 0 || r > 15 || b < 0 || b > 15) return 0;
    const Rgb expected = frameColor(b * 16 + r);
    if (std::abs(expected.r - color.r) > 5 || std::abs(expected.b - color.b) > 5 || std::abs(color.g - 128) > 8)
        return 0;
    const int64_t index = b * 16 + r;
    // 0 already means "no known frame", so the colour of number 0 is reported as 256. Frame 257
    // looks like frame 1.
    return index == 0 ? 256 : index;
}

namespace {
Status encodeVideo(Output& out, Encoder& video, const VideoSpec& spec);
}  // namespace

Status writeVideo(const std::filesystem::path& path, const VideoSpec& spec) {
    Output out;
    Encoder video;
    PEMLARK_TRY(openOutput(out, path, spec.container));
    if (spec.withVideo) {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
        if (!codec) return fail("no encoder " + spec.codec);
        video.codec = avcodec_alloc_context3(codec);
        AVCodecContext& c = *video.codec;
        c.width = spec.width;
        c.height = spec.height;
        c.pix_fmt = av_get_pix_fmt(spec.pixelFormat.c_str());
        if (c.pix_fmt == AV_PIX_FMT_NONE) return fail("no picture format " + spec.pixelFormat);
        // These tags tell a reader how to turn the stored values back into RGB; they must agree
        // with the conversion set up in encodeVideo.
        if (spec.bt709) {
            c.colorspace = AVCOL_SPC_BT709;
            c.color_primaries = AVCOL_PRI_BT709;
            c.color_trc = AVCOL_TRC_BT709;
            c.color_range = AVCOL_RANGE_MPEG;
        }
        // One tick is one frame, so encodeVideo can use the frame's index as its time. At
        // 30000/1001 frames a second a tick lasts 1001/30000 s.
        c.time_base = AVRational{spec.fpsDen, spec.fpsNum};
        c.framerate = AVRational{spec.fpsNum, spec.fpsDen};
        c.gop_size = spec.gop;
        c.max_b_frames = 2;
        if (out.context->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (spec.codec == "libx264") {
            av_opt_set(c.priv_data, "preset", "veryfast", 0);
            av_opt_set(c.priv_data, spec.lossless ? "qp" : "crf", spec.lossless ? "0" : "23", 0);
        } else {
            // Other codecs get a constant quantiser, 1 for the finest quality or 4, converted to
            // the lambda units that global_quality is given in.
            c.flags |= AV_CODEC_FLAG_QSCALE;
            c.global_quality = FF_QP2LAMBDA * (spec.lossless ? 1 : 4);
        }
        if (avcodec_open2(&c, codec, nullptr) < 0) return fail("cannot open encoder " + spec.codec);
        video.stream = avformat_new_stream(out.context, nullptr);
        avcodec_parameters_from_context(video.stream->codecpar, &c);
        video.stream->time_base = c.time_base;
        video.stream->avg_frame_rate = c.framerate;
        if (spec.rotationDegrees != 0) {
            // The rotation is stored beside the stream as a 3 by 3 matrix, and the encoded pixels
            // stay unrotated. It must be attached before the header is written.
            uint8_t* matrix = av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
            if (!matrix) return fail("no display matrix");
            av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), spec.rotationDegrees);
        }
    }
    Encoder audio;
    if (spec.withAudio) PEMLARK_TRY(addAudio(out, audio, spec.audio));
    PEMLARK_TRY(startWriting(out, path, spec.indexFirst));
    if (spec.withVideo) PEMLARK_TRY(encodeVideo(out, video, spec));
    if (spec.withAudio) PEMLARK_TRY(encodeAudio(out, audio, spec.audio));
    if (av_write_trailer(out.context) < 0) return fail("cannot finish the file");
    return {};
}

namespace {

// Draws each frame in RGB, converts it to the codec's picture format and encodes it. The size is
// the same on both sides, so the scaler changes the format alone.
Status encodeVideo(Output& out, Encoder& video, const VideoSpec& spec) {
    const AVPixelFormat format = video.codec->pix_fmt;
    SwsContext* toYuv = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height, format,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (spec.bt709) {
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in, limited-range BT.709 out, with brightness 0 and contrast and
        // saturation at 1.0 (1 << 16 in fixed point). The scaler's default coefficients are not
        // those of BT.709 and would shift the colours against the stream's tags.
        sws_setColorspaceDetails(toYuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->colorspace = video.codec->colorspace;
    frame->color_primaries = video.codec->color_primaries;
    frame->color_trc = video.codec->color_trc;
    frame->color_range = video.codec->color_range;
    frame->width = spec.width;
    frame->height = spec.height;
    av_frame_get_buffer(frame, 0);
    std::vector<uint8_t> rgb(static_cast<size_t>(spec.width) * spec.height * 3);
    Status status;
    // A failed frame ends the loop instead of returning, so the frame and the scaler below are
    // still freed.
    for (int i = 0; i < spec.frames && status; ++i) {
        // Colours count from 1, as identifyFrame's results do, while spec.picture and the time
        // stamps count from 0.
        const Rgb color = frameColor(i + 1);
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                // The pattern spares a flat patch in the middle, where tests read the colour.
                const bool middle = std::abs(x - spec.width / 2) < 4 && std::abs(y - spec.height / 2) < 4;
                // An offset from -11 to 11 that varies across the picture and shifts with each
                // frame. The flat middle is 7 by 7 pixels, those less than 4 from the centre.
                const int pattern = spec.textured && !middle ? ((x * 7 + y * 3 + i * 11) % 23) - 11 : 0;
                const Rgb shown = spec.picture ? spec.picture(x, y, i) : color;
                uint8_t* p = rgb.data() + (static_cast<size_t>(y) * spec.width + x) * 3;
                // A colour from spec.picture may lie near 0 or 255, where the offset would
                // otherwise wrap around in a byte.
                p[0] = static_cast<uint8_t>(std::clamp(shown.r + pattern, 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(shown.g + pattern, 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp(shown.b + pattern, 0, 255));
            }
        // The encoder may still hold the previous picture, for instance while it reorders
        // B-frames. This gives the frame a buffer of its own when the old one is shared, so held
        // pictures are not overwritten.
        av_frame_make_writable(frame);
        const uint8_t* src[1] = {rgb.data()};
        const int srcStride[1] = {spec.width * 3};
        sws_scale(toYuv, src, srcStride, 0, spec.height, frame->data, frame->linesize);
        frame->pts = i;
        status = drain(out, video, frame);
    }
    av_frame_free(&frame);
    sws_freeContext(toYuv);
    PEMLARK_TRY(status);
    return drain(out, video, nullptr);
}

}  // namespace

// mkdtemp replaces the X's in the string itself with a unique name. If it fails, mPath stays empty
// and the destructor has nothing to remove.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-media-XXXXXX").string();
    if (mkdtemp(pattern.data())) mPath = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    // The overload with an error code does not throw for a file that cannot be removed, as a
    // destructor must not.
    if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
}

// The header promises 32000 bytes of 16-bit mono sound, two seconds at 8000 frames a second, but
// 8000 samples follow: 16000 bytes, or one second.
void writeCutOffWave(const std::filesystem::path& path) {
    const auto le = [](uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += char((v >> (8 * i)) & 0xff);
        return out;
    };
    std::string wave = "RIFF" + le(36 + 32000, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
                       le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(32000, 4);
    // A square wave, 8 samples up and 8 down. The mask keeps the low 16 bits of a negative sample:
    // -8000 becomes 0xE0C0, stored as C0 E0.
    for (int i = 0; i < 8000; ++i) wave += le(uint32_t(int16_t(i % 16 < 8 ? 8000 : -8000)) & 0xffff, 2);
    std::ofstream(path, std::ios::binary) << wave;
}

// Writes a 16-bit WAVE file whose rate and channel count are whatever the caller claims, however
// unlikely. The data size is real: that many bytes follow, all zero, which is silence.
void writeWavClaiming(const std::filesystem::path& path, uint32_t rate, uint16_t channels, uint32_t dataBytes,
                      bool extensible) {
    const uint32_t formatBytes = extensible ? 40 : 16;
    // 28 is the RIFF header's 12 bytes plus the 8-byte heads of the "fmt " and "data" chunks. A
    // plain PCM file has 28 + 16 = 44 bytes before its sound.
    std::vector<uint8_t> file(28 + formatBytes + size_t(dataBytes));
    size_t at = 0;
    const auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) file[at++] = uint8_t(four[i]);
    };
    const auto little = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at++] = uint8_t(v >> (8 * i));
    };
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 20 instead of 28.
    little(20 + formatBytes + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    little(formatBytes, 4);
    little(extensible ? 0xFFFE : 1, 2);  // WAVE_FORMAT_EXTENSIBLE or PCM
    little(channels, 2);
    little(rate, 4);
    little(uint32_t(uint64_t(rate) * channels * 2), 4);  // bytes a second, wrapping as a hostile file's may
    little(uint32_t(channels) * 2, 2);
    little(16, 2);
    if (extensible) {
        // 2 + 4 + 16 bytes follow; with the 16 common bytes and this size field they make up the
        // 40 in formatBytes.
        little(22, 2);  // the extension's size
        little(16, 2);  // valid bits
        little(0, 4);   // no speaker positions
        // The PCM sub-format: 00000001-0000-0010-8000-00AA00389B71.
        for (const uint8_t b : {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}) file[at++] = b;
    }
    text("data");
    little(dataBytes, 4);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// The AIFF counterpart, with numbers stored high byte first. The 54 bytes before the sound are 12
// for FORM, 26 for COMM and 16 for SSND.
void writeAiffClaiming(const std::filesystem::path& path, uint32_t rate, uint16_t channels, uint32_t dataBytes) {
    std::vector<uint8_t> file(54 + size_t(dataBytes));
    size_t at = 0;
    const auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) file[at++] = uint8_t(four[i]);
    };
    const auto big = [&](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) file[at++] = uint8_t(v >> (8 * i));
    };
    text("FORM");
    big(46 + dataBytes, 4);
    text("AIFF");
    text("COMM");
    big(18, 4);
    big(channels, 2);
    // A 16-bit frame takes 2 bytes per channel: 400 bytes in stereo are 100 frames. A claim of no
    // channels writes 0 and avoids dividing by zero.
    big(channels ? dataBytes / (2u * channels) : 0, 4);  // sample frames
    big(16, 2);
    // The rate as an 80-bit extended number: a biased exponent, then the mantissa with its
    // integer bit at the top.
    int exponent = 0;
    while (exponent < 31 && (uint64_t(rate) >> (exponent + 1)) != 0) ++exponent;
    // The exponent is the position of the rate's highest set bit. For 44100 it is 15, so 16398 is
    // written, followed by 44100 shifted up 48 bits, which puts that bit at the top. A rate of 0
    // is written as ten zero bytes.
    big(rate ? 16383 + uint64_t(exponent) : 0, 2);
    big(uint64_t(rate) << (63 - exponent), 8);
    text("SSND");
    // The chunk's size includes the offset and block size fields, 4 bytes each, that come before
    // the sound.
    big(8 + dataBytes, 4);
    big(0, 4);  // offset
    big(0, 4);  // block size
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

}  // namespace pemlark::testmedia
