// The crop tool's rectangle: its edits and their undo records, entering and leaving, the gizmo's
// snapping and the overlay.
#include "engine/tools/crop/CropTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/tools/ToolScreen.hpp"
#include "engine/tools/crop/CropToolEditAction.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace pemlark {

namespace {

// Transforms all four corners and takes the box around them, since a rotation or a flip moves the
// corner that was top left. With x doubled and y multiplied by -2, origin (0, 0) and size (100,
// 50) give a box at (0, -100) of size (200, 100).
Rect screenBounds(const AffineTransform& m, Float2 origin, Float2 size) {
    const std::array<Float2, 4> corners{m * origin, m * Float2{origin.x + size.x, origin.y}, m * (origin + size),
                                        m * Float2{origin.x, origin.y + size.y}};
    return Rect::aabbOf(corners);
}

// The localised text, from the English table when the user's has none.
std::string localizedOrEnglish(std::string_view key) {
    std::string text = localized(key);
    // Getting the key itself back counts as "no translation". If English has none either, the key
    // is what the user sees.
    if (text == key)
        if (std::optional<std::string> english = localizedString(key, "en")) text = std::move(*english);
    return text;
}

// The crop, then the progress screen gone, then finished.
dispatch::MainTask runCropBehindScreen(dispatch::MainTask crop, std::shared_ptr<ProgressViewController> screen,
                                       std::function<void()> finished) {
    // The task and the screen are taken by value, so the coroutine keeps both for as long as it is
    // suspended.
    co_await crop;
    dispatch::Continuation<bool> dismissed;
    // finished must not run while the screen is still up, so the coroutine waits for the
    // dismissal's completion.
    screen->dismiss(true, [dismissed] { dismissed.resume(true); });
    (void)co_await dismissed;
    finished();
}

}  // namespace

// The parameter hides the method of the same name and has been moved from, hence this->editor().
// The editor must be alive and have its canvas delegate by now.
CropTool::CropTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {
    mCropGizmo = CropGizmo::make(this->editor().canvasDelegate()->editHistory());
}

// Defined here because the header only forward-declares InspectorControlGroup, and destroying the
// vector of them needs the complete type.
CropTool::~CropTool() = default;

// The rectangle in clip pixels, starting at (0, 0). Without an animation editor or a current clip
// it is a default Crop.
Crop CropTool::wholeCanvas() const {
    const std::shared_ptr<AnimationEditor> ae = editor().animationEditor();
    if (!ae || !ae->currentClip()) return {};
    const Resolution& r = ae->currentClip()->resolution;
    return Crop{IntRect(0, 0, r.width, r.height)};
}

// Undo, redo and startEditing come through here, as they must not add a record. The
// changeToolState flag leads to refresh(), which updates the gizmo, and the render request redraws
// the veil.
void CropTool::showCrop(const Crop& crop) {
    mCrop = crop;
    Editor& ed = editor();
    ed.setNeedsRefresh(RefreshFlags::changeToolState);
    if (const std::shared_ptr<Canvas>& c = ed.canvas()) c->setNeedsRender(std::nullopt, true, true);
}

// Gizmo, fields and reset all end here. Only the upper limit of the size is enforced: 5000 by 300
// becomes 4096 by 300, while the origin and small sizes pass as given.
void CropTool::setCrop(const Crop& crop) {
    // Copied before showCrop overwrites mCrop, because the undo record needs the rectangle from
    // before the change.
    const Crop old = mCrop;
    Crop limited = crop;
    limited.cropRect.size = {std::min(crop.cropRect.size.x, MAX_SIDE), std::min(crop.cropRect.size.y, MAX_SIDE)};
    showCrop(limited);
    const std::shared_ptr<HistoryManager> history = editor().history();
    // Without a history the new rectangle still shows, but there is no record and the flag stays
    // as it was.
    if (!history) return;
    history->beginEdits();
    history->setEditName(CropToolEditAction::LOCALIZATION_KEY);
    // Records the limited rectangle rather than the requested one, so a redo shows exactly what
    // was shown here.
    history->addAction(std::make_shared<CropToolEditAction>(old, limited));
    // Tells removeTempCropEdits that the history holds records to take out.
    mAddedTempCropEdits = true;
    history->endEdits();
}

