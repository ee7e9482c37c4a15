// The vector smudge: while a smudge stroke is drawn on vector content, the control points within
// the brush's reach of its newest mark are pushed along the stroke's movement, falling off with
// the distance, and their handles keep their mirrored or aligned relation.
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"

#include "engine/brush/SingleBrushContext.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool+Private.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Pushes path control points along the brush's movement, in the space of the layer that holds
// them. smudgeVectors turns the newest stretch of the stroke, and of its symmetry copies, into
// pairs of world positions and passes them to smudgeTarget with the layers to change. There each
// pair becomes a set of parameters in layer space, and smudge applies it to one point at a time. A
// vector layer is written back as one edit of its shapes, a path layer as keyframe edits of the
// points that changed. mLastVectorSmudgeStrokeIndex carries the progress from call to call, so a
// stretch of stroke is not pushed twice.
enum class HandleRelation : uint8_t { free, aligned, mirrored };

// Compares the incoming handle with the reversed outgoing one. Directions within 0.05 radians
// count as aligned, and lengths that then differ by less than 1% of the longer count as mirrored.
// For in (-10, 0), an out of (10.05, 0) is mirrored, since 0.05 < 0.1005, while (12, 0) is just
// aligned. A zero-length handle has no direction, so the pair is free.
HandleRelation relationOf(Float2 in, Float2 out) {
    const float li = length(in), lo = length(out);
    if (li == 0 || lo == 0) return HandleRelation::free;
    // Rounding can carry the quotient slightly past 1, where acos gives NaN; the clamp keeps it in
    // range.
    const float cosine = std::clamp(dot(in, -out) / (li * lo), -1.0f, 1.0f);
    if (!(std::acos(cosine) < 0.05f)) return HandleRelation::free;
    return std::abs(li - lo) < 0.01f * std::max(li, lo) ? HandleRelation::mirrored : HandleRelation::aligned;
}

}  // namespace

// Takes world positions and a size through the transform, so the result is in the space the points
// are stored in. The push is centred on the newer position and points away from the older one.
VectorLayerBrushSubTool::SmudgeParameters VectorLayerBrushSubTool::smudgeParameters(const AffineTransform& transform,
                                                                                    float strength, Float2 to, Float2 from,
                                                                                    Float2 size) {
    const Float2 a = transform * to, b = transform * from;
    const Float2 move = a - b;
    const float distanceMoved = length(move);
    Float2 direction = move / distanceMoved;
    // Two equal positions divide zero by zero; the NaN becomes a zero direction, and the amount is
    // zero as well.
    if (!std::isfinite(direction.x)) direction.x = 0;
    if (!std::isfinite(direction.y)) direction.y = 0;
    const Float2 mappedSize = transform.transformVector(size);
    // The amount is a push per unit of depth inside the radius. At strength 1 a movement of 10
    // gives 0.02, so with a radius of 50 a point 20 from the centre moves (50 - 20) * 0.02 = 0.6.
    return {direction, strength * 0.002f * distanceMoved, a, std::min(std::abs(mappedSize.x), std::abs(mappedSize.y))};
}

void VectorLayerBrushSubTool::smudge(PathControlPoint& point, const SmudgeParameters& s) {
    // Read before anything moves: the pushes below bend the pair, and the relation to restore is
    // the one it had on entry.
    const HandleRelation relation = relationOf(point.inControl, point.outControl);
    const Float2 p = point.position;
    const float f = (s.radius - distance(p, s.center)) * s.amount;
    // A point at or beyond the radius stays as it is, handles included, even if a handle's tip
    // lies within reach. The negated test also stops on NaN.
    if (!(f > 0)) return;
    const Float2 moved = p + s.direction * f;
    // Handles are offsets from the point. The tip is pushed with its own falloff and then
    // expressed relative to the moved point; a tip out of reach keeps its offset and so travels
    // with the point.
    const auto pushHandle = [&](Float2 handle) {
        const Float2 q = p + handle;
        const float g = (s.radius - distance(q, s.center)) * s.amount;
        return g > 0 ? q + s.direction * g - moved : handle;
    };
    Float2 in = pushHandle(point.inControl);
    Float2 out = pushHandle(point.outControl);
    const float li = length(in), lo = length(out);
    if (relation == HandleRelation::aligned && li > 0 && lo > 0 && std::isfinite(li) && std::isfinite(lo)) {
        // The mean direction of the pair, as a unit: both handles keep their own lengths.
        const Float2 mean = (in / li - out / lo) * 0.5f;
        const float ml = length(mean);
        // The mean is zero when both handles have come to point the same way. There is then no
        // common line to put them on, and they stay as pushed.
        if (ml > 0) {
            in = mean / ml * li;
            out = -mean / ml * lo;
        }
    } else if (relation == HandleRelation::mirrored) {
        // Half the difference gives both handles one length and opposite directions. For in (-10,
        // 0) and out (10, 2) it is (-10, -1), so out becomes (10, 1).
        const Float2 half = (in - out) * 0.5f;
        in = half;
        out = -half;
    }
    point = {moved, in, out};
}

