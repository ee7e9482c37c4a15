// The crop application: the clips to crop, one undo step over all of them with the clip switches
// it needs, each layer visited and moved, the new size applied, saved, and progress reported
// between cooperative yields.
#include "engine/tools/crop/CropTool+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace pemlark {

namespace crop {

// Runs a crop as a coroutine that yields between steps, while one CropRun carries its state: the
// history, the current editor, the shift and the tables of the clip at hand. For a layer that
// moves, evaluateLayer() finds where it lies in the world and storeShift() notes where it has to
// go; the hierarchy walk runs once the clip's layers have been visited. Only after the last clip
// are the project's resolution and the canvas view changed and the save made. The undo group stays
// open across the yields, so its begin and end calls must stay paired.
int64_t saturatingNegate(int64_t v) {
    return v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -v;
}

Int2 saturatingAdd(Int2 a, Int2 b) {
    const auto add = [](int64_t x, int64_t y) {
        int64_t r = 0;
        if (!__builtin_add_overflow(x, y, &r)) return r;
        // Overflow needs both signs alike, so y alone tells the side: max + 1 stays max, min +
        // (-1) stays min.
        return y > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    };
    return {add(a.x, b.x), add(a.y, b.y)};
}

// Storing an id again replaces its shift but keeps its first place in the order, so the list gains
// no second entry.
void CropRun::storeShift(const GUID& id, CropTool::RequiredLayerShift shift) {
    if (requiredShifts.insert_or_assign(id, std::move(shift)).second) requiredShiftOrder.push_back(id);
}

std::shared_ptr<RenderDataSet> renderDataAt(AnimationEditor& editor, AnimationClip& clip, int64_t frame,
                                            bool markForUpdate) {
    RenderDataSetManager& sets = *editor.engine()->renderDataSets();
    std::shared_ptr<RenderDataSet> set = sets.get(RenderDataSetHandle{clip.id(), frame, false, std::nullopt, true});
    if (markForUpdate) sets.setNeedsUpdate(*set, &clip.refreshFlags);
    set->updateIfNecessary(editor.renderDataServices(), editor.project()->id(), {}, std::nullopt);
    return set;
}

// Looks at the layer on the first frame of its drawing; without a drawing, or when the clip does
// not have it, the frame keeps its default. A missing parent transform counts as identity, so the
// layer's own transform then leads straight to the world.
LayerEvaluation evaluateLayer(AnimationEditor& editor, AnimationClip& clip, BaseLayer& layer) {
    LayerEvaluation e;
    if (layer.drawingId)
        if (const auto drawing = clip.getDrawing(*layer.drawingId)) e.frame = drawing->start;
    e.renderData = renderDataAt(editor, clip, e.frame, false);
    e.parentToWorld = layer.getParentToWorld(*e.renderData).value_or(AffineTransform::identity);
    e.localToParent = layer.getLocalToParent(*e.renderData);
    e.localToWorld = e.parentToWorld * e.localToParent;
    return e;
}

namespace {

// What the per-layer step of a kind does.
enum class LayerStep { nothing, bones, pixels, move, evaluateOnly };

// Kinds not named here fall to nothing: they are neither evaluated nor moved, but still count for
// progress.
LayerStep stepOf(LayerType type) {
    switch (type) {
        case LayerType::boneEffect: return LayerStep::bones;
        case LayerType::pixel: return LayerStep::pixels;
        case LayerType::vector:
        case LayerType::text:
        case LayerType::path:
        case LayerType::symbol:
        case LayerType::group:
        case LayerType::camera:
        case LayerType::transform: return LayerStep::move;
        case LayerType::placeholder:
        case LayerType::audioClip:
        case LayerType::standard:
        case LayerType::background:
        case LayerType::video: return LayerStep::evaluateOnly;
        default: return LayerStep::nothing;
    }
}

// Returns a copy, so the result outlives the read callback; a layer without an entry gives
// nothing, and the pixel step then skips it.
std::optional<SharedTexture> sharedTextureOf(const ProjectResources& resources, const GUID& layer) {
    return resources.sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
        const auto it = map.find(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, layer});
        return it == map.end() ? std::nullopt : std::optional(it->second);
    });
}

// Makes another clip the edited one inside the open group, recorded so that undo switches back.
void switchTo(CropRun& run, const GUID& clipId) {
    auto action = std::make_shared<SwitchToClip>(clipId);
    (void)switchToClip(*run.editorBox, action);
    run.history->appendAction(action);
    // The switch can replace the current editor, so later steps must take it from run.editorBox;
    // if the context's pointer has expired, the old one stays.
    if (const std::shared_ptr<AnimationEditor> current = run.editContext->currentEditor.lock())
        run.editorBox = current;
    run.history->appendAction(std::make_shared<ChangeEditorActiveStateAction>(false));
    run.history->resetMergeData();
}

