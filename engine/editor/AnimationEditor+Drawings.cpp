// AnimationEditor: adding, splitting, extending and duplicating drawings of frame-by-frame
// layers, the project edit, and the keyframe split of layers copied at a split.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/Clipboard.hpp"
#include "engine/editor/DrawingRecords.hpp"
#include "engine/editor/EditProjectAction.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Both ends belong to the drawing, hence the + 1: a drawing from 3 to 5 lasts three frames.
int64_t drawingsDuration(const AnimationDrawing& drawing) { return drawing.end - drawing.start + 1; }

// The selected animation layers as frame-by-frame layers that take drawings (no audio tracks).
std::vector<std::shared_ptr<StandardAnimationLayer>> drawingsSelectedTimelineLayers(const ProjectEditState& state,
                                                                                   const AnimationClip& clip) {
    // Ids that no longer resolve and layers of another type fail the cast and are left out without
    // a message, so the result can be empty even when layers are selected.
    std::vector<std::shared_ptr<StandardAnimationLayer>> layers;
    for (const GUID& id : state.getSelectedAnimationLayers())
        if (auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(clip.layers[id]); layer && !layer->isAudioLayer)
            layers.push_back(std::move(layer));
    return layers;
}

}  // namespace

// --- Shared steps -------------------------------------------------------------------------------

void AnimationEditor::recordModifiedDrawing(const AnimationDrawing& drawing) {
    // Call this before changing start or end, as the callers here do, so that the history sees the
    // drawing while it still has its old range. During undo or redo, or with no history, the
    // drawing is only marked as updated in the clip, so replaying a step does not record a new
    // one.
    if (const auto history = this->history(); history && !history->duringUndoRedo())
        history->registerModifiedDrawing(drawing, *mCurrentClip);
    else
        mCurrentClip->markDrawingAsUpdated(drawing.id());
}

// Moves both ends by the same amount, so the length stays as it was. The drawing is recorded
// first, while it still has its old position.
void AnimationEditor::shiftDrawing(AnimationDrawing& drawing, int64_t frames) {
    recordModifiedDrawing(drawing);
    drawing.start += frames;
    drawing.end += frames;
}

// Opens a named group of edits and leaves it open. A caller that gets a history back must call
// endEdits on it on every way out; a null result means there is nothing to close.
std::shared_ptr<HistoryManager> AnimationEditor::beginDrawingEdit(std::string_view name) {
    auto history = this->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(name);
    }
    return history;
}

void AnimationEditor::renderWholeCanvas() {
    if (mCanvas) mCanvas->setNeedsRender(std::nullopt, true, true);
}

// Keeps layer.drawings in timeline order, which makeRoomForDrawing relies on. The id goes in front
// of the first drawing that starts after the new one ends: with 1..4 and 9..12 in the layer, a new
// 5..8 gets index 1. Drawings that have to give way must therefore be shifted before this call,
// otherwise the new id would land behind them. Ids without a drawing are passed over but still
// count in the index.
void AnimationEditor::insertDrawingId(StandardAnimationLayer& layer, const GUID& id, int64_t end) {
    const auto& props = standardAnimationLayerProperties();
    for (size_t i = 0; i < layer.drawings.size(); ++i) {
        const auto drawing = mCurrentClip->getDrawing(layer.drawings[i]);
        if (drawing && drawing->start > end) {
            mEditor->editArray("", layer, props.drawings, EditArrayOperation<GUID>::insert(int64_t(i), id));
            return;
        }
    }
    mEditor->editArray("", layer, props.drawings, EditArrayOperation<GUID>::append(id));
}

void AnimationEditor::updateLayerAfterDrawingSplit(BaseLayer& copy, int64_t offset) {
    // A symbol re-bases its time channel itself.
    std::optional<KeyframeChannel> keep;
    // The channel handed over here is the one splitKeyframes leaves alone; with no value, it works
    // on all channels.
    if (copy.type() == LayerType::symbol) keep = KeyframeChannel::channel("ti");
    mEditor->splitKeyframes(copy, offset, keep);
}

