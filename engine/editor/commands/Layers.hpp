#pragma once
// The layer commands of the animation editor: adding, deleting, moving, duplicating, showing and
// locking layers, their pivots, inserted shapes, and the frame-by-frame layer the drawing tools
// draw on. Each takes the editor first; records in LayerRecords.hpp.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/geometry/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

// A new empty layer of a layer kind on the timeline, in a group or in a drawing, as one undo
// step (nested in an open group). None for an effect kind or a drawing the clip lacks.
std::optional<GUID> addLayer(AnimationEditor& editor, const AddLayerAction& action);
// A content layer in the drawing the selected frame-by-frame layer shows at the current frame,
// that drawing made first when there is none. None when nothing could take the layer.
std::optional<GUID> addLayer(AnimationEditor& editor, const AddLayerInDrawingAction& action);
// Removes the layers with their children, drawings and content, their places in lists and in
// the transform hierarchy, their timeline state and bone bindings, as one undo step. A
// locked layer among them refuses the whole deletion with its alert.
void deleteLayer(AnimationEditor& editor, const DeleteLayerAction& action);
// The delete key: the selected animation layers, or the selected effect or content layers, as
// the preference says.
void quickLayerDelete(AnimationEditor& editor);
// What deleting the layer takes along when it is a frame-by-frame layer: its drawings in the
// clip, and their content layers flattened, groups included.
void collectDeletedDrawings(const AnimationEditor& editor, const BaseLayer& layer, std::vector<GUID>& layers,
                            std::vector<std::shared_ptr<AnimationDrawing>>& drawings);
// Moves the layers, each keeping its place on the canvas (its transform keyframes follow the
// change of its parent), then re-centres the pivots of the groups left and entered; one undo
// step. A locked group left or entered refuses the whole move with the locked-layer alert; a
// missing layer, a camera or background layer sent into a group, or a content layer whose
// drawing is missing refuses it silently.
void moveLayer(AnimationEditor& editor, const MoveLayerAction& action);
// Whether a move may leave or enter the group: none, an id of no layer, the switch that allows
// every edit, or a layer that is not locked; a locked one shows the alert.
bool canMoveLayer(AnimationEditor& editor, const std::optional<GUID>& parent);
// The world matrix of the item's new parent (its group, else the timeline layer showing its
// drawing, else the identity), cached by parent id.
AffineTransform worldPreservingTransform(AnimationEditor& editor, const MoveLayerAction::Item& item,
                                         RenderDataSet& renderData,
                                         std::unordered_map<GUID, AffineTransform>& cache);
// The layer takes the drawing of the group it enters, as an undoable edit.
void setDrawingOfMovedLayer(AnimationEditor& editor, const GUID& layer, const BaseLayer& into);
// Copies the layers with everything inside them (a group's children once, a timeline layer's
// drawings), each copy directly above its source; the last copy is selected. Camera and
// background layers are passed over. One undo step; nothing without a history.
void duplicateLayer(AnimationEditor& editor, const DuplicateLayerAction& action);
// One undoable value edit of the layer's visibility; nothing for a missing layer.
void changeLayerVisibility(AnimationEditor& editor, const ChangeLayerVisibilityAction& action);
// One undoable value edit of each existing layer's lock, in one step.
void changeLayerLock(AnimationEditor& editor, const ChangeLayerLockAction& action);
// Moves the pivot of a transformable layer of the current clip to the centre of its content
// bounds and its position with it, so that nothing moves on the canvas, as an undoable
// transform edit (repeated ones in one open group merge); only when autoUpdatePivot is set and
// no transform channel holds a keyframe. With autoUpdateParentGroups the containing groups
// follow, innermost first. renderData (the current set when null) measures the bounds.
// Whether the layer's pivot moved.
bool autoAdjustPivot(AnimationEditor& editor, const AutoAdjustPivotAction& action, bool autoUpdateParentGroups,
                     RenderDataSet* renderData = nullptr);
// The preset as a new path layer centred in the visible canvas area and sized to 0.4 of its
// smaller side, filled with the primary colour, without a visible stroke: above the selection,
// in a selected drawing's group, or in place of a selected placeholder; inside a new unfolded
// group when the path tool creates vector groups. One undo step. The path layer's id (never a
// group's); none when nothing could take the layer.
std::optional<GUID> insertShape(AnimationEditor& editor, const InsertShapeAction& action);
// A shape layer's fields: the preset's outline fitted into the square of side `side` and
// centred on `centre` (both in the parent's space), its pivot the fitted box's centre, a clear
// stroke 0.04 times the smaller side of `visibleSize` (points) wide, and the fill when given.
void configureShapeLayer(PathLayer& layer, const ShapePreset& preset, const Fill* fill, float side,
                         Float2 centre, Float2 visibleSize);
// Whether the selected timeline layer is an unlocked frame-by-frame layer (not audio) that can
// take a new drawing at the frame: always when existing drawings are ignored, else when no
// drawing covers the frame.
[[nodiscard]] bool selectedAnimationLayerAcceptsDrawing(const AnimationEditor& editor, int64_t frame,
                                                        bool ignoringExistingDrawings);
// A new frame-by-frame layer (or group) above the selected timeline layer, then selected: at the
// top of the parent given, or of the selected group when it is open, else just above the
// reference in its parent. With above given, that layer is the reference, and the new one goes
// just above it in its parent, an open group too. None when the clip has no layers.
std::optional<GUID> addAnimationLayerAboveSelection(AnimationEditor& editor, bool asGroup, const GroupLayer* parent,
                                                    const BaseLayer* above = nullptr);
// A new frame-by-frame layer above the selection unless one that takes drawings is selected.
void ensureDrawingLayerSelected(AnimationEditor& editor);
// Adds a frame-by-frame layer on top and selects it (a measuring aid).
void benchmark_addAnimationLayer(AnimationEditor& editor);

}  // namespace pemlark
