// The path tool's edits of the selected path layer: a point inserted on a segment, and the path
// gizmo's answers (moving, deleting, opening and closing, the tap that closes a subpath), each an
// undoable step "action.layer_path"; a layer keyed on the whole-path channel gets keyframes.
#include "engine/tools/path/PathTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/PathControlPointDeletion.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/tools/AnimationEditorSnapping.hpp"
#include "platform/foundation/Date.hpp"

#include <cfloat>
#include <cmath>

namespace pemlark {
namespace {

// Used both as the name of an edit group and as the action of the single edits inside it, so the
// two stay the same.
constexpr std::string_view PATH_EDIT = "action.layer_path";

float distanceBetween(Float2 a, Float2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Chooses the route of every edit below. With this channel present the complete path is written as
// one keyframe; otherwise the stored path or a single point's channel is edited.
bool hasWholePathKeyframes(const PathLayer& layer) {
    return layer.keyframes && layer.keyframes->get(KeyframeChannel::channel("lcp"));
}

// The subpath index is proved before it is used to reach the point list. With one subpath of three
// points, (0, 2) is valid while (0, 3) and (1, 0) are not.
bool validIndex(const Path& path, int64_t s, int64_t k) {
    return s >= 0 && size_t(s) < path.subpaths.size() && k >= 0 && size_t(k) < path.subpaths[size_t(s)].controlPoints.size();
}

// One edit group of the history for its scope.
class PathToolEditGroup {
public:
    // An editor without a history makes the whole group a no-op. The name is set only after the
    // group has begun.
    explicit PathToolEditGroup(Editor& editor, bool named = false) : mHistory(editor.history()) {
        if (!mHistory) return;
        mHistory->beginEdits();
        if (named) mHistory->setEditName(PATH_EDIT);
    }
    // A copy would call endEdits a second time for a single beginEdits.
    PathToolEditGroup(const PathToolEditGroup&) = delete;
    PathToolEditGroup& operator=(const PathToolEditGroup&) = delete;
    // Ending in the destructor keeps begin and end paired through the early returns of the methods
    // that open a group.
    ~PathToolEditGroup() {
        if (mHistory) mHistory->endEdits();
    }

private:
    // Held by shared pointer so the history that was begun is still there to be ended.
    std::shared_ptr<HistoryManager> mHistory;
};

}  // namespace

// --- Insertion ----------------------------------------------------------------------------------

std::optional<PathTool::Insertion> PathTool::insertControlPoint(const Path& path, const AffineTransform& screenToLayer,
                                                                const AffineTransform& layerToScreen,
                                                                Float2 touchInLayerSpace) const {
    // Subpaths and segments are tried in order, and the first one with a sample near the touch
    // takes the point, even if a later segment is closer. The given path is not changed: the
    // answer is an edited copy with the index of the new point.
    if (path.subpaths.empty()) return std::nullopt;
    // Converts a tolerance of 14 screen units into layer units, so the reach of a touch looks the
    // same at any zoom. With the layer shown at twice its size, r is 7.
    const float r = screenToLayer.transformedLength(14.0f);
    graphics::Size screen{0, 0};
    if (Canvas* c = canvas(); c && c->view()) screen = c->view()->bounds().size;
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    // Render data may hold radii that were reduced for drawing; without it the radii stored in the
    // path are used alone.
    std::optional<PathCornerRadiusInfo> radiusInfo;
    if (layer && ae)
        radiusInfo = ae->currentRenderData().withRenderData<PathLayer::RenderData>(
            layer->id(), [](PathLayer::RenderData& d) { return d.cornerRadiusInfo; });
    // Takes the smaller of the stored and the reduced radius: 20 stored and 12 reduced gives 12. A
    // point with no entry counts as a sharp corner with radius 0.
    const auto radiusAt = [&](int64_t i, int64_t k) {
        if (!ae) return 0.0f;
        const auto it = path.cornerRadius.find({i, k});
        float radius = it == path.cornerRadius.end() ? 0.0f : it->second;
        if (radiusInfo)
            if (const auto reduced = radiusInfo->reducedCornerRadius.find({i, k}); reduced != radiusInfo->reducedCornerRadius.end())
                radius = std::min(radius, reduced->second);
        return radius;
    };

    for (size_t i = 0; i < path.subpaths.size(); ++i) {
        const Path::Subpath& subpath = path.subpaths[i];
        const int64_t n = int64_t(subpath.controlPoints.size());
        // Skips subpaths without a segment. An empty one is dropped even when closed, which keeps
        // the modulo by n below from dividing by zero.
        if (n + (subpath.closed ? 1 : 0) < 2) continue;
        // Four points make three segments when open and four when closed, the last running from
        // point 3 back to point 0.
        const int64_t segments = n - 1 + (subpath.closed ? 1 : 0);
        for (int64_t j = 0; j < segments; ++j) {
            const int64_t next = (j + 1) % n;
            const PathControlPoint& a = subpath.controlPoints[size_t(j)];
            const PathControlPoint& b = subpath.controlPoints[size_t(next)];
            // A segment is straight only if both handles facing it are zero. The new point then
            // keeps zero handles too, so a straight segment stays two straight ones.
            const bool curved = a.outControl != Float2::zero || b.inControl != Float2::zero;
            const CubicBezier curve = curved ? CubicBezier(a.position, a.position + a.outControl, b.position + b.inControl, b.position)
                                             : CubicBezier::fromLine(a.position, b.position);
            // Segments wholly off the screen are passed over.
            float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            // A Bézier curve lies inside the hull of its control points, so this box may be too
            // large but never too small, and a visible segment is not dropped.
            for (const Float2 p : {curve.p0, curve.p1, curve.p2, curve.p3}) {
                const Float2 q = layerToScreen * p;
                minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
                minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
            }
            if (maxX < 0 || maxY < 0 || minX > float(screen.width) || minY > float(screen.height)) continue;
            // The length of the control polygon, which is at least the length of the curve and
            // cheap to compute. It turns lengths such as r and the corner radii into approximate
            // curve parameters.
            const float L = distanceBetween(curve.p0, curve.p1) + distanceBetween(curve.p1, curve.p2) +
                            distanceBetween(curve.p2, curve.p3);
            // Written as a negation so that NaN is skipped along with zero, before L is used as a
            // divisor.
            if (!(L > 0)) continue;
            // Spaces the samples about one tolerance apart: r = 14 and L = 280 gives 0.05. The
            // floor of 0.01 limits a long segment to about a hundred samples and guarantees that
            // the loop advances.
            const float step = std::clamp(r / L, 0.01f, 1.0f);
            const float e = radiusAt(int64_t(i), j), h = radiusAt(int64_t(i), next);
            // Keeps the search off the rounded part of the first corner. A radius of 20 on a
            // length of 200 starts it at 0.1, and a sharp corner still starts it at 0.01.
            const float tStart = std::clamp(e / L, 0.01f, 1.0f);
            // The same margin at the far end: a radius of 50 on a length of 200 stops the search
            // at 0.75, and a sharp corner stops it at 0.99.
            const float tEnd = h / L <= 0.01f ? 0.99f : 1 - h / L;
            // The two corners may use up the segment. Radii of 120 and 100 on a length of 200 give
            // 0.6 and 0.5, leaving nowhere to insert. Past this line tEnd - tStart is positive,
            // which the divisions below rely on.
            if (h / L > 1 || tStart >= tEnd) continue;
            std::optional<float> hit;
            // Each t is computed from the counter and not by adding step repeatedly, so rounding
            // errors do not pile up. The first sample within r is taken, not the nearest.
            for (int64_t k = 0;; ++k) {
                const float t = std::fma(float(k), step, tStart);
                if (t > tEnd) break;
                if (distanceBetween(curve.point(t), touchInLayerSpace) < r) {
                    hit = t;
                    break;
                }
                if (t == tEnd) break;
            }
            if (!hit) continue;
            // Cuts the curve down to the searched range and then splits it at the hit. Each split
            // needs its parameter rescaled to the piece in hand: for a range of 0.1 to 0.9 and a
            // hit at 0.5, the second cut is at 0.8 / 0.9 and the last at 0.4 / 0.8 = 0.5.
            const CubicBezier fromStart = curve.split(tStart).second;
            const CubicBezier part = fromStart.split((tEnd - tStart) / std::max(1 - tStart, FLT_MIN)).first;
            const auto [A, B] = part.split((*hit - tStart) / (tEnd - tStart));
            // The new point goes right after the segment's first point. On the closing segment of
            // a four-point subpath j is 3, so it is appended as index 4.
            Insertion result{path, int64_t(i), j + 1};
            PathControlPoint added{A.p3, {}, {}};
            // This reference and the index next are good only until the insertion below, so the
            // neighbours' handles have to be changed first.
            auto& points = result.path.subpaths[i].controlPoints;
            if (curved) {
                // Handles are stored as offsets from their point, hence the subtractions. A ends
                // at the new point and B begins there.
                added.inControl = A.p2 - A.p3;
                added.outControl = B.p1 - B.p0;
                // The neighbours' handles are shortened to the split pieces only at sharp corners;
                // a point with a corner radius keeps its handle as it was.
                if (e == 0) points[size_t(j)].outControl = A.p1 - A.p0;
                if (h == 0) points[size_t(next)].inControl = B.p2 - B.p3;
            }
            result.path.insert(added, int64_t(i), j + 1);
            return result;
        }
    }
    return std::nullopt;
}

// --- What the gizmo asks ------------------------------------------------------------------------

std::shared_ptr<ui::ViewController> PathTool::getViewController() { return editor().viewController(); }

// With no selected path layer or no animation editor this is an empty path, not nullopt. Callers
// therefore need their index checks as well as the test for a value.
std::optional<Path> PathTool::getPath() {
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!layer || !ae) return Path{};
    return layer->getPath(ae->currentRenderData());
}

std::optional<GUID> PathTool::getPathLayerId() {
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    return layer ? std::optional(layer->id()) : std::nullopt;
}

PathControlPointIndexSet PathTool::getSelectedControlPointIndices() {
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    return ae ? ae->editState().selectedPathControlPoints : PathControlPointIndexSet{};
}

// Falls back to identity, so without a layer its points are treated as world coordinates.
AffineTransform PathTool::getLayerToWorldTransform() {
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!layer || !ae) return AffineTransform::identity;
    return layer->getLocalToWorld(ae->currentRenderData());
}