void CropTool::resetCrop() {
    if (!editor().animationEditor()) return;
    setCrop(wholeCanvas());
}

// Called when the tool stops and before a crop is applied. The flag makes a second call do
// nothing.
void CropTool::removeTempCropEdits() {
    if (!mAddedTempCropEdits) return;
    Editor& ed = editor();
    if (const std::shared_ptr<HistoryManager> history = ed.history()) {
        // The group handed over has no actions of its own, just the standard tag and the project's
        // present edit state.
        UndoActionGroup merged;
        merged.tag = HistoryActionTag::standard;
        if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor()) merged.editState = ae->project()->editState();
        history->replaceToolInternalEdits({int64_t(EditorActionType::tempCropRegionEdit)}, false, std::move(merged));
    }
    mAddedTempCropEdits = false;
    // The undo and redo stacks may have changed, so whatever shows their state has to update.
    ed.setNeedsRefresh(RefreshFlags::addOrRemoveUndoableAction);
}

// The callbacks hold the tool weakly, so records in the history neither keep it alive nor reach it
// after it is gone. weak_from_this needs the tool to be owned by a shared_ptr already.
void CropTool::registerUndoCallbacks(HistoryManager& history) {
    const std::weak_ptr<CropTool> weak = weak_from_this();
    const auto type = int64_t(EditorActionType::tempCropRegionEdit);
    history.register_(type, HistoryManager::wrapU<CropToolEditAction>(
                                [weak](const std::shared_ptr<CropToolEditAction>& edit) -> std::shared_ptr<RedoableAction> {
                                    if (const auto self = weak.lock()) self->showCrop(edit->oldCrop);
                                    // The record is both undoable and redoable, so the same object
                                    // is returned as the redo record. The redo callback below
                                    // returns it as the undo record in turn.
                                    return edit;
                                }));
    history.register_(type, HistoryManager::wrapR<CropToolEditAction>(
                                [weak](const std::shared_ptr<CropToolEditAction>& edit) -> std::shared_ptr<UndoableAction> {
                                    if (const auto self = weak.lock()) self->showCrop(edit->newCrop);
                                    return edit;
                                }));
}

void CropTool::refresh(RefreshFlags flags) {
    // showCrop raises changeToolState, so the gizmo follows a typed value or a reset as well as an
    // undo.
    if (flags.contains(RefreshFlags::undoOrRedo) || flags.contains(RefreshFlags::changeToolState)) mCropGizmo->refresh();
}

// What is set up here on the canvas, the gizmo list, the pinch delegate and the rotation lock, is
// taken back in endEditing. A new step here needs its counterpart there.
void CropTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    Editor& ed = editor();
    const std::shared_ptr<Canvas>& shared = ed.canvas();
    mCropGizmo->setCanvas(shared);
    if (shared) shared->addGizmo(mCropGizmo, false);
    // The gizmo reads the rectangle and reports drags through this delegate. shared_from_this
    // requires a shared_ptr to own the tool.
    mCropGizmo->setDelegate(std::static_pointer_cast<CropGizmoDelegate>(shared_from_this()));
    // The layer list slides away and the tool's inspector in.
    if (ToolScreen* screen = toolScreenOf(ed)) screen->showToolInspector();
    if (const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform())
        if (pinch->recDelegate()) pinch->recDelegate()->viewToNotIgnore = mCropGizmo;
    canvas.setLockRotation(true);
    // Fits the canvas only if the smaller visible side is over 300 and the option is on. A visible
    // area of 1024 by 280 leaves the view as it is.
    if (std::min(visibleCanvasArea(ed).size.x, visibleCanvasArea(ed).size.y) > 300 && ed.options().autoFitCanvas) {
        const Transform& fit = transformToFit(ed);
        // Starts from the current transform and replaces position, rotation and scale, so anything
        // else in it is kept.
        Transform t = canvas.worldFlipToCanvasTransform();
        t.position = fit.position;
        t.rotation = fit.rotation;
        t.scale = fit.scale;
        // A zero or negative scale would collapse or mirror the view, so the smallest allowed
        // scale takes its place on both axes.
        if (t.scale.x <= 0 || t.scale.y <= 0) {
            const float minScale = canvas.transformLimits().minScale;
            t.scale = Float2{minScale, minScale};
        }
        canvas.setWorldFlipToCanvas(t, false, 0);
        // The view has just moved under the gizmo, so the gizmo has to be laid out again with the
        // next render.
        canvas.setRefreshGizmosOnNextRender(true);
        canvas.setNeedsRender(std::nullopt, true, true);
    }
    // Every start chooses the whole canvas again, without an undo step.
    if (editor().animationEditor()) showCrop(wholeCanvas());
    // A direct refresh, because showCrop only asks for one through the flags and is skipped
    // without an animation editor.
    mCropGizmo->refresh();
}

