// ColorPickerViewController: the panel's views, its tabs and its refresh.
#include "engine/ui/color/ColorPickerViewController.hpp"

#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/Threads.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/tools/pipette/PipetteTool.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ClassicColorPickerView.hpp"
#include "engine/ui/color/ColorPaletteLibraryView.hpp"
#include "engine/ui/color/ColorPickerValuesView.hpp"
#include "engine/ui/color/ColorTypeSelectionView.hpp"
#include "engine/ui/color/GradientEditSlider.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "engine/ui/color/WheelColorPickerView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// The picker's header: the swatches and the colour type's selector (its top, and its right end
// beside the palettes' add button).
constexpr double PICKER_SWATCHES_WIDTH = 113;
constexpr double PICKER_TYPE_WIDTH = 110;
constexpr double PICKER_TYPE_TOP = 15;
constexpr double PICKER_FLOATING_TYPE_TOP = 22;
constexpr double PICKER_PALETTES_TYPE_RIGHT = 70;
constexpr double PICKER_ADD_TOP = 5;
constexpr double PICKER_FLOATING_ADD_RIGHT = 34;
// The tab's content between the header and the tab bar.
constexpr double PICKER_CONTENT_TOP = 44;
constexpr double PICKER_STACK_TOP = 64;
constexpr double PICKER_CONTENT_BOTTOM = 57;
// Each tab's height and the least it shrinks to.
constexpr double PICKER_CLASSIC_HEIGHT = 362;
constexpr double PICKER_CLASSIC_MIN_HEIGHT = 276;
constexpr double PICKER_WHEEL_HEIGHT = 354;
constexpr double PICKER_WHEEL_MIN_HEIGHT = 252;
constexpr double PICKER_VALUES_HEIGHT = 399;
constexpr double PICKER_VALUES_MIN_HEIGHT = 358;
constexpr double PICKER_LIBRARY_MIN_HEIGHT = 500;
// The gradient's stops and the opacity slider; the recent colours and the current palette.
constexpr double PICKER_SLIDER_HEIGHT = 26;
constexpr double PICKER_RECENT_HEIGHT = 71;
constexpr double PICKER_PALETTE_HEIGHT = 148;

using Tab = ColorPickerViewController::Tab;

const Icon& tabIcon(Tab tab) {
    switch (tab) {
        case Tab::classic: return Icon::color_picker_classic;
        case Tab::wheel: return Icon::color_picker_wheel;
        case Tab::values: return Icon::color_picker_values;
        case Tab::pick: return Icon::color_picker_pipette;
        case Tab::palettes: return Icon::color_picker_palettes;
    }
    return Icon::color_picker_classic;
}

std::optional<Preferences::ColorPickerTab> rememberedTab(Tab tab) {
    switch (tab) {
        case Tab::classic: return Preferences::ColorPickerTab::classic;
        case Tab::wheel: return Preferences::ColorPickerTab::wheel;
        case Tab::values: return Preferences::ColorPickerTab::values;
        case Tab::palettes: return Preferences::ColorPickerTab::palettes;
        case Tab::pick: return std::nullopt;
    }
    return std::nullopt;
}

Tab tabOf(Preferences::ColorPickerTab tab) {
    switch (tab) {
        case Preferences::ColorPickerTab::classic: return Tab::classic;
        case Preferences::ColorPickerTab::wheel: return Tab::wheel;
        case Preferences::ColorPickerTab::values: return Tab::values;
        case Preferences::ColorPickerTab::palettes: return Tab::palettes;
    }
    return Tab::classic;
}

// Equal as the panel compares colours: every 8-bit channel alike.
bool sameColor(RGBAColor a, RGBAColor b) {
    return a.rI() == b.rI() && a.gI() == b.gI() && a.bI() == b.bI() && a.aI() == b.aI();
}

// Stack children are shown and hidden until they read back as asked.
void setShown(const std::shared_ptr<ui::View>& view, bool shown) {
    if (!view) return;
    for (int i = 0; i < 3 && view->isHidden() == shown; ++i) view->setHidden(!shown);
}

// Holds the wheel square at its top centre, 14 points shorter than itself (a view's width cannot
// be tied to its own height by a constraint here).
class WheelContainerView final : public ui::View {
public:
    void layoutSubviews() override {
        ui::View::layoutSubviews();
        const graphics::Rect b = bounds();
        const double side = std::max(0.0, std::min(b.height() - 14, b.width()));
        for (const auto& wheel : subviews()) wheel->setFrame({{(b.width() - side) / 2, 0}, {side, side}});
    }
};

