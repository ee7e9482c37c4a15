// The movie writer on libavformat and libavcodec: libx264 (yuv420p, yuv422p or yuv444p) or
// prores_ks (profile 4444, yuva444p10le, 16 alpha bits) for pictures converted by libswscale or
// handed over as planes, the native AAC encoder for sound converted to planar floats by
// libswresample and cut into the encoder's 1024-frame blocks.
#include "platform/media/VideoWriter.hpp"

#include "platform/media/Ffmpeg+Private.hpp"
#include "platform/foundation/FileCalls.hpp"
#include "platform/foundation/FileHandle.hpp"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace pemlark::media {

using namespace ffmpeg;

// Owners of the writer's own library objects (named outside the anonymous namespace: the writer's
// state holds them).
namespace writer {
// The muxer context doesn't own its byte stream, so the file is closed here first. pb is null when
// the file was never opened or finish has already closed it. Nothing is written here to complete a
// movie: a context dropped before the trailer leaves an unfinished file behind, which
// removeTemporary deletes.
struct FreeOutput {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct FreeFifo {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using OutputPtr = std::unique_ptr<AVFormatContext, FreeOutput>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FreeFifo>;
}  // namespace writer

namespace {

// The chroma QP offset asked of libx264 for 4:4:4 pictures (it adds 6 of its own there).
constexpr int X264_CHROMA_OFFSET_444 = -7;

// A null name isn't a failure by itself: openVideoEncoder then searches the library's encoders by
// what they can do, through hevcEncoderWithAlpha.
const char* encoderName(VideoEncoder encoder) {
    switch (encoder) {
    case VideoEncoder::h264: return "libx264";
    case VideoEncoder::proRes4444: return "prores_ks";
    case VideoEncoder::hevcWithAlpha: return nullptr;
    }
    return nullptr;
}

// For H.264, a side that the chosen chroma would halve has to be even, otherwise
// fullChromaForOddSides switches the movie to 4:4:4. A 1919 x 1080 movie asked for as 4:2:0
// becomes 4:4:4 with that flag set, while 1920 x 1079 in 4:2:2 stays as it is, since 4:2:2 keeps
// every row. The encoder, the scaler and pictureChroma all follow this result, not
// settings.chroma.
AVPixelFormat pixelFormatOf(const VideoWriterSettings& s) {
    if (s.encoder == VideoEncoder::proRes4444) return AV_PIX_FMT_YUVA444P10LE;
    if (s.encoder != VideoEncoder::h264) return AV_PIX_FMT_YUV420P;
    const bool halvesAcross = s.chroma != VideoChroma::yuv444, halvesDown = s.chroma == VideoChroma::yuv420;
    const bool odd = (halvesAcross && s.width % 2 != 0) || (halvesDown && s.height % 2 != 0);
    if (odd && s.fullChromaForOddSides) return AV_PIX_FMT_YUV444P;
    switch (s.chroma) {
    case VideoChroma::yuv420: return AV_PIX_FMT_YUV420P;
    case VideoChroma::yuv422: return AV_PIX_FMT_YUV422P;
    case VideoChroma::yuv444: return AV_PIX_FMT_YUV444P;
    }
    return AV_PIX_FMT_YUV420P;
}

// The chroma of H.264's picture formats; none for the others.
std::optional<VideoChroma> chromaOf(AVPixelFormat format) {
    // ProRes's yuva444p10le falls to the default, and that is how appendYuvPicture comes to refuse
    // planes for a ProRes movie.
    switch (format) {
    case AV_PIX_FMT_YUV420P: return VideoChroma::yuv420;
    case AV_PIX_FMT_YUV422P: return VideoChroma::yuv422;
    case AV_PIX_FMT_YUV444P: return VideoChroma::yuv444;
    default: return std::nullopt;
    }
}

// A format the library has no descriptor for counts as having no alpha.
bool isAlphaFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

// An HEVC encoder of this build that takes a picture format with alpha; none on Debian's.
const AVCodec* hevcEncoderWithAlpha() {
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        // An encoder that publishes no format list is passed over, because nothing then shows that
        // it takes alpha.
        if (codec->id != AV_CODEC_ID_HEVC || !av_codec_is_encoder(codec) || !codec->pix_fmts) continue;
        // The list ends with AV_PIX_FMT_NONE and carries no length.
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            if (isAlphaFormat(*f)) return codec;
    }
    return nullptr;
}

// The encoder opened for the settings' pictures; fails when the library refuses them.
Result<CodecPtr> openVideoEncoder(const VideoWriterSettings& s, bool globalHeader) {
    const char* name = encoderName(s.encoder);
    const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : hevcEncoderWithAlpha();
    if (!codec) return Error::unsupported("video writer: no encoder for the chosen codec in this build");
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) return Error(ErrorCode::outOfMemory, "video writer: cannot allocate the encoder");
    context->width = s.width;
    context->height = s.height;
    // Picture times are counted in ticks of 1/timeScale second, and a frame lasts frameDuration
    // ticks: 30000 and 1001 give 29.97 frames per second. appendVideoFrame and appendYuvPicture
    // take their time argument in these ticks.
    context->time_base = AVRational{1, s.timeScale};
    context->framerate = AVRational{s.timeScale, s.frameDuration};
    context->pix_fmt = pixelFormatOf(s);
    context->color_primaries = AVCOL_PRI_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_trc = AVCOL_TRC_IEC61966_2_1;
    context->color_range = AVCOL_RANGE_MPEG;
    // Zero lets the library choose the number of threads.
    context->thread_count = 0;
    // Containers of the MP4 family keep the codec headers once in the track's description, not in
    // the stream; the encoder has to know this before it is opened.
    if (globalHeader) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Out-of-range factors are pulled to the nearest end, so 60 codes as 51 and -3 as 0. With none
    // set, the encoder keeps its own default. Like the other private options below, it must be set
    // before avcodec_open2 to take effect.
    if (s.encoder == VideoEncoder::h264 && s.constantRateFactor)
        (void)av_opt_set_int(context->priv_data, "crf", std::clamp<int32_t>(*s.constantRateFactor, 0, 51), 0);
    // libx264 raises the chroma quantiser by 6 in 4:4:4 (twice the step: about 5 dB coarser colour
    // planes than 4:2:0 at the same rate factor). -6 takes that back, yet full colour planes keep
    // detail that halved ones have lost and lose about 0.7 dB more at one quantiser: one step
    // finer again codes them as finely as a 4:2:0 movie's.
    if (s.encoder == VideoEncoder::h264 && context->pix_fmt == AV_PIX_FMT_YUV444P)
        (void)av_opt_set_int(context->priv_data, "chromaoffset", X264_CHROMA_OFFSET_444, 0);
    // libx264's AVX-512 macroblock-tree pass works on eight macroblocks at a time and runs past the
    // end of a row that is not a multiple of eight, adding in costs it never wrote (whatever the
    // heap held): the same frames then code to other bits as the process's other threads use the
    // heap. Its AVX2 code stops at the row's end.
    if (s.encoder == VideoEncoder::h264 && (av_get_cpu_flags() & AV_CPU_FLAG_AVX512))
        (void)av_opt_set(context->priv_data, "x264-params", "asm=avx2", 0);
    // The profile, the alpha depth and the tag belong together: 'ap4h' is the code by which
    // players recognise ProRes 4444 in a movie file.
    if (s.encoder == VideoEncoder::proRes4444) {
        (void)av_opt_set(context->priv_data, "profile", "4444", 0);
        (void)av_opt_set_int(context->priv_data, "alpha_bits", 16, 0);
        context->codec_tag = MKTAG('a', 'p', '4', 'h');
    }
    if (const int opened = avcodec_open2(context.get(), codec, nullptr); opened < 0)
        return failure(opened, "video writer: cannot open the " + std::string(codec->name) + " encoder");
    return context;
}

// Opens the AAC encoder for planar floats, the format queueSound fills the queue with. The rate
// loses any fraction (44100.5 becomes 44100), and the time base is one sample frame, so sound
// timestamps are plain frame counts. create has checked the ranges, but the encoder may still
// refuse a rate it doesn't support, which shows up as a failed open.
Result<CodecPtr> openAudioEncoder(double sampleRate, int32_t channels, bool globalHeader) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return Error::unsupported("video writer: no AAC encoder in this build");
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) return Error(ErrorCode::outOfMemory, "video writer: cannot allocate the sound encoder");
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = int(sampleRate);
    av_channel_layout_default(&context->ch_layout, channels);
    context->time_base = AVRational{1, context->sample_rate};
    if (globalHeader) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int opened = avcodec_open2(context.get(), codec, nullptr); opened < 0)
        return failure(opened, "video writer: cannot open the AAC encoder");
    return context;
}

