/*
 * Builds one page of toolkit controls whose closures all work on a single Page: getters read its
 * kind, size and segment, and the callbacks write values back or append a line to its events.
 * makePage allocates the Page first, then fills the root view from top to bottom with sliders,
 * segmented controls and three expanding bars, each bar with a fresh set of items. The closures
 * hold the Page by reference, so it must stay at its address and outlive any use of the controls.
 * The bars' dropdown and popover take the page's root controller, which therefore has to be set
 * before the bars are built.
 */
#pragma once
// The middle controls of the toolkit laid out for pictures, the session under Xvfb and the
// benchmarks: labelled sliders in both directions, segmented controls of 2, 3 and 5 segments and
// a compact one, and expanding bars collapsed, expanded and compact with every item kind. Views
// carry accessibility identifiers ("controls.<name>").
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/toolbar/DoubleToolbarButton.hpp"
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include "engine/toolkit/inputs/ValueFormat.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

// The brush kind of the gallery's dropdown.
enum class GalleryBrushKind : uint8_t { pencil, marker };
// Whatever is not pencil is treated as the marker, here and in the label below, so a further kind
// would need its own branch in both.
inline std::shared_ptr<const ui::Image> toolbarButtonIcon(GalleryBrushKind kind) {
    return (kind == GalleryBrushKind::pencil ? Icon::tools_brush : Icon::tools_smudge).image();
}
inline std::string toolbarButtonLabel(GalleryBrushKind kind) {
    return kind == GalleryBrushKind::pencil ? "Pencil" : "Marker";
}

