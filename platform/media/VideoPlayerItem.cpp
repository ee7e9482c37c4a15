#include "platform/media/VideoPlayerItem.hpp"

#include "platform/gpu/TextureCache.hpp"
#include "platform/media/Ffmpeg+Private.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::media {

namespace {
constexpr int64_t NO_TIME_MIN = std::numeric_limits<int64_t>::min();
// Targets up to this far ahead of the shown picture are reached by decoding on, not by seeking.
constexpr double DECODE_AHEAD_SECONDS = 2.0;
// Pictures kept for reuse per decoder (a frame's texture keeps its picture while it is cached).
constexpr size_t MAX_POOLED_BUFFERS = 6;
// Rows of a picture converted in parallel.
constexpr int CONVERSION_THREADS = 4;
}  // namespace

struct VideoPlayerItem::State {
    ffmpeg::InputPtr input;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    ffmpeg::CodecPtr codec;
    ffmpeg::PacketPtr packet;
    ffmpeg::FramePtr decoded;  // scratch for the decoder
    ffmpeg::FramePtr shown;    // the picture the item shows
    ffmpeg::ScalerPtr scaler;
    int64_t defaultDuration = 1;  // one frame, in the stream's time base
    bool hasShown = false;
    int64_t shownFrom = 0, shownUntil = 0;  // ts interval the shown picture answers for
    bool inputEnded = false;
    Status status = Status::unknown;
    std::optional<Error> error;  // why status is failed