// Gathers the unlocked path layers below the group. With the selected-only setting on, a path
// counts if it is selected itself or if the group is, as primary or secondary selection.
std::vector<std::shared_ptr<PathLayer>> VectorLayerBrushSubTool::collectSmudgeTargets(const GroupLayer& group) const {
    std::vector<std::shared_ptr<PathLayer>> out;
    const auto animationEditor = editor().animationEditor();
    if (!animationEditor) return out;
    const ProjectEditState& state = animationEditor->editState();
    const bool groupSelected = state.selectedDrawingLayer == group.id() || state.secondarySelectedDrawingLayers.contains(group.id());
    for (const GUID& id : flatten(group.children, *animationEditor->currentClip(), true)) {
        const auto path = layerAs<PathLayer>(editor().layerResolver()->getLayer(id));
        if (!path || path->locked) continue;
        if (!mBrushTool.controls().state().smudgeOnlySelectedPathLayers || groupSelected || state.selectedDrawingLayer == id ||
            state.secondarySelectedDrawingLayers.contains(id))
            out.push_back(path);
    }
    return out;
}

void VectorLayerBrushSubTool::smudgeVectors() {
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    Editor& ed = editor();
    const auto animationEditor = ed.animationEditor();
    if (!b || !animationEditor) return;
    const int64_t count = int64_t(b->primaryBrush()->stroke->marks.size());
    const int64_t last = mLastVectorSmudgeStrokeIndex;
    // Waits until the newest mark is at least two past the last one handled: with last at 1,
    // nothing happens before count reaches 4.
    if (last + 2 >= count) return;
    // The first pass of a stroke has no earlier mark to measure from, so it just records where the
    // next push starts.
    if (last < 0 || last >= count - 1) {
        mLastVectorSmudgeStrokeIndex = count - 1;
        return;
    }
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history) {
        // Paired with endEdits near the end, which puts the edits of this pass under one name. A
        // return added in between would leave the group open.
        history->beginEdits();
        history->setEditName(localizationKey());
    }

    // Marks to world: out of the input surface, through the displayed placement, off the canvas.
    const PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
    const AffineTransform inputToSurface = recognizer ? recognizer->inputToSurface() : AffineTransform::identity;
    const AffineTransform toWorld = canvas().worldToCanvas().inverted() * tempSurfaceTransform * inputToSurface.inverted();
    // Kept parallel to sizes: smudgeTarget reads both with the same index.
    std::vector<std::pair<Float2, Float2>> moves;  // (new, old) world positions per context
    std::vector<Float2> sizes;
    std::vector<const BrushStroke*> strokes{b->primaryBrush()->stroke.get()};
    for (const Brush::SymmetryBrushPair& pair : b->contexts().symmetryBrushes()) strokes.push_back(pair.primary->stroke.get());
    for (size_t k = 0; k < strokes.size(); ++k) {
        const BrushStroke* stroke = strokes[k];
        // A copy holding fewer marks than the primary stroke is pushed only as far as it reaches.
        const int64_t held = int64_t(stroke->marks.size());
        // With count 10 and last 6, a copy of 8 marks is pushed from mark 6 to mark 7. One of 6
        // marks gives 5 for both ends and is skipped.
        const int64_t newest = std::min(count - 1, held - 1), oldest = std::min(last, newest);
        if (newest < 0 || oldest >= newest) continue;
        const AffineTransform copy = k == 0 ? AffineTransform::identity : stroke->symmetryTransform;
        const BrushMark& to = stroke->marks[size_t(newest)];
        const BrushMark& from = stroke->marks[size_t(oldest)];
        moves.emplace_back(toWorld * (copy * to.position), toWorld * (copy * from.position));
        // Mapped as a vector, so the translations leave the size alone.
        sizes.push_back(toWorld.transformVector(copy.transformVector(to.size)));
    }

    const std::shared_ptr<BaseLayer> layer = currentLayerObject();
    if (const auto vector = layerAs<VectorLayer>(layer)) {
        smudgeTarget({}, vector, moves, sizes);
    } else if (const auto path = layerAs<PathLayer>(layer)) {
        // A path inside a group stands for its whole group: the siblings that pass the filter are
        // smudged along with it.
        const std::optional<GUID> parent = animationEditor->currentClip()->findParentGroup(path->id());
        const auto group = parent ? layerAs<GroupLayer>(ed.layerResolver()->getLayer(*parent)) : nullptr;
        smudgeTarget(group ? collectSmudgeTargets(*group) : std::vector<std::shared_ptr<PathLayer>>{path}, nullptr, moves, sizes);
    } else if (const auto group = layerAs<GroupLayer>(layer)) {
        smudgeTarget(collectSmudgeTargets(*group), nullptr, moves, sizes);
    }

    ed.setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    canvas().setNeedsRender(std::nullopt, true, true);
    if (history) history->endEdits();
    // The newest mark becomes the start of the next push.
    mLastVectorSmudgeStrokeIndex = count - 1;
    updateLiveVectorStroke(false);
}

