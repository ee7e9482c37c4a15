// The transformable-layer sub-tool's motion path: the "pos" channel read as a path, the dots of
// its tweened positions, its keyframes as path handles that are dragged, tapped and deleted.
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/tools/AnimationEditorSnapping.hpp"
#include "engine/tools/transform/MultiLayerTransformSubTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// The pointer aims into the layer's own keyframe data, so use it within the call and do not keep
// it across an edit that replaces the keyframes. Callers must test for null, as for a layer
// without keyframes.
const KeyframeChannelData* positionChannel(const BaseLayer& layer) {
    return layer.keyframes ? layer.keyframes->get(KeyframeChannel::channel("pos")) : nullptr;
}

}  // namespace

// Refuses while the several-layers sub-tool is current, and below two position keyframes, since a
// single one has no segment to draw. The user's own setting is asked last.
bool TransformableLayerTransformSubTool::shouldShowMotionPath() const {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return false;
    if (t->currentSubTool() && t->currentSubTool()->type() == TransformSubToolType::multiLayer) return false;
    const std::shared_ptr<BaseLayer> l = layer();
    const KeyframeChannelData* channel = l ? positionChannel(*l) : nullptr;
    if (!channel || channel->count() < 2) return false;
    return t->state().showMotionPath;
}

// Rebuilds the copies that the gizmo callbacks work from. Point i of the single open subpath is
// the keyframe at frames[i]; isControlPointInteractive and updateControlPoint turn a handle's
// index into a frame on that basis, so both must be filled from the same channel together. Without
// a channel or readable points the earlier copies stay as they were.
void TransformableLayerTransformSubTool::updateMotionPathControlPoints() {
    const std::shared_ptr<BaseLayer> l = layer();
    const KeyframeChannelData* channel = l ? positionChannel(*l) : nullptr;
    if (!channel) return;
    const std::vector<PathControlPoint>* points = channel->values.as<PathControlPoint>();
    if (!points) return;
    MotionPathControlPoints& m = mMotionPathControlPoints;
    m.frames = channel->localFrames;
    m.path = Path{};
    m.path.subpaths.push_back({*points, false});
    m.allPositions.clear();
    if (m.frames.empty()) return;
    // Both ends count: keyframes at frames 3 and 7 give up to five dots, for 3, 4, 5, 6 and 7. A
    // frame without a tweened position adds none, so an index into allPositions is not a frame
    // offset.
    for (int64_t f = m.frames.front(); f <= m.frames.back(); ++f)
        if (const std::optional<PathControlPoint> p = KeyframeData::getTweenedPositionKeyframe(*channel, f))
            m.allPositions.push_back(p->position);
}

// Can be called on each refresh: a gizmo is made once, kept after hideMotionPath, and added to the
// canvas only while it has no superview, so repeated calls do not add it twice. This object is the
// delegate of both gizmos.
void TransformableLayerTransformSubTool::showMotionPath() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return;
    Editor& ed = t->editor();
    const std::shared_ptr<Canvas>& canvas = ed.canvas();
    if (!canvas) return;
    if (!mMotionPathGizmo || !mMotionPathGizmo->superview()) {
        if (!mMotionPathGizmo) mMotionPathGizmo = std::make_shared<MotionPathGizmo>();
        mMotionPathGizmo->setCanvas(canvas);
        mMotionPathGizmo->setDelegate(std::static_pointer_cast<MotionPathGizmoDelegate>(shared_from_this()));
        canvas->addGizmo(mMotionPathGizmo, false);
    }
    if (!mMotionPathKeyframesGizmo || !mMotionPathKeyframesGizmo->superview()) {
        if (!mMotionPathKeyframesGizmo) mMotionPathKeyframesGizmo = PathGizmo::make(ed.history(), {});
        mMotionPathKeyframesGizmo->canvas = canvas;
        mMotionPathKeyframesGizmo->delegate = std::static_pointer_cast<PathGizmoDelegate>(shared_from_this());
        canvas->addGizmo(mMotionPathKeyframesGizmo, false);
    }
    // The copies are brought up to date before either gizmo refreshes, so that what they ask this
    // delegate for belongs to the present keyframes.
    updateMotionPathControlPoints();
    mMotionPathKeyframesGizmo->refresh();
    mMotionPathGizmo->refresh();
    // The path and its handles lie above the transform gizmo.
    const std::shared_ptr<TransformGizmo>& gizmo = t->transformGizmo();
    const std::shared_ptr<ui::View> view = mMotionPathGizmo->superview();
    // Stacking order can be compared only between views with the same superview.
    if (!gizmo || !view || gizmo->superview() != view) return;
    const auto& subviews = view->subviews();
    const auto path = std::find(subviews.begin(), subviews.end(), std::static_pointer_cast<ui::View>(mMotionPathGizmo));
    const auto box = std::find(subviews.begin(), subviews.end(), std::static_pointer_cast<ui::View>(gizmo));
    // Later subviews lie on top, so a path found before the box is covered by it. With the order
    // other, path, box, the box goes to the back and the result is box, other, path. The iterators
    // are not used after this call, which reorders the list.
    if (path < box) view->sendSubviewToBack(*gizmo);
}

