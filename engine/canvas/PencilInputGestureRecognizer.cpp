/*
 * Follows one touch through the recogniser's states and passes its samples to the delegate as a
 * stroke. The touch callbacks go through processTrackedTouches, which rejects a near-simultaneous
 * second touch and gives the real and predicted samples to handleTouches. That function delivers
 * them, holds those whose force is still an estimate, or buffers those that arrive behind held
 * ones. Corrections come back through touchesEstimatedPropertiesUpdated and free the buffer.
 * Samples are delivered there only while the state is began or changed, so the order of state
 * changes and stroke calls matters.
 */
#include "engine/canvas/PencilInputGestureRecognizer.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "platform/ui/core/Timer.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

bool strokeStateRunning(ui::GestureRecognizer::State s) {
    return s == ui::GestureRecognizer::State::began || s == ui::GestureRecognizer::State::changed;
}

// When this is on, nothing is held for correction and later corrections are ignored, so samples go
// out with the force they first had.
bool ignoresUpdatedTouches() { return ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches.load(); }

}  // namespace

PencilInputGestureRecognizer::PencilInputGestureRecognizer() = default;

PencilInputGestureRecognizer::~PencilInputGestureRecognizer() {
    // The timer's callback holds only a weak pointer, so it cannot keep this object alive.
    if (mFingerStartTimer) mFingerStartTimer->invalidate();
}

void PencilInputGestureRecognizer::setState(State state) {
    if ((state == State::cancelled || state == State::failed) && mDuringStroke) endStroke(true);
    GestureRecognizer::setState(state);
}

void PencilInputGestureRecognizer::beginStroke() {
    if (mDuringStroke) endStroke(true);
    mDuringStroke = true;
    mPreviousAzimuth.reset();
    mPreviousRoll.reset();
    // The edit group opens before the delegate hears of the stroke and closes after it hears of
    // the end, so edits it makes in either call fall inside.
    continuousGestureHistoryContext.beginEditsIfNeeded();
    if (auto d = pencilDelegate.lock()) d->pencilInputsDidBegin();
}

void PencilInputGestureRecognizer::endStroke(bool cancelled) {
    if (!mDuringStroke) return;
    // Cleared before the delegate is called, so a nested endStroke returns at once and the end is
    // reported once. It also makes the endStroke in setState do nothing after an explicit one.
    mDuringStroke = false;
    // Samples still waiting for their force belong to the stroke when it ends normally.
    if (cancelled) {
        mEstimatedTouches.clear();
        mBufferedTouches.clear();
    } else {
        releaseHeldSamples();
    }
    if (auto d = pencilDelegate.lock()) d->pencilInputsDidEnd(cancelled);
    continuousGestureHistoryContext.endEditsIfBegun();
}

void PencilInputGestureRecognizer::releaseHeldSamples() {
    if (mEstimatedTouches.empty() && mBufferedTouches.empty()) return;
    PencilInputSet set;
    set.inputs.reserve(mEstimatedTouches.size() + mBufferedTouches.size());
    // The map yields held touches by ascending update index, and the buffered ones, which came
    // later, follow. Touches still waiting for a correction go out with the force they have now.
    for (const auto& [index, touch] : mEstimatedTouches) set.inputs.push_back(makeInput(*touch, false));
    for (const auto& touch : mBufferedTouches) set.inputs.push_back(makeInput(*touch, false));
    mEstimatedTouches.clear();
    mBufferedTouches.clear();
    if (auto d = pencilDelegate.lock()) d->didReceive(set);
}

bool PencilInputGestureRecognizer::pinchIsRunning() const {
    const auto pinch = pinchRecToCancel.lock();
    return pinch && strokeStateRunning(pinch->rec()->state());
}

void PencilInputGestureRecognizer::failCancellingStroke() {
    endStroke(true);
    setState(State::failed);
}

void PencilInputGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    mEstimatedTouches.clear();
    mBufferedTouches.clear();
    mIsInInitialInputSection = true;
    if (touches.empty() || GestureRecognizer::state() != State::possible) return;
    if (getInputToWorld) inputToWorld = getInputToWorld();
    const auto& touch = touches.front();
    if (touches.size() != 1 || touch->view() != view()) {
        failCancellingStroke();
        return;
    }
    if (pinchIsRunning()) {
        failCancellingStroke();
        return;
    }
    if (!mTrackedTouch) {
        mTrackedTouch = touch;
        mInitialTimestamp = touch->timestamp();
        // Narrowed to the tracked kind for the rest of this gesture; reset() widens it again.
        setAllowedTouchTypes({touch->type()});
        if (touch->type() != ui::TouchType::pencil) {
            if (!fingerTouchesAllowed) {
                failCancellingStroke();
                return;
            }
            // Finger samples are not held back for force corrections.
            mIsInInitialInputSection = false;
            std::weak_ptr<GestureRecognizer> weak = weak_from_this();
            // A finger stroke starts only if the state is still possible when the timer fires,
            // which leaves time for a second finger to make the gesture fail. A stylus skips this
            // wait.
            mFingerStartTimer = ui::Timer::scheduledTimer(CANCELLATION_INTERVAL, false, [weak](ui::Timer&) {
                auto self = std::static_pointer_cast<PencilInputGestureRecognizer>(weak.lock());
                if (!self || self->GestureRecognizer::state() != State::possible) return;
                self->setState(State::began);
                self->beginStroke();
            });
            (void)processTrackedTouches(touches, &event);
            return;
        }
    }
    // A touch that lands while another is tracked is not found by processTrackedTouches, which
    // returns false, so it starts no second stroke.
    if (processTrackedTouches(touches, &event) && touch->type() == ui::TouchType::pencil) {
        setState(State::began);
        beginStroke();
    }
}

bool PencilInputGestureRecognizer::processTrackedTouches(const ui::TouchSet& touches, const ui::TouchEvent* event) {
    if (!mTrackedTouch || std::find(touches.begin(), touches.end(), mTrackedTouch) == touches.end()) return false;
    for (const auto& other : touches) {
        if (other == mTrackedTouch || !mInitialTimestamp) continue;
        // With the tracked touch begun at 10.00, another stamped 10.02 ends the gesture, while one
        // stamped 10.05 is ignored and the stroke goes on.
        if (other->timestamp() - *mInitialTimestamp < CANCELLATION_INTERVAL) {
            const State before = GestureRecognizer::state();
            endStroke(true);
            // A gesture that has not begun can only fail; one under way is cancelled. The false
            // result tells callers to make no further state change.
            setState(before == State::possible ? State::failed : State::cancelled);
            return false;
        }
    }
    const std::optional<ui::TouchSet> predicted = event ? event->predictedTouches(*mTrackedTouch) : std::nullopt;
    std::optional<ui::TouchSet> coalesced;
    if (event && reportCoalescedTouches) coalesced = event->coalescedTouches(*mTrackedTouch);
    // Coalesced touches replace the tracked touch instead of adding to it; without any, the
    // tracked touch alone is the sample.
    if (coalesced && !coalesced->empty()) {
        handleTouches(*coalesced, predicted, false);
    } else {
        handleTouches({mTrackedTouch}, predicted, false);
    }
    return true;
}

void PencilInputGestureRecognizer::touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    if (touches.empty()) return;
    const auto& first = touches.front();
    const bool trackedIsStylus = mTrackedTouch && mTrackedTouch->type() == ui::TouchType::pencil;
    // Only a finger stroke takes over from the pinch: begun at 5.0, it cancels an enabled pinch
    // from the first move stamped 5.3 or later.
    if (first->type() != ui::TouchType::pencil && !trackedIsStylus && mInitialTimestamp &&
        std::abs(first->timestamp() - *mInitialTimestamp) >= PINCH_CANCEL_DELAY) {
        if (auto pinch = pinchRecToCancel.lock(); pinch && pinch->rec()->isEnabled()) cancel(*pinch->rec());
    }
    if (processTrackedTouches(touches, &event) && GestureRecognizer::state() == State::began) setState(State::changed);
}

void PencilInputGestureRecognizer::touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    if (!processTrackedTouches(touches, &event)) return;
    // The last samples were handled above while the state still counted as running. The stroke
    // then ends, releasing held samples, before the state becomes ended.
    endStroke(false);
    setState(State::ended);
}