// --- Drawing creation ---------------------------------------------------------------------------

std::shared_ptr<AnimationDrawing> AnimationEditor::addDrawingLayers(int64_t start, int64_t end,
                                                                    StandardAnimationLayer& layer,
                                                                    const std::shared_ptr<AnimationDrawing>& source,
                                                                    bool splitKeyframes,
                                                                    const std::shared_ptr<PlaceholderLayer>& placeholder) {
    // This begin and the endEdits below form a pair of their own, nested in the group that the
    // calling command has opened.
    const auto history = this->history();
    if (history) (void)history->beginEdits();
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer.id(), start, end);
    // The date stays at zero unless copyDrawingLayers adds a layer, which sets it to the present
    // time.
    drawing->lastModifiedDate = Date(0);
    mCurrentClip->drawings.add(drawing);
    // A source takes precedence over a placeholder. With neither, the drawing starts without
    // layers, which is how extendDrawing creates one on a layer that has no earlier drawing.
    if (source) {
        copyDrawingLayers(*source, *drawing, splitKeyframes, start);
    } else if (placeholder) {
        // The link is kept on both sides: the layer names its drawing, and the drawing lists the
        // layer.
        placeholder->drawingId = drawing->id();
        mCurrentClip->layers.add(placeholder);
        drawing->layers = {placeholder->id()};
        if (history) history->registerAddedLayer(placeholder, *mCurrentClip, false);
        else mCurrentClip->markLayerAsAdded(placeholder->id());
    }
    insertDrawingId(layer, drawing->id(), end);
    if (history) {
        // The drawing is registered last, when its layers and its place in the layer's list are
        // already set.
        history->registerAddedDrawing(*drawing, *mCurrentClip);
        history->endEdits();
    } else {
        mCurrentClip->markDrawingAsAdded(drawing->id());
    }
    return drawing;
}

// Duplicates each layer of the source into the target drawing. With splitKeyframes, the copies
// also get their animation cut to begin at newStart, because the target then takes over the later
// part of the source's range.
void AnimationEditor::copyDrawingLayers(const AnimationDrawing& source, AnimationDrawing& target, bool splitKeyframes,
                                        int64_t newStart) {
    const auto& drawingId = baseLayerProperties().drawingId;
    // The ids are copied first, so that the loop does not depend on source.layers while
    // duplication changes the clip.
    for (const GUID& id : std::vector(source.layers)) {
        const auto original = mCurrentClip->layers[id];
        if (!original) continue;
        const auto history = this->history();
        // Duplicates are applied through the history, so without one the loop ends and the target
        // gets no layers.
        if (!history) break;
        const DuplicationResult result = pemlark::duplicateLayer(*original, *mCurrentClip, DuplicateOptions{true});
        result.apply(history.get(), *mCurrentClip, *mProject, false, std::nullopt, std::nullopt);
        const auto copy = mCurrentClip->layers[result.id];
        if (!copy || !result.getLayer(result.id)) break;
        // The offset counts from the source's first frame: for a source starting at 3 and a new
        // drawing starting at 6, it is 3. The source's end may already have been shortened by now,
        // but only its start is read.
        if (splitKeyframes) updateLayerAfterDrawingSplit(*copy, newStart - source.start);
        mEditor->edit("", *copy, drawingId, std::optional<GUID>(target.id()));
        for (const auto& [layerId, layer] : result.layers) {
            // A duplicate can bring further layers with it. They are assigned to the target
            // drawing as well, except those with an effect target; the top layer has been assigned
            // just above. Only the top copy is listed in target.layers.
            if (layerId == result.id || layer->effectTargetId) continue;
            if (const auto inClip = mCurrentClip->layers[layerId])
                mEditor->edit("", *inClip, drawingId, std::optional<GUID>(target.id()));
        }
        target.layers.push_back(copy->id());
        target.lastModifiedDate = Date::now();
    }
}

