/*
 * Builds the colour panel's whole view tree in one pass and afterwards only shows, hides and moves
 * what it built. The rows of all tabs share one vertical stack, and each row reports to the
 * panel's part that handles it. The view tree keeps the views alive while the layout holds them
 * weakly, so the later steps put up with a view that is gone. After a tab change, showTab picks
 * the rows, arrange reads the tab again to place the selector, and fitSize may then drop the
 * palette strips. fitSize only hides, so it has to run after showTab, which would bring the strips
 * back.
 */
#include "engine/ui/color/ColorPickerLayout.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ClassicColorPickerView.hpp"
#include "engine/ui/color/ColorPaletteLibraryView.hpp"
#include "engine/ui/color/ColorPaletteView.hpp"
#include "engine/ui/color/ColorPickerEditing.hpp"
#include "engine/ui/color/ColorPickerPalettes.hpp"
#include "engine/ui/color/ColorPickerSlots.hpp"
#include "engine/ui/color/ColorPickerValuesView.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/color/ColorTypeSelectionView.hpp"
#include "engine/ui/color/GradientEditSlider.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "engine/ui/color/PrimarySecondaryColorsView.hpp"
#include "engine/ui/color/WheelColorPickerView.hpp"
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
// Takes the place of the panel inset on the palettes tab, where the add button occupies the right
// end.
constexpr double PICKER_PALETTES_TYPE_RIGHT = 70;
constexpr double PICKER_ADD_TOP = 5;
constexpr double PICKER_FLOATING_ADD_RIGHT = 34;
// The tab's content between the header and the tab bar.
constexpr double PICKER_CONTENT_TOP = 44;
// Twenty points below the clip's top at 44, so a row can draw a little above its own bounds
// without being cut off.
constexpr double PICKER_STACK_TOP = 64;
// Shared by the clip and the stack, so both end on the same line whenever the rows fit.
constexpr double PICKER_CONTENT_BOTTOM = 57;
// Each tab's height and the least it shrinks to.
constexpr double PICKER_CLASSIC_HEIGHT = 362;
constexpr double PICKER_CLASSIC_MIN_HEIGHT = 276;
constexpr double PICKER_WHEEL_HEIGHT = 354;
constexpr double PICKER_WHEEL_MIN_HEIGHT = 252;
constexpr double PICKER_VALUES_HEIGHT = 399;
constexpr double PICKER_VALUES_MIN_HEIGHT = 358;
// The library has no wished height as the pickers have, only this least one, so it can take
// whatever more the stack gives it.
constexpr double PICKER_LIBRARY_MIN_HEIGHT = 500;
// Below required only: every row's bounds come first.
constexpr float PICKER_STACK_BOTTOM_PRIORITY = ui::LayoutPriority::required - 1;
// The gradient's stops and the opacity slider; the recent colours and the current palette.
constexpr double PICKER_SLIDER_HEIGHT = 26;
constexpr double PICKER_RECENT_HEIGHT = 71;
constexpr double PICKER_PALETTE_HEIGHT = 148;

using LayoutTab = ColorPickerViewController::Tab;

// Stack children are shown and hidden until they read back as asked.
void setShown(const std::shared_ptr<ui::View>& view, bool shown) {
    // An expired weak reference arrives here as null and is skipped.
    if (!view) return;
    // While isHidden() equals shown the view is still in the wrong state; one already right is not
    // touched. The limit of three tries keeps a view that never reads back as asked from looping
    // for ever.
    for (int i = 0; i < 3 && view->isHidden() == shown; ++i) view->setHidden(!shown);
}

// Holds the wheel square at its top centre, 14 points shorter than itself (a view's width cannot
// be tied to its own height by a constraint here).
class WheelContainerView final : public ui::View {
public:
    void layoutSubviews() override {
        ui::View::layoutSubviews();
        const graphics::Rect b = bounds();
        // A container 380 wide and 354 high gives min(340, 380) = 340, placed at x = 20; shrunk to
        // 252 high it gives 238, placed at x = 71. The outer max keeps a container lower than 14
        // points, such as one not laid out yet, from producing a negative size.
        const double side = std::max(0.0, std::min(b.height() - 14, b.width()));
        for (const auto& wheel : subviews()) wheel->setFrame({{(b.width() - side) / 2, 0}, {side, side}});
    }
};

