// AnimationEditor: playback, moving the playhead by drawings, and a drawing for a tool that starts
// on an empty frame.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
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

bool AnimationEditor::isPlaying() const { return mPlaybackController && mPlaybackController->isPlaying(); }

int64_t AnimationEditor::lastFrame() {
    if (mCurrentClip->cachedData && mCurrentClip->cachedData->lastFrames)
        return mCurrentClip->cachedData->lastFrames->lastGloballyVisibleFrame;
    return mCurrentClip->getLastFrames(mEngine->resourceManager().get()).lastGloballyVisibleFrame;
}

void AnimationEditor::startPlayback() {
    mCanvas->setDelegate(mPlaybackController);
    applyEditorActive(false);
    const int64_t last = lastFrame();
    mPreviousFrameBeforePlay = currentFrame();
    const int64_t start = currentFrame() < last || perClipEditState().loop.enabled ? currentFrame() : 1;
    mPlaybackController->startPlayback(start, last);
}

void AnimationEditor::stopPlayback() {
    if (!isPlaying()) return;
    mPlaybackController->stopPlayback();
    if (mPreviousFrameBeforePlay && mEngine->preferences()->resetFrameOnPause())
        setCurrentFrame(*mPreviousFrameBeforePlay);
    mPreviousFrameBeforePlay.reset();
}

void AnimationEditor::playbackControllerDidBeginPlaying() {
    mEditor->setNeedsRefresh(RefreshFlags::changedPlaybackState);
}

void AnimationEditor::playbackControllerDidChange(int64_t frame) {
    if (mIsDisposed) return;
    setCurrentFrame(frame);
}

void AnimationEditor::playbackControllerDidStop() {
    if (mIsDisposed) return;
    mCanvas->setDelegate(mEditor->canvasDelegate());
    if (const auto& selected = editState().selectedAnimationLayer) selectLayer(*selected, true);
    if (!mEditor->active()) applyEditorActive(true);
    mEditor->setNeedsRefresh(RefreshFlags::changeFrame | RefreshFlags::changedPlaybackState);
    setNeedsRender();
}

void AnimationEditor::fitCanvasToVisibleArea(Canvas& canvas) {
    if (!mEditor->options().autoFitCanvas) return;
    Transform target = canvas.worldFlipToCanvasTransform();
    target.position = transformToFit(*mEditor).position;
    target.scale = transformToFit(*mEditor).scale;
    canvas.setWorldFlipToCanvas(target, true, 0.12f);
}

void AnimationEditor::goToPreviousDrawing() {
    const auto* layer = layerAs<StandardAnimationLayer>(getSelectedAnimationLayer().get());
    if (!layer) {
        setCurrentFrame(currentFrame() - 1);
        return;
    }
    const auto drawing = layer->previousDrawing(currentFrame(), *mCurrentClip);
    setCurrentFrame(drawing ? drawing->start : 1);
}

void AnimationEditor::goToNextDrawing() {
    const auto layer = layerAs<StandardAnimationLayer>(getSelectedAnimationLayer());
    if (!layer) {
        setCurrentFrame(currentFrame() + 1);
        return;
    }
    if (const auto drawing = layer->nextDrawing(currentFrame(), *mCurrentClip)) {
        setCurrentFrame(drawing->start);
        return;
    }
    const int64_t last = mCurrentClip->getLastFrames(*layer, mEngine->resourceManager().get()).lastGloballyVisibleFrame;
    setCurrentFrame(last + 1);
}

void AnimationEditor::goToLastFrame() {
    const int64_t last = lastFrame();
    const Loop& loop = perClipEditState().loop;
    const int64_t target = loop.enabled ? loop.end.value_or(last) : last;
    setCurrentFrame(currentFrame() < target ? target : last);
    stopPlayback();
}

void AnimationEditor::tryEditorCreateDrawing(const std::shared_ptr<PlaceholderLayer>& placeholder) {
    const auto& selected = editState().selectedAnimationLayer;
    if (!selected) return;
    if (addDrawingAtCurrentFrame(*selected, placeholder)) setCurrentFrame(currentFrame());
}

std::shared_ptr<AnimationDrawing> AnimationEditor::addDrawingAtCurrentFrame(
    const GUID& layerId, const std::shared_ptr<PlaceholderLayer>& placeholder) {
    const auto layer = layerAs<StandardAnimationLayer>(mCurrentClip->layers[layerId]);
    if (!layer || layer->isAudioLayer) return nullptr;
    const int64_t frame = currentFrame();
    // The new drawing ends before the next one starts.
    size_t insertAt = layer->drawings.size();
    int64_t end = frame + std::max<int64_t>(perClipEditState().defaultDrawingDuration, 1) - 1;
    for (size_t i = 0; i < layer->drawings.size(); ++i) {
        const auto drawing = mCurrentClip->getDrawing(layer->drawings[i]);
        if (!drawing) continue;
        if (drawing->start > frame) {
            insertAt = i;
            end = std::min(end, drawing->start - 1);
            break;
        }
        if (drawing->end >= frame) return nullptr;
    }
    const auto history = this->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.add_drawing");
        history->registerClipDataChange(mCurrentClip->data);
    }
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), frame, end);
    drawing->lastModifiedDate = Date::now();
    if (placeholder) {
        // As a drawing added from the timeline names its first layer.
        if (placeholder->name.empty()) placeholder->name = localized("layer") + " 1";
        placeholder->drawingId = drawing->id();
        mCurrentClip->layers.add(placeholder);
        drawing->layers.push_back(placeholder->id());
    }
    if (history) {
        // The layer's drawing list changes: its snapshot comes first.
        history->registerModifiedLayer(layer, *mCurrentClip);
    }
    layer->drawings.insert(layer->drawings.begin() + static_cast<std::ptrdiff_t>(insertAt), drawing->id());
    mCurrentClip->drawings.add(drawing);
    if (history) {
        history->registerAddedDrawing(*drawing, *mCurrentClip);
        if (placeholder) history->registerAddedLayer(placeholder, *mCurrentClip, false);
        history->endEdits();
    } else {
        mCurrentClip->markDrawingAsAdded(drawing->id());
        mCurrentClip->markLayerAsUpdated(layer->id());
        if (placeholder) mCurrentClip->markLayerAsAdded(placeholder->id());
    }
    markClipModified(*mCurrentClip);
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    return drawing;
}

}  // namespace pemlark