// Clears the frames from frame to frame + length - 1 by moving later drawings back in time. The
// first drawing at or after frame sets the distance, and the drawings behind it move by the same
// amount, so the gaps between them survive. This counts on layer.drawings being in timeline order.
void AnimationEditor::makeRoomForDrawing(int64_t length, StandardAnimationLayer& layer, int64_t frame) {
    std::optional<int64_t> shift;
    for (const GUID& id : layer.drawings) {
        const auto drawing = mCurrentClip->getDrawing(id);
        if (!drawing) continue;
        if (!shift) {
            if (drawing->start < frame) continue;
            // For a new drawing of 3 frames at frame 5, a drawing that starts at 6 moves by 5 + 3
            // - 6 = 2 and then starts at 8. The lower bound of zero stops a drawing that is
            // already far enough away from being pulled forward.
            shift = std::max<int64_t>(0, frame + length - drawing->start);
        }
        shiftDrawing(*drawing, *shift);
    }
}

// Puts the new drawing directly behind the given one and returns its first frame. With drawings
// 1..4 and 5..8, copying the first at frame 2 moves the second to 9..12 and places the copy at
// 5..8.
int64_t AnimationEditor::insertDrawingAfter(const AddDrawingAction& action, const AnimationDrawing& drawing,
                                            StandardAnimationLayer& layer, int64_t frame,
                                            const std::shared_ptr<PlaceholderLayer>& placeholder) {
    const bool copy = action.contentMode.kind == AddDrawingAction::ContentMode::Kind::copy;
    // A copy is as long as its original; other new drawings take the default length, which is
    // raised to one frame if the setting is smaller.
    const int64_t length = copy ? drawingsDuration(drawing) : std::max<int64_t>(perClipEditState().defaultDrawingDuration, 1);
    // The shift has to come before addDrawingLayers, since insertDrawingId finds the place in the
    // list by comparing the starts of the later drawings with the new end.
    for (const GUID& id : layer.drawings) {
        const auto later = mCurrentClip->getDrawing(id);
        if (!later || later->start <= frame) continue;
        shiftDrawing(*later, length);
    }
    const int64_t start = drawing.end + 1;
    (void)addDrawingLayers(start, drawing.end + length, layer, copy ? mCurrentClip->getDrawing(drawing.id()) : nullptr,
                           false, placeholder);
    return start;
}

// --- Commands -----------------------------------------------------------------------------------

