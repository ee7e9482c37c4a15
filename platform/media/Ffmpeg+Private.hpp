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

#include "platform/media/MediaTypes.hpp"

#include <filesystem>
#include <memory>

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

// Opens a file for demuxing with its streams probed; null when it cannot be read as media.
InputPtr openInput(const std::filesystem::path& path);
// A decoder for a stream, opened; null when the codec is unknown or refuses the parameters.
// threads: 1 for none, 0 for the library's choice.
CodecPtr openDecoder(const AVStream& stream, int threads);
// The stream's time in its time base as a MediaTime; timescales beyond 32 bits are rescaled.
MediaTime toMediaTime(int64_t ts, AVRational timeBase);
// A MediaTime in a stream's time base (rounded down).
int64_t fromMediaTime(const MediaTime& t, AVRational timeBase);

}  // namespace pemlark::media::ffmpeg
