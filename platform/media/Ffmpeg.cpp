#include "platform/media/Ffmpeg+Private.hpp"

#include <limits>
#include <mutex>

namespace pemlark::media::ffmpeg {

namespace {
void quietLibraryOnce() {
    static std::once_flag once;
    // Damaged files are outside input: their complaints are reported through our statuses.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}
}  // namespace

InputPtr openInput(const std::filesystem::path& path) {
    quietLibraryOnce();
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    InputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return nullptr;
    return input;
}

CodecPtr openDecoder(const AVStream& stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) return nullptr;
    if (avcodec_parameters_to_context(context.get(), stream.codecpar) < 0) return nullptr;
    context->pkt_timebase = stream.time_base;
    context->thread_count = threads;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

MediaTime toMediaTime(int64_t ts, AVRational timeBase) {
    if (ts == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) return {};
    if (timeBase.num == 1) return {ts, timeBase.den};
    // num/den per tick: express in 1/den' ticks where den' = den / gcd, value scaled by num.
    const AVRational reduced = av_make_q(timeBase.num, timeBase.den);
    const __int128 value = static_cast<__int128>(ts) * reduced.num;
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min()) return {};
    return {static_cast<int64_t>(value), reduced.den};
}

int64_t fromMediaTime(const MediaTime& t, AVRational timeBase) {
    return av_rescale_q_rnd(t.value, AVRational{1, t.timescale}, timeBase,
                            static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

}  // namespace pemlark::media::ffmpeg
