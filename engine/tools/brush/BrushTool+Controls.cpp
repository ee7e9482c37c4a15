// The brush tool's toolbar controls (shape editing, size and strength), the live preview popover
// of a slider drag, the size and strength remembered per brush, and the fallback to an existing
// brush.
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
    // A lookup that finds nothing returns the key itself, which is what the comparison below
    // detects. If English has no entry either, the key is shown.
    std::string text = localized(key);
    if (text == key)
        if (std::optional<std::string> english = localizedString(key, "en")) text = std::move(*english);
    return text;
}

// The integer of a finite value; a non-finite one is a fatal error.
int64_t integerSize(double value, const char* what) {
    // The bound is 2^63, one more than the largest int64_t, hence >= above and < below. Converting
    // a double outside this range is undefined in C++, so it has to be caught before the cast.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        fatalError(std::string("BrushTool: non-finite ") + what);
    // The cast drops the fraction: 12.9 gives 12.
    return static_cast<int64_t>(value);
}

bool began(ContinuousInputState s) { return s.isBegan(); }
bool ended(ContinuousInputState s) { return s.isEnded(); }

}  // namespace

// --- Rules -----------------------------------------------------------------------------------

int64_t BrushTool::clampSize(int64_t size, int64_t lo, int64_t hi) {
    // std::clamp is undefined when the lower bound exceeds the upper one, so reversed limits are
    // swapped first. A size of 50 with limits 80 and 10 stays 50.
    if (hi < lo) std::swap(lo, hi);
    return std::clamp(size, lo, hi);
}

// Blends between the smallest and largest size, both capped at the texture's side, and holds the
// result to 100 unless the lower end is itself larger. With sizes 10 to 200, a side of 128 and a
// factor of 0.5, the ends are 10 and 128 and the result is 69.
int64_t BrushTool::defaultBrushSize(int64_t minSize, int64_t maxSize, float relativeDefaultSize,
                                    std::optional<int64_t> textureSide) {
    if (!textureSide) return DEFAULT_SIZE_WITHOUT_TEXTURE;
    if (maxSize < minSize) std::swap(minSize, maxSize);
    const double t = double(*textureSide);
    const double lo = std::min(t, double(minSize));
    const double hi = std::min(t, double(maxSize));
    const double f = relativeDefaultSize;
    const double w = f * hi + (1 - f) * lo;
    // With the same sizes and a factor of 1 the blend is 128, which is cut to 100. With a smallest
    // size of 150 and a side of 400 the result can't go below 150, even though that is over 100.
    return integerSize(w > 100 ? std::max(lo, 100.0) : std::max(w, lo), "default brush size");
}

// Returns the narrow width on small screens, and also in the band between 744 and 792 when the
// shape button takes up room. A screen of 768 gives 130 with the button and 206 without it; both
// band limits are exclusive.
double BrushTool::sliderItemWidth(double screenWidth, bool withShapeButton) {
    const bool narrow = screenWidth < 586 || (withShapeButton && screenWidth > 744 && screenWidth < 792);
    return narrow ? 130 : 206;
}

// --- Controls --------------------------------------------------------------------------------