// Takes both gizmos off the canvas but keeps the objects for the next showMotionPath. One that is
// already detached is skipped, so calling this on each refresh without a path asks for no render.
// If the tool or canvas is gone, the view is still removed from its superview.
void TransformableLayerTransformSubTool::hideMotionPath() {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<Canvas> canvas = t ? t->editor().canvas() : nullptr;
    const auto detach = [&](ui::View* gizmo) {
        if (!gizmo || !gizmo->superview()) return;
        if (canvas) {
            canvas->removeGizmo(*gizmo);
            canvas->setNeedsRender(std::nullopt, true, true);
        } else {
            gizmo->removeFromSuperview();
        }
    };
    detach(mMotionPathKeyframesGizmo.get());
    detach(mMotionPathGizmo.get());
}

std::shared_ptr<ui::ViewController> TransformableLayerTransformSubTool::getViewController() {
    return getPresentingViewController();
}

// Collects the snapping targets for a drag of the path's handles, in screen space; null when
// snapping is off. The keyframe points come from the last updateMotionPathControlPoints, and the
// layer and canvas edges are added when there is an animation editor.
std::shared_ptr<SnappingContext> TransformableLayerTransformSubTool::createSnappingContext() {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t || !snappingEnabled(t->editor())) return nullptr;
    Editor& ed = t->editor();
    auto context = std::make_shared<SnappingContext>();
    if (const std::shared_ptr<Canvas>& canvas = ed.canvas()) {
        // Read from right to left: keyframe positions are in the layer's parent space, go to
        // world, then to canvas, then to screen.
        const AffineTransform toScreen = canvas->canvasToScreen() * canvas->worldToCanvas() * getLayerParentToWorld();
        const Int2 size = canvas->size();
        for (const Path::Subpath& subpath : mMotionPathControlPoints.path.subpaths)
            for (const PathControlPoint& point : subpath.controlPoints) {
                const Float2 p = toScreen * point.position;
                // Points outside the view are left out, so that a drag is not pulled to something
                // the user cannot see. On an 800 by 600 canvas a point at (810, 300) is skipped,
                // while (800, 300) on the edge still counts.
                if (p.x < 0 || p.y < 0 || p.x > float(size.x) || p.y > float(size.y)) continue;
                context->snappingPoints.push_back(p);
                // The separate x and y values let a drag line up with this point on one axis
                // alone, besides landing on the point itself.
                context->snapValuesX.push_back(p.x);
                context->snapValuesY.push_back(p.y);
            }
    }
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor()) {
        AnimationEditorSnapping snapping(*ae);
        context->addLayerAndCanvasEdges(snapping, {});
    }
    return context;
}

GizmoHandleImageKey TransformableLayerTransformSubTool::getControlPointAtlasKey(const PathGizmo&) {
    return GizmoHandleImageKey::motionPathControlHandle;
}

