// Decoding through FFmpeg, resampled to the encoder's planar float samples, queued into blocks of
// the encoder's frame size, encoded by the native AAC encoder and muxed as M4A into a temporary
// file renamed over the output at the end.
#include "platform/media/AudioExport.hpp"

#include "platform/media/Ffmpeg+Private.hpp"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <algorithm>
#include <system_error>

namespace pemlark::media {
namespace {

using namespace ffmpeg;

struct FreeAudioFifo {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
// avformat_free_context() does not close the file, so that comes first. pb is null when the file
// was never opened.
struct CloseM4AOutput {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

// The movie's first sound stream that opens, with its decoder.
struct SoundSource {
    InputPtr input;
    int index = -1;
    CodecPtr decoder;
};

// A single stream is tried, the one av_find_best_stream() ranks highest. If it fails the check or
// has no decoder, the call fails without trying another.
Result<SoundSource> openSound(const std::filesystem::path& source) {
    quietLibraryOnce();
    SoundSource s;
    Result<InputPtr> input = openInput(source);
    if (!input) return input.error();
    s.input = std::move(*input);
    s.index = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (s.index < 0) return Error::unsupported("audio export: no sound stream in " + source.string());
    PEMLARK_TRY(checkStream(*s.input, s.index));
    Result<CodecPtr> decoder = openDecoder(*s.input, s.index, 1);
    if (!decoder) return decoder.error();
    s.decoder = std::move(*decoder);
    // The encoder's layout and rate are derived from these two values, so both must be at least 1.
    if (s.decoder->ch_layout.nb_channels < 1 || s.decoder->sample_rate < 1)
        return Error::unsupported("audio export: the sound of " + source.string() + " has no channels or rate");
    return s;
}

// The stages of one export and the buffers between them: a packet becomes decoded, then converted,
// waits in fifo, leaves as block and is written as encoded. openEncoder(), openResampler() and
// openOutput() must fill the members in that order, since each later one reads the encoder. The
// frames and the packet are reused from step to step.
struct SoundExport {
    SoundSource source;
    CodecPtr encoder;
    std::unique_ptr<FrameResampler> resampler;
    std::unique_ptr<AVAudioFifo, FreeAudioFifo> fifo;
    std::unique_ptr<AVFormatContext, CloseM4AOutput> output;
    AVStream* stream = nullptr;
    FramePtr decoded{av_frame_alloc()};
    FramePtr converted{av_frame_alloc()};
    FramePtr block{av_frame_alloc()};
    PacketPtr encoded{av_packet_alloc()};
    // Samples handed to the encoder so far, which is also the next block's timestamp, as the
    // encoder's time base is one sample.
    int64_t pts = 0;

    // Takes packets until the encoder wants more input (EAGAIN) or, after the null frame, has
    // finished (EOF); both are success.
    Status writePackets() {
        for (;;) {
            const int got = avcodec_receive_packet(encoder.get(), encoded.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
            if (got < 0) return failure(got, "audio export: encoding");
            // The muxer may choose another time base for the stream when it writes the header, so
            // the encoder's stamps are converted.
            av_packet_rescale_ts(encoded.get(), encoder->time_base, stream->time_base);
            encoded->stream_index = stream->index;
            const int written = av_interleaved_write_frame(output.get(), encoded.get());
            av_packet_unref(encoded.get());
            if (written < 0) return failure(written, "audio export: writing a packet");
        }
    }

    // The encoder takes blocks of a fixed size, and just the last may be shorter. With 2500
    // samples queued and a block size of 1024, two blocks go out and 452 samples wait; flushAll
    // sends those 452 as well, so it belongs at the very end.
    Status encodeBlocks(bool flushAll) {
        const int blockSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        while (av_audio_fifo_size(fifo.get()) >= blockSize || (flushAll && av_audio_fifo_size(fifo.get()) > 0)) {
            const int n = std::min(blockSize, av_audio_fifo_size(fifo.get()));
            // The encoder may still hold a reference to the previous block's samples, so each
            // round gets a fresh buffer. Unreferencing also clears the fields, which is why they
            // are all set again.
            av_frame_unref(block.get());
            block->format = encoder->sample_fmt;
            block->sample_rate = encoder->sample_rate;
            block->nb_samples = n;
            if (const int copied = av_channel_layout_copy(&block->ch_layout, &encoder->ch_layout); copied < 0)
                return failure(copied, "audio export: describing a block");
            if (const int made = av_frame_get_buffer(block.get(), 0); made < 0)
                return failure(made, "audio export: allocating a block");
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(block->data), n) < n)
                return Error::general("audio export: samples went missing in the queue");
            // Blocks of 1024 are stamped 0, 1024, 2048 and so on. Source timestamps are not used,
            // so gaps in the source are closed up.
            block->pts = pts;
            pts += n;
            if (const int sent = avcodec_send_frame(encoder.get(), block.get()); sent < 0)
                return failure(sent, "audio export: the encoder refused a block");
            // Emptying the encoder after each block leaves it ready to accept the next one.
            PEMLARK_TRY(writePackets());
        }
        return {};
    }