std::vector<ToolControls> BrushTool::createControls() {
    // The tool holds the sliders and they hold these callbacks, so each callback takes a weak
    // pointer and locks it when called. That avoids a cycle and covers a tool that has already
    // gone.
    std::weak_ptr<BrushTool> weak = weak_from_this();
    // A function and not a fixed number, because the answer depends on the current view width and
    // on whether a shape exists at that moment.
    const auto width = [weak] {
        const auto self = weak.lock();
        if (!self) return 206.0;
        const auto& controller = self->editor().viewController();
        // Without a view controller the width counts as 0, which selects the narrow item.
        const double w = controller ? controller->view()->bounds().size.width : 0;
        return sliderItemWidth(w, self->mAutoShape.has_value());
    };
    const std::shared_ptr<EditHistory> history = editor().canvasDelegate()->editHistory();

    mSizeSlider = ExpandingSliderToolbarItem::create(localizedTitle("tools.brush.size"));
    mSizeSlider->set([weak](const ContinuousValue<float>& value) {
        if (const auto self = weak.lock()) self->sizeSliderDidChange(value);
    });
    mSizeSlider->connect(history);
    mSizeSlider->dynamicPreferredWidth = width;
    mSizeSlider->setAccessibilityIdentifier("brush.size");

    mStrengthSlider = ExpandingSliderToolbarItem::create(localizedTitle("tools.brush.strength"));
    mStrengthSlider->set([weak](const ContinuousValue<float>& value) {
        if (const auto self = weak.lock()) self->strengthSliderDidChange(value);
    });
    mStrengthSlider->connect(history);
    mStrengthSlider->dynamicPreferredWidth = width;
    mStrengthSlider->setAccessibilityIdentifier("brush.strength");

    // Runs after both sliders exist, since it skips a missing one, and gives them the remembered
    // values before the controls are handed out.
    syncSliders();

    const auto shapeButton =
        SingleToolbarButton::create(Icon::tool_controls_edit_auto_shape, localizedTitle("tools.brush.edit_shape"), 100);
    shapeButton->tintCondition = [weak] {
        const auto self = weak.lock();
        return self && self->mAutoShapeEditing;
    };
    shapeButton->set([weak] {
        if (const auto self = weak.lock()) self->toggleAutoShapeEditing();
    });

    ToolControls shape;
    shape.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{shapeButton};
    // The shape button is usable only while there is a recognised shape, the same condition that
    // toggleAutoShapeEditing checks.
    shape.enabledIf = [weak] {
        const auto self = weak.lock();
        return self && self->mAutoShape.has_value();
    };
    ToolControls size;
    size.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{mSizeSlider};
    size.spacings = std::unordered_map<int64_t, double>{{0, 30}};
    ToolControls strength;
    strength.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{mStrengthSlider};
    strength.spacings = std::unordered_map<int64_t, double>{{0, 14}};
    // Strength is switched off in one case only: a loaded brush used as an eraser through the
    // vector sub tool.
    strength.enabledIf = [weak] {
        const auto self = weak.lock();
        if (!self) return true;
        return !(self->mCurrentSubTool == static_cast<BrushSubTool*>(self->mVectorSubTool.get()) && self->mBrush &&
                 self->mType == ToolType::eraser);
    };
    return {std::move(shape), std::move(size), std::move(strength)};
}

// --- Brush choice ----------------------------------------------------------------------------

void BrushTool::selectExistingBrush() {
    // Tries three choices in order: the selected brush if it exists, the first brush of the
    // selected collection, and finally the fallback brush together with a collection for it.
    ResourceManager& manager = *editor().engine()->resourceManager();
    if (mBrushManager->brushExists(mState.selectedBrush, manager)) return;
    if (mBrushManager->brushCollectionExists(mState.selectedBrushCollection)) {
        const std::shared_ptr<BrushCollection> collection =
            manager.getAndCapture(std::make_shared<BrushCollectionHandle>(mState.selectedBrushCollection), false);
        if (collection) {
            // The list is copied out of the collection before the release below, so it can still
            // be used after the captured resource has been given back.
            const std::vector<BrushSettingsHandle> brushes = collection->brushes().value();
            manager.release(*collection);
            // Only the first brush of the collection is tried. If it doesn't exist, the search
            // goes on to the fallback and not to the second brush.
            if (!brushes.empty() && mBrushManager->brushExists(brushes.front(), manager)) {
                BrushToolState state = mState;
                state.selectedBrush = brushes.front();
                setState(std::move(state));
                return;
            }
        }
    }
    BrushToolState state = mState;
    state.selectedBrush = BrushManager::fallbackBrush();
    // Passes a copy, because the same state is completed with the collection and set again below.
    setState(state);
    state.selectedBrushCollection =
        mBrushManager->findCollectionOfBrush(state.selectedBrush, manager).value_or(BrushManager::fallbackBrushCollection());
    setState(std::move(state));
}

// Requires a loaded brush; the callers here test mBrush first.
BrushSettings BrushTool::loadedSettings() const { return mBrush->settingsContainer()->settingsValue(); }

