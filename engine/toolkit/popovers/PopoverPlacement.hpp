#pragma once
// Where a popover opens: the side of its source on which most of it shows inside its container
// (the superview shrunk by margins and safe area), its frame clamped into that container, and the
// arrow's tip. A pure function of sizes and rectangles in the superview's coordinates. Any thread.
#include "engine/toolkit/popovers/PopoverOutline.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/View.hpp"

#include <optional>
#include <vector>

namespace pemlark {

struct PopoverPlacementInput {
    graphics::Size superviewSize;
    graphics::Size contentSize;  // the content's preferred size
    ui::EdgeInsets margins{10, 10, 10, 10};
    ui::EdgeInsets safeArea;
    std::vector<PopoverArrowDirection> permittedArrowDirections;
    double arrowSize = 14;
    graphics::Rect source;  // the source area, superview coordinates
    // The free origin of a floating panel (direction none only), else the origin to keep.
    std::optional<graphics::Point> floatingPanelOrigin;
    std::optional<graphics::Point> keptOrigin;
};

struct PopoverPlacement {
    graphics::Size size;        // the content's size limited to the superview's
    graphics::Rect container;   // where a fitting popover stays wholly
    graphics::Rect frame;       // trimmed to the superview's right and bottom edges
    PopoverArrowDirection arrowDirection = PopoverArrowDirection::none;
    graphics::Point tip;        // superview coordinates
    bool drawArrow = false;
};

// The size alone when no direction is permitted (position and outline stay as they were).
struct PopoverPlacementResult {
    graphics::Size size;
    std::optional<PopoverPlacement> placement;
};
[[nodiscard]] PopoverPlacementResult placePopover(const PopoverPlacementInput& input);

}  // namespace pemlark
