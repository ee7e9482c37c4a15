// Decoding through FFmpeg into the movie writer: pictures converted to BGRA by their own colour
// matrix and range, sound to 16-bit interleaved samples of at most two channels at the rate AAC
// takes nearest the stream's.
#include "platform/media/MovieExport.hpp"

#include "platform/foundation/Premultiply.hpp"
#include "platform/media/Ffmpeg+Private.hpp"
#include "platform/media/VideoWriter.hpp"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pemlark::media {
namespace {

using namespace ffmpeg;

constexpr int32_t TIME_SCALE = 90000;
// Rows of a picture converted in parallel.
constexpr int MOVIE_CONVERSION_THREADS = 4;

bool hasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// The quarter turns clockwise that show the stream's pictures upright (its display matrix rounded
// to a multiple of 90 degrees; mirroring is not carried).
int quarterTurns(const AVStream& stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return 0;
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    const double counterclockwise = av_display_rotation_get(matrix);
    if (!std::isfinite(counterclockwise)) return 0;
    return int(((std::lround(-counterclockwise / 90.0) % 4) + 4) % 4);
}

// The least H.264 chroma that holds the colour planes of the stream's pictures, once turned by the
// quarter turns: 4:2:2 keeps chroma halved across only, 4:4:4 anything else not halved both ways
// (4:4:4 itself, RGB, chroma halved down only).
VideoChroma chromaKeeping(AVPixelFormat format, int turns) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || d->nb_components < 3) return VideoChroma::yuv420;
    bool halvedAcross = d->log2_chroma_w > 0 && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    bool halvedDown = d->log2_chroma_h > 0 && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    if (turns % 2 != 0) std::swap(halvedAcross, halvedDown);
    if (halvedAcross && halvedDown) return VideoChroma::yuv420;
    return halvedAcross ? VideoChroma::yuv422 : VideoChroma::yuv444;
}

// w x h BGRA pixels turned clockwise by the quarter turns.
void turn(const std::vector<std::byte>& in, int w, int h, int turns, std::vector<std::byte>& out) {
    out.resize(in.size());
    const int ow = turns % 2 ? h : w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int ox = x, oy = y;
            switch (turns) {
                case 1: ox = h - 1 - y; oy = x; break;
                case 2: ox = w - 1 - x; oy = h - 1 - y; break;
                case 3: ox = y; oy = w - 1 - x; break;
                default: break;
            }
            std::memcpy(&out[(size_t(oy) * size_t(ow) + size_t(ox)) * 4], &in[(size_t(y) * size_t(w) + size_t(x)) * 4], 4);
        }
}

struct Export {
    InputPtr input;
    int videoIndex = -1;
    int audioIndex = -1;
    CodecPtr video;
    CodecPtr audio;
    ScalerPtr scaler;
    int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1;
    std::optional<YuvColour> scalerColour;
    std::unique_ptr<FrameResampler> resampler;
    std::unique_ptr<VideoWriter> writer;
    FramePtr frame{av_frame_alloc()};
    std::vector<std::byte> pixels;
    std::vector<std::byte> turned;
    int turns = 0;
    std::vector<int16_t> samples;
    int64_t lastTime = -1;
    int64_t audioFrames = 0;
    int audioChannels = 2;
    bool premultiplyPixels = false;

    // The stream's time of the picture in the writer's ticks, later than the last one's.
    int64_t pictureTime(const AVFrame& f) {
        const AVStream& stream = *input->streams[videoIndex];
        const int64_t pts = f.best_effort_timestamp == AV_NOPTS_VALUE ? 0 : f.best_effort_timestamp;
        const int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
        int64_t time = av_rescale_q(pts - start, stream.time_base, AVRational{1, TIME_SCALE});
        if (time <= lastTime) time = lastTime + 1;
        lastTime = time;
        return time;
    }

