/*
 * Builds each colour on the first call of its function as a light and dark pair, keeps it in a
 * function-local static and returns copies of it.
 */
#include "platform/ui/core/SystemColors.hpp"

namespace pemlark::ui {

namespace {

Color pairOf(graphics::Color light, graphics::Color dark) { return Color::pair(Color(light), Color(dark)); }

}  // namespace

Color systemBackgroundColor() {
    static const Color c = pairOf({1, 1, 1, 1}, {0.11, 0.11, 0.12, 1});
    return c;
}

Color secondarySystemBackgroundColor() {
    static const Color c = pairOf({0.95, 0.95, 0.97, 1}, {0.17, 0.17, 0.18, 1});
    return c;
}

Color labelColor() {
    static const Color c = pairOf({0, 0, 0, 1}, {1, 1, 1, 1});
    return c;
}

Color secondaryLabelColor() {
    static const Color c = pairOf({0.24, 0.24, 0.26, 0.8}, {0.92, 0.92, 0.96, 0.8});
    return c;
}

Color placeholderTextColor() {
    // The greys of secondaryLabelColor at lower alpha: 0.45 instead of 0.8 in light, 0.4 in dark.
    static const Color c = pairOf({0.24, 0.24, 0.26, 0.45}, {0.92, 0.92, 0.96, 0.4});
    return c;
}

Color separatorColor() {
    // Light reuses the label grey at alpha 0.3; dark has an opaquer grey of its own.
    static const Color c = pairOf({0.24, 0.24, 0.26, 0.3}, {0.33, 0.33, 0.35, 0.65});
    return c;
}

Color systemRedColor() {
    static const Color c = pairOf({0.84, 0.0, 0.08, 1}, {1.0, 0.27, 0.23, 1});
    return c;
}

Color systemGreenColor() {
    static const Color c = pairOf({0.2, 0.78, 0.35, 1}, {0.19, 0.82, 0.35, 1});
    return c;
}

Color selectionColor() {
    // Translucent, so whatever it is drawn over stays visible.
    static const Color c = pairOf({0.0, 0.48, 1.0, 0.25}, {0.04, 0.52, 1.0, 0.4});
    return c;
}

}  // namespace pemlark::ui