std::shared_ptr<ColorPickerProxy> proxyFor(const std::weak_ptr<ColorPickerDelegate>& delegate) {
    if (const auto held = std::dynamic_pointer_cast<ColorPickerProxy>(delegate.lock())) return held;
    return std::make_shared<ColorPickerProxy>(delegate);
}

}  // namespace

std::string_view ColorPickerViewController::rawValue(Tab tab) {
    switch (tab) {
        case Tab::classic: return "color_picker.classic";
        case Tab::wheel: return "color_picker.wheel";
        case Tab::values: return "color_picker.values";
        case Tab::pick: return "color_picker.pick";
        case Tab::palettes: return "color_picker.palettes";
    }
    return "color_picker.classic";
}

std::optional<Tab> ColorPickerViewController::tabFromRaw(std::string_view raw) {
    for (const Tab tab : ALL_TABS)
        if (rawValue(tab) == raw) return tab;
    return std::nullopt;
}

ColorPickerViewController::ColorPickerViewController(std::weak_ptr<ColorPickerDelegate> delegate,
                                                     std::shared_ptr<ProjectEditContext> editContext,
                                                     std::shared_ptr<ScreensEngine> engine)
    : mDelegate(proxyFor(delegate)), mEditContext(std::move(editContext)), mEngine(std::move(engine)) {
    setPreferredContentSize({400, 718});
}

ColorPickerViewController::~ColorPickerViewController() = default;

std::shared_ptr<ScreensEngine> ColorPickerViewController::screensEngine() const {
    return mEngine.lock();
}

std::shared_ptr<EditHistory> ColorPickerViewController::history() const {
    return mEditContext && mEditContext->history ? mEditContext->history->editHistory() : nullptr;
}

std::shared_ptr<Popover> ColorPickerViewController::hostingPopover() const {
    const std::shared_ptr<ui::View>& root = viewIfLoaded();
    return root ? std::dynamic_pointer_cast<Popover>(root->superview()) : nullptr;
}

