// Clearing a layer. Each kind is emptied in its own way, as one step named
// "action.clear_layer": a pixel layer hands its texture to a history owner of the step (so undo
// gives back the same pixels without copying them), vector, text and path layers get an edit of
// their content, a group loses its children. With a selection area the area is cut out instead.
#include "engine/editor/commands/Clear.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/PathControlPointDeletion.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"

namespace pemlark {

// The undo record of a pixel clear: the texture the layer had while the step is done (none once
// undone) and the history owner that keeps it meanwhile, a new one for every clear.
class ClearPixelLayerAction final : public LocalizedByType<ClearPixelLayerAction, UndoableAction>,
                                    public RedoableAction {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.clear_layer";

    explicit ClearPixelLayerAction(GUID layer) : layer(std::move(layer)) {}

    [[nodiscard]] int64_t type() const override { return int64_t(EditorActionType::clearPixelLayer); }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
    // Leaving the history while done, the step lets go of the texture it keeps.
    void dispose(const UndoDisposeContext& context) override {
        if (texture && owner && context.resources) context.resources->removeSharedOwner(*owner);
    }

    GUID layer;
    std::optional<SharedTexture> texture;
    std::optional<SharedTexture::Owner> owner;
};

namespace {

// The history, when there is one, with a group opened and named "action.clear_layer".
std::shared_ptr<HistoryManager> clearBeginGroup(const std::shared_ptr<HistoryManager>& history) {
    if (!history) return nullptr;
    (void)history->beginEdits();
    history->setEditName(ClearLayerAction::LOCALIZATION_KEY);
    return history;
}

bool clearHasContent(LayerType type) { return int64_t(type) >= 0 && int64_t(type) <= 12; }

}  // namespace

void clearPauseEditor(AnimationEditor& editor) {
    if (editor.editor()->active()) AnimationEditorAccess::applyEditorActive(editor, false);
}

void clearResumeEditor(AnimationEditor& editor, bool active) {
    if (editor.editor()->active() != active) AnimationEditorAccess::applyEditorActive(editor, active);
}

void clearLayer(AnimationEditor& editor, const ClearLayerAction& action) {
    const auto layer = editor.currentClip()->layers[action.layer];
    if (!layer || !clearHasContent(layer->type())) return;
    // Selected pixels the transform tool shows moved, not put down yet, are what the selection
    // holds: the move is let go of, so that ending the tool keeps the selection, and the area is
    // cleared where the layer holds those pixels. The rest of the layer stays as it is.
    if (const std::shared_ptr<Tool> tool = toolMovingSelectionOf(editor, layer->id())) tool->dropMovedSelection();
    const auto history = clearBeginGroup(editor.history());
    const LayerType type = layer->type();
    const std::string_view name = ClearLayerAction::LOCALIZATION_KEY;

    // The transform tool's path editing deletes what it has selected, and nothing else happens.
    if ((type == LayerType::vector || type == LayerType::path || type == LayerType::group) &&
        editor.editor()->selectedTool() == ToolType::transform)
        if (const auto transform = editor.editor()->getTool(ToolType::transform);
            transform && transform->clearPathEditSelection()) {
            if (history) history->endEdits();
            return;
        }

    ProjectEditState& state = editor.mutableEditState();
    const bool wasActive = editor.editor()->active();
    const bool storedEffects = state.effectsEnabled;
    if (!effectsEnabled(*editor.editor())) state.effectsEnabled = false;
    clearPauseEditor(editor);

    const bool hasSelectionArea = pemlark::selection(*editor.editor()).has_value();
    bool changed = true;
    switch (type) {
        case LayerType::pixel:
            if (hasSelectionArea) {
                cutSelectionWithoutClipboard(editor, name);
            } else {
                (void)clearPixelLayer(editor, std::make_shared<ClearPixelLayerAction>(layer->id()));
                changed = false;  // the pixel clear refreshes on its own
            }
            break;
        case LayerType::vector:
            if (hasSelectionArea) cutSelectionWithoutClipboard(editor, name);
            else edit(*editor.editor(), name, *layer, vectorLayerProperties().shapes, {});
            break;
        case LayerType::text: edit(*editor.editor(), name, *layer, textLayerProperties().text, std::string()); break;
        case LayerType::path: {
            auto& path = static_cast<PathLayer&>(*layer);
            const std::optional<ToolType> tool = editor.editor()->selectedTool();
            const bool pointTool = tool == ToolType::selection || tool == ToolType::transform || tool == ToolType::path;
            if (hasSelectionArea && !state.selectedPathControlPoints.empty() &&
                editor.editor()->selectedLayer() == layer->id() && pointTool) {
                const std::vector<Path::ControlPointIndex> points(state.selectedPathControlPoints.begin(),
                                                                  state.selectedPathControlPoints.end());
                // The points' own "cp" and "cr" channels go with them and the later ones renumber.
                deletePathControlPoints(*editor.editor(), path, points);
                if (const auto selection = editor.editor()->getTool(ToolType::selection))
                    selection->clearSelection();
            } else if (hasSelectionArea) {
                cutSelectionWithoutClipboard(editor, name);
            } else {
                edit(*editor.editor(), name, path, pathLayerProperties().path, Path{});
            }
            break;
        }
        case LayerType::group:
            if (hasSelectionArea) {
                cutSelectionWithoutClipboard(editor, name);
            } else {
                const auto& children = static_cast<const GroupLayer&>(*layer).children;
                deleteLayer(editor, DeleteLayerAction{{children.begin(), children.end()}});
            }
            break;
        default: changed = false; break;
    }
    if (changed) {
        editor.editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
        editor.canvas()->setNeedsRender(std::nullopt, true, true);
    }

    clearResumeEditor(editor, wasActive);
    state.effectsEnabled = storedEffects;
    if (history) history->endEdits();
}

std::shared_ptr<ClearPixelLayerAction> clearPixelLayer(
    AnimationEditor& editor, const std::shared_ptr<ClearPixelLayerAction>& action) {
    const auto layer = layerAs<PixelLayer>(editor.currentClip()->layers[action->layer]);
    if (!layer) return action;
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()))
        if (const auto refusal = disallowedEditInfo(editor, editor.editState().selectedAnimationLayer, layer->id(),
                                                    true)) {
            showDisallowedLayerEditAlert(editor, *refusal);
            return action;
        }
    const auto history = clearBeginGroup(editor.history());
    clearPauseEditor(editor);
    const auto resources = editor.projectResources();
    if (resources) {
        action->texture = layer->getTexture(*resources);
        if (const auto cleared = layer->clearTexture(*resources)) {
            action->texture = cleared->sharedTexture;
            action->owner = cleared->historyOwner;
            layer->didModifySurface(Date::now(), editor.currentClip().get());
        }
    }
    editor.currentClip()->markLayerAsUpdated(layer->id());
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    if (history) history->appendAction(action);
    clearResumeEditor(editor, true);
    if (history) history->endEdits();
    return action;
}

