/*
 * Turns taps and drags into recorded edits of the selected mesh effect. A gesture location goes
 * through the inverse of localToScreen into the target layer's space, where hit tests, cuts and
 * moves are computed; the changes are recorded through edit or editKeyframe inside a named group.
 * The stored points and the set of deleted triangles are the source of the index list, so
 * retriangulate has to follow edits to either. The dragged index lives in the tool and reaches the
 * gizmo through refresh, which renderAnew requests.
 */
#include "engine/tools/mesh/MeshTool.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/tools/ToolRecognizers.hpp"
#include "engine/tools/ToolSpaces.hpp"
#include "engine/tools/mesh/MeshGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Delaunay.hpp"
#include "engine/foundation/Line.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/effects/MeshEffect+Properties.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace pemlark {
namespace {

constexpr std::string_view MESH_EDIT_NAME = "action.edit_mesh";

// One named edit group around the body: the gesture's undo step.
template <class F>
void inMeshEditGroup(Editor& editor, F&& body) {
    // Without a history the body still runs, just ungrouped. An early return inside the body
    // leaves the lambda alone, so endEdits still pairs with beginEdits; cut relies on this.
    const std::shared_ptr<HistoryManager> history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(MESH_EDIT_NAME);
    }
    body();
    if (history) history->endEdits();
}

}  // namespace

MeshTool::MeshTool(std::weak_ptr<Editor> editor, MeshToolState state)
    : BaseTool(std::move(editor)), mState(state), mGizmo(std::make_shared<MeshGizmo>()) {}

MeshTool::~MeshTool() = default;

void MeshTool::setState(MeshToolState state) {
    // Compared before storeState, which takes mState as its target; afterwards the old mode could
    // no longer be told from the new one.
    const bool modeChanged = state.editMode != mState.editMode;
    storeState(mState, state);
    if (modeChanged) editor().setNeedsRender();
}

void MeshTool::effectWasSelected(const BaseLayer& effect) {
    const auto* mesh = layerAs<MeshEffect>(&effect);
    if (!mesh) return;
    MeshToolState state = mState;
    // Three points are the fewest that form a triangle. An effect with 2 points therefore opens in
    // add mode, and one with 3 opens in transform mode.
    state.editMode = mesh->controlPoints.size() > 2 ? MeshToolState::EditMode::transform : MeshToolState::EditMode::add;
    setState(state);
}

// Returns true when the mode was changed. Cut is a mode for which supportsEffects answers true, so
// effects can be shown again; in cut or transform mode nothing needs to change.
bool MeshTool::leaveModeHidingEffects() {
    if (mState.editMode != MeshToolState::EditMode::add) return false;
    setState(MeshToolState{MeshToolState::EditMode::cut});
    return true;
}

// --- Recognisers, gizmo and refresh ----------------------------------------------------------

void MeshTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    // The tool owns its recognisers, so they are given a weak pointer back to it; a strong one
    // kept in their handlers would form a cycle. This requires the tool itself to be held by a
    // shared_ptr.
    const std::weak_ptr<MeshTool> weak = weak_from_this();
    const std::shared_ptr<ui::View>& view = canvas.view();
    if (!mTapRec) {
        mTapRec = makeCanvasTapRecognizer(weak, &MeshTool::handleTap);
        mTapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(
            UniversalGestureRecognizerDelegate::Options::ignoreSubviews | UniversalGestureRecognizerDelegate::Options::simultaneous);
        setUniversalDelegate(*mTapRec, mTapDelegate);
    }
    if (!mDragRec) {
        mDragRec = makeToolDragRecognizer(weak, &MeshTool::handleDrag);
        mDragDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options::ignoreSubviews);
        setUniversalDelegate(*mDragRec, mDragDelegate);
        if (const std::shared_ptr<EditHistory> history = editor().canvasDelegate()->editHistory()) mDragRec->connect(history);
    }
    view->addGestureRecognizer(mTapRec);
    view->addGestureRecognizer(mDragRec);
    mDraggedPointIndex.reset();
    renderAnew();
    // Called directly as well as requested through renderAnew, so the gizmo and the pan's enabled
    // state are already right when this method returns.
    refresh(RefreshFlags::changeToolState);
}

