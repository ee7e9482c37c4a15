// Timeline layers rendered frame by frame into one new frame-by-frame layer of
// pixel layers, as an asynchronous edit behind a modal progress screen (the one asynchronous
// edit at a time), and the content of the selected timeline layers cleared.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Rasterize.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <algorithm>
#include <tuple>

namespace pemlark {

namespace {

// Draws the listed layers of the clip, bottom first, each with its effects.
struct RasterizeLayerList {
    std::vector<GUID> layers;
    // Shared ownership keeps the clip alive for as long as this callable exists.
    std::shared_ptr<AnimationClip> clip;

    void operator()(LayerRenderContext& context, RenderQueue& queue) const {
        LayerRenderUtils::renderForMergeDown(layers, clip->layers, queue, [&context](const BaseLayer& layer, RenderQueue& q) {
            LayerRenderUtils::renderLayerAndEffects(layer, context, nullptr, q);
        });
    }
};

// Camera, transform and background layers and audio tracks are never rasterized.
bool rasterizeCanTakeAnimationLayer(const BaseLayer& layer) {
    const LayerType type = layer.type();
    if (type == LayerType::camera || type == LayerType::transform || type == LayerType::background) return false;
    const auto* standard = layerAs<StandardAnimationLayer>(&layer);
    // Only standard layers carry the audio flag, so a layer of another kind that got past the type
    // test, such as a group, is accepted.
    return !standard || !standard->isAudioLayer;
}

// Whether an effect of the kind draws the same at every frame while none of its properties is
// keyed to change: the image effects and the stroke.
bool rasterizeEffectIsTimeless(LayerType type) {
    // The range test depends on the order of the LayerType enumerators: an effect inserted between
    // these two counts as timeless, and one placed outside them does not.
    return (type >= LayerType::gaussianBlurEffect && type <= LayerType::halftoneEffect) ||
           type == LayerType::strokeEffect;
}

// Whether the clip holds a bone rig, which may move layers of any drawing.
bool rasterizeClipHasBones(const AnimationClip& clip) {
    // One rig anywhere in the clip is enough, even if it is not among the layers being rasterized.
    for (const auto& [id, layer] : clip.layers)
        if (layer->type() == LayerType::boneEffect) return true;
    return false;
}

// Whether the layers draw at the frame of `now` exactly what they drew at the frame of `before`:
// each of a kind that changes only through keyframes (timeline layers, groups, pixel, vector
// and path layers), none of them or their effects keyed to change, each placed alike in both
// sets, and every timeline layer among them showing the same drawing.
bool rasterizeLayersDrawAlike(const AnimationClip& clip, RenderDataSet& before, RenderDataSet& now,
                              const std::vector<GUID>& layers) {
    // The test leans towards false: a needless false costs one extra render, while a wrong true
    // would copy the pixels of a different picture. Groups and shown drawings are followed
    // recursively, so a change at any depth is found.
    for (const GUID& id : layers) {
        const std::shared_ptr<BaseLayer> layer = clip.layers[id];
        // A missing layer draws nothing in either frame and so makes no difference.
        if (!layer) continue;
        if (layer->layerOrAnyEffectHasAnyPropertyWithMultipleKeyframes(clip)) return false;
        if (layer->effects)
            for (const GUID& effect : *layer->effects)
                if (const auto e = clip.layers[effect]; e && !rasterizeEffectIsTimeless(e->type())) return false;
        if (layer->getParentToWorld(before) != layer->getParentToWorld(now) ||
            !(layer->getLocalToParent(before) == layer->getLocalToParent(now)))
            return false;
        switch (layer->type()) {
            case LayerType::standard: {
                const auto& timeline = static_cast<const StandardAnimationLayer&>(*layer);
                if (timeline.isAudioLayer) return false;
                using RenderData = StandardAnimationLayer::RenderData;
                // Reads, from one set, the values that decide what a timeline layer shows and
                // where, so the same reading can be compared between both frames.
                const auto shown = [&](RenderDataSet& set) {
                    return set.withRenderData<RenderData>(id, [](const RenderData& d) {
                        return std::tuple(d.framesToRender, d.isLoopedFrame, d.effectiveLocalToParent);
                    });
                };
                const auto drawn = shown(now);
                if (drawn != shown(before)) return false;
                // Showing the same drawing is not enough, since the layers inside it may still
                // change. Both lists are equal at this point, so walking the one from now covers
                // both. Entries without an id have no drawing to follow.
                for (const auto& entry : std::get<0>(drawn))
                    if (entry.id)
                        if (const auto drawing = clip.getDrawing(*entry.id);
                            drawing && !rasterizeLayersDrawAlike(clip, before, now, drawing->layers))
                            return false;
                break;
            }
            case LayerType::group:
                if (!rasterizeLayersDrawAlike(clip, before, now, static_cast<const GroupLayer&>(*layer).children))
                    return false;
                break;
            case LayerType::pixel:
            case LayerType::vector:
            case LayerType::path:
            case LayerType::placeholder:
                // Nothing more to compare for these kinds: keyframes, effects and placement were
                // checked above.
                break;
            default:
                // Any other kind, such as text or symbol, forces a render, as this function has no
                // way to show that it is unchanged.
                return false;
        }
    }
    return true;
}

// The work, then the screen dismissed; finished runs last.
dispatch::MainTask rasterizeRunAsyncEdit(dispatch::MainTask work, std::shared_ptr<ProgressViewController> screen,
                                         std::function<void()> finished) {
    // The task is empty when the editor was gone before the work could be made. The screen is
    // dismissed and finished is called all the same.
    if (work) co_await work;
    // Turns the callback of dismiss into something to await. Because finished waits for it, the
    // edit counts as running until the screen is gone, and no other edit can start behind a screen
    // that is still closing.
    dispatch::Continuation<bool> dismissed;
    screen->dismiss(true, [dismissed] { dismissed.resume(true); });
    (void)co_await dismissed;
    finished();
}

}  // namespace

// Runs in a fixed order: refuse if an edit is running, save unsaved changes, hold the project
// open, present the screen, and start the work only once the screen is up.
void startAsyncEditBehindProgressScreen(AnimationEditor& editor, std::string_view taskNameKey,
                                        std::function<dispatch::MainTask(std::shared_ptr<Progress>)> work) {
    if (AnimationEditorAccess::currentAsyncEditTask(editor)) return;
    // Without a view controller to present on, nothing happens at all, not even the save.
    const auto host = editor.parentViewController();
    if (!host) return;
    (void)editor.saveUnsavedChanges();
    const auto progress = std::make_shared<Progress>();
    const auto screen = ProgressViewController::create(localized(taskNameKey), progress, {});
    // The screen is closed by rasterizeRunAsyncEdit, so it must not close by itself when the
    // progress reaches 1.
    screen->autoDismiss = false;
    const std::weak_ptr<AnimationEditor> weak = editor.weak_from_this();
    // The project is held open until the edit has ended, which no stop cuts short: its steps
    // hold the editor through turns of the main queue, and the edit goes into the project whole.
    const std::shared_ptr<ProjectHolds::Hold> hold = holdProjectOpen(&editor);
    host->present(screen, true, [weak, screen, progress, hold, work = std::move(work)] {
        const auto self = weak.lock();
        // Tested again because presenting takes time, during which the editor may go away or
        // another edit may start. No task will run on this path, so the hold is released here.
        if (!self || self->currentAsyncEditTask()) {
            if (hold) hold->release();
            return;
        }
        // A placeholder marks the edit as running while its first steps run synchronously.
        AnimationEditorAccess::currentAsyncEditTask(*self) = std::make_shared<dispatch::MainTask>();
        // Tells whether finished has already run. Work that never suspends can end while the task
        // is still being constructed. Storing that task afterwards would leave an ended edit
        // registered as current and block every later one.
        const auto running = std::make_shared<bool>(true);
        // Runs once the screen is gone: it clears the current edit if the editor still exists, and
        // releases the hold in either case.
        const auto finished = [weak, running, hold] {
            *running = false;
            if (const auto editor = weak.lock()) AnimationEditorAccess::currentAsyncEditTask(*editor).reset();
            if (hold) hold->release();
        };
        auto task = std::make_shared<dispatch::MainTask>(rasterizeRunAsyncEdit(work(progress), screen, finished));
        if (*running) AnimationEditorAccess::currentAsyncEditTask(*self) = std::move(task);
    });
}

void rasterizeAnimationLayersWithProgressScreen(AnimationEditor& editor, const RasterizeAnimationLayersAction& action) {
    const std::weak_ptr<AnimationEditor> weak = editor.weak_from_this();
    startAsyncEditBehindProgressScreen(editor, "progress.layer_rasterize",
                                       [weak, layers = action.layers](std::shared_ptr<Progress> progress) {
                                           const auto self = weak.lock();
                                           return self ? rasterizeAnimationLayers(*self, layers, std::move(progress))
                                                       : dispatch::MainTask();
                                       });
}

// Renders one frame into a texture and makes it the content of the given pixel layer. The list and
// the pointers are taken by value, as the coroutine must own what it uses across a suspension.
dispatch::MainTask rasterizeFrame(AnimationEditor& editor, int64_t frame, std::vector<GUID> layers,
                                  std::shared_ptr<PixelLayer> pixelLayer,
                                  std::shared_ptr<HistoryManager> history) {
    // Holds the editor, which is otherwise only a reference, until the coroutine ends.
    const std::shared_ptr<AnimationEditor> self = editor.shared_from_this();
    const std::shared_ptr<RenderDataSet> set = updatedRenderDataSet(editor, editor.currentClip()->id(), frame, true);

    // The texture takes its size from the resolution of the clip, not from the canvas, so the
    // result does not depend on the size of the view.
    const Int2 size{editor.currentClip()->resolution.width, editor.currentClip()->resolution.height};
    const std::shared_ptr<Texture> rendered = getAndCaptureTexture(
        *editor.engine()->resourceManager(), TextureDescriptor::create(size, editor.project()->pixelFormat()));
    renderForRasterizing(editor, rendered, *set, AffineTransform::identity,
                         RasterizeLayerList{std::move(layers), editor.currentClip()});
    (void)adoptRasterizedTexture(editor, rendered, *pixelLayer, history.get());
    // Gives the main queue a turn after each render, so that the progress screen can update.
    co_await dispatch::yield();
}

// Goes through these phases: choose the layers, find the frame range, create the new timeline
// layer with one empty pixel layer per frame, fill those one by one, then hide the sources and
// select the result. Edits from creation to hiding lie between one beginEdits and one endEdits.
dispatch::MainTask rasterizeAnimationLayers(AnimationEditor& editor, std::unordered_set<GUID> ids,
                                            std::shared_ptr<Progress> progress) {
    const std::shared_ptr<AnimationEditor> self = editor.shared_from_this();
    const std::shared_ptr<AnimationClip> clip = editor.currentClip();
    // Both ways out, the early one and the normal one, must end these ranges.
    progress->beginLocalRanges(std::nullopt);

    // The tree bottom first, each parent before its children.
    FlattenedHierarchy hierarchy(std::make_shared<ReversedHierarchy>(
                                     std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this())),
                                 nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    // Top first; a layer inside a listed group is covered by the group.
    std::vector<GUID> list;
    const std::vector<FlatHierarchyNode>& nodes = hierarchy.nodes();
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        if (!ids.contains(node->id)) continue;
        const auto layer = clip->layers[node->id];
        if (!layer || !rasterizeCanTakeAnimationLayer(*layer)) continue;
        bool covered = false;
        // Climbs until a listed ancestor is found. Rendering a group already draws its children,
        // so keeping both would draw the child twice.
        for (auto up = node->parentId; up && !covered; up = hierarchy.getParentNode(*up)) covered = ids.contains(*up);
        if (!covered) list.push_back(node->id);
    }

