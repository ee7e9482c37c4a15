// AnimationEditor: playback, moving the playhead by drawings, and a drawing for a tool that starts
// on an empty frame.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

// Runs playback and moves the playhead, by frame or by drawing, and adds a drawing on an empty
// frame. Starting playback gives the canvas to the playback controller and switches the editor
// inactive; the controller then reports each frame to the delegate, which moves the playhead and
// hands the canvas back on stop. The frame held before playing is kept in the editor's internals
// until stopPlayback clears it. The delegate holds the editor weakly, so its callbacks do nothing
// once the editor is gone.
bool isPlaying(const AnimationEditor& editor) {
    const auto& controller = editor.playbackController();
    return controller && controller->isPlaying();
}

std::optional<int64_t> previousFrameBeforePlay(const AnimationEditor& editor) {
    return internalsOf(editor).previousFrameBeforePlay;
}

// Cached last frames are preferred; the clip is measured only when no cached value exists.
int64_t lastFrame(AnimationEditor& editor) {
    const auto& clip = editor.currentClip();
    if (clip->cachedData && clip->cachedData->lastFrames) return clip->cachedData->lastFrames->lastGloballyVisibleFrame;
    return clip->getLastFrames(editor.engine()->resourceManager().get()).lastGloballyVisibleFrame;
}

// The canvas delegate is switched before the controller starts, so the first played frame already
// goes through it.
void startPlayback(AnimationEditor& editor) {
    editor.canvas()->setDelegate(editor.playbackController());
    AnimationEditorAccess::applyEditorActive(editor, false);
    const int64_t last = lastFrame(editor);
    const int64_t current = editor.currentFrame();
    internalsOf(editor).previousFrameBeforePlay = current;
    // At or past the last frame there is nothing left to play, so without looping playback
    // restarts at 1. With last frame 24, frame 10 starts at 10 and frame 24 at 1; with looping on,
    // 24 is kept.
    const int64_t start = current < last || editor.perClipEditState().loop.enabled ? current : 1;
    editor.playbackController()->startPlayback(start, last);
}

// Does nothing unless playing. The controller stops first, so that it no longer drives the
// playhead when the old frame is restored.
void stopPlayback(AnimationEditor& editor) {
    if (!isPlaying(editor)) return;
    editor.playbackController()->stopPlayback();
    std::optional<int64_t>& previous = internalsOf(editor).previousFrameBeforePlay;
    if (previous && editor.engine()->preferences()->resetFrameOnPause()) editor.setCurrentFrame(*previous);
    // Cleared even when the preference leaves the playhead where it stopped, so a remembered frame
    // never outlives its playback.
    previous.reset();
}

void AnimationEditorPlaybackDelegate::playbackControllerDidBeginPlaying() {
    const auto editor = mEditor.lock();
    if (!editor) return;
    editor->editor()->setNeedsRefresh(RefreshFlags::changedPlaybackState);
}

void AnimationEditorPlaybackDelegate::playbackControllerDidChange(int64_t frame) {
    const auto editor = mEditor.lock();
    if (!editor || editor->isDisposed()) return;
    editor->setCurrentFrame(frame);
}

// Undoes what startPlayback set up: the tools get the canvas back and the editor is activated,
// unless it already is. The animation layer that was selected is selected again.
void AnimationEditorPlaybackDelegate::playbackControllerDidStop() {
    const auto editor = mEditor.lock();
    if (!editor || editor->isDisposed()) return;
    Editor& tools = *editor->editor();
    editor->canvas()->setDelegate(tools.canvasDelegate());
    if (const auto& selected = editor->editState().selectedAnimationLayer) selectLayer(*editor, *selected, true);
    if (!tools.active()) AnimationEditorAccess::applyEditorActive(*editor, true);
    tools.setNeedsRefresh(RefreshFlags::changeFrame | RefreshFlags::changedPlaybackState);
    editor->setNeedsRender();
}

void AnimationEditorPlaybackDelegate::fitCanvasToVisibleArea(Canvas& canvas) {
    const auto editor = mEditor.lock();
    if (!editor) return;
    const Editor& tools = *editor->editor();
    if (!tools.options().autoFitCanvas) return;
    // Starts from the current transform and replaces only position and scale, so whatever else it
    // holds stays as the user set it.
    Transform target = canvas.worldFlipToCanvasTransform();
    target.position = transformToFit(tools).position;
    target.scale = transformToFit(tools).scale;
    canvas.setWorldFlipToCanvas(target, true, 0.12f);
}

void AnimationEditorPlaybackDelegate::renderSymbolBackgroundContextIfNecessary(LayerRenderContext& context,
                                                                              RenderMode renderMode, RenderQueue& queue) {
    if (const auto editor = mEditor.lock())
        pemlark::renderSymbolBackgroundContextIfNecessary(*editor, context, renderMode, queue);
}