void MeshTool::endEditing(Canvas& canvas) {
    const std::shared_ptr<ui::View>& view = canvas.view();
    if (mTapRec) view->removeGestureRecognizer(*mTapRec);
    if (mDragRec) {
        // A drag still under way is cancelled while its recogniser is attached to the view, before
        // the tool lets go of the canvas.
        pemlark::cancel(*mDragRec);
        view->removeGestureRecognizer(*mDragRec);
    }
    removeGizmo();
    mDraggedPointIndex.reset();
    renderAnew();
    BaseTool::endEditing(canvas);
}

// Does nothing when the gizmo is not on show, so refresh may call it repeatedly. With a canvas,
// the area is redrawn to clear the old lines and handles; without one, the gizmo is just taken out
// of its parent view.
void MeshTool::removeGizmo() {
    if (!mGizmo->superview()) return;
    if (Canvas* c = canvas()) {
        c->removeGizmo(*mGizmo);
        c->setNeedsRender(std::nullopt, true, true);
    } else {
        mGizmo->removeFromSuperview();
    }
}

// Call this after changing mDraggedPointIndex: the gizmo holds its own copy of the index, which
// refresh renews on the changeToolState flag.
void MeshTool::renderAnew() {
    Editor& e = editor();
    e.setNeedsRefresh(RefreshFlags::changeToolState);
    if (const auto& c = e.canvas()) c->setNeedsRender(std::nullopt, true, true);
}

void MeshTool::refresh(RefreshFlags flags) {
    if (!flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::changeToolState | RefreshFlags::changeSelection |
                        RefreshFlags::changeEffect))
        return;
    if (const std::shared_ptr<MeshEffect> effect = selectedMeshEffect()) {
        mGizmo->setMeshEffectId(effect->id());
        mGizmo->setDraggedPointIndex(mDraggedPointIndex);
        mGizmo->setEditor(editor().animationEditor());
        if (Canvas* c = canvas()) {
            mGizmo->setCanvas(c->weak_from_this());
            if (!mGizmo->superview()) c->addGizmo(mGizmo, false);
        }
    } else {
        removeGizmo();
    }
    // The pan stays off while points are added, matching handlePan, which refuses that mode.
    if (mDragRec) mDragRec->setEnabled(mState.editMode != MeshToolState::EditMode::add);
}

void MeshTool::handleDrag(PanGestureRecognizer& recognizer) {
    Canvas* c = canvas();
    if (!c) return;
    const ContinuousInputState state = continuousInputState(recognizer.state());
    // A pan is recognised only after the finger has moved some way. Starting from the first touch
    // makes the search for the nearest point use the place where the finger came down.
    const graphics::Point p = state == ContinuousInputState::began ? recognizer.firstTouchLocation
                                                                   : recognizer.location(c->view().get());
    if (!handlePan(state, Float2{float(p.x), float(p.y)})) pemlark::cancel(recognizer);
}

// --- The effect, its spaces and its points ---------------------------------------------------

std::shared_ptr<MeshEffect> MeshTool::selectedMeshEffect() const {
    // Every missing link answers none; the strong references last only for this call.
    std::optional<GUID> id;
    {
        const std::shared_ptr<Editor> e = editorIfAlive();
        if (!e) return nullptr;
        const std::shared_ptr<AnimationEditor> ae = e->animationEditor();
        // Without an animation editor the selection is a default edit state's: empty.
        if (ae && ae->project()) id = ae->project()->editState().selectedEffect;
    }
    if (!id) return nullptr;
    const std::shared_ptr<Editor> e = editorIfAlive();
    if (!e || !e->layerResolver()) return nullptr;
    // The cast gives null when the selected effect is of another kind, which callers treat as
    // nothing selected.
    return std::dynamic_pointer_cast<MeshEffect>(e->layerResolver()->getLayer(*id));
}

