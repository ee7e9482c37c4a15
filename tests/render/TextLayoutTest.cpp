// Text laid out into lines: the empty and newline-ended cases, sizes, tracking, outlines,
// alignment and the caret queries, in Liberation Sans through the fonts list's "Helvetica".
#include "engine/render/TextLayout.hpp"

#include "engine/core/Font.hpp"
#include "engine/core/ResourceManager.hpp"
#include "platform/text/PlatformFont.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// GoogleTest builds a new fixture object for each test, so each gets its own manager and its font
// counts start afresh.
struct TextLayoutFixture : ::testing::Test {
    // The default initializer of manager has run before this body, so there is already an object
    // to register the loader with.
    TextLayoutFixture() { manager->registerLoader(std::make_shared<FontLoader>()); }

    // These defaults give black text with a clear outline of width 0 and no break width, so a test
    // changes just the fields it is about.
    static TextDescriptor descriptor(std::string text, float size = 50) {
        TextDescriptor d;
        d.text = std::move(text);
        d.font = {FontHandle("Helvetica"), size};
        d.style = {RGBAColor(0, 0, 0, 1), RGBAColor(0, 0, 0, 0), 0};
        d.layout = {TextAlignment::left, 0, 1, std::nullopt};
        return d;
    }
    TextLayoutData layout(const TextDescriptor& d) { return TextLayout::calculateLayoutData(d, *manager); }
    // The descender is subtracted, which suits a value that is negative below the baseline: 45,
    // −10 and a leading of 2 would make 57.
    static double lineHeightAt(double size) {
        const auto font = text::PlatformFont::named("Helvetica", size);
        return font->ascender() - font->descender() + font->leading();
    }

    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
};

TEST_F(TextLayoutFixture, EmptyTextHasOneSyntheticLineAtEveryAlignment) {
    // An empty line has width 0 and there is no break width, so no free space is left over and the
    // alignment must not move the origin from 0.
    for (TextAlignment alignment : {TextAlignment::left, TextAlignment::center, TextAlignment::right}) {
        TextDescriptor d = descriptor("");
        d.layout.alignment = alignment;
        const TextLayoutData data = layout(d);
        ASSERT_EQ(data.lines.size(), 1u);
        const TextLine& line = data.lines[0];
        EXPECT_FALSE(line.ctLine);
        EXPECT_EQ(line.frame.origin.x, 0);
        EXPECT_EQ(line.frame.origin.y, 0);
        EXPECT_EQ(line.frame.size.width, 0);
        EXPECT_NEAR(line.frame.size.height, data.lineHeight, 1e-4);
        EXPECT_EQ(line.range, (TextRange{0, 0}));
        EXPECT_NEAR(data.textBoundsWithoutOutlinePadding.size.y, data.lineHeight, 1e-4);
        EXPECT_EQ(data.textBoundsWithoutOutlinePadding.size.x, 0);
        // The range is empty, so even a point 100 to the right has just index 0 to land on, and
        // the answer has to come without a ctLine.
        EXPECT_EQ(line.getStringIndex({100, 10}), 0);
    }
    EXPECT_EQ(manager->captureCount(GUID("Helvetica")), std::nullopt);  // the font was released
}

TEST_F(TextLayoutFixture, ANewlineEndedLineIsFollowedByTheCaretsLine) {
    TextDescriptor d = descriptor("ab\n");
    d.layout.lineSpacing = 1.5;
    const TextLayoutData data = layout(d);
    ASSERT_EQ(data.lines.size(), 2u);
    EXPECT_TRUE(data.lines[0].endsOnNewline);
    EXPECT_TRUE(data.lines[0].ctLine);
    // The newline counts as part of the line it ends: "ab\n" gives three characters from 0, and
    // the caret's line starts at 3 with length 0.
    EXPECT_EQ(data.lines[0].range, (TextRange{0, 3}));
    EXPECT_FALSE(data.lines[1].ctLine);
    EXPECT_EQ(data.lines[1].range, (TextRange{3, 0}));
    EXPECT_NEAR(data.lines[1].frame.origin.y, data.lineSpacing, 1e-4);
    EXPECT_NEAR(data.lineSpacing, data.lineHeight * 1.5, 1e-3);
    // The last line adds its plain height, not its spacing. With a line height of 50 the block is
    // 75 + 50 = 125 high, not 150.
    EXPECT_NEAR(data.textBoundsWithoutOutlinePadding.size.y, data.lineSpacing + data.lineHeight, 1e-3);
    // Right of a newline-ended line the caret lands before the newline.
    EXPECT_EQ(data.lines[0].getStringIndex({1e6, 5}), 2);
    EXPECT_EQ(data.lines[0].getStringIndex({-10, 5}), 0);
}

