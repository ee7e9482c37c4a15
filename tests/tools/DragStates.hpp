#pragma once
// The states of a drag, short for the tables of the tools' gestures.
#include "engine/canvas/ContinuousInputState.hpp"

namespace pemlark::test {

inline constexpr ContinuousInputState BEGAN = ContinuousInputState::began;
inline constexpr ContinuousInputState CHANGED = ContinuousInputState::changed;
inline constexpr ContinuousInputState ENDED = ContinuousInputState::ended;

}  // namespace pemlark::test
