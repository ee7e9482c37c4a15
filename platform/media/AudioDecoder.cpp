/*
 * Pulls packets of one sound stream through the decoder and the resampler until converted samples
 * come out. make() sets up the decoder with the source's own rate and channel count as output, and
 * decodeMore() runs the loop, calling convert(), which has ensureResampler() build a converter to
 * fit the frame. Three flags carry the end through the stages in order: input, decoder, resampler.
 * seek() clears them along with the running position, so decoding can resume after the end was
 * reached. The state has no lock, so calls on one object must not overlap.
 */
#include "platform/media/AudioDecoder+Private.hpp"

#include <cerrno>
#include <cmath>
#include <string>

namespace pemlark::media::ffmpeg {

// The index is checked before anything uses it, and a null input is allowed for in the error text.
// The constructor is private, hence the plain new.
Result<std::unique_ptr<AudioDecoder>> AudioDecoder::make(InputPtr input, int streamIndex) {
    if (!input || streamIndex < 0 || static_cast<unsigned>(streamIndex) >= input->nb_streams)
        return Error::notFound("no audio stream " + std::to_string(streamIndex) +
                               (input ? " in " + std::string(input->url) : std::string()));
    PEMLARK_TRY(checkStream(*input, streamIndex));
    std::unique_ptr<AudioDecoder> d(new AudioDecoder());
    Result<CodecPtr> codec = openDecoder(*input, streamIndex, 1);
    if (!codec) return codec.error();
    d->mCodec = std::move(*codec);
    d->mFrame.reset(av_frame_alloc());
    d->mPacket.reset(av_packet_alloc());
    if (!d->mFrame || !d->mPacket) return failure(AVERROR(ENOMEM), "cannot decode " + std::string(input->url));
    // Only this stream is read.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    // Ownership moves only now, because the steps above still reach the file through input.
    d->mInput = std::move(input);
    d->mStreamIndex = streamIndex;
    d->mOutRate = d->sourceRate();
    d->mOutChannels = d->sourceChannels();
    return d;
}

// The layout is a plain struct that may own a channel map, so it has to be released by hand.
AudioDecoder::~AudioDecoder() { av_channel_layout_uninit(&mResamplerInLayout); }

int AudioDecoder::sourceChannels() const { return mCodec->ch_layout.nb_channels; }
int AudioDecoder::sourceRate() const { return mCodec->sample_rate; }

// The next frame builds a new resampler; samples held in the old one are dropped. Call this before
// decoding starts or follow it with seek(), as a position already set counts in the former rate.
// channels must be above zero, since decodeMore() divides by it.
void AudioDecoder::setOutput(int rate, int channels) {
    mOutRate = rate;
    mOutChannels = channels;
    mResampler.reset();
}

// seconds count from the stream's own start, so start_time is added: with time base 1/48000 and a
// start of 1024, 2.5 s becomes 120000 + 1024 = 121024.
Status AudioDecoder::seek(double seconds) {
    const AVStream& s = stream();
    int64_t ts = static_cast<int64_t>(std::floor(seconds * s.time_base.den / s.time_base.num));
    if (s.start_time != AV_NOPTS_VALUE) ts += s.start_time;
    if (av_seek_frame(mInput.get(), mStreamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        // Formats without an index: start over from the beginning and decode up to the time.
        if (const int rewound = avformat_seek_file(mInput.get(), mStreamIndex, INT64_MIN, 0, 0, 0); rewound < 0)
            return failure(rewound, "cannot seek in " + std::string(mInput->url));
    }
    // The decoder still holds frames from the old place, and after an end signal it takes no
    // packets until flushed. The resampler's leftover samples belong to the old place too.
    avcodec_flush_buffers(mCodec.get());
    mResampler.reset();
    mInputEnded = mDecoderEnded = mFlushed = false;
    // Learned again from the first frame decoded after the jump.
    mNextPosition.reset();
    return {};
}

bool AudioDecoder::ensureResampler(const AVFrame& frame) {
    if (!frameHoldsSound(frame)) return false;
    AVChannelLayout in{};
    // A layout with only a channel count gets the default for that count, such as stereo for 2, so
    // that the resampler knows which channels it mixes.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels <= 0) {
        if (frame.ch_layout.nb_channels <= 0) return false;
        av_channel_layout_default(&in, frame.ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0) {
        return false;
    }
    // The resampler keeps samples between frames, so it is reused as long as rate, format and
    // layout stay the same.
    if (mResampler && mResamplerInRate == frame.sample_rate && mResamplerInFormat == frame.format &&
        av_channel_layout_compare(&in, &mResamplerInLayout) == 0) {
        av_channel_layout_uninit(&in);
        return true;
    }
    AVChannelLayout out{};
    // With equal counts the source layout is kept and no channels are mixed; otherwise the default
    // layout applies, so 6 channels into 2 are mixed down to stereo.
    if (mOutChannels == in.nb_channels)
        (void)av_channel_layout_copy(&out, &in);
    else
        av_channel_layout_default(&out, mOutChannels);
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, mOutRate, &in,
                                         static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    ResamplerPtr resampler(raw);
    if (made < 0 || !resampler || swr_init(resampler.get()) < 0) {
        av_channel_layout_uninit(&in);
        return false;
    }
    mResampler = std::move(resampler);
    av_channel_layout_uninit(&mResamplerInLayout);
    // This takes over whatever in owns, which is why in is not released on this path.
    mResamplerInLayout = in;
    mResamplerInRate = frame.sample_rate;
    mResamplerInFormat = frame.format;
    return true;
}

// A null frame drains what the resampler still holds. Without a resampler nothing was ever
// converted, so there is nothing to drain.
bool AudioDecoder::convert(const AVFrame* frame, std::vector<int16_t>& out) {
    if (frame && !ensureResampler(*frame)) return false;
    if (!mResampler) return true;
    const int inSamples = frame ? frame->nb_samples : 0;
    // An upper bound that includes held samples. out grows to the bound and is then cut to the
    // real count: room for 1100 stereo frames adds 2200 values, and 1024 frames received leave
    // 2048.
    const int room = swr_get_out_samples(mResampler.get(), inSamples);
    if (room < 0) return false;
    if (room == 0) return true;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(room) * static_cast<size_t>(mOutChannels));
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const int got = swr_convert(mResampler.get(), &dst, room,
                                frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (got < 0) {
        out.resize(start);
        return false;
    }
    out.resize(start + static_cast<size_t>(got) * static_cast<size_t>(mOutChannels));
    return true;
}

// Loops until out has grown or the stages have run dry; a frame may yield no samples at first
// because the resampler delays them.
Status AudioDecoder::decodeMore(std::vector<int16_t>& out, std::optional<int64_t>& position) {
    position.reset();
    const size_t before = out.size();
    while (out.size() == before) {
        if (mDecoderEnded) {
            if (mFlushed) return {};
            // Set before draining, so a drain that yields nothing or fails leads to the return
            // above on the next pass.
            mFlushed = true;
            (void)convert(nullptr, out);
            continue;
        }
        const int received = avcodec_receive_frame(mCodec.get(), mFrame.get());
        if (received == 0) {
            // A timestamp is used just for the first frame after the start or a seek; from then on
            // the position advances by frames produced, so rounded timestamps cause no jumps. At
            // time base 1/48000, 96000 becomes 88200 at an output rate of 44100.
            if (!mNextPosition && mFrame->best_effort_timestamp != AV_NOPTS_VALUE) {
                const AVStream& s = stream();
                int64_t ts = mFrame->best_effort_timestamp;
                if (s.start_time != AV_NOPTS_VALUE) ts -= s.start_time;
                mNextPosition = av_rescale_q(ts, s.time_base, AVRational{1, mOutRate});
            }
            (void)convert(mFrame.get(), out);  // a frame the resampler refuses is dropped
            av_frame_unref(mFrame.get());
            continue;
        }
        // The end, or a damaged frame once nothing more comes in.
        if (received == AVERROR_EOF || mInputEnded) {
            mDecoderEnded = true;
            continue;
        }
        const int read = av_read_frame(mInput.get(), mPacket.get());
        // A read error at the end of the bytes counts as the end, so a file cut short still gives
        // the sound decoded so far.
        if (read == AVERROR_EOF || (read < 0 && avio_feof(mInput->pb))) {
            // The null packet sent next makes the decoder release the frames it delays.
            mInputEnded = true;
            (void)avcodec_send_packet(mCodec.get(), nullptr);
            continue;
        }
        if (read < 0) return failure(read, "cannot read " + std::string(mInput->url));
        // A packet the decoder refuses (damaged data) is skipped.
        if (mPacket->stream_index == mStreamIndex) (void)avcodec_send_packet(mCodec.get(), mPacket.get());
        av_packet_unref(mPacket.get());
    }
    // out holds interleaved values: 2048 new ones in stereo are 1024 frames. position gets the
    // index before it is advanced.
    const int64_t frames = static_cast<int64_t>((out.size() - before) / static_cast<size_t>(mOutChannels));
    position = mNextPosition;
    if (mNextPosition) *mNextPosition += frames;
    return {};
}

}  // namespace pemlark::media::ffmpeg
