/*
 * Keeps a size and a strength for each brush id and carries them between the toolbar's sliders,
 * the preview popover and the strokes. A slider change goes through trackSliderDrag to
 * setBrushSize or setBrushStrength, which clamp, store the value in mState, update an open preview
 * and tell the shape editing; syncSliders carries the stored values back to the sliders. Changes
 * to mState end in stateDidChange, which asks the editor for a refresh. strokeSetup reads the same
 * state, together with the mode override and the editor's colours. brushDidLoad clears the
 * override, so updateModeOverride has to run after it for an override to hold.
 */
#include "engine/tools/brush/BrushToolControls.hpp"

#include "engine/tools/brush/BrushTool.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushServices.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NumericHelpers.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/BrushPreviewPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// The key's text; the English table's when the current language gives back the key.
std::string localizedTitle(std::string_view key) {
    std::string text = localized(key);
    // When the English table has no entry either, the key itself stays as the title.
    if (text == key)
        if (std::optional<std::string> english = localizedString(key, "en")) text = std::move(*english);
    return text;
}

// The integer of a finite value; a non-finite one is a fatal error.
int64_t integerSize(double value, const char* what) {
    // The upper bound is 2^63, which a double holds exactly while the largest int64_t is not
    // representable, hence >= above and < below. Finite values outside the range are fatal too,
    // since casting them would be undefined behaviour.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        fatalError(std::string("BrushTool: non-finite ") + what);
    // The cast drops the fraction towards zero, so 71.5 becomes 71.
    return static_cast<int64_t>(value);
}

bool began(ContinuousInputState s) { return s.isBegan(); }
bool ended(ContinuousInputState s) { return s.isEnded(); }

}  // namespace

// --- Rules -----------------------------------------------------------------------------------

int64_t BrushToolControls::clampSize(int64_t size, int64_t lo, int64_t hi) {
    // std::clamp is undefined for reversed bounds, so they are put in order first: 700 with bounds
    // 512 and 1 gives 512.
    if (hi < lo) std::swap(lo, hi);
    return std::clamp(size, lo, hi);
}

// With a range of 10 to 400 and a texture side of 256, lo is 10 and hi is 256. A relative size of
// 0.25 gives 64 + 7.5 = 71.5, returned as 71; 0.5 gives 133, which is above 100 and so becomes
// 100. If minSize were 150, the result for 0.5 would be 150, because lo wins over the cap of 100.
int64_t BrushToolControls::defaultBrushSize(int64_t minSize, int64_t maxSize, float relativeDefaultSize,
                                    std::optional<int64_t> textureSide) {
    if (!textureSide) return DEFAULT_SIZE_WITHOUT_TEXTURE;
    if (maxSize < minSize) std::swap(minSize, maxSize);
    const double t = double(*textureSide);
    // The texture side caps both bounds, so a side below minSize decides the result: a side of 50
    // with a range of 60 to 400 gives 50.
    const double lo = std::min(t, double(minSize));
    const double hi = std::min(t, double(maxSize));
    const double f = relativeDefaultSize;
    const double w = f * hi + (1 - f) * lo;
    return integerSize(w > 100 ? std::max(lo, 100.0) : std::max(w, lo), "default brush size");
}

// Both ends of the middle band are exclusive, and it counts only while the shape button takes up
// room: at 768 the items are 130 wide with the button and 206 without it. A width of exactly 586
// is already wide.
double BrushToolControls::sliderItemWidth(double screenWidth, bool withShapeButton) {
    const bool narrow = screenWidth < 586 || (withShapeButton && screenWidth > 744 && screenWidth < 792);
    return narrow ? 130 : 206;
}

// --- Controls --------------------------------------------------------------------------------

