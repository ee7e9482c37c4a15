// Merging a frame-by-frame layer into the one below it. A sweep over time cuts
// the two layers' drawings into segments; each segment becomes one drawing of a new layer, made
// of copies of the drawings' layers, of their vector shapes merged, or of rendered pixels.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Merge.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/Conversion.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <algorithm>

namespace pemlark {

// Merges two timeline layers into a new one in three stages: a synchronous start, a coroutine that
// renders pixels frame by frame, and a finish that deletes the sources. The start checks the
// request, opens the undo step, plans the segments and builds a drawing for each, filling the
// copied and vector ones at once. Segments that need pixels get an empty pixel layer and a queued
// job, and this record carries those jobs and the three layer ids to the later stages. The undo
// step stays open across the suspensions, so a start that returned a record has to be followed by
// the finish, which closes it.
struct MergeRun {
    GUID upper;
    GUID bottom;
    GUID merged;
    // The frame to render and the pixel layer that receives it, one pair for each raster segment.
    std::vector<std::pair<int64_t, std::shared_ptr<PixelLayer>>> rasterJobs;
};

namespace {

using DrawingMerge = DrawingMerge;
using MergeBehaviour = Preferences::AnimationLayerMergeBehaviour;

std::shared_ptr<StandardAnimationLayer> mergeTimelineLayer(const AnimationClip& clip, const GUID& id) {
    return layerAs<StandardAnimationLayer>(clip.layers[id]);
}

// The blend modes that do not by themselves force an overlap to be rendered to pixels.
bool blendsStraight(BlendMode mode) { return mode == BlendMode::normal || mode == BlendMode::passthrough; }

// The drawing's layer tree, bottom first, collapsed groups entered.
std::vector<FlatHierarchyNode> mergeDrawingTree(const std::weak_ptr<AnimationEditor>& editor,
                                                const std::shared_ptr<AnimationDrawing>& drawing) {
    FlattenedHierarchy tree(
        std::make_shared<ReversedHierarchy>(std::make_shared<DrawingLayerHierarchyResolver>(editor, drawing)), nullptr,
        FlattenedHierarchy::Order::bottomToTop, true);
    return tree.nodes();
}

// One drawing for each frame, both ends included: 3 to 5 gives {3,3}, {4,4} and {5,5}. Used where
// one held image could not show the animation.
void appendPerFrameRaster(std::vector<DrawingMerge>& plan, int64_t first, int64_t last) {
    for (int64_t f = first; f <= last; ++f) plan.push_back({DrawingMerge::Raster{}, {f, f}});
}

}  // namespace

// Both ids have to name frame-by-frame layers with at least one drawing, and neither may be audio.
// Locks are not looked at here; beginMergeAnimationLayers checks them, since a refusal there shows
// an alert.
bool canMergeAnimationLayers(const AnimationEditor& editor, const GUID& layer, const GUID& into) {
    if (!editor.currentClip() || editor.currentClip()->layers.empty()) return false;
    const auto upper = mergeTimelineLayer(*editor.currentClip(), layer);
    if (!upper) return false;
    const auto bottom = mergeTimelineLayer(*editor.currentClip(), into);
    if (!bottom) return false;
    if (upper->isAudioLayer || bottom->isAudioLayer) return false;
    return !upper->drawings.empty() && !bottom->drawings.empty();
}

// Returns the segments in rising frame order without overlaps, each with the way its drawing is to
// be made. Nothing in the clip is changed. Frames covered by neither layer get no entry, so gaps
// stay gaps.
std::vector<DrawingMerge> planDrawingMerges(AnimationEditor& editor, const StandardAnimationLayer& upper,
                                            const StandardAnimationLayer& bottom) {
    AnimationClip& clip = *editor.currentClip();
    const std::weak_ptr<AnimationEditor> self = editor.weak_from_this();
    const MergeBehaviour behaviour = editor.engine()->preferences()->animationLayerMergeBehaviour();
    // Ids without a drawing in the clip are dropped here, so the sweep below can dereference each
    // entry. The layer's own order is kept.
    const auto resolve = [&](const StandardAnimationLayer& layer) {
        std::vector<std::shared_ptr<AnimationDrawing>> out;
        for (const GUID& id : layer.drawings)
            if (auto drawing = clip.getDrawing(id)) out.push_back(std::move(drawing));
        return out;
    };
    const std::vector<std::shared_ptr<AnimationDrawing>> tu = resolve(upper), tb = resolve(bottom);
    std::vector<DrawingMerge> plan;

    // Plans a segment that only one layer covers. A copy of the drawing will do unless the segment
    // starts after the drawing does and some layer has a keyframe past local frame 0, because the
    // copy would then start its animation at the wrong moment. For a drawing over 1 to 10 with
    // such a keyframe, the segment 1 to 5 is copied, while 6 to 10 becomes five rendered frames.
    const auto single = [&](const std::shared_ptr<AnimationDrawing>& d, int64_t a, int64_t b) {
        if (a > b) return;
        bool keyedLater = false;
        for (const FlatHierarchyNode& node : mergeDrawingTree(self, d)) {
            const auto layer = clip.layers[node.id];
            if (!layer || layer->type() == LayerType::placeholder) continue;
            // No keyframes at all counts as 0, the same as a single keyframe on the drawing's
            // first frame: neither changes over time.
            const auto last = std::max(layer->getLocalFrameOfLastNonPositionKeyframe().value_or(0),
                                       layer->getLocalFrameOfLastPositionKeyframe().value_or(0));
            if (last > 0) keyedLater = true;
        }
        if (keyedLater && a != d->start) appendPerFrameRaster(plan, a, b);
        else plan.push_back({DrawingMerge::SingleDrawing{d}, {a, b}});
    };

    const auto parents = clip.data.transformHierarchy.getParentMap();
    // Plans a segment that both layers cover, with q from the upper layer and r from the bottom
    // one. The reasons to render pixels are gathered first and override the preference; only
    // without one does the preference choose between separate layers and a vector merge.
    const auto overlap = [&](const std::shared_ptr<AnimationDrawing>& q, const std::shared_ptr<AnimationDrawing>& r,
                             int64_t l, int64_t e) {
        bool rasterize = behaviour == MergeBehaviour::alwaysRasterize;
        bool animated = false, allVector = true, groupsConvertible = true, hasVectorLayer = false;
        DrawingMerge::Vector targets;
        // The bottom drawing goes first, so that the vector targets are listed from bottom to top,
        // the order in which they are merged later.
        for (const auto& drawing : {r, q}) {
            for (const FlatHierarchyNode& node : mergeDrawingTree(self, drawing)) {
                // Only top-level layers are judged; a group counts as a whole, whatever it
                // contains.
                if (node.depth != 0) continue;
                const auto layer = clip.layers[node.id];
                if (!layer || layer->type() == LayerType::placeholder) continue;
                if (layer->layerOrAnyEffectHasAnyPropertyWithMultipleKeyframes(clip)) {
                    animated = true;
                    // Animated content can be kept only if its drawing starts with the segment, as
                    // its keyframes would otherwise be shifted.
                    if (drawing->start != l) rasterize = true;
                }
                // One layer that is neither a vector layer nor a mergeable vector group rules out
                // the vector merge for good. The loop still runs on, because the animation test
                // above has to see the remaining layers.
                if (!allVector) continue;
                if (auto group = layerAs<GroupLayer>(layer); group && isMergeableVectorGroup(editor, *group)) {
                    if (!canConvertToVectorLayer(editor, *group, false)) groupsConvertible = false;
                    targets.vectorGroupLayers.push_back({std::move(group), nullptr});
                } else if (auto vector = layerAs<VectorLayer>(layer)) {
                    targets.vectorGroupLayers.push_back({nullptr, std::move(vector)});
                    hasVectorLayer = true;
                } else {
                    allVector = false;
                    targets.vectorGroupLayers.clear();
                }
            }
        }
        // A vector layer among the targets makes the result a vector layer, so each group has to
        // be convertible to one. With groups only, the result is a group and convertibility does
        // not matter.
        if (hasVectorLayer && !groupsConvertible) rasterize = true;
        // Clipping, opacity, blend mode and a transform parent belong to the timeline layers, not
        // to their drawings, so putting both drawings' layers side by side in one drawing would
        // not reproduce their effect.
        if (upper.maskingData.clipping && !bottom.maskingData.clipping) rasterize = true;
        else if (upper.opacity != 1 || !blendsStraight(upper.blendMode)) rasterize = true;
        else if (parents.contains(upper.id()) || parents.contains(bottom.id())) rasterize = true;

        // Animated content needs an image for each frame, still content one image held over the
        // range: for 3 to 6, four drawings against one.
        if (rasterize && animated) appendPerFrameRaster(plan, l, e);
        else if (rasterize) plan.push_back({DrawingMerge::Raster{}, {l, e}});
        else if (behaviour == MergeBehaviour::keepDrawingLayersSeparateIfPossible ||
                 (behaviour == MergeBehaviour::keepOnlyAnimatedLayersSeparateIfPossible && animated))
            plan.push_back({DrawingMerge::KeepDrawingLayers{r, q}, {l, e}});
        else if (allVector) plan.push_back({std::move(targets), {l, e}});
        else plan.push_back({DrawingMerge::Raster{}, {l, e}});
    };

    // Here c is the last frame already handled. With upper drawings at 1 to 4 and 9 to 10 and a
    // bottom one at 3 to 6, the sweep gives the upper alone for 1 to 2, both for 3 to 4, the
    // bottom alone for 5 to 6, and the upper alone for 9 to 10.
    size_t iu = 0, ib = 0;
    int64_t c = 0;
    while (iu < tu.size() || ib < tb.size()) {
        if (iu < tu.size() && ib < tb.size()) {
            const auto& q = tu[iu];
            const auto& r = tb[ib];
            const int64_t l = std::max(c + 1, std::min(q->start, r->start));
            int64_t e = std::min(q->end, r->end);
            // The segment stops just before the drawing that has not started yet, so the set of
            // layers shown is constant within it.
            if (l < q->start) e = std::min(e, q->start - 1);
            if (l < r->start) e = std::min(e, r->start - 1);
            if (l <= e) {
                if (e < q->start) {
                    if (r->end >= l) single(r, l, e);
                } else if (e < r->start) {
                    if (q->end >= l) single(q, l, e);
                } else {
                    overlap(q, r, l, e);
                }
            }
            // Never back in time: drawings of one layer that overlap (damaged data) are not
            // produced twice.
            c = std::max(c, e);
            // A drawing is left behind once the segment reaches its end. When both end on the same
            // frame, both lists advance.
            if (e >= q->end) ++iu;
            if (e >= r->end) ++ib;
        } else {
            // One list is used up, so what is left of the other is covered by one layer alone.
            // Advancing both indices does no harm: the finished one just moves further past its
            // end.
            const auto& d = iu < tu.size() ? tu[iu] : tb[ib];
            single(d, std::max(c + 1, d->start), d->end);
            c = std::max(c, d->end);
            ++iu;
            ++ib;
        }
    }
    return plan;
}

void copyDrawingLayersForMerge(AnimationEditor& editor, const AnimationDrawing& source, AnimationDrawing& target) {
    copyDrawingLayers(editor, source, target, false, source.start);
}

// Returns null when there is nothing to do or the merge is refused. Each of those exits comes
// before the undo step is opened and before the clip changes, so the caller can simply stop.
std::shared_ptr<MergeRun> beginMergeAnimationLayers(
    AnimationEditor& editor, const MergeAnimationLayers& action, Progress& progress) {
    if (!canMergeAnimationLayers(editor, action.layer, action.bottomLayer)) return nullptr;
    AnimationClip& clip = *editor.currentClip();
    const auto upper = mergeTimelineLayer(clip, action.layer);
    const auto bottom = mergeTimelineLayer(clip, action.bottomLayer);
    // The sources are deleted at the end: a locked one is refused now, before anything changes,
    // with the alert the deletion would show.
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()))
        for (const GUID& id : {upper->id(), bottom->id()})
            if (const auto refusal = disallowedEditInfo(editor, id, std::nullopt, false)) {
                showDisallowedLayerEditAlert(editor, *refusal);
                return nullptr;
            }

    FlattenedHierarchy timeline(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
                                nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    const std::optional<FlattenedHierarchy::FlattenedIndexDescription> place =
        timeline.getIndexDescription(upper->id());
    if (!place) return nullptr;

    ResourceManager* resources = editor.engine()->resourceManager().get();
    // With no first frame in either layer, or no visible frame above 0 in both, there is nothing
    // to merge; progress is set to complete.
    if ((!clip.getFirstFrame(*upper) && !clip.getFirstFrame(*bottom)) ||
        std::max(clip.getLastFrames(*upper, resources).lastGloballyVisibleFrame,
                 clip.getLastFrames(*bottom, resources).lastGloballyVisibleFrame) <= 0) {
        progress.setValue(1);
        return nullptr;
    }

    const std::shared_ptr<HistoryManager> history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName(MergeAnimationLayers::localizationKey);
        history->resetMergeData();
    }

    auto merged = std::make_shared<StandardAnimationLayer>(GUID());
    merged->name = upper->name;
    if (history) history->registerClipDataChange(clip.data);
    clip.layers.add(merged);
    const auto group = place->parent ? layerAs<GroupLayer>(clip.layers[*place->parent]) : nullptr;
    if (group) {
        // The new layer goes right after the upper one among its siblings: with the upper one at
        // index 1 of 3, it is inserted at 2. The limit keeps the insertion within the list.
        const int64_t index = std::min<int64_t>(place->siblingIndex + 1, int64_t(group->children.size()));
        editArray(*editor.editor(), "", *group, groupLayerProperties().children,
                                   EditArrayOperation<GUID>::insert(index, merged->id()));
        merged->parentGroupId = group->id();
    } else {
        auto& order = clip.data.animationLayerOrder;
        const int64_t index = std::min<int64_t>(place->siblingIndex + 1, int64_t(order.size()));
        order.insert(order.begin() + index, merged->id());
    }

    auto run = std::make_shared<MergeRun>();
    run->upper = upper->id();
    run->bottom = bottom->id();
    run->merged = merged->id();
    for (const DrawingMerge& entry : planDrawingMerges(editor, *upper, *bottom)) {
        // The plan's entries are in frame order, so the new layer's drawing list is too.
        auto drawing =
            std::make_shared<AnimationDrawing>(GUID(), merged->id(), entry.range.first, entry.range.second);
        drawing->lastModifiedDate = Date(0);
        clip.drawings.add(drawing);
        merged->drawings.push_back(drawing->id());

        if (std::holds_alternative<DrawingMerge::Raster>(entry.strategy)) {
            auto pixels = std::make_shared<PixelLayer>(GUID());
            clip.layers.add(pixels);
            drawing->add(*pixels);
            pixels->name = localized("layer") + " 1";
            // The layer is still empty here. One frame is enough even for a longer range, since
            // segments that change over time were already split into single frames.
            run->rasterJobs.emplace_back(entry.range.first, pixels);
            if (history) history->registerAddedLayer(pixels, clip, false);
            else clip.markLayerAsAdded(pixels->id());
        } else if (const auto* one = std::get_if<DrawingMerge::SingleDrawing>(&entry.strategy)) {
            copyDrawingLayersForMerge(editor, *one->drawing, *drawing);
        } else if (const auto* both = std::get_if<DrawingMerge::KeepDrawingLayers>(&entry.strategy)) {
            copyDrawingLayersForMerge(editor, *both->bottomDrawing, *drawing);
            copyDrawingLayersForMerge(editor, *both->topDrawing, *drawing);
        } else if (const auto* vector = std::get_if<DrawingMerge::Vector>(&entry.strategy)) {
            // Two drawings holding nothing but placeholders give a vector plan without targets.
            // The new drawing then stays empty, and the call below, which reads the first target,
            // is skipped.
            if (!vector->vectorGroupLayers.empty())
                buildMergedVectorContent(editor, *vector, *drawing, entry.range.first, history.get());
        }
        if (history) history->registerAddedDrawing(*drawing, clip);
        else clip.markDrawingAsAdded(drawing->id());
    }
    if (history) history->registerAddedLayer(merged, clip, false);
    else clip.markLayerAsAdded(merged->id());
    return run;
}