bool ColorPickerViewController::selectedToolIs(ToolType type) const {
    const auto e = editor.lock();
    return e && e->selectedTool() == type;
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
    const std::shared_ptr<ui::View>& root = view();
    const auto self = std::static_pointer_cast<ColorPickerViewController>(shared_from_this());
    const std::weak_ptr<ColorPickerViewController> weak = self;
    const auto safe = root->safeAreaLayoutGuide();
    const std::shared_ptr<EditHistory> edits = history();
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    setPreferredContentSize({400, 718});

    auto swatches = PrimarySecondaryColorsView::make(graphics::Rect{{0, 0}, {113, 30}});
    swatches->delegate = self;
    root->addSubview(swatches);
    ui::LayoutConstraint::activate({swatches->topAnchor().constraint(safe->topAnchor(), theme::PANEL_INSET),
                                    swatches->leftAnchor().constraint(safe->leftAnchor(), theme::PANEL_INSET),
                                    swatches->widthAnchor().constraintEqualToConstant(PICKER_SWATCHES_WIDTH),
                                    swatches->heightAnchor().constraintEqualToConstant(theme::SMALL_BUTTON_SIZE)});
    mSwatches = swatches;

    auto typeSelection = ColorTypeSelectionView::make(graphics::Rect{{0, 0}, {110, 30}});
    typeSelection->colorPicker = self;
    typeSelection->setAccessibilityIdentifier("colorPicker/type");
    root->addSubview(typeSelection);
    ui::LayoutConstraint::activate({typeSelection->widthAnchor().constraintEqualToConstant(PICKER_TYPE_WIDTH),
                                    typeSelection->heightAnchor().constraintEqualToConstant(theme::SMALL_BUTTON_SIZE)});
    mTypeSelectionRight = typeSelection->rightAnchor().constraint(safe->rightAnchor(), -theme::PANEL_INSET);
    mDefaultPanelConstraints = {mTypeSelectionRight,
                                typeSelection->topAnchor().constraint(safe->topAnchor(), PICKER_TYPE_TOP)};
    mFloatingPanelConstraints = {typeSelection->centerXAnchor().constraint(safe->centerXAnchor()),
                                 typeSelection->topAnchor().constraint(safe->topAnchor(), PICKER_FLOATING_TYPE_TOP)};
    mTypeSelection = typeSelection;

    auto clip = std::make_shared<ui::View>();
    clip->setClipsToBounds(true);
    root->addSubview(clip);
    ui::LayoutConstraint::activate({clip->leftAnchor().constraint(safe->leftAnchor()),
                                    clip->rightAnchor().constraint(safe->rightAnchor()),
                                    clip->topAnchor().constraint(safe->topAnchor(), PICKER_CONTENT_TOP),
                                    clip->bottomAnchor().constraint(safe->bottomAnchor(), -PICKER_CONTENT_BOTTOM)});

    auto stack = std::make_shared<ui::StackView>();
    stack->setAxis(ui::LayoutAxis::vertical);
    stack->setAlignment(ui::StackViewAlignment::fill);
    stack->setDistribution(ui::StackViewDistribution::equalSpacing);
    stack->setLayoutMarginsRelativeArrangement(false);
    clip->addSubview(stack);
    ui::LayoutConstraint::activate({stack->leftAnchor().constraint(safe->leftAnchor(), theme::PANEL_INSET),
                                    stack->rightAnchor().constraint(safe->rightAnchor(), -theme::PANEL_INSET),
                                    stack->topAnchor().constraint(safe->topAnchor(), PICKER_STACK_TOP),
                                    stack->bottomAnchor().constraint(safe->bottomAnchor(), -PICKER_CONTENT_BOTTOM)});
    mStack = stack;
    const auto height = [](const std::shared_ptr<ui::View>& v, double h, float priority = ui::LayoutPriority::required) {
        auto c = v->heightAnchor().constraintEqualToConstant(h);
        c->setPriority(priority);
        c->setActive(true);
    };

    auto stops = GradientEditSlider::make(edits, {});
    stops->setAccessibilityIdentifier("colorPicker/gradientStops");
    stops->getValue = [weak] {
        const auto p = weak.lock();
        if (!p) return Gradient{};
        const ColorInfo info = p->getCurrentColorInfo();
        return info.gradient && !info.rgba ? info.gradient->gradient : Gradient{};
    };
    stops->onValueChanged = [weak](const ContinuousValue<Gradient>& value) {
        const auto p = weak.lock();
        if (!p || !p->mDelegate) return;
        const ColorInfo info = p->getCurrentColorInfo();
        if (!info.gradient || info.rgba || !p->mDelegate->colorPickerCanSelectGradient()) return;
        GradientFill fill = *info.gradient;
        fill.gradient = value.currentValue;
        p->sendColor({ColorInfo{std::nullopt, fill}, value.state});
    };
    stops->getSelectedColorIndex = [weak] {
        const auto p = weak.lock();
        return p ? p->mSelectedGradientColorIndex : int64_t(0);
    };
    stops->onSelectedColorIndexChanged = [weak](int64_t index) {
        const auto p = weak.lock();
        if (!p) return;
        p->mSelectedGradientColorIndex = index;
        p->mEditData.reset();
        p->refreshViews(true);
    };
    stops->viewController = self;
    stack->addArrangedSubview(stops);
    height(stops, PICKER_SLIDER_HEIGHT);
    mGradientSlider = stops;

    auto classic = ClassicColorPickerView::make(graphics::Rect{{10, 52}, {380, 362}}, edits);
    classic->engine = engine;
    classic->delegate = self;
    stack->addArrangedSubview(classic);
    height(classic, PICKER_CLASSIC_HEIGHT, ui::LayoutPriority::defaultHigh);
    classic->heightAnchor().constraintGreaterThanOrEqualToConstant(PICKER_CLASSIC_MIN_HEIGHT)->setActive(true);
    mClassic = classic;

    auto wheelContainer = std::make_shared<WheelContainerView>();
    stack->addArrangedSubview(wheelContainer);
    height(wheelContainer, PICKER_WHEEL_HEIGHT, ui::LayoutPriority::defaultHigh);
    const ui::LayoutDimension wheelHeight = wheelContainer->heightAnchor();
    ui::LayoutConstraint::activate({wheelHeight.constraintGreaterThanOrEqualToConstant(PICKER_WHEEL_MIN_HEIGHT),
                                    wheelHeight.constraintLessThanOrEqualToConstant(PICKER_WHEEL_HEIGHT),
                                    wheelHeight.constraintLessThanOrEqual(root->widthAnchor())});
    auto wheel = WheelColorPickerView::make(graphics::Rect{{30, 73}, {340, 340}}, edits);
    wheel->engine = engine;
    wheel->delegate = self;
    wheelContainer->addSubview(wheel);
    mWheelContainer = wheelContainer;
    mWheel = wheel;

    auto values = ColorPickerValuesView::make(edits);
    values->delegate = self;
    stack->addArrangedSubview(values);
    height(values, PICKER_VALUES_HEIGHT, ui::LayoutPriority::defaultHigh);
    ui::LayoutConstraint::activate(
        {values->heightAnchor().constraintGreaterThanOrEqualToConstant(PICKER_VALUES_MIN_HEIGHT),
         values->heightAnchor().constraintLessThanOrEqualToConstant(PICKER_VALUES_HEIGHT)});
    mValues = values;

    auto opacity = GradientSlider::make();
    if (edits) opacity->connect(edits);
    opacity->onValueChanged = [weak](const ContinuousValue<float>& value) {
        if (const auto p = weak.lock()) p->opacityChanged(value.currentValue, value.state);
    };
    opacity->setAccessibilityIdentifier("colorPicker/opacity");
    opacity->setHidden(true);
    stack->addArrangedSubview(opacity);
    height(opacity, PICKER_SLIDER_HEIGHT);
    mOpacity = opacity;

    auto recent = ColorPaletteView::make(graphics::Rect{{10, 400}, {380, 71}});
    recent->delegate = self;
    recent->allowUserModification = false;
    recent->setAccessibilityIdentifier("colorPicker/recentColors");
    stack->addArrangedSubview(recent);
    height(recent, PICKER_RECENT_HEIGHT);
    stack->setCustomSpacing(12, *recent);
    mRecent = recent;

    auto current = ColorPaletteView::make(graphics::Rect{{10, 483}, {380, 148}});
    current->delegate = self;
    current->setAccessibilityIdentifier("colorPicker/currentPalette");
    stack->addArrangedSubview(current);
    height(current, PICKER_PALETTE_HEIGHT);
    mCurrentPalette = current;

    auto library = ColorPaletteLibraryView::make(graphics::Rect{{0, 0}, {380, 500}});
    library->viewController = self;
    library->insertionColorSource = self;
    library->engine = engine;
    library->delegate = self;
    library->setAccessibilityIdentifier("colorPicker/paletteLibrary");
    stack->addArrangedSubview(library);
    library->heightAnchor().constraintGreaterThanOrEqualToConstant(PICKER_LIBRARY_MIN_HEIGHT)->setActive(true);
    mLibrary = library;

    auto add = Button::make(ui::ButtonType::system);
    add->setImage(Icon::general_add.image());
    add->setTintColor(theme::colors().foreground.withAlphaComponent(0.9));
    add->setAccessibilityIdentifier("colorPicker/addPalette");
    add->onPress = [weak] {
        if (const auto p = weak.lock()) p->addPalette();
    };
    root->addSubview(add);
    auto addRight = add->rightAnchor().constraint(root->rightAnchor(), -theme::PANEL_INSET);
    ui::LayoutConstraint::activate({add->widthAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
                                    add->heightAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
                                    add->topAnchor().constraint(root->topAnchor(), PICKER_ADD_TOP), addRight});
    mAddPalette = add;
    mAddPaletteRight = addRight;

    const graphics::Size size = preferredContentSize();
    auto bar = std::make_shared<ui::StackView>();
    bar->setFrame(graphics::Rect{{0, size.height - 50}, {size.width, 50}});
    bar->setDistribution(ui::StackViewDistribution::fillEqually);
    root->addSubview(bar);
    bar->leftAnchor().constraint(root->leftAnchor())->setActive(true);
    bar->rightAnchor().constraint(root->rightAnchor())->setActive(true);
    bar->bottomAnchor().constraint(root->bottomAnchor())->setActive(true);
    bar->heightAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE)->setActive(true);
    mTabButtons.clear();
    for (const Tab tab : ALL_TABS) {
        auto button = TabButton::make({});
        button->button()->setImage(tabIcon(tab).image());
        button->label()->setText(localized(rawValue(tab)));
        button->setTintColor(theme::colors().foreground.withAlphaComponent(0.5));
        button->tab = int64_t(tab);
        button->colorPicker = self;
        button->setAccessibilityIdentifier(std::string("colorPicker/tab/") + std::string(rawValue(tab).substr(13)));
        if (tab == Tab::pick && !pipetteTabEnabled) {
            button->setUserInteractionEnabled(false);
            button->setAlpha(0.3);
        }
        bar->addArrangedSubview(button);
        mTabButtons.push_back(button);
    }

    if (engine) {
        if (const auto preferences = engine->preferences()) mCurrentTab = tabOf(preferences->colorPickerTab());
        currentTabDidChange();
    }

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
    refreshViews(true);
}

