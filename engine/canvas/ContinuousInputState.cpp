/*
 * Translates platform gesture states into the smaller sets that controls and tools read, and names
 * them for debugging.
 */
#include "engine/canvas/ContinuousInputState.hpp"

namespace pemlark {

std::string ContinuousInputState::debugDescription() const {
    std::string out;
    const auto add = [&](std::string_view name) {
        if (!out.empty()) out += ", ";
        out += name;
    };
    if (isBegan()) add("began");
    if (isChanged()) add("changed");
    if (isEnded()) add("ended");
    // Tests both bits, unlike the lines above: 12 prints "ended, cancelled", while a lone 8 prints
    // nothing.
    if (contains(cancelled)) add("cancelled");
    return out;
}

ContinuousInputState continuousInputState(ui::GestureRecognizer::State state) {
    using State = ui::GestureRecognizer::State;
    switch (state) {
    case State::began: return ContinuousInputState::began;
    case State::changed: return ContinuousInputState::changed;
    case State::cancelled:
    case State::failed: return ContinuousInputState::cancelled;
    case State::possible:
    case State::ended: return ContinuousInputState::ended;
    }
    // Reached only by a value outside the enumerators; it counts as ended, so an edit is not left
    // running.
    return ContinuousInputState::ended;
}

SimplifiedGestureRecState simplified(ui::GestureRecognizer::State state) {
    switch (state) {
    case ui::GestureRecognizer::State::began: return SimplifiedGestureRecState::began;
    case ui::GestureRecognizer::State::changed: return SimplifiedGestureRecState::changed;
    default: return SimplifiedGestureRecState::ended;
    }
}

std::string_view debugDescription(ui::GestureRecognizer::State state) {
    const int64_t raw = static_cast<int64_t>(state);
    // Keeps values outside the named states away from ui::toString.
    if (raw < 0 || raw > 5) return "unknown";
    return ui::toString(state);
}

}  // namespace pemlark
