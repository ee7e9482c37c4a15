// Line breaking and shaped lines, against HarfBuzz's own hb-shape for the advances.
#include "platform/text/PlatformFont.hpp"
#include "platform/text/Typesetter.hpp"

#include "tests/testkit/HbShape.hpp"
#include "tests/testkit/TestShell.hpp"
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

namespace pemlark::text {
namespace {

// Checks that a Typesetter shapes text into lines with the right widths, carets and breaks. A test
// builds a typesetter from text, font and tracking, asks suggestLineBreak how much fits from a
// start index, or calls createLine for a range, and then reads the line's glyphs, bounds, offsets
// and runs. Ranges and offsets count UTF-16 units, not bytes. Expected advances come from hb-shape
// or straight from the face, and several tests use a size equal to the units per em so that no
// scaling enters the comparison.
constexpr double TYPESET_UPEM = 2048;  // Liberation Sans: sizes of 2048 points are font units

// The advances hb-shape gives the text in the font's file, in font units.
std::vector<double> hbShapeAdvances(const PlatformFont& font, const std::string& text) {
    return test::hbShapeAdvances(font.face()->file().string(), text);
}

std::shared_ptr<const PlatformFont> typesetFont() { return PlatformFont::named("Liberation Sans", TYPESET_UPEM); }

// The caret loop uses the index of an advance as a string index too, so each text here has to
// shape to one glyph per character.
TEST(TextTypesetter, OneLineIsAsWideAsHarfBuzzsAdvancesPlusTracking) {
    const auto font = typesetFont();
    ASSERT_TRUE(font);
    for (const std::string text : {"Hello, world", "AVATAR Ty. fi", "x"}) {
        const std::vector<double> advances = hbShapeAdvances(*font, text);
        ASSERT_FALSE(advances.empty()) << "hb-shape gave nothing for " << text;
        double expected = 0;
        // Tracking follows every glyph, the last one included: three glyphs add 21 to the width,
        // not 14.
        for (double a : advances) expected += a + 7;
        const Typesetter typesetter(text, font, 7);
        const auto line = typesetter.createLine({0, typesetter.length()});
        EXPECT_NEAR(line->bounds().width(), expected, 1e-6) << text;
        EXPECT_EQ(line->glyphs().glyphs.size(), advances.size());
        // Carets step by the same advances.
        double x = 0;
        for (size_t i = 0; i < advances.size(); ++i) {
            EXPECT_NEAR(line->offsetForStringIndex(int64_t(i)).first, x, 1e-6) << text << " at " << i;
            x += advances[i] + 7;
        }
        EXPECT_NEAR(line->offsetForStringIndex(typesetter.length()).first, expected, 1e-6);
        // Positions beyond either edge go to the nearest end of the text instead of failing.
        EXPECT_EQ(line->stringIndexForPosition(1e9), typesetter.length());
        EXPECT_EQ(line->stringIndexForPosition(-5), 0);
    }
}

// A Type 1 face has no OpenType tables for HarfBuzz to read its characters from: its glyphs and
// advances come from FreeType, so its text shows (it shaped to missing glyphs, drawn as nothing).
TEST(TextTypesetter, ATypeOneFaceShapesToItsOwnGlyphsAndAdvances) {
    const std::filesystem::path file =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "fonts" / "SquareLetters.pfa";
    const auto face = FontFace::open(file);
    ASSERT_TRUE(face) << face.error().message;
    // Using the units per em as the size makes the advances equal to font units.
    const double upem = (*face)->metrics().unitsPerEm;
    // The font is built straight from the opened face, so no installed font or name lookup takes
    // part.
    const auto font = std::make_shared<const PlatformFont>(*face, "Square Letters", "Regular", "SquareLetters", upem);
    const std::string text = "Square Letters 42";
    const Typesetter typesetter(text, font, 0);
    const auto line = typesetter.createLine({0, typesetter.length()});
    const auto& glyphs = line->glyphs().glyphs;
    // The loop indexes glyphs by character, so the counts must agree before it runs.
    ASSERT_EQ(glyphs.size(), text.size());
    double width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast from char to a code point holds because the text is plain ASCII.
        const uint32_t expected = (*face)->glyphIndex(char32_t(text[i]));
        // Glyph 0 is the missing glyph; if both sides gave it, the comparison below would pass
        // without proving anything.
        ASSERT_NE(expected, 0u) << "the fixture has " << text[i];
        EXPECT_EQ(glyphs[i].index, expected) << "at " << i;
        EXPECT_NEAR(glyphs[i].position.x, width, 1e-6) << "at " << i;
        width += (*face)->advance(expected, upem);
    }
    EXPECT_NEAR(line->bounds().width(), width, 1e-6);
    // Advances of zero on both sides would also compare equal, so the width must be more than
    // nothing.
    EXPECT_GT(width, 0);
}

TEST(TextTypesetter, LinesBreakAtWordsWithinTheWidth) {
    const auto font = typesetFont();
    ASSERT_TRUE(font);
    const std::string text = "The quick brown fox jumps over the lazy dog and keeps on running far away";
    const Typesetter typesetter(text, font, 0);
    const std::u16string& u = typesetter.utf16();
    // Measures a range without its trailing spaces, since the space after a line's last word may
    // hang over the break width.
    const auto widthOf = [&](int64_t from, int64_t to) {
        while (to > from && u[size_t(to - 1)] == u' ') --to;
        return typesetter.createLine({from, to - from})->bounds().width();
    };
    for (double breakWidth : {6000.0, 12000.0, 30000.0}) {
        int64_t start = 0, lines = 0;
        while (start < typesetter.length()) {
            const int64_t n = typesetter.suggestLineBreak(start, breakWidth);
            // A result of zero would leave start where it is and the loop would never end, so the
            // test stops instead.
            ASSERT_GT(n, 0);
            const int64_t end = start + n;
            // Never wider than the width unless it is one word.
            const std::u16string inked = u.substr(size_t(start), size_t(n));
            // The line counts as one word when it has no space or its first space is its last
            // unit: in "jumps " the space is at 5 and the size is 6.
            const bool oneWord = inked.find(u' ') == std::u16string::npos || inked.find(u' ') == inked.size() - 1;
            if (!oneWord) {
                EXPECT_LE(widthOf(start, end), breakWidth) << breakWidth << " line " << lines;
            }
            if (end < typesetter.length()) {
                EXPECT_EQ(u[size_t(end - 1)], u' ');  // after a word's space
                // The next word would not have fitted.
                int64_t next = end;
                while (next < typesetter.length() && u[size_t(next)] != u' ') ++next;
                // Measured from the line's start through the following word: if a line ended after
                // "The quick ", this would be the width of "The quick brown". It proves that the
                // break came no earlier than it had to.
                EXPECT_GT(widthOf(start, next), breakWidth) << breakWidth << " line " << lines;
            }
            start = end;
            ++lines;
        }
        EXPECT_GT(lines, 1) << breakWidth;
    }
    // At the end of the text nothing is left to take, so the length is 0. Loops must test for the
    // end themselves, as the one above does.
    EXPECT_EQ(typesetter.suggestLineBreak(typesetter.length(), 1000), 0);
}

TEST(TextTypesetter, SeparatorsEndLinesAndLongWordsStayWhole) {
    const auto font = typesetFont();
    ASSERT_TRUE(font);
    struct Case {
        const char* text;
        double width;
        std::vector<int64_t> lengths;
    };
    // Far wider than any text here, so only separators can end these lines.
    const double huge = 1e300;
    // Each length includes the separator or space that ends the line, and "\r\n" counts as one
    // break of two units. U+2028 takes three bytes in UTF-8 but one UTF-16 unit, hence 2 for the
    // letter and the separator. Its literal is split before the b because a hex escape would take
    // that b as another digit. At width 10 not even one letter fits, yet words stay whole. Empty
    // text gives no lines.
    const Case cases[] = {
        {"ab\n", huge, {3}},
        {"ab\ncd", huge, {3, 2}},
        {"a\r\nb", huge, {3, 1}},
        {"a\xE2\x80\xA8" "b", huge, {2, 1}},  // U+2028
        {"\n\n", huge, {1, 1}},
        {"unbreakable", 10, {11}},
        {"aaaa bbbb", 10, {5, 4}},
        {"", huge, {}},
    };
    for (const Case& c : cases) {
        const Typesetter typesetter(c.text, font, 0);
        std::vector<int64_t> lengths;
        for (int64_t start = 0; start < typesetter.length();) {
            const int64_t n = typesetter.suggestLineBreak(start, c.width);
            ASSERT_GT(n, 0) << c.text;
            lengths.push_back(n);
            start += n;
        }
        EXPECT_EQ(lengths, c.lengths) << c.text;
    }
    // A newline has no width and no glyph.
    const Typesetter newline("ab\n", font, 0);
    const auto withNewline = newline.createLine({0, 3});
    // The same letters without the newline, as the measure for the line that has it.
    const auto without = newline.createLine({0, 2});
    EXPECT_DOUBLE_EQ(withNewline->bounds().width(), without->bounds().width());
    EXPECT_EQ(withNewline->glyphs().glyphs.size(), 2u);
    // The newline draws nothing but still belongs to the line's range, so the next line starts
    // after it.
    EXPECT_EQ(withNewline->stringRange(), (StringRange{0, 3}));
}

TEST(TextTypesetter, ATabDrawsNothingAndAdvancesToTheNextStop) {
    const auto font = PlatformFont::named("Liberation Sans", 20);
    ASSERT_TRUE(font);
    // The units are a 0, b 1, tab 2, c 3, tabs 4 and 5, d 6. An offset at index i is the left edge
    // of unit i, and index 7 is the end of the line.
    const Typesetter typesetter("ab\tc\t\td", font, 0);
    const auto line = typesetter.createLine({0, typesetter.length()});
    EXPECT_EQ(line->glyphs().glyphs.size(), 4u) << "no glyph for the tabs";
    const double b = line->offsetForStringIndex(2).first;
    // The letters before the tab must end short of 28, otherwise the tab would go to a later stop
    // and the numbers below would not hold.
    ASSERT_GT(b, 0);
    ASSERT_LT(b, 28);
    EXPECT_DOUBLE_EQ(line->offsetForStringIndex(3).first, 28) << "c at the first stop";
    const double c = line->offsetForStringIndex(4).first;
    EXPECT_DOUBLE_EQ(line->offsetForStringIndex(5).first, 56) << "the first tab after c to the second stop";
    EXPECT_DOUBLE_EQ(line->offsetForStringIndex(6).first, 84) << "a tab at a stop goes a whole interval";
    // The glyph itself, not just the caret, has to move by the tabs: d stands at the third stop, 3
    // * 28 = 84.
    EXPECT_DOUBLE_EQ(line->glyphs().glyphs.back().position.x, 84);
    EXPECT_GT(c, 28);
    EXPECT_DOUBLE_EQ(line->bounds().size.width, line->offsetForStringIndex(7).first) << "the tabs count in the width";
}

TEST(TextTypesetter, BoundsRunsAndDirections) {
    const auto font = PlatformFont::named("Liberation Sans", 100);
    ASSERT_TRUE(font);
    const Typesetter latin("Text", font, 0);
    const auto line = latin.createLine({0, 4});
    // The baseline is at y 0 with y pointing up, so the box starts at the descender, which is
    // negative.
    EXPECT_DOUBLE_EQ(line->bounds().origin.y, font->descender());
    // Subtracting the negative descender adds its depth, and the line gap counts too: at size 100
    // this is (1854 + 434 + 67) * 100 / 2048, about 114.99.
    EXPECT_DOUBLE_EQ(line->bounds().height(), font->ascender() - font->descender() + font->leading());
    ASSERT_EQ(line->runs().size(), 1u);
    EXPECT_FALSE(line->runs()[0].rightToLeft);

    const Typesetter hebrew("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", font, 0);  // four Hebrew letters
    // The four letters take eight bytes in UTF-8 but four UTF-16 units, so this range covers the
    // whole text.
    const auto rtl = hebrew.createLine({0, 4});
    ASSERT_EQ(rtl->runs().size(), 1u);
    EXPECT_TRUE(rtl->runs()[0].rightToLeft);
    // The first letter's caret is at the right edge, the end at the left.
    EXPECT_NEAR(rtl->offsetForStringIndex(0).first, rtl->bounds().width(), 1e-9);
    // Offsets are measured from the line's left edge even in right-to-left text, so they fall as
    // the index rises.
    EXPECT_NEAR(rtl->offsetForStringIndex(4).first, 0, 1e-9);
}

}  // namespace
}  // namespace pemlark::text
