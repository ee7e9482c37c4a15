#pragma once
// From an export range to what is rendered: the clips of the range, their frame ranges in the
// range's timeline, the clip and local frame of an absolute frame, the clamped frame rates, and the
// source frames a video or GIF run visits when its rate differs from the clip's. Main thread (the
// clip lookups); the frame rules are plain functions.
#include "engine/io/Forward.hpp"
#include "engine/io/export/ExportSettings.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

class AnimationClip;
class EditorEngine;
class Project;

using ExportFrameRanges = std::vector<std::pair<int64_t, int64_t>>;

// currentClip: the clip open in the editor (none for a clip of length 0, which shows nothing);
// allScenes: each scene's clip from the cache, else read from its clip file and cached, in scene
// order, those that cannot be read left out.
[[nodiscard]] std::vector<std::shared_ptr<AnimationClip>> clipsToExport(ExportClipRange range, const EditorEngine& engine,
                                                                        const Project& project,
                                                                        const ExportClipsContext& clips);
// allScenes: the context's ranges; currentClip: 1 to its length (none below 1).
[[nodiscard]] ExportFrameRanges frameRangesOf(ExportClipRange range, const ExportClipsContext& clips);

struct ClipAtFrame {
    std::shared_ptr<AnimationClip> clip;
    int64_t firstFrame = 1;  // of its range, in the range's timeline
    [[nodiscard]] int64_t localFrame(int64_t absoluteFrame) const { return absoluteFrame - firstFrame + 1; }
};
// The first clip whose range holds the frame (both ends); none when the lists differ in length,
// are empty, or no range holds it.
[[nodiscard]] std::optional<ClipAtFrame> clipForAbsoluteFrame(int64_t frame,
                                                              const std::vector<std::shared_ptr<AnimationClip>>& clips,
                                                              const ExportFrameRanges& ranges);

// Above 1: at most 60; 1 and below, and NaN: 1.
[[nodiscard]] float clampedExportRate(float fps);
// part ÷ whole clamped to 0…1; 0 for a whole that is not positive.
[[nodiscard]] float exportProgressFraction(double part, double whole);

// One video frame of a run: the source frame shown, the frame after it (the end of its sound),
// and its index (presentation time index × 100 in the track's time scale).
struct VideoFrameVisit {
    int64_t frame = 0;
    int64_t nextFrame = 0;
    int64_t index = 0;
    bool operator==(const VideoFrameVisit&) const = default;
};
// Equal clamped rates: every frame from first to max(first, last), one each. Otherwise positions
// from first, step clipFps ÷ exportFps, rounded half away from zero, while the next position stays
// within last; nothing when first > last.
[[nodiscard]] std::vector<VideoFrameVisit> videoFrameVisits(int64_t first, int64_t last, float exportFps, float clipFps);
// The GIF's source frame of each position: first to last at equal clamped rates, else positions
// from first by clipFps ÷ gifFps while within last, rounded half away from zero.
[[nodiscard]] std::vector<int64_t> gifFrameVisits(int64_t first, int64_t last, float gifFps, float clipFps);

}  // namespace pemlark
