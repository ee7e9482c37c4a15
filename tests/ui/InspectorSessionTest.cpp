// Under a virtual X server, xdotool drives the inspector gallery in a real window over a real
// project's Editor through a window session: it drags the opacity slider (one undo step), opens
// the blend-mode list and picks a mode (the list closes), opens it again and goes back, types
// "12" and Return into the size field, and records Shift+K in the shortcut row.
#include "InspectorGallery.hpp"

#include "engine/editor/toolhost/EditorLayerEdits.hpp"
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

#include <functional>
#include <string>
#include <vector>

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

// A point of the view in window points.
graphics::Point sessionPoint(const ui::View& view, graphics::Point local) { return view.convertToView(local, nullptr); }
graphics::Point sessionCentre(const ui::View& view) {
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
        edit(ed(), "action.layer_opacity", *path, pathLayerProperties().opacity, v.currentValue);
    };
    inspector->setControlGroups(inspectortest::galleryGroups(model));
    const std::weak_ptr<PropertyInspectorView> shown = inspector;
    model->changed = [shown] {
        if (const auto i = shown.lock()) i->refresh();
    };

    // A turn of the app's loop: the window's events, the main queue's work, and the stepped clock.
    const ui::test::WindowSession session(display.name(), window, [&] {
        window.turn(0.01);
        testkit::advanceAndDrainSeconds(clock, 0.02);
    });
    ASSERT_TRUE(session.waitForSettledMap());
    // Clicks and waits for what the click does, then for the slides to end.
    const auto clicked = [&](bool sent, const std::function<bool()>& done) {
        EXPECT_TRUE(sent);
        EXPECT_TRUE(session.waitUntil(done));
        EXPECT_TRUE(session.waitForSettledMap());
    };
    const auto cell = [&](const char* control) {
        EXPECT_TRUE(session.waitForFrame(std::string("inspector.") + control, [](const auto&) { return true; })) << control << " on screen";
        auto found = inspector->inspector()->collectionView()->cell(GUID(control));
        EXPECT_TRUE(found) << control << " has a live cell";
        return found;
    };
    const auto depth = [&] { return inspector->navigationController()->viewControllers().size(); };

    // The opacity slider's thumb dragged 120 points left: one step.
    const auto sliderRow = std::dynamic_pointer_cast<SliderControlCell>(cell("gallery.opacity"));
    ASSERT_TRUE(sliderRow);
    const auto& slider = *sliderRow->slider()->slider();
    const auto& thumb = *slider.thumb();
    const size_t stepsBefore = steps();
    const graphics::Point middle{thumb.bounds().width() / 2, thumb.bounds().height() / 2};
    // Pressed and held, then moved: each part its own command, the window turning between them.
    ASSERT_TRUE(session.hold(sessionPoint(thumb, middle), [&] { return slider.isTracking() || slider.isHighlighted(); }));
    // Each move reaches the slider before the next, and the pointer rests at the end before the
    // release, as a hand does: the slider keeps the value of the last rest before the lift, and
    // without one quick moves and release would be a lift after the rest at the press.
    const float pressed = slider.value();
    ASSERT_TRUE(session.moveTo(sessionPoint(thumb, {middle.x - 60, middle.y})));
    ASSERT_TRUE(session.waitUntil([&] { return slider.value() < pressed; }));
    const float halfway = slider.value();
    ASSERT_TRUE(session.moveTo(sessionPoint(thumb, {middle.x - 120, middle.y})));
    ASSERT_TRUE(session.waitUntil([&] { return slider.value() < halfway; }));
    ASSERT_TRUE(session.xdotool("sleep 0.1 mouseup 1"));
    EXPECT_TRUE(session.waitUntil([&] { return steps() > stepsBefore; }));
    EXPECT_TRUE(session.waitForSettledMap());
    EXPECT_LT(path->opacity, 0.6f) << "dragged to the left";
    EXPECT_EQ(steps(), stepsBefore + 1) << "the whole drag one undo step";
    EXPECT_EQ(model->opacity, path->opacity);

    // The blend-mode list: a pick closes it.
    ASSERT_TRUE(cell("gallery.blend"));
    clicked(session.clickView("inspector.gallery.blend"), [&] { return depth() == 2; });
    ASSERT_EQ(depth(), 2u);
    const auto list = std::dynamic_pointer_cast<DropdownViewController>(inspector->navigationController()->viewControllers().back());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->collectionView()->cell(list->rowId(2, 1))) << "the Screen row";
    clicked(session.clickView("dropdown.item.Screen"), [&] { return depth() == 1; });
    EXPECT_EQ(model->blendMode, "Screen");
    EXPECT_EQ(depth(), 1u);
    const auto blendRow = std::dynamic_pointer_cast<DropDownControlCell>(cell("gallery.blend"));
    ASSERT_TRUE(blendRow);
    EXPECT_EQ(blendRow->valueLabel()->text(), "Screen");
    // Opened again and left by the back button.
    clicked(session.clickView("inspector.gallery.blend"), [&] { return depth() == 2; });
    ASSERT_EQ(depth(), 2u);
    clicked(session.clickView("navigation.back"), [&] { return depth() == 1; });
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(model->blendMode, "Screen");

    // "12" and Return into the size field.
    const auto sizeRow = std::dynamic_pointer_cast<InputControlCell<float>>(cell("gallery.size"));
    ASSERT_TRUE(sizeRow);
    auto& text = *sizeRow->input()->input();
    clicked(session.click(sessionCentre(*sizeRow->input())), [&] { return text.isEditing(); });
    ASSERT_TRUE(text.isEditing());
    text.setText("");  // as a select-all would leave it
    ASSERT_TRUE(session.type("12"));
    EXPECT_TRUE(session.waitUntil([&] { return text.text() == "12"; })) << text.text();
    ASSERT_TRUE(session.pressKeys("Return"));
    EXPECT_TRUE(session.waitUntil([&] { return !text.isEditing(); }));
    EXPECT_EQ(model->size, 12);
    EXPECT_EQ(text.text(), "12");

    // Shift+K recorded in the shortcut row.
    const auto shortcutRow = std::dynamic_pointer_cast<KeyboardShortcutControlCell>(cell("gallery.shortcut"));
    ASSERT_TRUE(shortcutRow);
    clicked(session.click(sessionPoint(*shortcutRow, {60, 23})), [&] { return shortcutRow->isRecording(); });
    ASSERT_TRUE(shortcutRow->isRecording());
    ASSERT_TRUE(session.pressKeys("shift+k"));
    EXPECT_TRUE(session.waitUntil([&] { return !shortcutRow->isRecording(); }));
    EXPECT_FALSE(shortcutRow->isRecording());
    EXPECT_EQ(model->shortcut, (KeyboardShortcut{KeyboardModifierKey::shift, "k"}));
    const std::vector<std::string> expected{"blend Screen", "size 12", "shortcut " + model->shortcut.description()};
    EXPECT_EQ(model->events, expected);
    EXPECT_TRUE(session.waitForSettledMap());
    pemlark::testing::TempDirectory temp;
    test::writeWindowPicture(*window.window(), test::pictureFolder(temp.path()), "inspector-session-after");

    window.window()->setRootViewController(nullptr);
    EXPECT_TRUE(session.waitForSettledMap());
}

}  // namespace
}  // namespace pemlark
