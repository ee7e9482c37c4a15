// ColorPickerViewController: the panel's parts, its state, its refresh and its closing.
#include "engine/ui/color/ColorPickerViewController.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Threads.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ClassicColorPickerView.hpp"
#include "engine/ui/color/ColorPaletteLibraryView.hpp"
#include "engine/ui/color/ColorPaletteView.hpp"
#include "engine/ui/color/ColorPickerEditing.hpp"
#include "engine/ui/color/ColorPickerLayout.hpp"
#include "engine/ui/color/ColorPickerPalettes.hpp"
#include "engine/ui/color/ColorPickerSlots.hpp"
#include "engine/ui/color/ColorPickerTools.hpp"
#include "engine/ui/color/ColorPickerValuesView.hpp"
#include "engine/ui/color/ColorTypeSelectionView.hpp"
#include "engine/ui/color/GradientEditSlider.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "engine/ui/color/PrimarySecondaryColorsView.hpp"
#include "engine/ui/color/WheelColorPickerView.hpp"
#include "platform/ui/core/Animator.hpp"

#include <algorithm>

namespace pemlark {

namespace {

using PanelTab = ColorPickerViewController::Tab;

// The pick tab has no stored counterpart because it starts the pipette instead of showing a page.
// What is remembered is therefore always a page that the panel can open on.
std::optional<Preferences::ColorPickerTab> rememberedTab(PanelTab tab) {
    switch (tab) {
        case PanelTab::classic: return Preferences::ColorPickerTab::classic;
        case PanelTab::wheel: return Preferences::ColorPickerTab::wheel;
        case PanelTab::values: return Preferences::ColorPickerTab::values;
        case PanelTab::palettes: return Preferences::ColorPickerTab::palettes;
        case PanelTab::pick: return std::nullopt;
    }
    return std::nullopt;
}

PanelTab tabOf(Preferences::ColorPickerTab tab) {
    switch (tab) {
        case Preferences::ColorPickerTab::classic: return PanelTab::classic;
        case Preferences::ColorPickerTab::wheel: return PanelTab::wheel;
        case Preferences::ColorPickerTab::values: return PanelTab::values;
        case Preferences::ColorPickerTab::palettes: return PanelTab::palettes;
    }
    // Reached only for a value outside the enum; the classic page is then shown.
    return PanelTab::classic;
}

// Equal as the panel compares colours: every 8-bit channel alike.
bool sameColor(RGBAColor a, RGBAColor b) {
    return a.rI() == b.rI() && a.gI() == b.gI() && a.bI() == b.bI() && a.aI() == b.aI();
}

// A delegate that is already a proxy is reused, so proxies don't nest. An expired or empty
// delegate still gets a new proxy, so mDelegate starts out non-null even when there is no client
// behind it.
std::shared_ptr<ColorPickerProxy> proxyFor(const std::weak_ptr<ColorPickerDelegate>& delegate) {
    if (const auto held = std::dynamic_pointer_cast<ColorPickerProxy>(delegate.lock())) return held;
    return std::make_shared<ColorPickerProxy>(delegate);
}

}  // namespace

// The helpers are given *this while no shared_ptr owns the panel yet. One that called self() from
// its own constructor would get null, so work that needs an owner has to wait until later, such as
// viewDidLoad.
ColorPickerViewController::ColorPickerViewController(std::weak_ptr<ColorPickerDelegate> delegate,
                                                     std::shared_ptr<ProjectEditContext> editContext,
                                                     std::shared_ptr<ScreensEngine> engine)
    : mDelegate(proxyFor(delegate)), mEditContext(std::move(editContext)), mEngine(std::move(engine)),
      mLayout(std::make_unique<ColorPickerLayout>(*this)), mTabs(std::make_unique<ColorPickerTabs>(*this)),
      mEditing(std::make_shared<ColorPickerEditing>(*this)), mSlots(std::make_shared<ColorPickerSlots>(*this)),
      mPalettes(std::make_shared<ColorPickerPalettes>(*this)) {
    setPreferredContentSize({400, 718});
}

// Defined here and not in the header because destroying the unique_ptr members needs the complete
// types of the layout and tabs helpers.
ColorPickerViewController::~ColorPickerViewController() = default;

// Gives null when no shared_ptr owns the panel, where shared_from_this would throw.
std::shared_ptr<ColorPickerViewController> ColorPickerViewController::self() {
    return std::static_pointer_cast<ColorPickerViewController>(weak_from_this().lock());
}

// Looks at the direct superview only. The result is null while the view isn't loaded or when
// something other than a popover hosts it, and asking does not load the view.
std::shared_ptr<Popover> ColorPickerViewController::hostingPopover() const {
    const std::shared_ptr<ui::View>& root = viewIfLoaded();
    return root ? std::dynamic_pointer_cast<Popover>(root->superview()) : nullptr;
}

Rect ColorPickerViewController::contentRectForNewGradient() {
    return mDelegate ? mDelegate->getContentRectForNewGradient() : Rect{};
}

std::shared_ptr<ui::View> ColorPickerViewController::loadView() {
    auto view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {400, 718}});
    view->setAccessibilityIdentifier("colorPicker");
    view->setBackgroundColor(theme::colors().panelBackground);
    return view;
}