void AnimationEditor::addDrawing(AddDrawingAction& action, bool forceAllowSplit) {
    using Kind = AddDrawingAction::ContentMode::Kind;
    const bool magnetic = editState().magneticTimeline;
    const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(mCurrentClip->layers[action.layer]);
    // The early returns leave action.insertionFrame as it was. The callers in this class then fall
    // back to the current frame.
    if (!layer) return;
    if (!mEditor->allowAllEditsRegardlessOfLayerLockedStateOrVisibility)
        if (const auto refusal = disallowedEditInfo(layer->id(), std::nullopt, true)) {
            showDisallowedLayerEditAlert(*refusal);
            return;
        }
    const Kind mode = action.contentMode.kind;
    // The editor is switched off while a drawing is being copied; the end of this method switches
    // it on again.
    if (mode == Kind::copy && mEditor->active()) setEditorActive(false);
    const auto history = beginDrawingEdit(action.localizationKey());
    std::shared_ptr<PlaceholderLayer> placeholder;
    if (mode == Kind::placeholder) {
        // A layer supplied with the action is used as it is, so its id stays known to the caller.
        // It gets a name only when it has none.
        placeholder = action.contentMode.layer ? action.contentMode.layer : std::make_shared<PlaceholderLayer>(GUID());
        if (placeholder->name.empty()) placeholder->name = localized("layer") + " 1";
    }
    const int64_t f = action.frame;
    const int64_t defaultLength = std::max<int64_t>(perClipEditState().defaultDrawingDuration, 1);
    // Holds the first frame of the new drawing, which goes back to the caller in
    // action.insertionFrame so that the playhead can follow.
    std::optional<int64_t> newFirst;
    // If a drawing already covers the frame, either it is split or the new drawing goes behind it
    // and later ones move. Splitting is chosen by forceAllowSplit or by the preference.
    if (const auto covering = exposedDrawing(*layer, f)) {
        const bool split = forceAllowSplit || mEngine->preferences()->splitDrawingsWhenAddingNewDrawings();
        if (!split) {
            newFirst = insertDrawingAfter(action, *covering, *layer, f, placeholder);
        } else {
            if (covering->start > f) fatalError("Current frame starts after frameNum!?!");
            const auto next = exposedDrawing(*layer, f + 1);
            const auto source = mode == Kind::copy ? covering : nullptr;
            // The old end is read before the covering drawing is shortened, because the new
            // drawing inherits it.
            const int64_t oldEnd = covering->end;
            // The frame lies inside the drawing, so the new one takes over from there: 1..10 split
            // at 4 becomes 1..3 and 4..10. With nothing exposed at the next frame, the new drawing
            // is only the frame itself, and its keyframes need no split.
            if (covering->start != f) {
                recordModifiedDrawing(*covering);
                covering->end = f - 1;
                (void)addDrawingLayers(f, next ? oldEnd : f, *layer, source, next != nullptr, placeholder);
                newFirst = f;
            } else if (!next) {
                (void)addDrawingLayers(f + 1, f + 1, *layer, source, false, placeholder);
                newFirst = f + 1;
            } else if (next == covering) {
                // The playhead is on the first of several frames. The old drawing keeps that frame
                // alone and the new one takes the rest: 4..10 at frame 4 becomes 4..4 and 5..10.
                recordModifiedDrawing(*covering);
                covering->end = f;
                (void)addDrawingLayers(f + 1, oldEnd, *layer, source, true, placeholder);
                newFirst = f + 1;
            } else {
                // The covering drawing is a single frame with another drawing right behind it, so
                // there is nothing to split and the later drawings have to move.
                newFirst = insertDrawingAfter(action, *covering, *layer, f, placeholder);
            }
        }
    } else {
        if (layer->isAudioLayer) {
            // beginDrawingEdit has already opened the group, so this exit has to close it too.
            if (history) history->endEdits();
            return;
        }
        const auto before = layer->findLastDrawing(f, *mCurrentClip);
        if (before && before->end < f) {
            // The length is taken before the magnetic timeline stretches the earlier drawing.
            // Copying 1..3 at frame 6 gives a copy of three frames, 6..8, although the original
            // then reaches to 5.
            const int64_t length = mode == Kind::copy ? drawingsDuration(*before) : defaultLength;
            if (magnetic) {
                recordModifiedDrawing(*before);
                before->end = f - 1;
            }
            makeRoomForDrawing(length, *layer, f);
            (void)addDrawingLayers(f, f + length - 1, *layer, mode == Kind::copy ? before : nullptr, false, placeholder);
            newFirst = f;
        } else {
            // No earlier drawing ends before this frame, so there is nothing to copy: the new
            // drawing gets the placeholder if there is one and is otherwise empty. It starts at
            // the current frame or at frame 1, depending on the setting.
            const int64_t s =
                perClipEditState().newDrawingStartLocation == NewDrawingStartLocation::currentFrame ? f : 1;
            // The drawing reaches at least to the current frame. Starting at 1 with the playhead
            // at 5 and a default of 2, it becomes 5 frames long and covers 1..5.
            const int64_t length = std::max({perClipEditState().defaultDrawingDuration, f - s + 1, int64_t(1)});
            makeRoomForDrawing(length, *layer, f);
            (void)addDrawingLayers(s, s + length - 1, *layer, nullptr, false, placeholder);
            newFirst = s;
        }
    }
    action.insertionFrame = newFirst;
    if (const auto selected = editState().selectedAnimationLayer) selectLayer(*selected, true);
    renderWholeCanvas();
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    setEditorActive(true);
    if (history) history->endEdits();
}

