/*
 * Decodes a file piece by piece and hands it out in the amounts the caller asks for. open builds
 * the decoder and the stored format; setClientFormat must follow before the first read, since it
 * sets the decoder's output. read tops up a buffer of decoded samples until it can serve the
 * request, and what is left over waits there for the next call.
 */
#include "platform/media/AudioReader.hpp"

#include "platform/media/AudioDecoder+Private.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace pemlark::media {

// Interleaved frames decoded but not yet handed out.
struct AudioReader::State {
    std::unique_ptr<ffmpeg::AudioDecoder> decoder;
    std::vector<int16_t> pending;
    size_t pendingOffset = 0;  // samples of pending already handed out
    bool clientFormatSet = false;
    // Set when a decode adds no samples; read then serves what is still pending and decodes no
    // more.
    bool ended = false;
};

AudioReader::AudioReader(std::unique_ptr<State> state) : mState(std::move(state)) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header just
// declares that type.
AudioReader::~AudioReader() = default;

Result<std::unique_ptr<AudioReader>> AudioReader::open(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return Error::notFound("no audio file at " + path.string());
    Result<ffmpeg::InputPtr> input = ffmpeg::openInput(path);
    if (!input) return input.error();
    const int index = av_find_best_stream(input->get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return ffmpeg::failure(index, "no audio stream in " + path.string());
    // Copied before the input moves into the decoder below. The copy is shallow, so its pointers
    // still belong to the input; just the codec id is read from it.
    const AVCodecParameters parameters = *(*input)->streams[index]->codecpar;
    const int bits = av_get_exact_bits_per_sample(parameters.codec_id);
    auto state = std::make_unique<State>();
    Result<std::unique_ptr<ffmpeg::AudioDecoder>> decoder = ffmpeg::AudioDecoder::make(std::move(*input), index);
    if (!decoder) return decoder.error();
    state->decoder = std::move(*decoder);

    AudioStreamDescription format;
    format.sampleRate = state->decoder->sourceRate();
    format.channelsPerFrame = static_cast<uint32_t>(std::max(0, state->decoder->sourceChannels()));
    // FFmpeg gives 0 bits for codecs without a fixed sample size, such as AAC or MP3.
    if (bits > 0) {
        format.formatID = AUDIO_FORMAT_LINEAR_PCM;
        format.bitsPerChannel = static_cast<uint32_t>(bits);
        format.framesPerPacket = 1;
        format.bytesPerFrame = format.bytesPerPacket = static_cast<uint32_t>(bits / 8) * format.channelsPerFrame;
    } else {
        format.formatID = AUDIO_FORMAT_COMPRESSED;
    }
    std::unique_ptr<AudioReader> reader(new AudioReader(std::move(state)));
    reader->mFileFormat = format;
    return reader;
}

// The stream's duration counts in its own time base, for example 96000 ticks of 1/48000 s for 2
// seconds. The container's counts in AV_TIME_BASE units, so 2500000 there means 2.5 seconds.
std::optional<double> AudioReader::declaredSeconds() const {
    const AVStream& s = mState->decoder->stream();
    if (s.duration != AV_NOPTS_VALUE && s.duration > 0 && s.time_base.num > 0 && s.time_base.den > 0)
        return double(s.duration) * av_q2d(s.time_base);
    const int64_t whole = mState->decoder->input().duration;
    if (whole != AV_NOPTS_VALUE && whole > 0) return double(whole) / AV_TIME_BASE;
    return std::nullopt;
}

Status AudioReader::setClientFormat(const AudioStreamDescription& format) {
    if (!format.isSupportedPcm16())
        return Error::unsupported("audio reader: client formats other than interleaved signed 16-bit PCM of 1 to "
                                  "64 channels at 1 Hz to 1 MHz are not supported");
    mState->decoder->setOutput(static_cast<int>(format.sampleRate), static_cast<int>(format.channelsPerFrame));
    // Samples still pending have the old rate and channel count and cannot be mixed with new ones,
    // so they are dropped. The ended flag stays, so a change after the end does not start the
    // sound over.
    mState->pending.clear();
    mState->pendingOffset = 0;
    mState->clientFormatSet = true;
    return {};
}

Result<uint32_t> AudioReader::read(uint32_t frames, int16_t* buffer) {
    State& s = *mState;
    if (!s.clientFormatSet) return Error::general("audio reader: read before a client format was set");
    const size_t channels = static_cast<size_t>(s.decoder->outputChannels());
    const size_t wanted = static_cast<size_t>(frames) * channels;
    // One decode may give less than a request or much more, hence the loop. A request for 0 frames
    // decodes nothing.
    while (!s.ended && s.pending.size() - s.pendingOffset < wanted) {
        // Removes what was handed out before adding more, so the buffer holds the unread rest plus
        // new samples instead of growing with the whole file.
        if (s.pendingOffset > 0) {
            s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(s.pendingOffset));
            s.pendingOffset = 0;
        }
        const size_t before = s.pending.size();
        std::optional<int64_t> position;
        PEMLARK_TRY(s.decoder->decodeMore(s.pending, position));
        if (s.pending.size() == before) s.ended = true;
    }
    const size_t available = s.pending.size() - s.pendingOffset;
    // Hands out whole frames: with 2048 samples wanted and 1501 left in stereo, 1500 are taken and
    // 750 frames reported. The division below is by at least 1, as a client format has 1 channel
    // or more.
    const size_t take = std::min(wanted, available - available % channels);
    if (take > 0) std::memcpy(buffer, s.pending.data() + s.pendingOffset, take * sizeof(int16_t));
    s.pendingOffset += take;
    return static_cast<uint32_t>(take / channels);
}

}  // namespace pemlark::media