std::optional<AffineTransform> MeshTool::localToScreen(const MeshEffect& effect) {
    return effectTargetToScreen(*this, effect);
}

// Starts from the stored points and overwrites as many as the rendered mesh has. With 5 stored
// points and 4 rendered vertices, the fifth keeps its stored position. The result has as many
// entries as controlPoints, so an index found here is valid there too.
std::vector<Float2> MeshTool::displayedPoints(MeshEffect& effect) {
    std::vector<Float2> points = effect.controlPoints;
    const auto ae = editor().animationEditor();
    if (!ae) return points;
    RenderDataSet& set = ae->currentRenderData();
    if (!set.effects()) return points;
    set.withRenderData<MeshEffect::RenderData>(effect.id(), [&](const MeshEffect::RenderData& d) {
        const size_t n = std::min(points.size(), d.mesh.vertices.size());
        for (size_t k = 0; k < n; ++k) points[k] = {d.mesh.vertices[k].position[0], d.mesh.vertices[k].position[1]};
    });
    return points;
}

std::optional<int64_t> MeshTool::nearestControlPoint(MeshEffect& effect, Float2 p) {
    const std::optional<AffineTransform> toScreen = localToScreen(effect);
    if (!toScreen) return std::nullopt;
    // The radius is brought into local space because the distances are measured there: at a
    // uniform layer-to-screen scale of 2, 30 screen points become 15 local units. It also serves
    // as the first best distance, so a point exactly on the radius is not hit.
    float best = toScreen->inverted().transformedLength(HIT_RADIUS);
    std::optional<int64_t> found;
    const std::vector<Float2> points = displayedPoints(effect);
    for (size_t n = 0; n < points.size(); ++n) {
        const float d = distance(points[n], p);
        if (d < best) {
            best = d;
            found = int64_t(n);
        }
    }
    return found;
}

// --- Triangles -------------------------------------------------------------------------------

MeshTool::Triangles MeshTool::allTriangles(const MeshEffect& effect) {
    Triangles all = effect.currentTriangles();
    all.insert(effect.deletedTriangles.begin(), effect.deletedTriangles.end());
    return all;
}

std::vector<uint16_t> MeshTool::triangulate(std::span<const Float2> points, const Triangles& deleted) {
    std::vector<uint16_t> indices;
    if (points.size() < 3) return indices;
    // The cap keeps the casts to uint16_t below lossless: with 65,535 points the highest index is
    // 65,534.
    const size_t n = std::min(points.size(), MAX_CONTROL_POINTS);
    std::vector<DelaunayTriangulator::Point> input;
    input.reserve(n);
    for (size_t k = 0; k < n; ++k) input.push_back({double(points[k].x), double(points[k].y)});
    const DelaunayTriangulator result = DelaunayTriangulator::triangulate(input);
    indices.reserve(result.triangles.size());
    for (size_t t = 0; t + 3 <= result.triangles.size(); t += 3) {
        const auto a = uint16_t(result.triangles[t]), b = uint16_t(result.triangles[t + 1]),
                   c = uint16_t(result.triangles[t + 2]);
        // Deleted triangles are stored sorted, so the lookup has to sort too: corners 4, 1, 3 are
        // looked up as 1, 3, 4. The index list still receives the corners in their own order.
        if (deleted.contains(MeshEffect::MeshTriangle::sorted(a, b, c))) continue;
        indices.insert(indices.end(), {a, b, c});
    }
    return indices;
}

