/*
 * Turns the platform's touch handling into closure calls, and for pan, hover, single press, pinch
 * and long press puts an edit group around each gesture. Their constructors register handleAction
 * as the recogniser's own target, and it goes through continuousAction, which opens the group,
 * runs the closure and closes the group once the state is neither began nor changed. Tap and swipe
 * call their closures directly and touch no edit group. The touchesBegan overrides run beside this
 * path: they note facts of the touch for the closures or fail the recogniser.
 */
#include "engine/canvas/ContinuousGestureRecognizers.hpp"

#include "engine/core/UIGlobals.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/View.hpp"

#include <cmath>

namespace pemlark {

using State = ui::GestureRecognizer::State;

namespace {

bool gestureRunning(State s) { return s == State::began || s == State::changed; }
// The state possible is in neither test: in continuousAction it closes the edit group but leaves
// tempData alone.
bool gestureOver(State s) { return s == State::ended || s == State::cancelled || s == State::failed; }

// One action of a family member: the edit group opens with the first action and closes with the
// first whose state (read before the closure, or after it) is neither began nor changed.
template <class Call>
void continuousAction(ui::GestureRecognizer& rec, ContinuousGestureHistoryContext& context, bool readStateAfter,
                      std::any* tempData, Call&& call) {
    // With readStateAfter false, the group follows the state the closure was called for: a closure
    // that cancels the recogniser during changed leaves the group open until the next action. With
    // true, the same closure closes it at once.
    State s = rec.state();
    // Opened before the closure so that the closure's edits fall inside the group. A gesture whose
    // only action is ended opens and closes it in this one call.
    context.beginEditsIfNeeded();
    call();
    if (readStateAfter) s = rec.state();
    if (!gestureRunning(s)) context.endEditsIfBegun();
    // Reads the state afresh whatever readStateAfter says, so the scratch data goes as soon as the
    // closure itself ends or fails the gesture.
    if (tempData && gestureOver(rec.state())) tempData->reset();
}

}  // namespace

// Pan.

PanGestureRecognizer::PanGestureRecognizer(OnPan onPan) : onPan(std::move(onPan)) {
    // Captures this bare: the recogniser is its own target, so an owning pointer here would keep
    // it alive for good.
    addTarget([this](ui::GestureRecognizer&) { handleAction(); });
}

PanGestureRecognizer::PanGestureRecognizer(std::function<void()> onPan)
    : PanGestureRecognizer(OnPan([onPan = std::move(onPan)](PanGestureRecognizer&) {
          // The wrapper around it is never empty, so handleAction's own check cannot catch an
          // empty closure; it has to be tested here.
          if (onPan) onPan();
      })) {}

void PanGestureRecognizer::handleAction() {
    continuousAction(*this, continuousGestureHistoryContext, false, &tempData, [&] {
        if (onPan) onPan(*this);
    });
}

void PanGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::PanRecognizer::touchesBegan(touches, event);
    // An empty set has no front element to read; the facts of an earlier touch are cleared rather
    // than kept.
    if (touches.empty()) {
        touchType.reset();
        firstTouchLocation = {};
        return;
    }
    touchType = touches.front()->type();
    firstTouchLocation = touches.front()->location(view().get());
}

// Hover.

HoverGestureRecognizer::HoverGestureRecognizer(OnChange onChange) : onChange(std::move(onChange)) {
    addTarget([this](ui::GestureRecognizer&) { handleAction(); });
}

void HoverGestureRecognizer::handleAction() {
    continuousAction(*this, continuousGestureHistoryContext, false, &tempData, [&] {
        if (onChange) onChange(*this);
    });
}

std::shared_ptr<HoverGestureRecognizer> HoverGestureRecognizer::addHoverScaleEffect(
    const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& viewToScale) {
    // The view holds the recogniser, which holds this closure, so strong pointers to the views
    // would form a cycle.
    std::weak_ptr<ui::View> weakView = view, weakToScale = viewToScale;
    auto rec = std::make_shared<HoverGestureRecognizer>([weakView, weakToScale](HoverGestureRecognizer& r) {
        std::shared_ptr<ui::View> target = weakToScale.lock();
        if (!target) target = weakView.lock();
        if (!target) return;
        const double s = gestureRunning(r.state()) ? HOVER_SCALE : 1;
        // Replaces the target's whole transform, so one set on it elsewhere is lost at the first
        // hover action.
        target->setTransform({s, 0, 0, s, 0, 0});
    });
    rec->setAllowedTouchTypes({ui::TouchType::pencil});
    rec->doesNotGenerateHistoryEdits();
    if (view) view->addGestureRecognizer(rec);
    return rec;
}

// Single press and drag.

SinglePressAndDragRecognizer::SinglePressAndDragRecognizer(OnDrag onDrag) : onDrag(std::move(onDrag)) {
    addTarget([this](ui::GestureRecognizer&) { handleAction(); });
}

void SinglePressAndDragRecognizer::handleAction() {
    continuousAction(*this, continuousGestureHistoryContext, true, nullptr, [&] {
        if (onDrag) onDrag(*this);
    });
}

void SinglePressAndDragRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    // Counted before the early return below, because touchesEnded and touchesCancelled subtract
    // touches that came down during the lockout as well.
    numberOfTrackedTouches += static_cast<int64_t>(touches.size());
    const double now = ui::mediaTime();
    // With a second touch at 10.0 s, a press at 10.1 s is ignored and one at 10.3 s is taken. The
    // initial minus infinity makes the difference infinite, so the very first press passes.
    if (now - lastFailDate < SOONEST_RECOGNIZE_AFTER_FAILURE) return;
    if (numberOfTrackedTouches == 1) {
        ui::LongPressRecognizer::touchesBegan(touches, event);
    } else {
        // Reached by a second finger in a later event, and also by two fingers in one event, which
        // the platform's touchesBegan then never sees.
        setState(State::failed);
        lastFailDate = now;
    }
}

void SinglePressAndDragRecognizer::touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::LongPressRecognizer::touchesMoved(touches, event);
}

void SinglePressAndDragRecognizer::touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::LongPressRecognizer::touchesEnded(touches, event);
    numberOfTrackedTouches -= static_cast<int64_t>(touches.size());
}

void SinglePressAndDragRecognizer::touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::LongPressRecognizer::touchesCancelled(touches, event);
    numberOfTrackedTouches -= static_cast<int64_t>(touches.size());
}

void SinglePressAndDragRecognizer::reset() {
    ui::LongPressRecognizer::reset();
    // The next sequence counts from none, even if some touches of this one were never reported as
    // ended or cancelled.
    numberOfTrackedTouches = 0;
}

// Tap.

TapGestureRecognizer::TapGestureRecognizer(OnTap onTap) : onTap(std::move(onTap)) {
    addTarget([this](ui::GestureRecognizer&) {
        // Goes through the member, as the constructor's parameter of the same name has been moved
        // from; a closure assigned to onTap later is therefore the one called.
        if (this->onTap) this->onTap(*this);
    });
}

TapGestureRecognizer::TapGestureRecognizer(std::function<void()> onTap)
    : TapGestureRecognizer(OnTap([onTap = std::move(onTap)](TapGestureRecognizer&) {
          if (onTap) onTap();
      })) {}

void TapGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::TapRecognizer::touchesBegan(touches, event);
    for (const auto& touch : touches) {
        // One oversized contact fails the tap, even when the other touches of the event are
        // acceptable.
        if (!UIGlobals::isValidTouch(*touch)) {
            setState(State::failed);
            return;
        }
    }
}

// Pinch.

PinchGestureRecognizer::PinchGestureRecognizer(OnPinch onPinch) : onPinch(std::move(onPinch)) {
    addTarget([this](ui::GestureRecognizer&) { handleAction(); });
}

void PinchGestureRecognizer::handleAction() {
    continuousAction(*this, continuousGestureHistoryContext, true, &tempData, [&] {
        if (onPinch) onPinch(*this);
    });
}

// Swipe.

SwipeGestureRecognizer::SwipeGestureRecognizer(std::function<void()> onSwipe) : onSwipe(std::move(onSwipe)) {
    addTarget([this](ui::GestureRecognizer&) {
        if (this->onSwipe) this->onSwipe();
    });
}

// Long press.

LongPressGestureRecognizer::LongPressGestureRecognizer(OnChange onChange)
    : onChange(std::move(onChange)), firstTouchDate(ui::mediaTime()) {
    addTarget([this](ui::GestureRecognizer&) { handleAction(); });
}

LongPressGestureRecognizer::LongPressGestureRecognizer(std::function<void()> onChange)
    : LongPressGestureRecognizer(OnChange([onChange = std::move(onChange)](LongPressGestureRecognizer&) {
          if (onChange) onChange();
      })) {}

void LongPressGestureRecognizer::handleAction() {
    continuousAction(*this, continuousGestureHistoryContext, false, &tempData, [&] {
        if (onChange) onChange(*this);
    });
}

void LongPressGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    // Read before the platform's handling, which may already move the state on to began.
    const bool wasPossible = state() == State::possible;
    ui::LongPressRecognizer::touchesBegan(touches, event);
    graphics::Point location;
    if (touches.empty()) {
        touchType.reset();
    } else {
        touchType = touches.front()->type();
        location = touches.front()->location(view().get());
    }
    // A press of no duration begins inside the platform's handling; its touch still starts the
    // sequence unless taps came before it.
    if (state() == State::possible || (wasPossible && numberOfTapsRequired == 0)) {
        firstTouchDate = ui::mediaTime();
        firstTouchLocation = location;
    } else if (numberOfTapsRequired > 0) {
        // In single precision, as the limit was tuned.
        const float dx = float(location.x) - float(firstTouchLocation.x);
        const float dy = float(location.y) - float(firstTouchLocation.y);
        // A jump of 3 by 4 points measures 5: it fails under a limit of 4 and passes under a limit
        // of 5. The default limit of infinity never fails a press.
        if (maxDoubleTapDistance < double(std::sqrt(dx * dx + dy * dy))) setState(State::failed);
    }
}

}  // namespace pemlark