namespace controlsgallery {

// The bars are 1060 wide with 20 points of margin on either side, which gives the width.
inline constexpr graphics::Size SIZE{1100, 640};

struct Page {
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<LabelledSlider> slider, rightToLeft;
    std::vector<std::shared_ptr<SegmentedControl<int>>> segmented;  // 2, 3, 5 segments, compact
    std::shared_ptr<ExpandingToolbar> collapsed, expanded, compact;
    // Shared by the dropdowns of all three bars, so a choice in one is also what the others read.
    GalleryBrushKind kind = GalleryBrushKind::pencil;
    // Read by the labelled slider and written by the size slider of each bar.
    float size = 0.4f;
    // The selected value of all four segmented controls, which starts them on their second
    // segment. Their callbacks only add an event and leave this value alone.
    int segment = 1;
    // What the controls report, in order ("segmented 3: 2", "dropdown: Marker", ...).
    std::vector<std::string> events;
};

inline std::shared_ptr<ui::Label> caption(ui::View& root, const std::string& text, graphics::Point at) {
    auto label = std::make_shared<ui::Label>(graphics::Rect{at, {400, 20}});
    label->setText(text);
    label->setFont(theme::sized(theme::fontPrimarySemibold(), 13));
    label->setTextColor(theme::colors().foreground_60);
    root.addSubview(label);
    return label;
}

// Every kind of item, for a bar of the page; the page outlives the closures' use.
inline std::vector<std::shared_ptr<ExpandingToolbarItem>> galleryItems(Page& page, const std::string& bar) {
    // The closures copy the bar's name because the reference passed in may be gone when they run;
    // only the page is captured by reference.
    auto single = SingleToolbarButton::create(Icon::tool_controls_edit_auto_shape, "Shape", 100);
    single->setTintCondition([] { return true; });
    single->set([&page, bar] { page.events.push_back(bar + " shape"); });
    auto twin = DoubleToolbarButton::create(Icon::tool_controls_add.image(), Icon::tool_controls_subtract.image(), "Add / Cut");
    twin->setOnLeftPress([&page, bar] { page.events.push_back(bar + " add"); });
    twin->setOnRightPress([&page, bar] { page.events.push_back(bar + " cut"); });
    // The setter stores the kind before it logs it, so the getter already returns the new choice
    // from then on.
    auto dropdown = SingleToolbarButton::createDropdown<GalleryBrushKind>(
        {GalleryBrushKind::pencil, GalleryBrushKind::marker}, [&page] { return page.kind; },
        [&page, bar](const GalleryBrushKind& k) {
            page.kind = k;
            page.events.push_back(bar + " dropdown: " + toolbarButtonLabel(k));
        },
        page.root);
    dropdown->button()->setAccessibilityIdentifier("controls." + bar + ".dropdown");
    auto popover = SingleToolbarButton::createWithPopover(Icon::tool_controls_more.image(), "More", page.root,
                                                          [] { return std::nullopt; });
    // Always disabled, so that each bar also shows an item in that state.
    popover->setEnabledCondition([] { return false; });
    auto slider = ExpandingSliderToolbarItem::create("Size");
    slider->slider()->setValue(page.size);
    slider->set([&page](const ContinuousValue<float>& v) { page.size = v.currentValue; });
    // The order counts: makePage addresses the popover by its index, 3.
    return {single, twin, dropdown, popover, slider};
}

// Held by pointer: the controls' closures refer to it.
inline std::unique_ptr<Page> makePage(const std::shared_ptr<ui::Window>& window) {
    // On the heap from the start, so returning it moves only the pointer and the references held
    // by the closures stay valid.
    auto owned = std::make_unique<Page>();
    Page& page = *owned;
    page.root = std::make_shared<ui::ViewController>();
    window->setRootViewController(page.root);
    ui::View& root = *page.root->view();
    root.setFrame({{0, 0}, SIZE});
    root.setBackgroundColor(theme::colors().background_1);

    caption(root, "Labelled slider", {20, 10});
    page.slider = LabelledSlider::make({{20, 36}, {300, 67}});
    page.slider->label()->setText("Opacity");
    page.slider->getValue = [&page] { return page.size; };
    root.addSubview(page.slider);
    caption(root, "Right to left", {360, 10});
    page.rightToLeft = LabelledSlider::make({{360, 36}, {300, 67}});
    page.rightToLeft->label()->setText("Spacing");
    page.rightToLeft->setSemanticContentAttribute(ui::SemanticContentAttribute::forceRightToLeft);
    // The direction is set on the inner slider as well as on the labelled view around it.
    page.rightToLeft->slider()->setSemanticContentAttribute(ui::SemanticContentAttribute::forceRightToLeft);
    page.rightToLeft->valueFormat = std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = 2, .suffix = " px"});
    page.rightToLeft->getValue = [] { return 12.5f; };
    root.addSubview(page.rightToLeft);

    caption(root, "Segmented: 2, 3, 5 and compact", {20, 120});
    const std::vector<std::vector<std::string>> titles{
        {"Pixel", "Vector"}, {"Add", "Subtract", "Replace"}, {"1", "2", "4", "8", "16"}, {"Front", "Back", "Inside"}};
    // The controls start at x 20, 290, 560 and 830, and the last ends at 1080. The second and the
    // fourth both have three segments and so share an identifier and an event name; their index in
    // page.segmented tells them apart.
    for (size_t i = 0; i < titles.size(); ++i) {
        std::vector<SegmentedControl<int>::Segment> segments;
        for (size_t j = 0; j < titles[i].size(); ++j) segments.push_back({titles[i][j], int(j)});
        auto control = SegmentedControl<int>::create(segments);
        // Keeps the frame set on the next line in force, without constraints to place the control.
        control->setTranslatesAutoresizingMaskIntoConstraints(true);
        control->setFrame({{20 + 270.0 * double(i), 146}, {250, 32}});
        control->setAccessibilityIdentifier("controls.segmented." + std::to_string(segments.size()));
        const std::string name = "segmented " + std::to_string(segments.size());
        control->setCallbacks([&page]() -> std::optional<int> { return page.segment; },
                              [&page, name](const int& v) { page.events.push_back(name + ": " + std::to_string(v)); });
        if (i == 3) control->setCompactMode(true);
        root.addSubview(control);
        control->refresh();
        page.segmented.push_back(control);
    }

    // A bar stands 26 points below its caption. The items are added before the refresh, and an
    // open bar is expanded last, when its contents are complete.
    const auto bar = [&](const std::string& name, double y, bool compact, bool open) {
        caption(root, name, {20, y});
        auto toolbar = ExpandingToolbar::make({{20, y + 26}, {compact ? 800.0 : 1060.0, 50}});
        toolbar->setAccessibilityIdentifier("controls." + name);
        toolbar->disclosureButton()->button()->setAccessibilityIdentifier("controls." + name + ".disclosure");
        root.addSubview(toolbar);
        toolbar->compactMode = compact;
        toolbar->addItems(galleryItems(page, name));
        // Index 3 is the popover; the compact bar keeps its default spacing.
        if (!compact) toolbar->setSpacing(30, *toolbar->items()[3]);
        toolbar->refresh();
        if (open) toolbar->disclosureButton()->set(true, false, true);
        return toolbar;
    };
    // The expanded bar starts at y 326 and the next caption at 460, which leaves 134 points for
    // the bar and its open panel.
    page.collapsed = bar("collapsed", 200, false, false);
    page.expanded = bar("expanded", 300, false, true);
    page.compact = bar("compact", 460, true, false);
    return owned;
}

}  // namespace controlsgallery
}  // namespace pemlark
