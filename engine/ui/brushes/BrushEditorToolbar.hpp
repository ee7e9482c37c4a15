#pragma once
// The brush editor's toolbar over the inspector column: Done, Cancel and Clear between four
// spaces, each lit on a rounded plate of its colour; in the mobile layout the three buttons share
// the width. Each button holds the screen weakly and does nothing once it is gone. Main thread
// only.
#include "engine/core/Theme+Metrics.hpp"

#include <memory>

namespace pemlark {

class BrushEditorViewController;
class Toolbar;

namespace brusheditor {

inline constexpr double TOOLBAR_HEIGHT = theme::TOOLBAR_HEIGHT;
// Done, Cancel and Clear between four spaces fill the inspector column (3 × 100 + 4 × 12.5).
inline constexpr double TOOLBAR_SPACE = 12.5;
inline constexpr double TOOLBAR_BUTTON_WIDTH = 100;
inline constexpr double TOOLBAR_BUTTON_CORNER_RADIUS = 8;
inline constexpr double TOOLBAR_BUTTON_PLATE_INSET = 9;

// The toolbar, its view added to the screen's view, to be pinned by the screen's layout.
[[nodiscard]] std::shared_ptr<Toolbar> makeToolbar(BrushEditorViewController& screen);

}  // namespace brusheditor
}  // namespace pemlark
