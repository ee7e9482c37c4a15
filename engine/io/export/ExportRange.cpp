/*
 * Turns an export range into clips and frame ranges, and a pair of frame rates into the source
 * frames to visit. The clip list and the range list are parallel, matched by index when an
 * absolute frame is looked up. The visit functions clamp both rates first and then walk the source
 * timeline in steps of clip rate over export rate.
 */
#include "engine/io/export/ExportRange.hpp"

#include "engine/editor/EditorEngine.hpp"
#include "engine/io/export/Exporter.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

std::vector<std::shared_ptr<AnimationClip>> clipsToExport(ExportClipRange range, const EditorEngine& engine,
                                                          const Project& project, const ExportClipsContext& clips) {
    std::vector<std::shared_ptr<AnimationClip>> out;
    AnimationClipManager& manager = *engine.animationClips();
    if (range == ExportClipRange::currentClip) {
        if (clips.lengthOfCurrentClip < 1) return out;
        if (auto clip = manager.get(clips.currentClipHandle, project.id())) out.push_back(std::move(clip));
        return out;
    }
    // A skipped scene makes this list shorter than the context's ranges, which
    // clipForAbsoluteFrame then refuses.
    for (const AnimationClipHandle& scene : project.scenes())
        if (auto clip = manager.get(scene, project.id())) out.push_back(std::move(clip));
    return out;
}

ExportFrameRanges frameRangesOf(ExportClipRange range, const ExportClipsContext& clips) {
    if (range == ExportClipRange::allScenes) return clips.absoluteFrameRangesOfAllScenes;
    if (clips.lengthOfCurrentClip < 1) return {};
    return {{1, clips.lengthOfCurrentClip}};
}

// With ranges 1–10 and 11–30, frame 15 gives the second clip with firstFrame 11, so its localFrame
// is 5.
std::optional<ClipAtFrame> clipForAbsoluteFrame(int64_t frame, const std::vector<std::shared_ptr<AnimationClip>>& clips,
                                                const ExportFrameRanges& ranges) {
    // Lists of unequal length can't be paired by index without putting frames on the wrong clip.
    if (clips.size() != ranges.size() || clips.empty()) return std::nullopt;
    for (size_t i = 0; i < ranges.size(); ++i)
        if (frame >= ranges[i].first && frame <= ranges[i].second) return ClipAtFrame{clips[i], ranges[i].first};
    return std::nullopt;
}

// The result is at least 1, so the visit functions can divide by it.
float clampedExportRate(float fps) { return fps > 1 ? std::min(fps, 60.0f) : 1.0f; }

float exportProgressFraction(double part, double whole) {
    // Written as a negation so that a NaN whole also gives 0.
    if (!(whole > 0)) return 0;
    const double fraction = part / whole;
    return std::isnan(fraction) ? 0.0f : float(std::clamp(fraction, 0.0, 1.0));
}

// From 1 to 5 at 12 fps out of a 24 fps clip the step is 2 and the visits are 1, 3 and 5. From 1
// to 2 at 60 fps the step is 0.4 and the frames are 1, 1 and 2; nextFrame may then equal frame.
// The last nextFrame can lie past last.
std::vector<VideoFrameVisit> videoFrameVisits(int64_t first, int64_t last, float exportFps, float clipFps) {
    const float exportRate = clampedExportRate(exportFps), clipRate = clampedExportRate(clipFps);
    std::vector<VideoFrameVisit> visits;
    if (exportRate == clipRate) {
        for (int64_t frame = first; frame <= std::max(first, last); ++frame)
            visits.push_back({frame, frame + 1, frame - first});
        return visits;
    }
    const double step = double(clipRate) / double(exportRate);
    if (!(step > 0) || first > last) return visits;
    double position = double(first);
    for (int64_t k = 0;; ++k) {
        visits.push_back({int64_t(std::round(position)), int64_t(std::round(position + step)), k});
        if (!(position + step <= double(last))) break;
        position += step;
    }
    return visits;
}

// At 10 fps from a 24 fps clip the step is 2.4, so 1 to 8 gives positions 1, 3.4 and 5.8, hence
// frames 1, 3 and 6. Unlike videoFrameVisits, a reversed range is empty at equal rates too.
std::vector<int64_t> gifFrameVisits(int64_t first, int64_t last, float gifFps, float clipFps) {
    const float gifRate = clampedExportRate(gifFps), clipRate = clampedExportRate(clipFps);
    std::vector<int64_t> visits;
    if (gifRate == clipRate) {
        for (int64_t frame = first; frame <= last; ++frame) visits.push_back(frame);
        return visits;
    }
    const double step = double(clipRate) / double(gifRate);
    for (double position = double(first); position <= double(last); position += step)
        visits.push_back(int64_t(std::round(position)));
    return visits;
}

}  // namespace pemlark
