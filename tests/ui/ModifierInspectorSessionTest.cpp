// Under a virtual X server, xdotool drives the noise modifier's inspector group in a real window
// over a real project's Editor through a window session: it drags the seed slider (one undo
// step, which one undo takes back), then types a new maximum and Return (one undo step, which
// one undo takes back).
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/ui/inspector/EffectInspectorControls.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/InspectorOnScreen.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pemlark {
namespace {

class NoiseSessionScreen final : public ui::ViewController, public PropertyInspectorDelegate {
public:
    std::shared_ptr<Editor> getEditor() override { return editor.lock(); }
    std::shared_ptr<ScreensEngine> getEngine() override { return engine; }
    std::weak_ptr<Editor> editor;
    std::shared_ptr<ScreensEngine> engine;
};

// A point of the view in window points.
graphics::Point noisePoint(const ui::View& view, graphics::Point local) { return view.convertToView(local, nullptr); }

class ModifierInspectorSession : public test::EditorEditsFixture {};

TEST_F(ModifierInspectorSession, XdotoolDragsTheSeedAndTypesTheMaximumEachUndoneInOneStep) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    ui::test::VirtualDisplay display("640x900x24");
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    auto noise = addLayer<PropertyNoiseEffect>("noise");
    noise->effectTargetId = path->id();
    path->effects = std::vector<GUID>{noise->id()};

    auto opened = ui::test::openWindowOn(display, {"noise session", {400, 800}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;

    auto screen = std::make_shared<NoiseSessionScreen>();
    screen->editor = editor().editor();
    screen->engine = engine;
    window.window()->setRootViewController(screen);
    auto inspector = ui::test::fillWithInspector(screen);
    std::vector<InspectorControlGroup> groups;
    ASSERT_TRUE(addEffectInspectorControls(noise->type(), noise->id(), editor().editor(), groups));
    inspector->setControlGroups(std::move(groups));

    // A turn of the app's loop: the window's events, the main queue's work, and the stepped clock.
    const ui::test::WindowSession session(display.name(), window, [&] {
        window.turn(0.01);
        testkit::advanceAndDrainSeconds(clock, 0.02);
    });
    ASSERT_TRUE(session.waitForSettledMap());
    const auto cell = [&](const char* control) {
        EXPECT_TRUE(session.waitForFrame(std::string("inspector.") + control, [](const auto&) { return true; })) << control << " on screen";
        auto found = inspector->inspector()->collectionView()->cell(GUID(control));
        EXPECT_TRUE(found) << control << " has a live cell";
        return found;
    };

    // The seed slider's thumb pressed, moved in two steps to the right and released.
    const auto seedRow = std::dynamic_pointer_cast<SliderControlCell>(cell("property_noise.seed_noise"));
    ASSERT_TRUE(seedRow);
    const auto& slider = *seedRow->slider()->slider();
    const auto& thumb = *slider.thumb();
    const graphics::Rect b = thumb.bounds();
    const size_t before = steps();
    ASSERT_TRUE(session.hold(noisePoint(thumb, {b.width() / 2, b.height() / 2}),
                             [&] { return slider.isTracking() || slider.isHighlighted(); }));
    // Each move reaches the slider before the next, and the pointer rests at the end before the
    // release, as a hand does: the slider keeps the value of the last rest before the lift, and
    // without one quick moves and release would be a lift after the rest at the press.
    const float pressed = slider.value();
    ASSERT_TRUE(session.moveTo(noisePoint(thumb, {b.width() / 2 + 60, b.height() / 2})));
    ASSERT_TRUE(session.waitUntil([&] { return slider.value() > pressed; }));
    const float halfway = slider.value();
    ASSERT_TRUE(session.moveTo(noisePoint(thumb, {b.width() / 2 + 120, b.height() / 2})));
    ASSERT_TRUE(session.waitUntil([&] { return slider.value() > halfway; }));
    ASSERT_TRUE(session.xdotool("sleep 0.1 mouseup 1"));
    EXPECT_TRUE(session.waitUntil([&] { return steps() > before; }));
    EXPECT_TRUE(session.waitForSettledMap());
    EXPECT_GT(noise->seed, 0u) << "dragged to the right";
    EXPECT_EQ(double(noise->seed), std::round(double(noise->seed))) << "a whole seed";
    EXPECT_EQ(steps(), before + 1) << "the whole drag one undo step";
    undo();
    EXPECT_EQ(noise->seed, 0u) << "one undo restores it";

    // "25" and Return into the maximum.
    const auto maxRow = std::dynamic_pointer_cast<InputControlCell<float>>(cell("property_noise.max_noise"));
    ASSERT_TRUE(maxRow);
    const auto& field = *maxRow->input();
    auto& text = *field.input();
    ASSERT_TRUE(session.click(noisePoint(field, {field.bounds().width() / 2, field.bounds().height() / 2})));
    EXPECT_TRUE(session.waitUntil([&] { return text.isEditing(); }));
    ASSERT_TRUE(text.isEditing());
    text.setText("");  // as a select-all would leave it
    ASSERT_TRUE(session.type("25"));
    EXPECT_TRUE(session.waitUntil([&] { return text.text() == "25"; })) << text.text();
    const size_t beforeTyping = steps();
    ASSERT_TRUE(session.pressKeys("Return"));
    EXPECT_TRUE(session.waitUntil([&] { return !text.isEditing(); }));
    EXPECT_TRUE(session.waitForSettledMap());
    EXPECT_EQ(noise->maxValue, 25);
    EXPECT_EQ(steps(), beforeTyping + 1);
    undo();
    EXPECT_EQ(noise->maxValue, 10) << "one undo restores it";
    inspector->refresh();
    EXPECT_TRUE(session.waitUntil([&] { return text.text() == "10"; })) << text.text();
    EXPECT_EQ(text.text(), "10") << "the field follows the undo";
    EXPECT_TRUE(session.waitForSettledMap());
    pemlark::testing::TempDirectory temp;
    test::writeWindowPicture(*window.window(), test::pictureFolder(temp.path()), "noise-inspector-session-undone");

    window.window()->setRootViewController(nullptr);
    EXPECT_TRUE(session.waitForSettledMap());
}

}  // namespace
}  // namespace pemlark
