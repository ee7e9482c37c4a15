#pragma once
// The looks of a labelled input field: where label and value sit, fonts, colours while idle and
// while editing, corner radius and outline. Six presets, each made once on first use; the
// material one draws its outline with a gap for a label that sits on its top edge.
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Color.hpp"

#include <memory>
#include <optional>

namespace pemlark {

namespace text {
class PlatformFont;
}

struct LabelledInputStyle {
    enum class Id : uint8_t { singleLine, singleLinePlain, singleLineNoLabel, material, topLabelled, apple, custom };

    Id type = Id::singleLine;
    // The layout to use when it differs from type's; a custom style must name one.
    std::optional<Id> typeForConstraints;
    ui::TextAlignment textAlignment = ui::TextAlignment::right;
    std::shared_ptr<const text::PlatformFont> labelFont;
    std::shared_ptr<const text::PlatformFont> font;
    ui::Color backgroundColor = ui::Color::clear();
    // None: transparent while editing.
    std::optional<ui::Color> selectedBackgroundColor;
    double cornerRadius = 0;
    double outlineWidth = 0;
    ui::Color outlineColor = ui::Color::clear();

    // The layout the style's views take: typeForConstraints, else type.
    [[nodiscard]] Id layout() const { return typeForConstraints.value_or(type); }

    static const LabelledInputStyle& singleLine();
    static const LabelledInputStyle& singleLinePlain();
    static const LabelledInputStyle& singleLineNoLabel();
    static const LabelledInputStyle& material();
    static const LabelledInputStyle& topLabelled();
    static const LabelledInputStyle& apple();
};

// The outline of the material style in bounds: a rounded rectangle inset by half the outline
// width whose top edge is open from 12 points in to the end of the label's place. labelWidth is
// the label's fitting width; an empty label text closes the gap, and no text at all leaves 6
// points of it.
struct MaterialOutline {
    static constexpr double GAP_START = 12;
    static constexpr double LABEL_MARGIN = 6;

    // Where the gap ends, counted from the outline's inset start.
    [[nodiscard]] static double gapEnd(bool labelTextIsEmpty, double labelWidth);
    [[nodiscard]] static graphics::Path path(const graphics::Rect& bounds, const LabelledInputStyle& style, double gapEnd);
};

}  // namespace pemlark