    // Whether the decoded picture is already what the writer codes: upright 8-bit Y'CbCr planes of
    // its size and chroma in its colour (BT.709, limited range). Those go in as they are, without
    // the round trip through 8-bit RGB, which rounds and clips every pixel.
    bool takenAsDecoded(const AVFrame& f) const {
        const std::optional<VideoChroma> chroma = writer->pictureChroma();
        if (!chroma || turns != 0 || premultiplyPixels || f.width != video->width || f.height != video->height)
            return false;
        const AVPixelFormat wanted = *chroma == VideoChroma::yuv420   ? AV_PIX_FMT_YUV420P
                                     : *chroma == VideoChroma::yuv422 ? AV_PIX_FMT_YUV422P
                                                                      : AV_PIX_FMT_YUV444P;
        const std::optional<YuvColour> colour = yuvColourOf(f, video.get());
        if (f.format != wanted || !colour || colour->matrix != SWS_CS_ITU709 || colour->fullRange) return false;
        const int chromaWidth = *chroma == VideoChroma::yuv444 ? f.width : (f.width + 1) / 2;
        return f.linesize[0] >= f.width && f.linesize[1] >= chromaWidth && f.linesize[2] >= chromaWidth;
    }

    Status writePicture(const AVFrame& f) {
        if (takenAsDecoded(f)) {
            const int64_t w = f.width, h = f.height;
            const int64_t chromaWidth = f.format == AV_PIX_FMT_YUV444P ? w : (w + 1) / 2;
            const int64_t chromaRows = f.format == AV_PIX_FMT_YUV420P ? (h + 1) / 2 : h;
            std::array<std::span<const uint8_t>, 3> planes;
            std::array<int64_t, 3> strides{};
            for (size_t p = 0; p < 3; ++p) {
                const int64_t rows = p == 0 ? h : chromaRows, rowBytes = p == 0 ? w : chromaWidth;
                strides[p] = f.linesize[p];
                planes[p] = std::span<const uint8_t>(f.data[p], size_t(strides[p] * (rows - 1) + rowBytes));
            }
            return writer->appendYuvPicture(planes, strides, pictureTime(f));
        }
        const int w = video->width, h = video->height;
        // The pictures are read as coded in the colour they are tagged with, through swscale's exact
        // path, as the writer codes them (its faster ones are off by up to 2 in some colours). Each
        // chroma sample stands for the pixels it covers, as decoders show it: an interpolating
        // filter smears and overshoots colour edges, and the writer's subsampling smears them again.
        const std::optional<YuvColour> colour = yuvColourOf(f, video.get());
        if (!scaler || scalerWidth != f.width || scalerHeight != f.height || scalerFormat != f.format ||
            scalerColour != colour) {
            scaler.reset(sws_alloc_context());
            SwsContext* c = scaler.get();
            if (c) {
                av_opt_set_int(c, "srcw", f.width, 0);
                av_opt_set_int(c, "srch", f.height, 0);
                av_opt_set_int(c, "src_format", f.format, 0);
                av_opt_set_int(c, "dstw", w, 0);
                av_opt_set_int(c, "dsth", h, 0);
                av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGRA, 0);
                av_opt_set_int(c, "sws_flags", SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
                av_opt_set_int(c, "threads", MOVIE_CONVERSION_THREADS, 0);
            }
            if (!c || sws_init_context(c, nullptr, nullptr) < 0) {
                scaler.reset();
                return Error::unsupported("movie export: no conversion of the pictures to BGRA");
            }
            if (colour && !readYuvAs(*c, *colour)) {
                scaler.reset();
                return Error::unsupported("movie export: no conversion of the pictures' colours to BGRA");
            }
            scalerWidth = f.width;
            scalerHeight = f.height;
            scalerFormat = f.format;
            scalerColour = colour;
        }
        pixels.resize(size_t(w) * size_t(h) * 4);
        // The pixels' memory as the destination frame, converted in slices on the scaler's threads.
        FramePtr destination(av_frame_alloc());
        if (!destination) return failure(AVERROR(ENOMEM), "movie export");
        destination->buf[0] = av_buffer_create(reinterpret_cast<uint8_t*>(pixels.data()), pixels.size(),
                                               [](void*, uint8_t*) {}, nullptr, 0);
        if (!destination->buf[0]) return failure(AVERROR(ENOMEM), "movie export");
        destination->data[0] = destination->buf[0]->data;
        destination->linesize[0] = w * 4;
        destination->width = w;
        destination->height = h;
        destination->format = AV_PIX_FMT_BGRA;
        if (const int converted = sws_scale_frame(scaler.get(), destination.get(), &f); converted < 0)
            return failure(converted, "movie export: converting a picture to BGRA");
        if (premultiplyPixels) premultiplyInPlace(pixels);
        const std::vector<std::byte>* shown = &pixels;
        if (turns != 0) {
            turn(pixels, w, h, turns, turned);
            shown = &turned;
        }
        const int64_t rowBytes = int64_t(turns % 2 ? h : w) * 4;
        return writer->appendVideoFrame(*shown, rowBytes, pictureTime(f));
    }