// Goes to the start of the layer's previous drawing, or to frame 1 if there is none. When the
// selection is not a standard layer it steps back a single frame.
void goToPreviousDrawing(AnimationEditor& editor) {
    const auto* layer = layerAs<StandardAnimationLayer>(getSelectedAnimationLayer(editor).get());
    if (!layer) {
        editor.setCurrentFrame(editor.currentFrame() - 1);
        return;
    }
    const auto drawing = layer->previousDrawing(editor.currentFrame(), *editor.currentClip());
    editor.setCurrentFrame(drawing ? drawing->start : 1);
}

void goToNextDrawing(AnimationEditor& editor) {
    const auto layer = layerAs<StandardAnimationLayer>(getSelectedAnimationLayer(editor));
    if (!layer) {
        editor.setCurrentFrame(editor.currentFrame() + 1);
        return;
    }
    if (const auto drawing = layer->nextDrawing(editor.currentFrame(), *editor.currentClip())) {
        editor.setCurrentFrame(drawing->start);
        return;
    }
    // Past the layer's final drawing the playhead moves to the first frame after its visible
    // content: with content up to 24 it goes to 25, where a new drawing can be added.
    const int64_t last =
        editor.currentClip()->getLastFrames(*layer, editor.engine()->resourceManager().get()).lastGloballyVisibleFrame;
    editor.setCurrentFrame(last + 1);
}

void goToLastFrame(AnimationEditor& editor) {
    const int64_t last = lastFrame(editor);
    const Loop& loop = editor.perClipEditState().loop;
    // An enabled loop makes its end the first stop. With loop end 12 and last frame 24, frame 5
    // goes to 12, while 12 or later goes on to 24. A loop without an end uses the last frame.
    const int64_t target = loop.enabled ? loop.end.value_or(last) : last;
    editor.setCurrentFrame(editor.currentFrame() < target ? target : last);
    stopPlayback(editor);
}

void tryEditorCreateDrawing(AnimationEditor& editor, const std::shared_ptr<PlaceholderLayer>& placeholder) {
    const auto& selected = editor.editState().selectedAnimationLayer;
    if (!selected) return;
    if (addDrawingAtCurrentFrame(editor, *selected, placeholder)) editor.setCurrentFrame(editor.currentFrame());
}

// Returns null, with nothing changed, when the layer is missing, not a standard layer or an audio
// layer, or when a drawing already covers the frame. All these checks come before the history edit
// is opened.
std::shared_ptr<AnimationDrawing> addDrawingAtCurrentFrame(AnimationEditor& editor, const GUID& layerId,
                                                           const std::shared_ptr<PlaceholderLayer>& placeholder) {
    AnimationClip& clip = *editor.currentClip();
    const auto layer = layerAs<StandardAnimationLayer>(clip.layers[layerId]);
    if (!layer || layer->isAudioLayer) return nullptr;
    const int64_t frame = editor.currentFrame();
    // The new drawing ends before the next one starts.
    size_t insertAt = layer->drawings.size();
    // The end frame is inclusive: at frame 5 with duration 4 it is 8, and a next drawing starting
    // at 7 cuts it to 6. A duration below 1 counts as 1.
    int64_t end = frame + std::max<int64_t>(editor.perClipEditState().defaultDrawingDuration, 1) - 1;
    for (size_t i = 0; i < layer->drawings.size(); ++i) {
        const auto drawing = clip.getDrawing(layer->drawings[i]);
        if (!drawing) continue;
        // Stopping at the first later drawing relies on the list being ordered by start, and
        // inserting at that position keeps it so.
        if (drawing->start > frame) {
            insertAt = i;
            end = std::min(end, drawing->start - 1);
            break;
        }
        if (drawing->end >= frame) return nullptr;
    }
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.add_drawing");
        history->registerClipDataChange(clip.data);
    }
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), frame, end);
    drawing->lastModifiedDate = Date::now();
    if (placeholder) {
        // As a drawing added from the timeline names its first layer.
        if (placeholder->name.empty()) placeholder->name = localized("layer") + " 1";
        // The placeholder is tied to the drawing before it joins the clip, so it never appears
        // there without its drawing.
        placeholder->drawingId = drawing->id();
        clip.layers.add(placeholder);
        drawing->layers.push_back(placeholder->id());
    }
    if (history) {
        // The layer's drawing list changes: its snapshot comes first.
        history->registerModifiedLayer(layer, clip);
    }
    // insertAt is still valid because nothing has changed this list since the search.
    layer->drawings.insert(layer->drawings.begin() + static_cast<std::ptrdiff_t>(insertAt), drawing->id());
    clip.drawings.add(drawing);
    if (history) {
        // Additions are registered after they are in the clip, unlike changes, which are
        // registered before. Without a history the clip is told directly which drawing and layers
        // were added or updated.
        history->registerAddedDrawing(*drawing, clip);
        if (placeholder) history->registerAddedLayer(placeholder, clip, false);
        history->endEdits();
    } else {
        clip.markDrawingAsAdded(drawing->id());
        clip.markLayerAsUpdated(layer->id());
        if (placeholder) clip.markLayerAsAdded(placeholder->id());
    }
    markClipModified(editor, clip);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    return drawing;
}

}  // namespace pemlark