// Expects at least one target, and each target to hold either a group or a vector layer. Paths are
// merged into one new layer, which is added to the clip and the drawing before the merge fills it.
void buildMergedVectorContent(AnimationEditor& editor, const DrawingMerge::Vector& plan, AnimationDrawing& drawing,
                              int64_t frame, HistoryManager* history) {
    AnimationClip& clip = *editor.currentClip();
    const auto& targets = plan.vectorGroupLayers;
    const auto firstVector =
        std::find_if(targets.begin(), targets.end(), [](const auto& t) { return t.vector != nullptr; });
    // One vector layer when any target is a vector layer, else one group; it takes the settings
    // of the first target of its own kind.
    std::shared_ptr<BaseLayer> layer;
    if (firstVector != targets.end()) layer = std::make_shared<VectorLayer>(GUID());
    else layer = std::make_shared<GroupLayer>(GUID());
    const BaseLayer& settings =
        firstVector != targets.end() ? static_cast<const BaseLayer&>(*firstVector->vector) : *targets.front().group;
    layer->name = settings.name;
    layer->visible = settings.visible;
    layer->locked = settings.locked;
    layer->maskingData = settings.maskingData;
    clip.layers.add(layer);
    drawing.add(*layer);
    if (history) history->registerAddedLayer(layer, clip, false);
    else clip.markLayerAsAdded(layer->id());

    // The sources are evaluated at the segment's first frame, without effects.
    const auto set = updatedRenderDataSet(editor, clip.id(), frame, false);
    if (const auto vector = layerAs<VectorLayer>(layer)) {
        const AffineTransform toWorld = vector->getLocalToWorld(*set);
        // Sources are merged one by one from bottom to top, all with the new layer's world matrix,
        // so that mixed groups and vector layers end up in the same space.
        for (const auto& target : targets) {
            if (target.vector) mergeDownVectorPaths(editor, {target.vector}, *vector, false, toWorld, set.get());
            else mergeVectorLayers(editor, {target.group}, *vector, false, toWorld, set.get());
        }
    } else {
        std::vector<std::shared_ptr<GroupLayer>> groups;
        // No target is a vector layer on this branch, so each group pointer is set.
        for (const auto& target : targets) groups.push_back(target.group);
        mergeVectorGroups(editor, groups, static_cast<GroupLayer&>(*layer), AffineTransform::identity, false,
                          set.get());
    }
}

