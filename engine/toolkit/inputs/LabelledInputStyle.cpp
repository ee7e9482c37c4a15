/*
 * Makes the six presets through one helper and computes the material style's gapped outline. The
 * control first asks gapEnd how far the label reaches, then passes the result to path together
 * with its bounds and style.
 */
#include "engine/toolkit/inputs/LabelledInputStyle.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Style.hpp"

#include <numbers>

namespace pemlark {
namespace {

using Id = LabelledInputStyle::Id;

// The theme's foreground colour with its alpha replaced, used for faint fills and outlines.
ui::Color foreground(double alpha) { return themeAssetColor("Foreground").withAlphaComponent(alpha); }

// The label's font size comes before the value's. typeForConstraints stays unset, so each preset's
// layout is its own type.
LabelledInputStyle preset(Id type, ui::TextAlignment alignment, double labelSize, double size, ui::Color background,
                          std::optional<ui::Color> selected, double radius, double outlineWidth, ui::Color outline) {
    return {.type = type,
            .textAlignment = alignment,
            .labelFont = themeFontPrimary(labelSize),
            .font = themeFontPrimary(size),
            .backgroundColor = std::move(background),
            .selectedBackgroundColor = std::move(selected),
            .cornerRadius = radius,
            .outlineWidth = outlineWidth,
            .outlineColor = std::move(outline)};
}

}  // namespace

const LabelledInputStyle& LabelledInputStyle::singleLine() {
    // A function-local static: the theme's fonts and colours are looked up at the first call, and
    // later calls return the same object.
    static const LabelledInputStyle style = preset(Id::singleLine, ui::TextAlignment::right, 14, 14, foreground(0.05),
                                                   foreground(0.1), 8, 1, ui::Color::white(1, 0.1));
    return style;
}

const LabelledInputStyle& LabelledInputStyle::singleLinePlain() {
    static const LabelledInputStyle style = preset(Id::singleLinePlain, ui::TextAlignment::right, 14, 14,
                                                   ui::Color::clear(), ui::Color::clear(), 8, 0, ui::Color::clear());
    return style;
}

const LabelledInputStyle& LabelledInputStyle::singleLineNoLabel() {
    static const LabelledInputStyle style = preset(Id::singleLineNoLabel, ui::TextAlignment::left, 14, 22,
                                                   ui::Color::clear(), ui::Color::clear(), 8, 0, ui::Color::clear());
    return style;
}

const LabelledInputStyle& LabelledInputStyle::material() {
    // The radius of 8 is below GAP_START, so a short piece of the top edge remains between the
    // left corner and the gap.
    static const LabelledInputStyle style = preset(Id::material, ui::TextAlignment::left, 12, 21, foreground(0.02),
                                                   foreground(0.05), 8, 1, ui::Color::white(1, 0.1));
    return style;
}

const LabelledInputStyle& LabelledInputStyle::topLabelled() {
    // No editing colour is given, so the background stays transparent throughout.
    static const LabelledInputStyle style = preset(Id::topLabelled, ui::TextAlignment::left, 14, 22,
                                                   ui::Color::clear(), std::nullopt, 0, 0, ui::Color::clear());
    return style;
}

const LabelledInputStyle& LabelledInputStyle::apple() {
    static const LabelledInputStyle style = preset(Id::apple, ui::TextAlignment::left, 14, 22, ui::Color::clear(),
                                                   std::nullopt, 8, 1, foreground(0.2));
    return style;
}

// A 40-point label gives 40 + 6 + 12 = 58. An empty text gives 12, the gap's own start, so the two
// pieces of the top edge meet.
double MaterialOutline::gapEnd(bool labelTextIsEmpty, double labelWidth) {
    return labelTextIsEmpty ? GAP_START : labelWidth + LABEL_MARGIN + GAP_START;
}

graphics::Path MaterialOutline::path(const graphics::Rect& bounds, const LabelledInputStyle& style, double gapEnd) {
    constexpr double pi = std::numbers::pi;
    // A stroke is centred on its path, so insetting by half the line width keeps the whole line
    // within bounds. For 200 by 50 points and a width of 1, the path runs from 0.5 to 199.5 across
    // and to 49.5 down.
    const double w = style.outlineWidth / 2;
    const double r = style.cornerRadius;
    const double x0 = bounds.minX() + w, y0 = bounds.minY() + w;
    const double width = bounds.width() - 2 * w, height = bounds.height() - 2 * w;
    graphics::Path p;
    p.moveTo({x0 + r, y0});
    p.addLineTo({x0 + GAP_START, y0});
    // Starts a second subpath, which leaves the gap undrawn. From here the path runs clockwise
    // round the control, each line ending where the next arc begins.
    p.moveTo({x0 + gapEnd, y0});
    p.addLineTo({x0 + width - r, y0});
    // Each quarter turns clockwise on the screen: the angle grows in these y-down coordinates.
    p.addArc({x0 + width - r, y0 + r}, r, -pi / 2, 0, false);
    p.addLineTo({x0 + width, y0 + height - r});
    p.addArc({x0 + width - r, y0 + height - r}, r, 0, pi / 2, false);
    p.addLineTo({x0 + r, y0 + height});
    p.addArc({x0 + r, y0 + height - r}, r, pi / 2, pi, false);
    p.addLineTo({x0, y0 + r});
    // Ends at the point where the first subpath began. The path is not closed, because closing
    // would draw a line back to the gap's end, straight through the label.
    p.addArc({x0 + r, y0 + r}, r, pi, 3 * pi / 2, false);
    return p;
}

}  // namespace pemlark
