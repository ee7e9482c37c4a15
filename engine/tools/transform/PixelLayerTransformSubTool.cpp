// The pixel sub-tool's temporary state: the gizmo's answers, each step recorded as a temporary
// undo record, flips, undo of steps, and the gizmo attached while it runs.
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/tools/transform/TemporaryPixelLayerTransformEdit.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <algorithm>

namespace pemlark {

// The warp starts as a grid at rest rather than an empty one, so the gizmo and the recorded steps
// have a full set of points from the beginning.
PixelLayerTransformSubTool::PixelLayerTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo)
    : mTransformTool(std::move(transformTool)), mControlsGizmo(controlsGizmo), mWarpOffsets(restWarpGrid()) {}

// Zero offsets, and an empty grid too, count as no warp. The comparison is exact, so a single grid
// point off by a fraction already selects the bent drawing path.
bool PixelLayerTransformSubTool::hasWarpOrPerspective() const {
    return std::any_of(mWarpOffsets.offsets.begin(), mWarpOffsets.offsets.end(),
                       [](Float2 o) { return o.x != 0 || o.y != 0; }) ||
           mPerspectiveOffsets != PerspectiveTransformOffsets{};
}

// endEditing commits only when this is false, so entering and leaving the tool without a change
// leaves the texture alone.
bool PixelLayerTransformSubTool::isIdentity() const {
    return mTemporaryTransform == Transform::identity && !hasWarpOrPerspective();
}

bool PixelLayerTransformSubTool::isMovingSelection() const {
    const std::shared_ptr<TransformTool> t = tool();
    return t && mLayerId && mSelectionMaskTexture && pemlark::selection(t->editor()) && !isIdentity();
}

// Gives the move up without a commit and without recording a step. The lift stays, so the same
// selection can be moved again.
void PixelLayerTransformSubTool::dropMove() {
    resetTemporaryState();
    requestFullRender();
}

// Looked up by id on each call rather than kept, so a layer that was deleted or is not a pixel
// layer gives null, which callers must check.
std::shared_ptr<PixelLayer> PixelLayerTransformSubTool::layer() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !mLayerId) return nullptr;
    return layerAs<PixelLayer>(t->editor().layerResolver()->getLayer(*mLayerId));
}

// An override, when set, wins over the animation editor's current data. The result may be null and
// is not owned.
RenderDataSet* PixelLayerTransformSubTool::renderData() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (renderDataOverride) return updatedRenderDataOverride(renderDataOverride, t ? &t->editor() : nullptr);
    const std::shared_ptr<AnimationEditor> ae = t ? t->editor().animationEditor() : nullptr;
    return ae ? &ae->currentRenderData() : nullptr;
}

AffineTransform PixelLayerTransformSubTool::layerWorld() const {
    const std::shared_ptr<PixelLayer> l = layer();
    RenderDataSet* data = renderData();
    if (!l || !data) return AffineTransform::identity;
    return l->getLocalToWorld(*data);
}

// The pivot is updated last, when the transform and offsets are back at rest.
void PixelLayerTransformSubTool::resetTemporaryState() {
    mTemporaryTransform = Transform::identity;
    mPerspectiveOffsets = {};
    mWarpOffsets = restWarpGrid();
    if (const std::shared_ptr<TransformTool> t = tool()) t->updateTemporaryRelativePivot();
}

// The id is set first because the methods that act on the layer resolve it through the id. The
// selection is not lifted here; refresh does that.
void PixelLayerTransformSubTool::startEditing(BaseLayer& layer) {
    mLayerId = layer.id();
    resetTemporaryState();
}

void PixelLayerTransformSubTool::requestFullRender(bool resetAA) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    if (const std::shared_ptr<Canvas>& canvas = t->editor().canvas()) canvas->setNeedsRender(std::nullopt, true, resetAA);
}

