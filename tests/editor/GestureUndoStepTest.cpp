// A press-and-drag whose closure edits the document through the project's history: every edit of
// one gesture lands in one undo step.
#include "tests/editor/EditorTestSupport.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

namespace pemlark {
namespace {

using State = ui::GestureRecognizer::State;
using ui::TouchPhase;
using ui::test::sendTouch;

// Sends touches through a window to a press recognizer whose closure edits a toy document, and
// checks that the edits made between touch-down and release form one undo step. The recognizer is
// connected to the history, and the group it holds is pushed only when the touch ends.
TEST(GestureUndoStep, TwoEditsOfOneDragAreUndoneByOneUndo) {
    dispatch::drainMainQueue();
    test::ToyWorld w;
    auto window = std::make_shared<ui::Window>(graphics::Size{200, 200}, 1);
    auto view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {200, 200}});
    window->addSubview(view);
    int64_t step = 0;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](LongPressGestureRecognizer& r) {
        // Only the two moves edit: the first writes 11 to element 0, the second 12 to element 1.
        // Touch-down and release change nothing.
        if (r.state() != State::changed) return;
        w.append(step % 2, 11 + step);
        ++step;
    });
    // With no minimum duration the press needs no waiting, and the wide movement limit keeps the
    // moves of 10 and 20 points from failing it.
    press->minimumPressDuration = 0;
    press->allowableMovement = 1000;
    press->connect(w.history->editHistory());
    view->addGestureRecognizer(press);

    const double t0 = ui::mediaTime();
    sendTouch(*window, 1, TouchPhase::began, {10, 10}, t0);
    sendTouch(*window, 1, TouchPhase::moved, {20, 10}, t0 + 0.01);
    sendTouch(*window, 1, TouchPhase::moved, {30, 10}, t0 + 0.02);
    EXPECT_TRUE(w.history->undoStack().empty()) << "the group stays open while the drag runs";
    sendTouch(*window, 1, TouchPhase::ended, {30, 10}, t0 + 0.03);
    ASSERT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_EQ(w.history->undoStack()[0].actions.size(), 2u);
    EXPECT_EQ(w.array[0], 11);
    EXPECT_EQ(w.array[1], 12);

    ASSERT_TRUE(w.history->undo());
    EXPECT_EQ(w.array[0], 0);
    EXPECT_EQ(w.array[1], 0);
    EXPECT_TRUE(w.history->undoStack().empty());
}

}  // namespace
}  // namespace pemlark
