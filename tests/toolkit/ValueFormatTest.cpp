// Value formats: the texts fields show for their values and the readings of typed text, in the
// user's locale and with English forced, against a decimal rounding of our own.
#include "engine/toolkit/inputs/ValueFormat.hpp"

#include "platform/foundation/NumberFormatter.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/toolkit/LocaleScope.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace pemlark {
namespace {

// Each test starts in US English, whatever the machine's locale; a test that needs another opens a
// second LocaleScope inside, and English is back when that one ends.
class ValueFormats : public ::testing::Test {
protected:
    test::LocaleScope english{"en_US.UTF-8"};
};

std::optional<float> none() { return std::nullopt; }

TEST_F(ValueFormats, TheUsersLocaleComesFromTheEnvironment) {
    struct Case {
        const char* all;
        const char* numeric;
        const char* lang;
        const char* expected;
    };
    // LC_ALL wins over LC_NUMERIC, and that over LANG; an empty variable counts as not set. What
    // follows the point is cut, so fr_FR.UTF-8@euro gives fr_FR. C and POSIX give en_US_POSIX, as
    // do three empty variables, and C in LC_ALL does not let fr_FR through.
    for (const Case c : {Case{"de_DE.UTF-8", "fr_FR", "it_IT", "de_DE"}, Case{"", "fr_FR.UTF-8@euro", "it_IT", "fr_FR"},
                         Case{"", "", "it_IT.UTF-8", "it_IT"}, Case{"C", "fr_FR", "", "en_US_POSIX"},
                         Case{"POSIX.UTF-8", "", "", "en_US_POSIX"}, Case{"", "", "", "en_US_POSIX"}}) {
        SCOPED_TRACE(std::string(c.all) + "/" + c.numeric + "/" + c.lang);
        const char* oldNumeric = std::getenv("LC_NUMERIC");
        const char* oldLang = std::getenv("LANG");
        // Copied into strings before the first setenv, which may invalidate what getenv returned.
        // An absent variable is kept as nullopt, apart from an empty one, so that it can be unset
        // again.
        const std::optional<std::string> keepNumeric = oldNumeric ? std::optional<std::string>(oldNumeric) : std::nullopt;
        const std::optional<std::string> keepLang = oldLang ? std::optional<std::string>(oldLang) : std::nullopt;
        setenv("LC_ALL", c.all, 1);
        setenv("LC_NUMERIC", c.numeric, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(currentNumberLocale(), c.expected);
        keepNumeric ? (void)setenv("LC_NUMERIC", keepNumeric->c_str(), 1) : (void)unsetenv("LC_NUMERIC");
        keepLang ? (void)setenv("LANG", keepLang->c_str(), 1) : (void)unsetenv("LANG");
    }
}

TEST_F(ValueFormats, PercentagesOfANormalisedValue) {
    PercentageFloatFormat percent(0);
    EXPECT_EQ(percent.format(0.5f), "50%");
    EXPECT_EQ(percent.parse("50%"), 0.5f);
    EXPECT_EQ(percent.parse("50"), 0.5f);
    EXPECT_EQ(percent.parse("50 %"), none()) << "a space before the sign";
    EXPECT_EQ(percent.decimals(), 0);
    // From here the value is the percentage itself: 50 shows as 50% and reads back as 50, with no
    // factor of 100.
    percent.setValueIsNormalized(false);
    EXPECT_EQ(percent.format(50.0f), "50%");
    EXPECT_EQ(percent.parse("50%"), 50.0f);
    EXPECT_EQ(PercentageFloatFormat(1).format(0.1234f), "12.3%");
}

TEST_F(ValueFormats, AnglesConvertWithTheirOwnPiMultiplyingFirst) {
    AngleFloatFormat degrees(AngleFloatFormat::Unit::degrees, 1);
    const float halfPi = static_cast<float>(M_PI / 2);
    EXPECT_EQ(degrees.format(halfPi), "90°");
    const auto read = degrees.parse("90°");
    ASSERT_TRUE(read);
    // The comparison is exact: the text 90° came from halfPi, yet it reads back as the float next
    // below. A change in the constant or in the order of multiplying and dividing can move this
    // last bit.
    EXPECT_EQ(*read, 1.5707963f);
    EXPECT_EQ(*read, std::nextafter(halfPi, 0.0f)) << "one unit in the last place below pi/2";
    EXPECT_EQ(degrees.parse("90"), read);
    EXPECT_EQ(degrees.decimals(), 1);

    AngleFloatFormat radians(AngleFloatFormat::Unit::radians, 2);
    EXPECT_EQ(radians.format(halfPi), "1.57");
    EXPECT_EQ(radians.parse("1.5"), 1.5f);
    EXPECT_EQ(radians.parse("1.5°"), none()) << "radians take no degree sign";
}

// At the muted volume or below the text is Muted; above it the fraction is cut towards zero, so
// -12.7 gives -12 and 3.9 gives 3. Muted reads back as the muted volume, so -75 formatted and read
// again becomes -60.
TEST_F(ValueFormats, DecibelsTruncateAndMuteAtTheirVolume) {
    DecibelFloatFormat decibels(-60);
    EXPECT_EQ(DecibelFloatFormat::mutedText(), "Muted");
    EXPECT_EQ(decibels.format(-60.0f), "Muted");
    EXPECT_EQ(decibels.format(-75.0f), "Muted");
    EXPECT_EQ(decibels.format(-12.7f), "-12dB");
    EXPECT_EQ(decibels.format(3.9f), "3dB");
    EXPECT_EQ(decibels.parse("Muted"), -60.0f);
    EXPECT_EQ(decibels.parse("-12dB"), -12.0f);
    EXPECT_EQ(decibels.parse("-12"), -12.0f);
    EXPECT_EQ(decibels.parse("-12 dB"), none());
    EXPECT_EQ(&DecibelFloatFormat::mutedText(), &DecibelFloatFormat(0).mutedText()) << "one text for all";
}

TEST_F(ValueFormats, MemoryInBytesKilobytesMegabytesAndGigabytes) {
    struct Case {
        int64_t bytes;
        const char* english;
        const char* german;
    };
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB, where 1023.999 rounds to 1024. 5368709120 is 5 GB and 268435456
    // a quarter more. INT64_MAX is one byte short of 2^33 GB and rounds up to it.
    for (const Case c : {Case{-5, "-5 bytes", "-5 bytes"}, Case{0, "0 bytes", "0 bytes"},
                         Case{1023, "1023 bytes", "1023 bytes"}, Case{1024, "1 KB", "1 KB"},
                         Case{1536, "1.5 KB", "1,5 KB"}, Case{1048575, "1024 KB", "1024 KB"},
                         Case{1048576, "1 MB", "1 MB"}, Case{1073741823, "1024 MB", "1024 MB"},
                         Case{1073741824, "1 GB", "1 GB"}, Case{5368709120 + 268435456, "5.25 GB", "5,25 GB"},
                         Case{INT64_MAX, "8589934592 GB", "8589934592 GB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(MemoryFormat().format(c.bytes), c.english);
        test::LocaleScope german("de_DE.UTF-8");
        EXPECT_EQ(MemoryFormat().format(c.bytes), c.german);
    }
    EXPECT_EQ(MemoryFormat().parse("+7"), 7);
    EXPECT_EQ(&MemoryFormat::shared(), &MemoryFormat::shared());
}

TEST_F(ValueFormats, IntFloatsRoundHalvesAwayFromZeroAndKeepTheirFraction) {
    IntFloatFormat whole;
    // Halves go away from zero here, 2.5 to 3, while AbsoluteFloatFormat below takes 2.5 to 2.
    // Only the text is rounded: reading 2.5 keeps the fraction.
    EXPECT_EQ(whole.format(2.5f), "3");
    EXPECT_EQ(whole.format(-2.5f), "-3");
    EXPECT_EQ(whole.format(2.49f), "2");
    EXPECT_EQ(whole.parse("2.5"), 2.5f);
    // Beyond what callers pass: the nearest end of the range, not-a-number as zero.
    EXPECT_EQ(whole.format(1e30f), "9223372036854775807");
    EXPECT_EQ(whole.format(-1e30f), "-9223372036854775808");
    EXPECT_EQ(whole.format(std::numeric_limits<float>::infinity()), "9223372036854775807");
    EXPECT_EQ(whole.format(std::numeric_limits<float>::quiet_NaN()), "0");
    // -2^63 is a float exactly, so the low end needs no clamp. The high end differs: 2^63 - 1 has
    // no float of its own, and the nearest one, 2^63, is already out of range.
    EXPECT_EQ(whole.format(-9223372036854775808.0f), "-9223372036854775808") << "the lowest end itself fits";
    EXPECT_EQ(DecibelFloatFormat(-60).format(1e30f), "9223372036854775807dB");
    EXPECT_EQ(DecibelFloatFormat(-60).format(std::numeric_limits<float>::quiet_NaN()), "0dB");
}

TEST_F(ValueFormats, IntegersReadOnlyDigitsInRange) {
    IntFormat integer;
    EXPECT_EQ(integer.format(-42), "-42");
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    // Both ends of the range are read, and the number one past the top is refused, not clamped. A
    // sign needs digits after it, and a space, a point or an exponent refuses the whole text.
    for (const Case c : {Case{"+7", 7}, Case{"-7", -7}, Case{"7.0", std::nullopt}, Case{" 7", std::nullopt},
                         Case{"7 ", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                         Case{"9223372036854775807", INT64_MAX}, Case{"9223372036854775808", std::nullopt},
                         Case{"-9223372036854775808", INT64_MIN}, Case{"1e3", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(integer.parse(c.text), c.value);
    }
}

TEST_F(ValueFormats, SuffixesAreDroppedOnlyWhenTheyEndTheText) {
    AbsoluteFloatFormat pixels(AbsoluteFloatFormatOptions{.decimals = 2, .suffix = "px"});
    EXPECT_EQ(pixels.format(1.5f), "1.5px");
    EXPECT_EQ(pixels.parse("1.5px"), 1.5f);
    // Dropping px leaves "1.5 ", and a space after the number is refused. With " px" as the suffix
    // it is the other way round: "1.5px" does not end in it, so the px stays and spoils the
    // number.
    EXPECT_EQ(pixels.parse("1.5 px"), none());
    EXPECT_EQ(pixels.parse("1.5"), 1.5f);
    AbsoluteFloatFormat spaced(AbsoluteFloatFormatOptions{.decimals = 2, .suffix = " px"});
    EXPECT_EQ(spaced.format(1.5f), "1.5 px");
    EXPECT_EQ(spaced.parse("1.5 px"), 1.5f);
    EXPECT_EQ(spaced.parse("1.5px"), none());
    spaced.setSuffix("%");
    EXPECT_EQ(spaced.suffix(), "%");
    EXPECT_EQ(spaced.format(1.5f), "1.5%") << "a new suffix takes effect at the next call";
}

TEST_F(ValueFormats, TheShapeOfTheNumber) {
    struct Case {
        const char* label;
        AbsoluteFloatFormatOptions options;
        float value;
        const char* text;
    };
    // Rounding works on the float's exact value, and only a true tie goes to the even digit: 0.125
    // is exact and gives 0.12, while 0.35f is about 0.349999994 and gives 0.3, and 0.15f is about
    // 0.150000006 and gives 0.2. Zeros beyond the minimum decimals are dropped; -0.01 rounds to
    // zero but keeps its sign.
    for (const Case& c : {
             Case{"half to even down", {.decimals = 0}, 2.5f, "2"},
             Case{"half to even up", {.decimals = 0}, 3.5f, "4"},
             Case{"an exact binary half", {.decimals = 2}, 0.125f, "0.12"},
             Case{"the float below a written half", {.decimals = 1}, 0.35f, "0.3"},
             Case{"the float above a written half", {.decimals = 1}, 0.15f, "0.2"},
             Case{"minimum decimals pad", {.decimals = 3, .minimumDecimals = 2}, 1.0f, "1.00"},
             Case{"no grouping", {.decimals = 0}, 1234567.0f, "1234567"},
             Case{"hidden integer digits", {.decimals = 2, .hideIntegerDigits = true}, 0.5f, ".5"},
             Case{"negative decimals show none", {.decimals = -1}, 2.7f, "3"},
             Case{"negative zero", {.decimals = 1}, -0.01f, "-0"},
         }) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AbsoluteFloatFormat(c.options).format(c.value), c.text);
    }
    EXPECT_EQ(defaultStringFormat<float>()->format(2.25f), "2.2");
    EXPECT_EQ(defaultStringFormat<float>()->format(2.0f), "2");
    EXPECT_EQ(&defaultStringFormat<float>(), &defaultStringFormat<float>());
}

TEST_F(ValueFormats, ReadingNumbers) {
    AbsoluteFloatFormat plain;
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // The whole text must be one finite number. Exponents and hexadecimal floats are read, 0x1p3
    // as 1 × 2^3 = 8; 1e39 lies above the largest float, about 3.4e38, and is refused, not turned
    // into infinity. A comma is refused both as grouping and as decimal sign.
    for (const Case c : {Case{"1e3", 1000.0f}, Case{"-2.5", -2.5f}, Case{"+.5", 0.5f}, Case{"0x1p3", 8.0f},
                         Case{"inf", std::nullopt}, Case{"-infinity", std::nullopt}, Case{"nan", std::nullopt},
                         Case{"1e39", std::nullopt}, Case{"-1e39", std::nullopt}, Case{" 5", std::nullopt},
                         Case{"5 ", std::nullopt}, Case{"1,000", std::nullopt}, Case{"0,5", std::nullopt},
                         Case{"", std::nullopt}, Case{"5x", std::nullopt}, Case{"\t5", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plain.parse(c.text), c.value);
    }
    EXPECT_EQ(PercentageFloatFormat(0).parse(""), none());
    EXPECT_EQ(PercentageFloatFormat(0).parse("%"), none());
    EXPECT_EQ(AngleFloatFormat(AngleFloatFormat::Unit::degrees, 0).parse(""), none());
    EXPECT_EQ(IntFloatFormat().parse(""), none());
    EXPECT_EQ(DecibelFloatFormat(-60).parse(""), none());
    EXPECT_EQ(DecibelFloatFormat(-60).parse("dB"), none());
    // For a text value the empty string is a value like any other, so this reading succeeds.
    EXPECT_EQ(StringFormat().parse(""), std::string());
}

TEST_F(ValueFormats, ADecimalCommaIsShownButNotRead) {
    test::LocaleScope german("de_DE.UTF-8");
    AbsoluteFloatFormat local(AbsoluteFloatFormatOptions{.decimals = 1});
    EXPECT_EQ(local.format(0.5f), "0,5");
    EXPECT_EQ(local.parse("0,5"), none()) << "the field keeps its old value";
    EXPECT_EQ(local.parse("0.5"), 0.5f);
    AbsoluteFloatFormat forced(AbsoluteFloatFormatOptions{.decimals = 1, .forceUSLocale = true});
    EXPECT_EQ(forced.format(0.5f), "0.5");
    EXPECT_EQ(forced.format(1234.5f), "1234.5");
    EXPECT_EQ(PercentageFloatFormat(1).format(0.1234f), "12,3%");
}

TEST_F(ValueFormats, TextsAndColours) {
    EXPECT_EQ(defaultStringFormat<std::string>()->format("a b"), "a b");
    EXPECT_EQ(defaultStringFormat<std::string>()->parse(" x "), " x ");
    const auto& colour = defaultStringFormat<RGBColor>();
    // Half of 255 is 127.5, which rounds up to 128, hex 80. The short form below doubles each
    // digit, F80 to FF8800.
    EXPECT_EQ(colour->format(RGBColor(1, 0.5f, 0)), "#FF8000");
    EXPECT_EQ(colour->parse("#F80"), RGBColor::fromHex("FF8800"));
    EXPECT_EQ(colour->parse("nope"), std::nullopt);
    EXPECT_EQ(defaultStringFormat<int64_t>()->format(12), "12");
}

TEST(ValueFormatDeath, TheBaseHasNoText) {
    ValueFormat<float> base;
    EXPECT_EQ(base.parse("1"), none());
    // EXPECT_DEATH runs the call in a child process and looks for the words in its error output;
    // the parse above returns an empty reading and goes on.
    EXPECT_DEATH((void)base.format(1.0f), "base format");
}

// Reads lines "value decimals shown": value the shortest text of a double (Python's repr), shown
// what the format showed. Prints each line whose text is not the value rounded half to even by
// Python's decimal module, with trailing zeros and a bare point dropped.
const char* HALF_EVEN_CHECK = R"PY(
import sys
from decimal import Decimal, ROUND_HALF_EVEN
wrong = 0
for line in open(sys.argv[1]):
    value, decimals, shown = line.split()
    exact = Decimal(repr(float(value))).quantize(Decimal(1).scaleb(-int(decimals)), rounding=ROUND_HALF_EVEN)
    text = format(exact, "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    if text != shown:
        wrong += 1
        if wrong <= 5:
            print(value, "at", decimals, "decimals shows", shown, "not", text)
print(wrong, "wrong")
sys.exit(1 if wrong else 0)
)PY";

// Formats 50,000 floats, 10,000 for each number of decimals from 0 to 4, and checks them twice:
// here by reading each text back, and in Python by rounding the value again from a table of lines.
TEST_F(ValueFormats, SeededValuesRoundHalfToEvenAndReadBackWithinHalfAStep) {
    if (test::runShell("command -v python3") != 0) PEMLARK_MISSING() << "python3 is needed";
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> uniform(-1000.0f, 1000.0f);
    std::uniform_int_distribution<int> eighths(-8000, 8000);
    std::string lines;
    int farOff = 0;
    for (int decimals = 0; decimals <= 4; ++decimals) {
        AbsoluteFloatFormat format(AbsoluteFloatFormatOptions{.decimals = decimals});
        // i % 3 divides the eighths by 1, 2 or 4, down to steps of 1/32: 20 eighths by 1 is 2.5, a
        // tie at no decimals that must show 2.
        for (int i = 0; i < 10000; ++i) {
            // Every fourth value an exact binary fraction, many of them halves of a last digit.
            const float value = i % 4 == 0 ? float(eighths(random)) / 8.0f / float(1 << (i % 3)) : uniform(random);
            const std::string text = format.format(value);
            char repr[64];
            // The shortest text that reads back as this double, so Python starts from the same
            // value. to_chars writes no terminating zero, so the string is built from the two
            // pointers.
            const auto end = std::to_chars(repr, repr + sizeof repr, static_cast<double>(value)).ptr;
            lines += std::string(repr, end) + " " + std::to_string(decimals) + " " + text + "\n";
            const auto read = format.parse(text);
            const double step = std::pow(10.0, -decimals);
            // Rounding moves a value by half a step at most, 0.00005 at four decimals. The added
            // 1e-4 allows for the float's own spacing, which near 1000 is about 0.00006 and so
            // larger than that half step.
            if (!read || std::abs(double(*read) - double(value)) > step / 2 * (1 + 1e-6) + 1e-4) {
                if (++farOff <= 5) ADD_FAILURE() << text << " does not read back within half a step of " << value;
            }
        }
    }
    EXPECT_EQ(farOff, 0);
    testing::TempDirectory dir;
    const auto table = dir.write("shown.txt", lines);
    const auto script = dir.write("half_even.py", HALF_EVEN_CHECK);
    std::string out;
    // The script ends with status 1 on a mismatch, and its first five examples go into the failure
    // message. The count is its last output, so finding it shows that the script ran to the end.
    EXPECT_EQ(test::runShell("python3 " + test::shellQuoted(script.string()) + " " + test::shellQuoted(table.string()), &out), 0)
        << out;
    EXPECT_NE(out.find("0 wrong"), std::string::npos) << out;
}

}  // namespace
}  // namespace pemlark