// The records leave the history first, while the tool is still fully set up, and the base class
// ends last, mirroring startEditing where it begins first.
void CropTool::endEditing(Canvas& canvas) {
    removeTempCropEdits();
    canvas.removeGizmo(*mCropGizmo);
    canvas.setNeedsRender(std::nullopt, true, true);
    if (const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform())
        if (pinch->recDelegate()) pinch->recDelegate()->viewToNotIgnore.reset();
    canvas.setLockRotation(false);
    BaseTool::endEditing(canvas);
}

// An unchecked cast: the editor's view controller must really be a ui::ViewController. A null
// pointer stays null.
std::shared_ptr<ui::ViewController> CropTool::getViewController() {
    return std::static_pointer_cast<ui::ViewController>(editor().viewController());
}

// Null means no snapping: it is switched off, or there is no clip or canvas to snap to.
std::unique_ptr<SnappingContext> CropTool::createCropSnappingContext() {
    Editor& ed = editor();
    if (!snappingEnabled(ed)) return nullptr;
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    const std::shared_ptr<Canvas>& c = ed.canvas();
    if (!ae || !ae->currentClip() || !c) return nullptr;
    const Resolution& r = ae->currentClip()->resolution;
    auto context = std::make_unique<SnappingContext>();
    // World to canvas first, then canvas to screen. Both the edges and the box below are in screen
    // space, so they can be compared.
    const AffineTransform S = c->canvasToScreen() * c->worldToCanvas();
    context->addEdgesFromRect(screenBounds(S, {0, 0}, {float(r.width), float(r.height)}));
    // The gizmo snaps the wanted origin as the box's displacement, so the box is given as seen
    // from the crop's own origin.
    const IntRect& crop = mCrop.cropRect;
    const Float2 origin{float(crop.origin.x), float(crop.origin.y)};
    Rect box = screenBounds(S, origin, {float(crop.size.x), float(crop.size.y)});
    // Subtracts where the crop's origin lands on screen. If S maps (x, y) to (2x + 10, 20 - 2y), a
    // crop at (5, 5) of size (100, 50) has its origin at (20, 10) and its bounds at (20, -90), so
    // the box starts at (0, -100), not at zero.
    box.origin = box.origin - S * origin;
    context->setupForBoxSnapping(box);
    return context;
}

// A drag goes through setCrop like a typed value, so it gets the same limit and the same kind of
// record.
void CropTool::cropGizmoDidChange(const ContinuousValue<Crop>& change) {
    setCrop(change.currentValue);
    if (const std::shared_ptr<Canvas>& c = editor().canvas()) c->setNeedsRender(std::nullopt, true, true);
}

// Built on first use, since makeInspectorControls calls weak_from_this, which yields nothing
// inside the constructor. The list is built once, so the returned reference stays valid as long as
// the tool.
const std::vector<InspectorControlGroup>& CropTool::inspectorControls() {
    if (mInspectorControls.empty()) makeInspectorControls();
    return mInspectorControls;
}

