// Editor: the recipe every undoable layer edit follows, the history handlers of the Editor's
// records, undo and redo, and the one instantiation of the value records.
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/editor/toolhost/EditSmartActionKeyframeAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <algorithm>

namespace pemlark {

// Carries layer changes through record objects that can redo and undo themselves, and keeps the
// canvas, the refresh flags and the current clip in step with them. beginLayerEdit and
// endLayerEdit bracket an edit in the history, while applyLayerEdit makes the change through the
// record's own redo. registerUndoHandlers ties record kinds to handlers that reach the Editor
// through a weak pointer. undo and redo ask the running tool and the playback first, then load the
// clips the step names, run the step, and refresh whichever Editor is current afterwards. The
// instantiations below emit the record templates' members for the listed value types in this one
// translation unit.
template class EditAction<bool>;
template class EditAction<int64_t>;
template class EditAction<std::optional<int64_t>>;
template class EditAction<uint64_t>;
template class EditAction<float>;
template class EditAction<std::vector<float>>;
template class EditAction<std::vector<bool>>;
template class EditAction<std::vector<uint16_t>>;
template class EditAction<std::string>;
template class EditAction<Float2>;
template class EditAction<std::optional<Float2>>;
template class EditAction<std::vector<Float2>>;
template class EditAction<GUID>;
template class EditAction<std::optional<GUID>>;
template class EditAction<std::vector<GUID>>;
template class EditAction<std::optional<std::vector<GUID>>>;
template class EditAction<BlendMode>;
template class EditAction<Transform>;
template class EditAction<Path>;
template class EditAction<Fill>;
template class EditAction<RGBAColor>;
template class EditAction<RGBColor>;
template class EditAction<LineJoinStyle>;
template class EditAction<LineCapStyle>;
template class EditAction<StrokeAlignment>;
template class EditAction<Rect>;
template class EditAction<TextAlignment>;
template class EditAction<TextLayer::LineBreakMode>;
template class EditAction<LayerMaskingData>;
template class EditAction<std::optional<KeyframeData>>;
template class EditAction<std::optional<KeyframeChannelData>>;
template class EditAction<KeyframeSingleValue>;
template class EditAction<EasingCurve>;
template class EditAction<std::vector<Bone>>;
template class EditAction<std::vector<SmartBoneAction>>;
template class EditAction<InOutPathControlSkinningMode>;
template class EditAction<std::vector<VectorLayerShape>>;
template class EditArrayAction<GUID>;
template class EditArrayAction<VectorLayerShape>;

// Unpacks the code from its highest byte down, so the text reads in the order of the hex digits:
// 0x41424344 gives shifts 24, 16, 8 and 0 and the text "ABCD". The text is four characters long
// whatever the code holds; a zero byte stays in it as a NUL.
PropertyId PropertyId::fourCC(uint32_t code) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[size_t(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
    return PropertyId(std::string_view(text));
}

// Feeds the number as eight bytes, lowest first, so the hashed bytes do not depend on the byte
// order of the machine: 258 becomes 02 01 and six zero bytes. The cast to unsigned keeps the
// shifts well defined for negative values; -1 gives eight ff bytes.
LayerEditHasher& LayerEditHasher::field(int64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((uint64_t(value) >> (8 * i)) & 0xff);
    // The length is passed explicitly because most small numbers contain zero bytes, at which a
    // view built from a plain C string would end.
    return field(std::string_view(bytes, 8));
}

void touchLayer(BaseLayer& layer) { layer.lastModifiedDate = Date::now(); }

const GUID& editedLayerId(const BaseLayer& layer) { return layer.id(); }

void layerEditMergeOfWrongClass(std::string_view record) {
    fatalError(std::string(record) + ".merge: the later record is of another class");
}

// Looks only at whether the weakly held history is still alive, so the answer can turn false
// during the Editor's life, once the last owner lets the history go.
bool isHistoryEnabled(const Editor& editor) { return !editor.options().history.expired(); }

// Opens a group in the history and names it. The result is null when there is no history; hand it
// to endLayerEdit as it is. A non-null result must reach endLayerEdit, as that is where the group
// opened here is closed.
std::shared_ptr<HistoryManager> beginLayerEdit(Editor& editor, std::string_view name) {
    auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName(name);
    }
    return history;
}

// Second half of beginLayerEdit. With a null history the record is dropped, so the change it
// describes cannot be undone through the history.
void endLayerEdit(Editor& /*editor*/, const std::shared_ptr<HistoryManager>& history,
                          const std::shared_ptr<AnyLayerEditAction>& edit) {
    if (!history) return;
    // Added before endEdits so that the record lands in the group that is still open.
    history->addLayerEdit(edit);
    history->endEdits();
}

// Every path that changes a layer has to report to three places: the refresh flags, the canvas and
// the clip being edited. The clip part is skipped when there is no animation editor or it has no
// current clip.
void layerDidChange(Editor& editor, const GUID& layerId) {
    editor.setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    if (const auto animationEditor = editor.animationEditor())
        if (const auto& clip = animationEditor->currentClip()) clip->markLayerAsUpdated(layerId);
}

void layerDidChange(Editor& editor, const BaseLayer& layer) { pemlark::layerDidChange(editor, layer.id()); }

// Makes the change by running the record's redo, so a redo from the history takes exactly the same
// path. The layer must be the one the record names, since the notification uses the record's id
// and not the layer's.
std::shared_ptr<UndoableAction> applyLayerEdit(Editor& editor, const std::shared_ptr<AnyLayerEditAction>& edit,
                                                       BaseLayer& layer) {
    edit->redo(layer);
    pemlark::layerDidChange(editor, edit->layerId());
    return edit;
}

namespace {

// Stops the program when the id finds no layer, so callers dereference the result without a check.
// Skipping the record instead would leave the layer out of step with the records around it.
std::shared_ptr<BaseLayer> editorResolveEditedLayer(const LayerResolver& resolver, const GUID& id) {
    auto layer = resolver.getLayer(id);
    if (!layer) fatalError("Editor: the layer of an undo record does not resolve: " + id.text());
    return layer;
}

}  // namespace

// Reverts the layer through the record, then sends the same three notifications as layerDidChange,
// with the clip marked first. The very same record object goes back as the redoable side, so it
// must hold what both directions need.
std::shared_ptr<RedoableAction> undoEditLayer(Editor& editor, const std::shared_ptr<AnyLayerEditAction>& edit) {
    const auto layer = editorResolveEditedLayer(*editor.layerResolver(), edit->layerId());
    edit->undo(*layer);
    if (const auto animationEditor = editor.animationEditor())
        if (const auto& clip = animationEditor->currentClip()) clip->markLayerAsUpdated(edit->layerId());
    editor.setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    return edit;
}

// Looks the layer up afresh by id, because the record holds no layer that this code could use
// directly, and leaves the change and the notifications to applyLayerEdit.
std::shared_ptr<UndoableAction> redoEditLayer(Editor& editor, const std::shared_ptr<AnyLayerEditAction>& edit) {
    const auto layer = editorResolveEditedLayer(*editor.layerResolver(), edit->layerId());
    return pemlark::applyLayerEdit(editor, edit, *layer);
}

std::shared_ptr<UndoableAction> redoEditKeyframe(Editor& editor, const std::shared_ptr<EditKeyframeAction>& edit) {
    return pemlark::redoEditLayer(editor, edit);
}

// Registers an undo and a redo handler for each of the record kinds below; without a history
// nothing is registered. The Editor must already be owned by a shared_ptr when this runs:
// otherwise weak_from_this gives an empty pointer, and every handler would return its record
// without doing anything.
void registerUndoHandlers(Editor& editor) {
    const auto history = editor.history();
    if (!history) return;
    using Undone = std::shared_ptr<RedoableAction>;
    using Redone = std::shared_ptr<UndoableAction>;
    using Placeholder = std::shared_ptr<ReplacePlaceholderAction>;
    using ActiveState = std::shared_ptr<ChangeEditorActiveStateAction>;
    // Held weakly because the history keeps the handlers: a strong pointer in them would keep the
    // Editor alive as long as the history has them.
    const std::weak_ptr<Editor> weakSelf = editor.weak_from_this();
    // A handler of an Editor that is gone hands the record back unchanged.
    const auto undoLayer = [weakSelf](const std::shared_ptr<AnyLayerEditAction>& edit) -> Undone {
        const auto self = weakSelf.lock();
        return self ? undoEditLayer(*self, edit) : edit;
    };
    const auto redoLayer = [weakSelf](const std::shared_ptr<AnyLayerEditAction>& edit) -> Redone {
        const auto self = weakSelf.lock();
        return self ? redoEditLayer(*self, edit) : edit;
    };
    // Both kinds are handled through their common base, so one pair of lambdas serves them. The
    // keyframe kinds below are unwrapped as their own classes and then convert to that base when
    // the same lambdas are called.
    for (const EditorActionType type : {EditorActionType::editLayerProperty, EditorActionType::editArrayLayerProperty}) {
        history->register_(int64_t(type), HistoryManager::wrapU<AnyLayerEditAction>(undoLayer));
        history->register_(int64_t(type), HistoryManager::wrapR<AnyLayerEditAction>(redoLayer));
    }
    const auto keyframe = int64_t(EditorActionType::editKeyframe);
    history->register_(keyframe, HistoryManager::wrapU<EditKeyframeAction>(undoLayer));
    history->register_(keyframe, HistoryManager::wrapR<EditKeyframeAction>(redoLayer));
    const auto smartAction = int64_t(EditorActionType::editSmartActionKeyframe);
    history->register_(smartAction, HistoryManager::wrapU<EditSmartActionKeyframeAction>(undoLayer));
    history->register_(smartAction, HistoryManager::wrapR<EditSmartActionKeyframeAction>(redoLayer));

    const auto placeholder = int64_t(EditorActionType::replacePlaceholder);
    history->register_(placeholder, HistoryManager::wrapU<ReplacePlaceholderAction>(
                                        [weakSelf](const Placeholder& action) -> Undone {
                                            if (const auto self = weakSelf.lock()) undoReplacePlaceholder(*self, *action);
                                            return action;
                                        }));
    history->register_(placeholder, HistoryManager::wrapR<ReplacePlaceholderAction>(
                                        [weakSelf](const Placeholder& action) -> Redone {
                                            if (const auto self = weakSelf.lock()) replacePlaceholder(*self, action);
                                            return action;
                                        }));
    // Each switch runs only from the state the other side left.
    const auto activeState = int64_t(EditorActionType::changeEditorActiveStateAction);
    history->register_(activeState, HistoryManager::wrapU<ChangeEditorActiveStateAction>(
                                        [weakSelf](const ActiveState& action) -> Undone {
                                            const auto self = weakSelf.lock();
                                            // The record's flag is the state the edit switched to.
                                            // For a record with true, undo sets false only if the
                                            // Editor is active now, and redo sets true only if it
                                            // is inactive now; in the other cases the switch is
                                            // skipped and the record is still returned.
                                            if (self && self->active() == action->active())
                                                self->setActive(!action->active());
                                            return action;
                                        }));
    history->register_(activeState, HistoryManager::wrapR<ChangeEditorActiveStateAction>(
                                        [weakSelf](const ActiveState& action) -> Redone {
                                            const auto self = weakSelf.lock();
                                            if (self && self->active() != action->active())
                                                self->setActive(action->active());
                                            return action;
                                        }));
}

namespace {

// The clips named by the records of a step, in record order, each once.
template <class Records>
std::vector<GUID> editorClipsNamedBy(const Records& records) {
    std::vector<GUID> clips;
    std::vector<GUID> named;
    // Records that do not name clips fail the cast and are passed over, so a step made only of
    // layer edits gives an empty list.
    for (const auto& record : records)
        if (const auto* naming = dynamic_cast<const ClipNamingRecord*>(record.get())) naming->appendNamedClips(named);
    // Repeats are dropped while the first position is kept: named clips A, B, A become A, B.
    for (const GUID& id : named)
        if (std::find(clips.begin(), clips.end(), id) == clips.end()) clips.push_back(id);
    return clips;
}

}  // namespace

// Runs before the history takes the step, so a false result leaves both stacks as they were.
// Without a history or an animation editor, or while an edit context is open, there is nothing to
// check and the answer is true. An empty stack also gives true; the caller then finds out from the
// history that there is no step.
bool loadClipsOfNextStep(Editor& editor, bool undo) {
    const auto history = editor.history();
    const auto animationEditor = editor.animationEditor();
    if (!history || !animationEditor || history->currentEditContext()) return true;
    std::vector<GUID> clips;
    // The back of a stack is the step that comes next; it is only looked at here, not removed.
    if (undo && !history->undoStack().empty()) clips = editorClipsNamedBy(history->undoStack().back().actions);
    if (!undo && !history->redoStack().empty()) clips = editorClipsNamedBy(history->redoStack().back().actions);
    for (const GUID& id : clips) {
        // The clip being edited is already loaded, so it needs no lookup.
        if (animationEditor->currentClip() && animationEditor->currentClip()->id() == id) continue;
        if (editor.engine()->animationClips()->get(AnimationClipHandle{id}, animationEditor->project()->id())) continue;
        logWrite(LogHandle::defaultLog(), LogType::error,
                 "Editor: the clip " + id.text() + " of the " + (undo ? "undo" : "redo") +
                     " step cannot be read; the step stays");
        const auto alert = ui::AlertController::make(localized("alert.error.undo_clip_unreadable.title"),
                                                     localized("alert.error.undo_clip_unreadable.message"),
                                                     ui::AlertControllerStyle::alert);
        alert->addAction({localized("alert.ok"), ui::AlertActionStyle::default_, {}});
        Alert::presentOrNotify(alert, *editor.viewController(), true);
        // Stops at the first clip that cannot be read, so the user sees one alert even if several
        // are unreadable.
        return false;
    }
    return true;
}

// Undo and redo

namespace {

// The Editor of the clip now being edited: an undo can switch clips, and with them the editor.
Editor& editorAfterUndoRedo(Editor& editor) {
    const auto animationEditor = editor.animationEditor();
    const auto context = animationEditor ? animationEditor->editContext() : nullptr;
    const auto current = context ? context->currentEditor.lock() : nullptr;
    return current && current->editor() ? *current->editor() : editor;
}

// False while the running tool forbids undo or playback runs; else prepares the tool.
bool editorUndoRedoIsAllowed(Editor& editor) {
    const std::shared_ptr<Tool>& activeTool = editor.activeTool();
    if (activeTool && !activeTool->isUndoRedoCurrentlyAllowed()) return false;
    if (const auto animationEditor = editor.animationEditor();
        animationEditor && animationEditor->playbackController() && animationEditor->playbackController()->isPlaying())
        return false;
    // Comes after both checks, so that a refusal here leaves the tool as it was.
    if (activeTool) activeTool->prepareForUndoRedo();
    return true;
}

}  // namespace

void undo(Editor& editor) {
    const auto history = editor.history();
    // The order matters: the tool is asked and prepared before the clips are loaded, and an early
    // refusal avoids both the loading and its alert.
    if (!history || !editorUndoRedoIsAllowed(editor) || !pemlark::loadClipsOfNextStep(editor, true)) return;
    const std::optional<UndoActionGroup> step = history->undo();
    if (!step) return;
    // Flushes the canvas of the Editor that started the undo; the lines below address the one that
    // is current after the step, which may be another.
    editor.canvas()->flush();
    Editor& target = editorAfterUndoRedo(editor);
    target.setNeedsRender();
    // The flag is set before refresh so that this refresh already covers it; listeners of the
    // notification run in between and hear of the step before the refresh.
    target.setNeedsRefresh(RefreshFlags::undoOrRedo);
    target.notifications().post(EditorNotifications::DID_UNDO, HistoryManager::getEditName(*step));
    target.refresh();
}

// Mirror of undo, taking the step from the redo side: loadClipsOfNextStep gets false so that it
// looks at the redo stack. A change to the order of steps in one of the two belongs in the other
// as well.
void redo(Editor& editor) {
    const auto history = editor.history();
    if (!history || !editorUndoRedoIsAllowed(editor) || !pemlark::loadClipsOfNextStep(editor, false)) return;
    const std::optional<RedoActionGroup> step = history->redo();
    if (!step) return;
    editor.canvas()->flush();
    Editor& target = editorAfterUndoRedo(editor);
    target.setNeedsRender();
    target.setNeedsRefresh(RefreshFlags::undoOrRedo);
    target.notifications().post(EditorNotifications::DID_REDO, HistoryManager::getEditName(*step));
    target.refresh();
}

}  // namespace pemlark