    // The asset's file and a decoder of its first video stream.
    pemlark::Status open(const Asset* asset) {
        if (!asset) return Error::invalid("video player item: no asset");
        packet.reset(av_packet_alloc());
        decoded.reset(av_frame_alloc());
        shown.reset(av_frame_alloc());
        if (!packet || !decoded || !shown)
            return ffmpeg::failure(AVERROR(ENOMEM), "cannot decode " + asset->url().string());
        Result<ffmpeg::InputPtr> opened = ffmpeg::openInput(asset->url());
        if (!opened) return opened.error();
        input = std::move(*opened);
        const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0) return ffmpeg::failure(index, "no video stream in " + asset->url().string());
        AVStream& s = *input->streams[index];
        for (unsigned i = 0; i < input->nb_streams; ++i)
            input->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        PEMLARK_TRY(ffmpeg::checkStream(*input, index));
        const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        Result<ffmpeg::CodecPtr> decoder = ffmpeg::openDecoder(*input, index, threads);
        if (!decoder) return decoder.error();
        codec = std::move(*decoder);
        streamIndex = index;
        timeBase = s.time_base;
        const AVRational rate = s.avg_frame_rate.num > 0 ? s.avg_frame_rate : s.r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            defaultDuration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), s.time_base));
        return {};
    }

    // 1: a frame in decoded; 0: no frames left; −1: the file cannot be read.
    int decodeNext() {
        while (true) {
            const int received = avcodec_receive_frame(codec.get(), decoded.get());
            if (received == 0) return 1;
            if (received == AVERROR_EOF || inputEnded) return 0;
            const int read = av_read_frame(input.get(), packet.get());
            if (read == AVERROR_EOF || (read < 0 && avio_feof(input->pb))) {
                inputEnded = true;
                (void)avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (read < 0) return -1;
            // Damaged packets are refused by the decoder and skipped.
            if (packet->stream_index == streamIndex) (void)avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
    }

    int64_t durationOf(const AVFrame& f) const {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
        const int64_t d = f.duration;
#else
        const int64_t d = f.pkt_duration;
#endif
        return d > 0 ? d : defaultDuration;
    }

    bool jumpTo(int64_t ts, bool fromStart) {
        const int done = fromStart ? avformat_seek_file(input.get(), streamIndex, NO_TIME_MIN, NO_TIME_MIN, 0, 0)
                                   : av_seek_frame(input.get(), streamIndex, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
        inputEnded = false;
        hasShown = false;
        return done >= 0;
    }

    void show(AVFrame& f, int64_t from, int64_t until) {
        av_frame_unref(shown.get());
        av_frame_move_ref(shown.get(), &f);
        hasShown = true;
        shownFrom = from;
        shownUntil = until;
    }

    // Pictures handed out are reused once their last user lets go, as a pixel buffer pool does.
    std::vector<std::shared_ptr<gpu::ImageBuffer>> buffers;
    int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1;
    std::optional<ffmpeg::YuvColour> scalerColour;

    std::shared_ptr<gpu::ImageBuffer> takeBuffer(uint32_t w, uint32_t h) {
        for (const auto& b : buffers)
            if (b.use_count() == 1 && b->width() == w && b->height() == h) return b;
        auto made = gpu::ImageBuffer::make(gpu::PixelFormat::bgra8Unorm, w, h);
        if (made && buffers.size() < MAX_POOLED_BUFFERS) buffers.push_back(made);
        return made;
    }

    // A converter of the picture's size, format and colour (its matrix and range) to BGRA.
    bool ensureScaler(const AVFrame& f) {
        const std::optional<ffmpeg::YuvColour> colour = ffmpeg::yuvColourOf(f, codec.get());
        if (scaler && scalerWidth == f.width && scalerHeight == f.height && scalerFormat == f.format &&
            scalerColour == colour)
            return true;
        scaler.reset(sws_alloc_context());
        if (!scaler) return false;
        SwsContext* c = scaler.get();
        av_opt_set_int(c, "srcw", f.width, 0);
        av_opt_set_int(c, "srch", f.height, 0);
        av_opt_set_int(c, "src_format", f.format, 0);
        av_opt_set_int(c, "dstw", f.width, 0);
        av_opt_set_int(c, "dsth", f.height, 0);
        av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(c, "threads", CONVERSION_THREADS, 0);
        if (sws_init_context(c, nullptr, nullptr) < 0 || (colour && !ffmpeg::readYuvAs(*c, *colour))) {
            scaler.reset();
            return false;
        }
        scalerWidth = f.width;
        scalerHeight = f.height;
        scalerFormat = f.format;
        scalerColour = colour;
        return true;
    }

    bool seek(int64_t ts) {
        if (hasShown && shownFrom <= ts && ts < shownUntil) return true;
        const int64_t ahead = av_rescale_q(static_cast<int64_t>(DECODE_AHEAD_SECONDS * 1000), AVRational{1, 1000}, timeBase);
        bool sought = false;
        if (!(hasShown && ts > shownFrom && ts - shownFrom <= ahead)) {
            if (!jumpTo(ts, false) && !jumpTo(ts, true)) return false;
            sought = true;
        }
        bool triedFromStart = false;
        while (true) {
            const int got = decodeNext();
            if (got < 0) {
                hasShown = false;
                return false;
            }
            if (got == 0) {
                // The data ends before the time: the frames there are missing.
                return false;
            }
            int64_t pts = decoded->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) pts = hasShown ? shownUntil : 0;
            const int64_t end = pts + durationOf(*decoded);
            if (pts <= ts) {
                show(*decoded, pts, end);
                if (ts < end) return true;
                continue;
            }
            if (hasShown) {
                // The next picture starts after the time, and the shown one ended before it:
                // the frames between are damaged or missing. Nothing may stand in for them.
                show(*decoded, pts, end);
                return false;
            }
            if (sought && !triedFromStart) {
                // The index led past the target: decode from the start instead.
                triedFromStart = true;
                if (!jumpTo(ts, true)) return false;
                continue;
            }
            // Before the first picture: it is shown from the start.
            show(*decoded, NO_TIME_MIN, end);
            return true;
        }
    }
};

VideoPlayerItem::VideoPlayerItem(std::shared_ptr<Asset> asset, std::unique_ptr<State> state)
    : mAsset(std::move(asset)), mState(std::move(state)) {}

VideoPlayerItem::~VideoPlayerItem() = default;

std::shared_ptr<VideoPlayerItem> VideoPlayerItem::make(std::shared_ptr<Asset> asset) {
    auto state = std::make_unique<State>();
    if (pemlark::Status opened = state->open(asset.get()); opened) {
        state->status = Status::readyToPlay;
    } else {
        state->status = Status::failed;
        state->error = opened.error();
    }
    return std::shared_ptr<VideoPlayerItem>(new VideoPlayerItem(std::move(asset), std::move(state)));
}

VideoPlayerItem::Status VideoPlayerItem::status() const {
    std::lock_guard lock(mMutex);
    return mState->status;
}

std::optional<Error> VideoPlayerItem::error() const {
    std::lock_guard lock(mMutex);
    return mState->error;
}

bool VideoPlayerItem::seek(MediaTime time) {
    std::lock_guard lock(mMutex);
    State& s = *mState;
    if (s.status != Status::readyToPlay || !time.isValid()) return false;
    return s.seek(ffmpeg::fromMediaTime(time, s.timeBase));
}

std::shared_ptr<VideoOutput> VideoPlayerItem::addVideoOutput() { return std::make_shared<VideoOutput>(weak_from_this()); }

std::shared_ptr<gpu::ImageBuffer> VideoPlayerItem::copyPicture(MediaTime itemTime) {
    std::lock_guard lock(mMutex);
    State& s = *mState;
    if (!s.hasShown || !itemTime.isValid()) return nullptr;
    const int64_t ts = ffmpeg::fromMediaTime(itemTime, s.timeBase);
    if (ts < s.shownFrom || ts >= s.shownUntil) return nullptr;
    const AVFrame& f = *s.shown;
    if (f.width <= 0 || f.height <= 0) return nullptr;
    const auto w = static_cast<uint32_t>(f.width), h = static_cast<uint32_t>(f.height);
    std::shared_ptr<gpu::ImageBuffer> image = s.takeBuffer(w, h);
    if (!image || !s.ensureScaler(f)) return nullptr;
    // The image's memory as the destination frame; the image outlives the call.
    ffmpeg::FramePtr destination(av_frame_alloc());
    if (!destination) return nullptr;
    const size_t bytes = image->bytesPerRow() * h;
    destination->buf[0] = av_buffer_create(reinterpret_cast<uint8_t*>(image->data()), bytes,
                                           [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!destination->buf[0]) return nullptr;
    destination->data[0] = destination->buf[0]->data;
    destination->linesize[0] = static_cast<int>(image->bytesPerRow());
    destination->width = f.width;
    destination->height = f.height;
    destination->format = AV_PIX_FMT_BGRA;
    if (sws_scale_frame(s.scaler.get(), destination.get(), &f) < 0) return nullptr;
    return image;
}

std::shared_ptr<gpu::ImageBuffer> VideoOutput::copyPixelBuffer(MediaTime itemTime) {
    const std::shared_ptr<VideoPlayerItem> item = mItem.lock();
    return item ? item->copyPicture(itemTime) : nullptr;
}

}  // namespace pemlark::media