void AnimationEditor::addDrawing() {
    const auto layers = drawingsSelectedTimelineLayers(editState(), *mCurrentClip);
    if (editState().getSelectedAnimationLayers().empty()) return;
    const auto history = this->history();
    // The outer group holds the edits of all layers together; each addDrawing call below opens and
    // closes its own group inside it.
    if (history) (void)history->beginEdits();
    // Read once before the loop, because setCurrentFrame moves the playhead after each layer and
    // the next layer still has to be treated at the original frame.
    const int64_t frame = currentFrame();
    for (const auto& layer : layers) {
        auto placeholder = std::make_shared<PlaceholderLayer>(GUID());
        AddDrawingAction action(layer->id(), frame, AddDrawingAction::ContentMode::placeholder(std::move(placeholder)));
        addDrawing(action, false);
        setCurrentFrame(action.insertionFrame.value_or(editState().currentFrame));
    }
    if (history) history->endEdits();
}

void AnimationEditor::duplicateDrawing() {
    const ProjectEditState& state = editState();
    const auto selectedLayers = state.getSelectedAnimationLayers();
    // Both selections are held by value, so selecting other layers during the work does not change
    // what gets duplicated.
    const auto selectedDrawings = state.getSelectedDrawings();
    if (selectedLayers.empty() && selectedDrawings.empty()) return;
    const auto history = this->history();
    if (history) (void)history->beginEdits();
    const int64_t frame = currentFrame();
    // With fewer than two drawings selected, the playhead decides: each selected layer copies the
    // drawing at the current frame or, if there is none, the last one before it. A single selected
    // drawing is not looked at itself.
    if (selectedDrawings.size() < 2) {
        for (const auto& layer : drawingsSelectedTimelineLayers(state, *mCurrentClip)) {
            AddDrawingAction action(layer->id(), frame, AddDrawingAction::ContentMode::copy());
            addDrawing(action, false);
            setCurrentFrame(action.insertionFrame.value_or(editState().currentFrame));
        }
    } else {
        duplicateSelectedDrawings(selectedDrawings, frame);
    }
    if (history) history->endEdits();
}