// A failure of the movie's own file (its creation, a write, the sync, the rename) rather than of
// the encoders: writeFailed, with the library's reason.
Error fileFailure(int averror, std::string_view what) {
    return Error(ErrorCode::writeFailed, failure(averror, what).message);
}

// Opens the file again by name, since finish has closed the library's own handle by then. A
// read-only descriptor is enough for fsync, which flushes the file's data whoever wrote it.
Status syncFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error(ErrorCode::writeFailed,
                     "video writer: cannot open " + path.string() + " to sync it: " + std::strerror(errno));
    const int synced = fs::calls().fsync(fd);
    // close may overwrite errno, so the reason for a failed sync is kept before it.
    const int saved = errno;
    ::close(fd);
    if (synced != 0)
        return Error(ErrorCode::writeFailed, "video writer: cannot sync " + path.string() + ": " + std::strerror(saved));
    return {};
}

}  // namespace

// What the append calls, finish and cancel share. The two stream pointers belong to output and
// dangle once it is reset; error and spent keep later calls from reaching them. Pictures go
// through picture to the video encoder, sound through the resampler and fifo to soundBlock and the
// audio encoder, and both encoders' packets pass through the one packet to the muxer.
struct VideoWriter::State {
    std::filesystem::path path;
    std::filesystem::path temporary;
    VideoWriterSettings settings;
    writer::OutputPtr output;
    CodecPtr video;
    CodecPtr audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    ScalerPtr scaler;
    FramePtr picture;
    std::vector<std::byte> straight;  // alpha frames, unpremultiplied
    ResamplerPtr resampler;
    writer::FifoPtr fifo;
    FramePtr soundBlock;
    PacketPtr packet;
    // The two counts differ by what still waits in the fifo. After 1500 frames have been appended
    // from the start, nextAudioFrame is 1500, audioPts is 1024, and 476 frames are queued for the
    // next block.
    int64_t nextAudioFrame = 0;  // the track's end, in frames
    int64_t audioPts = 0;        // of the next block handed to the encoder
    // The first failure, which is kept for good: the append calls return it without doing any
    // work, and finish gives the movie up because of it.
    std::optional<Error> error;
    // Set by finish and by cancel, whether or not they succeed. From then on the temporary file is
    // no longer the destructor's to remove.
    bool spent = false;