std::vector<ToolControls> BrushToolControls::createControls() {
    // The items' callbacks hold the tool weakly. This object is owned by the tool and keeps the
    // sliders, so a strong pointer in a callback would close a cycle and keep the tool alive.
    std::weak_ptr<BrushTool> weak = mTool.weak_from_this();
    // Worked out anew at each call, since the view's width and the presence of an auto shape
    // change while the items live. Without a view controller the width counts as 0, which gives
    // the narrow 130.
    const auto width = [weak] {
        const auto self = weak.lock();
        if (!self) return 206.0;
        const auto& controller = self->editor().viewController();
        const double w = controller ? controller->view()->bounds().size.width : 0;
        return sliderItemWidth(w, self->shapeEditing().autoShape().has_value());
    };
    // The canvas delegate is used without a check, so the editor must have one before the controls
    // are created.
    const std::shared_ptr<EditHistory> history = mTool.editor().canvasDelegate()->editHistory();

    mSizeSlider = ExpandingSliderToolbarItem::create(localizedTitle("tools.brush.size"));
    mSizeSlider->set([weak](const ContinuousValue<float>& value) {
        if (const auto self = weak.lock()) self->controls().sizeSliderDidChange(value);
    });
    mSizeSlider->connect(history);
    mSizeSlider->dynamicPreferredWidth = width;
    mSizeSlider->setAccessibilityIdentifier("brush.size");

    mStrengthSlider = ExpandingSliderToolbarItem::create(localizedTitle("tools.brush.strength"));
    mStrengthSlider->set([weak](const ContinuousValue<float>& value) {
        if (const auto self = weak.lock()) self->controls().strengthSliderDidChange(value);
    });
    mStrengthSlider->connect(history);
    mStrengthSlider->dynamicPreferredWidth = width;
    mStrengthSlider->setAccessibilityIdentifier("brush.strength");

    // Runs once both sliders exist, because it passes over a missing one. Without a loaded brush
    // it does nothing, and the sliders keep their initial values.
    syncSliders();

    const auto shapeButton =
        SingleToolbarButton::create(Icon::tool_controls_edit_auto_shape, localizedTitle("tools.brush.edit_shape"), 100);
    shapeButton->tintCondition = [weak] {
        const auto self = weak.lock();
        return self && self->shapeEditing().autoShapeEditing();
    };
    shapeButton->set([weak] {
        if (const auto self = weak.lock()) self->shapeEditing().toggleAutoShapeEditing();
    });

    ToolControls shape;
    shape.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{shapeButton};
    shape.enabledIf = [weak] {
        const auto self = weak.lock();
        return self && self->shapeEditing().autoShape().has_value();
    };
    ToolControls size;
    size.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{mSizeSlider};
    size.spacings = std::unordered_map<int64_t, double>{{0, 30}};
    ToolControls strength;
    strength.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{mStrengthSlider};
    strength.spacings = std::unordered_map<int64_t, double>{{0, 14}};
    // Strength is disabled only for an eraser that has a loaded brush and draws vectors. When the
    // tool is gone this item answers true, while the shape item answers false.
    strength.enabledIf = [weak] {
        const auto self = weak.lock();
        if (!self) return true;
        return !(self->drawsVectors() && self->brush() && self->type() == ToolType::eraser);
    };
    return {std::move(shape), std::move(size), std::move(strength)};
}

// --- Brush choice ----------------------------------------------------------------------------

void BrushToolControls::selectExistingBrush() {
    BrushManager& brushes = *mTool.brushManager();
    ResourceManager& manager = *mTool.editor().engine()->resourceManager();
    // A selected brush that exists ends the search with no state change and no refresh.
    if (brushes.brushExists(mState.selectedBrush, manager)) return;
    if (brushes.brushCollectionExists(mState.selectedBrushCollection)) {
        const std::shared_ptr<BrushCollection> collection =
            manager.getAndCapture(std::make_shared<BrushCollectionHandle>(mState.selectedBrushCollection), false);
        if (collection) {
            // The handles are copied out before the release, so nothing below reads the collection
            // after the capture has ended.
            const std::vector<BrushSettingsHandle> inCollection = collection->brushes().value();
            manager.release(*collection);
            // Only the first brush is tried. If it does not exist, the fallback is taken even when
            // later brushes of the collection do.
            if (!inCollection.empty() && brushes.brushExists(inCollection.front(), manager)) {
                // The change is made on a copy because setState compares the new brush with the
                // one in mState. Writing into mState directly would make the two equal and lose
                // the changedSelectedBrush refresh.
                BrushToolState state = mState;
                state.selectedBrush = inCollection.front();
                setState(std::move(state));
                return;
            }
        }
    }
    BrushToolState state = mState;
    state.selectedBrush = BrushManager::fallbackBrush();
    // Passed as a copy, since state is used again below. This call switches the brush; the second
    // one changes only the collection and so refreshes without changedSelectedBrush.
    setState(state);
    state.selectedBrushCollection =
        brushes.findCollectionOfBrush(state.selectedBrush, manager).value_or(BrushManager::fallbackBrushCollection());
    setState(std::move(state));
}

