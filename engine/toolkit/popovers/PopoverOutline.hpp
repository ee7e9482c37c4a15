#pragma once
// The popover's background and outline as one closed path: a rounded rectangle of its size with,
// on one side, an arrow whose rounded tip points at the source. Corner arcs shorten where the
// arrow comes close to a corner, so arrow and corner run into each other without a notch.
// Lengths in points in the popover's coordinates, y down. Any thread.
#include "platform/graphics/Path.hpp"

#include <cstdint>

namespace pemlark {

// An up arrow sits on the top edge (the popover lies below its source), down on the bottom
// edge, left on the left edge, right on the right edge.
enum class PopoverArrowDirection : uint8_t { down = 0, up = 1, left = 2, right = 3, none = 4 };

struct PopoverOutline {
    double width = 0, height = 0;
    double cornerRadius = 0;
    double arrowSize = 0;  // from the arrow's base to its tip
    PopoverArrowDirection arrowDirection = PopoverArrowDirection::none;
    graphics::Point tip;  // outside the rectangle when an arrow is drawn
    bool drawArrow = false;
};

// Starts on an edge without the arrow, runs clockwise on screen and is closed. A radius of 0
// gives sharp corners (no sweep), never NaN.
[[nodiscard]] graphics::Path popoverOutlinePath(const PopoverOutline& outline);

[[nodiscard]] graphics::Point subtract(graphics::Point a, graphics::Point b);
// Each component whose magnitude is below the limit becomes 0.
[[nodiscard]] graphics::Point roundDown(graphics::Point p, double limit);

}  // namespace pemlark
