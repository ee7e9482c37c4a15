#pragma once
// Refused edits: whether a layer is locked or hidden for an edit, and the alert that says so and
// offers to unlock or show it.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/LayerType.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace pemlark {

// Why an edit of a layer is refused.
struct DisallowedLayerEditInfo {
    enum class LayerKind : int64_t { animationLayer = 0, contentLayer = 1 };
    enum class Reason : int64_t { locked = 0, hidden = 1 };

    LayerKind kind = LayerKind::animationLayer;
    Reason reason = Reason::locked;
    GUID id;
    LayerType type = LayerType::standard;

    bool operator==(const DisallowedLayerEditInfo&) const = default;
};
// Why the animation layer, the drawing layer (a content layer of the drawing) or the layer they
// stand for may not be edited now (locked, or hidden when checkHidden): none when it may.
[[nodiscard]] std::optional<DisallowedLayerEditInfo> disallowedEditInfo(const AnimationEditor& editor,
                                                                        const std::optional<GUID>& animationLayer,
                                                                        const std::optional<GUID>& drawingLayer,
                                                                        bool checkHidden);
// The alert of a refusal, whose action unlocks or shows the layer as one undoable step.
void showDisallowedLayerEditAlert(AnimationEditor& editor, const DisallowedLayerEditInfo& info);

// The one check every door of a timeline command reaches before anything changes: whether each
// listed layer may be edited (always, when the editor allows all edits); the first refusal's
// alert is shown. Layers the clip does not hold pass.
// Timeline layers (frame-by-frame layers and groups); hidden ones refuse only when checkHidden.
[[nodiscard]] bool timelineLayersAllowEdit(AnimationEditor& editor, std::span<const GUID> layers,
                                           bool checkHidden = true);
// Layers whose keyframes change, each with the animation layer of the drawing it lies in.
[[nodiscard]] bool keyframeLayersAllowEdit(AnimationEditor& editor, std::span<const GUID> layers);

}  // namespace pemlark