// Null when the panel has no edit context or the context has no history; the opacity slider is
// then left unconnected.
std::shared_ptr<EditHistory> layoutEditHistory(const std::shared_ptr<ProjectEditContext>& context) {
    return context && context->history ? context->history->editHistory() : nullptr;
}

}  // namespace

// Meant to run once, as each call adds a full new set of views to the root. The selector gets only
// its size here: neither of its position sets is active until arrange picks one.
void ColorPickerLayout::build() {
    const std::shared_ptr<ui::View>& root = mPanel.view();
    const std::shared_ptr<ColorPickerViewController> self = mPanel.self();
    // The handlers below capture this weak pointer. They are stored in views that the panel's own
    // root holds, so a strong one would make a cycle and the panel would never be freed.
    const std::weak_ptr<ColorPickerViewController> weak = self;
    const auto safe = root->safeAreaLayoutGuide();
    const std::shared_ptr<EditHistory> edits = layoutEditHistory(mPanel.editContext());
    const std::shared_ptr<ScreensEngine> engine = mPanel.engine();

    auto swatches = PrimarySecondaryColorsView::make(graphics::Rect{{0, 0}, {113, 30}});
    swatches->delegate = mPanel.colorSlots();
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
    // Kept apart from its set as well, because arrange changes its constant with the tab.
    mTypeSelectionRight = typeSelection->rightAnchor().constraint(safe->rightAnchor(), -theme::PANEL_INSET);
    // Both sets are held strongly, so the one that is switched off survives until arrange needs it
    // again. They give the selector different tops, 15 and 22, and must never be active together.
    mDefaultPanelConstraints = {mTypeSelectionRight,
                                typeSelection->topAnchor().constraint(safe->topAnchor(), PICKER_TYPE_TOP)};
    mFloatingPanelConstraints = {typeSelection->centerXAnchor().constraint(safe->centerXAnchor()),
                                 typeSelection->topAnchor().constraint(safe->topAnchor(), PICKER_FLOATING_TYPE_TOP)};
    mTypeSelection = typeSelection;

    // Cuts off rows that do not fit, so they cannot run over the tab bar or up into the header. It
    // spans the full safe width while the stack inside is inset, which leaves room for parts that
    // stick out at a row's sides.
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
    // The stack ends at the panel's bottom while its tab's rows fit there: a panel too short for
    // their least heights lets the stack run on under the clip, and a lone row no taller than
    // its most leaves the stack shorter, rather than a row's bounds giving way.
    auto stackBottom = stack->bottomAnchor().constraint(safe->bottomAnchor(), -PICKER_CONTENT_BOTTOM);
    // Set before activation, so the constraint never takes part in the layout as a required one.
    stackBottom->setPriority(PICKER_STACK_BOTTOM_PRIORITY);
    ui::LayoutConstraint::activate({stack->leftAnchor().constraint(safe->leftAnchor(), theme::PANEL_INSET),
                                    stack->rightAnchor().constraint(safe->rightAnchor(), -theme::PANEL_INSET),
                                    stack->topAnchor().constraint(safe->topAnchor(), PICKER_STACK_TOP), stackBottom});
    // Fixes a row's height. Rows that may shrink pass a lower priority, which yields to the
    // stack's bottom, and add their own required bounds; the rest keep the required default and
    // never change height.
    const auto height = [](const std::shared_ptr<ui::View>& v, double h, float priority = ui::LayoutPriority::required) {
        auto c = v->heightAnchor().constraintEqualToConstant(h);
        c->setPriority(priority);
        c->setActive(true);
    };

    // The order of the addArrangedSubview calls from here on is the order of the rows from top to
    // bottom; hidden rows take no space.
    auto stops = GradientEditSlider::make(edits, {});
    stops->setAccessibilityIdentifier("colorPicker/gradientStops");
    stops->getValue = [weak] {
        const auto p = weak.lock();
        if (!p) return Gradient{};
        const ColorInfo info = p->getCurrentColorInfo();
        // A colour that carries an rgba value counts as a plain colour even if a gradient is set
        // too, so the slider then gets an empty gradient, the same as when the panel is gone.
        return info.gradient && !info.rgba ? info.gradient->gradient : Gradient{};
    };
    stops->onValueChanged = [weak](const ContinuousValue<Gradient>& value) {
        const auto p = weak.lock();
        if (!p || !p->delegate()) return;
        // Read afresh at each change, so the edit applies to the fill the panel has now and not to
        // the one it had when the view was built.
        const ColorInfo info = p->getCurrentColorInfo();
        if (!info.gradient || info.rgba || !p->delegate()->colorPickerCanSelectGradient()) return;
        // Only the stops are replaced in this copy; the rest of the fill, such as its type and
        // ends, goes back as it was.
        GradientFill fill = *info.gradient;
        fill.gradient = value.currentValue;
        // The state goes along with the value, so the receiver can tell the steps of one drag from
        // its end.
        p->sendColor({ColorInfo{std::nullopt, fill}, value.state});
    };
    stops->getSelectedColorIndex = [weak] {
        const auto p = weak.lock();
        return p ? p->selectedGradientColorIndex() : int64_t(0);
    };
    stops->onSelectedColorIndexChanged = [weak](int64_t index) {
        const auto p = weak.lock();
        if (!p) return;
        // The order matters: the index moves first, then the edit data that belonged to the former
        // stop is dropped, and only then do the views refresh, so they read the newly selected
        // stop.
        p->setSelectedGradientColorIndex(index);
        p->currentColorEditData().reset();
        p->refreshViews(true);
    };
    stops->viewController = self;
    stack->addArrangedSubview(stops);
    height(stops, PICKER_SLIDER_HEIGHT);
    mGradientSlider = stops;

    auto classic = ClassicColorPickerView::make(graphics::Rect{{10, 52}, {380, 362}}, edits);
    classic->engine = engine;
    classic->delegate = mPanel.editing();
    stack->addArrangedSubview(classic);
    // A wish for 362 that gives way before the stack's bottom does: in a short panel this row
    // shrinks first, down to the required 276, and only then does the stack run on under the clip.
    height(classic, PICKER_CLASSIC_HEIGHT, ui::LayoutPriority::defaultHigh);
    classic->heightAnchor().constraintGreaterThanOrEqualToConstant(PICKER_CLASSIC_MIN_HEIGHT)->setActive(true);
    mClassic = classic;

    auto wheelContainer = std::make_shared<WheelContainerView>();
    stack->addArrangedSubview(wheelContainer);
    height(wheelContainer, PICKER_WHEEL_HEIGHT, ui::LayoutPriority::defaultHigh);
    // The height is wished at 354 and bounded by 252 and 354, and by the root's width as well, so
    // a narrow panel does not reserve height the square wheel cannot use: at 300 wide the row is
    // at most 300 high. The bounds are all required and agree only for a root at least 252 wide.
    const ui::LayoutDimension wheelHeight = wheelContainer->heightAnchor();
    ui::LayoutConstraint::activate({wheelHeight.constraintGreaterThanOrEqualToConstant(PICKER_WHEEL_MIN_HEIGHT),
                                    wheelHeight.constraintLessThanOrEqualToConstant(PICKER_WHEEL_HEIGHT),
                                    wheelHeight.constraintLessThanOrEqual(root->widthAnchor())});
    // This frame holds only until the container's first layout, which sets its own; a full 354
    // point row gives the same 340 side.
    auto wheel = WheelColorPickerView::make(graphics::Rect{{30, 73}, {340, 340}}, edits);
    wheel->engine = engine;
    wheel->delegate = mPanel.editing();
    wheelContainer->addSubview(wheel);
    // Two references, because the container is the stack's row, which showTab hides and shows,
    // while the wheel inside it is the picker that others ask for.
    mWheelContainer = wheelContainer;
    mWheel = wheel;

    auto values = ColorPickerValuesView::make(edits);
    values->delegate = mPanel.editing();
    stack->addArrangedSubview(values);
    height(values, PICKER_VALUES_HEIGHT, ui::LayoutPriority::defaultHigh);
    // The row can give up at most 41 points, from 399 to 358, and never stretches past its wished
    // height.
    ui::LayoutConstraint::activate(
        {values->heightAnchor().constraintGreaterThanOrEqualToConstant(PICKER_VALUES_MIN_HEIGHT),
         values->heightAnchor().constraintLessThanOrEqualToConstant(PICKER_VALUES_HEIGHT)});
    mValues = values;

    auto opacity = GradientSlider::make();
    if (edits) opacity->connect(edits);
    opacity->onValueChanged = [weak](const ContinuousValue<float>& value) {
        // The handler looks up the editing part at each change, and a change after the panel is
        // gone does nothing.
        if (const auto p = weak.lock()) p->editing()->opacityChanged(value.currentValue, value.state);
    };
    opacity->setAccessibilityIdentifier("colorPicker/opacity");
    // Stays hidden until showTab has asked the panel's delegate whether the colour may be
    // transparent.
    opacity->setHidden(true);
    stack->addArrangedSubview(opacity);
    height(opacity, PICKER_SLIDER_HEIGHT);
    mOpacity = opacity;

    auto recent = ColorPaletteView::make(graphics::Rect{{10, 400}, {380, 71}});
    recent->delegate = mPanel.palettes();
    // Turned off for this strip alone; the current palette below keeps the view's default.
    recent->allowUserModification = false;
    recent->setAccessibilityIdentifier("colorPicker/recentColors");
    stack->addArrangedSubview(recent);
    height(recent, PICKER_RECENT_HEIGHT);
    // Keeps the two palette strips together as a pair. The starting frames show the same gap: this
    // one ends at 400 + 71 = 471 and the next starts at 483.
    stack->setCustomSpacing(12, *recent);
    mRecent = recent;

    auto current = ColorPaletteView::make(graphics::Rect{{10, 483}, {380, 148}});
    current->delegate = mPanel.palettes();
    current->setAccessibilityIdentifier("colorPicker/currentPalette");
    stack->addArrangedSubview(current);
    height(current, PICKER_PALETTE_HEIGHT);
    mCurrentPalette = current;

    auto library = ColorPaletteLibraryView::make(graphics::Rect{{0, 0}, {380, 500}});
    library->viewController = self;
    // Two different parts serve the library: the palettes part supplies the colour that an empty
    // swatch stores, while the editing part is its delegate.
    library->insertionColorSource = mPanel.palettes();
    library->engine = engine;
    library->delegate = mPanel.editing();
    library->setAccessibilityIdentifier("colorPicker/paletteLibrary");
    stack->addArrangedSubview(library);
    library->heightAnchor().constraintGreaterThanOrEqualToConstant(PICKER_LIBRARY_MIN_HEIGHT)->setActive(true);
    mLibrary = library;

    auto add = Button::make(ui::ButtonType::system);
    add->setImage(Icon::general_add.image());
    add->setTintColor(theme::colors().foreground.withAlphaComponent(0.9));
    add->setAccessibilityIdentifier("colorPicker/addPalette");
    add->onPress = [weak] {
        if (const auto p = weak.lock()) p->palettes()->addPalette();
    };
    // Added to the root and not to the stack, so the clip does not cut it and it stays in the
    // header. Its edges are tied to the root itself, where the selector's are tied to the safe
    // area.
    root->addSubview(add);
    auto addRight = add->rightAnchor().constraint(root->rightAnchor(), -theme::PANEL_INSET);
    ui::LayoutConstraint::activate({add->widthAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
                                    add->heightAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
                                    add->topAnchor().constraint(root->topAnchor(), PICKER_ADD_TOP), addRight});
    mAddPalette = add;
    // The constraint is kept so that arrange can move the button for a floating panel by its
    // constant alone.
    mAddPaletteRight = addRight;

}