    // Returns the failure just met but records it only when none came before, so error() keeps
    // naming the original cause.
    Status fail(Error e) {
        if (!error) error = e;
        return e;
    }
    Status failed(int averror, std::string_view what) { return fail(failure(averror, "video writer: " + std::string(what))); }
    Status fileFailed(int averror, std::string_view what) {
        return fail(fileFailure(averror, "video writer: " + std::string(what)));
    }
    // Writes are buffered, so a full disk may show only in the stream's error field after the call
    // that queued the bytes has reported success.
    Status diskStatus() {
        if (output && output->pb && output->pb->error < 0) return fileFailed(output->pb->error, "cannot write the file");
        return {};
    }

    // Hands the encoder's packets to the muxer until it wants more input.
    Status drain(AVCodecContext& codec, AVStream& stream, int64_t duration) {
        // EAGAIN means the encoder needs more input, EOF that a flush is complete; both are normal
        // ends. One frame sent may yield no packet or several, as the encoder can hold pictures
        // back to reorder them.
        for (;;) {
            const int received = avcodec_receive_packet(&codec, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return diskStatus();
            if (received < 0) return failed(received, "the encoder failed");
            // The duration is in the encoder's ticks, so it has to be set before the rescale
            // converts it along with the timestamps. Zero, as used for sound, keeps what the
            // encoder wrote.
            if (duration > 0) packet->duration = duration;
            // create gives the stream the encoder's time base, but writing the header may replace
            // it with the muxer's own choice.
            av_packet_rescale_ts(packet.get(), codec.time_base, stream.time_base);
            packet->stream_index = stream.index;
            // The muxer takes over the packet's data and leaves it blank, ready for the next
            // receive. It may hold packets back to interleave picture and sound by time.
            if (const int written = av_interleaved_write_frame(output.get(), packet.get()); written < 0)
                return fileFailed(written, "cannot write a packet");
        }
    }

    // Sends whole blocks and leaves the rest queued: 2500 frames make two blocks of 1024 and leave
    // 452. With flushAll those 452 go out as a short block. The encoder accepts a short block only
    // as its last, so flushAll is for finish alone.
    Status encodeSoundBlocks(bool flushAll) {
        const int blockSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        while (av_audio_fifo_size(fifo.get()) >= blockSize || (flushAll && av_audio_fifo_size(fifo.get()) > 0)) {
            const int n = std::min(blockSize, av_audio_fifo_size(fifo.get()));
            // The encoder may still hold the previous block's buffer, so each block gets a fresh
            // one. Unreferencing also clears the frame's description, and av_frame_get_buffer
            // needs format, frame count and channel layout to size the planes, hence they are set
            // again every time.
            av_frame_unref(soundBlock.get());
            soundBlock->format = audio->sample_fmt;
            soundBlock->sample_rate = audio->sample_rate;
            soundBlock->nb_samples = n;
            if (const int copied = av_channel_layout_copy(&soundBlock->ch_layout, &audio->ch_layout); copied < 0)
                return failed(copied, "cannot describe the sound");
            if (const int got = av_frame_get_buffer(soundBlock.get(), 0); got < 0)
                return failed(got, "cannot allocate sound");
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(soundBlock->data), n) < n)
                return fail(Error::general("video writer: sound went missing in its queue"));
            // Timestamps come from the count of frames already sent, not from the caller's
            // startFrame. That works because appendAudio has filled gaps and cut overlaps before
            // queueing.
            soundBlock->pts = audioPts;
            audioPts += n;
            if (const int sent = avcodec_send_frame(audio.get(), soundBlock.get()); sent < 0)
                return failed(sent, "the sound encoder refused a block");
            PEMLARK_TRY(drain(*audio, *audioStream, 0));
        }
        return {};
    }

    // Converts interleaved 16-bit frames into the queue of planar floats.
    Status queueSound(const int16_t* samples, int64_t frames) {
        std::vector<uint8_t*> planes(size_t(audio->ch_layout.nb_channels));
        uint8_t** converted = nullptr;
        int lineSize = 0;
        const int allocated = av_samples_alloc_array_and_samples(&converted, &lineSize, audio->ch_layout.nb_channels,
                                                                 int(frames), audio->sample_fmt, 0);
        if (allocated < 0) return failed(allocated, "cannot allocate sound");
        const auto* input = reinterpret_cast<const uint8_t*>(samples);
        // Input and output rates are equal, so only the sample format and the layout in memory
        // change: as many frames come out as go in, and the resampler keeps none back.
        const int made = swr_convert(resampler.get(), converted, int(frames), &input, int(frames));
        Status status;
        // A failure here is only noted, so that the buffers below are released on this path too.
        if (made < 0) status = failed(made, "cannot convert sound");
        else if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted), made) < made)
            status = fail(Error(ErrorCode::outOfMemory, "video writer: cannot queue sound"));
        // Two allocations: the first entry points to the block holding all the planes' samples,
        // and converted itself is the array of plane pointers. The samples must go first, while
        // the array can still be read.
        av_freep(&converted[0]);
        av_freep(&converted);
        return status;
    }

    // Codes the picture as shown from time.
    Status sendPicture(int64_t time) {
        // The encoder may keep a reference to this picture after the call. Both callers therefore
        // run av_frame_make_writable before filling it again.
        picture->pts = time;
        if (const int sent = avcodec_send_frame(video.get(), picture.get()); sent < 0)
            return failed(sent, "the encoder refused a picture");
        return drain(*video, *videoStream, settings.frameDuration);
    }

    // Resetting output closes the file before it is deleted. A failed removal is ignored, so it
    // can't hide the error that led here.
    void removeTemporary() {
        output.reset();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
};

