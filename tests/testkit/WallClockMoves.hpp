#pragma once
// The moves of the wall clock (platform/foundation/Date.hpp's ManualWallClock) a test makes
// between two edits: back as a user sets it, ahead and back as across a relaunch, or none.
namespace pemlark::test {

struct WallClockMove {
    const char* label;
    double beforeFirst, beforeSecond;  // seconds the clock moves
};

inline constexpr WallClockMove WALL_CLOCK_MOVES[] = {
    {"set back two hours", 0, -7200},
    {"two days ahead, then back", 172800, -172800},
    {"standing still", 0, 0},
};

}  // namespace pemlark::test
