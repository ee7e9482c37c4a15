// Keyboard avoidance on posted keyboard notifications, and the text field's select-all, shield
// and end of editing by an outside tap or Return.
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"

#include "TouchWindow.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using namespace std::chrono_literals;

// A 400 × 300 window whose keyboard of the given height covers its bottom.
void showKeyboard(double height) {
    Alert::notifications().post(KEYBOARD_WILL_SHOW_NOTIFICATION, KeyboardInfo{graphics::Rect{{0, 300 - height}, {400, height}}});
}

TEST(KeyboardOffsetView, MovesUpFromRestOnlyAndBackWhenTheKeyboardHides) {
    toolkittest::TouchWindow screen;
    auto outer = std::make_shared<KeyboardOffsetView>(graphics::Rect{{0, 0}, {400, 300}});
    auto offset = std::make_shared<KeyboardOffsetView>(graphics::Rect{{0, 0}, {400, 300}});
    auto field = std::make_shared<ui::View>(graphics::Rect{{20, 200}, {100, 30}});
    screen.window->addSubview(outer);
    outer->addSubview(offset);
    offset->addSubview(field);
    auto high = std::make_shared<ui::View>(graphics::Rect{{20, 100}, {100, 30}});
    offset->addSubview(high);
    EXPECT_TRUE(offset->keepViewVisible(*high, KeyboardInfo{graphics::Rect{{0, 230}, {400, 70}}}))
        << "the keyboard's top 100 points below: it stays and answers true";
    EXPECT_EQ(offset->frame().origin, (graphics::Point{0, 0}));
    EXPECT_TRUE(offset->keepViewVisible(*field, KeyboardInfo{graphics::Rect{{0, 190}, {400, 110}}}));
    EXPECT_EQ(offset->frame().origin, (graphics::Point{0, -46})) << "40 below the keyboard's top plus 6";
    EXPECT_FALSE(offset->keepViewVisible(*field, KeyboardInfo{graphics::Rect{{0, 190}, {400, 110}}})) << "moved already";
    showKeyboard(110);
    EXPECT_EQ(offset->visibleKeyboardHeight, 110);
    Alert::notifications().post(KEYBOARD_WILL_HIDE_NOTIFICATION);
    EXPECT_EQ(offset->frame().origin, (graphics::Point{0, 0}));
    EXPECT_EQ(offset->visibleKeyboardHeight, 0);
    EXPECT_FALSE(offset->keepViewVisible(*field, KeyboardInfo{}));
}

TEST(KeyboardScrollOffsetView, ScrollsTheFieldAboveTheKeyboardUnlessItIsTooTall) {
    toolkittest::TouchWindow screen;
    auto container = std::make_shared<KeyboardScrollOffsetView>(graphics::Rect{{0, 0}, {400, 300}});
    auto scroll = ui::ScrollView::make({{0, 0}, {400, 300}});
    scroll->setContentSize({400, 900});
    container->scrollView = scroll;
    container->addSubview(scroll);
    screen.window->addSubview(container);
    auto field = std::make_shared<ui::View>(graphics::Rect{{20, 250}, {100, 30}});
    scroll->addSubview(field);
    EXPECT_TRUE(container->keepViewVisible(*field, KeyboardInfo{graphics::Rect{{0, 200}, {400, 100}}}));
    EXPECT_EQ(scroll->contentOffset().y, 80) << "the field's bottom on the keyboard line";
    EXPECT_EQ(container->oldScrollOffset, (graphics::Point{0, 0}));
    Alert::notifications().post(KEYBOARD_WILL_HIDE_NOTIFICATION);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    auto tall = std::make_shared<ui::View>(graphics::Rect{{20, 10}, {100, 250}});
    scroll->addSubview(tall);
    EXPECT_FALSE(container->keepViewVisible(*tall, KeyboardInfo{graphics::Rect{{0, 200}, {400, 100}}}));
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST(TextField, EditingSelectsAllShieldsTheWindowAndEndsOnAnOutsideTapOrReturn) {
    dispatch::drainMainQueue();
    toolkittest::TouchWindow screen;
    auto below = std::make_shared<ui::Control>(graphics::Rect{{0, 200}, {400, 100}});
    int belowTouches = 0;
    below->addAction(ui::CONTROL_EVENT_TOUCH_DOWN, [&](ui::Control&) { ++belowTouches; });
    screen.window->addSubview(below);
    auto field = TextField::make({{20, 20}, {200, 30}});
    field->setText("34");
    screen.window->addSubview(field);
    screen.window->update();

    screen.touch(ui::TouchPhase::began, {60, 35});
    screen.touch(ui::TouchPhase::ended, {60, 35});
    dispatch::drainMainQueue();
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->selectedRange().length, 2) << "all selected";
    ASSERT_TRUE(field->hittestBlockView());
    EXPECT_EQ(field->hittestBlockView()->superview(), screen.window);

    screen.touch(ui::TouchPhase::began, {200, 250});
    screen.touch(ui::TouchPhase::ended, {200, 250});
    dispatch::drainMainQueue();
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->hittestBlockView()) << "the shield goes with the editing";
    EXPECT_EQ(belowTouches, 0) << "the tap ended the editing instead";

    // "12" and Return replace the selected text and end the editing.
    screen.touch(ui::TouchPhase::began, {60, 35});
    screen.touch(ui::TouchPhase::ended, {60, 35});
    dispatch::drainMainQueue();
    screen.window->sendText("12");
    ui::Key enter;
    enter.keyCode = ui::KEYBOARD_RETURN;
    enter.characters = enter.charactersIgnoringModifiers = "\r";
    screen.window->sendKey(ui::PressPhase::began, enter, false, ui::mediaTime());
    screen.window->sendKey(ui::PressPhase::ended, enter, false, ui::mediaTime());
    dispatch::drainMainQueue();
    EXPECT_EQ(field->text(), "12");
    EXPECT_FALSE(field->isEditing());

    // A field destroyed while edited takes its shield away.
    screen.touch(ui::TouchPhase::began, {60, 35});
    screen.touch(ui::TouchPhase::ended, {60, 35});
    dispatch::drainMainQueue();
    const std::weak_ptr<HittestBlockingView> shield = field->hittestBlockView();
    ASSERT_FALSE(shield.expired());
    field->removeFromSuperview();
    field.reset();
    dispatch::drainMainQueue();
    EXPECT_TRUE(shield.expired() || !shield.lock()->superview());
}

}  // namespace
}  // namespace pemlark
