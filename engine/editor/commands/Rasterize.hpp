#pragma once
// The rasterizing commands: layers and their effects turned into pixel layers, timeline layers
// turned into frame-by-frame pixels behind a progress screen, and a pixel layer made to tile.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "platform/dispatch/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace pemlark {

// A new pixel layer after every top-level layer of the drawing, selected, whose texture is the
// source pixel layer's passed through the seamless-texture pass when the canvas next renders;
// one step. A missing or non-pixel source, one without texture, or a layer that cannot be
// added changes nothing.
void seamlessRepeatTexture(AnimationEditor& editor, const SeamlessRepeatTextureAction& action);
// Renders the source at the current frame (high anti-aliasing) into a new pixel layer placed
// in groupId (none: the top level of the source's drawing) at insertionIndex, cropped to the
// visible pixels, named, shown, locked and masked as the source. With moveEffects the
// source's effects move over to the new layer; with keepTransform the pixels are taken in
// the source's own space and the new layer takes the source's world placement as its
// transform. Recorded in the caller's open group; none when no layer could be added.
std::shared_ptr<PixelLayer> rasterizeLayerCore(AnimationEditor& editor, BaseLayer& source,
                                               const std::optional<GUID>& groupId,
                                               int64_t insertionIndex, bool moveEffects, bool keepTransform,
                                               const RasterizeRenderStep& render);
// Replaces a layer that is not a pixel layer by a pixel layer drawn from it without its
// effects, which stay live on the new layer; one undo step. A hidden or locked layer shows the
// refusal alert.
void rasterizeLayer(AnimationEditor& editor, const RasterizeLayerAction& action);
// A drawing layer of a drawing-sequence (not audio) layer, not a background, with effects.
[[nodiscard]] bool canRasterizeEffectsOn(const AnimationEditor& editor, const BaseLayer& layer);
// Replaces the layer by a pixel layer with its effects baked in; one undo step.
void rasterizeEffects(AnimationEditor& editor, const GUID& layerId);
// Saves, then rasterizes the layers behind a modal progress screen; returns before the work is
// done. Ignored while another asynchronous edit runs.
void rasterizeAnimationLayersWithProgressScreen(AnimationEditor& editor, const RasterizeAnimationLayersAction& action);
// Turns the layers (groups with what they hold), over their whole frame range, into one new
// frame-by-frame layer of one single-frame drawing per frame, each holding one pixel layer;
// the sources are hidden. One undo step; yields to the main queue after every frame.
dispatch::MainTask rasterizeAnimationLayers(AnimationEditor& editor, std::unordered_set<GUID> layers,
                                            std::shared_ptr<Progress> progress);
// Renders the animation layers (bottom first) at the frame, with their effects, into the empty
// pixel layer, cropped to the visible pixels, recording into the caller's open group when a
// history is given. Nothing visible leaves the layer without texture.
dispatch::MainTask rasterizeFrame(AnimationEditor& editor, int64_t frame, std::vector<GUID> layers,
                                  std::shared_ptr<PixelLayer> pixelLayer,
                                  std::shared_ptr<HistoryManager> history);
// Deletes the content layers of the drawings of the selected animation layers, groups
// entered; the drawings stay, empty.
void clearSelectedAnimationLayers(AnimationEditor& editor);

}  // namespace pemlark
