// The vector-group repair pass: each clip shown in the current editor in turn, each qualifying
// group of a drawing converted by the editor's command, the history dropped as it goes.
#include "engine/editor/repair/ProjectRepair+VectorGroups.hpp"

#include "engine/editor/repair/ProjectRepair+ClipWalk.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Conversion.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>

namespace pemlark {
namespace {

constexpr std::string_view VECTOR_GROUPS_TASK_NAME = "progress.convert_vector_groups_to_layers";

// Shows the clip in the current editor through the history's delegate (the editor screen) and
// gives the editor now current, kept inactive; none when no editor shows that clip.
std::shared_ptr<AnimationEditor> vectorGroupsEditorShowing(ProjectEditContext& editContext, const GUID& clipId) {
    if (editContext.history)
        if (const auto delegate = editContext.history->delegate()) delegate->switchToClipBeforeUndoRedo(clipId);
    const std::shared_ptr<AnimationEditor> editor = editContext.currentEditor.lock();
    if (!editor || !editor->currentClip() || editor->currentClip()->id() != clipId) return nullptr;
    // Switching may have opened another editor.
    editor->setEditorActive(false);
    return editor;
}

// The drawing of an animation layer that holds the group, if the layer is such a group.
std::shared_ptr<AnimationDrawing> vectorGroupsDrawingOf(const AnimationClip& clip, const BaseLayer& layer) {
    if (layer.type() != LayerType::group || !layer.drawingId) return nullptr;
    std::shared_ptr<AnimationDrawing> drawing = clip.getDrawing(*layer.drawingId);
    return drawing && drawing->layerId ? drawing : nullptr;
}

void vectorGroupsResetHistory(ProjectEditContext& editContext) {
    if (editContext.history) editContext.history->reset();
}

// Converts the layer in the editor showing its clip if it is a qualifying group; whether it was
// a group of a drawing.
bool vectorGroupsConvert(ProjectEditContext& editContext, const AnimationClip& clip, const BaseLayer& layer,
                         AnimationEditor& editor) {
    const auto drawing = vectorGroupsDrawingOf(clip, layer);
    if (!drawing) return false;
    editor.setCurrentFrame(drawing->start);
    selectLayer(editor, *drawing->layerId, true);
    // The editor's own check: the group's effects move along, and a hidden child (which the merge
    // would drop) keeps the group as it is.
    const auto& group = static_cast<const GroupLayer&>(layer);
    if (canConvertToVectorLayer(editor, group)) convertToVectorLayer(editor, group);
    vectorGroupsResetHistory(editContext);
    return true;
}

dispatch::MainTask vectorGroupsDismiss(std::shared_ptr<ProgressViewController> screen) {
    dispatch::Continuation<bool> dismissed;
    screen->dismiss(true, [dismissed] { dismissed.resume(true); });
    (void)co_await dismissed;
}

}  // namespace

dispatch::MainTask convertAllVectorGroupsToVectorLayersIfPossible(const ProjectManager& projectManager,
                                                                  std::shared_ptr<Project> project,
                                                                  std::shared_ptr<ProjectEditContext> editContext,
                                                                  std::shared_ptr<ui::ViewController> viewController) {
    const std::weak_ptr<ProjectLibraryServices> weakEngine = projectManager.engine();
    if (weakEngine.expired() || !project || !editContext || !viewController) co_return;

    const auto progress = std::make_shared<Progress>();
    const auto screen = ProgressViewController::create(localized(VECTOR_GROUPS_TASK_NAME), progress, {});
    screen->autoDismiss = false;
    viewController->present(screen, false);

    const std::shared_ptr<AnimationEditor> startEditor = editContext->currentEditor.lock();
    if (!startEditor || !startEditor->currentClip()) {
        co_await vectorGroupsDismiss(screen);
        co_return;
    }
    const GUID startClip = startEditor->currentClip()->id();
    const int64_t startFrame = project->editState().currentFrame;
    editContext->savingEnabled = false;
    const bool wasActive = startEditor->editor()->active();
    startEditor->setEditorActive(false);
    co_await walkProjectClipsForRepair(weakEngine, project, progress, [&editContext](AnimationClip& clip) {
        // A clip without a group of a drawing (a placeholder among them) is not shown.
        const std::vector<std::shared_ptr<BaseLayer>> layers = clip.layers.values();
        if (std::none_of(layers.begin(), layers.end(), [&](const auto& layer) { return vectorGroupsDrawingOf(clip, *layer); }))
            return RepairClipVisit{};
        const std::shared_ptr<AnimationEditor> shown = vectorGroupsEditorShowing(*editContext, clip.id());
        if (!shown) return RepairClipVisit{};
        setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(*shown->editor(), true);
        return RepairClipVisit{
            .layerStep = [&editContext, &target = clip, shown](BaseLayer& layer) {
                return vectorGroupsConvert(*editContext, target, layer, *shown);
            },
            .afterLayers = [shown] { setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(*shown->editor(), false); }};
    });
    if (editContext->history)
        if (const auto delegate = editContext->history->delegate()) delegate->switchToClipBeforeUndoRedo(startClip);
    if (const auto editor = editContext->currentEditor.lock()) editor->setCurrentFrame(startFrame);
    vectorGroupsResetHistory(*editContext);
    editContext->setCurrentEditorActive(wasActive);
    editContext->savingEnabled = true;
    co_await vectorGroupsDismiss(screen);
}

}  // namespace pemlark