    std::optional<int64_t> first;
    int64_t last = 0;
    for (const GUID& id : list) {
        const auto layer = clip->layers[id];
        // The range runs from the earliest first frame to the latest last frame, gaps included:
        // layers over 3 to 8 and 5 to 12 give 3 to 12, which makes ten drawings. A layer without a
        // first frame does not affect the start.
        last = std::max(
            last, clip->getLastFrames(*layer, editor.engine()->resourceManager().get()).lastPotentiallyHiddenFrame);
        if (const std::optional<int64_t> start = clip->getFirstFrame(*layer))
            first = first ? std::min(*first, *start) : *start;
    }
    // The new layer goes directly above the top-most listed layer: its place among its siblings,
    // counted from the bottom as the layer order runs.
    std::optional<FlattenedHierarchy::FlattenedIndexDescription> place;
    // The list is top first, so its front is the top-most layer.
    if (!list.empty())
        place = FlattenedHierarchy(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
                                   nullptr, FlattenedHierarchy::Order::bottomToTop, true)
                    .getIndexDescription(list.front());
    // Leaves before the history or the clip is touched, so an empty request makes no undo step.
    if (list.empty() || !first || last <= 0) {
        progress->setValue(1);
        progress->endLocalRanges();
        co_return;
    }
    // The new drawings begin at frame 1 at the earliest, even if a layer starts before it.
    const int64_t start = std::max<int64_t>(*first, 1);