// Needs a loaded brush, which the callers check for first. The settings come back as a copy, so a
// caller works on one consistent set of values.
BrushSettings BrushToolControls::loadedSettings() const { return mTool.brush()->settingsContainer()->settingsValue(); }

std::pair<int64_t, int64_t> BrushToolControls::sizeRange() const {
    if (!mTool.brush()) return {MIN_SIZE_WITHOUT_BRUSH, MAX_SIZE_WITHOUT_BRUSH};
    const BrushSettings settings = loadedSettings();
    // Settings may hold the two sizes reversed; callers can rely on first being no larger than
    // second.
    return {std::min(settings.minSize, settings.maxSize), std::max(settings.minSize, settings.maxSize)};
}

// --- Remembered size and strength ------------------------------------------------------------

void BrushToolControls::ensureBrushInfo() {
    const GUID& id = mState.selectedBrush.id();
    // An existing entry is left as it is. A call made before the brush is loaded therefore records
    // 20, and later calls keep that size until another is stored.
    if (mState.brushInfo.contains(id)) return;
    int64_t size = DEFAULT_SIZE_WITHOUT_TEXTURE;
    if (mTool.brush()) {
        const BrushSettings settings = loadedSettings();
        // Stays empty when the brush has no shape texture, which makes defaultBrushSize return 20.
        // A texture of 512 by 256 gives 256.
        std::optional<int64_t> side;
        if (const std::optional<BrushTexture> texture = mTool.brushManager()->getBrushTexture(settings.shapeTexture, std::nullopt))
            side = std::min(texture->resolution.width, texture->resolution.height);
        size = defaultBrushSize(settings.minSize, settings.maxSize, settings.relativeDefaultSize, side);
    }
    BrushToolState state = mState;
    state.brushInfo[id] = BrushToolState::PerBrushInfo{size, 1.0f};
    setState(std::move(state));
}

int64_t BrushToolControls::brushSize() const {
    const auto info = mState.brushInfo.find(mState.selectedBrush.id());
    // Reading adds no entry, so a brush that was only looked at still gets its proper default from
    // ensureBrushInfo later.
    return info != mState.brushInfo.end() ? info->second.size : BrushStrokeSetup{}.size;
}

float BrushToolControls::brushStrength() const {
    const auto info = mState.brushInfo.find(mState.selectedBrush.id());
    return info != mState.brushInfo.end() ? info->second.strength : BrushStrokeSetup{}.strength;
}

void BrushToolControls::storeBrushSize(int64_t size) {
    // Must come before the write: operator[] would otherwise create an entry whose strength was
    // never set to full. The size is stored unclamped here; setBrushSize does the clamping.
    ensureBrushInfo();
    mState.brushInfo[mState.selectedBrush.id()].size = size;
    // mState was edited in place and the selected brush is the same, so a plain changeToolState
    // refresh is enough.
    stateDidChange(false);
}

void BrushToolControls::storeBrushStrength(float strength) {
    // Gives a new entry the brush's default size before the strength is written into it.
    ensureBrushInfo();
    mState.brushInfo[mState.selectedBrush.id()].strength = strength;
    stateDidChange(false);
}

void BrushToolControls::syncSliders() {
    if (!brush()) return;
    const BrushSettings settings = loadedSettings();
    const double a = double(settings.minSize);
    const double b = double(settings.maxSize);
    const double c = mSizeSlider ? mSizeSlider->slider()->value() : 0;
    // Looks under the loaded brush's id first, which can differ from the selected one; only
    // without such an entry is the selected brush's size used.
    const auto info = mState.brushInfo.find(brush()->settingsContainer()->id());
    const double f = info != mState.brushInfo.end() ? double(info->second.size) : double(brushSize());
    // The size the slider now stands for, truncated as in setBrushSizeFromSliderValue: a range of
    // 1 to 501 at 0.5 gives 251.
    const double shown = std::trunc((b - a) * c + a);
    // A difference of 1 is tolerated, because truncation loses the fraction and correcting it
    // would nudge the thumb. With 251 shown, a stored 252 leaves the slider alone, while 301 moves
    // it to 300 / 500 = 0.6.
    if (std::abs(shown - f) > 1 && mSizeSlider) {
        const double m = std::max(a, 1.0);
        const double M = std::max(b, 1.0);
        // The divisor is at least 1, so a brush whose smallest and largest size are equal does not
        // divide by zero.
        mSizeSlider->slider()->setValue(float((f - m) / std::max(M - m, 1.0)));
        mSizeSlider->slider()->layoutIfNeeded();
    }
    // The strength is itself the slider's value from 0 to 1, so it needs no conversion and no
    // tolerance.
    if (mStrengthSlider) mStrengthSlider->slider()->setValue(brushStrength());
}