void PencilInputGestureRecognizer::touchesCancelled(const ui::TouchSet&, const ui::TouchEvent&) {
    endStroke(true);
    setState(State::cancelled);
}

void PencilInputGestureRecognizer::reset() {
    // Does nothing after a normal end; otherwise the delegate still gets its end call, as
    // cancelled.
    endStroke(true);
    mTrackedTouch.reset();
    if (mFingerStartTimer) mFingerStartTimer->invalidate();
    mFingerStartTimer.reset();
    setAllowedTouchTypes({ui::TouchType::pencil, ui::TouchType::direct, ui::TouchType::indirect});
    GestureRecognizer::reset();
}

void PencilInputGestureRecognizer::handleTouches(const ui::TouchSet& touches,
                                                 const std::optional<ui::TouchSet>& predicted, bool isUpdate) {
    if (!strokeStateRunning(GestureRecognizer::state())) return;
    const bool ignoreUpdates = ignoresUpdatedTouches();
    PencilInputSet set;
    set.inputs.reserve(touches.size());
    for (const auto& touch : touches) {
        const bool forceExpectsUpdate = (touch->estimatedPropertiesExpectingUpdates() & ui::TOUCH_PROPERTY_FORCE) != 0;
        // This applies to corrected touches as well: one that still expects a better force goes
        // back into the map under its index.
        if (mIsInInitialInputSection && forceExpectsUpdate && !ignoreUpdates) {
            if (const auto index = touch->estimationUpdateIndex()) mEstimatedTouches[*index] = touch;
            continue;
        }
        // Older samples are still held, so newer ones wait to keep the stroke in order. Corrected
        // touches pass, since they are the older ones.
        if (!isUpdate && !ignoreUpdates && !mIsInInitialInputSection && !mEstimatedTouches.empty()) {
            mBufferedTouches.push_back(touch);
            continue;
        }
        set.inputs.push_back(makeInput(*touch, false));
    }
    // Predictions are not sent without a real sample to follow.
    if (set.inputs.empty()) return;
    if (predicted) {
        set.predictedInputs.emplace();
        set.predictedInputs->reserve(predicted->size());
        for (const auto& touch : *predicted) set.predictedInputs->push_back(makeInput(*touch, true));
    }
    if (auto d = pencilDelegate.lock()) d->didReceive(set);
}

void PencilInputGestureRecognizer::touchesEstimatedPropertiesUpdated(const ui::TouchSet& touches) {
    if (ignoresUpdatedTouches() || !strokeStateRunning(GestureRecognizer::state())) return;
    ui::TouchSet collected;
    for (const auto& touch : touches) {
        const auto index = touch->estimationUpdateIndex();
        if (!index) continue;
        const auto it = mEstimatedTouches.find(*index);
        if (it == mEstimatedTouches.end()) continue;
        // One close estimate ends the holding phase: held at 0.30 and corrected to 0.35 differs by
        // 0.05, below the threshold, while a correction to 0.55 keeps new estimates being held.
        if (std::abs(it->second->force() - touch->force()) < INITIAL_FORCE_ERROR_THRESHOLD)
            mIsInInitialInputSection = false;
        mEstimatedTouches.erase(it);
        collected.push_back(touch);
    }
    if (!collected.empty()) {
        // The corrections are put in index order, whatever order the platform's set has.
        std::stable_sort(collected.begin(), collected.end(), [](const auto& a, const auto& b) {
            return a->estimationUpdateIndex().value_or(0) < b->estimationUpdateIndex().value_or(0);
        });
        handleTouches(collected, std::nullopt, true);
    }
    // Buffered samples wait until the last held one is corrected, or they would overtake it.
    if (mIsInInitialInputSection || mBufferedTouches.empty() || !mEstimatedTouches.empty()) return;
    // Moved out first because handleTouches may append to the member while it walks the list it
    // was given. With nothing held any more, these samples are not buffered again.
    const ui::TouchSet buffered = std::move(mBufferedTouches);
    mBufferedTouches.clear();
    handleTouches(buffered, std::nullopt, false);
}

}  // namespace pemlark
