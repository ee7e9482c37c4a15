/*
 * Checks helpers that treat UTF-8 text as a row of grapheme clusters, the characters a reader
 * sees, instead of bytes. Three kinds of position meet here: byte indexes, UTF-16 offsets and
 * character counts, and the sample texts are chosen so that these differ. The conversions return
 * nullopt for an offset inside a character, while the stepping functions move by whole characters
 * and some of them stop the program when a caller goes past an end.
 */
#include "engine/foundation/StringIndexing.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using namespace std::string_view_literals;

// Texts whose characters are more than one code point.
constexpr std::string_view E_ACUTE_COMBINING = "e\u0301";             // 3 bytes, 2 UTF-16 units
// Two regional indicators, each 4 bytes and one surrogate pair, which together make one character.
constexpr std::string_view FLAG = "\U0001F1EB\U0001F1F7";             // 8 bytes, 4 units
// Three people of 4 bytes and two joiners of 3 bytes make 12 + 6 = 18 bytes; in UTF-16 that is 6 +
// 2 = 8 units.
constexpr std::string_view FAMILY = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 18 bytes, 8 units
constexpr std::string_view CRLF = "\r\n";

TEST(StringIndexing, IsWhitespace) {
    struct Case {
        const char* label;
        std::string_view text;
        bool withNewlines, withoutNewlines;
    };
    // With true, spaces, tabs and line breaks all count. With false, only line breaks do, so a
    // single space or tab makes the result false. Empty text passes both ways, as it has no
    // character that could fail.
    const Case cases[] = {
        {"empty", "", true, true},
        {"space", " ", true, false},
        {"line feed", "\n", true, true},
        {"tab", "\t", true, false},
        {"space and line feed", " \n", true, false},
        {"carriage return line feed", CRLF, true, true},
        {"line separator", "\u2028", true, true},
        {"next line", "\u0085", true, true},
        {"no-break space", "\u00A0", true, false},
        {"letter", "a", false, false},
        {"newline then letter", "\na", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isWhitespace(c.text, true), c.withNewlines);
        EXPECT_EQ(isWhitespace(c.text, false), c.withoutNewlines);
    }
}

TEST(StringIndexing, SameIndexFromUtf8AndUtf16Offsets) {
    const std::string_view e = "\u00E9!";  // two bytes, then one
    EXPECT_EQ(sameIndexUtf8(e, 0), 0u);
    EXPECT_EQ(sameIndexUtf8(e, 1), std::nullopt);
    EXPECT_EQ(sameIndexUtf8(e, 2), 2u);
    EXPECT_EQ(sameIndexUtf8(e, 3), 3u);  // the end
    EXPECT_EQ(sameIndexUtf8(e, 4), std::nullopt);
    EXPECT_EQ(sameIndexUtf8(e, -1), std::nullopt);
    // The accented letter is one UTF-16 unit but two bytes, so unit 1 is byte 2.
    EXPECT_EQ(sameIndexUtf16(e, 1), 2u);
    EXPECT_EQ(sameIndexUtf16(e, 2), 3u);
    EXPECT_EQ(sameIndexUtf16(e, 3), std::nullopt);

    // The three characters start at bytes 0, 3 and 11 and at UTF-16 units 0, 2 and 6; the end is
    // byte 12 or unit 7.
    const std::string text = std::string(E_ACUTE_COMBINING) + std::string(FLAG) + "x";
    EXPECT_EQ(sameIndexUtf8(text, 1), std::nullopt);  // between e and its accent
    EXPECT_EQ(sameIndexUtf16(text, 1), std::nullopt);
    EXPECT_EQ(sameIndexUtf16(text, 2), 3u);
    EXPECT_EQ(sameIndexUtf16(text, 3), std::nullopt);  // inside a surrogate pair
    EXPECT_EQ(sameIndexUtf16(text, 4), std::nullopt);  // between the two regional indicators
    EXPECT_EQ(sameIndexUtf16(text, 6), 11u);
    EXPECT_EQ(sameIndexUtf16(text, 7), 12u);
}

