// Adding, splitting, extending and duplicating drawings of frame-by-frame
// layers, the project edit, and the keyframe split of layers copied at a split.
#include "engine/editor/commands/Drawings.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/DrawingSplitEditing.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/EditProjectAction.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <array>

namespace pemlark {
namespace {

// Both ends belong to the drawing, so one at 5-5 lasts 1 frame and one at 5-8 lasts 4.
int64_t drawingsDuration(const AnimationDrawing& drawing) { return drawing.end - drawing.start + 1; }

// The selected animation layers as frame-by-frame layers that take drawings (no audio tracks).
std::vector<std::shared_ptr<StandardAnimationLayer>> drawingsSelectedTimelineLayers(const ProjectEditState& state,
                                                                                   const AnimationClip& clip) {
    std::vector<std::shared_ptr<StandardAnimationLayer>> layers;
    for (const GUID& id : state.getSelectedAnimationLayers())
        if (auto layer = layerAs<StandardAnimationLayer>(clip.layers[id]);
            layer && !layer->isAudioLayer)
            layers.push_back(std::move(layer));
    return layers;
}

}  // namespace

// --- Shared steps -------------------------------------------------------------------------------

void recordModifiedDrawing(AnimationEditor& editor, const AnimationDrawing& drawing) {
    // Call this before changing the drawing, so that the history holds its old state. Without a
    // history, or while undo or redo replays a step, the drawing is only marked as updated on the
    // clip.
    if (const auto history = editor.history(); history && !history->duringUndoRedo())
        history->registerModifiedDrawing(drawing, *editor.currentClip());
    else
        editor.currentClip()->markDrawingAsUpdated(drawing.id());
}

// Moves both ends alike, so the length stays the same; a negative count moves the drawing to the
// left. It neither checks for overlaps nor reorders the layer's list: callers shift all later
// drawings together.
void shiftDrawing(AnimationEditor& editor, AnimationDrawing& drawing, int64_t frames) {
    recordModifiedDrawing(editor, drawing);
    drawing.start += frames;
    drawing.end += frames;
}

// Opens a named history step and hands back the history, or null if the editor has none. Each
// caller that gets a history must call endEdits on every way out, early returns included.
std::shared_ptr<HistoryManager> beginDrawingEdit(AnimationEditor& editor, std::string_view name) {
    auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(name);
    }
    return history;
}

void renderWholeCanvas(AnimationEditor& editor) {
    if (editor.canvas()) editor.canvas()->setNeedsRender(std::nullopt, true, true);
}

// Places the id before the first drawing that starts after end, which keeps the list in order of
// start frame. With drawings starting at 1, 5 and 9, a new one that ends at 8 goes before the 9.
// Later drawings must already have been shifted out of the way.
void insertDrawingId(AnimationEditor& editor, StandardAnimationLayer& layer, const GUID& id, int64_t end) {
    const auto& props = standardAnimationLayerProperties();
    for (size_t i = 0; i < layer.drawings.size(); ++i) {
        const auto drawing = editor.currentClip()->getDrawing(layer.drawings[i]);
        if (drawing && drawing->start > end) {
            editArray(*editor.editor(), "", layer, props.drawings, EditArrayOperation<GUID>::insert(int64_t(i), id));
            return;
        }
    }
    // No drawing starts later, or the layer is empty, so the new one is the last.
    editArray(*editor.editor(), "", layer, props.drawings, EditArrayOperation<GUID>::append(id));
}

// --- Drawing creation ---------------------------------------------------------------------------