// --- Size and strength -----------------------------------------------------------------------

void BrushToolControls::setBrushSize(int64_t size) {
    const auto [lo, hi] = sizeRange();
    storeBrushSize(clampSize(size, lo, hi));
    // Read back after storing, so the preview shows the clamped size and not the requested one.
    if (mBrushPreviewPopover) mBrushPreviewPopover->brushSize = brushSize();
    sizeOrStrengthDidChange();
}

void BrushToolControls::setBrushSizeFromSliderValue(float x) {
    double lo = MIN_SIZE_WITHOUT_BRUSH;
    double hi = MAX_SIZE_WITHOUT_BRUSH;
    if (mTool.brush()) {
        const BrushSettings settings = loadedSettings();
        lo = double(settings.minSize);
        hi = double(settings.maxSize);
    }
    // Without a brush, 0.5 gives 1 + 511 · 0.5 = 256.5, stored as 256. Reversed settings only turn
    // the slider's direction round, as setBrushSize puts the bounds in order. A non-finite x is
    // fatal here, unlike a typed size.
    setBrushSize(integerSize(lo + (hi - lo) * double(x), "brush size from the slider"));
}

void BrushToolControls::setBrushStrength(float strength) {
    storeBrushStrength(clamp(strength, 0.0f, 1.0f));
    if (mBrushPreviewPopover) mBrushPreviewPopover->brushStrength = brushStrength();
    sizeOrStrengthDidChange();
}

void BrushToolControls::sizeSliderDidChange(const ContinuousValue<float>& value) {
    trackSliderDrag(mSizeDrag, mSizeSlider, PreviewMode::size, value, true,
                    [this](float x) { setBrushSizeFromSliderValue(x); }, [](BrushToolControls& tool, float typed) {
                        // Typed input that is not a number or does not fit an int64_t is ignored,
                        // leaving the size as it was. The range check has to precede the cast,
                        // which is undefined outside it.
                        if (!std::isfinite(typed)) return;
                        // A typed value is a size, not a slider position, and is rounded to the
                        // nearest integer: 12.6 gives 13. setBrushSize still clamps it.
                        const double rounded = std::round(double(typed));
                        if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return;
                        tool.setBrushSize(static_cast<int64_t>(rounded));
                    });
}

void BrushToolControls::strengthSliderDidChange(const ContinuousValue<float>& value) {
    // With the smudge tool the strength slider has no popover, so a tap on its thumb is not undone
    // either. Typed strengths are percentages: 75 becomes 0.75.
    trackSliderDrag(mStrengthDrag, mStrengthSlider, PreviewMode::strength, value, mTool.type() != ToolType::smudge,
                    [this](float x) { setBrushStrength(x); },
                    [](BrushToolControls& tool, float percent) { tool.setBrushStrength(percent / 100); });
}

void BrushToolControls::trackSliderDrag(SliderDrag& drag, const std::shared_ptr<ExpandingSliderToolbarItem>& item,
                                PreviewMode mode, const ContinuousValue<float>& value, bool withPopover,
                                const std::function<void(float)>& set,
                                        std::function<void(BrushToolControls&, float)> typed) {
    // The value is applied in each phase before any popover work, so a preview created at the
    // start of a drag already reads the new size or strength.
    const float x = value.currentValue;
    const ContinuousInputState phase = value.state;
    set(x);
    if (began(phase)) {
        drag.movedMoreThanTap = false;
        drag.dateAtBegin = Date::now();
        // The value from before the drag is what a tap returns to. Without an item, the first
        // reported value takes its place.
        drag.valueAtBegin = item ? item->slider()->valueBeforeDragBegin : x;
    }
    if (!withPopover) return;
    // Once set, the flag stays for the rest of the drag, so moving away and back is no tap. Moving
    // from 0.50 to 0.51 within 0.3 seconds is one; reaching 0.53 is not. The test also runs in the
    // ending phase, so a long hold without movement counts as a drag.
    if (!drag.movedMoreThanTap &&
        (std::abs(drag.valueAtBegin - x) > SLIDER_TAP_MAX_MOVE ||
         Date::now().timeIntervalSince1970 - drag.dateAtBegin.timeIntervalSince1970 > SLIDER_TAP_MAX_DURATION))
        drag.movedMoreThanTap = true;
    if (began(phase)) showBrushPreviewPopover(mode, phase, item, {});
    if (ended(phase)) {
        if (item && item->slider()->dragBeganOnThumb && !drag.movedMoreThanTap) {
            // The small movement of a tap has already been applied, so both the slider and the
            // remembered value are put back.
            item->slider()->setValue(drag.valueAtBegin);
            item->slider()->layoutIfNeeded();
            set(drag.valueAtBegin);
            // There is no preview when the drag began without a canvas.
            if (mBrushPreviewPopover) {
                // The popover stays open after this call returns, so its callback reaches the
                // controls through a weak tool and does nothing once the tool is gone.
                std::weak_ptr<BrushTool> weak = mTool.weak_from_this();
                mBrushPreviewPopover->onValueChanged = [weak, typed = std::move(typed)](float v) {
                    if (const auto self = weak.lock()) typed(self->controls(), v);
                };
                mBrushPreviewPopover->updateTapRecognizer();
            }
        } else if (mTool.canvas()) {
            dismissPreviewPopover();
        }
    } else if (!began(phase)) {
        showBrushPreviewPopover(mode, phase, item, {});
    }
}