void AnimationEditor::duplicateSelectedDrawings(const std::unordered_set<GUID>& drawings, int64_t frame) {
    std::vector<std::shared_ptr<StandardAnimationLayer>> layers;
    for (const GUID& id : drawings) {
        const auto drawing = mCurrentClip->getDrawing(id);
        // All or nothing: one drawing that is missing, has no layer or sits on another kind of
        // layer ends the command before anything has changed. The caller still closes its edit
        // group.
        if (!drawing || !drawing->layerId) return;
        const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(mCurrentClip->layers[*drawing->layerId]);
        if (!layer) return;
        if (std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(layer);
    }
    if (!mEditor->allowAllEditsRegardlessOfLayerLockedStateOrVisibility)
        for (const auto& layer : layers)
            if (layer->locked) {
                // One locked layer is enough to refuse the whole command, again before the
                // clipboard or the clip is touched.
                showDisallowedLayerEditAlert({DisallowedLayerEditInfo::LayerKind::animationLayer,
                                              DisallowedLayerEditInfo::Reason::locked, layer->id(), layer->type()});
                return;
            }
    // Each layer's selected drawings go through the clipboard, which is put aside meanwhile (with
    // its texture ownerships) and comes back afterwards.
    const std::shared_ptr<ProjectEditContext> context = editContext();
    if (!context) return;
    Clipboard saved = std::move(context->clipboard);
    // What a moved-from clipboard still holds is not relied on, so a fresh one is put in its place
    // for the copying below.
    context->clipboard = Clipboard{};
    const std::optional<GUID> selected = editState().selectedAnimationLayer;
    int64_t finalFrame = frame;
    for (const auto& layer : layers) {
        std::unordered_set<GUID> chosen;
        int64_t last = 0;
        for (const GUID& id : layer->drawings)
            if (drawings.contains(id))
                if (const auto drawing = mCurrentClip->getDrawing(id)) {
                    // Finds the last frame of the chosen drawings. The first one sets the value,
                    // since chosen is still empty then; for 3..5 and 8..10 the result is 10.
                    last = chosen.empty() ? drawing->end : std::max(last, drawing->end);
                    chosen.insert(id);
                }
        if (chosen.empty()) continue;
        copyDrawings(chosen);
        // pasteDrawings takes no target, so the playhead and the selected layer are set before it
        // is called.
        setCurrentFrame(last);
        // The playhead ends up right behind the originals of the layer that was selected at the
        // start, at 11 for a last frame of 10. If that layer takes no part, the playhead returns
        // to where it was.
        if (layer->id() == selected) finalFrame = last + 1;
        selectLayer(layer->id(), true);
        pasteDrawings();
        clearClipboard();
    }
    // No path leaves the method between the move above and this line; a new early return there
    // would lose the user's clipboard.
    context->clipboard = std::move(saved);
    if (selected) selectLayer(*selected, true);
    setCurrentFrame(finalFrame);
    renderWholeCanvas();
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

void AnimationEditor::extendDrawing() {
    ExtendDrawingAction action;
    for (const GUID& id : editState().getSelectedAnimationLayers()) {
        const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(mCurrentClip->layers[id]);
        // One selected layer that is an audio track or not frame-by-frame cancels the command for
        // all of them, unlike addDrawing, which just leaves such layers out.
        if (!layer || layer->isAudioLayer) return;
        action.layers.insert(id);
    }
    extendDrawing(action);
}

void AnimationEditor::extendDrawing(const ExtendDrawingAction& action) {
    // Checked before beginDrawingEdit, so that no empty group of edits is opened.
    if (action.layers.empty()) return;
    const auto history = beginDrawingEdit(ExtendDrawingAction::LOCALIZATION_KEY);
    const int64_t frame = editState().currentFrame;
    for (const GUID& id : action.layers) {
        const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(mCurrentClip->layers[id]);
        if (!layer) continue;
        if (const auto covering = exposedDrawing(*layer, frame)) {
            for (const GUID& laterId : layer->drawings) {
                const auto later = mCurrentClip->getDrawing(laterId);
                // Only drawings behind the covering one move, each by one frame, which makes room
                // for its longer end: 1..4 and 5..8 at frame 2 become 1..5 and 6..9.
                if (!later || later->start <= covering->start) continue;
                shiftDrawing(*later, 1);
            }
            recordModifiedDrawing(*covering);
            ++covering->end;
        } else if (const auto before = layer->findLastDrawing(frame, *mCurrentClip)) {
            // In a gap, the previous drawing is stretched up to the playhead: 1..4 at frame 7
            // becomes 1..7. No other drawing has to move.
            recordModifiedDrawing(*before);
            before->end = frame;
        } else {
            (void)addDrawingLayers(1, frame, *layer, nullptr, false, nullptr);
        }
    }
    renderWholeCanvas();
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (history) history->endEdits();
}

// --- Project edits ------------------------------------------------------------------------------

void AnimationEditor::applyProjectEdit(const std::shared_ptr<AnyProjectEditAction>& action) {
    const auto history = beginDrawingEdit("action.edit_project");
    // The first application uses the same redo that redoEditProject calls later, so both lead to
    // the project through one path. The action is handed to the history only after it has been
    // applied.
    action->redo(*mProject);
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    renderWholeCanvas();
    if (history) {
        history->addMergeableAction(action);
        history->endEdits();
    }
}

std::shared_ptr<RedoableAction> AnimationEditor::undoEditProject(const std::shared_ptr<AnyProjectEditAction>& action) {
    action->undo(*mProject);
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    renderWholeCanvas();
    // The same object serves both directions: it is returned so that the history can redo it, just
    // as redoEditProject returns it for the next undo.
    return action;
}

std::shared_ptr<UndoableAction> AnimationEditor::redoEditProject(const std::shared_ptr<AnyProjectEditAction>& action) {
    action->redo(*mProject);
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    renderWholeCanvas();
    return action;
}

void AnimationEditor::registerDrawingHandlers() {
    const auto history = this->history();
    if (!history) return;
    // The handlers are stored in the history, so they hold the editor weakly and do not keep it
    // alive. Once the editor is gone, they return the action without touching the project.
    std::weak_ptr<AnimationEditor> weakSelf = weak_from_this();
    const auto type = int64_t(EditorActionType::editProject);
    history->register_(type, HistoryManager::wrapU<AnyProjectEditAction>(
                                 [weakSelf](const std::shared_ptr<AnyProjectEditAction>& action)
                                     -> std::shared_ptr<RedoableAction> {
                                     if (const auto self = weakSelf.lock()) return self->undoEditProject(action);
                                     return action;
                                 }));
    history->register_(type, HistoryManager::wrapR<AnyProjectEditAction>(
                                 [weakSelf](const std::shared_ptr<AnyProjectEditAction>& action)
                                     -> std::shared_ptr<UndoableAction> {
                                     if (const auto self = weakSelf.lock()) return self->redoEditProject(action);
                                     return action;
                                 }));
}

const ProjectProperty<std::optional<AnimationClipHandle>>& projectThumbClipProperty() {
    // A function-local static is built on the first call and then shared, so the returned
    // reference stays valid between calls.
    static const ProjectProperty<std::optional<AnimationClipHandle>> property{
        "thumbClip", [](const Project& project) { return project.thumbClip(); },
        [](Project& project, const std::optional<AnimationClipHandle>& clip) { project.setThumbClip(clip); }};
    return property;
}

// --- Keyframe split -----------------------------------------------------------------------------

void Editor::splitKeyframes(BaseLayer& layer, int64_t offset, const std::optional<KeyframeChannel>& channel) {
    // Makes a layer's keyframes begin at offset, for a copy that starts that many frames later.
    // Each channel gets its tweened value at the offset as new first keyframe, then moves forward.
    // Keyframes at 0, 10 and 20 with offset 4 become 0, 6 and 16. The channel passed in is
    // skipped.
    if (!layer.keyframes) return;
    const std::optional<KeyframeData> old = layer.keyframes;
    // The work is done on a copy, while old keeps the previous value; the layer itself changes
    // only through the edit at the end.
    KeyframeData data = *layer.keyframes;
    bool changed = false;
    for (auto& [name, channelData] : data.data) {
        if (channel && name == *channel) continue;
        // The value is computed before any keyframe is removed, because tweening needs the ones on
        // both sides of the offset. A channel that yields no value stays as it is.
        const auto value = KeyframeData::getTweenedKeyframe<KeyframeSingleValue>(channelData, offset);
        if (!value) continue;
        int64_t cut = 0;
        while (cut < channelData.count() && channelData.localFrames[size_t(cut)] <= offset) ++cut;
        if (cut > 0) {
            // The new keyframe takes over the easing of the last one removed, so the stretch up to
            // the next keyframe keeps its curve. All remaining keyframes lie after the offset, so
            // the new one comes first.
            const EasingCurve easing = channelData.easingCurves[size_t(cut - 1)];
            channelData.removeFirstKeyframes(cut);
            channelData.insertKeyframe(offset, easing, *value, 0);
        }
        if (channelData.count() > 0) {
            // If no keyframe lay at or before the offset, none was inserted and the first one
            // keeps its distance: at 6 with offset 4 it moves to 2. The minimum keeps the first
            // keyframe from being moved below zero, and a negative offset does not push keyframes
            // back.
            const int64_t shift = std::min(channelData.localFrames.front(), std::max<int64_t>(offset, 0));
            for (int64_t& frame : channelData.localFrames) frame -= shift;
        }
        changed = true;
    }
    // If no channel was cut, no edit is made.
    if (!changed) return;
    (void)edit("", layer, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(data)), old);
}

}  // namespace pemlark
