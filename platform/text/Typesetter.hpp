#pragma once
// Line breaking and shaped lines of one text in one font: the typesetter suggests where a line
// of a given width ends (at line break opportunities, and after line separators) and makes the
// line of a range, shaped by HarfBuzz with tracking after every glyph. A line answers its
// typographic bounds, string range, caret offsets, positions to string indices and the
// directions of its runs, and keeps its glyphs for drawing. A tab draws nothing and advances to
// the next stop, every 28 points from the line's start. Indices count UTF-16 code units.
// Any thread; a line is immutable.
#include "platform/graphics/Geometry.hpp"
#include "platform/text/Line.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::text {

class PlatformFont;

struct StringRange {
    int64_t location = 0;
    int64_t length = 0;
    [[nodiscard]] int64_t end() const { return location + length; }
    bool operator==(const StringRange&) const = default;
};

struct TypesetRun {
    StringRange range;
    bool rightToLeft = false;
};

class TypesetLine {
public:
    // A line laid out by other means: its range, runs, bounds and the (primary, secondary) caret
    // x of each index from the range's start to its end (length + 1 pairs); no glyphs.
    static std::shared_ptr<const TypesetLine> make(StringRange range, std::vector<TypesetRun> runs, graphics::Rect bounds,
                                                   const std::vector<std::pair<double, double>>& carets);

    // Typographic bounds: x 0, y −descent, width the advances with tracking, height ascent +
    // descent + leading.
    [[nodiscard]] graphics::Rect bounds() const { return mBounds; }
    [[nodiscard]] StringRange stringRange() const { return mRange; }
    // The nearest caret position to x (line space, 0 at the line's start): an absolute string
    // index within the range's ends.
    [[nodiscard]] int64_t stringIndexForPosition(double x) const;
    // The caret's x at a string index (primary, secondary); indices outside the line give its
    // nearer end.
    [[nodiscard]] std::pair<double, double> offsetForStringIndex(int64_t index) const;
    [[nodiscard]] const std::vector<TypesetRun>& runs() const { return mRuns; }
    // The shaped glyphs, from the line's baseline origin.
    [[nodiscard]] const Line& glyphs() const { return mGlyphs; }

private:
    friend class Typesetter;
    graphics::Rect mBounds;
    StringRange mRange;
    std::vector<TypesetRun> mRuns;
    std::vector<double> mCarets;  // x of each index from the range's start to its end
    std::vector<double> mSecondaryCarets;  // empty: the primary ones
    Line mGlyphs;
};

class Typesetter {
public:
    // text is UTF-8; invalid sequences read as U+FFFD. tracking is in points after every glyph.
    Typesetter(const std::string& text, std::shared_ptr<const PlatformFont> font, double tracking);
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    [[nodiscard]] int64_t length() const { return int64_t(mText.size()); }
    [[nodiscard]] const std::u16string& utf16() const { return mText; }
    // How many code units from start fit width: up to the last break opportunity whose text,
    // without its trailing white space, fits; through the first line separator; a whole word
    // when not even one fits. 0 only at or past the end.
    [[nodiscard]] int64_t suggestLineBreak(int64_t start, double width) const;
    // The line of the range, its glyphs in the colour.
    [[nodiscard]] std::shared_ptr<const TypesetLine> createLine(StringRange range, graphics::Color color = {0, 0, 0, 1}) const;

    // Line separators: U+000A to U+000D, U+0085, U+2028, U+2029.
    [[nodiscard]] static bool isLineSeparator(char32_t c);

private:
    [[nodiscard]] double width(int64_t from, int64_t to) const;

    std::u16string mText;
    std::shared_ptr<const PlatformFont> mFont;
    double mTracking;
    std::vector<double> mAdvances;    // per code unit: the advance of the cluster it starts
    std::vector<int64_t> mBreaks;     // line break opportunities, ascending, ending at length
    std::vector<bool> mHardBreaks;    // per break: after a line separator
    std::vector<int64_t> mClusterOf;  // per code unit: the cluster's first code unit
};

}  // namespace pemlark::text