void ColorPickerViewController::currentTabDidChange() {
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    const std::shared_ptr<Preferences> preferences = engine ? engine->preferences() : nullptr;
    if (mCurrentTab != Tab::pick) {
        if (preferences)
            if (const auto remembered = rememberedTab(mCurrentTab)) preferences->setColorPickerTab(*remembered);
        refreshViews(true);
        return;
    }
    const auto e = editor.lock();
    if (!e) {
        refreshViews(true);
        return;
    }
    if (e->selectedTool() == ToolType::gradient) deactivateGradientTool();
    if (const auto popover = hostingPopover()) popover->options.consumesTapForDismiss = false;
    // Linked first: the pipette applies the colour under its start point as it starts.
    if (const auto pipette = std::dynamic_pointer_cast<PipetteTool>(e->getTool(ToolType::pipette)))
        pipette->colorPicker = std::static_pointer_cast<ColorPickerViewController>(shared_from_this());
    e->setSelectedTool(ToolType::pipette);
    mPipetteWasEnteredViaColorPicker = true;
    mCurrentTab = preferences ? tabOf(preferences->colorPickerTab()) : Tab::classic;
    refreshViews(true);
}

ColorInfo ColorPickerViewController::getCurrentColorInfo() {
    const ColorInfo black{RGBAColor::black, std::nullopt};
    if (!mDelegate) return black;
    if (mSelectedColorSlot == SelectedColorSlot::secondary) return mDelegate->getSecondaryColor().value_or(black);
    return mDelegate->getPrimaryColor();
}