TEST_F(TextLayoutFixture, SizesTrackingAndOutlines) {
    // A size of 0 lays out at 0.01 points.
    EXPECT_NEAR(layout(descriptor("Hi", 0)).lineHeight, lineHeightAt(0.01), 1e-6);

    const double plain = layout(descriptor("Hello")).lines[0].frame.size.width;
    TextDescriptor tiny = descriptor("Hello");
    // Scaled by size 50 this would be 0.025 points a glyph, 0.125 over the word. The exact
    // comparison below requires a value this small to be dropped altogether.
    tiny.layout.letterSpacing = 0.0005;
    EXPECT_EQ(layout(tiny).lines[0].frame.size.width, plain);  // no tracking
    TextDescriptor tight = descriptor("Hello");
    tight.layout.letterSpacing = -0.1;  // −5 points at size 50, after each of five glyphs
    tight.layout.alignment = TextAlignment::right;
    const TextLayoutData tracked = layout(tight);
    EXPECT_NEAR(tracked.lines[0].frame.size.width, plain - 25, 1e-6);
    // W is the widest line; the free space of the right-aligned line gets the negative tracking.
    EXPECT_NEAR(tracked.lines[0].frame.origin.x, -5, 1e-6);

    struct Case {
        float fillAlpha, outlineAlpha, outlineWidth, size;
        double padding;
    };
    // The padding is half the outline's width in points, whatever its sign: 0.1 · 100 / 2 = 5 and
    // 0.2 · 50 / 2 = 5. A clear fill keeps it, while an outline of alpha 0.001 counts as none.
    const Case cases[] = {{1, 1, 0.1f, 100, 5}, {0, 1, 0.1f, 100, 5}, {1, 0.001f, 0.1f, 100, 0}, {1, 1, -0.2f, 50, 5}};
    for (const Case& c : cases) {
        TextDescriptor d = descriptor("Outline", c.size);
        d.style = {RGBAColor(0, 0, 0, c.fillAlpha), RGBAColor(1, 0, 0, c.outlineAlpha), c.outlineWidth};
        const TextLayoutData data = layout(d);
        const Rect& inner = data.textBoundsWithoutOutlinePadding;
        const auto p = float(c.padding);
        EXPECT_EQ(data.textBounds, Rect(-p, -p, inner.size.x + 2 * p, inner.size.y + 2 * p)) << c.outlineWidth;
    }
}

TEST_F(TextLayoutFixture, BreakWidthSetsTheBlockAndAlignsLinesInIt) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const TextLayoutData unwrapped = layout(descriptor(text));
    ASSERT_EQ(unwrapped.lines.size(), 1u);
    EXPECT_NEAR(unwrapped.textBoundsWithoutOutlinePadding.size.x, unwrapped.lines[0].frame.size.width, 1e-3);

    for (TextAlignment alignment : {TextAlignment::left, TextAlignment::center, TextAlignment::right}) {
        TextDescriptor d = descriptor(text);
        d.layout.lineBreakWidth = 400;
        d.layout.alignment = alignment;
        const TextLayoutData data = layout(d);
        ASSERT_GT(data.lines.size(), 1u);
        // With a break width the block is exactly that wide, even where no line fills it; without
        // one it is as wide as its line.
        EXPECT_EQ(data.textBoundsWithoutOutlinePadding.size.x, 400);
        double maxWidth = 0;
        int64_t next = 0;
        for (size_t i = 0; i < data.lines.size(); ++i) {
            const TextLine& line = data.lines[i];
            // Ranges must follow one another without gap or overlap, so the spaces at the breaks
            // belong to a line too. The sum after the loop shows that the last line reaches the
            // end of the text.
            EXPECT_EQ(line.range.location, next);
            next += line.range.length;
            EXPECT_NEAR(line.frame.origin.x, (400 - line.frame.size.width) * alignmentFactor(alignment), 1e-6);
            EXPECT_NEAR(line.frame.origin.y, double(i) * data.lineSpacing, 1e-3);
            maxWidth = std::max(maxWidth, line.frame.size.width);
        }
        EXPECT_EQ(next, int64_t(text.size()));
        // The widest line has the least free space, so it starts furthest left and sets the left
        // edge of the visible text.
        EXPECT_NEAR(data.visualTextBounds.origin.x, alignmentFactor(alignment) * (400 - maxWidth), 1e-3);
    }
}

TEST_F(TextLayoutFixture, CaretQueriesOfALine) {
    TextDescriptor d = descriptor("abc");
    // A wide block with right alignment moves the line well away from x = 0, so offsets measured
    // from the line's own start would fail the checks below.
    d.layout.lineBreakWidth = 1000;
    d.layout.alignment = TextAlignment::right;
    const TextLayoutData data = layout(d);
    const TextLine& line = data.lines[0];
    EXPECT_NEAR(line.getOffsetFor(0).first, line.frame.minX(), 1e-9);
    // Index 3 is one past the last character and still has a caret position, the line's right
    // edge, though it has no direction.
    EXPECT_NEAR(line.getOffsetFor(3).first, line.frame.maxX(), 1e-9);
    double sum = 0;
    for (int64_t k = 0; k < 3; ++k) sum += line.getGlyphWidthFor(k);
    EXPECT_NEAR(sum, line.frame.size.width, 1e-9);
    EXPECT_EQ(line.getDirection(0), TextDirection::leftToRight);
    EXPECT_EQ(line.getDirection(3), std::nullopt);
    // No newline ends this line, so a point past its right edge gives the index after the last
    // character.
    EXPECT_EQ(line.getStringIndex({line.frame.maxX() + 50, 0}), 3);
    EXPECT_EQ(line.getStringIndex({line.getOffsetFor(1).first + 0.1, 0}), 1);
}

}  // namespace
}  // namespace pemlark
