#pragma once
// Owners of FFmpeg objects and helpers shared by the media layer's .cpp files only.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/foundation/Result.hpp"
#include "platform/media/MediaTypes.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark::media::ffmpeg {

struct CloseInput {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct FreeCodec {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FreeFrame {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FreeResampler {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FreeScaler {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using InputPtr = std::unique_ptr<AVFormatContext, CloseInput>;
using CodecPtr = std::unique_ptr<AVCodecContext, FreeCodec>;
using FramePtr = std::unique_ptr<AVFrame, FreeFrame>;
using PacketPtr = std::unique_ptr<AVPacket, FreePacket>;
using ResamplerPtr = std::unique_ptr<SwrContext, FreeResampler>;
using ScalerPtr = std::unique_ptr<SwsContext, FreeScaler>;

// Silences the library's own log, once per process: failures are reported through statuses.
void quietLibraryOnce();
// The library's text for one of its error numbers.
std::string errorText(int averror);
// An error for a failed library call: "what: the library's text", its code from the number.
Error failure(int averror, std::string_view what);

// Opens a file for demuxing with its streams probed; fails when it cannot be read as media (an
// empty file never can), and before probing when a header declares a sample rate outside
// 1 Hz–768 kHz or more than 64 channels ("Unsupported sample rate ... Hz").
Result<InputPtr> openInput(const std::filesystem::path& path);
// Whether a stream of an opened input holds what decoding it needs: sound a sample rate of
// 1 Hz–768 kHz and 1–64 channels, pictures a size. Streams that fail are no tracks of the file.
Status checkStream(const AVFormatContext& input, int streamIndex);
// A decoder for a stream of an opened input; fails when the codec is unknown or refuses the
// parameters. threads: 1 for none, 0 for the library's choice.
Result<CodecPtr> openDecoder(const AVFormatContext& input, int streamIndex, int threads);
// The rate the encoder lists nearest to rate (rate itself when it lists none): AAC takes its
// dozen rates from 7,350 Hz to 96 kHz only.
[[nodiscard]] int nearestEncoderRate(const AVCodec& codec, int rate);
// Whether a decoded frame holds sound a converter can read: samples, a rate and channel count
// within the limits of checkStream, a sample format, and every plane its format and layout name.
[[nodiscard]] bool frameHoldsSound(const AVFrame& frame);

// Sound of decoded frames converted into one output form. The converter follows the frames: it
// is made anew for a frame whose sample format, rate or channel layout differs from the last
// one's, since a stream may change them midway (MPEG audio switches between mono and stereo from
// frame to frame) and a converter reads as many planes as it was made for. One thread.
class FrameResampler {
public:
    FrameResampler(int outChannels, AVSampleFormat outFormat, int outRate);
    ~FrameResampler();
    FrameResampler(const FrameResampler&) = delete;
    FrameResampler& operator=(const FrameResampler&) = delete;

    // The converter for the frame; null for a frame without samples, without a plane its format
    // and layout need, of no rate, or one no converter takes (the frame is then skipped).
    [[nodiscard]] SwrContext* converterFor(const AVFrame& frame);
    // The converter of the last frame taken, to drain what it holds; null before any.
    [[nodiscard]] SwrContext* current() const { return mConverter.get(); }

private:
    AVChannelLayout mOutLayout{};
    AVSampleFormat mOutFormat;
    int mOutRate;
    ResamplerPtr mConverter;
    AVChannelLayout mInLayout{};
    int mInFormat = -1;
    int mInRate = 0;
};

// The stream's time in its time base as a MediaTime; timescales beyond 32 bits are rescaled.
MediaTime toMediaTime(int64_t ts, AVRational timeBase);
// A MediaTime in a stream's time base (rounded down).
int64_t fromMediaTime(const MediaTime& t, AVRational timeBase);

// How the samples of a YUV picture stand for RGB: swscale's coefficients of its matrix
// (SWS_CS_*) and whether they span the full range.
struct YuvColour {
    int matrix = SWS_CS_ITU601;
    bool fullRange = false;
    bool operator==(const YuvColour&) const = default;
};
// The colour a decoded picture is coded in: the frame's own tags, else its decoder's; untagged, as
// ffmpeg reads it (BT.601, the limited range; the full range for the JPEG formats). None for a
// picture format that is not YUV.
std::optional<YuvColour> yuvColourOf(const AVFrame& frame, const AVCodecContext* decoder);
// Makes an initialised scaler read its YUV source as coded in the colour and write full-range
// RGB; false when the library refuses.
bool readYuvAs(SwsContext& scaler, const YuvColour& colour);

}  // namespace pemlark::media::ffmpeg