VideoWriter::VideoWriter(std::unique_ptr<State> state) : mState(std::move(state)) {}

// A writer dropped without finish or cancel leaves no temporary file behind. After either of them
// there is nothing left to do, and a finished movie isn't touched.
VideoWriter::~VideoWriter() {
    if (mState && !mState->spent) mState->removeTemporary();
}

// Keeps giving the same name after finish or cancel, when no file of the writer's has that name
// any more.
const std::filesystem::path& VideoWriter::temporaryPath() const { return mState->temporary; }

// Finds out by really opening the encoder for a 64 x 64 picture, so an encoder that is present but
// refuses the settings also counts as unavailable. No file is created.
bool VideoWriter::canEncode(VideoEncoder encoder) {
    quietLibraryOnce();
    VideoWriterSettings probe;
    probe.encoder = encoder;
    probe.width = 64;
    probe.height = 64;
    return openVideoEncoder(probe, false).ok();
}

Result<std::unique_ptr<VideoWriter>> VideoWriter::create(const std::filesystem::path& path,
                                                         const VideoWriterSettings& settings) {
    quietLibraryOnce();
    // The later code relies on these minimums: the row arithmetic uses height - 1, and both
    // timeScale and frameDuration serve as denominators.
    if (settings.width < 1 || settings.height < 1 || settings.timeScale < 1 || settings.frameDuration < 1)
        return Error::invalid("video writer: a movie of " + std::to_string(settings.width) + " x " +
                              std::to_string(settings.height) + " at " + std::to_string(settings.timeScale) + "/" +
                              std::to_string(settings.frameDuration) + " frames per second");
    // The comparison is written as a negated range so that a NaN rate, for which every comparison
    // is false, is refused as well.
    if (settings.audioSampleRate &&
        (!(*settings.audioSampleRate >= 1 && *settings.audioSampleRate <= 384000) || settings.audioChannels < 1 ||
         settings.audioChannels > 2))
        return Error::invalid("video writer: sound of " + std::to_string(*settings.audioSampleRate) + " Hz and " +
                              std::to_string(settings.audioChannels) + " channels");

    // The encoders, the sound conversion and the scaler are all set up before a file name is
    // taken. The early returns up to that point just drop state, which frees what it holds, and
    // leave nothing on disk.
    auto state = std::make_unique<State>();
    state->path = path;
    state->settings = settings;
    const char* formatName = settings.container == VideoContainer::mp4 ? "mp4" : "mov";
    AVFormatContext* raw = nullptr;
    if (const int made = avformat_alloc_output_context2(&raw, nullptr, formatName, path.c_str()); made < 0)
        return failure(made, "video writer: cannot make a " + std::string(formatName) + " file");
    state->output.reset(raw);
    const bool globalHeader = (state->output->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    Result<CodecPtr> video = openVideoEncoder(settings, globalHeader);
    if (!video) return video.error();
    state->video = std::move(*video);
    state->videoStream = avformat_new_stream(state->output.get(), nullptr);
    if (!state->videoStream) return Error(ErrorCode::outOfMemory, "video writer: cannot add the video track");
    // Copied only after the encoder is open, because opening it is what produces the codec headers
    // that the track's description needs.
    if (const int copied = avcodec_parameters_from_context(state->videoStream->codecpar, state->video.get()); copied < 0)
        return failure(copied, "video writer: cannot describe the video track");
    state->videoStream->time_base = state->video->time_base;
    state->videoStream->avg_frame_rate = state->video->framerate;

    if (settings.audioSampleRate) {
        Result<CodecPtr> audio = openAudioEncoder(*settings.audioSampleRate, settings.audioChannels, globalHeader);
        if (!audio) return audio.error();
        state->audio = std::move(*audio);
        state->audioStream = avformat_new_stream(state->output.get(), nullptr);
        if (!state->audioStream) return Error(ErrorCode::outOfMemory, "video writer: cannot add the sound track");
        if (const int copied = avcodec_parameters_from_context(state->audioStream->codecpar, state->audio.get());
            copied < 0)
            return failure(copied, "video writer: cannot describe the sound track");
        state->audioStream->time_base = state->audio->time_base;
        SwrContext* resampler = nullptr;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, settings.audioChannels);
        if (const int made = swr_alloc_set_opts2(&resampler, &state->audio->ch_layout, state->audio->sample_fmt,
                                                 state->audio->sample_rate, &layout, AV_SAMPLE_FMT_S16,
                                                 state->audio->sample_rate, 0, nullptr);
            made < 0)
            return failure(made, "video writer: cannot set up the sound conversion");
        // Owned before swr_init, so that a failed initialisation frees it too.
        state->resampler.reset(resampler);
        if (const int initialised = swr_init(resampler); initialised < 0)
            return failure(initialised, "video writer: cannot set up the sound conversion");
        // 4096 is only the starting capacity: the queue grows when a write needs more room.
        state->fifo.reset(av_audio_fifo_alloc(state->audio->sample_fmt, settings.audioChannels, 4096));
        state->soundBlock.reset(av_frame_alloc());
        if (!state->fifo || !state->soundBlock) return Error(ErrorCode::outOfMemory, "video writer: cannot queue sound");
    }

    // Each subsampled chroma sample is the mean of the pixels it covers, as decoders spread it back
    // over them: a wider filter smears colour edges and rings beside them.
    state->scaler.reset(sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width,
                                       settings.height, state->video->pix_fmt, SWS_AREA | SWS_ACCURATE_RND, nullptr,
                                       nullptr, nullptr));
    if (!state->scaler) return Error::unsupported("video writer: cannot convert BGRA pictures for the encoder");
    // Pictures are full-range RGB; the movie holds limited-range BT.709 colour.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    (void)sws_setColorspaceDetails(state->scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    state->picture.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->picture || !state->packet) return Error(ErrorCode::outOfMemory, "video writer: cannot allocate a picture");
    state->picture->format = state->video->pix_fmt;
    state->picture->width = settings.width;
    state->picture->height = settings.height;
    // ProRes writes each frame's own tags into its header.
    state->picture->color_primaries = AVCOL_PRI_BT709;
    state->picture->colorspace = AVCOL_SPC_BT709;
    state->picture->color_trc = AVCOL_TRC_IEC61966_2_1;
    state->picture->color_range = AVCOL_RANGE_MPEG;
    // One picture buffer serves the whole movie; it is replaced only when the encoder still holds
    // it at the next frame.
    if (const int got = av_frame_get_buffer(state->picture.get(), 0); got < 0)
        return failure(got, "video writer: cannot allocate a picture");

    // The name is taken by creating the file exclusively; the library then opens it by that name.
    Result<PartialFile> reserved = createPartialFileBeside(path);
    if (!reserved) return Error(ErrorCode::writeFailed, "video writer: " + reserved.error().message);
    state->temporary = reserved->path;
    (void)reserved->handle.close();
    // No writer exists yet to clean up in its destructor, so the reserved file is removed by hand
    // here.
    if (const int opened = avio_open(&state->output->pb, state->temporary.c_str(), AVIO_FLAG_WRITE); opened < 0) {
        state->removeTemporary();
        return fileFailure(opened, "video writer: cannot create " + state->temporary.string());
    }
    AVDictionary* options = nullptr;
    (void)av_dict_set_int(&options, "video_track_timescale", settings.timeScale, 0);
    // The colour tags go into the track's description as well as into the codec's own headers.
    (void)av_dict_set(&options, "movflags", "write_colr", 0);
    // The muxer takes the options it knows out of the dictionary and leaves the others, so what
    // remains has to be freed.
    const int header = avformat_write_header(state->output.get(), &options);
    av_dict_free(&options);
    // The writer takes over state before the header's result is looked at: on failure its
    // destructor closes and removes the temporary file.
    auto writer = std::unique_ptr<VideoWriter>(new VideoWriter(std::move(state)));
    if (header < 0)
        return fileFailure(header, "video writer: cannot write the header of " + writer->mState->temporary.string());
    return writer;
}

