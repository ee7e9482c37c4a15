// The widgets on a real window under a virtual X server: xdotool clicks a toggle, a toolbar
// button and the navigation back button, each found by its accessibility identifier, and the
// events the gallery prints are the expected list.
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/ui/InteractiveWindow.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace pemlark {
namespace {


class PrintingDelegate : public NavigationControllerDelegate {
public:
    explicit PrintingDelegate(std::vector<std::string>& events) : mEvents(events) {}
    void navigationController(NavigationController&, ui::ViewController& controller, bool) override {
        mEvents.push_back("navigation shows " + *controller.title);
    }

private:
    std::vector<std::string>& mEvents;
};

TEST(GalleryWindow, XdotoolClicksReachTheToggleTheToolbarAndTheBackButton) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    ui::test::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("GDK_SCALE", "1", 1);
    auto opened = ui::InteractiveWindow::open({"gallery", {400, 300}, false});
    ::unsetenv("GDK_SCALE");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;
    const auto& root = window.window();
    root->setBackgroundColor(themeBackground_2());
    std::vector<std::string> events;

    auto toggle = Toggle::make({{20, 20}, {51, 31}});
    toggle->setAccessibilityIdentifier("gallery.toggle");
    toggle->setOnTintColor(ui::Color(0.3, 0.8, 0.4));
    toggle->onValueChanged = [&](bool on) { events.push_back(on ? "toggle on" : "toggle off"); };
    root->addSubview(toggle);

    auto navigation = std::make_shared<NavigationController>();
    auto delegate = std::make_shared<PrintingDelegate>(events);
    navigation->view()->setFrame({{0, 60}, {400, 180}});
    root->addSubview(navigation->view());
    navigation->pushViewController(std::make_shared<test::TitledController>("Layer"), false);
    navigation->pushViewController(std::make_shared<test::TitledController>("Fill"), false);
    navigation->delegate = delegate;

    auto bar = Toolbar::make(Toolbar::Direction::horizontal);
    bar->view()->setFrame({{0, 250}, {400, 50}});
    auto undo = ToolbarItem::title("Undo", {.action = [&](Button&) { events.push_back("toolbar Undo"); }});
    undo->type.button->setAccessibilityIdentifier("gallery.toolbar.undo");
    bar->setGroups({ToolbarItemGroup::make({}, {ToolbarItem::flexibleSpace(), undo, ToolbarItem::flexibleSpace()})});
    root->addSubview(bar->view());
    for (int i = 0; i < 5; ++i) window.turn(0.02);

    const std::vector<std::string> expected = {"toggle on", "toolbar Undo", "navigation shows Layer"};
    const char* ids[] = {"gallery.toggle", "gallery.toolbar.undo", "navigation.back"};
    for (size_t i = 0; i < 3; ++i) {
        ui::View* view = ui::test::findViewByAccessibilityIdentifier(*root, ids[i]);
        ASSERT_NE(view, nullptr) << ids[i];
        const graphics::Rect b = view->bounds();
        const graphics::Point centre = view->convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr);
        const std::string command = "xdotool mousemove --sync --window " + std::to_string(window.nativeWindowId()) +
                                    " " + std::to_string(std::lround(centre.x)) + " " +
                                    std::to_string(std::lround(centre.y)) + " click 1";
        std::string output;
        ASSERT_EQ(pemlark::test::runShell("DISPLAY=" + display.name() + " " + command, &output), 0) << output;
        for (int t = 0; t < 300 && events.size() <= i; ++t) window.turn(0.01);
        for (int t = 0; t < 30; ++t) window.turn(0.01);  // the slides end
    }
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace pemlark