    const std::shared_ptr<HistoryManager> history = editor.history();
    // The history may be absent, so each use below is guarded. This call is matched by the
    // endEdits near the end.
    if (history) {
        (void)history->beginEdits();
        history->setEditName(RasterizeAnimationLayersAction::localizationKey);
    }
    auto timeline = std::make_shared<StandardAnimationLayer>(GUID());
    timeline->onionSkinEnabled = false;
    // Registered before the layer order is changed below, so that the history sees the old order.
    if (history) history->registerClipDataChange(clip->data);
    clip->layers.add(timeline);
    // The number is the count of entries in the root order before the new layer is inserted: with
    // three entries it is 3.
    timeline->name = localized("layer") + " " + std::to_string(clip->data.animationLayerOrder.size());

    const auto group = place && place->parent ? layerAs<GroupLayer>(clip->layers[*place->parent]) : nullptr;
    if (group) {
        // As with the clip data, the group is registered before its children change.
        if (history) history->registerModifiedLayer(group, *clip);
        std::vector<GUID>& children = group->children;
        // One past the sibling puts the new layer directly above it. The upper bound keeps the
        // position valid: index 2 of 3 children gives 3, the end of the list.
        children.insert(children.begin() + std::min<int64_t>(place->siblingIndex + 1, int64_t(children.size())),
                        timeline->id());
        // The link goes both ways: the children of the group and the parent id of the layer have
        // to agree.
        timeline->parentGroupId = group->id();
        clip->markLayerAsUpdated(group->id());
    } else {
        std::vector<GUID>& order = clip->data.animationLayerOrder;
        // The same position rule at root level; when no place was found the layer goes to the end,
        // which is the top.
        const int64_t at = place ? std::min<int64_t>(place->siblingIndex + 1, int64_t(order.size())) : int64_t(order.size());
        order.insert(order.begin() + at, timeline->id());
    }

