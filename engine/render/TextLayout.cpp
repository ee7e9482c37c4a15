/*
 * Turns a text descriptor into positioned lines and answers caret and hit-test queries on them.
 * The layout runs in two passes: the first breaks the text and records each line with the widest
 * width, the second places the lines, since alignment needs that width when no break width is
 * given. Font metrics set the line height, and the block's bounds are taken from the last line.
 * The query methods then work from a line's frame and typeset line alone, converting between
 * layout space and the line's own x positions.
 */
#include "engine/render/TextLayout.hpp"

#include "engine/core/Font.hpp"
#include "engine/core/ResourceManager.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/text/Typesetter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {

double alignmentFactor(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::center: return 0.5;
        case TextAlignment::right: return 1.0;
        // Left shares the final return with a value outside the enumerators.
        case TextAlignment::left: break;
    }
    return 0.0;
}

namespace {

// Whether the character that begins at offset (UTF-16) is a line separator.
bool layoutEndsOnNewline(const std::u16string& text, int64_t offset) {
    // An empty range at the start of the text gives an offset of -1, which ends here.
    if (offset < 0 || offset >= int64_t(text.size())) return false;
    const char16_t c = text[size_t(offset)];
    if (c >= 0xDC00 && c <= 0xDFFF) return false;  // not the start of a character
    return text::Typesetter::isLineSeparator(c);
}

}  // namespace

TextLayoutData TextLayout::calculateLayoutData(const TextDescriptor& descriptor, ResourceManager& resources) {
    const std::shared_ptr<Font> font =
        resources.getAndCapture(std::make_shared<FontHandle>(descriptor.font.font), false);
    // The floor keeps a zero or negative font size from reaching the platform font.
    const double size = std::max(double(descriptor.font.fontSize), 0.01);
    // The system font stands in when the resource or its platform font is missing. If that is null
    // too, the metrics below are 0.
    std::shared_ptr<const text::PlatformFont> sized =
        font && font->uiFont() ? font->uiFont()->withSize(size) : text::PlatformFont::systemFont(size);

    const RGBAColor& fill = descriptor.style.color;
    const bool outlined = descriptor.style.outlineColor.aI() != 0;
    // In percent of the font size. The padding below divides by 200, so it is half the outline
    // width: size 40 and width 0.05 give 5 here and 1 of padding.
    const double stroke = std::abs(double(descriptor.style.outlineWidth)) * 100;
    const double tracking =
        std::abs(descriptor.layout.letterSpacing) < 0.001 ? 0.0 : size * double(descriptor.layout.letterSpacing);

    const text::Typesetter typesetter(descriptor.text, sized, tracking);
    const int64_t count = typesetter.length();
    const double ascender = sized ? sized->ascender() : 0, descender = sized ? sized->descender() : 0;
    const double leading = sized ? sized->leading() : 0;

    TextLayoutData data;
    data.descriptor = descriptor;
    const double breakWidth =
        descriptor.layout.lineBreakWidth ? double(*descriptor.layout.lineBreakWidth) : std::numeric_limits<double>::max();
    const graphics::Color color{fill.r(), fill.g(), fill.b(), fill.a};
    double maxWidth = 0;
    // Each pass starts where the previous line stopped. A break of zero or fewer units still
    // stores its line, then leaves the loop, which would otherwise never advance.
    for (int64_t start = 0; count >= 1 && start < count;) {
        const int64_t n = typesetter.suggestLineBreak(start, breakWidth);
        const std::shared_ptr<const text::TypesetLine> line = typesetter.createLine({start, n}, color);
        const text::StringRange range = line->stringRange();
        TextLine textLine;
        textLine.frame = line->bounds();
        textLine.endsOnNewline = layoutEndsOnNewline(typesetter.utf16(), range.end() - 1);
        textLine.range = {range.location, range.length};
        textLine.typesetLine = line;
        // Aliasing pointer: it points at the glyphs but shares ownership of the whole typeset
        // line.
        textLine.ctLine = std::shared_ptr<const text::Line>(line, &line->glyphs());
        maxWidth = std::max(maxWidth, line->bounds().width());
        data.lines.push_back(std::move(textLine));
        if (n <= 0) break;
        start += n;
    }

    const double lineHeight = ascender + std::abs(descender) + leading;
    const double advance = lineHeight * double(descriptor.layout.lineSpacing);
    const double width = descriptor.layout.lineBreakWidth ? double(*descriptor.layout.lineBreakWidth) : maxWidth;
    const double factor = alignmentFactor(descriptor.layout.alignment);
    for (size_t i = 0; i < data.lines.size(); ++i) {
        TextLine& line = data.lines[i];
        double free = width - line.frame.width();
        if (tracking < 0 || (tracking > 0 && line.endsOnNewline)) free += tracking;
        // minX is still the typeset bounds' own here, so it must be read before the origin is
        // overwritten.
        const double x = free * factor - line.frame.minX();
        line.frame.origin = {x, double(i) * advance};
        line.baselineOrigin = {x, -ascender - double(i) * advance};
    }
    // Empty text, or text ending on a separator, gets a last line of no width for the caret. After
    // a line with range {0, 2} its range is {2, 0}. It also means lines is never empty when back()
    // is read below.
    if (data.lines.empty() || data.lines.back().endsOnNewline) {
        TextLine empty;
        empty.frame = {{width * factor, double(data.lines.size()) * advance}, {0, lineHeight}};
        empty.range = {data.lines.empty() ? 0 : data.lines.back().range.location + data.lines.back().range.length, 0};
        data.lines.push_back(std::move(empty));
    }
    const double height = std::abs(data.lines.back().frame.maxY());
    const double padding = outlined ? size * stroke / 200 : 0;

    data.textBoundsWithoutOutlinePadding = Rect(0, 0, float(width), float(height));
    data.textBounds = Rect(float(-padding), float(-padding), float(width + 2 * padding), float(height + 2 * padding));
    // Centred lines at most 60 wide in a width of 100 start at 20, before padding.
    data.visualTextBounds = Rect(float(factor * (width - maxWidth) - padding), float(-padding),
                                 float(maxWidth + 2 * padding), float(height + 2 * padding));
    data.lineHeight = float(lineHeight);
    data.lineSpacing = float(advance);
    data.capHeight = sized ? sized->capHeight() : 0;
    // Balances the capture at the top, so a return added before this point must release as well.
    if (font) resources.release(*font);
    return data;
}