// The sources are deleted only now because the raster jobs render from them. Deletion and
// selection fall inside the undo step that the start opened, so one undo reverts the whole merge;
// ending the step comes last for that reason.
void finishMergeAnimationLayers(AnimationEditor& editor, const MergeRun& run, Progress& progress) {
    progress.setValue(0.999f);
    deleteLayer(editor, DeleteLayerAction{{run.upper, run.bottom}});
    progress.setValue(1);
    selectLayer(editor, run.merged, true);
    renderWholeCanvas(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (const auto history = editor.history()) history->endEdits();
}

// The parameters are taken by value because the coroutine outlives the call that starts it: its
// own copies keep the editor and the progress alive across each suspension.
dispatch::MainTask mergeAnimationLayers(std::shared_ptr<AnimationEditor> editor,
                                        MergeAnimationLayers action,
                                        std::shared_ptr<Progress> progress) {
    const std::shared_ptr<MergeRun> run = beginMergeAnimationLayers(*editor, action, *progress);
    if (!run) co_return;
    const std::vector<GUID> layers{run->bottom, run->upper};
    const size_t n = run->rasterJobs.size();
    for (size_t i = 0; i < n; ++i) {
        // These names refer into the record's job list, which the local shared pointer keeps alive
        // while the rendering is awaited.
        const auto& [frame, pixels] = run->rasterJobs[i];
        dispatch::MainTask rendering = rasterizeFrame(*editor, frame, layers, pixels, editor->history());
        co_await rendering;
        co_await dispatch::yield();
        // Dividing by n + 1 leaves a share for the finish: three jobs report 0.25, 0.5 and 0.75.
        // Without jobs the loop is skipped and the finish follows directly.
        progress->setValue(float(i + 1) / float(n + 1));
    }
    finishMergeAnimationLayers(*editor, *run, *progress);
}

// The callback holds the editor weakly, so a waiting start does not keep it alive. If it is gone
// by then, an empty task is returned; otherwise the coroutine takes shared ownership.
void mergeAnimationLayersWithProgressScreen(AnimationEditor& editor, const MergeAnimationLayers& action) {
    const std::weak_ptr<AnimationEditor> weak = editor.weak_from_this();
    startAsyncEditBehindProgressScreen(
        editor, "progress.layer_merge", [weak, action](std::shared_ptr<Progress> progress) {
            const auto self = weak.lock();
            return self ? mergeAnimationLayers(self, action, std::move(progress)) : dispatch::MainTask();
        });
}

}  // namespace pemlark