    // The frame's samples (null: what the resampler still holds) into the queue; a frame no
    // converter takes is skipped.
    Status queue(const AVFrame* frame) {
        SwrContext* converter = frame ? resampler->converterFor(*frame) : resampler->current();
        if (!converter) return {};
        // An upper bound that includes samples the converter holds back; made below is the real
        // count, and just that many go into the queue.
        const int capacity = swr_get_out_samples(converter, frame ? frame->nb_samples : 0);
        if (capacity <= 0) return {};
        av_frame_unref(converted.get());
        converted->format = encoder->sample_fmt;
        converted->sample_rate = encoder->sample_rate;
        converted->nb_samples = capacity;
        if (const int copied = av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout); copied < 0)
            return failure(copied, "audio export: describing the samples");
        if (const int made = av_frame_get_buffer(converted.get(), 0); made < 0)
            return failure(made, "audio export: allocating samples");
        const int made = swr_convert(converter, converted->data, capacity,
                                     frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                     frame ? frame->nb_samples : 0);
        if (made < 0) return failure(made, "audio export: sound conversion");
        // The queue grows by itself when written to, so a short write means memory ran out.
        if (made > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted->data), made) < made)
            return Error(ErrorCode::outOfMemory, "audio export: the sample queue is full");
        // Full blocks leave at once, so less than one block stays queued between calls.
        return encodeBlocks(false);
    }

    // Everything the decoder has for the packet (null: the decoder's end).
    Status decode(const AVPacket* packet) {
        // EAGAIN and EOF go on to the loop below, which collects what the decoder has ready.
        if (const int sent = avcodec_send_packet(source.decoder.get(), packet);
            sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            return {};  // a damaged packet is skipped
        for (;;) {
            const int got = avcodec_receive_frame(source.decoder.get(), decoded.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
            if (got < 0) return {};  // an undecodable frame is skipped
            // Bad source data is tolerated, but a failure while queuing, encoding or writing ends
            // the export. The frame is released before that result is checked, so both paths let
            // go of it.
            const Status queued = queue(decoded.get());
            av_frame_unref(decoded.get());
            if (!queued) return queued;
        }
    }
};

// Needs e.source, whose rate and channel count decide the encoder's. Both may differ from the
// source: nearestEncoderRate() chooses the rate, and channels are capped at MAX_CHANNELS.
Status openEncoder(SoundExport& e) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return Error::unsupported("audio export: no AAC encoder in this build");
    e.encoder.reset(avcodec_alloc_context3(codec));
    if (!e.encoder) return Error(ErrorCode::outOfMemory, "audio export: cannot allocate the encoder");
    e.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.encoder->sample_rate = nearestEncoderRate(*codec, e.source.decoder->sample_rate);
    av_channel_layout_default(&e.encoder->ch_layout, std::min(e.source.decoder->ch_layout.nb_channels, AudioExport::MAX_CHANNELS));
    e.encoder->time_base = AVRational{1, e.encoder->sample_rate};
    // Scales with the channels: stereo gets 128000 bits per second.
    e.encoder->bit_rate = 64000 * int64_t(e.encoder->ch_layout.nb_channels);
    // M4A keeps the codec's setup data in the file header instead of in the packets. The flag has
    // to be set before avcodec_open2(), which produces that data.
    e.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int opened = avcodec_open2(e.encoder.get(), codec, nullptr); opened < 0)
        return failure(opened, "audio export: cannot open the AAC encoder");
    return {};
}