void CropTool::makeInspectorControls() {
    // The tool stores these controls, so a shared_ptr captured in them would form a cycle and the
    // tool would never be freed.
    const std::weak_ptr<CropTool> weak = weak_from_this();
    // Each field sets one value, the other three taken from the current crop.
    const auto edit = [weak](auto change) {
        return [weak, change](const int64_t& value) {
            if (const auto self = weak.lock()) {
                // Works on a copy, because setCrop needs the old rectangle still in mCrop to
                // record it.
                Crop crop = self->mCrop;
                change(crop.cropRect, value);
                self->setCrop(crop);
            }
        };
    };
    const auto read = [weak](auto field) {
        // Reads the crop at every call rather than keeping a value, so the fields follow gizmo
        // drags and undo.
        return [weak, field]() -> int64_t {
            const auto self = weak.lock();
            return self ? field(self->mCrop.cropRect) : 0;
        };
    };
    const auto format = std::make_shared<IntFormat>();

    DualInputControl<int64_t> origin;
    origin.id = GUID("crop_origin");
    origin.leftLabel = localized("property.crop_x");
    origin.rightLabel = localized("property.crop_y");
    origin.leftValue = read([](const IntRect& r) { return r.origin.x; });
    origin.rightValue = read([](const IntRect& r) { return r.origin.y; });
    origin.onLeftValueChange = edit([](IntRect& r, int64_t v) { r.origin.x = v; });
    origin.onRightValueChange = edit([](IntRect& r, int64_t v) { r.origin.y = v; });
    origin.leftFormat = format;
    origin.rightFormat = format;

    DualInputControl<int64_t> size;
    size.id = GUID("crop_size");
    size.leftLabel = localized("property.crop_width");
    size.rightLabel = localized("property.crop_height");
    size.leftValue = read([](const IntRect& r) { return r.size.x; });
    size.rightValue = read([](const IntRect& r) { return r.size.y; });
    size.onLeftValueChange = edit([](IntRect& r, int64_t v) { r.size.x = v; });
    size.onRightValueChange = edit([](IntRect& r, int64_t v) { r.size.y = v; });
    size.leftFormat = format;
    size.rightFormat = format;
    // A typed side is at least one pixel: an empty crop would apply nothing.
    size.leftRange = size.rightRange = {1, MAX_SIDE};

    ButtonControl reset;
    reset.id = GUID("crop_reset");
    reset.label = localized("editor.reset");
    reset.onPress = [weak] {
        if (const auto self = weak.lock()) self->resetCrop();
    };

    ButtonControl apply;
    apply.id = GUID("crop_apply");
    apply.label = localized("editor.apply_crop");
    apply.backgroundColor = theme::colors().accent_2;
    apply.tintColor = theme::colors().selectedForeground_90;
    apply.icon = Icon::tool_controls_crop.image();
    apply.iconTitleSpacing = 8;
    apply.onPress = [weak] {
        if (const auto self = weak.lock()) self->applyCrop();
    };

    mInspectorControls.clear();
    // The second group holds only the apply button and has no title, which sets it apart from the
    // fields.
    mInspectorControls.emplace_back(localized("property_group.crop"), nullptr, 0, nullptr,
                                    std::vector<AnyInspectorControl>{origin, size, reset});
    mInspectorControls.emplace_back(std::vector<AnyInspectorControl>{apply});
}