std::shared_ptr<ClearPixelLayerAction> undoClearPixelLayer(
    AnimationEditor& editor, const std::shared_ptr<ClearPixelLayerAction>& action) {
    clearPauseEditor(editor);
    const auto layer = layerAs<PixelLayer>(editor.currentClip()->layers[action->layer]);
    const auto resources = editor.projectResources();
    if (layer && resources && action->texture && action->owner) {
        layer->restoreClearedTexture(*resources, {*action->texture, *action->owner});
        action->texture.reset();
        layer->didModifySurface(Date::now(), editor.currentClip().get());
    }
    if (layer) editor.currentClip()->markLayerAsUpdated(layer->id());
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    clearResumeEditor(editor, true);
    return action;
}

void registerClearHandlers(AnimationEditor& editor) {
    const auto history = editor.history();
    if (!history) return;
    std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    const int64_t type = int64_t(EditorActionType::clearPixelLayer);
    history->register_(type, HistoryManager::wrapU<ClearPixelLayerAction>(
                                 [weakSelf](const std::shared_ptr<ClearPixelLayerAction>& action)
                                     -> std::shared_ptr<RedoableAction> {
                                     if (const auto self = weakSelf.lock()) return undoClearPixelLayer(*self, action);
                                     return action;
                                 }));
    history->register_(type, HistoryManager::wrapR<ClearPixelLayerAction>(
                                 [weakSelf](const std::shared_ptr<ClearPixelLayerAction>& action)
                                     -> std::shared_ptr<UndoableAction> {
                                     if (const auto self = weakSelf.lock()) return clearPixelLayer(*self, action);
                                     return action;
                                 }));
}

}  // namespace pemlark
