// Editor: the recipe every undoable layer edit follows, the history handlers of the Editor's
// records, and the one instantiation of the value records.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/editor/toolhost/EditSmartActionKeyframeAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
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

// Each line instantiates the whole record class for one value type, including members that no
// caller uses, so the type must support everything the class does with it. A type may be listed
// only once, as a second explicit instantiation of the same record breaks the one-definition rule.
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

// Unpacks the code with its most significant byte first: 0x61626364 is shifted by 24, 16, 8 and 0
// and gives "abcd". The text has a fixed length of four, so a zero byte stays in the id instead of
// ending it.
PropertyId PropertyId::fourCC(uint32_t code) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[size_t(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
    return PropertyId(std::string_view(text));
}

// Feeds the value as eight bytes, lowest first, whatever the byte order of the machine: 258
// becomes 02 01 and six zero bytes. The cast to unsigned comes before the shift so that negative
// values split the same way; -1 gives eight 0xff bytes. The explicit length keeps the zero bytes
// in the hash.
LayerEditHasher& LayerEditHasher::field(int64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((uint64_t(value) >> (8 * i)) & 0xff);
    return field(std::string_view(bytes, 8));
}

void touchLayer(BaseLayer& layer) { layer.lastModifiedDate = Date::now(); }

const GUID& editedLayerId(const BaseLayer& layer) { return layer.id(); }

void layerEditMergeOfWrongClass(std::string_view record) {
    fatalError(std::string(record) + ".merge: the later record is of another class");
}

// Opens a group of edits and returns the history it opened it on. The caller passes that pointer
// to endLayerEdit, so both ends act on the same history. A null result means that nothing was
// opened and the edit will go unrecorded.
std::shared_ptr<HistoryManager> Editor::beginLayerEdit(std::string_view name) {
    auto history = this->history();
    if (history) {
        history->beginEdits();
        history->setEditName(name);
    }
    return history;
}

// Closes what beginLayerEdit opened and must be given its result. The record is added before
// endEdits so that it lands inside the group.
void Editor::endLayerEdit(const std::shared_ptr<HistoryManager>& history,
                          const std::shared_ptr<AnyLayerEditAction>& edit) {
    // Without a history no group was opened, so there is nothing to close and the record is
    // dropped; the change already made to the layer stays.
    if (!history) return;
    history->addLayerEdit(edit);
    history->endEdits();
}

void Editor::layerDidChange(const GUID& layerId) {
    setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    mCanvas->setNeedsRender(std::nullopt, true, true);
    if (const auto animationEditor = this->animationEditor())
        if (const auto& clip = animationEditor->currentClip()) clip->markLayerAsUpdated(layerId);
}

void Editor::layerDidChange(const BaseLayer& layer) { layerDidChange(layer.id()); }

// Applies a record through its own redo, so a first edit and a later redo run the same code. The
// record must therefore hold its new value before it gets here. The change is reported under the
// record's layer id, which for a smart-action keyframe is the bone effect and not the target
// layer.
std::shared_ptr<UndoableAction> Editor::applyLayerEdit(const std::shared_ptr<AnyLayerEditAction>& edit,
                                                       BaseLayer& layer) {
    edit->redo(layer);
    layerDidChange(edit->layerId());
    return edit;
}

namespace {

// Turns a missing layer into a fatal error, which lets the undo and redo paths dereference the
// result without a check.
std::shared_ptr<BaseLayer> editorResolveEditedLayer(const LayerResolver& resolver, const GUID& id) {
    auto layer = resolver.getLayer(id);
    if (!layer) fatalError("Editor: the layer of an undo record does not resolve: " + id.text());
    return layer;
}

}  // namespace

// Reverts the record on the layer that its id resolves to now; the record is asked for an id, not
// a pointer, so the lookup is repeated at each step. The same object is returned as the redo
// record, so it must still be able to apply its change after undo has run.
std::shared_ptr<RedoableAction> Editor::undoEditLayer(const std::shared_ptr<AnyLayerEditAction>& edit) {
    const auto layer = editorResolveEditedLayer(*mLayerResolver, edit->layerId());
    edit->undo(*layer);
    if (const auto animationEditor = this->animationEditor())
        if (const auto& clip = animationEditor->currentClip()) clip->markLayerAsUpdated(edit->layerId());
    setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    mCanvas->setNeedsRender(std::nullopt, true, true);
    return edit;
}

// Differs from a first edit only in that the layer is looked up by id; applying the change and
// reporting it are left to applyLayerEdit.
std::shared_ptr<UndoableAction> Editor::redoEditLayer(const std::shared_ptr<AnyLayerEditAction>& edit) {
    const auto layer = editorResolveEditedLayer(*mLayerResolver, edit->layerId());
    return applyLayerEdit(edit, *layer);
}

std::shared_ptr<UndoableAction> Editor::redoEditKeyframe(const std::shared_ptr<EditKeyframeAction>& edit) {
    return redoEditLayer(edit);
}

void Editor::registerUndoHandlers() {
    const auto history = this->history();
    if (!history) return;
    using Undone = std::shared_ptr<RedoableAction>;
    using Redone = std::shared_ptr<UndoableAction>;
    using Placeholder = std::shared_ptr<ReplacePlaceholderAction>;
    using ActiveState = std::shared_ptr<ChangeEditorActiveStateAction>;
    // The handlers stored in the history hold the Editor weakly, so they don't keep it alive. A
    // shared_ptr must already own the Editor when this runs: before that weak_from_this is empty,
    // and each handler would pass its records through without effect.
    const std::weak_ptr<Editor> weakSelf = weak_from_this();
    // A handler of an Editor that is gone hands the record back unchanged.
    const auto undoLayer = [weakSelf](const std::shared_ptr<AnyLayerEditAction>& edit) -> Undone {
        // The locked pointer also keeps the Editor alive until the step has finished.
        const auto self = weakSelf.lock();
        return self ? self->undoEditLayer(edit) : edit;
    };
    const auto redoLayer = [weakSelf](const std::shared_ptr<AnyLayerEditAction>& edit) -> Redone {
        const auto self = weakSelf.lock();
        return self ? self->redoEditLayer(edit) : edit;
    };
    // Both types are handled through the base class, since the handlers call nothing but layerId,
    // undo and redo. A new value type therefore needs an instantiation above but no handler of its
    // own.
    for (const EditorActionType type : {EditorActionType::editLayerProperty, EditorActionType::editArrayLayerProperty}) {
        history->register_(int64_t(type), HistoryManager::wrapU<AnyLayerEditAction>(undoLayer));
        history->register_(int64_t(type), HistoryManager::wrapR<AnyLayerEditAction>(redoLayer));
    }
    const auto keyframe = int64_t(EditorActionType::editKeyframe);
    history->register_(keyframe, HistoryManager::wrapU<EditKeyframeAction>(undoLayer));
    history->register_(keyframe, HistoryManager::wrapR<EditKeyframeAction>(redoLayer));
    const auto smartAction = int64_t(EditorActionType::editSmartActionKeyframe);
    // The shared handlers fit here because this record's layerId is the bone effect: that is the
    // layer they resolve and pass on, and the record's undo and redo accept no other.
    history->register_(smartAction, HistoryManager::wrapU<EditSmartActionKeyframeAction>(undoLayer));
    history->register_(smartAction, HistoryManager::wrapR<EditSmartActionKeyframeAction>(redoLayer));

    const auto placeholder = int64_t(EditorActionType::replacePlaceholder);
    history->register_(placeholder, HistoryManager::wrapU<ReplacePlaceholderAction>(
                                        [weakSelf](const Placeholder& action) -> Undone {
                                            if (const auto self = weakSelf.lock()) self->undoReplacePlaceholder(*action);
                                            return action;
                                        }));
    history->register_(placeholder, HistoryManager::wrapR<ReplacePlaceholderAction>(
                                        [weakSelf](const Placeholder& action) -> Redone {
                                            if (const auto self = weakSelf.lock()) self->replacePlaceholder(action);
                                            return action;
                                        }));
    // Each switch runs only from the state the other side left.
    const auto activeState = int64_t(EditorActionType::changeEditorActiveStateAction);
    // For a record with active true, undo switches the Editor off only if it is on, and redo
    // switches it on only if it is off. In any other state the step leaves the Editor as it is,
    // but the record is still returned and moves on.
    history->register_(activeState, HistoryManager::wrapU<ChangeEditorActiveStateAction>(
                                        [weakSelf](const ActiveState& action) -> Undone {
                                            const auto self = weakSelf.lock();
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
    // Names are gathered with duplicates first and then filtered by a linear search that keeps the
    // first occurrence: A, B, A gives A, B.
    std::vector<GUID> clips;
    std::vector<GUID> named;
    // The cast picks out the records that also implement ClipNamingRecord; the others add no clip.
    for (const auto& record : records)
        if (const auto* naming = dynamic_cast<const ClipNamingRecord*>(record.get())) naming->appendNamedClips(named);
    for (const GUID& id : named)
        if (std::find(clips.begin(), clips.end(), id) == clips.end()) clips.push_back(id);
    return clips;
}

}  // namespace

// Call this before undoing or redoing: true means the step may run, false that one of its clips
// could not be read and the user has been told. Checking up front keeps a step from starting when
// part of what it changes is missing.
bool Editor::loadClipsOfNextStep(bool undo) {
    const auto history = this->history();
    const auto animationEditor = this->animationEditor();
    if (!history || !animationEditor || history->currentEditContext()) return true;
    std::vector<GUID> clips;
    // The back of each stack is the step that would run next, and only that one is examined. An
    // empty stack leaves the list empty, so the answer is true.
    if (undo && !history->undoStack().empty()) clips = editorClipsNamedBy(history->undoStack().back().actions);
    if (!undo && !history->redoStack().empty()) clips = editorClipsNamedBy(history->redoStack().back().actions);
    for (const GUID& id : clips) {
        // The clip already open in the animation editor needs no lookup.
        if (animationEditor->currentClip() && animationEditor->currentClip()->id() == id) continue;
        // Only success matters here, so the returned clip is not kept.
        if (mEngine->animationClips()->get(AnimationClipHandle{id}, animationEditor->project()->id())) continue;
        logWrite(LogHandle::defaultLog(), LogType::error,
                 "Editor: the clip " + id.text() + " of the " + (undo ? "undo" : "redo") +
                     " step cannot be read; the step stays");
        const auto alert = ui::AlertController::make(localized("alert.error.undo_clip_unreadable.title"),
                                                     localized("alert.error.undo_clip_unreadable.message"),
                                                     ui::AlertControllerStyle::alert);
        alert->addAction({localized("alert.ok"), ui::AlertActionStyle::default_, {}});
        Alert::presentOrNotify(alert, *viewController(), true);
        // Stops at the first unreadable clip, so one alert is shown however many are affected.
        // Neither stack has been touched, and the same step can be tried again.
        return false;
    }
    return true;
}

}  // namespace pemlark