// Returns null when snapping is off or there is no canvas. The path's points are gathered in
// screen coordinates.
std::shared_ptr<SnappingContext> PathTool::createSnappingContext() {
    Editor& ed = editor();
    Canvas* c = canvas();
    if (!snappingEnabled(ed) || !c) return nullptr;
    auto context = std::make_shared<SnappingContext>();
    // Applied from right to left: layer to world, world to canvas, canvas to screen.
    const AffineTransform toScreen = c->canvasToScreen() * c->worldToCanvas() * getLayerToWorldTransform();
    const graphics::Size screen = c->view() ? c->view()->bounds().size : graphics::Size{0, 0};
    if (const std::optional<Path> path = getPath())
        for (const Path::Subpath& subpath : path->subpaths)
            for (const PathControlPoint& point : subpath.controlPoints) {
                const Float2 p = toScreen * point.position;
                // Points outside the view are not offered as targets; points exactly on its edge
                // are.
                if (p.x >= 0 && p.y >= 0 && p.x <= float(screen.width) && p.y <= float(screen.height)) context->add(p);
            }
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor(); ae && ed.selectedLayer()) {
        AnimationEditorSnapping snapping(*ae);
        context->addLayerAndCanvasEdges(snapping, {*ed.selectedLayer()});
    }
    return context;
}