void ColorPickerViewController::setColorType(SelectedColorType type) {
    if (type == SelectedColorType::solid && selectedToolIs(ToolType::gradient)) deactivateGradientTool();
    mSelectedColorType = type;
}

void ColorPickerViewController::refreshViews(bool palettes) {
    if (!mDelegate || !isViewLoaded()) return;
    const ColorInfo info = getCurrentColorInfo();
    if (!info.isValid()) return;
    const bool gradient = info.gradient.has_value();
    // The working colour is kept while the client still holds what the panel sent.
    if ((mSelectedColorType == SelectedColorType::gradient && !gradient) ||
        (mSelectedColorType == SelectedColorType::solid && gradient)) {
        mEditData.reset();
    } else if (mEditData) {
        if (!gradient) {
            if (!sameColor(mEditData->rgba, *info.rgba)) mEditData.reset();
        } else {
            const auto& stops = info.gradient->gradient.colors;
            if (mSelectedGradientColorIndex >= 0 && mSelectedGradientColorIndex < int64_t(stops.size()) &&
                !sameColor(mEditData->rgba, stops[size_t(mSelectedGradientColorIndex)].color))
                mEditData.reset();
        }
    }
    setColorType(gradient ? SelectedColorType::gradient : SelectedColorType::solid);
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

    if (const auto swatches = mSwatches.lock()) swatches->refresh();
    if (const auto selector = mTypeSelection.lock()) {
        selector->setHidden(!mDelegate->colorPickerCanSelectGradient());
        selector->refreshSelection();
    }
    const ColorInfo again = getCurrentColorInfo();
    if (again.gradient && !again.rgba)
        if (const auto stops = mGradientSlider.lock()) stops->layoutHandles();

    refreshVisibility(gradient);
    if (const auto opacity = mOpacity.lock(); opacity && !opacity->isHidden()) {
        opacity->setValue(mEditData ? mEditData->rgba.a : 1);
        opacity->setNeedsLayout();
        const RGBColor rgb = mEditData ? mEditData->rgba.rgb : RGBColor(0, 0, 0);
        opacity->setGradient(GradientSlider::Gradient::between(RGBAColor::clear, RGBAColor(rgb, 1)));
    }
    refreshArrangement();

    switch (mCurrentTab) {
        case Tab::classic:
            if (const auto v = mClassic.lock()) v->updateFromCurrentColor();
            break;
        case Tab::wheel:
            if (const auto v = mWheel.lock()) v->updateFromCurrentColor();
            break;
        case Tab::values:
            if (const auto v = mValues.lock()) v->refresh();
            break;
        case Tab::palettes:
            if (const auto v = mLibrary.lock()) v->reloadData();
            break;
        case Tab::pick: break;
    }
    for (const auto& button : mTabButtons) {
        const bool selected = button->tab && Tab(*button->tab) == mCurrentTab;
        button->setTintColor(theme::colors().foreground.withAlphaComponent(selected ? 0.9 : 0.5));
        button->label()->setHidden(mIsFloatingPanel);
        button->buttonHeightConstraint()->setConstant(mIsFloatingPanel ? theme::TOOLBAR_BUTTON_SIZE
                                                                        : theme::SMALL_BUTTON_SIZE);
    }
    refreshSize();
    if (palettes) {
        if (const auto v = mRecent.lock()) v->refresh();
        if (const auto v = mCurrentPalette.lock()) v->refresh();
    }
    if (mSelectedColorType == SelectedColorType::gradient && !selectedToolIs(ToolType::gradient) &&
        !selectedToolIs(ToolType::pipette))
        activateGradientTool();
    updatePopoverPassthroughViews();
}

