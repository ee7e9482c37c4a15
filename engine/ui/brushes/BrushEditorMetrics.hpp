#pragma once
// The brush editor's layout in points, shared by its parts: the two columns of the regular
// layout, the widths below which the tab column goes compact and the layout mobile, and the
// inspector's top inset in each layout. A size only one part uses stays a constant of that part.
#include "engine/ui/brushes/BrushEditorTabHandlers.hpp"

namespace pemlark::brusheditor {

// The tab column (regular) and the inspector column beside it.
inline constexpr double CATEGORY_WIDTH = 220;
inline constexpr double OPTIONS_WIDTH = BRUSH_EDITOR_OPTIONS_WIDTH;

// Below these view widths: a compact tab column; the mobile layout (pad above, columns below).
inline constexpr double COMPACT_MODE_WIDTH_THRESHOLD = 1000;
inline constexpr double MOBILE_MODE_WIDTH_THRESHOLD = 736;

// The inspector's content below its top: room for the toolbar, then the mobile layout's margin.
inline constexpr double DEFAULT_INSPECTOR_TOP_CONTENT_INSET = 68;
inline constexpr double MOBILE_INSPECTOR_TOP_CONTENT_INSET = 12;

}  // namespace pemlark::brusheditor