// Refuses sound whose declared form no converter takes; each frame is then converted by a
// converter made for it (FrameResampler), so a stream that changes its form midway keeps its sound.
Status openResampler(SoundExport& e) {
    SwrContext* raw = nullptr;
    AVCodecContext& d = *e.source.decoder;
    const int made = swr_alloc_set_opts2(&raw, &e.encoder->ch_layout, e.encoder->sample_fmt, e.encoder->sample_rate,
                                         &d.ch_layout, d.sample_fmt, d.sample_rate, 0, nullptr);
    // This converter serves just to test the conversion and is freed on return; no sound passes
    // through it.
    ResamplerPtr probe(raw);
    if (made < 0) return failure(made, "audio export: no conversion of the sound");
    if (const int ready = swr_init(probe.get()); ready < 0)
        return failure(ready, "audio export: no conversion of the sound");
    e.resampler = std::make_unique<FrameResampler>(e.encoder->ch_layout.nb_channels, e.encoder->sample_fmt,
                                                   e.encoder->sample_rate);
    // 4096 samples is a starting size, not a limit.
    e.fifo.reset(av_audio_fifo_alloc(e.encoder->sample_fmt, e.encoder->ch_layout.nb_channels, 4096));
    if (!e.fifo) return Error(ErrorCode::outOfMemory, "audio export: cannot allocate the sample queue");
    return {};
}

// Needs an opened encoder, because its parameters and setup data are copied into the stream. The
// stream must be complete before the header is written. The format is named outright, since the
// ".part" ending says nothing about it; "ipod" is FFmpeg's name for its M4A writer.
Status openOutput(SoundExport& e, const std::filesystem::path& temporary) {
    AVFormatContext* raw = nullptr;
    if (const int made = avformat_alloc_output_context2(&raw, nullptr, "ipod", temporary.c_str()); made < 0 || !raw)
        return failure(made < 0 ? made : AVERROR(ENOMEM), "audio export: no M4A writer");
    // From here e.output owns the context, so the returns below need no cleanup of their own.
    e.output.reset(raw);
    e.stream = avformat_new_stream(raw, nullptr);
    if (!e.stream) return failure(AVERROR(ENOMEM), "audio export: cannot add the sound stream");
    e.stream->time_base = e.encoder->time_base;
    if (const int copied = avcodec_parameters_from_context(e.stream->codecpar, e.encoder.get()); copied < 0)
        return failure(copied, "audio export: describing the sound stream");
    // The temporary file is first created here; failures before this point have written nothing.
    if (const int opened = avio_open(&raw->pb, temporary.c_str(), AVIO_FLAG_WRITE); opened < 0)
        return failure(opened, "audio export: cannot create " + temporary.string());
    if (const int header = avformat_write_header(raw, nullptr); header < 0)
        return failure(header, "audio export: cannot write the header of " + temporary.string());
    return {};
}

}  // namespace

// Opens the sound just as run() does but writes nothing. The encoder is looked up, not opened, and
// no conversion is tried, so run() can still fail after a success here.
Status AudioExport::checkCompatible(const std::filesystem::path& source) {
    if (!avcodec_find_encoder(AV_CODEC_ID_AAC)) return Error::unsupported("audio export: no AAC encoder in this build");
    Result<SoundSource> sound = openSound(source);
    if (!sound) return sound.error();
    return {};
}