// Handles before the last are interactive at any time; the last one only while the current frame
// has not passed it. With keyframes at 0, 10 and 20, handles 0 and 1 respond at frame 25 but
// handle 2 does not; at frame 20 all three do.
bool TransformableLayerTransformSubTool::isControlPointInteractive(int64_t, int64_t pointIndex) {
    const std::shared_ptr<TransformTool> t = tool();
    if (!t) return false;
    const auto n = int64_t(mMotionPathControlPoints.frames.size());
    if (pointIndex >= 0 && pointIndex < n - 1) return true;
    // The test for zero matters: with no keyframes n - 1 is -1, which an index of -1 would match,
    // and back() on the empty list below would be undefined.
    if (pointIndex != n - 1 || n == 0) return false;
    const std::shared_ptr<AnimationEditor> ae = t->editor().animationEditor();
    const int64_t current = ae ? ae->currentLocalFrame().value_or(0) : 0;
    return mMotionPathControlPoints.frames.back() >= current;
}

// Writes to the frame of the dragged keyframe, not to the current frame, so a handle can be moved
// without leaving the frame being viewed. The position goes in both whole and by axis, together
// with its two curve controls.
void TransformableLayerTransformSubTool::updateControlPoint(ContinuousInputState state, int64_t, int64_t pointIndex,
                                                            Float2 position, Float2 inControl, Float2 outControl) {
    if (pointIndex < 0 || pointIndex >= int64_t(mMotionPathControlPoints.frames.size())) return;
    TransformChange change;
    change.newPosition = position;
    change.newPositionX = position.x;
    change.newPositionY = position.y;
    change.newPositionInOutControls = TransformChange::InOutControls{inControl, outControl};
    applyTransformEdit(change, mMotionPathControlPoints.frames[size_t(pointIndex)], std::nullopt, std::nullopt, state);
}

// Deletes the position keyframe and the rotation and scale keyframes that share its frame, as one
// undo step. The index is checked against the live channel here, not against the copies made for
// the gizmo.
void TransformableLayerTransformSubTool::deleteControlPoint(int64_t subpathIndex, int64_t pointIndex) {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<BaseLayer> l = layer();
    if (!t || !l || subpathIndex != 0 || pointIndex < 0) return;
    const KeyframeChannelData* position = positionChannel(*l);
    if (!position || pointIndex >= position->count()) return;
    Editor& ed = t->editor();
    const std::shared_ptr<HistoryManager> history = ed.history();
    // Each beginEdits needs its endEdits, so no return may be added between the two. Without a
    // history the deletion still happens, only ungrouped.
    if (history) {
        history->beginEdits();
        history->setEditName("action.delete_keyframe");
    }
    // The frame must be read before the removal shifts the indices; it is also what links the
    // channels, since the same keyframe can have a different index in each.
    const int64_t frame = position->localFrames[size_t(pointIndex)];
    // The changes are made on a copy and written back through one edit, so that the history sees
    // the whole property change at once.
    KeyframeData keyframes = *l->keyframes;
    keyframes.data[KeyframeChannel::channel("pos")].removeKeyframe(pointIndex);
    for (const char* name : {"rot", "sX", "sY"}) {
        const auto it = keyframes.data.find(KeyframeChannel::channel(name));
        if (it == keyframes.data.end()) continue;
        const std::vector<int64_t>& frames = it->second.localFrames;
        // The search relies on ascending frames. For rotation keyframes at 0, 5 and 12, frame 5
        // gives index 1 and is removed; frame 6 lands on 12, fails the equality test and leaves
        // the channel alone.
        const auto at = std::lower_bound(frames.begin(), frames.end(), frame);
        if (at != frames.end() && *at == frame) it->second.removeKeyframe(at - frames.begin());
    }
    (void)edit(ed, std::string_view{}, *l, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(keyframes)));
    if (history) history->endEdits();
}

// The tapped point replaces any earlier selection. The handle's id serves as the point index, and
// the subpath is 0 because the motion path has just one.
bool TransformableLayerTransformSubTool::didTapControlPoint(GizmoHandle& handle) {
    mSelectedMotionPathControlPointIndices = {Path::ControlPointIndex{0, handle.id}};
    if (const std::shared_ptr<TransformTool> t = tool())
        if (const std::shared_ptr<Canvas>& canvas = t->editor().canvas()) canvas->setNeedsRender(std::nullopt, true, true);
    return false;
}

}  // namespace pemlark
