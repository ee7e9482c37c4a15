/*
 * Reads one audio track of an asset as sample buffers cut to a time range, with the track's own
 * channel count. The range and the output rate are set first; startReading then turns the times
 * into frame numbers at that rate, configures the decoder and seeks. copyNextSampleBuffer decodes
 * chunk by chunk, places each on the same frame scale and trims it to the range. Once the end or
 * an error is reached, later calls give no buffer.
 */
#include "platform/media/AudioTrackReader.hpp"

#include "platform/media/AudioDecoder+Private.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace pemlark::media {

struct AudioTrackReader::State {
    std::unique_ptr<ffmpeg::AudioDecoder> decoder;
    // Kept as times until startReading, because their frame numbers depend on the output rate,
    // which may still change.
    std::optional<MediaTime> start, end;
    int outputRate = 0;
    bool started = false;
    bool ended = false;
    int64_t startFrame = 0;                                   // at the output rate
    int64_t endFrame = std::numeric_limits<int64_t>::max();  // exclusive
    int64_t nextFrame = 0;  // output frame index of the next decoded frame when untimed
};

AudioTrackReader::AudioTrackReader(std::unique_ptr<State> state) : mState(std::move(state)) {}
AudioTrackReader::~AudioTrackReader() = default;

Result<std::unique_ptr<AudioTrackReader>> AudioTrackReader::make(const Asset& asset, const AssetTrack& track) {
    const std::string what = "track " + std::to_string(track.trackID) + " of " + asset.url().string();
    if (track.mediaType != MediaType::audio) return Error::invalid("audio track reader: " + what + " is not audio");
    Result<ffmpeg::InputPtr> input = ffmpeg::openInput(asset.url());
    if (!input) return input.error();
    // The track id serves as the stream index, so it is checked against nb_streams before the
    // array is touched. The file is opened afresh here and may differ from what the asset saw.
    if (track.trackID < 0 || static_cast<unsigned>(track.trackID) >= (*input)->nb_streams ||
        (*input)->streams[track.trackID]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return Error::notFound("no audio " + what);
    Result<std::unique_ptr<ffmpeg::AudioDecoder>> decoder =
        ffmpeg::AudioDecoder::make(std::move(*input), track.trackID);
    if (!decoder) return decoder.error();
    // Both numbers are divisors later on: the channels when counting frames, the rate when working
    // out the seek time.
    if ((*decoder)->sourceChannels() < 1 || (*decoder)->sourceRate() < 1)
        return Error::invalid("audio " + what + " has no channels or no sample rate");
    auto state = std::make_unique<State>();
    state->decoder = std::move(*decoder);
    state->outputRate = state->decoder->sourceRate();
    return std::unique_ptr<AudioTrackReader>(new AudioTrackReader(std::move(state)));
}

// Takes effect when called before startReading, which reads both times once.
void AudioTrackReader::setTimeRange(MediaTime start, MediaTime end) {
    mState->start = start;
    mState->end = end;
}

Status AudioTrackReader::setOutputSampleRate(double sampleRate) {
    // Written as a negated range so that NaN, for which each comparison is false, is rejected too.
    if (!(sampleRate >= 1 && sampleRate <= 1'000'000))
        return Error::invalid("audio track reader: output sample rate " + std::to_string(sampleRate) +
                              " outside 1 Hz to 1 MHz");
    // The fraction is cut off: 44100.5 becomes 44100.
    mState->outputRate = static_cast<int>(sampleRate);
    return {};
}

Status AudioTrackReader::startReading() {
    State& s = *mState;
    if (s.started) return Error::invalid("audio track reader: reading has already started");
    s.started = true;
    s.decoder->setOutput(s.outputRate, s.decoder->sourceChannels());
    // At 48000 Hz, 1.5 seconds become frame 72000. Negative times and NaN give 0, and values from
    // 9e18 up become the largest int64_t, since converting a double beyond that type's range is
    // undefined.
    const auto toFrame = [&](const MediaTime& t) {
        const double frames = std::round(t.seconds() * s.outputRate);
        return frames > 0 ? (frames < 9e18 ? static_cast<int64_t>(frames) : std::numeric_limits<int64_t>::max()) : 0;
    };
    if (s.start && s.start->isValid()) s.startFrame = toFrame(*s.start);
    if (s.end && s.end->isValid()) s.endFrame = toFrame(*s.end);
    // The seek spares decoding everything before the range. It need not hit the exact frame:
    // chunks that begin too early are trimmed as they are read.
    if (s.startFrame > 0) PEMLARK_TRY(s.decoder->seek(static_cast<double>(s.startFrame) / s.outputRate));
    return {};
}

Result<std::optional<AudioSampleBuffer>> AudioTrackReader::copyNextSampleBuffer() {
    State& s = *mState;
    // Before startReading this also answers with no buffer rather than an error.
    if (!s.started || s.ended) return std::optional<AudioSampleBuffer>();
    const int channels = s.decoder->outputChannels();
    AudioSampleBuffer buffer;
    buffer.channelCount = static_cast<uint32_t>(channels);
    while (true) {
        // Emptied each round, so that a chunk skipped as too early does not count towards the
        // frames of the next.
        buffer.samples.clear();
        std::optional<int64_t> position;
        if (Status decoded = s.decoder->decodeMore(buffer.samples, position); !decoded) {
            s.ended = true;
            return decoded.error();
        }
        if (buffer.samples.empty()) {
            s.ended = true;
            return std::optional<AudioSampleBuffer>();
        }
        const int64_t frames = static_cast<int64_t>(buffer.samples.size()) / channels;
        // A chunk without a position is taken to follow directly on the one before; nextFrame is
        // therefore updated for skipped chunks too.
        const int64_t first = position.value_or(s.nextFrame);
        s.nextFrame = first + frames;
        // Trim to [startFrame, endFrame).
        const int64_t from = std::clamp<int64_t>(s.startFrame - first, 0, frames);
        // Both are offsets into this chunk. With a range of 1000 to 1200 and a chunk of 1024
        // frames starting at 600, from is 400 and to is 600, leaving 200 frames.
        const int64_t to = std::clamp<int64_t>(s.endFrame - first, 0, frames);
        // Tested before the skip below: past the range to is 0, and the skip alone would go on
        // decoding to the end of the file.
        if (first >= s.endFrame) {
            s.ended = true;
            return std::optional<AudioSampleBuffer>();
        }
        if (to <= from) continue;  // still before the range
        // The tail is cut before the head because to counts from the untrimmed front; erasing the
        // head first would shift it.
        if (to < frames) buffer.samples.resize(static_cast<size_t>(to * channels));
        if (from > 0) buffer.samples.erase(buffer.samples.begin(), buffer.samples.begin() + from * channels);
        // The range is complete with this buffer, so the next call returns at once without
        // decoding another chunk.
        if (first + frames >= s.endFrame) s.ended = true;
        return std::optional<AudioSampleBuffer>(std::move(buffer));
    }
}

}  // namespace pemlark::media
