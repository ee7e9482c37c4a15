#include "platform/media/AudioTrackReader.hpp"

#include "platform/media/AudioDecoder+Private.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::media {

struct AudioTrackReader::State {
    std::unique_ptr<ffmpeg::AudioDecoder> decoder;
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

StatusCode AudioTrackReader::make(const Asset& asset, const AssetTrack& track,
                                  std::unique_ptr<AudioTrackReader>& reader) {
    reader.reset();
    if (track.mediaType != MediaType::audio) return STATUS_INVALID_PARAMETER;
    ffmpeg::InputPtr input = ffmpeg::openInput(asset.url());
    if (!input || track.trackID < 0 || static_cast<unsigned>(track.trackID) >= input->nb_streams ||
        input->streams[track.trackID]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return STATUS_CANNOT_OPEN;
    auto state = std::make_unique<State>();
    state->decoder = ffmpeg::AudioDecoder::make(std::move(input), track.trackID);
    if (!state->decoder || state->decoder->sourceChannels() < 1 || state->decoder->sourceRate() < 1)
        return STATUS_CANNOT_OPEN;
    state->outputRate = state->decoder->sourceRate();
    reader.reset(new AudioTrackReader(std::move(state)));
    return STATUS_OK;
}

void AudioTrackReader::setTimeRange(MediaTime start, MediaTime end) {
    mState->start = start;
    mState->end = end;
}

StatusCode AudioTrackReader::setOutputSampleRate(double sampleRate) {
    if (!(sampleRate >= 1 && sampleRate <= 1'000'000)) return STATUS_INVALID_PARAMETER;
    mState->outputRate = static_cast<int>(sampleRate);
    return STATUS_OK;
}

StatusCode AudioTrackReader::startReading() {
    State& s = *mState;
    if (s.started) return STATUS_INVALID_PARAMETER;
    s.started = true;
    s.decoder->setOutput(s.outputRate, s.decoder->sourceChannels());
    const auto toFrame = [&](const MediaTime& t) {
        const double frames = std::round(t.seconds() * s.outputRate);
        return frames > 0 ? (frames < 9e18 ? static_cast<int64_t>(frames) : std::numeric_limits<int64_t>::max()) : 0;
    };
    if (s.start && s.start->isValid()) s.startFrame = toFrame(*s.start);
    if (s.end && s.end->isValid()) s.endFrame = toFrame(*s.end);
    if (s.startFrame > 0 && !s.decoder->seek(static_cast<double>(s.startFrame) / s.outputRate))
        return STATUS_READ_FAILED;
    return STATUS_OK;
}

std::optional<AudioSampleBuffer> AudioTrackReader::copyNextSampleBuffer() {
    State& s = *mState;
    if (!s.started || s.ended) return std::nullopt;
    const int channels = s.decoder->outputChannels();
    AudioSampleBuffer buffer;
    buffer.channelCount = static_cast<uint32_t>(channels);
    while (true) {
        buffer.samples.clear();
        std::optional<int64_t> position;
        if (s.decoder->decodeMore(buffer.samples, position) != STATUS_OK || buffer.samples.empty()) {
            s.ended = true;
            return std::nullopt;
        }
        const int64_t frames = static_cast<int64_t>(buffer.samples.size()) / channels;
        const int64_t first = position.value_or(s.nextFrame);
        s.nextFrame = first + frames;
        // Trim to [startFrame, endFrame).
        const int64_t from = std::clamp<int64_t>(s.startFrame - first, 0, frames);
        const int64_t to = std::clamp<int64_t>(s.endFrame - first, 0, frames);
        if (first >= s.endFrame) {
            s.ended = true;
            return std::nullopt;
        }
        if (to <= from) continue;  // still before the range
        if (to < frames) buffer.samples.resize(static_cast<size_t>(to * channels));
        if (from > 0) buffer.samples.erase(buffer.samples.begin(), buffer.samples.begin() + from * channels);
        if (first + frames >= s.endFrame) s.ended = true;
        return buffer;
    }
}

}  // namespace pemlark::media