// A closed subpath can be opened at whichever point is asked about, so the point index plays no
// part.
bool PathTool::canOpenPath(int64_t subpathIndex, int64_t) {
    const std::optional<Path> path = getPath();
    return path && subpathIndex >= 0 && size_t(subpathIndex) < path->subpaths.size() && path->subpaths[size_t(subpathIndex)].closed;
}

// Closing is offered only at the two ends of an open subpath: points 0 and 3 of four, not 1 or 2.
bool PathTool::canClosePath(int64_t subpathIndex, int64_t pointIndex) {
    const std::optional<Path> path = getPath();
    if (!path || subpathIndex < 0 || size_t(subpathIndex) >= path->subpaths.size()) return false;
    const Path::Subpath& subpath = path->subpaths[size_t(subpathIndex)];
    return !subpath.closed && (pointIndex == 0 || pointIndex == int64_t(subpath.controlPoints.size()) - 1);
}

void PathTool::setPathKeyframeOfSelectedLayer(const Path& path) {
    if (const std::shared_ptr<PathLayer> layer = selectedPathLayer()) setPathKeyframe(editor(), *layer, path);
}

// Called for the successive states of a drag. Each call writes the point's complete new value,
// position and both handles, and not a difference from the last one.
void PathTool::updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex, Float2 position,
                                  Float2 inControl, Float2 outControl) {
    Editor& ed = editor();
    // Opened ahead of the checks, so the point edit and the pivot adjustment that may follow fall
    // into one group.
    const PathToolEditGroup group(ed);
    // An enabled tap recognizer is switched off and on again as a point moves; one that is already
    // disabled stays disabled.
    if (mTapRec && mTapRec->isEnabled()) {
        mTapRec->setEnabled(false);
        mTapRec->setEnabled(true);
    }
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!layer || !ae) return;
    // The editor-wide override is asked first; only without it can the layer's own state refuse
    // the edit.
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed) && disallowedEditInfo(*ae, std::nullopt, layer->id(), true))
        return;
    const PathControlPoint value{position, inControl, outControl};
    // A whole-path keyframe has no channel for a single point, so the current path is read, one
    // point is replaced and everything is written back.
    if (hasWholePathKeyframes(*layer)) {
        std::optional<Path> path = getPath();
        if (!path || !validIndex(*path, subpathIndex, pointIndex)) return;
        path->subpaths[size_t(subpathIndex)].controlPoints[size_t(pointIndex)] = value;
        setPathKeyframeOfSelectedLayer(*path);
    } else {
        // Here only the moved point's "cp" channel, addressed by subpath and point index, is
        // edited.
        editKeyframe(ed, PATH_EDIT, *layer, ae->currentLocalFrame().value_or(0), shouldAutoAddKeyframes(ed),
                        layer->getKeyframePropertyRef(KeyframeChannel::indexChannel2("cp", subpathIndex, pointIndex)),
                        KeyframeSingleValue{value});
    }
    // The pivot is adjusted once, when the gesture ends without being cancelled, and not on the
    // moves in between.
    if (state.isEnded() && !state.isCancelled()) (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer->id(), std::nullopt}, true);
}