// --- Preview popover -------------------------------------------------------------------------

void BrushToolControls::dismissPreviewPopover() {
    // Both pointers are dropped together, so later size and strength changes no longer write to a
    // closed preview.
    if (mPreviewPopover) mPreviewPopover->dismiss(false);
    mPreviewPopover.reset();
    mBrushPreviewPopover.reset();
}

void BrushToolControls::showBrushPreviewPopover(PreviewMode mode, ContinuousInputState phase,
                                        const std::shared_ptr<ui::View>& sourceView,
                                        std::function<void(float)> onValueChanged) {
    Canvas* c = mTool.canvas();
    if (!c) return;
    // A preview is built only when a drag begins. While the drag lasts, setBrushSize and
    // setBrushStrength feed it new values through mBrushPreviewPopover.
    if (began(phase)) {
        auto preview = std::make_shared<BrushPreviewPopover>();
        preview->engine = c->engine();
        const std::shared_ptr<Brush>& loaded = brush();
        // While the loaded brush is in a stroke, the preview gets a second Brush made from the
        // same settings container, leaving the one in use alone. It is kept for later drags.
        if (loaded && loaded->duringStroke()) {
            // Made again for another brush, and for this one once its textures or its dual brush
            // changed (in the brush editor) since it was made.
            if (!mFallbackPreviewBrush || mFallbackPreviewBrush->settingsContainer()->id() != loaded->settingsContainer()->id() ||
                mFallbackPreviewBrush->needsReload()) {
                const std::shared_ptr<EditorEngine> engine = mTool.editor().engine();
                mFallbackPreviewBrush = Brush::make(loaded->settingsContainer(), BrushServices{engine->resourceManager(),
                                                                                              engine->preferences(),
                                                                                              mTool.brushManager()});
            }
            preview->brush = mFallbackPreviewBrush;
        } else {
            // This is null when no brush is loaded.
            preview->brush = loaded;
        }
        preview->brushSize = brushSize();
        preview->brushStrength = brushStrength();
        // A mirrored canvas can have a negative scale, and the preview needs the magnitude: -2
        // becomes 2.
        preview->worldToCanvasScale = std::abs(c->worldToCanvas().decompose().scale.x);
        preview->previewMode =
            mode == PreviewMode::size ? BrushPreviewPopover::PreviewMode::size : BrushPreviewPopover::PreviewMode::strength;
        if (onValueChanged) {
            preview->onValueChanged = std::move(onValueChanged);
            preview->updateTapRecognizer();
        }
        // A tap leaves its popover open, so the next drag has to close it before the pointer to it
        // is replaced.
        if (mPreviewPopover) mPreviewPopover->dismiss(false);
        auto popover = std::make_shared<Popover>(preview);
        popover->options.permittedArrowDirections = {Popover::ArrowDirection::up};
        popover->sourceView = sourceView;
        if (const auto& controller = mTool.editor().viewController()) present(*controller, popover, true);
        mPreviewPopover = popover;
        mBrushPreviewPopover = preview;
    }
    if (ended(phase)) dismissPreviewPopover();
}

// --- State and mode --------------------------------------------------------------------------

BrushToolControls::BrushToolControls(BrushTool& tool, BrushToolState state) : mTool(tool), mState(std::move(state)) {}

BrushToolControls::~BrushToolControls() = default;

