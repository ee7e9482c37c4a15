#pragma once
// The pickers' geometry as plain functions: where a colour sits on the wheel's triangle, the
// classic square and the hue ring, and which colour a touch there means. Points are in the
// picker view's own coordinates (points, y down).
//
//   triangle view, W × H:     (0, 0) white ─────────┐
//                             │                      ▶ (W, H/2) pure hue
//                             (0, H) black ─────────┘
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/foundation/Color.hpp"
#include "platform/graphics/Geometry.hpp"

namespace pemlark::colorpicker {

// Ring geometry of a wheel whose ring view has the smaller side m.
inline constexpr double RING_WIDTH_FRACTION = 0.0925;
[[nodiscard]] inline double ringInnerRadius(double m) { return 0.5 * m - RING_WIDTH_FRACTION * m; }
[[nodiscard]] inline double ringHandleRadius(double m) { return (m - RING_WIDTH_FRACTION * m) / 2; }
// The triangle view's frame inside a wheel view of these bounds.
[[nodiscard]] graphics::Rect triangleFrame(graphics::Rect wheelBounds);

// The handle's place for a saturation and brightness, in a triangle view of height h.
[[nodiscard]] graphics::Point trianglePoint(double saturation, double brightness, double h);
// The colour of a point of (or beyond) the triangle view of these bounds, at the hue given.
[[nodiscard]] HSVColor triangleColor(graphics::Point p, float hue, graphics::Rect bounds);
// The hue of a point of a ring view of these bounds: 0 at 3 o'clock, growing clockwise, [0, 1).
[[nodiscard]] float ringHue(graphics::Point p, graphics::Rect bounds);
// The centre of the ring's handle for a hue.
[[nodiscard]] graphics::Point ringHandleCenter(float hue, graphics::Rect bounds);
// Whether a point lies on the ring (between its inner and outer circle).
[[nodiscard]] bool ringContains(graphics::Point p, graphics::Rect bounds);

// The classic square of size w × h: a touch clamped to it gives saturation and brightness.
[[nodiscard]] HSVColor squareColor(graphics::Point p, float hue, graphics::Size size);
[[nodiscard]] graphics::Point squarePoint(HSVColor hsv, graphics::Size size);

}  // namespace pemlark::colorpicker
