// Under a virtual X server, xdotool drives the tabbed screen in a real window: a click on the
// "Export" tab shows its picker, a click on "GIF" picks it, a click on the breadcrumb's previous
// name goes back; the events written down are exactly those, in that order.
#include "ToolkitScreens.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/toolkit/DrivenWindow.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using ui::test::VirtualDisplay;

TEST(ScreensSession, XdotoolClicksATabPicksAnItemAndGoesBackByTheBreadcrumb) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    auto opened = ui::test::openWindowOn(display, {"screens session", {640, 460}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;
    auto root = std::make_shared<ui::ViewController>();
    window.window()->setRootViewController(root);
    root->view()->setFrame({{0, 0}, {640, 460}});
    screens::Scene scene = screens::makeScene(*root->view());
    scene.settings.tabs->selectTab(GUID("easing"));
    scene.log->events.clear();
    for (int i = 0; i < 5; ++i) window.turn(0.02);

    const test::DrivenWindow driven(display.name(), window);
    const std::string& id = driven.id;
    const auto drive = [&](const std::string& command, const std::function<bool()>& done) { driven.drive(command, done); };
    // The centre of a view found by its identifier, in window points.
    const auto centre = [&](const std::string& identifier) {
        const auto view = root->view()->find(identifier);
        EXPECT_TRUE(view) << identifier;
        if (!view) return std::string("0 0");
        const graphics::Rect r = view->convertToView(view->bounds(), nullptr);
        return std::to_string(int(r.origin.x + r.size.width / 2)) + " " + std::to_string(int(r.origin.y + r.size.height / 2));
    };
    const auto click = [&](const std::string& identifier, size_t events) {
        drive("mousemove --sync --window " + id + " " + centre(identifier) + " click 1",
              [&] { return scene.log->events.size() >= events; });
    };

    click("tabbedViewController.tab.export", 1);
    EXPECT_EQ(scene.settings.tabs->currentlyVisibleView()->subviews().front(), scene.settings.picker);
    window.window()->layoutIfNeeded();
    click("picker.GIF", 2);
    EXPECT_EQ(scene.settings.picker->selectedItem, ScreenFileType::gif);
    click("breadcrumbs.previous", 3);
    EXPECT_EQ(scene.log->events, (std::vector<std::string>{"tab export", "picked GIF", "crumb previous"}));
    pemlark::testing::TempDirectory temp;
    test::writeWindowPicture(*window.window(), test::pictureFolder(temp.path()), "screens-session-end");
}

}  // namespace
}  // namespace pemlark
