/*
 * Maps between colours and positions on the triangle, hue ring and square, keeping no state.
 * trianglePoint and triangleColor share one polar form around the black corner, while
 * ringHandleCenter and squarePoint invert ringHue and squareColor. Change both sides of a pair
 * together, or handles drift from the touch.
 */
#include "engine/ui/color/ColorPickerGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark::colorpicker {

graphics::Rect triangleFrame(graphics::Rect wheelBounds) {
    const double m = std::min(wheelBounds.width(), wheelBounds.height());
    const double rIn = ringInnerRadius(m);
    // An equilateral triangle inscribed in the ring's inner circle, its height along x: m = 200
    // gives rIn 81.5 and a frame of about 122.25 × 141.2.
    const double w = 1.5 * rIn, h = 3 * rIn / std::sqrt(3.0);
    return {{(wheelBounds.minX() + wheelBounds.width() / 2) - 0.5 * rIn, (wheelBounds.minY() + wheelBounds.height() / 2) - h / 2}, {w, h}};
}

graphics::Point trianglePoint(double saturation, double brightness, double h) {
    const double beta = saturation * std::numbers::pi / 3;
    // Law of sines: the distance from the black corner to the white-hue edge at angle beta, scaled
    // by brightness. Saturation 0.5 at full brightness gives beta 30° and the point (0.433 h, 0.25
    // h).
    const double length = h * (std::sqrt(3.0) / 2) / std::sin(2 * std::numbers::pi / 3 - beta) * brightness;
    return {length * std::sin(beta), h - length * std::cos(beta)};
}

HSVColor triangleColor(graphics::Point p, float hue, graphics::Rect bounds) {
    const double h = bounds.height();
    const double y = std::max(bounds.minY(), h - p.y);
    const double x = std::max(p.x, bounds.minX());
    // Touches outside the 60° wedge clamp to its nearer side.
    const double beta = std::clamp(std::numbers::pi / 2 - std::atan2(y, x), 0.0, std::numbers::pi / 3);
    const double v = std::min(1.0, std::hypot(x, y) / (h * (std::sqrt(3.0) / 2) / std::sin(2 * std::numbers::pi / 3 - beta)));
    const double s = beta / (std::numbers::pi / 3);
    return HSVColor(hue, float(s), float(std::isfinite(v) ? v : 0));
}

float ringHue(graphics::Point p, graphics::Rect bounds) {
    const float angle = std::atan2(float(p.y - (bounds.minY() + bounds.height() / 2)), float(p.x - (bounds.minX() + bounds.width() / 2)));
    float value = angle / 6.283185f;
    // Angles above the centre are negative: 12 o'clock gives -0.25, hence 0.75. A tiny negative
    // plus 1 can round to 1, which wraps to 0 below.
    if (value < 0) value += 1;
    return value >= 1 ? 0 : value;
}

graphics::Point ringHandleCenter(float hue, graphics::Rect bounds) {
    const double m = std::min(bounds.width(), bounds.height());
    const double r = ringHandleRadius(m), a = 2 * std::numbers::pi * double(hue);
    return {(bounds.minX() + bounds.width() / 2) + r * std::cos(a), (bounds.minY() + bounds.height() / 2) + r * std::sin(a)};
}

bool ringContains(graphics::Point p, graphics::Rect bounds) {
    const double m = std::min(bounds.width(), bounds.height());
    const double d = std::hypot(p.x - (bounds.minX() + bounds.width() / 2), p.y - (bounds.minY() + bounds.height() / 2));
    // Both circles count as inside: 81.5 to 100 for m = 200.
    return ringInnerRadius(m) <= d && d <= 0.5 * m;
}

HSVColor squareColor(graphics::Point p, float hue, graphics::Size size) {
    const double w = size.width, h = size.height;
    // A zero side yields 0 instead of dividing by it. In 200 × 100, (50, 25) gives saturation 0.25
    // and brightness 0.75.
    const double s = w > 0 ? std::clamp(p.x, 0.0, w) / w : 0;
    const double v = h > 0 ? 1 - std::clamp(p.y, 0.0, h) / h : 0;
    return HSVColor(hue, float(s), float(v));
}

graphics::Point squarePoint(HSVColor hsv, graphics::Size size) {
    return {size.width * double(hsv.s()), (1 - double(hsv.v())) * size.height};
}

}  // namespace pemlark::colorpicker
