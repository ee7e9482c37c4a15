#pragma once
// A movie re-encoded into a QuickTime file at the highest quality the writer offers: its first
// picture stream, read as the colour matrix and range it is tagged with, turned upright as H.264
// at a constant rate factor of 16 in the least chroma that keeps the stream's (4:2:0, 4:2:2 or
// 4:4:4; 4:4:4 for odd sides), or as ProRes 4444 keeping the alpha of a
// picture that has it, and its first sound stream as AAC at the rate AAC takes nearest its own
// (7,350 Hz to 96 kHz), or no sound when asked. The file appears under its name only
// when the export completed (VideoWriter's temporary file); a cancelled or failed export leaves
// nothing. Any thread; the progress and cancel callbacks are called on the exporting thread.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace pemlark::media {

enum class MoviePreset : uint8_t { highestQuality, highestQualityWithAlpha };

enum class MovieSound : uint8_t { kept, leftOut };

enum class MovieExportStatus : uint8_t { completed, cancelled, failed };

struct MovieExportOutcome {
    MovieExportStatus status = MovieExportStatus::failed;
    std::optional<Error> error;  // for failed
};

class MovieExport {
public:
    // The most channels the copy's sound keeps: more are mixed down.
    static constexpr int MAX_SOUND_CHANNELS = 2;

    MovieExport() = delete;

    // Whether the first picture stream of the movie decodes to pixels with alpha; none when the
    // file has no picture stream that opens.
    [[nodiscard]] static std::optional<bool> pictureHasAlpha(const std::filesystem::path& movie);

    // Every picture (premultiplied for the writer when it has alpha) and the sound unless it is
    // left out, in file order; onProgress gets the fraction of the duration done, isCancelled is
    // asked before each packet.
    static MovieExportOutcome run(const std::filesystem::path& source, const std::filesystem::path& output,
                                  MoviePreset preset, const std::function<void(float)>& onProgress,
                                  const std::function<bool()>& isCancelled, MovieSound sound = MovieSound::kept);
};

}  // namespace pemlark::media