// The pair is always ordered low to high, even if the brush's settings have their limits reversed.
std::pair<int64_t, int64_t> BrushTool::sizeRange() const {
    if (!mBrush) return {MIN_SIZE_WITHOUT_BRUSH, MAX_SIZE_WITHOUT_BRUSH};
    const BrushSettings settings = loadedSettings();
    return {std::min(settings.minSize, settings.maxSize), std::max(settings.minSize, settings.maxSize)};
}

// --- Remembered size and strength ------------------------------------------------------------

void BrushTool::ensureBrushInfo() {
    // Creates the remembered entry for the selected brush on first need and leaves an existing one
    // untouched, so a size the user has chosen isn't replaced by the default.
    const GUID& id = mState.selectedBrush.id();
    if (mState.brushInfo.contains(id)) return;
    int64_t size = DEFAULT_SIZE_WITHOUT_TEXTURE;
    if (mBrush) {
        const BrushSettings settings = loadedSettings();
        std::optional<int64_t> side;
        // The shorter side of the tip's texture limits the default size. If the texture can't be
        // found, side stays empty and defaultBrushSize returns its fixed value.
        if (const std::optional<BrushTexture> texture = mBrushManager->getBrushTexture(settings.shapeTexture, std::nullopt))
            side = std::min(texture->resolution.width, texture->resolution.height);
        size = defaultBrushSize(settings.minSize, settings.maxSize, settings.relativeDefaultSize, side);
    }
    BrushToolState state = mState;
    state.brushInfo[id] = BrushToolState::PerBrushInfo{size, 1.0f};
    setState(std::move(state));
}

// A brush without an entry gets the size of a default stroke setup. Reading doesn't create an
// entry; only the store methods do that.
int64_t BrushTool::brushSize() const {
    const auto info = mState.brushInfo.find(mState.selectedBrush.id());
    return info != mState.brushInfo.end() ? info->second.size : BrushStrokeSetup{}.size;
}

float BrushTool::brushStrength() const {
    const auto info = mState.brushInfo.find(mState.selectedBrush.id());
    return info != mState.brushInfo.end() ? info->second.strength : BrushStrokeSetup{}.strength;
}

// The entry has to exist before the write: operator[] would otherwise insert a default one,
// without the full strength that ensureBrushInfo sets. The value isn't clamped here, as
// setBrushSize has done that.
void BrushTool::storeBrushSize(int64_t size) {
    ensureBrushInfo();
    mState.brushInfo[mState.selectedBrush.id()].size = size;
    stateDidChange(false);
}

// Follows the same order as storeBrushSize, so a first change of strength also records a proper
// default size for the brush.
void BrushTool::storeBrushStrength(float strength) {
    ensureBrushInfo();
    mState.brushInfo[mState.selectedBrush.id()].strength = strength;
    stateDidChange(false);
}

// Moves the sliders to the remembered values, for instance after they are created. Without a brush
// there is no range to map a size to, so nothing changes.
void BrushTool::syncSliders() {
    if (!mBrush) return;
    const BrushSettings settings = loadedSettings();
    const double a = double(settings.minSize);
    const double b = double(settings.maxSize);
    const double c = mSizeSlider ? mSizeSlider->slider()->value() : 0;
    // Looks under the loaded brush's own id first; the size of the selected brush is used only if
    // that has no entry.
    const auto info = mState.brushInfo.find(mBrush->settingsContainer()->id());
    const double f = info != mState.brushInfo.end() ? double(info->second.size) : double(brushSize());
    // The size the slider stands for now, with the same linear mapping and truncation as
    // setBrushSizeFromSliderValue, so the two can be compared.
    const double shown = std::trunc((b - a) * c + a);
    // A difference of up to 1 can come from truncation and leaves the thumb alone. For a range of
    // 1 to 101 at 0.5 the slider shows 51: a stored 52 changes nothing, while a stored 61 moves it
    // to 60 / 100 = 0.6.
    if (std::abs(shown - f) > 1 && mSizeSlider) {
        const double m = std::max(a, 1.0);
        const double M = std::max(b, 1.0);
        // The divisor is at least 1, so a brush whose smallest and largest sizes are equal doesn't
        // divide by zero.
        mSizeSlider->slider()->setValue(float((f - m) / std::max(M - m, 1.0)));
        mSizeSlider->slider()->layoutIfNeeded();
    }
    if (mStrengthSlider) mStrengthSlider->slider()->setValue(brushStrength());
}