std::shared_ptr<AnimationDrawing> addDrawingLayers(AnimationEditor& editor, int64_t start, int64_t end,
                                                   StandardAnimationLayer& layer,
                                                   const std::shared_ptr<AnimationDrawing>& source,
                                                   bool splitKeyframes,
                                                   const std::shared_ptr<PlaceholderLayer>& placeholder) {
    // Creates the drawing and enters it in clip, layer and history. It does not check the range:
    // callers make room first. The source decides the content if there is one, otherwise the
    // placeholder; with neither, the drawing stays empty. The step opened here nests in the
    // caller's.
    const auto history = editor.history();
    if (history) (void)history->beginEdits();
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer.id(), start, end);
    // Stays at zero for a new drawing without copied content; copyDrawingLayers sets the current
    // time once it has copied something.
    drawing->lastModifiedDate = Date(0);
    editor.currentClip()->drawings.add(drawing);
    if (source) {
        copyDrawingLayers(editor, *source, *drawing, splitKeyframes, start);
    } else if (placeholder) {
        // The link is made in both directions: the layer names its drawing, and the drawing lists
        // the layer.
        placeholder->drawingId = drawing->id();
        editor.currentClip()->layers.add(placeholder);
        drawing->layers = {placeholder->id()};
        if (history) history->registerAddedLayer(placeholder, *editor.currentClip(), false);
        else editor.currentClip()->markLayerAsAdded(placeholder->id());
    }
    insertDrawingId(editor, layer, drawing->id(), end);
    // The drawing is registered last, when its layers and its place in the layer's list are
    // settled.
    if (history) {
        history->registerAddedDrawing(*drawing, *editor.currentClip());
        history->endEdits();
    } else {
        editor.currentClip()->markDrawingAsAdded(drawing->id());
    }
    return drawing;
}

void copyDrawingLayers(AnimationEditor& editor, const AnimationDrawing& source, AnimationDrawing& target,
                       bool splitKeyframes,
                       int64_t newStart) {
    const auto& drawingId = baseLayerProperties().drawingId;
    // Walks a snapshot of the list, so edits made during the copying cannot disturb the loop.
    for (const GUID& id : std::vector(source.layers)) {
        const auto original = editor.currentClip()->layers[id];
        if (!original) continue;
        const auto history = editor.history();
        // Copies are made only under a history; without one the target gets no layers.
        if (!history) break;
        const DuplicationResult result = pemlark::duplicateLayer(*original, *editor.currentClip(),
                                                                 DuplicateOptions{true});
        result.apply(history.get(), *editor.currentClip(), *editor.project(), false, std::nullopt, std::nullopt);
        // The copy is fetched from the clip again, because the edits below have to act on the
        // layer that now lives there.
        const auto copy = editor.currentClip()->layers[result.id];
        if (!copy || !result.getLayer(result.id)) break;
        if (splitKeyframes) {
            DrawingSplitEditing split(editor);
            // The offset is the distance from the start of the source to the cut. A drawing that
            // starts at 10 and is split at 14 gives 4, and the copy's keyframes are cut at that
            // local frame. The source's start must therefore still be the old one.
            copy->updateLayerAfterDrawingSplit(newStart - source.start, *original, split);
        }
        pemlark::edit(*editor.editor(), "", *copy, drawingId, std::optional<GUID>(target.id()));
        // Layers nested in the copy need the new drawing's id as well. The copy itself was done
        // above, and layers with an effect target are left out.
        for (const auto& [layerId, layer] : result.layers) {
            if (layerId == result.id || layer->effectTargetId) continue;
            if (const auto inClip = editor.currentClip()->layers[layerId])
                pemlark::edit(*editor.editor(), "", *inClip, drawingId, std::optional<GUID>(target.id()));
        }
        // Only the topmost copy is listed, as in the source; nested layers are reached through it.
        // Appending keeps the source's order.
        target.layers.push_back(copy->id());
        target.lastModifiedDate = Date::now();
    }
}

// Frees the frames from frame to frame + length - 1 by moving later drawings to the right. It
// relies on the layer's list being in order of start frame.
void makeRoomForDrawing(AnimationEditor& editor, int64_t length, StandardAnimationLayer& layer, int64_t frame) {
    std::optional<int64_t> shift;
    for (const GUID& id : layer.drawings) {
        const auto drawing = editor.currentClip()->getDrawing(id);
        if (!drawing) continue;
        if (!shift) {
            if (drawing->start < frame) continue;
            // The first drawing at or after the frame sets the distance, and all that follow move
            // by the same amount, which keeps the gaps between them. For length 5 at frame 10, a
            // drawing that starts at 12 gives 10 + 5 - 12 = 3 and moves to 15. If it starts at 20
            // there is room enough and the shift is 0.
            shift = std::max<int64_t>(0, frame + length - drawing->start);
        }
        shiftDrawing(editor, *drawing, *shift);
    }
}

