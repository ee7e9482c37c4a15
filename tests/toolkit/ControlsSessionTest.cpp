// Under a virtual X server, xdotool drives the controls page in a real window: it opens an
// expanding bar, picks a mode from a bar's dropdown, drags a segmented control's indicator and
// clicks an alert's cancel button; the events the page prints are the expected list.
#include "ControlsGallery.hpp"
#include "ToolkitTestSupport.hpp"

#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/toolkit/DrivenWindow.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

std::string windowPoint(const ui::View& view, graphics::Point local) {
    const graphics::Point p = view.convertToView(local, nullptr);
    return std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y));
}
std::string centreOf(const ui::View& view) {
    const graphics::Rect b = view.bounds();
    return windowPoint(view, {b.width() / 2, b.height() / 2});
}

TEST(ControlsSession, XdotoolOpensABarPicksAModeDragsASegmentAndCancelsAnAlert) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    ui::test::VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("GDK_SCALE", "1", 1);
    // The virtual screen's size: a larger window would hang off its edges. The page is cut at the
    // window's edge; everything clicked lies inside.
    auto opened = ui::InteractiveWindow::open({"controls session", {640, 480}, false});
    ::unsetenv("GDK_SCALE");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;
    auto page = controlsgallery::makePage(window.window());
    page->collapsed->onExpansionChanged = [&] {
        page->events.push_back(std::string("collapsed ") + (page->collapsed->isExpanded() ? "expanded" : "collapsed"));
    };
    for (int i = 0; i < 5; ++i) window.turn(0.02);

    const test::DrivenWindow driven(display.name(), window);
    const std::string& id = driven.id;
    const auto drive = [&](const std::string& command, const std::function<bool()>& done) { driven.drive(command, done); };
    const auto click = [&](const std::string& at, const std::function<bool()>& done) {
        drive("mousemove --sync --window " + id + " " + at + " click 1", done);
    };

    // The collapsed bar's triangle opens it.
    ui::View* disclosure = ui::test::findViewByAccessibilityIdentifier(*page->root->view(), "controls.collapsed.disclosure");
    ASSERT_NE(disclosure, nullptr);
    click(centreOf(*disclosure), [&] { return page->collapsed->isExpanded(); });
    EXPECT_TRUE(page->collapsed->isExpanded());

    // Its dropdown lists the modes; the second row picks the marker.
    ui::View* dropdown = ui::test::findViewByAccessibilityIdentifier(*page->root->view(), "controls.collapsed.dropdown");
    ASSERT_NE(dropdown, nullptr);
    std::shared_ptr<ActionsPopover> menu;
    const auto findMenu = [&] {
        for (const auto& child : page->root->children())
            if (auto m = std::dynamic_pointer_cast<ActionsPopover>(child); m && m->rows().size() == 2) menu = m;
        return menu != nullptr;
    };
    click(centreOf(*dropdown), findMenu);
    ASSERT_TRUE(menu) << "the dropdown's menu";
    click(centreOf(*menu->rows()[1]), [&] { return page->kind == GalleryBrushKind::marker; });

    // The three-segment control's indicator, on segment 1, dragged to segment 2.
    const auto& three = *page->segmented[1];
    const double segment = three.bounds().width() / 3;
    const std::string from = windowPoint(three, {segment * 1.5, 16}), to = windowPoint(three, {segment * 2.5, 16});
    const std::string half = windowPoint(three, {segment * 2.0 + 4, 16});
    drive("mousemove --sync --window " + id + " " + from + " mousedown 1 mousemove --sync --window " + id + " " + half +
              " mousemove --sync --window " + id + " " + to + " mouseup 1",
          [&] { return three.selectedIndex() == 2 && !three.isDraggingIndicator(); });

    // An alert whose cancel button is clicked.
    const auto alert = Alert::info("Erase all frames?", "This cannot be undone.", "Erase", "alert.cancel", page->root.get(),
                                   ui::AlertActionStyle::destructive, ui::AlertActionStyle::cancel,
                                   [&] { page->events.push_back("alert erase"); },
                                   [&] { page->events.push_back("alert cancel"); });
    for (int i = 0; i < 40; ++i) driven.turn();
    ASSERT_EQ(page->root->presentedViewController(), alert);
    ASSERT_FALSE(alert->buttons().empty());
    const std::vector<size_t> order = alert->buttonOrder();
    size_t cancelAt = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (alert->actions()[order[i]].style == ui::AlertActionStyle::cancel) cancelAt = i;
    click(centreOf(*alert->buttons()[cancelAt]), [&] { return !page->events.empty() && page->events.back() == "alert cancel"; });

    const std::vector<std::string> expected{"collapsed expanded", "collapsed dropdown: Marker", "segmented 3: 2",
                                            "alert cancel"};
    EXPECT_EQ(page->events, expected);
    EXPECT_EQ(page->collapsed->items()[2]->title(), "Marker") << "the dropdown shows the mode taken";
}

}  // namespace
}  // namespace pemlark
