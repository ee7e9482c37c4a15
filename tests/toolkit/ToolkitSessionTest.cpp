// Under a virtual X server, xdotool drives the toolkit in a real window: a click presses a button
// once, a drag moves a slider in one edit group, a click outside a popover closes it and is
// eaten, and "12" typed with Return ends a field's editing with that text.
#include "engine/canvas/EditHistory.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/toolkit/DrivenWindow.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace pemlark {
namespace {

using ui::test::VirtualDisplay;

TEST(ToolkitSession, XdotoolPressesDragsClosesAndTypes) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = ui::test::openWindowOn(display, {"toolkit session", {600, 400}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;
    auto root = std::make_shared<ui::ViewController>();
    window.window()->setRootViewController(root);
    root->view()->setFrame({{0, 0}, {600, 400}});

    auto button = Button::make();
    button->setTitle("Press");
    button->setFrame({{20, 20}, {120, 40}});
    int presses = 0;
    button->onPress = [&] { ++presses; };
    root->view()->addSubview(button);

    auto slider = Slider::make({{20, 100}, {300, 40}});
    slider->setValue(0);
    auto history = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
    slider->connect(history->editHistory());
    std::string phases;
    bool allInOneGroup = true;
    slider->onValueChanged = [&](const ContinuousValue<float>& v) {
        phases += v.state == ContinuousInputState::began ? "b" : v.state == ContinuousInputState::changed ? "c" : "e";
        allInOneGroup = allInOneGroup && history->editHistory()->hasCurrentEditContext();
    };
    root->view()->addSubview(slider);

    auto field = TextField::make({{20, 200}, {200, 30}});
    field->setBorderStyle(ui::TextBorderStyle::roundedRect);
    root->view()->addSubview(field);

    auto below = std::make_shared<ui::Control>(graphics::Rect{{350, 300}, {200, 80}});
    int belowTouches = 0;
    below->addAction(ui::CONTROL_EVENT_TOUCH_DOWN, [&](ui::Control&) { ++belowTouches; });
    root->view()->addSubview(below);
    auto source = std::make_shared<ui::View>(graphics::Rect{{420, 20}, {40, 30}});
    root->view()->addSubview(source);
    auto content = std::make_shared<ui::ViewController>();
    content->setPreferredContentSize({160, 80});
    auto popover = std::make_shared<Popover>(content);
    popover->sourceView = source;
    present(*root, popover, false);
    for (int i = 0; i < 5; ++i) window.turn(0.02);

    const test::DrivenWindow driven(display.name(), window);
    const std::string& id = driven.id;
    const auto drive = [&](const std::string& command, const std::function<bool()>& done) { driven.drive(command, done); };

    // Outside the popover first: closed, and the click does not reach the control below.
    drive("mousemove --sync --window " + id + " 450 340 click 1", [&] { return !popover->superview(); });
    EXPECT_EQ(popover->superview(), nullptr);
    EXPECT_EQ(belowTouches, 0);

    drive("mousemove --sync --window " + id + " 80 40 click 1", [&] { return presses > 0; });
    EXPECT_EQ(presses, 1);

    // In eight steps, then a rest before the lift. The slider takes the value where the pointer
    // last rested (a pause of more than 33 ms among the last samples): with the rest at the end,
    // that is the drag's end whatever pauses a loaded machine puts between the steps, or however
    // many of them one late turn takes together.
    std::string dragged = "mousemove --sync --window " + id + " 35 120 mousedown 1";
    for (int x = 55; x <= 195; x += 20) dragged += " mousemove --sync --window " + id + " " + std::to_string(x) + " 120";
    drive(dragged + " mousemove --sync --window " + id + " 200 120 sleep 0.1 mouseup 1",
          [&] { return phases.find('e') != std::string::npos; });
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), 'b');
    EXPECT_EQ(phases.back(), 'e');
    EXPECT_EQ(std::count(phases.begin(), phases.end(), 'b'), 1) << phases;
    EXPECT_TRUE(allInOneGroup) << "every report inside the drag's one edit group";
    EXPECT_FALSE(history->editHistory()->hasCurrentEditContext());
    EXPECT_GT(slider->value(), 0.3f);

    drive("mousemove --sync --window " + id + " 60 215 click 1", [&] { return field->isEditing(); });
    ASSERT_TRUE(field->isEditing());
    drive("type --window " + id + " 12", [&] { return field->text() == "12"; });
    drive("key --window " + id + " Return", [&] { return !field->isEditing(); });
    EXPECT_EQ(field->text(), "12");
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->hittestBlockView());
}

}  // namespace
}  // namespace pemlark