void ColorPickerViewController::viewDidLoad() {
    const std::shared_ptr<ScreensEngine> engine = this->engine();
    setPreferredContentSize({400, 718});
    // Both builds come before currentTabDidChange, which runs refreshViews and so uses the
    // layout's views and the tabs.
    mLayout->build();
    mTabs->build(*view());

    if (engine) {
        // tabOf never yields pick, so opening the panel can't start the pipette.
        if (const auto preferences = engine->preferences()) mCurrentTab = tabOf(preferences->colorPickerTab());
        currentTabDidChange();
    }

    // Opens on the secondary slot when the primary shows nothing and the secondary does. A primary
    // with alpha 0 beside an opaque red secondary selects the secondary. A primary with alpha 0.5,
    // a gradient primary, or a secondary with alpha exactly 0 leaves the selection as it was.
    if (mDelegate && mDelegate->colorPickerShouldSelectInitialColorSlotBasedOnTransparency()) {
        const std::optional<ColorInfo> secondary = mDelegate->getSecondaryColor();
        const ColorInfo primary = mDelegate->getPrimaryColor();
        const bool primaryIsGradient = primary.gradient && !primary.rgba;
        const bool primaryVisible = primary.rgba && primary.rgba->aI() > 0;
        const bool secondaryClear = secondary && secondary->rgba && secondary->rgba->a == 0;
        if (secondary && !primaryIsGradient && !primaryVisible && !secondaryClear)
            mSelectedColorSlot = SelectedColorSlot::secondary;
    }
    mPipetteWasEnteredViaColorPicker = false;
    // Needed although currentTabDidChange has already refreshed, because the slot may have changed
    // since then.
    refreshViews(true);
}

// Expects mCurrentTab to be set already. A page is stored in the preferences and shown; pick is
// treated as an action that ends on a page again.
void ColorPickerViewController::currentTabDidChange() {
    const std::shared_ptr<ScreensEngine> engine = this->engine();
    const std::shared_ptr<Preferences> preferences = engine ? engine->preferences() : nullptr;
    if (mCurrentTab != Tab::pick) {
        if (preferences)
            if (const auto remembered = rememberedTab(mCurrentTab)) preferences->setColorPickerTab(*remembered);
        refreshViews(true);
        return;
    }
    if (!colorpickertools::activatePipette(*this)) {
        refreshViews(true);
        return;
    }
    mPipetteWasEnteredViaColorPicker = true;
    // Pick was never stored, so the preferences still name the page shown before it. Going from
    // wheel to pick starts the pipette and lands back on wheel. Without preferences the classic
    // page is used.
    mCurrentTab = preferences ? tabOf(preferences->colorPickerTab()) : Tab::classic;
    refreshViews(true);
}

void ColorPickerViewController::selectSlot(SelectedColorSlot slot) {
    if (slot == mSelectedColorSlot) return;
    mSelectedColorSlot = slot;
    // The working colour belongs to the slot being left. Emptying it makes refreshViews read the
    // new slot's colour, even where the two match in eight bits but differ in the HSV kept.
    // Selecting the current slot again returns earlier and so keeps it.
    mEditData.reset();
    refreshViews(false);
}

// Asks the client on every call, so the panel holds no copy that could go stale. Black stands for
// a missing delegate and for a secondary colour the client doesn't have.
ColorInfo ColorPickerViewController::getCurrentColorInfo() {
    const ColorInfo black{RGBAColor::black, std::nullopt};
    if (!mDelegate) return black;
    if (mSelectedColorSlot == SelectedColorSlot::secondary) return mDelegate->getSecondaryColor().value_or(black);
    return mDelegate->getPrimaryColor();
}

