#pragma once
// The decoding loop shared by AudioReader and AudioTrackReader: one audio stream of an opened
// input, decoded and converted to interleaved signed 16-bit samples at a chosen rate and
// channel count.
#include "platform/media/Ffmpeg+Private.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark::media::ffmpeg {

class AudioDecoder {
public:
    // Fails when the stream is not there or has no decoder.
    static Result<std::unique_ptr<AudioDecoder>> make(InputPtr input, int streamIndex);
    ~AudioDecoder();

    [[nodiscard]] const AVStream& stream() const { return *mInput->streams[mStreamIndex]; }
    [[nodiscard]] const AVFormatContext& input() const { return *mInput; }
    [[nodiscard]] int sourceChannels() const;
    [[nodiscard]] int sourceRate() const;

    // Output format; resets the conversion.
    void setOutput(int rate, int channels);
    [[nodiscard]] int outputChannels() const { return mOutChannels; }

    // Jumps to a keyframe at or before seconds; the decoded sound then starts there or earlier.
    Status seek(double seconds);

    // Appends the next run of converted frames to out. position: the output frame index (at the
    // output rate, from the stream's time zero) of the first appended frame, when known. Succeeds
    // with nothing appended only at the end; fails when the file cannot be read on.
    Status decodeMore(std::vector<int16_t>& out, std::optional<int64_t>& position);

private:
    AudioDecoder() = default;
    bool convert(const AVFrame* frame, std::vector<int16_t>& out);
    bool ensureResampler(const AVFrame& frame);

    InputPtr mInput;
    int mStreamIndex = -1;
    CodecPtr mCodec;
    FramePtr mFrame;
    PacketPtr mPacket;
    ResamplerPtr mResampler;
    AVChannelLayout mResamplerInLayout{};
    int mResamplerInRate = 0;
    int mResamplerInFormat = -1;
    int mOutRate = 0;
    int mOutChannels = 0;
    bool mInputEnded = false;   // the demuxer has no packets left; the decoder was told
    bool mDecoderEnded = false; // the decoder has no frames left
    bool mFlushed = false;      // the resampler was drained
    std::optional<int64_t> mNextPosition;  // output frame index of the next converted frame
};

}  // namespace pemlark::media::ffmpeg