// Only x matters. On a line that ends on a newline, the position after the separator belongs to
// the next line, so range {0, 6} turns index 6 into 5.
int64_t TextLine::getStringIndex(graphics::Point p) const {
    if (!typesetLine) return range.location;
    int64_t index = typesetLine->stringIndexForPosition(p.x - frame.origin.x);
    if (index < 0) index = 0;
    if (endsOnNewline && index == range.location + range.length) return std::max<int64_t>(index - 1, 0);
    return index;
}

// Adds back the frame offset that getStringIndex subtracts. An empty line has its one caret
// position at its left edge.
std::pair<double, double> TextLine::getOffsetFor(int64_t stringIndex) const {
    if (!typesetLine) return {frame.minX(), frame.minX()};
    const auto [primary, secondary] = typesetLine->offsetForStringIndex(stringIndex);
    return {primary + frame.minX(), secondary + frame.minX()};
}

// Looks for the run that holds the index, which counts from the start of the text and not of the
// line.
std::optional<TextDirection> TextLine::getDirection(int64_t i) const {
    if (!typesetLine || i >= range.location + range.length) return std::nullopt;
    for (const text::TypesetRun& run : typesetLine->runs())
        if (i >= run.range.location && i < run.range.end())
            return run.rightToLeft ? TextDirection::rightToLeft : TextDirection::leftToRight;
    return std::nullopt;
}

// Measures the distance between the carets before and after the unit, where k counts from the
// start of the line. The last unit has no following caret in the line, so the frame's edge is
// used: right for left-to-right, left otherwise. The absolute value covers right-to-left runs,
// whose carets move left.
double TextLine::getGlyphWidthFor(int64_t k) const {
    const int64_t c = range.location + k;
    double end = 0;
    if (k == range.length - 1) {
        const std::optional<TextDirection> direction = getDirection(c);
        end = !direction || *direction == TextDirection::rightToLeft ? frame.minX() : frame.maxX();
    } else {
        end = getOffsetFor(c + 1).first;
    }
    const double start = typesetLine ? getOffsetFor(c).first : frame.minX();
    return std::abs(end - start);
}

}  // namespace pemlark
