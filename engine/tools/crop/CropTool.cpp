// The crop tool's rectangle: its edits and their undo records, entering and leaving, the gizmo's
// snapping and the overlay.
#include "engine/tools/crop/CropTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/crop/CropToolEditAction.hpp"
#include "platform/ui/ViewController.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace pemlark {

namespace {

Rect screenBounds(const AffineTransform& m, Float2 origin, Float2 size) {
    const std::array<Float2, 4> corners{m * origin, m * Float2{origin.x + size.x, origin.y}, m * (origin + size),
                                        m * Float2{origin.x, origin.y + size.y}};
    return Rect::aabbOf(corners);
}

}  // namespace

CropTool::CropTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {
    mCropGizmo = CropGizmo::make(this->editor().editHistory());
}

CropTool::~CropTool() = default;

Crop CropTool::wholeCanvas() const {
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!ae || !ae->currentClip()) return {};
    const Resolution& r = ae->currentClip()->resolution;
    return Crop{IntRect(0, 0, r.width, r.height)};
}

void CropTool::applyCrop(const Crop& crop) {
    mCrop = crop;
    Editor& ed = editor();
    ed.setNeedsRefresh(RefreshFlags::changeToolState);
    if (const std::shared_ptr<Canvas>& c = ed.canvas()) c->setNeedsRender(std::nullopt, true, true);
}

void CropTool::setCrop(const Crop& crop) {
    const Crop old = mCrop;
    Crop limited = crop;
    limited.cropRect.size = {std::min(crop.cropRect.size.x, MAX_SIDE), std::min(crop.cropRect.size.y, MAX_SIDE)};
    applyCrop(limited);
    const std::shared_ptr<HistoryManager> history = editor().history();
    if (!history) return;
    history->beginEdits();
    history->setEditName(CropToolEditAction::LOCALIZATION_KEY);
    history->addAction(std::make_shared<CropToolEditAction>(old, limited));
    mAddedTempCropEdits = true;
    history->endEdits();
}

void CropTool::resetCrop() {
    if (!editor().animationEditor()) return;
    setCrop(wholeCanvas());
}

void CropTool::removeTempCropEdits() {
    if (!mAddedTempCropEdits) return;
    Editor& ed = editor();
    if (const std::shared_ptr<HistoryManager> history = ed.history()) {
        UndoActionGroup merged;
        merged.tag = HistoryActionTag::standard;
        if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor()) merged.editState = ae->project()->editState();
        history->replaceToolInternalEdits({int64_t(EditorActionType::tempCropRegionEdit)}, false, std::move(merged));
    }
    mAddedTempCropEdits = false;
    ed.setNeedsRefresh(RefreshFlags::addOrRemoveUndoableAction);
}

void CropTool::registerUndoCallbacks(HistoryManager& history) {
    const std::weak_ptr<CropTool> weak = weak_from_this();
    const auto type = int64_t(EditorActionType::tempCropRegionEdit);
    history.register_(type, HistoryManager::wrapU<CropToolEditAction>(
                                [weak](const std::shared_ptr<CropToolEditAction>& edit) -> std::shared_ptr<RedoableAction> {
                                    if (const auto self = weak.lock()) self->applyCrop(edit->oldCrop);
                                    return edit;
                                }));
    history.register_(type, HistoryManager::wrapR<CropToolEditAction>(
                                [weak](const std::shared_ptr<CropToolEditAction>& edit) -> std::shared_ptr<UndoableAction> {
                                    if (const auto self = weak.lock()) self->applyCrop(edit->newCrop);
                                    return edit;
                                }));
}

void CropTool::refresh(RefreshFlags flags) {
    if (flags.contains(RefreshFlags::undoOrRedo) || flags.contains(RefreshFlags::changeToolState)) mCropGizmo->refresh();
}

void CropTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    const std::shared_ptr<Canvas>& shared = editor().canvas();
    mCropGizmo->setCanvas(shared);
    if (shared) shared->addGizmo(mCropGizmo, false);
    mCropGizmo->setDelegate(std::static_pointer_cast<CropGizmoDelegate>(shared_from_this()));
    if (const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform())
        if (pinch->recDelegate()) pinch->recDelegate()->viewToNotIgnore = mCropGizmo;
    canvas.setLockRotation(true);
    // Every start chooses the whole canvas again, without an undo step.
    if (editor().animationEditor()) applyCrop(wholeCanvas());
    mCropGizmo->refresh();
}

void CropTool::endEditing(Canvas& canvas) {
    removeTempCropEdits();
    canvas.removeGizmo(*mCropGizmo);
    canvas.setNeedsRender(std::nullopt, true, true);
    if (const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform())
        if (pinch->recDelegate()) pinch->recDelegate()->viewToNotIgnore.reset();
    canvas.setLockRotation(false);
    BaseTool::endEditing(canvas);
}

std::shared_ptr<ui::ViewController> CropTool::getViewController() {
    return std::static_pointer_cast<ui::ViewController>(editor().viewController());
}

std::unique_ptr<SnappingContext> CropTool::createCropSnappingContext() {
    Editor& ed = editor();
    if (!ed.snappingEnabled) return nullptr;
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    const std::shared_ptr<Canvas>& c = ed.canvas();
    if (!ae || !ae->currentClip() || !c) return nullptr;
    const Resolution& r = ae->currentClip()->resolution;
    auto context = std::make_unique<SnappingContext>();
    const AffineTransform S = c->canvasToScreen() * c->worldToCanvas();
    context->addEdgesFromRect(screenBounds(S, {0, 0}, {float(r.width), float(r.height)}));
    // The gizmo snaps the wanted origin as the box's displacement, so the box is given as seen
    // from the crop's own origin.
    const IntRect& crop = mCrop.cropRect;
    const Float2 origin{float(crop.origin.x), float(crop.origin.y)};
    Rect box = screenBounds(S, origin, {float(crop.size.x), float(crop.size.y)});
    box.origin = box.origin - S * origin;
    context->setupForBoxSnapping(box);
    return context;
}

void CropTool::cropGizmoDidChange(const ContinuousValue<Crop>& change) {
    setCrop(change.currentValue);
    if (const std::shared_ptr<Canvas>& c = editor().canvas()) c->setNeedsRender(std::nullopt, true, true);
}

void CropTool::renderOverlay(RenderQueue& queue) {
    Canvas* c = canvas();
    if (!c) return;
    const IntRect& r = mCrop.cropRect;
    const Int2 size = c->size();
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    const AffineTransform model{float(r.size.x), 0, 0, float(r.size.y), float(r.origin.x), float(r.origin.y)};
    ClearCompositeNode node;
    node.mvp = projection * c->worldToCanvas() * model;
    node.color = RGBColor(1, 1, 1);
    node.alpha = 0.4f;
    node.antialias = false;
    queue.push(node);
}

}  // namespace pemlark