const std::optional<Error>& VideoWriter::error() const { return mState->error; }

// Takes one BGRA picture with premultiplied alpha and codes it as shown from time. A refused frame
// counts as the writer's failure, so each later append returns that error and finish produces no
// movie.
Status VideoWriter::appendVideoFrame(std::span<const std::byte> bgra, int64_t bytesPerRow, int64_t time) {
    State& s = *mState;
    if (s.error) return *s.error;
    if (s.spent) return s.fail(Error::general("video writer: a frame after the end"));
    const int32_t w = s.settings.width, h = s.settings.height;
    // The last row may lack its padding. A picture 100 wide and 2 high with 448 bytes per row
    // needs 448 + 400 = 848 bytes, not 896.
    if (bytesPerRow < int64_t(w) * 4 || bgra.size() < size_t(bytesPerRow) * size_t(h - 1) + size_t(w) * 4)
        return s.fail(Error::invalid("video writer: a frame smaller than the movie"));
    const uint8_t* rows = reinterpret_cast<const uint8_t*>(bgra.data());
    int stride = int(bytesPerRow);
    // Only a format with alpha takes this path. For H.264 the premultiplied colours are converted
    // as they stand, which looks like the picture over black.
    if (isAlphaFormat(s.video->pix_fmt)) {
        // The encoder's alpha is straight.
        s.straight.resize(size_t(w) * size_t(h) * 4);
        for (int32_t y = 0; y < h; ++y) {
            const std::byte* in = bgra.data() + size_t(y) * size_t(bytesPerRow);
            std::byte* out = s.straight.data() + size_t(y) * size_t(w) * 4;
            for (int32_t x = 0; x < w * 4; x += 4) {
                // Divides each colour by alpha with rounding: 64 at alpha 128 gives (64 * 255 +
                // 64) / 128 = 128. Alpha 0 has no colour to recover and gives 0. A colour above
                // its alpha isn't valid premultiplied data and is capped: 200 at alpha 100 would
                // give 510 and becomes 255.
                const unsigned a = unsigned(in[x + 3]);
                for (int c = 0; c < 3; ++c)
                    out[x + c] = a == 255 ? in[x + c]
                                          : std::byte(a == 0 ? 0 : std::min(255u, (unsigned(in[x + c]) * 255 + a / 2) / a));
                out[x + 3] = in[x + 3];
            }
        }
        rows = reinterpret_cast<const uint8_t*>(s.straight.data());
        stride = w * 4;
    }
    // Allocates a new buffer when the encoder still refers to the old one, for instance while it
    // looks ahead; writing into a shared buffer would alter a picture not yet coded.
    if (const int writable = av_frame_make_writable(s.picture.get()); writable < 0)
        return s.failed(writable, "cannot reuse the picture");
    sws_scale(s.scaler.get(), &rows, &stride, 0, h, s.picture->data, s.picture->linesize);
    return s.sendPicture(time);
}