void PathTool::deleteControlPoint(int64_t subpathIndex, int64_t pointIndex) {
    if (const std::shared_ptr<PathLayer> layer = selectedPathLayer()) {
        // The local index is passed as a range of one element, so it has to stay in scope until
        // the call returns.
        const Path::ControlPointIndex index{subpathIndex, pointIndex};
        deletePathControlPoints(editor(), *layer, {&index, 1});
    }
}

void PathTool::openPath(int64_t subpathIndex, int64_t pointIndex) {
    Editor& ed = editor();
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    if (!layer || !ae) return;
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed) && disallowedEditInfo(*ae, std::nullopt, layer->id(), true))
        return;
    // Opened after the permission check, so a refused call starts no group. It joins the edits of
    // the path, its keyframes and the pivot.
    const PathToolEditGroup group(ed, true);
    if (hasWholePathKeyframes(*layer)) {
        std::optional<Path> path = getPath();
        if (!path || !validIndex(*path, subpathIndex, pointIndex)) return;
        path->openSubpathAt(subpathIndex, pointIndex);
        setPathKeyframeOfSelectedLayer(*path);
    } else {
        if (!validIndex(layer->path, subpathIndex, pointIndex)) return;
        // Taken from the layer before its path is edited; the renumbering of the keyframe channels
        // below depends on this count.
        const int64_t n = int64_t(layer->path.subpaths[size_t(subpathIndex)].controlPoints.size());
        // The change is made on a copy and handed to edit(), so the layer's path is replaced by an
        // undoable step and not altered in place.
        Path path = layer->path;
        path.openSubpathAt(subpathIndex, pointIndex);
        const PathControlPointIndexSet& selected = ae->editState().selectedPathControlPoints;
        // When the opened point is the sole selected one, the selection follows it to index 0.
        // This matches the map below, which sends pointIndex to 0.
        if (selected.size() == 1 && *selected.begin() == Path::ControlPointIndex{subpathIndex, pointIndex})
            setSelectedPathControlPoints(*ae, {{subpathIndex, 0}});
        (void)edit(ed, PATH_EDIT, *layer, pathLayerProperties().path, path);
        layer->lastModifiedDate = Date::now();
        if (layer->keyframes) {
            // Each point's channels follow it to its new place.
            KeyframeData keyframes = *layer->keyframes;
            std::unordered_map<KeyframeData::ChannelIndexPair, KeyframeData::ChannelIndexPair, KeyframeData::ChannelIndexPairHash> map;
            // Renumbers the points as a rotation that starts at pointIndex. For n = 4 and
            // pointIndex = 2, points 0, 1, 2, 3 become 2, 3, 0, 1. In C++ the remainder of a
            // negative number is negative, so n is added before the second modulo.
            for (int64_t i = 0; i < n; ++i)
                map.insert_or_assign(KeyframeData::ChannelIndexPair{subpathIndex, i},
                                     KeyframeData::ChannelIndexPair{subpathIndex, ((i - pointIndex) % n + n) % n});
            // The keyframes are written back only if the reordering reports a change, which avoids
            // an edit without effect.
            if (keyframes.reorderIndexChannel2Ds({"cp", "cr"}, map))
                (void)edit(ed, PATH_EDIT, *layer, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(keyframes)));
        }
    }
    (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer->id(), std::nullopt}, true);
}

