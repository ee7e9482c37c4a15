#pragma once
// How a clip thumbnail's picture is drawn: the pass of the clip at the key's frame through its
// camera, which the refresh renders, and the project's picture drawn at once after a save, so
// that the stored picture shows what the save wrote without waiting for a refresh (a quit from
// the editor cannot wait). Main thread.
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/render/TSSAContext.hpp"
#include "engine/thumbnails/Forward.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class AnimationClip;
class Project;
class RenderDataSet;
class RenderQueue;

// One clip picture: what its passes draw and the picture's size.
struct ClipThumbnailPass {
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<RenderDataSet> set;
    GUID projectId;
    RenderDataServices services;
    AffineTransform projection, view;
    Int2 size;

    // One pass (a ThumbnailManager::ThumbnailRenderPass): the clip drawn as exported; whether it
    // asked for screen-space anti-aliasing.
    bool operator()(RenderQueue& queue, const TSSAContext::RenderIterationData* pass) const;
};

// The key's picture of the clip: the clip's canvas at its thumbnail frame fitted into 600 × 600,
// or a marker's content at its frame (padded, within the canvas) fitted into 200 × 200, through
// the clip's camera, its render data brought up to date. None when the region has no area.
// services reach the project's textures and the engine's clips and render data.
[[nodiscard]] std::optional<ClipThumbnailPass> clipThumbnailPass(const ClipThumbnailHandle& key,
                                                                 std::shared_ptr<AnimationClip> clip,
                                                                 const Project& project, RenderDataServices services,
                                                                 ThumbnailEngine& engine);

// After a save of the open project: when the clip of the key (a clip thumbnail, no marker) is in
// the clip cache and its thumbnail in memory is missing or older than the clip, draws the picture
// now from what is loaded, dated as the clip, and schedules its write (atomic, in place; a save
// waiting for the resource writes waits for it); a picture in memory as new as the clip is only
// written when unsaved. True when a picture was drawn. Blocks on the renderer; a render that
// skipped video frames still loading keeps the picture as it was.
bool drawClipThumbnailAfterSave(ThumbnailManager& manager, const ClipThumbnailHandle& key);

}  // namespace pemlark
