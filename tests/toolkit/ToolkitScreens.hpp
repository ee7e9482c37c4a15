/*
 * Puts together two pictures from toolkit views, both added to a root view the caller passes in.
 * makeScene builds the tabbed settings screen through makeSettings, then adds breadcrumbs and
 * banner; makeSheet sets four curves and the shape panel side by side. One Log is the delegate of
 * both the tabs and the breadcrumbs and is also captured by the picker's callback, so its events
 * stand in the order they were reported. The traits ahead of them give the picker its file types
 * and their names. Both builders lay out the root before they refresh or reload the tabs, the
 * lists and the grid.
 */
#pragma once
// The toolkit's screens and previews as a user meets them, for the headless pictures, the session
// under Xvfb and the benchmarks: a tabbed settings screen whose pages hold a picker list, a curve
// view and a flow stack, under a breadcrumb bar and a banner; and the smaller pieces (curves of
// each kind, the shape grid) placed on a sheet. Views carry accessibility identifiers; what the
// user does is written into a log ("tab <id>", "picked <name>", "crumb previous").
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/toolkit/popovers/ShapePresetPopover.hpp"
#include "engine/toolkit/views/BreadCrumbsView.hpp"
#include "engine/toolkit/views/CurveView.hpp"
#include "engine/toolkit/views/FlowStackView.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/toolkit/views/PickerListView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

// The values index NAMES below, mov as 1 giving MOV, so they must run from 0 without gaps; a new
// type goes into ALL and NAMES as well, in NAMES at the same place.
enum class ScreenFileType : uint8_t { mp4, mov, gif, png, jpeg, tiff, psd };

template <>
struct PickerItemTraits<ScreenFileType> {
    // The span points into a static array, so it stays valid after the return.
    static std::span<const ScreenFileType> allCases() {
        static constexpr std::array<ScreenFileType, 7> ALL{ScreenFileType::mp4,  ScreenFileType::mov,
                                                           ScreenFileType::gif,  ScreenFileType::png,
                                                           ScreenFileType::jpeg, ScreenFileType::tiff,
                                                           ScreenFileType::psd};
        return ALL;
    }
    static std::string description(ScreenFileType t) {
        static constexpr std::array<const char*, 7> NAMES{"MP4", "MOV", "GIF", "PNG", "JPEG", "TIFF", "PSD"};
        return NAMES[size_t(t)];
    }
};

template <>
struct StringConversion<ScreenFileType> {
    // Tries the descriptions in turn and wants an exact match, case included: "PNG" gives png,
    // while "png" and an empty text give nothing.
    static std::optional<ScreenFileType> parseFromString(std::string_view text) {
        for (const ScreenFileType t : PickerItemTraits<ScreenFileType>::allCases())
            if (PickerItemTraits<ScreenFileType>::description(t) == text) return t;
        return std::nullopt;
    }
    static std::optional<ScreenFileType> fromString(std::string_view text) { return parseFromString(text); }
};