// The index is checked against the path as currently shown, which for a keyed layer is also the
// path that gets closed and written as a keyframe.
void PathTool::closePath(int64_t subpathIndex) {
    Editor& ed = editor();
    const std::shared_ptr<PathLayer> layer = selectedPathLayer();
    std::optional<Path> current = getPath();
    if (!layer || !current || subpathIndex < 0 || size_t(subpathIndex) >= current->subpaths.size()) return;
    if (hasWholePathKeyframes(*layer)) {
        current->subpaths[size_t(subpathIndex)].closed = true;
        setPathKeyframeOfSelectedLayer(*current);
        return;
    }
    // The stored path is a different object from the one getPath() gave, so its own subpath count
    // is checked before indexing it.
    if (size_t(subpathIndex) >= layer->path.subpaths.size()) return;
    const PathToolEditGroup group(ed, true);
    Path path = layer->path;
    path.subpaths[size_t(subpathIndex)].closed = true;
    (void)edit(ed, PATH_EDIT, *layer, pathLayerProperties().path, path);
    layer->lastModifiedDate = Date::now();
}

// Returns true only if the tap closed the subpath. The selection and the redraw are updated in
// either case.
bool PathTool::didTapControlPoint(GizmoHandle& handle) {
    const std::optional<Path> path = getPath();
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!path || !ae) return false;
    // This refers to the live edit state, so the earlier selection has to be copied out before the
    // new one is set.
    const PathControlPointIndexSet& selected = ae->editState().selectedPathControlPoints;
    // The first selected point before the tap; (-1, -1) for none.
    const Path::ControlPointIndex before =
        selected.empty() ? Path::ControlPointIndex{-1, -1} : *std::min_element(selected.begin(), selected.end());
    setSelectedPathControlPoints(*ae, {{handle.idI, handle.idJ}});
    editor().setNeedsRefresh(RefreshFlags::changeToolState);
    if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
    if (handle.idI < 0 || size_t(handle.idI) >= path->subpaths.size()) return false;
    const Path::Subpath& subpath = path->subpaths[size_t(handle.idI)];
    // At least two points are needed to close. In an open subpath 0 with four points, (0, 3)
    // selected and then (0, 0) tapped closes it. If (0, 1) was selected as well, the lowest index
    // counts and the tap only selects.
    const int64_t last = int64_t(subpath.controlPoints.size()) - 1;
    // The first point tapped right after the last one closes the subpath.
    if (!subpath.closed && last >= 1 && handle.idJ == 0 && before.subpathIndex == handle.idI && before.pointIndex == last) {
        closePath(handle.idI);
        return true;
    }
    return false;
}

}  // namespace pemlark
