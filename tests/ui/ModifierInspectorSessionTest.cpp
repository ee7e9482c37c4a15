// Under a virtual X server, xdotool drives the noise modifier's inspector group in a real window
// over a real project's Editor: it drags the seed slider (one undo step, which one undo takes
// back), then types a new maximum and Return (one undo step, which one undo takes back).
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/ui/inspector/EffectInspectorControls.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "platform/ui/InteractiveWindow.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/InspectorOnScreen.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace pemlark {
namespace {

class NoiseSessionScreen final : public ui::ViewController, public PropertyInspectorDelegate {
public:
    std::shared_ptr<Editor> getEditor() override { return editor.lock(); }
    std::shared_ptr<ScreensEngine> getEngine() override { return engine; }
    std::weak_ptr<Editor> editor;
    std::shared_ptr<ScreensEngine> engine;
};

std::string windowPoint(const ui::View& view, graphics::Point local) {
    const graphics::Point p = view.convertToView(local, nullptr);
    return std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y));
}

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

    const std::string id = std::to_string(window.nativeWindowId());
    const auto turn = [&] {
        window.turn(0.01);
        testkit::advanceAndDrainSeconds(clock, 0.02);
    };
    for (int i = 0; i < 10; ++i) turn();
    const auto drive = [&](const std::string& command, const std::function<bool()>& done) {
        int status = -1;
        std::string output;
        std::thread run([&] { status = pemlark::test::runShell("DISPLAY=" + display.name() + " xdotool " + command, &output); });
        for (int i = 0; i < 300 && !done(); ++i) turn();
        run.join();
        for (int i = 0; i < 30; ++i) turn();
        EXPECT_EQ(status, 0) << command << ": " << output;
    };
    const auto part = [&](const std::string& command) {
        std::string output;
        ASSERT_EQ(pemlark::test::runShell("DISPLAY=" + display.name() + " xdotool " + command, &output), 0) << output;
        for (int i = 0; i < 10; ++i) turn();
    };
    const auto cell = [&](const char* control) {
        auto found = inspector->inspector()->collectionView()->cell(GUID(control));
        EXPECT_TRUE(found) << control << " has a live cell";
        return found;
    };

    // The seed slider's thumb pressed, moved in two steps to the right and released.
    const auto seedRow = std::dynamic_pointer_cast<SliderControlCell>(cell("property_noise.seed_noise"));
    ASSERT_TRUE(seedRow);
    const auto& thumb = *seedRow->slider()->slider()->thumb();
    const graphics::Rect b = thumb.bounds();
    const size_t before = steps();
    part("mousemove --sync --window " + id + " " + windowPoint(thumb, {b.width() / 2, b.height() / 2}) + " mousedown 1");
    part("mousemove --sync --window " + id + " " + windowPoint(thumb, {b.width() / 2 + 60, b.height() / 2}));
    part("mousemove --sync --window " + id + " " + windowPoint(thumb, {b.width() / 2 + 120, b.height() / 2}));
    drive("mouseup 1", [&] { return steps() > before; });
    EXPECT_GT(noise->seed, 0u) << "dragged to the right";
    EXPECT_EQ(double(noise->seed), std::round(double(noise->seed))) << "a whole seed";
    EXPECT_EQ(steps(), before + 1) << "the whole drag one undo step";
    undo();
    EXPECT_EQ(noise->seed, 0u) << "one undo restores it";

    // "25" and Return into the maximum.
    const auto maxRow = std::dynamic_pointer_cast<InputControlCell<float>>(cell("property_noise.max_noise"));
    ASSERT_TRUE(maxRow);
    const auto& field = *maxRow->input();
    drive("mousemove --sync --window " + id + " " +
              windowPoint(field, {field.bounds().width() / 2, field.bounds().height() / 2}) + " click 1",
          [&] { return maxRow->input()->input()->isEditing(); });
    ASSERT_TRUE(maxRow->input()->input()->isEditing());
    maxRow->input()->input()->setText("");  // as a select-all would leave it
    drive("type --window " + id + " 25", [] { return false; });
    const size_t beforeTyping = steps();
    drive("key --window " + id + " Return", [&] { return !maxRow->input()->input()->isEditing(); });
    EXPECT_EQ(noise->maxValue, 25);
    EXPECT_EQ(steps(), beforeTyping + 1);
    undo();
    EXPECT_EQ(noise->maxValue, 10) << "one undo restores it";
    inspector->refresh();
    for (int i = 0; i < 10; ++i) turn();
    EXPECT_EQ(maxRow->input()->input()->text(), "10") << "the field follows the undo";

    window.window()->setRootViewController(nullptr);
    for (int i = 0; i < 5; ++i) turn();
}

}  // namespace
}  // namespace pemlark