    std::vector<std::shared_ptr<PixelLayer>> pixelLayers;
    const std::string pixelName = localized("layer") + " 1";
    // The last frame is included. Drawings are made in frame order, so pixelLayers[i] belongs to
    // frame start + i, which the render loop below relies on.
    for (int64_t frame = start; frame <= last; ++frame) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), timeline->id(), frame, frame);
        clip->drawings.add(drawing);
        timeline->drawings.push_back(drawing->id());
        auto pixel = std::make_shared<PixelLayer>(GUID());
        pixel->name = pixelName;
        clip->layers.add(pixel);
        drawing->add(*pixel);
        pixelLayers.push_back(pixel);
        if (history) {
            history->registerAddedLayer(pixel, *clip, false);
            history->registerAddedDrawing(*drawing, *clip);
        } else {
            // Without a history the clip is told directly of the additions.
            clip->markLayerAsAdded(pixel->id());
            clip->markDrawingAsAdded(drawing->id());
        }
    }
    // The timeline layer is registered after the loop, when its list of drawings is complete.
    if (history) history->registerAddedLayer(timeline, *clip, false);
    else clip->markLayerAsAdded(timeline->id());

    // The listed layers are drawn bottom first. A frame that draws what the frame before drew
    // takes a copy of that frame's pixels instead of a render of its own.
    const std::vector<GUID> bottomFirst(list.rbegin(), list.rend());
    const auto frames = float(pixelLayers.size());
    // With bones present no render data is compared: set and previousSet stay null and each frame
    // gets its own render.
    const bool framesMayRepeat = !rasterizeClipHasBones(*clip);
    std::shared_ptr<RenderDataSet> previousSet;
    for (size_t i = 0; i < pixelLayers.size(); ++i) {
        // Checked in each round because the editor can be disposed during the awaits. Pixel layers
        // not reached by then stay unfilled, and the closing steps below still run.
        if (editor.isDisposed()) break;
        const int64_t frame = start + int64_t(i);
        std::shared_ptr<RenderDataSet> set;
        if (framesMayRepeat) {
            set = editor.engine()->renderDataSets()->get(RenderDataSetHandle{clip->id(), frame, false, std::nullopt, true});
            // The set has to be current for this frame before it is compared with the previous
            // one.
            set->updateIfNecessary(editor.renderDataServices(), editor.project()->id(), {}, std::nullopt);
        }
        // A non-null previousSet implies that i is at least 1 and that set was fetched, so both
        // accesses are valid. If frames 3, 4 and 5 look alike, 3 is rendered, 4 is copied from 3
        // and 5 from 4.
        if (previousSet && rasterizeLayersDrawAlike(*clip, *previousSet, *set, bottomFirst)) {
            (void)adoptCopyOfRasterizedLayer(editor, *pixelLayers[i - 1], *pixelLayers[i], history.get());
        } else {
            dispatch::MainTask rendering = rasterizeFrame(editor, frame, bottomFirst, pixelLayers[i], history);
            co_await rendering;
        }
        // Moved only after the comparison, and also after a copied frame, so the next frame is
        // compared with its direct neighbour.
        previousSet = std::move(set);
        progress->setValue(float(i + 1) / frames);
        // Copied frames do not pass through rasterizeFrame, so without this yield a long run of
        // them would keep the main queue from its other work.
        co_await dispatch::yield();
    }

    // The source layers are hidden, not deleted, so their content stays in the clip. The current
    // visibility is passed along with the new one.
    for (const GUID& id : list)
        if (const auto layer = clip->layers[id])
            edit(*editor.editor(), "", *layer, baseLayerProperties().visible, false, layer->visible);

    progress->setValue(1);
    // A disposed editor gets no selection and no redraw, yet the history and the progress are
    // closed below in either case.
    if (!editor.isDisposed()) {
        selectLayer(editor, timeline->id(), true);
        editor.canvas()->setNeedsRender(std::nullopt, true, true);
        editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    }
    if (history) history->endEdits();
    progress->endLocalRanges();
}

void clearSelectedAnimationLayers(AnimationEditor& editor) {
    const auto history = editor.history();
    // The pair beginEdits and endEdits encloses the whole deletion.
    if (history) (void)history->beginEdits();
    const ProjectEditState& state = editor.editState();
    // A copy, so the primary layer can be added without touching the selection state. Being a set,
    // it holds that layer once even if it is among the secondary ones too. With nothing selected
    // the set is empty.
    std::unordered_set<GUID> ids = state.secondarySelectedAnimationLayers;
    if (state.selectedAnimationLayer) ids.insert(*state.selectedAnimationLayer);
    deleteLayersOfSelection(editor, std::move(ids));
    if (history) history->endEdits();
}

}  // namespace pemlark