// Sets every row on each call, whatever was shown before, so it can be repeated and also brings
// back strips that fitSize hid. On the wheel tab with a gradient it shows the stops, the wheel,
// the recent colours and the current palette, plus the opacity slider if transparency is allowed;
// the values tab goes without the recent colours.
void ColorPickerLayout::showTab(bool gradient) {
    const LayoutTab tab = mPanel.currentTab();
    const bool palettesTab = tab == LayoutTab::palettes;
    setShown(mGradientSlider.lock(), gradient && !palettesTab);
    setShown(mClassic.lock(), tab == LayoutTab::classic);
    setShown(mWheelContainer.lock(), tab == LayoutTab::wheel);
    setShown(mValues.lock(), tab == LayoutTab::values);
    setShown(mRecent.lock(), tab == LayoutTab::classic || tab == LayoutTab::wheel);
    setShown(mOpacity.lock(), mPanel.delegate()->colorPickerCanSelectTransparency() && !palettesTab);
    setShown(mCurrentPalette.lock(), !palettesTab);
    setShown(mLibrary.lock(), palettesTab);
    setShown(mAddPalette.lock(), palettesTab);
}

void ColorPickerLayout::arrange() {
    const auto addRight = mAddPaletteRight.lock();
    if (mPanel.isFloatingPanel()) {
        // One set goes off before the other comes on, as their tops contradict each other.
        // Repeating the call in the same mode changes nothing.
        ui::LayoutConstraint::deactivate(mDefaultPanelConstraints);
        ui::LayoutConstraint::activate(mFloatingPanelConstraints);
        if (addRight) addRight->setConstant(-PICKER_FLOATING_ADD_RIGHT);
        return;
    }
    ui::LayoutConstraint::deactivate(mFloatingPanelConstraints);
    ui::LayoutConstraint::activate(mDefaultPanelConstraints);
    // The distance depends on the tab, so a docked panel has to be arranged again after each tab
    // change. The constants are negative because they measure inwards from the right edge.
    if (mTypeSelectionRight)
        mTypeSelectionRight->setConstant(mPanel.currentTab() == LayoutTab::palettes ? -PICKER_PALETTES_TYPE_RIGHT
                                                                                    : -theme::PANEL_INSET);
    if (addRight) addRight->setConstant(-theme::PANEL_INSET);
}