// Call it after the members have changed: the new values are read from them and only the old ones
// are passed in. For a part that did not change the caller passes the current value, so old and
// new agree in the record.
void PixelLayerTransformSubTool::addTemporaryEdit(const Transform& oldTransform,
                                                  const PerspectiveTransformOffsets& oldPerspective,
                                                  const WarpTransformOffsets& oldWarp) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !mLayerId) return;
    if (const std::shared_ptr<HistoryManager> history = t->editor().history()) {
        history->addAction(std::make_shared<TemporaryPixelLayerTransformEdit>(
            *mLayerId, oldTransform, mTemporaryTransform, oldPerspective, mPerspectiveOffsets, oldWarp, mWarpOffsets));
        // Set only when a step really reached the history.
        t->wereTemporaryActionsAddedSinceToolEnter = true;
    }
}

// The input state is ignored, so each report of a drag becomes a step of its own. The old
// transform is copied before the assignment, as the record needs both.
void PixelLayerTransformSubTool::setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState>) {
    if (!mLayerId) return;
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<HistoryManager> history = t ? t->editor().history() : nullptr;
    if (history) history->beginEdits();
    const Transform old = mTemporaryTransform;
    mTemporaryTransform = transform;
    requestFullRender();
    addTemporaryEdit(old, mPerspectiveOffsets, mWarpOffsets);
    if (history) history->endEdits();
}

// Each report builds on the transform the previous one left, not on the one at the start of the
// drag.
void PixelLayerTransformSubTool::applyTransformChange(const ContinuousValue<TransformChange>& change) {
    const Transform next = mTemporaryTransform.applying(change.currentValue);
    setTemporaryTransform(next, change.state);
}

void PixelLayerTransformSubTool::applyPerspectiveOffsets(const ContinuousValue<PerspectiveTransformOffsets>& offsets) {
    const PerspectiveTransformOffsets old = mPerspectiveOffsets;
    // Invalid corners are not taken over; the last valid ones stay in use for drawing and for the
    // commit.
    if (offsets.currentValue.isValid()) mPerspectiveOffsets = offsets.currentValue;
    requestFullRender();
    if (!mLayerId) return;
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<HistoryManager> history = t ? t->editor().history() : nullptr;
    if (history) history->beginEdits();
    addTemporaryEdit(mTemporaryTransform, old, mWarpOffsets);
    if (history) history->endEdits();
}

void PixelLayerTransformSubTool::applyWarpOffsets(const ContinuousValue<WarpTransformOffsets>& offsets) {
    // Copied before the assignment; addTemporaryEdit reads the new grid from the member.
    const WarpTransformOffsets old = mWarpOffsets;
    mWarpOffsets = offsets.currentValue;
    requestFullRender();
    if (mLayerId) addTemporaryEdit(mTemporaryTransform, mPerspectiveOffsets, old);
}

void PixelLayerTransformSubTool::flip(Float2 scale) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    // Flips about the tool's temporary pivot, which may be unset. The refresh that follows lets
    // the gizmo show the result.
    flipTemporaryTransform(*this, t->temporaryRelativePivot, scale);
    t->editor().setNeedsRefresh(RefreshFlags::changeToolState);
}

// Writes a recorded state back as it is. Unlike the apply methods it adds no history step, so
// restoring a state does not itself become something to undo, and it requests no render.
void PixelLayerTransformSubTool::applyTemporaryTransformState(const GUID&, const Transform& transform,
                                                              const PerspectiveTransformOffsets& perspectiveOffsets,
                                                              const WarpTransformOffsets& warpOffsets) {
    mTemporaryTransform = transform;
    mPerspectiveOffsets = perspectiveOffsets;
    mWarpOffsets = warpOffsets;
}