// --- Size and strength -----------------------------------------------------------------------

void BrushTool::setBrushSize(int64_t size) {
    // Sliders and typed values both end up here, so this is where a size is held to the brush's
    // range.
    const auto [lo, hi] = sizeRange();
    storeBrushSize(clampSize(size, lo, hi));
    // Reads the size back through brushSize, so the popover shows the clamped value and not the
    // requested one.
    if (mBrushPreviewPopover) mBrushPreviewPopover->brushSize = brushSize();
    // The flag makes the next shape render take the new size. The shape is drawn again at once
    // only during editing; otherwise the flag waits for the next render.
    if (mAutoShape) mAutoShapeSetupChanged = true;
    if (mAutoShapeEditing) refreshAutoShape();
}

void BrushTool::setBrushSizeFromSliderValue(float x) {
    double lo = MIN_SIZE_WITHOUT_BRUSH;
    double hi = MAX_SIZE_WITHOUT_BRUSH;
    if (mBrush) {
        const BrushSettings settings = loadedSettings();
        lo = double(settings.minSize);
        hi = double(settings.maxSize);
    }
    // Maps 0 to 1 linearly onto the size range: for 1 to 101, a value of 0.25 gives 1 + 100 * 0.25
    // = 26.
    setBrushSize(integerSize(lo + (hi - lo) * double(x), "brush size from the slider"));
}

void BrushTool::setBrushStrength(float strength) {
    // Limits the value before it is stored, so a typed 150 percent, which arrives as 1.5, becomes
    // 1.
    storeBrushStrength(clamp(strength, 0.0f, 1.0f));
    if (mBrushPreviewPopover) mBrushPreviewPopover->brushStrength = brushStrength();
    if (mAutoShape) mAutoShapeSetupChanged = true;
    if (mAutoShapeEditing) refreshAutoShape();
}

// A drag delivers a fraction of the range, whereas a number typed in the popover is the size
// itself, so each has its own setter.
void BrushTool::sizeSliderDidChange(const ContinuousValue<float>& value) {
    trackSliderDrag(mSizeDrag, mSizeSlider, PreviewMode::size, value, true,
                    [this](float x) { setBrushSizeFromSliderValue(x); }, [](BrushTool& tool, float typed) {
                        // Typed input that isn't a finite number is ignored here, because
                        // integerSize's fatal error would be out of place for user input.
                        if (!std::isfinite(typed)) return;
                        const double rounded = std::round(double(typed));
                        // The rounded value must fit int64_t before the cast. A typed 12.6 becomes
                        // 13, and setBrushSize then limits it to the range.
                        if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return;
                        tool.setBrushSize(static_cast<int64_t>(rounded));
                    });
}

// The smudge tool changes its strength without a popover. Typed strengths are percentages, so 40
// is stored as 0.4.
void BrushTool::strengthSliderDidChange(const ContinuousValue<float>& value) {
    trackSliderDrag(mStrengthDrag, mStrengthSlider, PreviewMode::strength, value, mType != ToolType::smudge,
                    [this](float x) { setBrushStrength(x); },
                    [](BrushTool& tool, float percent) { tool.setBrushStrength(percent / 100); });
}