// Tells the chroma actually coded, which can be 4:4:4 although the settings asked for less. Planes
// for appendYuvPicture have to be cut to this one.
std::optional<VideoChroma> VideoWriter::pictureChroma() const { return chromaOf(mState->video->pix_fmt); }

// Copies ready-made planes past the scaler, with no colour conversion: the samples must already be
// limited-range BT.709, as the movie is tagged.
Status VideoWriter::appendYuvPicture(const std::array<std::span<const uint8_t>, 3>& planes,
                                     const std::array<int64_t, 3>& bytesPerRow, int64_t time) {
    State& s = *mState;
    if (s.error) return *s.error;
    if (s.spent) return s.fail(Error::general("video writer: a frame after the end"));
    const std::optional<VideoChroma> chroma = pictureChroma();
    if (!chroma) return s.fail(Error::invalid("video writer: Y'CbCr planes for a movie of another kind"));
    const int32_t w = s.settings.width, h = s.settings.height;
    // Halved sides round up, so an odd last column or row still has its chroma sample: 1919 pixels
    // across need 960.
    const int32_t chromaWidth = *chroma == VideoChroma::yuv444 ? w : (w + 1) / 2;
    const int32_t chromaHeight = *chroma == VideoChroma::yuv420 ? (h + 1) / 2 : h;
    if (const int writable = av_frame_make_writable(s.picture.get()); writable < 0)
        return s.failed(writable, "cannot reuse the picture");
    for (size_t p = 0; p < 3; ++p) {
        const int32_t rowBytes = p == 0 ? w : chromaWidth, rows = p == 0 ? h : chromaHeight;
        // As with BGRA, the last row needs only its own samples, not a full stride.
        const size_t needed = size_t(bytesPerRow[p]) * size_t(rows - 1) + size_t(rowBytes);
        if (bytesPerRow[p] < rowBytes || planes[p].size() < needed)
            return s.fail(Error::invalid("video writer: a Y'CbCr plane smaller than the movie's"));
        av_image_copy_plane(s.picture->data[p], s.picture->linesize[p], planes[p].data(), int(bytesPerRow[p]), rowBytes,
                            rows);
    }
    return s.sendPicture(time);
}