// Runs the whole export on the calling thread, callbacks included; either callback may be empty.
// Failures come back in the outcome, and the output path is not touched before the final rename.
MovieExportOutcome AudioExport::run(const std::filesystem::path& source, const std::filesystem::path& output,
                                    const std::function<void(float)>& onProgress,
                                    const std::function<bool()>& isCancelled) {
    // For "song.m4a" this is "song.m4a.part". It lies in the same directory, so the rename need
    // not cross file systems.
    const std::filesystem::path temporary = output.string() + ".part";
    // The removal error is ignored because the file may not exist yet. Once the output is open,
    // callers reset e.output first: the file should be closed before it is removed, and e itself
    // lives until run() returns.
    const auto abandon = [&](MovieExportOutcome outcome) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return outcome;
    };
    const auto failed = [&](Error error) { return abandon({MovieExportStatus::failed, std::move(error)}); };
    SoundExport e;
    Result<SoundSource> sound = openSound(source);
    if (!sound) return failed(sound.error());
    e.source = std::move(*sound);
    // Allocated by the member initializers, which cannot report failure.
    if (!e.decoded || !e.converted || !e.block || !e.encoded) return failed(failure(AVERROR(ENOMEM), "audio export"));
    if (Status opened = openEncoder(e); !opened) return failed(opened.error());
    if (Status opened = openResampler(e); !opened) return failed(opened.error());
    if (Status opened = openOutput(e, temporary); !opened) {
        e.output.reset();
        return failed(opened.error());
    }

    const AVStream& in = *e.source.input->streams[e.source.index];
    // An unknown length becomes 0, which turns off progress reports inside the loop.
    const double duration = e.source.input->duration > 0 ? double(e.source.input->duration) / AV_TIME_BASE : 0;
    // Timestamps need not begin at zero, so progress is measured from the stream's start, in
    // seconds.
    const double start = in.start_time == AV_NOPTS_VALUE ? 0 : double(in.start_time) * av_q2d(in.time_base);
    PacketPtr packet(av_packet_alloc());
    if (!packet) return failed(failure(AVERROR(ENOMEM), "audio export"));
    for (;;) {
        // Asked once per packet, so a cancel takes effect after at most one packet's work.
        if (isCancelled && isCancelled()) {
            e.output.reset();
            return abandon({MovieExportStatus::cancelled, std::nullopt});
        }
        const int read = av_read_frame(e.source.input.get(), packet.get());
        if (read == AVERROR_EOF) break;
        if (read < 0) {
            e.output.reset();
            return failed(failure(read, "audio export: reading " + source.string()));
        }
        // Stays a success for packets of other streams, which are read and dropped.
        Status written;
        if (packet->stream_index == e.source.index) {
            written = e.decode(packet.get());
            // With a start of 2 s and a length of 40 s, a packet at 12 s reports (12 - 2) / 40 =
            // 0.25. The clamp covers packets stamped before the start or past the stated length.
            if (onProgress && duration > 0 && packet->pts != AV_NOPTS_VALUE)
                onProgress(float(std::clamp((double(packet->pts) * av_q2d(in.time_base) - start) / duration, 0.0, 1.0)));
        }
        av_packet_unref(packet.get());
        if (!written) {
            e.output.reset();
            return failed(written.error());
        }
    }
    // The stages are emptied in the order the sound passes them: decoder, resampler, queue,
    // encoder. Each one can still feed the next, so flushing the queue earlier would put a short
    // block in the middle. A failure skips the remaining steps.
    Status flushed = e.decode(nullptr);
    if (flushed) flushed = e.queue(nullptr);
    if (flushed) flushed = e.encodeBlocks(true);
    if (flushed) {
        // The null frame tells the encoder to release the packets it has delayed.
        if (const int sent = avcodec_send_frame(e.encoder.get(), nullptr); sent < 0)
            flushed = failure(sent, "audio export: ending the encoder");
        else
            flushed = e.writePackets();
    }
    // No block ever reached the encoder, so an export without any sound is reported as a failure,
    // not as an empty file.
    if (flushed && e.pts == 0) flushed = Error::unsupported("audio export: no sound of " + source.string() + " decodes");
    if (flushed)
        if (const int trailer = av_write_trailer(e.output.get()); trailer < 0)
            flushed = failure(trailer, "audio export: cannot finish " + temporary.string());
    // Closes the file on success and failure alike, so that the rename or the removal works on a
    // finished file.
    e.output.reset();
    if (!flushed) return failed(flushed.error());
    std::error_code renamed;
    // Replaces an existing file at output; until this moment the earlier one stays intact.
    std::filesystem::rename(temporary, output, renamed);
    if (renamed)
        return failed(Error::io("audio export: cannot rename " + temporary.string() + " to " + output.string() + ": " +
                                renamed.message()));
    // Sent once the file is in place. The reports in the loop may have stopped short of 1 or been
    // off altogether.
    if (onProgress) onProgress(1.0f);
    return {MovieExportStatus::completed, std::nullopt};
}

}  // namespace pemlark::media