MeshTool::Triangles MeshTool::renumberedAfterRemoving(const Triangles& deleted, uint16_t n) {
    Triangles out;
    out.reserve(deleted.size());
    // With point 2 removed, triangle 0,1,2 is dropped and 0,3,4 becomes 0,2,3. As no remaining
    // corner equals n, the shift keeps the corners' order and a sorted triangle stays sorted.
    const auto down = [n](uint16_t v) { return v > n ? uint16_t(v - 1) : v; };
    for (const MeshEffect::MeshTriangle& t : deleted) {
        if (t.i == n || t.j == n || t.k == n) continue;
        out.insert({down(t.i), down(t.j), down(t.k)});
    }
    return out;
}

void MeshTool::retriangulate(MeshEffect& effect) {
    (void)edit(editor(), MESH_EDIT_NAME, effect, meshEffectProperties().indices,
                        triangulate(effect.controlPoints, effect.deletedTriangles));
}

void MeshTool::deleteControlPoint(int64_t n, MeshEffect& effect) {
    // An index outside the points is ignored. The steps that follow keep one order: deleted
    // triangles, points and keyframe channels are renumbered first, and the triangulation comes
    // last because it reads the new points together with the new deleted set.
    if (n < 0 || n >= int64_t(effect.controlPoints.size())) return;
    Editor& e = editor();
    std::vector<Float2> points = effect.controlPoints;
    points.erase(points.begin() + n);
    if (n < int64_t(MAX_CONTROL_POINTS)) {
        // A deleted triangle whose corners all lie below n keeps its numbers. If that holds for
        // the whole set, no edit is recorded for it.
        bool changed = false;
        for (const MeshEffect::MeshTriangle& t : effect.deletedTriangles)
            if (t.i >= n || t.j >= n || t.k >= n) changed = true;
        if (changed)
            (void)edit(e, MESH_EDIT_NAME, effect, meshEffectProperties().deletedTriangles,
                         renumberedAfterRemoving(effect.deletedTriangles, uint16_t(n)));
    }
    (void)edit(e, MESH_EDIT_NAME, effect, meshEffectProperties().controlPoints, std::move(points));
    if (effect.keyframes) {
        std::optional<KeyframeData> keys = effect.keyframes;
        if (keys->removeIndexChannels1DAndShiftOthers({"cx", "cy"}, n))
            (void)edit(e, "", effect, baseLayerProperties().keyframes, std::move(keys));
    }
    retriangulate(effect);
    // The later points have moved down by one, so a remembered index could now mean a different
    // point.
    mDraggedPointIndex.reset();
    renderAnew();
}