// Puts a new drawing directly behind the given one and pushes the later ones back by its full
// length, without shortening any. With 1-4 given, frame 2, a next drawing at 5-8 and length 3, the
// next one moves to 8-11 and the new one takes 5-7. Returns the new start frame.
int64_t insertDrawingAfter(AnimationEditor& editor, const AddDrawingAction& action, const AnimationDrawing& drawing,
                           StandardAnimationLayer& layer, int64_t frame,
                           const std::shared_ptr<PlaceholderLayer>& placeholder) {
    const bool copy = action.contentMode.kind == AddDrawingAction::ContentMode::Kind::copy;
    // A copy lasts as long as its original. Otherwise the default length applies, raised to 1 so
    // that no drawing comes out empty.
    const int64_t length = copy ? drawingsDuration(drawing)
                                : std::max<int64_t>(editor.perClipEditState().defaultDrawingDuration, 1);
    for (const GUID& id : layer.drawings) {
        const auto later = editor.currentClip()->getDrawing(id);
        // The given drawing covers the frame, so it starts at or before it and stays where it is.
        if (!later || later->start <= frame) continue;
        shiftDrawing(editor, *later, length);
    }
    const int64_t start = drawing.end + 1;
    (void)addDrawingLayers(editor, start, drawing.end + length, layer,
                           copy ? editor.currentClip()->getDrawing(drawing.id()) : nullptr, false, placeholder);
    return start;
}

// --- Commands -----------------------------------------------------------------------------------