// Places sound on the track by startFrame, counted in frames from the track's start. The queue
// must stay one unbroken run, so a gap is filled with silence and frames the track already has are
// dropped.
Status VideoWriter::appendAudio(std::span<const int16_t> samples, int64_t frameCount, int64_t startFrame) {
    State& s = *mState;
    if (s.error) return *s.error;
    if (!s.audio) return s.fail(Error::general("video writer: sound for a movie without a sound track"));
    if (s.spent) return s.fail(Error::general("video writer: sound after the end"));
    const int64_t channels = s.settings.audioChannels;
    if (frameCount < 0 || samples.size() < size_t(frameCount * channels))
        return s.fail(Error::invalid("video writer: fewer samples than frames"));
    // With the track ending at 1000 and sound starting at 1480, 480 silent frames are queued
    // first.
    if (startFrame > s.nextAudioFrame) {
        const std::vector<int16_t> silence(size_t((startFrame - s.nextAudioFrame) * channels), 0);
        PEMLARK_TRY(s.queueSound(silence.data(), startFrame - s.nextAudioFrame));
        s.nextAudioFrame = startFrame;
    }
    // With the track ending at 1000, 300 frames starting at 900 lose their first 100; the other
    // 200 move the end to 1200. A block that lies wholly before the end is skipped entirely. After
    // a gap has been filled, skip is 0.
    const int64_t skip = std::min(frameCount, s.nextAudioFrame - startFrame);
    if (frameCount - skip > 0) {
        PEMLARK_TRY(s.queueSound(samples.data() + skip * channels, frameCount - skip));
        s.nextAudioFrame += frameCount - skip;
    }
    return s.encodeSoundBlocks(false);
}

