#pragma once
// The two callbacks of a path layer's corner-radius slider. A radius belongs to one control
// point and is keyframed in that point's channel ("cr" with the subpath and point indices), or,
// in older projects, inside the whole-path channel ("lcp"). The slider shows the radius of the
// first selected control point (in ascending subpath, point order; point (0, 0) without a
// selection) at the panel's local frame, and a change writes the radius to the selected points
// while the path tool is chosen or a selection area exists, else to every point, as one undo step
// "action.layer_corner_radius". Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <string_view>

namespace pemlark {

inline constexpr std::string_view CORNER_RADIUS_EDIT_NAME = "action.layer_corner_radius";

// 0 unless the id names a path layer.
[[nodiscard]] float cornerRadiusValue(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                      const LocalFrameProvider& localFrame);
// A negative value (or not a number) writes 0. The per-point edits key only when keys are added
// automatically (the preference, with the clip's timeline in keyframe mode); a whole-path value
// is always keyed. A selected point missing from the path at the frame ends the per-point change
// there and is skipped in a whole path.
void applyCornerRadius(const WeakLayerPropertiesHost& host, float value, const GUID& layerId,
                       const LocalFrameProvider& localFrame);

}  // namespace pemlark
