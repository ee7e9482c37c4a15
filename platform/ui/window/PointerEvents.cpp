/*
 * Collects pointer samples until take() groups them into touch events, and turns stylus tilts and
 * wheel steps into the values the window uses. add() admits samples by the set of pressed
 * pointers, which outlives take(), so a press in one turn still admits moves in the next. The two
 * conversions keep no state and don't touch the queue.
 */
#include "platform/ui/window/PointerEvents.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark::ui {

void PointerEventQueue::add(uint64_t pointer, TouchPhase phase, const TouchSample& sample, uint8_t buttonMask,
                            uint32_t modifierFlags) {
    const bool down = isDown(pointer);
    // The pressed set changes as samples arrive, not at take(), so press, lift and press again
    // within one turn all pass.
    if (phase == TouchPhase::began ? down : !down) return;
    if (phase == TouchPhase::began) mDown.push_back(pointer);
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) std::erase(mDown, pointer);
    if (phase == TouchPhase::moved || phase == TouchPhase::stationary) {
        // Searching from the back finds the pointer's latest input only, so a move after a new
        // press can't join moves from before the lift.
        const auto last = std::find_if(mInputs.rbegin(), mInputs.rend(),
                                       [&](const TouchInput& in) { return in.identifier == pointer; });
        if (last != mInputs.rend() && last->phase == phase) {
            last->samples.push_back(sample);
            last->modifierFlags = modifierFlags;
            return;
        }
    }
    mInputs.push_back({pointer, phase, {sample}, std::nullopt, buttonMask, modifierFlags});
}

std::vector<std::vector<TouchInput>> PointerEventQueue::take() {
    std::vector<std::vector<TouchInput>> events;
    std::vector<size_t> eventOfLast;  // per input, parallel to the pointers seen
    std::vector<uint64_t> pointers;
    for (TouchInput& in : mInputs) {
        const auto seen = std::find(pointers.begin(), pointers.end(), in.identifier);
        // After the event of the pointer's previous input; the latest event otherwise.
        size_t at = events.empty() ? 0 : events.size() - 1;
        // A began, A moved, B began, A ended: A's press opens event 0, its move event 1, B joins
        // event 1, and A's lift opens event 2.
        if (seen != pointers.end()) at = std::max(at, eventOfLast[static_cast<size_t>(seen - pointers.begin())] + 1);
        if (at >= events.size()) events.emplace_back();
        if (seen != pointers.end())
            eventOfLast[static_cast<size_t>(seen - pointers.begin())] = at;
        else {
            pointers.push_back(in.identifier);
            eventOfLast.push_back(at);
        }
        events[at].push_back(std::move(in));
    }
    mInputs.clear();
    return events;
}

bool PointerEventQueue::isDown(uint64_t pointer) const {
    return std::find(mDown.begin(), mDown.end(), pointer) != mDown.end();
}

StylusAngles stylusAnglesFromTilt(double tiltXDegrees, double tiltYDegrees) {
    constexpr double toRadians = std::numbers::pi / 180;
    // The tangent grows without bound towards 90 degrees and flips sign past it, hence the clamp.
    // Tilts of 45 and 0 give lean 1, altitude π/4, azimuth 0.
    const double tx = std::tan(std::clamp(tiltXDegrees, -89.0, 89.0) * toRadians);
    const double ty = std::tan(std::clamp(tiltYDegrees, -89.0, 89.0) * toRadians);
    const double lean = std::hypot(tx, ty);
    if (!(lean > 0)) return {std::numbers::pi / 2, 0};
    return {std::numbers::pi / 2 - std::atan(lean), std::atan2(ty, tx)};
}

ScrollInput wheelScrollInput(double unitsX, double unitsY, bool control, bool shift, graphics::Point location,
                             double timestamp) {
    ScrollInput in;
    in.timestamp = timestamp;
    in.location = location;
    if (!std::isfinite(unitsX)) unitsX = 0;
    if (!std::isfinite(unitsY)) unitsY = 0;
    if (control) {
        in.zoom = true;
        // Two units up give 1.1 squared, 1.21; no vertical units give 1, which leaves the size
        // alone.
        in.magnification = std::pow(ZOOM_STEP, unitsY);
        return in;
    }
    // A device that already reports sideways units is left as is. One unit up becomes x = -1, a
    // delta of -40, so up still leads back to the start.
    if (shift && unitsX == 0) std::swap(unitsX, unitsY), unitsX = -unitsX;
    // Up scrolls back towards the start; right scrolls on towards the right.
    in.delta = {unitsX * WHEEL_STEP, -unitsY * WHEEL_STEP};
    return in;
}

}  // namespace pemlark::ui
