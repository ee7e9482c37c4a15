#pragma once
// Writes a movie: an MPEG-4 or QuickTime file of one video track (H.264 in 4:2:0, 4:2:2 or
// 4:4:4, or ProRes 4444 with its alpha in 10-bit 4:4:4:4) and an optional AAC track made from
// 16-bit PCM. Colour is tagged BT.709 (primaries and matrix) with the sRGB transfer. The file is
// written under a temporary name of this writer's own beside its name (".<name>.<pid>-<n>.partial",
// created exclusively: two writers of one name never share a file) and renamed onto it, synced,
// only by a finish that succeeded; a writer cancelled, failed or dropped removes what it wrote and
// leaves the name alone. Any failed call of the codec or container library, or of the disk, is the
// writer's error from then on; a failure of the file itself (made, written, synced or renamed) has
// the code writeFailed. The same frames and settings write the same bytes on one machine, whatever
// else the process does. One thread at a time.
#include "platform/foundation/Result.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace pemlark::media {

enum class VideoContainer : uint8_t { mp4, mov };
// The resolution of an H.264 movie's colour planes: half the picture's both ways, half across, or
// the picture's own.
enum class VideoChroma : uint8_t { yuv420, yuv422, yuv444 };
// hevcWithAlpha is asked for by probes only: no encoder of this build writes it.
enum class VideoEncoder : uint8_t { h264, proRes4444, hevcWithAlpha };

struct VideoWriterSettings {
    VideoContainer container = VideoContainer::mp4;
    VideoEncoder encoder = VideoEncoder::h264;
    int32_t width = 0;
    int32_t height = 0;
    // Ticks per second of the video track's times (at least 1), and the ticks of one frame (at
    // least 1): frames per second = timeScale ÷ frameDuration.
    int32_t timeScale = 2400;
    int32_t frameDuration = 100;
    // Frames per second of the sound track (1 to 384000) and its channels (1 or 2); none: no track.
    std::optional<double> audioSampleRate;
    int32_t audioChannels = 2;
    // H.264 only: libx264's constant rate factor (0 to 51, lower is better); none: its default.
    std::optional<int32_t> constantRateFactor;
    // H.264 only: the colour planes' resolution. Each is quantised as finely as 4:2:0's.
    VideoChroma chroma = VideoChroma::yuv420;
    // H.264 only: pictures with a side that the chroma cannot halve (an odd width, or an odd height
    // in 4:2:0) are written in 4:4:4 rather than refused.
    bool fullChromaForOddSides = false;
};

class VideoWriter {
public:
    // Opens the encoders and the temporary file. Fails for sizes the encoder refuses (H.264 in
    // 4:2:0 needs even sides, in 4:2:2 an even width), an encoder this build lacks, or a file that
    // cannot be made.
    static Result<std::unique_ptr<VideoWriter>> create(const std::filesystem::path& path,
                                                       const VideoWriterSettings& settings);
    // Whether this build can open the encoder at all (tried in memory, nothing written).
    [[nodiscard]] static bool canEncode(VideoEncoder encoder);

    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // One picture of width × height premultiplied BGRA pixels, rows bytesPerRow apart, shown from
    // time (in timeScale ticks; later than the previous frame's). Alpha is written straight.
    Status appendVideoFrame(std::span<const std::byte> bgra, int64_t bytesPerRow, int64_t time);
    // One picture as 8-bit Y'CbCr planes (Y, Cb, Cr, each bytesPerRow apart) already in the movie's
    // chroma (pictureChroma()) and colour (BT.709 in the limited range), shown from time as above.
    // Fails for a movie that holds no such pictures (ProRes).
    Status appendYuvPicture(const std::array<std::span<const uint8_t>, 3>& planes,
                            const std::array<int64_t, 3>& bytesPerRow, int64_t time);
    // The chroma the movie's pictures are coded in (the settings', or 4:4:4 for odd sides); none for
    // ProRes.
    [[nodiscard]] std::optional<VideoChroma> pictureChroma() const;
    // frameCount interleaved frames of 16-bit samples. The track is contiguous: sound starting
    // after the end of the last is preceded by silence, sound before it is cut.
    Status appendAudio(std::span<const int16_t> samples, int64_t frameCount, int64_t startFrame);
    // Flushes the encoders (each frame lasts frameDuration), writes the index, syncs and renames
    // the file onto its name. The writer is spent afterwards, whatever the outcome.
    Status finish();
    // Stops and removes the temporary file.
    void cancel();

    // The error that stopped the writer, or none.
    [[nodiscard]] const std::optional<Error>& error() const;
    // The temporary file the movie is written into until it is finished.
    [[nodiscard]] const std::filesystem::path& temporaryPath() const;

private:
    struct State;
    explicit VideoWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
};

}  // namespace pemlark::media