void ColorPickerViewController::refreshVisibility(bool gradient) {
    const bool palettesTab = mCurrentTab == Tab::palettes;
    setShown(mGradientSlider.lock(), gradient && !palettesTab);
    setShown(mClassic.lock(), mCurrentTab == Tab::classic);
    setShown(mWheelContainer.lock(), mCurrentTab == Tab::wheel);
    setShown(mValues.lock(), mCurrentTab == Tab::values);
    setShown(mRecent.lock(), mCurrentTab == Tab::classic || mCurrentTab == Tab::wheel);
    setShown(mOpacity.lock(), mDelegate->colorPickerCanSelectTransparency() && !palettesTab);
    setShown(mCurrentPalette.lock(), !palettesTab);
    setShown(mLibrary.lock(), palettesTab);
    setShown(mAddPalette.lock(), palettesTab);
}

void ColorPickerViewController::refreshArrangement() {
    const auto addRight = mAddPaletteRight.lock();
    if (mIsFloatingPanel) {
        ui::LayoutConstraint::deactivate(mDefaultPanelConstraints);
        ui::LayoutConstraint::activate(mFloatingPanelConstraints);
        if (addRight) addRight->setConstant(-PICKER_FLOATING_ADD_RIGHT);
        return;
    }
    ui::LayoutConstraint::deactivate(mFloatingPanelConstraints);
    ui::LayoutConstraint::activate(mDefaultPanelConstraints);
    if (mTypeSelectionRight)
        mTypeSelectionRight->setConstant(mCurrentTab == Tab::palettes ? -PICKER_PALETTES_TYPE_RIGHT
                                                                      : -theme::PANEL_INSET);
    if (addRight) addRight->setConstant(-theme::PANEL_INSET);
}

void ColorPickerViewController::refreshSize() {
    const std::shared_ptr<ui::View>& root = view();
    const double h = root->bounds().height();
    bool fillsWindow = false;
    if (const auto window = root->window()) {
        const graphics::Rect frame = root->convertToView(root->bounds(), window.get());
        const graphics::Rect w = window->bounds();
        const double gap = std::max({std::max(0.0, frame.minX() - w.minX()), std::max(0.0, frame.minY() - w.minY()),
                                     std::max(0.0, w.maxX() - frame.maxX()), std::max(0.0, w.maxY() - frame.maxY())});
        fillsWindow = gap < 20;
    }
    const bool compact = fillsWindow || h < COMPACT_HEIGHT_LIMIT;
    if (compact || mIsFloatingPanel) {
        setPreferredContentSize(mIsFloatingPanel ? graphics::Size{300, 400} : graphics::Size{400, 498});
        setShown(mRecent.lock(), false);
        setShown(mCurrentPalette.lock(), false);
    }
}

void ColorPickerViewController::switchToFloatingPanel() {
    mIsFloatingPanel = true;
    if (const auto values = mValues.lock()) values->floatingPanelMode = true;
    refreshViews(true);
}

void ColorPickerViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (!mDidPerformInitialLayout) {
        mDidPerformInitialLayout = true;
        refreshViews(true);
    }
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    Threads::async(Threads::main(), [weak] {
        const auto p = std::static_pointer_cast<ColorPickerViewController>(weak.lock());
        if (!p || !p->isViewLoaded()) return;
        const graphics::Size size = p->view()->bounds().size;
        if (p->mPreviousBoundsSize && *p->mPreviousBoundsSize == size) return;
        p->mPreviousBoundsSize = size;
        ui::Animator::performWithoutAnimation([&] { p->refreshViews(true); });
    });
}

}  // namespace pemlark