void addLayerProgress(Progress& progress, int64_t layerCount) {
    // Nine layers add 0.1 each and reach 0.9; the extra one also keeps the divisor above zero.
    progress.setValue(progress.value() + 1.0f / float(layerCount + 1));
}

}  // namespace

}  // namespace crop

using namespace crop;

// The shared pointers come by value because a coroutine keeps its parameters in its frame: the
// objects then stay alive across each yield, where references could dangle.
dispatch::MainTask CropTool::performCrop(std::shared_ptr<AnimationEditor> animationEditor,
                                         std::shared_ptr<Canvas> canvas,
                                         std::shared_ptr<ProjectEditContext> editContext, Resolution oldResolution,
                                         Resolution newResolution, IntRect cropRect, IntRect newCanvasRect,
                                         std::shared_ptr<Progress> progress) {
    CropRun run;
    run.history = animationEditor->history();
    if (!run.history) {
        // Each way out sets this: here, on an unreadable clip and before the final save. A new
        // early return needs it too.
        editContext->savingEnabled = true;
        co_return;
    }
    const std::shared_ptr<Project> project = animationEditor->project();
    AnimationClipManager& clips = *animationEditor->engine()->animationClips();
    const GUID startClipId = animationEditor->currentClip()->id();
    // Starting from a scene crops all the project's scenes and changes its resolution; any other
    // clip is cropped alone.
    const bool isScene = std::any_of(project->scenes().begin(), project->scenes().end(),
                                     [&](const AnimationClipHandle& scene) { return scene.id == startClipId; });
    const std::vector<AnimationClipHandle> croppedClips =
        isScene ? project->scenes() : std::vector<AnimationClipHandle>{animationEditor->currentClip()->getHandle()};

    // Every clip is read before anything changes: one that cannot be read leaves all as they were.
    int64_t layerCount = 0;
    for (const AnimationClipHandle& handle : croppedClips) {
        const std::shared_ptr<AnimationClip> clip = clips.get(handle, project->id());
        if (!clip) {
            editContext->savingEnabled = true;
            refuseUnreadableResource(*animationEditor, "clip", handle.id);
            co_return;
        }
        layerCount += clip->layers.count();
        for (const auto& [id, layer] : clip->layers)
            if (layer->type() == LayerType::pixel) run.pixelLayerClips.insert_or_assign(id, handle);
    }

    // Content moves against the crop's origin: a crop starting at (100, 50) gives the shift (-100,
    // -50), which takes that point to (0, 0).
    run.cropShift = Int2{saturatingNegate(cropRect.origin.x), saturatingNegate(cropRect.origin.y)};
    run.cropShiftF = Float2{float(run.cropShift.x), float(run.cropShift.y)};
    run.cropRect = cropRect;
    run.newCanvasRect = newCanvasRect;
    run.canvas = canvas;
    run.editContext = editContext;
    run.editorBox = animationEditor;

    // Matched by popLocalRange() at the end; the early returns above come before it and need no
    // pop.
    progress->beginLocalRanges(std::nullopt);
    HistoryManager& history = *run.history;
    history.beginEdits();
    history.setEditName(CropAction::LOCALIZATION_KEY);
    // switchTo() changes clips inside the open group, so this stays off until just before
    // endEdits().
    history.shouldAutoFlushAfterClipChangeDuringEdit = false;
    history.appendAction(std::make_shared<ChangeEditorActiveStateAction>(false));

    run.cropAction = std::make_shared<CropAction>();
    run.cropAction->oldResolution = oldResolution;
    run.cropAction->crop = Crop{cropRect};
    run.cropAction->croppedClips = croppedClips;
    run.cropAction->changeProjectResolution = isScene;

    progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.95f});
    for (const AnimationClipHandle& handle : croppedClips) {
        if (run.editorBox->currentClip()->id() != handle.id) switchTo(run, handle.id);
        const std::shared_ptr<AnimationClip> clip = clips.get(handle, project->id());
        if (!clip) continue;  // read above; only a clip dropped meanwhile
        clip->resolution = newResolution;
        clip->setLastModifiedDate(Date::now());

        const TransformHierarchy& hierarchy = clip->data.transformHierarchy;
        run.hierarchyRoots = hierarchy.roots;
        run.hierarchyChildren = hierarchy.children;
        // Members are the roots plus all listed children, and the parent table turns the child
        // lists round: G with children a and b gives a to G and b to G, while a root that is
        // nobody's child has no entry.
        run.hierarchyMembers = std::unordered_set<GUID>(hierarchy.roots.begin(), hierarchy.roots.end());
        run.hierarchyParents.clear();
        for (const auto& [parent, children] : hierarchy.children)
            for (const GUID& child : children) {
                run.hierarchyMembers.insert(child);
                run.hierarchyParents.insert_or_assign(child, parent);
            }
        // These tables belong to one clip; entries left over would carry the previous clip's
        // layers into this one's walk.
        run.requiredShifts.clear();
        run.requiredShiftOrder.clear();
        run.hierarchyLayers.clear();

        // The layers as they are now: the steps below edit layers, never the storage.
        std::vector<std::shared_ptr<BaseLayer>> layers;
        layers.reserve(size_t(clip->layers.count()));
        // The copied pointers also keep the layers alive while the loop is suspended, when a
        // change to the clip's own storage could invalidate an iterator into it.
        for (const auto& [id, layer] : clip->layers) layers.push_back(layer);
        for (const std::shared_ptr<BaseLayer>& layer : layers) {
            const LayerStep step = stepOf(layer->type());
            bool yields = false;
            switch (step) {
                case LayerStep::nothing: break;
                case LayerStep::bones: shiftBoneEffectOfTopLevelLayer(run, *clip, *layer); break;
                case LayerStep::pixels:
                    if (const auto texture = sharedTextureOf(*run.editorBox->projectResources(), layer->id())) {
                        cropPixelLayer(run, *clip, static_cast<PixelLayer&>(*layer), *texture);
                        yields = true;
                    }
                    break;
                case LayerStep::move: {
                    const LayerEvaluation e = evaluateLayer(*run.editorBox, *clip, *layer);
                    if (layer->type() == LayerType::group && !run.hierarchyMembers.contains(layer->id()))
                        run.hierarchyLayers.push_back(HierarchyLayerInfo{layer->id()});
                    // Records the target without moving anything: a layer whose local origin lies
                    // at (300, 200) goes to (200, 150) under a shift of (-100, -50).
                    run.storeShift(layer->id(), RequiredLayerShift{layer, e.frame, run.cropShiftF,
                                                                   e.localToWorld * Float2{0, 0} + run.cropShiftF});
                    yields = true;
                    break;
                }
                case LayerStep::evaluateOnly:
                    (void)evaluateLayer(*run.editorBox, *clip, *layer);
                    yields = true;
                    break;
            }
            if (yields) co_await dispatch::yield();
            addLayerProgress(*progress, layerCount);
        }
        // Comes after the loop, when the shifts of the clip's moving layers are on record, parents
        // and children alike.
        runHierarchyWalk(run, *clip);
        co_await dispatch::yield();
    }

    // Returns to the clip the crop started from, still inside the group. The references below are
    // taken after this, because the switch may replace the editor.
    if (run.editorBox->currentClip()->id() != startClipId) switchTo(run, startClipId);
    AnimationEditor& finalEditor = *run.editorBox;
    Editor& editor = *finalEditor.editor();
    progress->setNextLocalRange(localized("progress.saving_changes"), std::nullopt, Progress::Until{1.0f});
    co_await dispatch::yield();

    setPixelLayerSize(editor, Int2{newResolution.width, newResolution.height});
    if (const std::shared_ptr<Canvas>& editorCanvas = editor.canvas()) {
        editorCanvas->setBaseWorldBounds(Rect{{0, 0}, {float(newResolution.width), float(newResolution.height)}});
        updateTransformToFit(editor);
    }
    if (isScene) project->setResolution(newResolution);
    Transform screen = canvas->worldFlipToCanvasTransform();
    // The view moves against the content so that the picture stays in place: at scale 2 a shift.x
    // of -100 adds 200 to position.x.
    screen.position = screen.position - screen.scale * run.cropShiftF;
    canvas->setWorldFlipToCanvas(screen, false, 0.12f);

    history.appendAction(run.cropAction);
    // The counterpart of the false state that opened the group and came again with each clip
    // switch.
    history.appendAction(std::make_shared<ChangeEditorActiveStateAction>(true));
    editor.setSelectedTool(ToolType::brush);
    co_await dispatch::yield();

    editContext->savingEnabled = true;
    (void)finalEditor.saveUnsavedChanges();
    editor.refresh();
    if (const std::shared_ptr<Canvas>& editorCanvas = editor.canvas()) editorCanvas->setNeedsRender(std::nullopt, true, true);
    progress->setValue(1.0f);
    history.shouldAutoFlushAfterClipChangeDuringEdit = true;
    history.endEdits();
    progress->popLocalRange();
}

}  // namespace pemlark