// Works from the root's current bounds, so it has to run again after a resize. A root not laid out
// yet has height 0 and counts as compact.
void ColorPickerLayout::fitSize() {
    const std::shared_ptr<ui::View>& root = mPanel.view();
    const double h = root->bounds().height();
    bool fillsWindow = false;
    if (const auto window = root->window()) {
        // Converted to window coordinates so that it can be compared with the window's own bounds.
        const graphics::Rect frame = root->convertToView(root->bounds(), window.get());
        const graphics::Rect w = window->bounds();
        // The widest of the four margins between panel and window, with a panel edge beyond the
        // window counted as 0. Margins of 0, 0, 0 and 19 mean the panel fills its window; a single
        // margin of 20 means it does not. Without a window only the height decides.
        const double gap = std::max({std::max(0.0, frame.minX() - w.minX()), std::max(0.0, frame.minY() - w.minY()),
                                     std::max(0.0, w.maxX() - frame.maxX()), std::max(0.0, w.maxY() - frame.maxY())});
        fillsWindow = gap < 20;
    }
    const bool floating = mPanel.isFloatingPanel();
    // The stack has the height less 64 above and 57 below. At 714, with no safe area insets, that
    // leaves 593, and the classic tab's five rows at their least heights need 26 + 276 + 26 + 71 +
    // 148 = 547.
    const bool compact = fillsWindow || h < COMPACT_HEIGHT_LIMIT;
    if (compact || floating) {
        // Floating wins over compact when both hold. At 498 high the stack keeps 377, enough for
        // the classic picker at its least height with both sliders (328) once the strips are
        // hidden. Nothing is undone here when the panel grows: the strips come back through
        // showTab, and the preferred size stays as last set.
        mPanel.setPreferredContentSize(floating ? graphics::Size{300, 400} : graphics::Size{400, 498});
        setShown(mRecent.lock(), false);
        setShown(mCurrentPalette.lock(), false);
    }
}

}  // namespace pemlark