void addDrawing(AnimationEditor& editor, AddDrawingAction& action, bool forceAllowSplit) {
    using Kind = AddDrawingAction::ContentMode::Kind;
    // Adds a drawing at the action's frame. On a covered frame it either splits the drawing there
    // or inserts behind it; on an uncovered one it continues after the previous drawing, or starts
    // the layer's first. The frame where the new drawing begins is returned in
    // action.insertionFrame, which is not set when the action is refused.
    const bool magnetic = editor.editState().magneticTimeline;
    const auto layer = layerAs<StandardAnimationLayer>(editor.currentClip()->layers[action.layer]);
    if (!layer) return;
    if (!timelineLayersAllowEdit(editor, std::array{layer->id()})) return;
    const Kind mode = action.contentMode.kind;
    // Only copying switches the active editor off first; the end of the function switches it on
    // again in all modes.
    if (mode == Kind::copy && editor.editor()->active()) editor.setEditorActive(false);
    const auto history = beginDrawingEdit(editor, action.localizationKey());
    std::shared_ptr<PlaceholderLayer> placeholder;
    if (mode == Kind::placeholder) {
        // A layer handed in with the action is used as it is, and a new one is made only if there
        // is none. In copy mode the placeholder stays null.
        placeholder = action.contentMode.layer ? action.contentMode.layer : std::make_shared<PlaceholderLayer>(GUID());
        if (placeholder->name.empty()) placeholder->name = localized("layer") + " 1";
    }
    const int64_t f = action.frame;
    const int64_t defaultLength = std::max<int64_t>(editor.perClipEditState().defaultDrawingDuration, 1);
    std::optional<int64_t> newFirst;
    if (const auto covering = exposedDrawing(editor, *layer, f)) {
        const bool split = forceAllowSplit || editor.engine()->preferences()->splitDrawingsWhenAddingNewDrawings();
        if (!split) {
            newFirst = insertDrawingAfter(editor, action, *covering, *layer, f, placeholder);
        } else {
            // Guards the cases below, which take it for granted that the covering drawing starts
            // at f or before it.
            if (covering->start > f) fatalError("Current frame starts after frameNum!?!");
            // What lies on the following frame tells the cases apart: nothing, the same drawing,
            // or another one.
            const auto next = exposedDrawing(editor, *layer, f + 1);
            const auto source = mode == Kind::copy ? covering : nullptr;
            // Kept because the covering drawing is shortened before the new one takes over its old
            // end.
            const int64_t oldEnd = covering->end;
            // Cut in the middle: 1-8 at frame 5 becomes 1-4 and a new 5-8. If nothing follows on
            // the next frame, the new drawing gets just frame 5 and the keyframes are not split.
            if (covering->start != f) {
                recordModifiedDrawing(editor, *covering);
                covering->end = f - 1;
                (void)addDrawingLayers(editor, f, next ? oldEnd : f, *layer, source, next != nullptr, placeholder);
                newFirst = f;
            } else if (!next) {
                (void)addDrawingLayers(editor, f + 1, f + 1, *layer, source, false, placeholder);
                newFirst = f + 1;
            } else if (next == covering) {
                // The frame is the first of a longer drawing, so the cut falls one frame later and
                // leaves the old drawing that one frame: 5-8 at frame 5 becomes 5-5 and a new 6-8.
                recordModifiedDrawing(editor, *covering);
                covering->end = f;
                (void)addDrawingLayers(editor, f + 1, oldEnd, *layer, source, true, placeholder);
                newFirst = f + 1;
            } else {
                // A one-frame drawing with a neighbour right behind it has nothing to split, so
                // the neighbour and all later ones are pushed back.
                newFirst = insertDrawingAfter(editor, action, *covering, *layer, f, placeholder);
            }
        }
    } else {
        // An audio layer takes no new drawing on an empty frame. The history step is already open
        // and has to be ended here.
        if (layer->isAudioLayer) {
            if (history) history->endEdits();
            return;
        }
        const auto before = layer->findLastDrawing(f, *editor.currentClip());
        if (before && before->end < f) {
            // Measured before the magnetic stretch below, so that a copy has the length the
            // previous drawing had until now.
            const int64_t length = mode == Kind::copy ? drawingsDuration(*before) : defaultLength;
            // The magnetic timeline leaves no gap: the previous drawing is stretched up to the new
            // one. For 1-3 and frame 6, a copy is 3 frames long, the old drawing becomes 1-5 and
            // the new one takes 6-8.
            if (magnetic) {
                recordModifiedDrawing(editor, *before);
                before->end = f - 1;
            }
            makeRoomForDrawing(editor, length, *layer, f);
            (void)addDrawingLayers(editor, f, f + length - 1, *layer, mode == Kind::copy ? before : nullptr, false,
                                   placeholder);
            newFirst = f;
        } else {
            // With no drawing before the frame, the new one starts at the current frame or at
            // frame 1, as the clip's setting says.
            const int64_t s =
                editor.perClipEditState().newDrawingStartLocation == NewDrawingStartLocation::currentFrame ? f : 1;
            // Long enough to reach the frame in any case. Starting at 1 with a default of 4 and
            // frame 6, the length is max(4, 6, 1) = 6, so the drawing covers 1-6.
            const int64_t length = std::max({editor.perClipEditState().defaultDrawingDuration, f - s + 1, int64_t(1)});
            makeRoomForDrawing(editor, length, *layer, f);
            (void)addDrawingLayers(editor, s, s + length - 1, *layer, nullptr, false, placeholder);
            newFirst = s;
        }
    }
    // Callers use this to move the current frame onto the new drawing.
    action.insertionFrame = newFirst;
    if (const auto selected = editor.editState().selectedAnimationLayer) selectLayer(editor, *selected, true);
    renderWholeCanvas(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.setEditorActive(true);
    if (history) history->endEdits();
}

void addDrawing(AnimationEditor& editor) {
    // Holds only frame-by-frame layers without audio. If other kinds alone are selected, the list
    // is empty and the loop below does nothing.
    const auto layers = drawingsSelectedTimelineLayers(editor.editState(), *editor.currentClip());
    if (editor.editState().getSelectedAnimationLayers().empty()) return;
    const auto history = editor.history();
    if (history) (void)history->beginEdits();
    // Read once before the loop, because each round moves the current frame; all layers then get
    // their drawing at the same frame.
    const int64_t frame = editor.currentFrame();
    for (const auto& layer : layers) {
        // Each layer needs a placeholder of its own, since a layer belongs to a single drawing.
        auto placeholder = std::make_shared<PlaceholderLayer>(GUID());
        AddDrawingAction action(layer->id(), frame, AddDrawingAction::ContentMode::placeholder(std::move(placeholder)));
        addDrawing(editor, action, false);
        // A refused action leaves insertionFrame unset, and the current frame then stays where it
        // is.
        editor.setCurrentFrame(action.insertionFrame.value_or(editor.editState().currentFrame));
    }
    if (history) history->endEdits();
}

void duplicateDrawing(AnimationEditor& editor) {
    const ProjectEditState& state = editor.editState();
    const auto selectedLayers = state.getSelectedAnimationLayers();
    const auto selectedDrawings = state.getSelectedDrawings();
    if (selectedLayers.empty() && selectedDrawings.empty()) return;
    const auto history = editor.history();
    if (history) (void)history->beginEdits();
    const int64_t frame = editor.currentFrame();
    // With at most one drawing selected, the drawing at the current frame is copied on each
    // selected layer. Two or more are duplicated as a set, by way of the clipboard.
    if (selectedDrawings.size() < 2) {
        for (const auto& layer : drawingsSelectedTimelineLayers(state, *editor.currentClip())) {
            AddDrawingAction action(layer->id(), frame, AddDrawingAction::ContentMode::copy());
            addDrawing(editor, action, false);
            editor.setCurrentFrame(action.insertionFrame.value_or(editor.editState().currentFrame));
        }
    } else {
        duplicateSelectedDrawings(editor, selectedDrawings, frame);
    }
    if (history) history->endEdits();
}

// Copies and pastes layer by layer, so the duplicates stay on their own layers. It opens no
// history step itself; duplicateDrawing holds one open around it. One drawing without a
// frame-by-frame layer refuses the whole set, before the clipboard is touched.
void duplicateSelectedDrawings(AnimationEditor& editor, const std::unordered_set<GUID>& drawings, int64_t frame) {
    std::vector<std::shared_ptr<StandardAnimationLayer>> layers;
    std::vector<GUID> ids;
    for (const GUID& id : drawings) {
        const auto drawing = editor.currentClip()->getDrawing(id);
        if (!drawing || !drawing->layerId) return;
        const auto layer = layerAs<StandardAnimationLayer>(
            editor.currentClip()->layers[*drawing->layerId]);
        if (!layer) return;
        // Several drawings may share a layer, which is listed once so that it is handled once.
        if (std::find(layers.begin(), layers.end(), layer) == layers.end()) {
            layers.push_back(layer);
            ids.push_back(layer->id());
        }
    }
    // A hidden layer's drawings are duplicated, as its drawings are pasted.
    if (!timelineLayersAllowEdit(editor, ids, false)) return;
    // Each layer's selected drawings go through the clipboard, which is put aside meanwhile (with
    // its texture ownerships) and comes back afterwards.
    const std::shared_ptr<ProjectEditContext> context = editor.editContext();
    if (!context) return;
    // Between here and the line that moves it back there must be no early return, or the user's
    // clipboard content would be lost.
    Clipboard saved = std::move(context->clipboard);
    context->clipboard = Clipboard{};
    const std::optional<GUID> selected = editor.editState().selectedAnimationLayer;
    int64_t finalFrame = frame;
    for (const auto& layer : layers) {
        std::unordered_set<GUID> chosen;
        int64_t last = 0;
        for (const GUID& id : layer->drawings)
            if (drawings.contains(id))
                if (const auto drawing = editor.currentClip()->getDrawing(id)) {
                    // The first chosen drawing sets the value and later ones can only raise it, so
                    // this ends up as the last frame of the layer's selection.
                    last = chosen.empty() ? drawing->end : std::max(last, drawing->end);
                    chosen.insert(id);
                }
        if (chosen.empty()) continue;
        // The order matters: pasting works at the current frame on the selected layer, so both are
        // set after copying and before pasting.
        copyDrawings(editor, chosen);
        editor.setCurrentFrame(last);
        // Afterwards the current frame goes just past the selection on the layer that was selected
        // at the start. If that layer took no part, it returns to the frame passed in.
        if (layer->id() == selected) finalFrame = last + 1;
        selectLayer(editor, layer->id(), true);
        pasteDrawings(editor);
        // Emptied after each layer, so the next round cannot paste this layer's drawings again.
        clearClipboard(editor);
    }
    context->clipboard = std::move(saved);
    if (selected) selectLayer(editor, *selected, true);
    editor.setCurrentFrame(finalFrame);
    renderWholeCanvas(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

void extendDrawing(AnimationEditor& editor) {
    ExtendDrawingAction action;
    for (const GUID& id : editor.editState().getSelectedAnimationLayers()) {
        const auto layer = layerAs<StandardAnimationLayer>(editor.currentClip()->layers[id]);
        // One audio layer or layer of another kind in the selection refuses the step for all of
        // them.
        if (!layer || layer->isAudioLayer) return;
        action.layers.insert(id);
    }
    extendDrawing(editor, action);
}

// Lengthens the drawing at the current frame by one frame, or extends the previous one up to that
// frame. A layer with neither gets a new empty drawing from frame 1 to the current frame.
void extendDrawing(AnimationEditor& editor, const ExtendDrawingAction& action) {
    if (action.layers.empty()) return;
    // A lengthening is a retime: a locked or hidden layer refuses the whole step, as its drawing's
    // end handle and Add Drawing do.
    if (!timelineLayersAllowEdit(editor, std::vector<GUID>(action.layers.begin(), action.layers.end()))) return;
    const auto history = beginDrawingEdit(editor, ExtendDrawingAction::LOCALIZATION_KEY);
    const int64_t frame = editor.editState().currentFrame;
    for (const GUID& id : action.layers) {
        const auto layer = layerAs<StandardAnimationLayer>(editor.currentClip()->layers[id]);
        if (!layer) continue;
        if (const auto covering = exposedDrawing(editor, *layer, frame)) {
            for (const GUID& laterId : layer->drawings) {
                const auto later = editor.currentClip()->getDrawing(laterId);
                // Compared with the start of the covering drawing, so that one stays and all
                // behind it move on by one frame, making room for its new end. With 3-6 followed
                // by 7-9, the result is 3-7 and 8-10.
                if (!later || later->start <= covering->start) continue;
                shiftDrawing(editor, *later, 1);
            }
            recordModifiedDrawing(editor, *covering);
            ++covering->end;
        } else if (const auto before = layer->findLastDrawing(frame, *editor.currentClip())) {
            // The frames up to the current one are empty, so nothing has to move: 1-3 at frame 6
            // becomes 1-6.
            recordModifiedDrawing(editor, *before);
            before->end = frame;
        } else {
            (void)addDrawingLayers(editor, 1, frame, *layer, nullptr, false, nullptr);
        }
    }
    renderWholeCanvas(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (history) history->endEdits();
}

// --- Project edits ------------------------------------------------------------------------------

void applyProjectEdit(AnimationEditor& editor, const std::shared_ptr<AnyProjectEditAction>& action) {
    // The first application runs through redo, the same way as a later redo, so both give the same
    // result. The action joins the history only afterwards and before endEdits, which closes the
    // step it belongs to.
    const auto history = beginDrawingEdit(editor, "action.edit_project");
    action->redo(*editor.project());
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    renderWholeCanvas(editor);
    if (history) {
        history->addMergeableAction(action);
        history->endEdits();
    }
}

std::shared_ptr<RedoableAction> undoEditProject(AnimationEditor& editor,
                                                const std::shared_ptr<AnyProjectEditAction>& action) {
    // Undo and redo change the project directly and record nothing. They return the action itself,
    // which the history needs for the opposite direction.
    action->undo(*editor.project());
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    renderWholeCanvas(editor);
    return action;
}

std::shared_ptr<UndoableAction> redoEditProject(AnimationEditor& editor,
                                                const std::shared_ptr<AnyProjectEditAction>& action) {
    action->redo(*editor.project());
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    renderWholeCanvas(editor);
    return action;
}

void registerDrawingHandlers(AnimationEditor& editor) {
    const auto history = editor.history();
    if (!history) return;
    // The handlers are stored in the editor's own history; a strong pointer in them would keep the
    // editor alive through itself.
    std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    const auto type = int64_t(EditorActionType::editProject);
    // The undo and redo handlers are registered under the same type and told apart by wrapU and
    // wrapR.
    history->register_(type, HistoryManager::wrapU<AnyProjectEditAction>(
                                 [weakSelf](const std::shared_ptr<AnyProjectEditAction>& action)
                                     -> std::shared_ptr<RedoableAction> {
                                     if (const auto self = weakSelf.lock()) return undoEditProject(*self, action);
                                     // If the editor is gone, the action is handed back without
                                     // being applied.
                                     return action;
                                 }));
    history->register_(type, HistoryManager::wrapR<AnyProjectEditAction>(
                                 [weakSelf](const std::shared_ptr<AnyProjectEditAction>& action)
                                     -> std::shared_ptr<UndoableAction> {
                                     if (const auto self = weakSelf.lock()) return redoEditProject(*self, action);
                                     return action;
                                 }));
}

const ProjectProperty<std::optional<AnimationClipHandle>>& projectThumbClipProperty() {
    // Built at the first call and shared from then on, so callers may keep the reference.
    static const ProjectProperty<std::optional<AnimationClipHandle>> property{
        "thumbClip", [](const Project& project) { return project.thumbClip(); },
        [](Project& project, const std::optional<AnimationClipHandle>& clip) { project.setThumbClip(clip); }};
    return property;
}

// --- Keyframe split -----------------------------------------------------------------------------

void splitKeyframes(Editor& editor, BaseLayer& layer, int64_t offset, const std::optional<KeyframeChannel>& channel) {
    // Turns the keyframes of a whole drawing into those of its second part, which begins offset
    // frames in. Each channel gets its value at the cut as a first keyframe, drops what came
    // before, and counts its frames from the cut. The channel passed in is left alone.
    if (!layer.keyframes) return;
    // The unchanged state is handed to the edit below as the old value, while the loop works on a
    // second copy.
    const std::optional<KeyframeData> old = layer.keyframes;
    KeyframeData data = *layer.keyframes;
    bool changed = false;
    for (auto& [name, channelData] : data.data) {
        if (channel && name == *channel) continue;
        // The value at the cut has to be taken while the earlier keyframes are still there to
        // interpolate from.
        const auto value = KeyframeData::getTweenedKeyframe<KeyframeSingleValue>(channelData, offset);
        if (!value) continue;
        int64_t cut = 0;
        while (cut < channelData.count() && channelData.localFrames[size_t(cut)] <= offset) ++cut;
        if (cut > 0) {
            // The last keyframe before the cut shaped the curve into the second part, so the new
            // first keyframe takes over its easing.
            const EasingCurve easing = channelData.easingCurves[size_t(cut - 1)];
            channelData.removeFirstKeyframes(cut);
            channelData.insertKeyframe(offset, easing, *value, 0);
        }
        if (channelData.count() > 0) {
            // Moves the frames so that the cut becomes frame 0. Keyframes at 0, 6 and 10 with
            // offset 4 become 4, 6, 10 and then 0, 2, 6. If the first one lies behind the cut, as
            // with 5 and 9, nothing is replaced and they become 1 and 5. A negative offset does
            // not move frames to the right.
            const int64_t shift = std::min(channelData.localFrames.front(), std::max<int64_t>(offset, 0));
            for (int64_t& frame : channelData.localFrames) frame -= shift;
        }
        changed = true;
    }
    // With no channel changed there is no edit, and so no empty undo step.
    if (!changed) return;
    (void)pemlark::edit(editor, "", layer, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(data)), old);
}

}  // namespace pemlark