void BrushToolControls::setState(BrushToolState state) {
    // Compared before the move, after which the old selection is gone.
    const bool brushChanged = !(state.selectedBrush == mState.selectedBrush);
    mState = std::move(state);
    stateDidChange(brushChanged);
}

void BrushToolControls::stateDidChange(bool selectedBrushChanged) {
    mTool.editor().setNeedsRefresh(selectedBrushChanged
                                       ? RefreshFlags::changeToolState | RefreshFlags::changedSelectedBrush
                                       : RefreshFlags::changeToolState);
}

void BrushToolControls::refreshIfOnCanvas(RefreshFlags flags) {
    if (mTool.canvas()) mTool.refresh(flags);
}

const std::shared_ptr<Brush>& BrushToolControls::brush() const { return mTool.brush(); }

// The shape editing hears of each change, but a redraw is requested only while an auto shape is
// being edited.
void BrushToolControls::sizeOrStrengthDidChange() {
    BrushToolShapeEditing& shapes = mTool.shapeEditing();
    shapes.sizeOrStrengthDidChange();
    if (shapes.autoShapeEditing()) shapes.refreshAutoShape();
}

std::optional<BrushMode> BrushToolControls::loadedBrushMode() const {
    const std::shared_ptr<Brush>& loaded = brush();
    if (!loaded) return std::nullopt;
    // The override counts only while a brush is loaded, as the check above returns first.
    return mModeOverride.value_or(loaded->primaryBrush()->settings.brushMode);
}

// Needs a loaded brush. Real-time stamping follows the brush's own mode, so an override set later
// does not change it.
void BrushToolControls::brushDidLoad() {
    mModeOverride.reset();
    mDrawsRealTime = brush()->primaryBrush()->settings.brushMode == BrushMode::pixel;
}

void BrushToolControls::updateModeOverride() {
    const ToolType type = mTool.type();
    // Other tools, and a missing layer below, leave the override as it stands; it is not cleared
    // here.
    if (type != ToolType::eraser && type != ToolType::smudge) return;
    const std::shared_ptr<BaseLayer> selected = mTool.selectedLayer();
    if (!selected) return;
    switch (selected->type()) {
        case LayerType::vector:
        case LayerType::path:
        case LayerType::group:
            // Only a vector stroke brush keeps drawing strokes on these layers; a brush of another
            // mode, pixel included, draws vector shapes. The brush is read unchecked, so it must
            // be loaded by now.
            mModeOverride = brush()->settingsContainer()->settingsValue().brushMode == BrushMode::vectorStroke
                                ? BrushMode::vectorStroke
                                : BrushMode::vectorShape;
            break;
        case LayerType::pixel: mModeOverride = BrushMode::pixel; break;
        // Other layer kinds keep whatever override was set before.
        default: break;
    }
}

BrushStrokeSetup BrushToolControls::strokeSetup(const BrushSurfaceTransform& surfaceTransform) const {
    const Editor& ed = mTool.editor();
    BrushStrokeSetup setup;
    setup.surfaceTransform = surfaceTransform;
    setup.size = brushSize();
    setup.strength = brushStrength();
    setup.primaryColor = ed.colors().primary;
    setup.secondaryColor = ed.colors().secondary;
    setup.erase = mTool.type() == ToolType::eraser;
    setup.smudge = mTool.type() == ToolType::smudge;
    setup.modeOverride = mModeOverride;
    // The cursor is hidden as long as an auto shape exists, even when the state asks for it.
    setup.showCursor = mState.showCursor && !mTool.shapeEditing().autoShape();
    setup.rng = mTool.brushRNG();
    setup.generateRealTimeRenderData = mDrawsRealTime;
    // Guides are taken only when the editor has an animation editor.
    setup.guideState = ed.animationEditor() ? drawingGuidesState(ed) : std::nullopt;
    // Without a canvas, both transforms keep the defaults of BrushStrokeSetup.
    if (Canvas* c = mTool.canvas()) {
        const PencilInputGestureRecognizer* recognizer = mTool.pencilInputRecognizer();
        // Without a recognizer the identity makes worldToSurface simply the canvas's
        // worldToCanvas.
        const AffineTransform inputToSurface = recognizer ? recognizer->inputToSurface() : AffineTransform::identity;
        setup.worldToSurface = inputToSurface * c->worldToCanvas();
        setup.canvasToScreen = c->canvasToScreen();
    }
    return setup;
}

}  // namespace pemlark
