#pragma once
// Text to lay out (text, font, style, layout) and the laid-out result that text nodes carry.
#include "engine/core/FontHandle.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Rect.hpp"
#include "platform/graphics/Geometry.hpp"

#include <memory>

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace pemlark {

enum class TextAlignment : int64_t { left = 0, center = 1, right = 2 };

// Compared field by field: colours through their 8-bit channels, floats exactly.
struct TextDescriptor {
    struct FontDescriptor {
        FontHandle font{""};
        float fontSize = 0;  // points
        bool operator==(const FontDescriptor&) const = default;
    };
    struct StyleDescriptor {
        RGBAColor color;         // fill
        RGBAColor outlineColor;
        float outlineWidth = 0;  // a fraction of the font size
        bool operator==(const StyleDescriptor&) const = default;
    };
    struct LayoutDescriptor {
        TextAlignment alignment = TextAlignment::left;
        float letterSpacing = 0;  // a fraction of the font size, after every glyph
        float lineSpacing = 0;    // multiplier of the line height between baselines
        std::optional<float> lineBreakWidth;  // none: lines break only at line separators
        bool operator==(const LayoutDescriptor&) const = default;
    };

    std::string text;
    FontDescriptor font;
    StyleDescriptor style;
    LayoutDescriptor layout;
    bool operator==(const TextDescriptor&) const = default;
};

// A line's place in the text, in UTF-16 code units.
struct TextRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

namespace text {
struct Line;
class TypesetLine;
}

enum class TextDirection : uint8_t { leftToRight = 0, rightToLeft = 1 };

// The alignment's share of the free space: 0, 0.5, 1.
[[nodiscard]] double alignmentFactor(TextAlignment alignment);

// One laid-out line and the platform line that draws it.
struct TextLine {
    graphics::Rect frame;             // layout space: y down from the top of the block
    graphics::Point baselineOrigin;   // same x, y up: a renderer that flips y once draws here
    bool endsOnNewline = false;
    TextRange range;
    std::shared_ptr<const text::Line> ctLine;  // glyphs, face and colour; none draws nothing
    std::shared_ptr<const text::TypesetLine> typesetLine;  // owns ctLine; none for the empty line

    [[nodiscard]] TextRange getStringRange() const { return range; }
    // The nearest string index to a point in layout space.
    [[nodiscard]] int64_t getStringIndex(graphics::Point positionInLineSpace) const;
    // Caret x positions (primary, secondary) in layout space.
    [[nodiscard]] std::pair<double, double> getOffsetFor(int64_t stringIndex) const;
    [[nodiscard]] std::optional<TextDirection> getDirection(int64_t stringIndex) const;
    [[nodiscard]] double getGlyphWidthFor(int64_t indexInLine) const;
};

struct TextLayoutData {
    TextDescriptor descriptor;  // what was laid out
    Rect textBounds;            // the block grown by the outline padding
    Rect textBoundsWithoutOutlinePadding;
    Rect visualTextBounds;      // the span the lines cover, grown by the outline padding
    std::vector<TextLine> lines;
    float lineHeight = 0;
    float lineSpacing = 0;      // baseline to baseline
    double capHeight = 0;
};

}  // namespace pemlark
