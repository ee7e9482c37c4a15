// Under a virtual X server, xdotool drives the inspector gallery in a real window over a real
// project's Editor: it drags the opacity slider (one undo step), opens the blend-mode list and
// picks a mode (the list closes), opens it again and goes back, types "12" and Return into the
// size field, and records Shift+K in the shortcut row.
#include "InspectorGallery.hpp"

#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "engine/ui/inspector/SubInspectorControlCells.hpp"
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

// The screen of the session: the inspector over the fixture's Editor.
class SessionScreen final : public ui::ViewController, public PropertyInspectorDelegate {
public:
    std::shared_ptr<Editor> getEditor() override { return editor.lock(); }
    std::shared_ptr<ScreensEngine> getEngine() override { return engine; }
    std::weak_ptr<Editor> editor;
    std::shared_ptr<ScreensEngine> engine;
};

std::string sessionPoint(const ui::View& view, graphics::Point local) {
    const graphics::Point p = view.convertToView(local, nullptr);
    return std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y));
}
std::string sessionCentre(const ui::View& view) {
    const graphics::Rect b = view.bounds();
    return sessionPoint(view, {b.width() / 2, b.height() / 2});
}

class InspectorSession : public test::EditorEditsFixture {};

TEST_F(InspectorSession, XdotoolDragsPicksTypesAndRecordsAShortcut) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    ui::test::VirtualDisplay display("640x1300x24");
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    auto opened = ui::test::openWindowOn(display, {"inspector session", {400, 1200}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;

    auto screen = std::make_shared<SessionScreen>();
    screen->editor = editor().editor();
    screen->engine = engine;
    window.window()->setRootViewController(screen);
    auto inspector = ui::test::fillWithInspector(screen);
    auto model = std::make_shared<inspectortest::GalleryModel>();
    path->opacity = model->opacity;
    model->onOpacity = [this](const ContinuousValue<float>& v) {
        ed().edit("action.layer_opacity", *path, pathLayerProperties().opacity, v.currentValue);
    };
    inspector->setControlGroups(inspectortest::galleryGroups(model));
    const std::weak_ptr<PropertyInspectorView> shown = inspector;
    model->changed = [shown] {
        if (const auto i = shown.lock()) i->refresh();
    };

    const std::string id = std::to_string(window.nativeWindowId());
    // A turn of the app's loop: the window's events, the main queue's work, and the stepped clock.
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
        for (int i = 0; i < 30; ++i) turn();  // slides end
        EXPECT_EQ(status, 0) << command << ": " << output;
    };
    const auto click = [&](const std::string& at, const std::function<bool()>& done) {
        drive("mousemove --sync --window " + id + " " + at + " click 1", done);
    };
    const auto cell = [&](const char* control) {
        auto found = inspector->inspector()->collectionView()->cell(GUID(control));
        EXPECT_TRUE(found) << control << " has a live cell";
        return found;
    };
    const auto depth = [&] { return inspector->navigationController()->viewControllers().size(); };

    // The opacity slider's thumb dragged 100 points right: one step.
    const auto sliderRow = std::dynamic_pointer_cast<SliderControlCell>(cell("gallery.opacity"));
    ASSERT_TRUE(sliderRow);
    const auto& thumb = *sliderRow->slider()->slider()->thumb();
    const size_t stepsBefore = steps();
    const std::string from = sessionCentre(thumb);
    const std::string to = sessionPoint(thumb, {thumb.bounds().width() / 2 - 120, thumb.bounds().height() / 2});
    const std::string half = sessionPoint(thumb, {thumb.bounds().width() / 2 - 60, thumb.bounds().height() / 2});
    // Each part of the drag its own command, with turns between: the press is held, then moved.
    const auto part = [&](const std::string& command) {
        std::string output;
        ASSERT_EQ(pemlark::test::runShell("DISPLAY=" + display.name() + " xdotool " + command, &output), 0) << output;
        for (int i = 0; i < 10; ++i) turn();
    };
    part("mousemove --sync --window " + id + " " + from + " mousedown 1");
    part("mousemove --sync --window " + id + " " + half);
    part("mousemove --sync --window " + id + " " + to);
    drive("mouseup 1", [&] { return steps() > stepsBefore; });
    EXPECT_LT(path->opacity, 0.6f) << "dragged to the left";
    EXPECT_EQ(steps(), stepsBefore + 1) << "the whole drag one undo step";
    EXPECT_EQ(model->opacity, path->opacity);

    // The blend-mode list: a pick closes it.
    ASSERT_TRUE(cell("gallery.blend"));
    click(sessionCentre(*cell("gallery.blend")), [&] { return depth() == 2; });
    ASSERT_EQ(depth(), 2u);
    const auto list = std::dynamic_pointer_cast<DropdownViewController>(inspector->navigationController()->viewControllers().back());
    ASSERT_TRUE(list);
    const auto screenRow = list->collectionView()->cell(list->rowId(2, 1));
    ASSERT_TRUE(screenRow) << "the Screen row";
    click(sessionCentre(*screenRow), [&] { return depth() == 1; });
    EXPECT_EQ(model->blendMode, "Screen");
    EXPECT_EQ(depth(), 1u);
    const auto blendRow = std::dynamic_pointer_cast<DropDownControlCell>(cell("gallery.blend"));
    EXPECT_EQ(blendRow->valueLabel()->text(), "Screen");
    // Opened again and left by the back button.
    click(sessionCentre(*blendRow), [&] { return depth() == 2; });
    ASSERT_EQ(depth(), 2u);
    click(sessionCentre(*inspector->navigationController()->backButton()), [&] { return depth() == 1; });
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(model->blendMode, "Screen");

    // "12" and Return into the size field.
    const auto sizeRow = std::dynamic_pointer_cast<InputControlCell<float>>(cell("gallery.size"));
    ASSERT_TRUE(sizeRow);
    click(sessionCentre(*sizeRow->input()), [&] { return sizeRow->input()->input()->isEditing(); });
    ASSERT_TRUE(sizeRow->input()->input()->isEditing());
    sizeRow->input()->input()->setText("");  // as a select-all would leave it
    drive("type --window " + id + " 12", [] { return false; });
    drive("key --window " + id + " Return", [&] { return !sizeRow->input()->input()->isEditing(); });
    EXPECT_EQ(model->size, 12);
    EXPECT_EQ(sizeRow->input()->input()->text(), "12");

    // Shift+K recorded in the shortcut row.
    const auto shortcutRow = std::dynamic_pointer_cast<KeyboardShortcutControlCell>(cell("gallery.shortcut"));
    ASSERT_TRUE(shortcutRow);
    click(sessionPoint(*shortcutRow, {60, 23}), [&] { return shortcutRow->isRecording(); });
    ASSERT_TRUE(shortcutRow->isRecording());
    drive("key --window " + id + " shift+k", [&] { return !shortcutRow->isRecording(); });
    EXPECT_FALSE(shortcutRow->isRecording());
    EXPECT_EQ(model->shortcut, (KeyboardShortcut{KeyboardModifierKey::shift, "k"}));
    const std::vector<std::string> expected{"blend Screen", "size 12", "shortcut " + model->shortcut.description()};
    EXPECT_EQ(model->events, expected);

    window.window()->setRootViewController(nullptr);
    for (int i = 0; i < 5; ++i) turn();
}

}  // namespace
}  // namespace pemlark
