// The widgets on a real window under a virtual X server: xdotool clicks a toggle, types "75" and
// Return into a percentage field, clicks a toolbar button and the navigation back button, each
// found by its accessibility identifier, and the events the gallery prints are the expected list.
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/InteractiveWindow.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"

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
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    auto opened = ui::test::openWindowOn(display, {"gallery", {400, 360}, false});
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

    float opacity = 0.5f;
    auto field = LabelledInput<float>::make({{20, 305}, {220, 44}});
    field->setAccessibilityIdentifier("gallery.percentage");
    field->setLabel("Opacity");
    field->valueFormat = std::make_shared<PercentageFloatFormat>(0);
    field->getValue = [&] { return opacity; };
    field->onValueChanged = [&](const float& v) {
        opacity = v;
        events.push_back("opacity " + field->valueFormat->format(v));
    };
    field->refresh();
    root->addSubview(field);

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

    const std::string xdotool = "DISPLAY=" + display.name() + " xdotool ";
    const std::string windowId = std::to_string(window.nativeWindowId());
    const auto run = [&](const std::string& command, size_t eventsAfter) {
        std::string output;
        ASSERT_EQ(pemlark::test::runShell(xdotool + command, &output), 0) << output;
        // A turn of the app's loop: the window's events, then the main queue's work.
        const auto turn = [&] {
            window.turn(0.01);
            dispatch::drainMainQueue();
        };
        for (int t = 0; t < 300 && events.size() < eventsAfter; ++t) turn();
        for (int t = 0; t < 30; ++t) turn();  // the slides end
    };
    const auto clickOn = [&](const char* id, size_t eventsAfter) {
        ui::View* view = ui::test::findViewByAccessibilityIdentifier(*root, id);
        ASSERT_NE(view, nullptr) << id;
        const graphics::Rect b = view->bounds();
        const graphics::Point centre = view->convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr);
        run("mousemove --sync --window " + windowId + " " + std::to_string(std::lround(centre.x)) + " " +
                std::to_string(std::lround(centre.y)) + " click 1",
            eventsAfter);
    };

    const std::vector<std::string> expected = {"toggle on", "opacity 75%", "toolbar Undo", "navigation shows Layer"};
    clickOn("gallery.toggle", 1);
    clickOn("gallery.percentage", 1);
    ASSERT_TRUE(field->input()->isEditing());
    run("type --window " + windowId + " 75", 1);
    run("key --window " + windowId + " Return", 2);
    EXPECT_FALSE(field->input()->isEditing());
    EXPECT_EQ(field->input()->text(), "75%");
    clickOn("gallery.toolbar.undo", 3);
    clickOn("navigation.back", 4);
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace pemlark
