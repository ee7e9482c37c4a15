// The partial-overlap repair. Per drawing layer of closed, stroke-less fills, the
// fills' outlines become a working list of closed bezier paths; a parallel bounds step and a
// parallel overlap step find where two outlines meet, and the split step cuts both curves there
// at one shared point. The cut outlines replace the paths in place.
#include "engine/editor/repair/ProjectRepair+PartialOverlaps.hpp"

#include "engine/editor/repair/ProjectRepair+ClipWalk.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/geometry/Bezier64+Intersection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectEditorServices.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <algorithm>
#include <limits>

namespace pemlark {

// Each field is folded into the running value together with shifted copies of that value, so the
// order of the fields counts: swapping subpathIndex and curveIndex normally gives another hash.
// The same three fields decide operator==, so equal keys hash alike; a field added to the
// comparison can stay out of here, but not the other way round.
size_t PartialOverlapIndex::hash() const {
    size_t h = std::hash<int64_t>{}(shapeIndex);
    h ^= std::hash<int64_t>{}(subpathIndex) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<int64_t>{}(curveIndex) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

namespace {

// A meeting point this close to a curve's end is that end; two cuts of a curve this close together
// are one meeting point (found once per curve of the other outline that reaches it).
constexpr double OVERLAP_ENDPOINT_DISTANCE = 0.01;
constexpr float OVERLAP_DIVISION_GUARD = std::numeric_limits<float>::denorm_min();
constexpr int64_t OVERLAP_INTERSECTION_LIMIT = 5;

// A width of zero or less settles it without a look at the color. What is not a solid color is
// dereferenced as a gradient, so a Fill has to be one of the two. One stop with alpha above zero
// makes the stroke visible; a gradient without stops counts as invisible.
bool strokeIsInvisible(float width, const Fill& color) {
    if (width <= 0) return true;
    if (const RGBAColor* solid = color.asColor()) return solid->a <= 0;
    const GradientFill& gradient = *color.asGradient();
    return std::none_of(gradient.gradient.colors.begin(), gradient.gradient.colors.end(),
                        [](const GradientColor& stop) { return stop.color.a > 0; });
}

// A closed fill without a visible stroke or rounded corner: its outline is the path itself.
bool isPlainClosedFill(const Path& path, float strokeWidth, const Fill& strokeColor) {
    // A path without subpaths passes, since all_of holds for an empty range; its entry then has no
    // curves and gets no cuts.
    return strokeIsInvisible(strokeWidth, strokeColor) &&
           std::all_of(path.subpaths.begin(), path.subpaths.end(), [](const Path::Subpath& s) { return s.closed; }) &&
           !path.hasAnyCornerRadius();
}

// Subpaths keep their order and number, which is what lets writeOutlineInto match them by index
// afterwards. The cuts are made on this converted list, so the path itself stays as it was until
// the write-back.
LegacyVectorStroke workingEntryOf(const Path& path) {
    LegacyVectorStroke entry;
    entry.color = RGBAColor::black;  // carried along, never read
    entry.subpaths.reserve(path.subpaths.size());
    for (const Path::Subpath& subpath : path.subpaths)
        entry.subpaths.push_back(ClosedBezierPath{subpath.getCubicBeziers(subpath.closed)});
    return entry;
}

// Subpath i of the path becomes closed path i of the entry, as far as both reach.
void writeOutlineInto(Path& path, const LegacyVectorStroke& entry) {
    const size_t count = std::min(entry.subpaths.size(), path.subpaths.size());
    // Closed is passed as a constant because isPlainClosedFill has let through closed subpaths
    // only. Subpaths without a cut are rebuilt from their segments too.
    for (size_t i = 0; i < count; ++i) path.subpaths[i] = Path::Subpath::fromLegacySegments(entry.subpaths[i].curves, true);
}

// One layer's working state; the lists keep their storage from layer to layer.
struct OverlapWork {
    // strokes, sourceIndices and bounds run in parallel: position e in each stands for the same
    // fill. The shapeIndex of a cut is this position e, not the index in the layer, which
    // sourceIndices gives.
    std::vector<LegacyVectorStroke> strokes;
    std::vector<int64_t> sourceIndices;  // shape index, or position in the group's children
    std::vector<Rect> bounds;
    // Keyed by position in strokes; holds just the entries that received a cut.
    std::unordered_map<int64_t, LegacyVectorStroke> results;
};

// The working list of a vector layer or group; false when the layer does not qualify.
bool collectOutlines(const AnimationClip& clip, const BaseLayer& layer, OverlapWork& work) {
    work.strokes.clear();
    work.sourceIndices.clear();
    if (layer.type() == LayerType::vector) {
        const auto& shapes = static_cast<const VectorLayer&>(layer).shapes;
        for (size_t i = 0; i < shapes.size(); ++i) {
            // Returning here leaves the lists half filled. That does no harm: repairLayer stops on
            // false, and the next call clears them first.
            if (!isPlainClosedFill(shapes[i].path, shapes[i].strokeWidth, shapes[i].strokeColor)) return false;
            work.strokes.push_back(workingEntryOf(shapes[i].path));
            work.sourceIndices.push_back(static_cast<int64_t>(i));
        }
        return true;
    }
    // The cast relies on repairLayer having admitted nothing but vector layers and groups.
    const auto& children = static_cast<const GroupLayer&>(layer).children;
    bool allPlain = true;
    for (size_t i = 0; i < children.size(); ++i) {
        const std::shared_ptr<BaseLayer> child = clip.layers[children[i]];
        // A child that is missing, no path layer or keyframed ends the collection at once. A path
        // child that is not plain only clears allPlain below; the answer is false in both cases,
        // so a group is cut as a whole or not at all.
        if (!child || child->type() != LayerType::path || child->keyframes) return false;
        const auto& path = static_cast<const PathLayer&>(*child);
        if (!isPlainClosedFill(path.path, path.strokeWidth, path.strokeColor)) {
            allPlain = false;
            continue;
        }
        work.strokes.push_back(workingEntryOf(path.path));
        work.sourceIndices.push_back(static_cast<int64_t>(i));
    }
    return allPlain;
}

void cutOutlines(OverlapWork& work) {
    const size_t count = work.strokes.size();
    // Sized before the parallel loop, so that each iteration writes its own element and the
    // storage does not move under the others.
    work.bounds.assign(count, Rect{});
    Atomic<PartialOverlapSplits> splits;
    dispatch::Group group;
    const std::span<const LegacyVectorStroke> strokes = work.strokes;
    dispatch::concurrentPerform(count, group,
                                [&](size_t i) { PartialOverlapRepair::computeStrokeBounds(i, strokes, work.bounds); });
    // The overlap step reads the bounds of later entries as well as its own, so all of them must
    // be finished before it starts.
    group.wait();
    dispatch::concurrentPerform(count, group, [&](size_t i) {
        PartialOverlapRepair::collectPartialOverlapSplits(i, strokes, work.bounds, splits, OVERLAP_ENDPOINT_DISTANCE);
    });
    // The cuts must be complete, and nothing may read strokes through the span any more, before
    // applyPartialOverlapSplits rewrites the entries.
    group.wait();
    // applyPartialOverlapSplits starts from an entry already present in results, so one left from
    // the previous layer would be taken for this layer's outline of the same index.
    work.results.clear();
    PartialOverlapRepair::applyPartialOverlapSplits(splits, work.results, work.strokes);
}

// In a group the changed layers are the children, so each child is marked as updated; for a vector
// layer one mark on the layer covers its shapes. Entries without cuts are written and marked as
// well.
void writeOutlinesBack(AnimationClip& clip, BaseLayer& layer, const OverlapWork& work) {
    if (layer.type() == LayerType::group) {
        const auto& children = static_cast<const GroupLayer&>(layer).children;
        for (size_t e = 0; e < work.strokes.size(); ++e) {
            const GUID& childId = children[static_cast<size_t>(work.sourceIndices[e])];
            const std::shared_ptr<BaseLayer> child = clip.layers[childId];
            if (!child || child->type() != LayerType::path) continue;
            writeOutlineInto(static_cast<PathLayer&>(*child).path, work.strokes[e]);
            clip.markLayerAsUpdated(childId);
        }
        return;
    }
    auto& shapes = static_cast<VectorLayer&>(layer).shapes;
    for (size_t e = 0; e < work.strokes.size(); ++e) {
        const auto source = static_cast<size_t>(work.sourceIndices[e]);
        if (source < shapes.size()) writeOutlineInto(shapes[source].path, work.strokes[e]);
    }
    clip.markLayerAsUpdated(layer.id());
}

// Whether the layer was processed: a vector layer or group of a drawing whose fills all qualify.
bool repairLayer(AnimationClip& clip, BaseLayer& layer, OverlapWork& work) {
    if (!layer.drawingId || (layer.type() != LayerType::vector && layer.type() != LayerType::group)) return false;
    // A layer that qualifies counts as processed even when no outlines meet in it.
    if (!collectOutlines(clip, layer, work)) return false;
    cutOutlines(work);
    writeOutlinesBack(clip, layer, work);
    return true;
}

// The parameters are taken by value because the coroutine suspends: they live in its frame, while
// references could outlast what they refer to.
dispatch::MainTask runPartialOverlapRepair(std::weak_ptr<ProjectLibraryServices> weakEngine, std::shared_ptr<Project> project,
                                           std::shared_ptr<ProjectEditorServices> editor,
                                           std::shared_ptr<ScreenPresenter> presenter) {
    if (weakEngine.expired()) co_return;
    const auto progress = std::make_shared<Progress>();
    ProgressScreenOptions options{.taskName = localized("progress.remove_partial_overlaps")};
    // Keeps the screen up after the walk until the history and the editor's state are back in
    // order; the last line dismisses it.
    options.autoDismiss = false;
    const std::weak_ptr<ProgressScreen> screen = presenter->presentProgress(progress, std::move(options), false, {});
    editor->setSavingEnabled(false);
    // Read before the editor is made inactive, so that the earlier state can be restored. Saving,
    // in contrast, is switched on at the end whatever it was before.
    const bool wasActive = editor->isEditorActive();
    editor->setEditorActive(false);
    // Lives in the coroutine frame across every suspension of the walk, so the steps can hold a
    // reference to it and reuse its storage.
    OverlapWork work;
    co_await walkProjectClipsForRepair(std::move(weakEngine), project, progress, [&work](AnimationClip& clip) {
        return RepairClipVisit{.layerStep = [&work, &target = clip](BaseLayer& layer) { return repairLayer(target, layer, work); }};
    });
    editor->resetHistory();
    editor->setEditorActive(wasActive);
    editor->setSavingEnabled(true);
    if (const std::shared_ptr<ProgressScreen> shown = screen.lock()) shown->dismiss(true, {});
}

}  // namespace

dispatch::MainTask removePartialOverlaps(const ProjectManager& projectManager, std::shared_ptr<Project> project,
                                         std::shared_ptr<ProjectEditorServices> editor,
                                         std::shared_ptr<ScreenPresenter> viewController) {
    // The engine is fetched here, before the coroutine starts, so the coroutine keeps no reference
    // to the manager.
    return runPartialOverlapRepair(projectManager.engine(), std::move(project), std::move(editor),
                                   std::move(viewController));
}

// A cubic lies within the hull of its control points, so this box contains the whole outline. It
// can be larger than the outline, which makes it fit for ruling pairs out, not for proving that
// they meet.
void PartialOverlapRepair::computeStrokeBounds(size_t at, std::span<const LegacyVectorStroke> strokes, std::span<Rect> bounds) {
    Rect united;
    for (const ClosedBezierPath& path : strokes[at].subpaths) united = united.unionWith(controlPolygonAABB(path.curves));
    bounds[at] = united;
}

namespace {

// Touching edges count as overlapping.
bool overlapBoundsMeet(const Rect& a, const Rect& b) {
    // With x ranges 0 to 10 and 10 to 20, 10 >= 10 and 20 >= 0 both hold, so the pair goes on to
    // the curve test if the y ranges meet too.
    return a.minX() + a.width() >= b.minX() && b.minX() + b.width() >= a.minX() && a.minY() + a.height() >= b.minY() &&
           b.minY() + b.height() >= a.minY();
}

// Measured as distance in the drawing, not in t, so curve length does not change what counts as an
// end. A point exactly at the tolerance is still the end.
bool overlapIsInterior(Double2 point, const Bezier64& curve, double tolerance) {
    return length(point - curve.p0) > tolerance && length(point - curve.p3) > tolerance;
}

}  // namespace

void PartialOverlapRepair::collectPartialOverlapSplits(size_t at, std::span<const LegacyVectorStroke> strokes,
                                                 std::span<const Rect> bounds, Atomic<PartialOverlapSplits>& splits,
                                                 double tolerance) {
    const LegacyVectorStroke& a = strokes[at];
    const auto shapeA = static_cast<int64_t>(at);
    // The meeting point at tl on curve l of path j and tm on curve m of path k of entry b.
    const auto meet = [&](int64_t b, int64_t j, int64_t k, int64_t l, int64_t m, const Bezier64& curveL,
                          const Bezier64& curveM, double tl, double tm) {
        // Evaluated on one curve only. Evaluating curveM at tm as well could give a slightly
        // different point, and the two outlines would no longer share a vertex.
        const Double2 point = curveL.point(tl);
        const bool onL = overlapIsInterior(point, curveL, tolerance);
        const bool onM = overlapIsInterior(point, curveM, tolerance);
        // Where two curve ends meet there is nothing to cut. Where an end touches the middle of
        // the other curve, just that other curve is cut.
        if (!onL && !onM) return;
        const Float2 shared(point);
        // Parallel iterations can add cuts to the same curve, for example when entries 0 and 1
        // both cross entry 2. They arrive in no fixed order, hence the sort before they are
        // applied.
        splits.update([&](PartialOverlapSplits& map) {
            if (onL) map[{shapeA, j, l}].push_back({static_cast<float>(tl), shared});
            if (onM) map[{b, k, m}].push_back({static_cast<float>(tm), shared});
        });
    };
    // Starting at at + 1 handles each pair once, from its lower index. An entry is not compared
    // with itself, so crossings inside one fill are left alone.
    for (size_t bIndex = at + 1; bIndex < strokes.size(); ++bIndex) {
        if (!overlapBoundsMeet(bounds[at], bounds[bIndex])) continue;
        const LegacyVectorStroke& b = strokes[bIndex];
        const auto shapeB = static_cast<int64_t>(bIndex);
        for (size_t j = 0; j < a.subpaths.size(); ++j) {
            for (size_t k = 0; k < b.subpaths.size(); ++k) {
                const std::vector<CubicBezier>& curvesL = a.subpaths[j].curves;
                const std::vector<CubicBezier>& curvesM = b.subpaths[k].curves;
                for (size_t l = 0; l < curvesL.size(); ++l) {
                    const Bezier64 curveL = Bezier64::fromBezier32(curvesL[l]);
                    for (size_t m = 0; m < curvesM.size(); ++m) {
                        const Bezier64 curveM = Bezier64::fromBezier32(curvesM[m]);
                        const Bezier64::IntersectionResult result =
                            curveL.intersect(curveM, OVERLAP_INTERSECTION_LIMIT, true, std::nullopt);
                        const auto meetAt = [&](double tl, double tm) {
                            meet(shapeB, static_cast<int64_t>(j), static_cast<int64_t>(k), static_cast<int64_t>(l),
                                 static_cast<int64_t>(m), curveL, curveM, tl, tm);
                        };
                        // Curves that run along each other have no separate crossings to cut at;
                        // the two ends of the shared stretch are used. If either end is absent,
                        // the pair is skipped.
                        if (result.overlap) {
                            if (!result.overlapStart || !result.overlapEnd) continue;
                            meetAt(result.overlapStart->first, result.overlapStart->second);
                            meetAt(result.overlapEnd->first, result.overlapEnd->second);
                        } else {
                            for (const auto& [tl, tm] : result.t) meetAt(tl, tm);
                        }
                    }
                }
            }
        }
    }
}

void PartialOverlapRepair::applyPartialOverlapSplits(Atomic<PartialOverlapSplits>& splits,
                                               std::unordered_map<int64_t, LegacyVectorStroke>& into,
                                               std::vector<LegacyVectorStroke>& strokes) {
    splits.update([&](PartialOverlapSplits& map) {
        std::vector<PartialOverlapIndex> keys;
        keys.reserve(map.size());
        for (const auto& [key, list] : map) keys.push_back(key);
        // Pieces go in after the curve they cut: later curves first keep the earlier indices valid.
        std::sort(keys.begin(), keys.end(),
                  [](const PartialOverlapIndex& x, const PartialOverlapIndex& y) { return x.curveIndex > y.curveIndex; });
        for (const PartialOverlapIndex& key : keys) {
            std::vector<CurveModificationSplit>& cuts = map[key];
            // The loop below takes the next cut as the end of the current piece, so the parameters
            // must ascend.
            std::stable_sort(cuts.begin(), cuts.end(),
                             [](const CurveModificationSplit& x, const CurveModificationSplit& y) { return x.t < y.t; });
            if (cuts.empty()) continue;
            const auto s = key.shapeIndex;
            // Copied once per entry; further keys of the same entry continue on the copy that
            // already holds their pieces.
            if (!into.contains(s)) into.emplace(s, strokes[static_cast<size_t>(s)]);
            const CubicBezier uncut =
                strokes[static_cast<size_t>(s)].subpaths[static_cast<size_t>(key.subpathIndex)].curves[static_cast<size_t>(key.curveIndex)];
            std::vector<CubicBezier>& curves = into[s].subpaths[static_cast<size_t>(key.subpathIndex)].curves;
            const auto c = static_cast<std::ptrdiff_t>(key.curveIndex);
            // Pieces go in behind the uncut curve at c, which is erased at the end. With c = 2 and
            // two cuts they land at 3, 4 and 5, then move to 2, 3 and 4.
            std::ptrdiff_t k = 1;
            for (size_t i = 0; i < cuts.size(); ++i) {
                const float ti = cuts[i].t;
                const bool last = i + 1 == cuts.size();
                const float nextT = last ? 1.0f : cuts[i + 1].t;
                const Float2 nextPoint = last ? uncut.p3 : cuts[i + 1].point;
                if (i == 0) {
                    // The end is replaced by the shared point, since the computed split point may
                    // differ from it by rounding.
                    const CubicBezier before = uncut.split(ti).first;
                    curves.insert(curves.begin() + c + k++, CubicBezier(before.p0, before.p1, before.p2, cuts[0].point));
                }
                // Apart by distance, not by parameter: on a long curve cuts 0.01 apart in t are
                // distinct crossings, and merging them would leave one outline without its vertex.
                if (length(Double2(nextPoint) - Double2(cuts[i].point)) > OVERLAP_ENDPOINT_DISTANCE) {
                    const CubicBezier rest = uncut.split(ti).second;
                    // rest covers ti to 1, so nextT has to be rescaled to it. For cuts at 0.25 and
                    // 0.75 this is 0.5 / 0.75, about 0.667, which yields the stretch 0.25 to 0.75;
                    // after the last cut it is 0.25 / 0.25 = 1, the whole rest.
                    const CubicBezier piece = rest.split((nextT - ti) / std::max(1.0f - ti, OVERLAP_DIVISION_GUARD)).first;
                    curves.insert(curves.begin() + c + k++, CubicBezier(cuts[i].point, piece.p1, piece.p2, nextPoint));
                }
            }
            curves.erase(curves.begin() + c);
        }
        for (const auto& [s, entry] : into) strokes[static_cast<size_t>(s)] = entry;
    });
}

}  // namespace pemlark