namespace screens {

using FilePicker = PickerListView<ScreenFileType>;

// Answers the breadcrumbs with fixed names and a fixed width, so a picture needs no document
// behind it, and appends one line per report; nothing here clears the list.
class Log final : public TabbedViewControllerDelegate, public BreadCrumbsViewDelegate {
public:
    std::vector<std::string> events;
    void tabbedViewControllerDidChangeSelectedTab(TabbedViewController&, const GUID& tab) override {
        events.push_back("tab " + tab.text());
    }
    double getMaxWidth(BreadCrumbsView&) override { return 400; }
    std::string getPreviousName(BreadCrumbsView&) override { return "Scene 1"; }
    std::string getCurrentName(BreadCrumbsView&) override { return "Walk cycle"; }
    void didSelectPreviousName(BreadCrumbsView&) override { events.push_back("crumb previous"); }
    void didSelectCurrentName(BreadCrumbsView&) override { events.push_back("crumb current"); }
};

inline std::shared_ptr<ui::Label> caption(const std::string& text, graphics::Rect frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(theme::sized(theme::fontPrimary(), 13));
    label->setTextColor(theme::colors().foreground_60);
    return label;
}

inline std::shared_ptr<CurveView> curve(CurveDataSource source, graphics::Rect frame) {
    auto view = std::make_shared<CurveView>(frame);
    view->setLeftInset(10);
    view->setTopInset(10);
    view->setCurve(std::move(source));
    return view;
}

// The settings-like screen: three tabs with icons, the second with a supplementary view in a
// taller row; the pages: a picker of file types, a custom easing, a flow stack of rows.
struct Settings {
    std::shared_ptr<TabbedViewController> tabs;
    std::shared_ptr<FilePicker> picker;
    std::shared_ptr<CurveView> curve;
    std::shared_ptr<FlowStackView> stack;
};

inline Settings makeSettings(const std::shared_ptr<Log>& log, bool highlightBeneath) {
    Settings s;
    s.tabs = std::make_shared<TabbedViewController>();
    s.tabs->options.title = "Settings";
    s.tabs->options.highlightBeneathSupplementaryView = highlightBeneath;
    s.tabs->options.tabOpacityWhenNotSelected = 0.6;
    s.tabs->delegate = log;
    std::vector<TabbedViewController::Tab> tabs{
        {GUID("export"), "Export", Icon::tool_controls_crop.image()},
        {GUID("easing"), "Easing", Icon::view_keyframe.image()},
        {GUID("layers"), "Layers", Icon::tools_brush.image()},
    };
    auto presets = std::make_shared<ui::Label>();
    presets->setText("3 presets");
    presets->setFont(theme::sized(theme::fontPrimary(), 12));
    presets->setTextColor(theme::colors().foreground_60);
    presets->setTextAlignment(ui::TextAlignment::center);
    // The second tab is completed while the vector is still here; setTabs then takes it by move,
    // and tabs is not read again.
    tabs[1].supplementaryView = presets;
    tabs[1].customHeight = 70;
    s.tabs->setTabs(std::move(tabs));

    auto exportPage = std::make_shared<ui::View>();
    s.picker = FilePicker::make();
    s.picker->setAccessibilityIdentifier("screens.picker");
    // The constraints below are to set the picker's frame alone; with the translation left on, its
    // autoresizing mask would add constraints that compete with them.
    s.picker->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Holds its own reference to the log, so the log lives at least as long as the callback; the
    // log holds only strings, so no cycle arises.
    s.picker->onValueChanged = [log](ScreenFileType t) {
        log->events.push_back("picked " + PickerItemTraits<ScreenFileType>::description(t));
    };
    exportPage->addSubview(s.picker);
    // Top and bottom are both pinned, 20 in from each edge, so the picker's height follows the
    // page: a page 300 high gives 260. The bottom offset is negative because y grows downwards.
    ui::LayoutConstraint::activate({
        s.picker->leftAnchor().constraint(exportPage->leftAnchor(), 20),
        s.picker->topAnchor().constraint(exportPage->topAnchor(), 20),
        s.picker->bottomAnchor().constraint(exportPage->bottomAnchor(), -20),
        s.picker->widthAnchor().constraintEqualToConstant(100),
    });
    // A page goes to the tab with the same GUID, so this text must match the one in the tab list.
    s.tabs->set(exportPage, GUID("export"));

    auto easingPage = std::make_shared<ui::View>();
    s.curve = curve(CurveDataSource::easing(EasingCurve::custom({0.6f, 0.05f}, {0.3f, 1})), {{20, 20}, {240, 250}});
    easingPage->addSubview(s.curve);
    s.tabs->set(easingPage, GUID("easing"));

    s.stack = FlowStackView::make();
    s.stack->spacing = 8;
    // The five calls pass 30, 40, 50, 60 and 70; only row 2 adds the 160 and only row 3 the 24, so
    // rows with and without the optional arguments stand in one stack.
    for (int i = 0; i < 5; ++i) {
        auto row = std::make_shared<ui::View>();
        row->setBackgroundColor(i % 2 ? theme::colors().accent_3 : theme::colors().background_4);
        row->layer().setCornerRadius(6);
        s.stack->addArrangedSubview(row, 30 + 10 * i, i == 2 ? std::optional<double>(160) : std::nullopt,
                                    i == 3 ? std::optional<double>(24) : std::nullopt);
    }
    s.tabs->set(s.stack, GUID("layers"));
    return s;
}

// The screen in a root view: the tabbed screen at (0, 50) 640 × 400, the breadcrumbs above it,
// the banner over its bottom. The tabbed view is loaded and refreshed.
struct Scene {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    Settings settings;
    std::shared_ptr<BreadCrumbsView> crumbs;
    std::shared_ptr<NotificationView> banner;
};

inline Scene makeScene(ui::View& root, bool highlightBeneath = true) {
    Scene scene;
    scene.settings = makeSettings(scene.log, highlightBeneath);
    TabbedViewController& tabs = *scene.settings.tabs;
    tabs.view()->setFrame({{0, 50}, {640, 400}});
    tabs.view()->setAccessibilityIdentifier("screens.tabs");
    root.addSubview(tabs.view());
    scene.crumbs = BreadCrumbsView::make({{12, 6}, {0, 0}});
    // The names and the width limit come from the delegate, so it is set before refresh; the frame
    // starts with no size.
    scene.crumbs->delegate = scene.log;
    root.addSubview(scene.crumbs);
    scene.crumbs->refresh();
    // Spans y 400 to 430, over the tabbed view that reaches from 50 to 450; it is added later, so
    // it lies on top.
    scene.banner = NotificationView::make({{0, 400}, {640, 30}});
    scene.banner->label()->setText("Stroke outside the canvas");
    root.addSubview(scene.banner);
    root.layoutIfNeeded();
    tabs.refresh();
    scene.settings.picker->refresh();
    scene.settings.stack->refresh(false);
    return scene;
}

// The pieces on a sheet 900 × 420: four curves (linear, custom with handles, overshooting back,
// spline), the shape grid, and a flow stack.
struct Sheet {
    std::vector<std::shared_ptr<CurveView>> curves;
    std::shared_ptr<ShapePresetPopover> shapes;
};

inline Sheet makeSheet(ui::View& root) {
    Sheet sheet;
    CubicSplineControlCurve pressure;
    pressure.controlPoints = {{0, 0}, {0.25f, 0.6f}, {0.7f, 0.8f}, {1, 1}};
    const std::array<std::pair<const char*, CurveDataSource>, 4> curves{{
        {"linear", CurveDataSource::easing(EasingCurve::linear())},
        {"custom", CurveDataSource::easing(EasingCurve::custom({0.7f, 0.1f}, {0.2f, 0.95f}))},
        {"back", CurveDataSource::easing(EasingCurve::withIntensity(EasingCurve::Kind::back, EasingMode::easeInOut, 1))},
        {"spline", CurveDataSource::spline(pressure)},
    }};
    for (size_t i = 0; i < curves.size(); ++i) {
        // Curves start at x 20, 180, 340 and 500, each 150 wide: the last ends at 650, 10 short of
        // the shape panel. The caption's extra 10 matches the left inset that curve sets.
        const double x = 20 + 160 * double(i);
        root.addSubview(caption(curves[i].first, {{x + 10, 8}, {140, 18}}));
        // The array is const, so the source is copied here and the array keeps its own.
        auto view = curve(curves[i].second, {{x, 60}, {150, 150}});
        view->setAccessibilityIdentifier(std::string("screens.curve.") + curves[i].first);
        root.addSubview(view);
        sheet.curves.push_back(view);
    }
    sheet.shapes = std::make_shared<ShapePresetPopover>();
    sheet.shapes->setTitle("Add shape");
    sheet.shapes->view()->setFrame({{660, 20}, {240, 280}});
    sheet.shapes->view()->setBackgroundColor(theme::colors().panelBackground);
    sheet.shapes->view()->layer().setCornerRadius(theme::popoverCornerRadius);
    // The root is given the view only; the returned Sheet holds the reference to the object behind
    // it, so keep the Sheet while the picture is in use.
    root.addSubview(sheet.shapes->view());
    root.layoutIfNeeded();
    sheet.shapes->collectionView()->reloadData(false);
    return sheet;
}

}  // namespace screens
}  // namespace pemlark
