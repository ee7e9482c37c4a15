#pragma once
// Conversions between vector forms: a vector layer into a group of path layers and back, whether a
// group can become one vector layer, and a drawing's content layers made animation layers.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

// Whether a group's children, looked up in the current clip, can merge into one vector layer:
// every one is a vector layer, a placeholder, or a path layer with nothing the shapes of a
// vector layer cannot hold (keyframes, opacity below 1, a blend mode other than normal or
// passthrough, effects, a rounded corner, clipping, a trim). The first failing child decides;
// no children qualify.
[[nodiscard]] bool canConvertToVectorShapes(const AnimationEditor& editor, const std::vector<GUID>& children);
// The conditions of isMergeableVectorGroup (Merge.hpp; effects only when not ignored) with every child able to become
// shapes of one vector layer.
[[nodiscard]] bool canConvertToVectorLayer(const AnimationEditor& editor, const GroupLayer& vectorGroup,
                                           bool ignoringEffects);

// The vector layer becomes a collapsed group of path layers, one per shape in the shape order,
// at its place in its drawing, with its settings (a normal blend becomes passthrough) and
// effects; one step "action.create_vector_group". The drawing's animation layer is selected
// and the playhead moved into the drawing meanwhile; both are put back afterwards.
void convertToVectorGroup(AnimationEditor& editor, const VectorLayer& vectorLayer);
// The group becomes one vector layer at its place, with its settings and effects, holding its
// children's shapes as they appear; one step "action.create_vector_layer". The selected
// animation layer must show the group's drawing at the current frame. A hidden group's
// children are merged as if it were shown (the new layer stays hidden).
void convertToVectorLayer(AnimationEditor& editor, const GroupLayer& vectorGroup);
// Whether converting the group loses nothing: opacity 1 without opacity keyframes, a normal or
// passthrough blend, no clipping, children that canConvertToVectorShapes takes and that are
// all shown. The group's own effects move to the new layer and do not count.
[[nodiscard]] bool canConvertToVectorLayer(const AnimationEditor& editor, const GroupLayer& vectorGroup);
void convertToVectorLayerIfPossible(AnimationEditor& editor, const GroupLayer& vectorGroup);

// Each content layer of the drawing gets an animation layer of its own right above the
// drawing's layer, in the drawing's order: a content group a timeline group holding its
// children converted in turn, any other layer a frame-by-frame layer with one drawing over
// the same frames holding it. The layer settings (name, visibility, lock, masks, fill
// reference, blend mode, effects) move to the new layer and the content layer is reset; the
// emptied drawing goes, the later drawings keeping their frames. One step
// "action.convert_drawing_to_animation_layers"; nothing for a drawing with a single layer (or
// an empty group), the locked layer's alert for a locked one.
void convertDrawingToAnimationLayers(AnimationEditor& editor, const GUID& drawingId);
// What passes from a content layer to its animation layer: name, visibility, lock, masking,
// fill reference, and a copy of the keyframes. Nothing is recorded.
void copyConvertedBaseProperties(const BaseLayer& from, BaseLayer& to);
// The configuration of a new timeline group for the content group: the base properties and
// the group settings, not the children.
std::function<void(BaseLayer&)> convertedGroupConfiguration(std::shared_ptr<GroupLayer> source);
// The configuration of a new frame-by-frame layer for the content layer: the base properties
// without keyframes, the content's blend mode when it has one (else passthrough stays), and
// the drawing as its only drawing.
std::function<void(BaseLayer&)> convertedDrawingLayerConfiguration(std::shared_ptr<BaseLayer> source,
                                                                   std::shared_ptr<AnimationDrawing> drawing);
// Writes the blend mode of a kind that has one; nothing for the others.
void blendModeEditSetter(BaseLayer& layer, BlendMode mode);

}  // namespace pemlark