void CropTool::applyCrop(std::function<void()> done) {
    // mCurrentCropTask is the only lock against a second crop. It is set before the screen is
    // presented and cleared in finishCropTask.
    if (mCurrentCropTask) return;
    Editor& ed = editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    const std::shared_ptr<Canvas> canvas = ed.canvas();
    const std::shared_ptr<ProjectEditContext> context = ae ? ae->editContext() : nullptr;
    const std::shared_ptr<ui::ViewController> host = std::static_pointer_cast<ui::ViewController>(ed.viewController());
    // Every check comes before the first change, so a refused crop leaves history, saving and
    // screen untouched.
    if (!ae || !ae->currentClip() || !this->canvas() || !canvas || !context || !host) return;
    const Resolution oldResolution = ae->currentClip()->resolution;
    const Int2 origin = mCrop.cropRect.origin;
    // Limited again because startEditing fills mCrop through showCrop, which sets no limit.
    const Resolution newResolution{std::min(mCrop.cropRect.size.x, MAX_SIDE), std::min(mCrop.cropRect.size.y, MAX_SIDE)};
    if (newResolution.width <= 0 || newResolution.height <= 0) return;
    // Both must match: the full size moved to (10, 0) is still a crop and goes on.
    if (origin == Int2{0, 0} && newResolution == oldResolution) return;

    // The rectangle's own records go before the crop adds its undo step, so the two kinds do not
    // mix in the history.
    removeTempCropEdits();
    (void)ae->saveUnsavedChanges();
    // Turned off only after the save above, so that the state before the crop gets saved.
    // performCrop turns saving on again.
    context->savingEnabled = false;
    const auto progress = std::make_shared<Progress>();
    const std::shared_ptr<ProgressViewController> screen =
        ProgressViewController::create(localizedOrEnglish("progress.crop"), progress, {});
    // runCropBehindScreen dismisses the screen itself and waits for it, so the screen must not go
    // by itself.
    screen->autoDismiss = false;
    // Marks the crop as running until the screen is up and the task takes its place.
    mCurrentCropTask = std::make_shared<dispatch::MainTask>();
    const std::weak_ptr<CropTool> weak = weak_from_this();
    // Uses the limited size: a choice at (100, 50) of 5000 by 600 gives cropRect (100, 50) with
    // 4096 by 600, and newCanvasRect (0, 0) with the same size.
    const IntRect cropRect(origin, Int2{newResolution.width, newResolution.height});
    const IntRect newCanvasRect(Int2{0, 0}, cropRect.size);
    // The crop keeps the animation editor, canvas and context alive but holds the tool weakly, so
    // it can run to its end after the tool has gone.
    host->present(screen, true, [weak, ae, canvas, context, oldResolution, newResolution, cropRect, newCanvasRect,
                                 progress, screen, done = std::move(done)] {
        // The task may finish before it is stored below. The shared flag tells that case apart.
        const auto running = std::make_shared<bool>(true);
        auto task = std::make_shared<dispatch::MainTask>(runCropBehindScreen(
            performCrop(ae, canvas, context, oldResolution, newResolution, cropRect, newCanvasRect, progress), screen,
            [weak, running, done] {
                *running = false;
                // done runs whether or not the tool still exists.
                if (const auto self = weak.lock())
                    self->finishCropTask(done);
                else if (done)
                    done();
            }));
        // Storing a task that has already finished would undo the reset in finishCropTask and
        // block every later applyCrop.
        if (const auto self = weak.lock(); self && *running) self->mCurrentCropTask = std::move(task);
    });
}

void CropTool::finishCropTask(const std::function<void()>& done) {
    // Cleared before done runs, so done can start another crop.
    mCurrentCropTask.reset();
    if (const std::shared_ptr<Canvas>& c = editor().canvas()) c->setNeedsRender(std::nullopt, true, true);
    if (done) done();
}

void CropTool::renderOverlay(RenderQueue& queue) {
    Canvas* c = canvas();
    if (!c) return;
    const IntRect& r = mCrop.cropRect;
    const Int2 size = c->size();
    // Maps canvas pixels to clip space with y pointing up. On an 800 by 600 canvas (0, 0) becomes
    // (-1, 1) and (800, 600) becomes (1, -1).
    const AffineTransform projection =
        AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
    // Stretches the unit square over the crop: (0, 0) lands on its origin and (1, 1) on its
    // opposite corner.
    const AffineTransform model{float(r.size.x), 0, 0, float(r.size.y), float(r.origin.x), float(r.origin.y)};
    ClearCompositeNode node;
    node.mvp = projection * c->worldToCanvas() * model;
    node.color = RGBColor(1, 1, 1);
    node.alpha = 0.4f;
    node.antialias = false;
    queue.push(node);
}

}  // namespace pemlark
