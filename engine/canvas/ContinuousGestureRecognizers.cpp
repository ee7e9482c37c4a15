#include "engine/canvas/ContinuousGestureRecognizers.hpp"

#include "platform/ui/MediaTime.hpp"
#include "platform/ui/View.hpp"

namespace pemlark {

using State = ui::GestureRecognizer::State;

namespace {

bool gestureRunning(State s) { return s == State::began || s == State::changed; }
bool gestureOver(State s) { return s == State::ended || s == State::cancelled || s == State::failed; }

// One action of a family member: the edit group opens with the first action and closes with the
// first whose state (read before the closure, or after it) is neither began nor changed.
template <class Call>
void continuousAction(ui::GestureRecognizer& rec, ContinuousGestureHistoryContext& context, bool readStateAfter,
                      std::any* tempData, Call&& call) {
    State s = rec.state();
    context.beginEditsIfNeeded();
    call();
    if (readStateAfter) s = rec.state();
    if (!gestureRunning(s)) context.endEditsIfBegun();
    if (tempData && gestureOver(rec.state())) tempData->reset();
}

}  // namespace

// Pan.

PanGestureRecognizer::PanGestureRecognizer(OnPan onPan) : onPan(std::move(onPan)) {
    addTarget([this](ui::GestureRecognizer&) { handleAction(); });
}

PanGestureRecognizer::PanGestureRecognizer(std::function<void()> onPan)
    : PanGestureRecognizer(OnPan([onPan = std::move(onPan)](PanGestureRecognizer&) {
          if (onPan) onPan();
      })) {}

void PanGestureRecognizer::handleAction() {
    continuousAction(*this, continuousGestureHistoryContext, false, &tempData, [&] {
        if (onPan) onPan(*this);
    });
}

void PanGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::PanGestureRecognizer::touchesBegan(touches, event);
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
    std::weak_ptr<ui::View> weakView = view, weakToScale = viewToScale;
    auto rec = std::make_shared<HoverGestureRecognizer>([weakView, weakToScale](HoverGestureRecognizer& r) {
        std::shared_ptr<ui::View> target = weakToScale.lock();
        if (!target) target = weakView.lock();
        if (!target) return;
        const double s = gestureRunning(r.state()) ? HOVER_SCALE : 1;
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
    numberOfTrackedTouches += static_cast<int64_t>(touches.size());
    const double now = ui::mediaTime();
    if (now - lastFailDate < SOONEST_RECOGNIZE_AFTER_FAILURE) return;
    if (numberOfTrackedTouches == 1) {
        ui::LongPressGestureRecognizer::touchesBegan(touches, event);
    } else {
        setState(State::failed);
        lastFailDate = now;
    }
}

void SinglePressAndDragRecognizer::touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::LongPressGestureRecognizer::touchesMoved(touches, event);
}

void SinglePressAndDragRecognizer::touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::LongPressGestureRecognizer::touchesEnded(touches, event);
    numberOfTrackedTouches -= static_cast<int64_t>(touches.size());
}

void SinglePressAndDragRecognizer::touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::LongPressGestureRecognizer::touchesCancelled(touches, event);
    numberOfTrackedTouches -= static_cast<int64_t>(touches.size());
}

void SinglePressAndDragRecognizer::reset() {
    ui::LongPressGestureRecognizer::reset();
    numberOfTrackedTouches = 0;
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

LongPressGestureRecognizer::LongPressGestureRecognizer(OnChange onChange) : onChange(std::move(onChange)) {
    addTarget([this](ui::GestureRecognizer&) { handleAction(); });
}

void LongPressGestureRecognizer::handleAction() {
    continuousAction(*this, continuousGestureHistoryContext, false, &tempData, [&] {
        if (onChange) onChange(*this);
    });
}

void LongPressGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    if (numberOfTouches() == static_cast<int64_t>(touches.size()) && !touches.empty()) {
        touchType = touches.front()->type();
        firstTouchDate = ui::mediaTime();
        firstTouchLocation = touches.front()->location(view().get());
    }
    ui::LongPressGestureRecognizer::touchesBegan(touches, event);
}

}  // namespace pemlark