// When a vector layer is given, the paths are ignored. Otherwise each path is pushed in its own
// layer space.
void VectorLayerBrushSubTool::smudgeTarget(const std::vector<std::shared_ptr<PathLayer>>& paths,
                                           const std::shared_ptr<VectorLayer>& vector,
                                           const std::vector<std::pair<Float2, Float2>>& moves,
                                           const std::vector<Float2>& sizes) {
    Editor& ed = editor();
    const auto animationEditor = ed.animationEditor();
    RenderDataSet& set = animationEditor->renderData();
    const float strength = mBrushTool.brush()->setup().strength;
    if (vector) {
        const AffineTransform toLayer = vectordetail::layerToWorld(*vector, set).inverted();
        // The pushes of all moves gather in this copy, so the layer gets one edit, and none if no
        // point was reached.
        std::vector<VectorLayerShape> shapes = vector->shapes;
        for (size_t c = 0; c < moves.size(); ++c) {
            const SmudgeParameters s = smudgeParameters(toLayer, strength, moves[c].first, moves[c].second, sizes[c]);
            for (VectorLayerShape& shape : shapes)
                for (Path::Subpath& subpath : shape.path.subpaths)
                    for (PathControlPoint& point : subpath.controlPoints) smudge(point, s);
        }
        if (shapes != vector->shapes) {
            vector->lastModifiedDate = Date::now();
            (void)edit(ed, "action.layer_path", *vector, vectorLayerProperties().shapes, std::move(shapes));
        }
        return;
    }
    const auto preferences = ed.engine()->preferences();
    const bool autoAdd = preferences && preferences->autoAddKeyframes() &&
                         animationEditor->perClipEditState().timelineMode == TimelineMode::keyframes;
    const int64_t frame = animationEditor->currentLocalFrame().value_or(0);
    for (const std::shared_ptr<PathLayer>& path : paths) {
        // The evaluated path is the starting point, so the push acts on the shape at the current
        // frame. Later moves continue from the points that earlier ones have already pushed.
        Path evaluated = set.withRenderData<PathLayer::RenderData>(path->id(), [](PathLayer::RenderData& d) { return d.path; });
        const AffineTransform toLayer = vectordetail::layerToWorld(*path, set).inverted();
        for (size_t c = 0; c < moves.size(); ++c) {
            const SmudgeParameters s = smudgeParameters(toLayer, strength, moves[c].first, moves[c].second, sizes[c]);
            for (size_t i = 0; i < evaluated.subpaths.size(); ++i)
                for (size_t j = 0; j < evaluated.subpaths[i].controlPoints.size(); ++j) {
                    PathControlPoint& point = evaluated.subpaths[i].controlPoints[j];
                    const PathControlPoint before = point;
                    smudge(point, s);
                    // Points out of reach must not get a keyframe edit.
                    if (point == before) continue;
                    // The channel is addressed by subpath and point index, so the loops must not
                    // reorder or drop points.
                    const auto ref = path->getKeyframePropertyRef(KeyframeChannel::indexChannel2("cp", int64_t(i), int64_t(j)));
                    if (ref) editKeyframe(ed, "action.layer_path", *path, frame, autoAdd, ref, KeyframeSingleValue{point});
                }
        }
    }
}

}  // namespace pemlark