    // The frame's samples (null: what the resampler still holds). A frame no converter takes (no
    // samples, a plane missing) is skipped.
    Status writeSound(const AVFrame* f) {
        SwrContext* converter = f ? resampler->converterFor(*f) : resampler->current();
        if (!converter) return {};
        const int capacity = swr_get_out_samples(converter, f ? f->nb_samples : 0);
        if (capacity <= 0) return {};
        samples.resize(size_t(capacity) * size_t(audioChannels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
        const uint8_t** in = f ? const_cast<const uint8_t**>(f->extended_data) : nullptr;
        const int made = swr_convert(converter, out, capacity, in, f ? f->nb_samples : 0);
        if (made < 0) return failure(made, "movie export: sound conversion");
        if (made == 0) return {};
        const Status appended =
            writer->appendAudio(std::span<const int16_t>(samples.data(), size_t(made) * size_t(audioChannels)), made,
                                audioFrames);
        audioFrames += made;
        return appended;
    }

    // Everything the decoder has for the packet (null: the decoder's end).
    Status drain(AVCodecContext& codec, const AVPacket* packet, bool picture) {
        if (const int sent = avcodec_send_packet(&codec, packet); sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            return {};  // a damaged packet is skipped
        for (;;) {
            const int got = avcodec_receive_frame(&codec, frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
            if (got < 0) return {};  // an undecodable frame is skipped
            const Status written = picture ? writePicture(*frame) : writeSound(frame.get());
            av_frame_unref(frame.get());
            if (!written) return written;
        }
    }
};

}  // namespace

std::optional<bool> MovieExport::pictureHasAlpha(const std::filesystem::path& movie) {
    quietLibraryOnce();
    Result<InputPtr> input = openInput(movie);
    if (!input) return std::nullopt;
    const int index = av_find_best_stream(input->get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    Result<CodecPtr> decoder = openDecoder(**input, index, 1);
    if (!decoder) return std::nullopt;
    return hasAlpha((*decoder)->pix_fmt);
}

MovieExportOutcome MovieExport::run(const std::filesystem::path& source, const std::filesystem::path& output,
                                    MoviePreset preset, const std::function<void(float)>& onProgress,
                                    const std::function<bool()>& isCancelled, MovieSound sound) {
    quietLibraryOnce();
    const auto failed = [](Error error) { return MovieExportOutcome{MovieExportStatus::failed, std::move(error)}; };
    Export e;
    Result<InputPtr> input = openInput(source);
    if (!input) return failed(input.error());
    e.input = std::move(*input);
    e.videoIndex = av_find_best_stream(e.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (e.videoIndex < 0) return failed(Error::unsupported("movie export: no picture stream in " + source.string()));
    Result<CodecPtr> video = openDecoder(*e.input, e.videoIndex, 0);
    if (!video) return failed(video.error());
    e.video = std::move(*video);
    if (!e.frame) return failed(failure(AVERROR(ENOMEM), "movie export"));

    VideoWriterSettings settings;
    settings.container = VideoContainer::mov;
    settings.encoder = preset == MoviePreset::highestQualityWithAlpha ? VideoEncoder::proRes4444 : VideoEncoder::h264;
    // Pictures are written upright.
    e.turns = quarterTurns(*e.input->streams[e.videoIndex]);
    settings.width = e.turns % 2 ? e.video->height : e.video->width;
    settings.height = e.turns % 2 ? e.video->width : e.video->height;
    const AVRational rate = av_guess_frame_rate(e.input.get(), e.input->streams[e.videoIndex], nullptr);
    const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
    settings.timeScale = TIME_SCALE;
    settings.frameDuration = std::max<int32_t>(1, int32_t(std::lround(TIME_SCALE / std::clamp(fps, 1.0, 1000.0))));
    e.premultiplyPixels = preset == MoviePreset::highestQualityWithAlpha;
    settings.constantRateFactor = 16;
    settings.chroma = chromaKeeping(e.video->pix_fmt, e.turns);
    settings.fullChromaForOddSides = true;

    // Sound the converter cannot take leaves the movie without sound; each frame is converted by
    // a converter made for it (FrameResampler), to the rate AAC takes nearest the one the stream
    // opened with.
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    e.audioIndex = sound == MovieSound::kept && aac
                       ? av_find_best_stream(e.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                       : -1;
    if (e.audioIndex >= 0 && checkStream(*e.input, e.audioIndex)) {
        if (Result<CodecPtr> audio = openDecoder(*e.input, e.audioIndex, 1)) {
            e.audio = std::move(*audio);
            e.audioChannels = std::clamp(e.audio->ch_layout.nb_channels, 1, MovieExport::MAX_SOUND_CHANNELS);
            const int rate = nearestEncoderRate(*aac, e.audio->sample_rate);
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, e.audioChannels);
            SwrContext* probe = nullptr;
            if (swr_alloc_set_opts2(&probe, &outLayout, AV_SAMPLE_FMT_S16, rate, &e.audio->ch_layout,
                                    e.audio->sample_fmt, e.audio->sample_rate, 0, nullptr) >= 0 &&
                swr_init(probe) >= 0) {
                e.resampler = std::make_unique<FrameResampler>(e.audioChannels, AV_SAMPLE_FMT_S16, rate);
                settings.audioSampleRate = double(rate);
                settings.audioChannels = e.audioChannels;
            } else {
                e.audio.reset();
            }
            swr_free(&probe);
            av_channel_layout_uninit(&outLayout);
        }
    }

    Result<std::unique_ptr<VideoWriter>> writer = VideoWriter::create(output, settings);
    if (!writer) return failed(writer.error());
    e.writer = std::move(*writer);

    const double duration = e.input->duration > 0 ? double(e.input->duration) / AV_TIME_BASE : 0;
    PacketPtr packet(av_packet_alloc());
    if (!packet) return failed(failure(AVERROR(ENOMEM), "movie export"));
    for (;;) {
        if (isCancelled && isCancelled()) {
            e.writer->cancel();
            return {MovieExportStatus::cancelled, std::nullopt};
        }
        const int read = av_read_frame(e.input.get(), packet.get());
        if (read == AVERROR_EOF) break;
        if (read < 0) {
            e.writer->cancel();
            return failed(failure(read, "movie export: reading " + source.string()));
        }
        Status written;
        if (packet->stream_index == e.videoIndex) {
            written = e.drain(*e.video, packet.get(), true);
            if (onProgress && duration > 0 && packet->pts != AV_NOPTS_VALUE)
                onProgress(float(std::clamp(
                    double(packet->pts) * av_q2d(e.input->streams[e.videoIndex]->time_base) / duration, 0.0, 1.0)));
        } else if (e.audio && packet->stream_index == e.audioIndex) {
            written = e.drain(*e.audio, packet.get(), false);
        }
        av_packet_unref(packet.get());
        if (!written) {
            e.writer->cancel();
            return failed(written.error());
        }
    }
    Status flushed = e.drain(*e.video, nullptr, true);
    if (flushed && e.audio) flushed = e.drain(*e.audio, nullptr, false);
    if (flushed && e.audio) flushed = e.writeSound(nullptr);
    if (!flushed) {
        e.writer->cancel();
        return failed(flushed.error());
    }
    if (e.lastTime < 0) {
        e.writer->cancel();
        return failed(Error::unsupported("movie export: no picture of " + source.string() + " decodes"));
    }
    if (Status finished = e.writer->finish(); !finished) return failed(finished.error());
    if (onProgress) onProgress(1.0f);
    return {MovieExportStatus::completed, std::nullopt};
}

}  // namespace pemlark::media
