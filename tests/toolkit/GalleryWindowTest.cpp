// The widgets on a real window under a virtual X server, driven by xdotool through a window
// session: it clicks a toggle, types "75" and Return into a percentage field, clicks a toolbar
// button and the navigation back button, each found by its accessibility identifier, and the
// events the gallery prints are the expected list.
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Writes into the test's own event list, so navigation is recorded in one order with the other
// widgets' events. It keeps a reference, and the list must outlive it.
class PrintingDelegate : public NavigationControllerDelegate {
public:
    explicit PrintingDelegate(std::vector<std::string>& events) : mEvents(events) {}
    void navigationController(NavigationController&, ui::ViewController& controller, bool) override {
        // The title is read without a check, so each controller shown while this delegate is set
        // needs one.
        mEvents.push_back("navigation shows " + *controller.title);
    }

private:
    std::vector<std::string>& mEvents;
};

TEST(GalleryWindow, XdotoolClicksReachTheToggleTheToolbarAndTheBackButton) {
    // Only its lifetime matters: declared first, it outlasts the display, the window and the
    // session.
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

    // The value behind the field, read through getValue and written back by onValueChanged. It
    // starts at 0.5 so that the typed 75 is a real change.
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
    // Comes after the closures are set, since the field takes its first value from getValue.
    field->refresh();
    root->addSubview(field);

    auto navigation = std::make_shared<NavigationController>();
    auto delegate = std::make_shared<PrintingDelegate>(events);
    // The widgets lie in separate bands, toggle to y 51, navigation 60 to 240, toolbar 250 to 300
    // and field 305 to 349, so no click meant for one can land on another.
    navigation->view()->setFrame({{0, 60}, {400, 180}});
    root->addSubview(navigation->view());
    navigation->pushViewController(std::make_shared<test::TitledController>("Layer"), false);
    navigation->pushViewController(std::make_shared<test::TitledController>("Fill"), false);
    // Set only after both pushes, so that they add no events; the first one recorded is the return
    // to \"Layer\".
    navigation->delegate = delegate;

    auto bar = Toolbar::make(Toolbar::Direction::horizontal);
    bar->view()->setFrame({{0, 250}, {400, 50}});
    auto undo = ToolbarItem::title("Undo", {.action = [&](Button&) { events.push_back("toolbar Undo"); }});
    undo->type.button->setAccessibilityIdentifier("gallery.toolbar.undo");
    bar->setGroups({ToolbarItemGroup::make({}, {ToolbarItem::flexibleSpace(), undo, ToolbarItem::flexibleSpace()})});
    root->addSubview(bar->view());
    // A turn of the app's loop: the window's events, then the main queue's work.
    const ui::test::WindowSession session(display.name(), window, [&] {
        window.turn(0.01);
        dispatch::drainMainQueue();
    });
    ASSERT_TRUE(session.waitForSettledMap());
    // Clicks the view and waits for what the click does, then for the slides to end.
    const auto clickOn = [&](const char* id, const std::function<bool()>& done) {
        // These are expectations and not assertions, so one failed click still lets the later ones
        // run, each failure naming its widget.
        EXPECT_TRUE(session.clickView(id)) << id;
        EXPECT_TRUE(session.waitUntil(done)) << id;
        EXPECT_TRUE(session.waitForSettledMap()) << id;
    };
    // The count is captured by value because the returned predicate outlives this call; the list
    // is captured by reference to see it grow.
    const auto eventsReach = [&](size_t n) { return [&events, n] { return events.size() >= n; }; };

    // The numbers given to eventsReach are positions in this list: each step adds one event, and
    // the percentage adds its own only on Return.
    const std::vector<std::string> expected = {"toggle on", "opacity 75%", "toolbar Undo", "navigation shows Layer"};
    clickOn("gallery.toggle", eventsReach(1));
    // Focusing the field produces no event, so the wait looks at its editing state instead.
    clickOn("gallery.percentage", [&] { return field->input()->isEditing(); });
    ASSERT_TRUE(field->input()->isEditing());
    ASSERT_TRUE(session.type("75"));
    // Keystrokes arrive through the X server some time after they are sent, so Return waits until
    // the digits are in the field. The search allows for other characters around them while
    // editing.
    EXPECT_TRUE(session.waitUntil([&] { return field->input()->text().find("75") != std::string::npos; }))
        << field->input()->text();
    ASSERT_TRUE(session.pressKeys("Return"));
    EXPECT_TRUE(session.waitUntil(eventsReach(2)));
    EXPECT_FALSE(field->input()->isEditing());
    // Return ends the editing and the field shows the value in its format again, percent sign
    // included.
    EXPECT_EQ(field->input()->text(), "75%");
    clickOn("gallery.toolbar.undo", eventsReach(3));
    clickOn("navigation.back", eventsReach(4));
    // The waits accept more events than they ask for; this exact comparison is what catches a
    // doubled or stray one.
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    pemlark::testing::TempDirectory temporary;
    test::writeWindowPicture(*root, test::pictureFolder(temporary.path()), "gallery_window_after_clicks");
}

}  // namespace
}  // namespace pemlark
