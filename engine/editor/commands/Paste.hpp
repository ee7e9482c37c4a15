#pragma once
// The paste commands: the paste choosing what to paste, and the pastes of keyframes, easing,
// effects, content layers, drawings and animation layers. Each paste duplicates the clipboard's
// copies again (fresh ids, pixel copies sharing the clipboard's textures), so the clipboard stays
// pasteable.
#include "engine/core/Forward.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace image {
struct Image;
}

// The first that can paste, in this order: animation layers, drawings, content layers,
// keyframes matched to the selection (at the frames they were copied from). Effects and an
// easing curve are pasted by their own commands only.
[[nodiscard]] bool canPaste(const AnimationEditor& editor);
void paste(AnimationEditor& editor);
// Copied animation layers alone, with an animation layer selected.
[[nodiscard]] bool canPasteAnimationLayers(const AnimationEditor& editor);
// Right after the selected animation layer (in its group), in clipboard order, with their
// transform links among themselves; the copy of the first is selected. Groups start at the
// current frame when asked. Pasted layers are no fill references. One undo step
// "action.paste_layer".
void pasteAnimationLayers(AnimationEditor& editor, bool retimeGroupsToCurrentFrame);
// Copied drawings alone onto a selected frame-by-frame layer that is not locked and whose
// audio kind matches every copied drawing's.
[[nodiscard]] bool canPasteDrawings(const AnimationEditor& editor);
// After the selected drawing (else at the current frame), keeping the drawings' offsets; rows
// after the first go to the layers below the selected one. Later drawings move back as far as
// the pasted span overlaps them; one that covers the paste frame ends before it. The current
// frame moves to the paste frame. One undo step "action.paste_drawing".
void pasteDrawings(AnimationEditor& editor);
// Copied content layers with no copied drawings or animation layers, else pasteboard images while
// the clipboard holds no copy at all, onto a selected frame-by-frame layer that is not an audio
// layer and not locked.
[[nodiscard]] bool canPasteContentLayers(const AnimationEditor& editor);
// Into the selected content layer's drawing right after it (inside its group), else at the end
// of the selected drawing; pasteboard images become centred pixel layers in the project's
// pixel format, scaled down to fit the canvas. The last pasted layer is selected with the
// transform tool. Pasted layers are no fill references. One undo step "action.paste_layer".
// Pasteboard images of which none gives a layer (another program's PNG past the picture limits,
// or one that does not decode) are refused with an alert that says why (the limits as the import
// words them), and nothing changes, the tool included.
void pasteContentLayers(AnimationEditor& editor);
// A selected frame-by-frame layer that is not an audio layer and not locked.
[[nodiscard]] bool canInsertContentLayers(const AnimationEditor& editor);
// The images (a dropped file's) as content layers the way pasteboard images are pasted, as one
// undo step "action.import"; false, and nothing done, when there is no such layer.
bool insertImages(AnimationEditor& editor, const std::vector<image::Image>& images);
// The copied tracks paired with the leaf channels of the selected timeline rows: a copied
// channel goes to every selected channel equal to it on a layer whose property of that
// channel takes its value kind. With one copied channel and one selected row of one leaf, it
// goes to that row instead (when the row's layer has the copied channel with that value
// kind). None when nothing pairs.
[[nodiscard]] std::optional<CanPasteKeyframesResult> matchKeyframePasteTracks(const AnimationEditor& editor);
[[nodiscard]] bool canPasteKeyframes(const AnimationEditor& editor);
// Writes the matched keyframes as "action.paste_keyframes": without a frame at the local
// frames they were copied from, with one so that the earliest copied keyframe lands on that
// frame of each target layer and the others keep their distances from it.
void pasteKeyframes(AnimationEditor& editor, std::optional<int64_t> atAbsoluteFrame);
[[nodiscard]] bool canPasteEasing(const AnimationEditor& editor);
// Hands the copied easing curve to apply, when there is one; records nothing.
void pasteEasing(const AnimationEditor& editor, const std::function<void(const EasingCurve&)>& apply);
// Copied effects and no copied layers or drawings; a target of the clip that is no effect,
// takes every copied kind and is not locked (nor the animation layer of its drawing).
[[nodiscard]] bool canPasteEffects(const AnimationEditor& editor, const GUID& targetLayerId);
// Fresh copies of the copied effects attached to the target as "action.paste_effect": after
// its effect at aboveIndex, else last; the last pasted becomes the selected effect.
void pasteEffects(AnimationEditor& editor, const GUID& targetLayerId, std::optional<int64_t> aboveIndex);
// Each pasted pixel layer of the current clip whose content reaches past the clip's right or
// bottom edge moves into a new clip just large enough for it, shown by a symbol layer in its
// place with its transform, transform keyframes and name; one nested level of the open group.
void wrapOversizedPixelLayersInSymbols(AnimationEditor& editor, const LayerStorage& layers);
// The edit of a new clip that takes the pixel layer: a drawing on frame 1 of the clip's
// frame-by-frame layer holding it, with the identity transform (pivot at the origin, updated
// automatically) and no transform keyframes; everything recorded into edit, the layer as a
// transfer.
void moveLayerIntoNewClipBody(StandardAnimationLayer& sequence, AnimationClip& clip, GenericEdit& edit,
                              const std::shared_ptr<PixelLayer>& layer);

}  // namespace pemlark