// Shared by both sliders. Each event applies its value at once; the rest decides whether the
// gesture was a drag, which closes the popover at the end, or a short tap on the thumb, which
// leaves it open for typing.
void BrushTool::trackSliderDrag(SliderDrag& drag, const std::shared_ptr<ExpandingSliderToolbarItem>& item,
                                PreviewMode mode, const ContinuousValue<float>& value, bool withPopover,
                                const std::function<void(float)>& set, std::function<void(BrushTool&, float)> typed) {
    const float x = value.currentValue;
    const ContinuousInputState phase = value.state;
    set(x);
    if (began(phase)) {
        drag.movedMoreThanTap = false;
        drag.dateAtBegin = Date::now();
        // Takes the value from before the touch, as the slider may already have moved when the
        // first event arrives. A tap goes back to this value.
        drag.valueAtBegin = item ? item->slider()->valueBeforeDragBegin : x;
    }
    // The value has been set by now, so sliders without a popover still work; they only skip the
    // tap handling.
    if (!withPopover) return;
    // Once set, this stays true until the next drag begins, so moving away and back to the start
    // doesn't count as a tap. Either the distance or the time is enough.
    if (!drag.movedMoreThanTap &&
        (std::abs(drag.valueAtBegin - x) > SLIDER_TAP_MAX_MOVE ||
         Date::now().timeIntervalSince1970 - drag.dateAtBegin.timeIntervalSince1970 > SLIDER_TAP_MAX_DURATION))
        drag.movedMoreThanTap = true;
    if (began(phase)) showBrushPreviewPopover(mode, phase, item, {});
    if (ended(phase)) {
        if (item && item->slider()->dragBeganOnThumb && !drag.movedMoreThanTap) {
            // A tap shouldn't change anything, so the small movement is undone both on the slider
            // and, through set, in the stored value.
            item->slider()->setValue(drag.valueAtBegin);
            item->slider()->layoutIfNeeded();
            set(drag.valueAtBegin);
            if (mBrushPreviewPopover) {
                std::weak_ptr<BrushTool> weak = weak_from_this();
                mBrushPreviewPopover->onValueChanged = [weak, typed = std::move(typed)](float v) {
                    if (const auto self = weak.lock()) typed(*self, v);
                };
                // Called after the callback has been assigned, the same order that
                // showBrushPreviewPopover uses.
                mBrushPreviewPopover->updateTapRecognizer();
            }
        } else if (canvas()) {
            dismissPreviewPopover();
        }
    } else if (!began(phase)) {
        showBrushPreviewPopover(mode, phase, item, {});
    }
}

// --- Preview popover -------------------------------------------------------------------------

void BrushTool::dismissPreviewPopover() {
    // Both pointers are dropped together, so later size or strength changes no longer update a
    // preview that has been closed.
    if (mPreviewPopover) mPreviewPopover->dismiss(false);
    mPreviewPopover.reset();
    mBrushPreviewPopover.reset();
}

void BrushTool::showBrushPreviewPopover(PreviewMode mode, ContinuousInputState phase,
                                        const std::shared_ptr<ui::View>& sourceView,
                                        std::function<void(float)> onValueChanged) {
    Canvas* c = canvas();
    if (!c) return;
    if (began(phase)) {
        auto preview = std::make_shared<BrushPreviewPopover>();
        preview->engine = c->engine();
        // During a stroke the active brush is busy, so the preview gets a second brush made from
        // the same settings. It is kept for later previews and replaced only when the settings id
        // differs.
        if (mBrush && mBrush->duringStroke()) {
            if (!mFallbackPreviewBrush || mFallbackPreviewBrush->settingsContainer()->id() != mBrush->settingsContainer()->id()) {
                const std::shared_ptr<EditorEngine> engine = editor().engine();
                mFallbackPreviewBrush = Brush::make(mBrush->settingsContainer(),
                                                    BrushServices{engine->resourceManager(), engine->preferences(), mBrushManager});
            }
            preview->brush = mFallbackPreviewBrush;
        } else {
            preview->brush = mBrush;
        }
        preview->brushSize = brushSize();
        preview->brushStrength = brushStrength();
        // The absolute value keeps the scale positive when the canvas is mirrored.
        preview->worldToCanvasScale = std::abs(c->worldToCanvas().decompose().scale.x);
        preview->previewMode =
            mode == PreviewMode::size ? BrushPreviewPopover::PreviewMode::size : BrushPreviewPopover::PreviewMode::strength;
        if (onValueChanged) {
            preview->onValueChanged = std::move(onValueChanged);
            preview->updateTapRecognizer();
        }
        // An earlier popover is closed before its pointer is overwritten, since afterwards nothing
        // here could dismiss it.
        if (mPreviewPopover) mPreviewPopover->dismiss(false);
        auto popover = std::make_shared<Popover>(preview);
        popover->options.permittedArrowDirections = {Popover::ArrowDirection::up};
        popover->sourceView = sourceView;
        if (const auto& controller = editor().viewController()) present(*controller, popover, true);
        mPreviewPopover = popover;
        mBrushPreviewPopover = preview;
    }
    if (ended(phase)) dismissPreviewPopover();
}

}  // namespace pemlark