// Flushes sound, then pictures, writes the index, closes, syncs and only then renames. The movie
// appears under its real name as the last step, so a failure before that leaves whatever was at
// path untouched.
Status VideoWriter::finish() {
    State& s = *mState;
    if (s.spent) return s.fail(Error::general("video writer: finished twice"));
    // Set before any work, so a failed finish can't be tried again and the destructor leaves the
    // files alone; from here abandon does the cleaning up.
    s.spent = true;
    const auto abandon = [&](Status status) {
        s.removeTemporary();
        return status;
    };
    if (s.error) return abandon(*s.error);
    if (s.audio) {
        if (Status flushed = s.encodeSoundBlocks(true); !flushed) return abandon(flushed);
        // A null frame tells the encoder that no more input follows. The drain after it then runs
        // until EOF and collects the packets still held back.
        if (const int sent = avcodec_send_frame(s.audio.get(), nullptr); sent < 0)
            return abandon(s.failed(sent, "cannot flush the sound encoder"));
        if (Status drained = s.drain(*s.audio, *s.audioStream, 0); !drained) return abandon(drained);
    }
    if (const int sent = avcodec_send_frame(s.video.get(), nullptr); sent < 0)
        return abandon(s.failed(sent, "cannot flush the encoder"));
    if (Status drained = s.drain(*s.video, *s.videoStream, s.settings.frameDuration); !drained) return abandon(drained);
    if (const int trailer = av_write_trailer(s.output.get()); trailer < 0)
        return abandon(s.fileFailed(trailer, "cannot write the index"));
    if (Status disk = s.diskStatus(); !disk) return abandon(disk);
    // Closing writes out what is still buffered, so it can fail even though the earlier checks
    // passed. It also nulls pb, which keeps FreeOutput from closing the file a second time.
    if (const int closed = avio_closep(&s.output->pb); closed < 0)
        return abandon(s.fileFailed(closed, "cannot close the file"));
    // Synced before the rename, so that path doesn't come to name a movie whose data has yet to
    // reach the disk.
    if (Status synced = syncFile(s.temporary); !synced) return abandon(s.fail(synced.error()));
    std::error_code renamed;
    // Replaces an existing file at path in a single step.
    std::filesystem::rename(s.temporary, s.path, renamed);
    if (renamed)
        return abandon(s.fail(Error(ErrorCode::writeFailed, "video writer: cannot rename " + s.temporary.string() + " to " +
                                        s.path.string() + ": " + renamed.message())));
    // removeTemporary isn't needed here: the temporary name is gone with the rename, and only the
    // muxer's memory remains to be freed.
    s.output.reset();
    return {};
}

// Does nothing after finish, so a completed movie stays in place. Otherwise later appends return
// the cancelled error, unless an earlier failure was recorded, which then stays.
void VideoWriter::cancel() {
    State& s = *mState;
    if (s.spent) return;
    s.spent = true;
    if (!s.error) s.error = Error::cancelled("video writer: cancelled");
    s.removeTemporary();
}

}  // namespace pemlark::media