void MeshTool::cut(const LineSegment& segment) {
    const std::shared_ptr<MeshEffect> found = selectedMeshEffect();
    // Fewer than three indices make no triangle, so there is nothing to cut and no group is
    // opened.
    if (!found || found->indices.size() <= 2) return;
    MeshEffect& effect = *found;
    inMeshEditGroup(editor(), [&] {
        // Where the triangles stand: the displayed mesh while effects are rendered.
        std::vector<Float2> shown;
        if (const auto ae = editor().animationEditor(); ae && ae->currentRenderData().effects())
            ae->currentRenderData().withRenderData<MeshEffect::RenderData>(effect.id(), [&](const MeshEffect::RenderData& d) {
                for (const CompositeVertex& v : d.mesh.vertices) shown.push_back({v.position[0], v.position[1]});
            });
        const std::vector<Float2>& stored = effect.controlPoints;
        Triangles deleted = effect.deletedTriangles;
        const size_t before = deleted.size();
        const std::vector<uint16_t>& indices = effect.indices;
        for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
            const uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
            // Decided for each triangle as a whole, so that displayed and stored positions are
            // never mixed within one. If a corner has no displayed vertex, all three corners are
            // read from the stored points.
            const bool useShown = c < shown.size() && a < shown.size() && b < shown.size();
            const std::vector<Float2>& at = useShown ? shown : stored;
            if (a >= at.size() || b >= at.size() || c >= at.size()) continue;
            const auto d = [&at](uint16_t v) { return Double2{double(at[v].x), double(at[v].y)}; };
            if (segment.intersectsTriangle(d(a), d(b), d(c))) deleted.insert(MeshEffect::MeshTriangle::sorted(a, b, c));
        }
        // The set can only have grown, so an equal size means the segment met no new triangle and
        // nothing is recorded.
        if (deleted.size() == before) return;
        (void)edit(editor(), MESH_EDIT_NAME, effect, meshEffectProperties().deletedTriangles, std::move(deleted));
        // This must come before the search for unused points, which reads effect.indices and would
        // otherwise still find the triangles just cut away.
        retriangulate(effect);

        // The points no triangle uses go, and the hole they leave stays open.
        std::unordered_set<uint16_t> used(effect.indices.begin(), effect.indices.end());
        // Taken before a point is removed, hence in the old numbering. It is the record against
        // which triangles that first appear after the removal are recognised.
        const Triangles beforeRemoval = allTriangles(effect);
        std::vector<uint16_t> orphans;
        std::unordered_set<uint16_t> neighbours;
        const size_t count = std::min(effect.controlPoints.size(), MAX_CONTROL_POINTS);
        // Counting upwards leaves orphans in ascending order, which both the removal loop and the
        // mapping back to old numbers depend on. The neighbours are kept in old numbers as well.
        for (size_t n = 0; n < count; ++n) {
            if (used.contains(uint16_t(n))) continue;
            orphans.push_back(uint16_t(n));
            effect.collectDeletedTriangleVertices(uint16_t(n), neighbours);
        }
        if (orphans.empty()) return;
        // Each removal moves the later points down by one, so the k-th orphan has moved down k
        // places. For orphans 2 and 5, the calls remove index 2 and then index 4.
        for (size_t k = 0; k < orphans.size(); ++k) deleteControlPoint(int64_t(orphans[k]) - int64_t(k), effect);
        // Turns a number from after the removal into the one from before. With orphans 2 and 5,
        // the new index 4 first becomes 5 and then 6, while 1 stays 1.
        const auto old = [&orphans](uint16_t v) {
            for (const uint16_t o : orphans)
                if (v >= o) ++v;
            return v;
        };
        Triangles kept = effect.deletedTriangles;
        const size_t keptBefore = kept.size();
        for (const MeshEffect::MeshTriangle& t : allTriangles(effect)) {
            const MeshEffect::MeshTriangle mapped{old(t.i), old(t.j), old(t.k)};
            // A triangle that existed before is left as it was. Of the new ones, those touching a
            // neighbour of a removed point would close the hole, so they join the deleted set,
            // inserted in the new numbering that the set now uses.
            if (beforeRemoval.contains(mapped)) continue;
            if (neighbours.contains(mapped.i) || neighbours.contains(mapped.j) || neighbours.contains(mapped.k))
                kept.insert(t);
        }
        if (kept.size() == keptBefore) return;
        (void)edit(editor(), MESH_EDIT_NAME, effect, meshEffectProperties().deletedTriangles, std::move(kept));
        // The triangulation made during the removal still contains the triangles just added to the
        // deleted set; this pass drops them from the indices.
        retriangulate(effect);
    });
}

// --- Gestures --------------------------------------------------------------------------------

void MeshTool::handleTap(Float2 location) {
    const std::shared_ptr<MeshEffect> effect = selectedMeshEffect();
    if (!effect) return;
    const std::optional<AffineTransform> toScreen = localToScreen(*effect);
    if (!toScreen) return;
    const Float2 p = toScreen->inverted() * location;
    switch (mState.editMode) {
        case MeshToolState::EditMode::add:
            // Every index fits 16 bits: a full mesh takes no more points.
            if (effect->controlPoints.size() >= MAX_CONTROL_POINTS) return;
            // Two edits are recorded here, the point and the indices. The group makes one undo
            // take back both, so the indices never refer to a point that is gone.
            inMeshEditGroup(editor(), [&] {
                std::vector<Float2> points = effect->controlPoints;
                points.push_back(p);
                (void)edit(editor(), MESH_EDIT_NAME, *effect, meshEffectProperties().controlPoints, std::move(points));
                retriangulate(*effect);
            });
            break;
        case MeshToolState::EditMode::cut:
            // A tap that hits no point opens no group, and so leaves no empty step in the history.
            if (const std::optional<int64_t> n = nearestControlPoint(*effect, p))
                inMeshEditGroup(editor(), [&] { deleteControlPoint(*n, *effect); });
            break;
        case MeshToolState::EditMode::transform: break;
    }
}