void ColorPickerViewController::applyEditColor(ContinuousInputState state) {
    const ColorInfo info = getCurrentColorInfo();
    // The working colour is empty until a first refresh has filled it; black is sent in that case.
    RGBAColor color = mEditData ? mEditData->rgba : RGBAColor::black;
    ColorInfo value;
    if (mSelectedColorType == SelectedColorType::solid || !info.gradient) {
        value.rgba = color;
    } else {
        GradientFill fill = *info.gradient;
        auto& stops = fill.gradient.colors;
        if (stops.empty()) stops.push_back({RGBAColor::black, 0});
        // The number of stops can shrink between edits. With index 4 and two stops left, the last
        // one, index 1, is recoloured, and the clamped index is kept for later edits.
        mSelectedGradientColorIndex = std::clamp<int64_t>(mSelectedGradientColorIndex, 0, int64_t(stops.size()) - 1);
        stops[size_t(mSelectedGradientColorIndex)].color = color;
        value.gradient = std::move(fill);
    }
    sendColor({std::move(value), state});
}

void ColorPickerViewController::sendColor(const ContinuousValue<ColorInfo>& value) {
    if (!mDelegate) return;
    if (mSelectedColorSlot == SelectedColorSlot::secondary) mDelegate->colorPickerDidSelectSecondaryColor(value);
    else mDelegate->colorPickerDidSelectPrimaryColor(value);
    refreshViews(true);
}

// Brings the panel in line with the client: first it decides whether the working colour still
// holds, then it settles the type, then it updates the views and finally the tool. It can be
// called at any time, as it does nothing without a delegate, a loaded view or a valid colour. Pass
// false for palettes to leave the two palette strips as they are.
void ColorPickerViewController::refreshViews(bool palettes) {
    if (!mDelegate || !isViewLoaded()) return;
    const ColorInfo info = getCurrentColorInfo();
    // The code below dereferences rgba whenever there is no gradient, so it relies on this check
    // to rule out a colour with neither.
    if (!info.isValid()) return;
    const bool gradient = info.gradient.has_value();
    // The working colour is kept while the client still holds what the panel sent.
    if ((mSelectedColorType == SelectedColorType::gradient && !gradient) ||
        (mSelectedColorType == SelectedColorType::solid && gradient)) {
        mEditData.reset();
    } else if (mEditData) {
        if (!gradient) {
            // Compared in eight bits, so a tiny float difference in what the client returns does
            // not discard the HSV: 0.5020 and 0.5021 both come to 128. A real change, such as an
            // undo, does discard it.
            if (!sameColor(mEditData->rgba, *info.rgba)) mEditData.reset();
        } else {
            const auto& stops = info.gradient->gradient.colors;
            if (mSelectedGradientColorIndex >= 0 && mSelectedGradientColorIndex < int64_t(stops.size()) &&
                !sameColor(mEditData->rgba, stops[size_t(mSelectedGradientColorIndex)].color))
                mEditData.reset();
        }
    }
    const SelectedColorType type = gradient ? SelectedColorType::gradient : SelectedColorType::solid;
    // A solid colour has no gradient for the tool to edit. The reverse case, a gradient without
    // its tool, is handled near the end.
    if (type == SelectedColorType::solid && colorpickertools::selectedToolIs(*this, ToolType::gradient))
        colorpickertools::deactivateGradientTool(*this);
    mSelectedColorType = type;
    // Reads the client's colour again only if the checks above emptied the working one. From here
    // on it is set, and its HSV is derived from the RGB, so a grey starts without the hue it may
    // once have had.
    if (!mEditData) {
        RGBAColor color = RGBAColor::black;
        if (!gradient) {
            color = *info.rgba;
        } else {
            const auto& stops = info.gradient->gradient.colors;
            // A gradient without stops shows one opaque black stop at 0.
            mSelectedGradientColorIndex =
                stops.empty() ? 0 : std::clamp<int64_t>(mSelectedGradientColorIndex, 0, int64_t(stops.size()) - 1);
            if (!stops.empty()) color = stops[size_t(mSelectedGradientColorIndex)].color;
        }
        mEditData = ColorEditData{color.rgb.toHSV(), color};
    }

    ColorPickerLayout& views = *mLayout;
    if (const auto swatches = views.primarySecondaryColorsView()) swatches->refresh();
    if (const auto selector = views.colorTypeSelectionView()) {
        selector->setHidden(!mDelegate->colorPickerCanSelectGradient());
        selector->refreshSelection();
    }
    const ColorInfo again = getCurrentColorInfo();
    if (again.gradient && !again.rgba)
        if (const auto stops = views.gradientSlider()) stops->layoutHandles();

    views.showTab(gradient);
    // Tested after showTab has run for the current tab and colour type. A hidden slider is
    // skipped, and a later refresh that finds it visible sets it.
    if (const auto opacity = views.opacitySlider(); opacity && !opacity->isHidden()) {
        opacity->setValue(mEditData ? mEditData->rgba.a : 1);
        opacity->setNeedsLayout();
        const RGBColor rgb = mEditData ? mEditData->rgba.rgb : RGBColor(0, 0, 0);
        // The track runs from clear to the colour at full alpha, so it looks the same wherever the
        // thumb stands.
        opacity->setGradient(GradientSlider::Gradient::between(RGBAColor::clear, RGBAColor(rgb, 1)));
    }
    views.arrange();

    // Only the page on show is updated. The others may be out of date until their tab is chosen,
    // when currentTabDidChange refreshes again.
    switch (mCurrentTab) {
        case Tab::classic:
            if (const auto v = views.classicColorPickerView()) v->updateFromCurrentColor();
            break;
        case Tab::wheel:
            if (const auto v = views.wheelColorPickerView()) v->updateFromCurrentColor();
            break;
        case Tab::values:
            if (const auto v = views.valueSlidersView()) v->refresh();
            break;
        case Tab::palettes:
            if (const auto v = views.colorPaletteLibraryView()) v->reloadData();
            break;
        case Tab::pick: break;
    }
    mTabs->refresh();
    views.fitSize();
    if (palettes) {
        if (const auto v = views.recentPaletteView()) v->refresh();
        if (const auto v = views.currentPaletteView()) v->refresh();
    }
    // The pipette is left selected, since switching tools here would cut off picking a colour for
    // a gradient stop.
    if (mSelectedColorType == SelectedColorType::gradient &&
        !colorpickertools::selectedToolIs(*this, ToolType::gradient) &&
        !colorpickertools::selectedToolIs(*this, ToolType::pipette))
        colorpickertools::activateGradientTool(*this);
    // Comes last because the views let through depend on the selected tool, which the lines above
    // may have changed.
    colorpickertools::updatePopoverPassthroughViews(*this);
}

