/*
 * Connects the fill tool to the canvas: gestures come in, view points become world points, and
 * each fill is passed to the vector or the pixel path. startEditing builds the recognisers once
 * and attaches them; a tap then runs fill with commit, while a long press goes to
 * handleThresholdDrag. A preview leaves three things behind: a temporary texture on the layer, the
 * kept source pixels and the preview texture. resetDynamicFill drops all three, and endEditing
 * calls it so that no preview outlasts the editing session.
 */
#include "engine/tools/fill/FillTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"
#include "engine/tools/fill/FillTool+Private.hpp"

namespace pemlark {

const std::string& fillToolSectionTitle() {
    static const std::string title = localized("settings.group.fill");
    return title;
}

FillTool::FillTool(std::weak_ptr<Editor> editor, FillToolState state) : BaseTool(std::move(editor)), mState(state) {}

FillTool::~FillTool() {
    // The kept pixels are freed by hand. After resetDynamicFill the optional is empty, so they are
    // not freed a second time here.
    if (mSourcePixelsBeforeFill) mSourcePixelsBeforeFill->deallocate();
}

void FillTool::setState(FillToolState state) { storeState(mState, std::move(state)); }

void FillTool::cancel(ui::GestureRecognizer& recognizer) {
    // Without this check, a recogniser that had been switched off on purpose would come back
    // enabled.
    if (!recognizer.isEnabled()) return;
    recognizer.setEnabled(false);
    recognizer.setEnabled(true);
}

void FillTool::makeRecognizers() {
    // Later editing sessions reuse the first recognisers. They are not built in the constructor
    // because weak_from_this yields an empty pointer until a shared_ptr owns the tool.
    if (mTapRec) return;
    const std::weak_ptr<FillTool> weak = weak_from_this();
    // The tool owns the recogniser and the recogniser owns this closure, so capturing a shared_ptr
    // would form a cycle and keep the tool alive.
    mTapRec = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
        const auto self = weak.lock();
        if (!self || !self->canvas()) return;
        const graphics::Point p = rec.location(self->canvas()->view().get());
        self->fill(Float2{float(p.x), float(p.y)}, true);
    });
    mThresholdDragRec = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->handleThresholdDrag(rec);
    });
    mThresholdDragRec->minimumPressDuration = 0.5;
    mTapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
    mDragDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
    setUniversalDelegate(*mTapRec, mTapDelegate);
    setUniversalDelegate(*mThresholdDragRec, mDragDelegate);
}

void FillTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    makeRecognizers();
    if (const std::shared_ptr<EditHistory> history = editor().canvasDelegate()->editHistory()) mThresholdDragRec->connect(history);
    canvas.view()->addGestureRecognizer(mTapRec);
    canvas.view()->addGestureRecognizer(mThresholdDragRec);
}

void FillTool::endEditing(Canvas& canvas) {
    // Both pointers are still null if startEditing never ran, and a recogniser may be on no view,
    // so each is checked before removal.
    for (const std::shared_ptr<ui::GestureRecognizer>& rec :
         {std::static_pointer_cast<ui::GestureRecognizer>(mTapRec), std::static_pointer_cast<ui::GestureRecognizer>(mThresholdDragRec)})
        if (rec)
            if (const std::shared_ptr<ui::View> view = rec->view()) view->removeGestureRecognizer(*rec);
    resetDynamicFill();
    BaseTool::endEditing(canvas);
}

void FillTool::refresh(RefreshFlags flags) {
    (void)flags;
    if (!mThresholdSlider) return;
    // The slider works in 0 … 1: a threshold of 51 shows as 0.2.
    mThresholdSlider->slider()->setValue(float(mState.threshold) / 255.0f);
}

void FillTool::selectedLayerWillChange() {
    // A redraw is requested only if a preview was really showing, so calling this with no preview
    // costs nothing.
    if (const std::shared_ptr<PixelLayer> layer = layerAs<PixelLayer>(selectedLayer()); layer && layer->temporaryTexture) {
        layer->temporaryTexture.reset();
        if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
    }
}

void FillTool::resetDynamicFill() {
    selectedLayerWillChange();
    if (mSourcePixelsBeforeFill) {
        // Deallocating must be followed by the reset, since the destructor and isPreviewing both
        // go by whether the optional holds a value.
        mSourcePixelsBeforeFill->deallocate();
        mSourcePixelsBeforeFill.reset();
    }
    if (mTempFillTextureForDynamicThreshold) {
        editor().engine()->resourceManager()->release(*mTempFillTextureForDynamicThreshold);
        mTempFillTextureForDynamicThreshold.reset();
    }
}

std::optional<GUID> FillTool::fillReferenceLayerId() const {
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!ae || !ae->currentClip()) return std::nullopt;
    const AnimationClip& clip = *ae->currentClip();
    const auto firstMarked = [&](const std::vector<GUID>& roots) -> std::optional<GUID> {
        for (const GUID& id : flatten(roots, clip, false))
            if (const std::shared_ptr<BaseLayer> layer = clip.layers[id]; layer && layer->fillReference) return id;
        return std::nullopt;
    };
    // A mark among the clip's animation layers wins; the selected drawing is searched only when
    // there is none.
    if (std::optional<GUID> found = firstMarked(clip.data.animationLayerOrder)) return found;
    const std::optional<GUID>& drawing = ae->project()->editState().selectedDrawing;
    if (!drawing) return std::nullopt;
    const std::shared_ptr<AnimationDrawing> d = clip.getDrawing(*drawing);
    return d ? firstMarked(d->layers) : std::nullopt;
}

void FillTool::fill(Float2 locationInView, bool commit) {
    Editor& ed = editor();
    Canvas* c = canvas();
    // Leaving before beginEdits keeps the edit group balanced: from there on, both branches reach
    // endEdits.
    if (!c) return;
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history) {
        history->beginEdits();
        history->setEditName("action.layer_fill");
    }
    const VectorTargets targets = resolveVectorTargets();
    // The inverses stand in reverse order, as the rightmost applies first: screen to canvas, then
    // canvas to world. If worldToCanvas doubles and canvasToScreen adds 10, a view coordinate of
    // 30 becomes 20 and then 10.
    const AffineTransform viewToWorld = c->worldToCanvas().inverted() * c->canvasToScreen().inverted();
    const Float2 world = viewToWorld * locationInView;
    if (targets.applies) vectorFill(targets, world);
    else pixelFill(world, commit);
    if (history) history->endEdits();
}

}  // namespace pemlark
