// libFuzzer target: a movie's tracks probed as the import measures them, its picture's alpha
// asked for, and short exports into a QuickTime movie and of its sound into an M4A file, each
// cancelled after a few dozen packets. Track sizes and rates are numbers; an export's file exists
// exactly when the export completed.
#include "fuzz/FuzzSupport.hpp"

#include "platform/media/Asset.hpp"
#include "platform/media/AudioExport.hpp"
#include "platform/media/MovieExport.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "media probe";
    const auto path = fuzz::scratchFolder() / "media" / "input";
    fuzz::writeFile(path, fuzz::bytesOf(data, size));

    const media::Asset asset(path);
    for (const media::MediaType type : {media::MediaType::video, media::MediaType::audio})
        for (const media::AssetTrack& track : asset.tracks(type))
            fuzz::require(std::isfinite(track.naturalSize.width) && std::isfinite(track.naturalSize.height) &&
                              std::isfinite(track.nominalFrameRate),
                          NAME, "a track's size or rate is no number");
    (void)asset.duration();
    // A few dozen packets of small pictures, fewer of large ones and none of the largest: the
    // export's work grows with the picture, and a few frames of 105 x 65535 outlast the target's
    // time limit in this unoptimised, instrumented build.
    double pixels = 0;
    for (const media::AssetTrack& track : asset.tracks(media::MediaType::video))
        pixels = std::max(pixels, double(track.naturalSize.width) * double(track.naturalSize.height));
    const int packetLimit = int(std::min(48.0, 48.0 * 320.0 * 240.0 / std::max(pixels, 1.0)));
    const std::optional<bool> alpha = media::MovieExport::pictureHasAlpha(path);

    const auto output = fuzz::scratchFolder() / "media" / "output.mov";
    std::error_code ec;
    std::filesystem::remove(output, ec);
    int packets = 0;
    const media::MovieExportOutcome outcome = media::MovieExport::run(
        path, output, alpha.value_or(false) ? media::MoviePreset::highestQualityWithAlpha : media::MoviePreset::highestQuality,
        nullptr, [&] { return ++packets > packetLimit; });
    fuzz::require(std::filesystem::exists(output) == (outcome.status == media::MovieExportStatus::completed), NAME,
                  "the movie exists without a completed export, or is missing after one");
    fuzz::require(outcome.status != media::MovieExportStatus::failed || outcome.error.has_value(), NAME,
                  "a failure without its error");

    const auto sound = fuzz::scratchFolder() / "media" / "sound.m4a";
    std::filesystem::remove(sound, ec);
    packets = 0;
    const media::MovieExportOutcome exported = media::AudioExport::run(path, sound, nullptr, [&] { return ++packets > 48; });
    fuzz::require(std::filesystem::exists(sound) == (exported.status == media::MovieExportStatus::completed), NAME,
                  "the sound file exists without a completed export, or is missing after one");
    fuzz::require(!std::filesystem::exists(sound.string() + ".part"), NAME, "a partial sound file was left");
    fuzz::require(exported.status != media::MovieExportStatus::failed || exported.error.has_value(), NAME,
                  "a failed sound export without its error");
    return 0;
}
