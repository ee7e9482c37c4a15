/*
 * Checks how Date turns seconds since 1970 into ISO 8601 text and back, directly and through JSON.
 * Tables of cases drive both directions, with the label traced so that a failure names its row.
 * Writing drops the fraction and holds extreme values to the years 0000 to 9999, while reading
 * keeps the fraction, so a round trip is exact only to the second. Malformed text must come back
 * as an invalid error.
 */
#include "platform/foundation/Date.hpp"

#include "platform/json/Codec.hpp"
#include "platform/json/Date+Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

struct TextCase {
    const char* label;
    double seconds;
    const char* text;
};
// Rounding is towards the past, not towards zero: -0.5 becomes -1, the last second of 1969, where
// truncation would give the epoch. The last two rows are the limits that the next test expects for
// values out of range.
const TextCase TEXT_CASES[] = {
    {"epoch", 0, "1970-01-01T00:00:00Z"},
    {"fraction rounds down", 1.999, "1970-01-01T00:00:01Z"},
    {"before the epoch rounds down", -0.5, "1969-12-31T23:59:59Z"},
    {"leap day", 951782400, "2000-02-29T00:00:00Z"},
    {"last second of a day", 1709596799, "2024-03-04T23:59:59Z"},
    {"far future", 253402300799.0, "9999-12-31T23:59:59Z"},
    {"first year", -62167219200.0, "0000-01-01T00:00:00Z"},
};

TEST(Date, WritesIso8601ToTheSecond) {
    for (const auto& c : TEXT_CASES) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Date{c.seconds}.iso8601(), c.text);
    }
}

TEST(Date, OutOfRangeDatesWriteTheNearestLimit) {
    EXPECT_EQ(Date{1e300}.iso8601(), "9999-12-31T23:59:59Z");
    EXPECT_EQ(Date{-std::numeric_limits<double>::infinity()}.iso8601(), "0000-01-01T00:00:00Z");
    // NaN has no nearest limit, so it is written as the epoch.
    EXPECT_EQ(Date{std::nan("")}.iso8601(), "1970-01-01T00:00:00Z");
}

struct ParseCase {
    const char* label;
    const char* text;
    double seconds;
};
// The offset is subtracted to reach UTC: 01:59:59+02:00 on the 5th is 23:59:59 on the 4th. The
// first four rows name the same second in different forms.
const ParseCase PARSE_CASES[] = {
    {"utc", "2024-03-04T23:59:59Z", 1709596799},
    {"positive offset", "2024-03-05T01:59:59+02:00", 1709596799},
    {"negative offset without colon", "2024-03-04T18:59:59-0500", 1709596799},
    {"hour-only offset", "2024-03-05T00:59:59+01", 1709596799},
    {"fraction kept", "1970-01-01T00:00:01.25Z", 1.25},
    {"before the epoch", "1969-12-31T23:59:59Z", -1},
};

TEST(Date, ReadsIso8601) {
    for (const auto& c : PARSE_CASES) {
        SCOPED_TRACE(c.label);
        auto d = Date::fromISO8601(c.text);
        // Must stop the test on failure, as the next line reads the value.
        ASSERT_TRUE(d.ok()) << d.error().message;
        EXPECT_DOUBLE_EQ(d->timeIntervalSince1970, c.seconds);
    }
}

TEST(Date, RejectsMalformedTexts) {
    const char* const bad[] = {
        "",
        "2024-03-04",
        "2024-03-04T23:59:59",        // no zone
        "2024-13-01T00:00:00Z",       // month
        "2023-02-29T00:00:00Z",       // not a leap year
        "2024-03-04T24:00:00Z",       // hour
        "2024-03-04T23:60:00Z",       // minute
        "2024-03-04 23:59:59Z",       // separator
        "2024-03-04T23:59:59Zjunk",   // trailing text
        "2024-03-04T23:59:59.Z",      // empty fraction
        "2024-03-04T23:59:59+25:00",  // offset
        "+2024-03-04T23:59:59Z",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        auto d = Date::fromISO8601(text);
        ASSERT_FALSE(d.ok());
        EXPECT_EQ(d.error().code, ErrorCode::invalid);
    }
}

TEST(Date, JsonRoundTripsToTheSecond) {
    const Date original{1709596799.75};
    const json::Value encoded = json::encode(original);
    EXPECT_EQ(encoded.dump(), "\"2024-03-04T23:59:59Z\"");
    auto decoded = json::decode<Date>(encoded);
    ASSERT_TRUE(decoded.ok());
    // 1709596799.75 comes back as 1709596799, because the fraction was lost in the text.
    EXPECT_EQ(decoded->timeIntervalSince1970, std::floor(original.timeIntervalSince1970));
    // A bare JSON number is refused, although Date itself holds a number.
    EXPECT_FALSE(json::decode<Date>(json::Value(12.0)).ok());
}

TEST(Date, NowIsAfterThisCodeWasWritten) {
    // Relies on the machine's clock being past November 2023.
    EXPECT_GT(Date::now(), (Date{1700000000}));
    EXPECT_EQ(Date{}, Date{0});
}

}  // namespace
}  // namespace pemlark