void ColorPickerViewController::switchToFloatingPanel() {
    mIsFloatingPanel = true;
    // Set before the refresh, in which the values page reads the flag to choose its arrangement.
    if (const auto values = mLayout->valueSlidersView()) values->floatingPanelMode = true;
    refreshViews(true);
}

void ColorPickerViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // The first layout gets its refresh at once, while later ones go through the size check below.
    if (!mDidPerformInitialLayout) {
        mDidPerformInitialLayout = true;
        refreshViews(true);
    }
    std::weak_ptr<ColorPickerViewController> weak = self();
    // Put off to the main queue so that the refresh runs after this layout pass and not inside it.
    // The panel may be gone by then, hence the weak pointer and the check that its view is loaded.
    Threads::async(Threads::main(), [weak] {
        const auto p = weak.lock();
        if (!p || !p->isViewLoaded()) return;
        const graphics::Size size = p->view()->bounds().size;
        // Stops a loop: refreshViews arranges the views, which can cause another layout and so
        // another of these blocks. The size is stored before the refresh, so a block that finds it
        // unchanged ends there.
        if (p->mPreviousBoundsSize && *p->mPreviousBoundsSize == size) return;
        p->mPreviousBoundsSize = size;
        ui::Animator::performWithoutAnimation([&] { p->refreshViews(true); });
    });
}

void ColorPickerViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    const std::shared_ptr<ScreensEngine> engine = this->engine();
    if (const auto resources = engine ? engine->resourceManager() : nullptr) {
        // The colour is read and added to the recent colours before the tool is restored, so the
        // entry is what the panel showed as it closed. Edits made while it was open add nothing
        // here; just this final colour is recorded.
        const ColorInfo info = getCurrentColorInfo();
        const ColorPaletteColor color(info.rgba, info.gradient ? std::optional<Gradient>(info.gradient->gradient)
                                                               : std::nullopt);
        if (const auto recent = std::dynamic_pointer_cast<ColorPalette>(resources->findCapturedResource(ColorPaletteManager::recentColorsHandle().id())))
            recent->insertAtFront(color);
    }
    colorpickertools::restorePreviousTool(*this);
}

}  // namespace pemlark