// A true result means the drag goes on, even when no point was grabbed. On false, handleDrag
// cancels the recogniser.
bool MeshTool::handlePan(ContinuousInputState state, Float2 location) {
    Editor& e = editor();
    const std::shared_ptr<MeshEffect> effect = selectedMeshEffect();
    if (!effect || mState.editMode == MeshToolState::EditMode::add) return false;
    const std::optional<AffineTransform> toScreen = localToScreen(*effect);
    if (!toScreen) return false;
    const Float2 p = toScreen->inverted() * location;
    if (state.isBegan()) mPreviousDragPointInLocalSpace = p;
    if (mState.editMode == MeshToolState::EditMode::cut) {
        // Each event cuts along the stretch since the previous one, so the stretches join into the
        // drag's path. For locations A, B and C the cuts are AB and BC. At the first event both
        // ends are equal and nothing is cut.
        if (mPreviousDragPointInLocalSpace && *mPreviousDragPointInLocalSpace != p)
            cut(LineSegment(Double2{mPreviousDragPointInLocalSpace->x, mPreviousDragPointInLocalSpace->y},
                            Double2{p.x, p.y}));
        mPreviousDragPointInLocalSpace = p;
        return true;
    }
    if (state.isBegan()) {
        // Chosen once, at the start, so the drag holds on to its point even when it passes closer
        // to another.
        mDraggedPointIndex = nearestControlPoint(*effect, p);
        renderAnew();
    }
    // The bounds are checked on each event, because the number of points may have changed since
    // the point was grabbed.
    if (mDraggedPointIndex && *mDraggedPointIndex < int64_t(effect->controlPoints.size())) {
        const int64_t n = *mDraggedPointIndex;
        inMeshEditGroup(e, [&] {
            const auto ae = e.animationEditor();
            if (!ae || !ae->currentRenderData().effects()) {
                (void)edit(e, MESH_EDIT_NAME, *effect, meshEffectProperties().controlPoints.at(n), p);
                // While the finger moves, the triangles keep their indices and just stretch with
                // the point. The connections are worked out again from the final position.
                if (state.isEnded()) retriangulate(*effect);
            } else {
                // Keyframes are placed by the effect's own frame, converted from the editor's
                // current one; without a clip, frame 0 is used. Point n is keyed as two channels,
                // so dragging point 3 writes cx and cy at index 3 and leaves controlPoints as it
                // is.
                const int64_t frame =
                    ae->currentClip() ? ae->currentClip()->findLocalFrameOfLayer(ae->currentFrame(), *effect) : 0;
                editKeyframe(e, MESH_EDIT_NAME, *effect, frame, true,
                               effect->getKeyframePropertyRef(KeyframeChannel::indexChannel("cx", n)),
                               KeyframeSingleValue{p.x});
                editKeyframe(e, MESH_EDIT_NAME, *effect, frame, true,
                               effect->getKeyframePropertyRef(KeyframeChannel::indexChannel("cy", n)),
                               KeyframeSingleValue{p.y});
            }
            if (state.isEnded()) {
                // Cleared after the last move has been recorded, since the edits above still need
                // the index; renderAnew then returns the handle to its normal size.
                mDraggedPointIndex.reset();
                renderAnew();
            }
        });
    }
    mPreviousDragPointInLocalSpace = p;
    return true;
}

}  // namespace pemlark
