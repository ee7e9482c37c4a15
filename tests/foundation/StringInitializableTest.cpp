/*
 * Compares two ways of reading a value from text, fromString and parseFromString, with tables of
 * cases for float and int64_t and a few checks for strings and colours. Both return nullopt for
 * text they refuse, and they part ways on floats that are not finite. A type joins in by
 * specialising StringConversion, which the enumeration at the end shows, and the static assertions
 * fix which types support which reading.
 */
#include "engine/foundation/StringInitializable.hpp"

#include "engine/foundation/Color.hpp"

#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using namespace std::string_view_literals;

using test::INF;

struct FloatCase {
    const char* label;
    std::string_view text;
    std::optional<float> initialized;  // NaN stands for "some NaN"
    // Differs from the column above only for infinities, NaN and the overflowing 1e50, which
    // parseFromString refuses.
    std::optional<float> parsed;
};
// The sv suffix keeps what follows a NUL; without it the view would stop there, and the embedded
// case would test the valid text "1". In the leading case the literal is split so that the digit
// isn't read as part of the octal escape.
const FloatCase FLOAT_CASES[] = {
    {"decimal", "1.5", 1.5f, 1.5f},
    {"signed", "+2.5", 2.5f, 2.5f},
    {"exponent", "-1e-3", -0.001f, -0.001f},
    {"hexadecimal", "0x1p3", 8.0f, 8.0f},
    {"infinity", "inf", INF, std::nullopt},
    {"long infinity", "-Infinity", -INF, std::nullopt},
    {"not a number", "nan", std::nanf(""), std::nullopt},
    {"overflow reads as infinity", "1e50", INF, std::nullopt},
    {"leading space", " 1", std::nullopt, std::nullopt},
    {"leading tab", "\t1", std::nullopt, std::nullopt},
    {"trailing space", "1 ", std::nullopt, std::nullopt},
    {"empty", "", std::nullopt, std::nullopt},
    {"embedded NUL", "1\0"sv, std::nullopt, std::nullopt},
    {"leading NUL", "\0" "1"sv, std::nullopt, std::nullopt},
    {"comma decimal", "1,5", std::nullopt, std::nullopt},
    {"word", "one", std::nullopt, std::nullopt},
};

// Presence is compared first because the values are dereferenced below. NaN needs its own branch,
// as it is unequal even to itself. A failing ASSERT returns from this helper only, so the calling
// loop goes on.
void expectFloat(std::optional<float> actual, std::optional<float> expected) {
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected) return;
    if (std::isnan(*expected)) EXPECT_TRUE(std::isnan(*actual));
    else EXPECT_EQ(*actual, *expected);
}

TEST(StringInitializable, Float) {
    for (const auto& c : FLOAT_CASES) {
        SCOPED_TRACE(c.label);
        expectFloat(fromString<float>(c.text), c.initialized);
        expectFloat(parseFromString<float>(c.text), c.parsed);
    }
}

struct IntCase {
    const char* label;
    std::string_view text;
    std::optional<int64_t> expected;
};
// The limits 2^63 - 1 and -2^63 are read, and one step beyond either is refused instead of being
// wrapped or clamped.
const IntCase INT_CASES[] = {
    {"plus sign", "+7", 7},
    {"negative zero", "-0", 0},
    {"largest", "9223372036854775807", std::numeric_limits<int64_t>::max()},
    {"smallest", "-9223372036854775808", std::numeric_limits<int64_t>::min()},
    {"2^63", "9223372036854775808", std::nullopt},
    {"below the smallest", "-9223372036854775809", std::nullopt},
    {"far too long", "123456789012345678901234567890", std::nullopt},
    {"trailing space", "7 ", std::nullopt},
    {"leading space", " 7", std::nullopt},
    {"lone sign", "+", std::nullopt},
    {"two signs", "+-1", std::nullopt},
    {"empty", "", std::nullopt},
    {"hexadecimal", "0x10", std::nullopt},
    {"exponent", "1e3", std::nullopt},
    {"decimal point", "1.0", std::nullopt},
    {"Arabic-Indic digit", "\u0663", std::nullopt},
};

TEST(StringInitializable, Int) {
    for (const auto& c : INT_CASES) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fromString<int64_t>(c.text), c.expected);
        EXPECT_EQ(parseFromString<int64_t>(c.text), c.expected);
    }
}

TEST(StringInitializable, TextAndColour) {
    // Text is taken as it stands, spaces and emptiness included, while the number readers refuse
    // both.
    EXPECT_EQ(fromString<std::string>(" any text "), " any text ");
    EXPECT_EQ(parseFromString<std::string>(""), "");

    // Both specialisations have the same function type, which lets one braced list hold pointers
    // to them.
    for (auto read : {fromString<RGBColor>, parseFromString<RGBColor>}) {
        auto c = read("#FFAA00");
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->rI(), 255);
        // AA is 10 * 16 + 10 = 170.
        EXPECT_EQ(c->gI(), 170);
        EXPECT_EQ(c->bI(), 0);
        EXPECT_FALSE(read("#GG0000").has_value());
    }
}

// An option enumeration conforms through a specialisation.
enum class Mode { fast, exact };
}  // namespace

// A specialisation must stand in a namespace that encloses the primary template, so the unnamed
// namespace closes before it and opens again after it.
template <>
struct StringConversion<Mode> {
    // Matches the spelling with its case; other text gives nullopt, not a default mode.
    static std::optional<Mode> fromString(std::string_view s) {
        if (s == "fast") return Mode::fast;
        if (s == "exact") return Mode::exact;
        return std::nullopt;
    }
};

namespace {
// Mode supplies fromString alone, so it can be initialized from text but not parsed.
static_assert(StringInitializable<Mode> && !StringParseable<Mode>);
static_assert(StringInitializable<float> && StringParseable<int64_t> && StringParseable<RGBColor>);
// float is supported and double is not, so giving double a conversion would stop the build here.
static_assert(!StringInitializable<double>);

TEST(StringInitializable, EnumerationsBySpecialisation) {
    EXPECT_EQ(fromString<Mode>("exact"), Mode::exact);
    EXPECT_EQ(fromString<Mode>("Exact"), std::nullopt);
}

}  // namespace
}  // namespace pemlark