TEST(StringIndexing, CharactersAreGraphemeClusters) {
    // The four characters start at bytes 0, 1, 19 and 22 and at UTF-16 units 0, 1, 9 and 11; the
    // end is byte 24 or unit 13.
    const std::string text = std::string("a").append(FAMILY).append(E_ACUTE_COMBINING).append(CRLF);
    EXPECT_EQ(characterAt(text, 0), "a");
    EXPECT_EQ(characterAt(text, 1), std::string(FAMILY));
    EXPECT_EQ(characterAt(text, 2), std::string(E_ACUTE_COMBINING));
    EXPECT_EQ(characterAt(text, 3), std::string(CRLF));
    EXPECT_EQ(characterAt(text, 4), std::nullopt);  // the count
    EXPECT_EQ(characterAt(text, -1), std::nullopt);

    EXPECT_EQ(characterAtUtf16(text, 1), std::string(FAMILY));
    EXPECT_EQ(characterAtUtf16(text, 2), std::nullopt);
    EXPECT_EQ(characterAtUtf16(text, 9), std::string(E_ACUTE_COMBINING));
    EXPECT_EQ(characterAtUtf16(text, 11), std::string(CRLF));
    // sameIndexUtf16 accepts the end as a position, but no character starts there.
    EXPECT_EQ(characterAtUtf16(text, 13), std::nullopt);  // the end
    EXPECT_EQ(characterAtUtf8(text, 19), std::string(E_ACUTE_COMBINING));
    EXPECT_EQ(characterAtUtf8(text, 20), std::nullopt);
    EXPECT_EQ(characterAtUtf8(text, static_cast<int64_t>(text.size())), std::nullopt);
    EXPECT_EQ(characterAtUtf8(text, -3), std::nullopt);
}

TEST(StringIndexing, StepsByCharacter) {
    // The flag takes bytes 0 to 7, "b" is byte 8 and the accented e takes bytes 9 to 11, so the
    // size is 12.
    const std::string text = std::string(FLAG) + "b" + std::string(E_ACUTE_COMBINING);
    EXPECT_EQ(toIndex(text, 0), 0u);
    EXPECT_EQ(toIndex(text, 1), 8u);
    EXPECT_EQ(toIndex(text, 3), text.size());
    EXPECT_EQ(nextIndex(text, 0), 8u);
    EXPECT_EQ(nextIndex(text, 9), text.size());
    EXPECT_EQ(previousIndex(text, text.size()), 9u);
    EXPECT_EQ(previousIndex(text, 8), 0u);
    EXPECT_EQ(safeNext(text, 9), text.size());
    EXPECT_EQ(safeNext(text, text.size()), std::nullopt);

    // increment moves i itself and leaves it at the end when it returns false, so the loop counts
    // one step for each character.
    size_t i = 0;
    int steps = 0;
    while (increment(text, i)) ++steps;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(i, text.size());
    EXPECT_FALSE(increment(text, i));

    EXPECT_EQ(safeCharacter(text, 8), "b");
    // safeCharacter goes back to the start of the character around the index, where
    // characterAtUtf8 returns nullopt.
    EXPECT_EQ(safeCharacter(text, 3), std::string(FLAG));  // inside a character
    EXPECT_EQ(safeCharacter(text, text.size()), std::nullopt);
}

TEST(StringIndexing, InvalidUtf8BytesAreCharactersOfTheirOwn) {
    // The literal is split because "a" and "b" are hex digits and would otherwise be read as part
    // of the escapes before them. Each invalid byte counts as one character and one UTF-16 unit,
    // so "b" is at 4 by every measure.
    const std::string_view text = "\xFF" "a\xE2\x82" "b"sv;  // a stray byte and a cut-off sequence
    EXPECT_EQ(characterAt(text, 0), "\xFF");
    EXPECT_EQ(characterAt(text, 1), "a");
    EXPECT_EQ(characterAt(text, 2), "\xE2");
    EXPECT_EQ(characterAt(text, 4), "b");
    EXPECT_EQ(sameIndexUtf16(text, 4), 4u);
    EXPECT_FALSE(isWhitespace(text, true));
}

TEST(StringIndexingDeathTest, CallerLimits) {
    // nextIndex needs a character ahead and previousIndex one behind; at the end of the text,
    // safeNext returns nullopt instead. EXPECT_DEATH matches its second argument against the error
    // output, so the message has to name the function.
    EXPECT_DEATH((void)nextIndex("ab", 2), "nextIndex");
    EXPECT_DEATH((void)previousIndex("ab", 0), "previousIndex");
    EXPECT_DEATH((void)toIndex("ab", 3), "toIndex");
}

}  // namespace
}  // namespace pemlark
