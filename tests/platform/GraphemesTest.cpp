/*
 * Checks the upper-casing of UTF-8 text, first for the leading character alone and then for a
 * whole string, by running tables of input and expected bytes through the two functions.
 */
#include "platform/foundation/Graphemes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

TEST(UpperCasingFirstCharacter, UpperCasesTheFirstCharacterOnly) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    // A literal is split after \x9F because the "a" and "c" that follow are hex digits and would
    // join the escape.
    const Case cases[] = {
        {"a lower-case first letter", "pencil Brush", "Pencil Brush"},
        {"already upper case", "Delete it", "Delete it"},
        {"a letter that becomes two", "\xC3\x9F" "ach", "SSach"},
        {"a letter with a combining mark", "e\xCC\x81t\xC3\xA9", "E\xCC\x81t\xC3\xA9"},
        {"no letter first", "1st pass", "1st pass"},
        {"the empty text", "", ""},
        {"text that is not UTF-8", "a\xFF", "a\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(upperCasingFirstCharacter(c.text), c.expected);
    }
}

TEST(UpperCasingText, UpperCasesEveryCharacterWhateverTheLocale) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    // C4 A9 differs from its capital, C4 A8, in the last byte. FF never occurs in UTF-8, and such
    // text comes back whole, its "a" still lower case.
    const Case cases[] = {
        {"letters that become two", "stra\xC3\x9F" "e", "STRASSE"},
        {"a dotted i stays dotless in the root locale", "ii", "II"},
        {"marks and other scripts", "\xC4\xA9 \xE5\xB0\x8F", "\xC4\xA8 \xE5\xB0\x8F"},
        {"text that is not UTF-8", "a\xFF", "a\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(upperCasingText(c.text), c.expected);
    }
}

}  // namespace
}  // namespace pemlark