void PixelLayerTransformSubTool::refresh(RefreshFlags flags) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<PixelLayer> l = layer();
    if (!t || !l) return;
    Editor& ed = t->editor();
    if (flags.contains(RefreshFlags::changeFrame | RefreshFlags::undoOrRedo | RefreshFlags::changeToolState) &&
        mControlsGizmo && t->transformGizmo() && ed.canvas()) {
        const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
        // The gizmo is added only while it is in no view, so repeated refreshes do not add it
        // twice. The delegate is set before the gizmo's refresh, which then reads this sub-tool's
        // answers.
        if (!gizmo->superview()) {
            gizmo->setCanvas(ed.canvas());
            ed.canvas()->addGizmo(gizmo, false);
        }
        gizmo->setDelegate(shared_from_this());
        gizmo->refresh();
    }
    // The lift follows the selection and the layer's pixels.
    if (mSelectionMaskTexture &&
        (!pemlark::selection(ed) || flags.contains(RefreshFlags::changeSelectionArea) ||
         !mSelectionMaskTextureLayerContentMark || l->contentMark() != *mSelectionMaskTextureLayerContentMark))
        releaseSelectionLift();
    // A lift released just above is rebuilt in the same pass, because its mask is now missing. The
    // early return is enough, as buildSelectionLift refreshes the gizmo itself.
    if (pemlark::selection(ed) && ed.animationEditor() && !mSelectionMaskTexture)
        if (const std::optional<SharedTexture> texture = l->getTexture(*ed.projectResources())) {
            buildSelectionLift(*l, *texture);
            return;
        }
    // Reached when no lift was built, for example after the selection was cleared: the gizmo goes
    // back to the whole content area.
    if (flags.contains(RefreshFlags::changeSelectionArea) && t->transformGizmo()) t->transformGizmo()->refresh();
}

// The edited layer is listed even while nothing has moved. With no edited layer the set is empty,
// not absent.
std::optional<std::unordered_set<GUID>> PixelLayerTransformSubTool::getLayersForRenderOverride() const {
    if (!mLayerId) return std::unordered_set<GUID>{};
    return std::unordered_set<GUID>{*mLayerId};
}

std::unordered_set<GUID> PixelLayerTransformSubTool::getTransformedLayerIds() const {
    if (!mLayerId) return {};
    return {*mLayerId};
}

// Gives the layer's own matrix to the world, because the content bounds and the temporary
// transform are both in layer pixels.
AffineTransform PixelLayerTransformSubTool::getLayerParentToWorld() {
    if (!tool() || !mLayerId) return AffineTransform::identity;
    return layerWorld();
}

// The bounds come without the temporary transform. A selection that covers no pixels gives a box
// of zero size; a missing layer or texture gives an empty one.
Rect PixelLayerTransformSubTool::getContentBounds() {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<PixelLayer> l = layer();
    if (!t || !l) return Rect();
    if (mSelectionBounds && pemlark::selection(t->editor())) return Rect(*mSelectionBounds);
    const std::optional<SharedTexture> texture = l->getTexture(*t->editor().projectResources());
    return texture ? Rect(texture->contentArea) : Rect();
}

std::optional<Float2> PixelLayerTransformSubTool::getTemporaryRelativePivot() {
    const std::shared_ptr<TransformTool> t = tool();
    return t ? t->temporaryRelativePivot : std::nullopt;
}

ScalingMode PixelLayerTransformSubTool::getScalingMode() {
    const std::shared_ptr<TransformTool> t = tool();
    return t ? t->scalingMode : ScalingMode::uniform;
}

// Leaves the gizmo alone when this sub-tool does not control it or it is in no view. The delegate
// is cleared after the removal, and refresh sets it again when the gizmo is next attached.
void PixelLayerTransformSubTool::detachGizmo() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!mControlsGizmo || !t) return;
    const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
    if (!gizmo || !gizmo->superview()) return;
    if (const std::shared_ptr<Canvas> canvas = gizmo->canvas()) canvas->removeGizmo(*gizmo);
    else gizmo->removeFromSuperview();
    gizmo->setDelegate({});
}

// The order matters: commit finds the layer by its id, reads the temporary transform and offsets,
// and draws from the lifted textures, so all three are cleared only after it. The named edit is
// opened before the commit and closed last, so the texture record falls inside it.
void PixelLayerTransformSubTool::endEditing() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !t->editor().animationEditor()) return;
    const std::shared_ptr<HistoryManager> history = t->editor().history();
    if (history) {
        history->beginEdits();
        history->setEditName(TemporaryPixelLayerTransformEdit::LOCALIZATION_KEY);
    }
    if (!isIdentity()) commit();
    mLayerId.reset();
    resetTemporaryState();
    releaseSelectionLift();
    detachGizmo();
    if (history) history->endEdits();
}

}  // namespace pemlark
