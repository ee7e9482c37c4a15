/*
 * Pins the JSON codec's output byte for byte, and the inputs that its parser and typed readers
 * refuse. Values are built in memory or parsed from text and then written with dump(), so writer
 * and parser are held both to literal text and to each other. Refusal happens at two stages:
 * parse() turns down bad structure and over-long strings, while toInt, toFloat and field<T> turn
 * down a well-formed number that does not fit the type asked for. The tests share no state and can
 * run in any order.
 */
#include "platform/json/Codec.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace pemlark::json {
namespace {

TEST(Json, KeepsInsertionOrderAndShortestNumbers) {
    Value v = Value::object();
    v.set("z", 1);
    // A float of whole value keeps its ".0", while the integer 1 above is written without one, so
    // the text still tells the two kinds apart.
    v.set("a", 1.0f);
    // Widened to double, 0.1f is 0.10000000149011612. Writing plain 0.1 here means the digits are
    // chosen for the float's own precision, not for the double's.
    v.set("m", 0.1f);
    v.set("d", 0.1);
    v.set("s", "q\"\n");
    v.set("l", Value(Array{Value(true), Value()}));
    EXPECT_EQ(v.dump(), R"({"z":1,"a":1.0,"m":0.1,"d":0.1,"s":"q\"\n","l":[true,null]})");
}

// Each byte between other text, in a string and in a key: the writer escapes exactly what JSON
// requires (control characters as \u00xx, lower-case), and what it writes of ASCII reads back.
TEST(Json, WritesEveryByteOfAStringAsJsonRequires) {
    // The counter is an int because a char could not reach 256 to end the loop. Byte 0 is included
    // and sits mid-string, so handling the text as a C string would cut it to "ab".
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const std::string text = std::string("ab") + char(c) + "cd";
        std::string escaped;
        switch (c) {
            case '"': escaped = "\\\""; break;
            case '\\': escaped = "\\\\"; break;
            case '\n': escaped = "\\n"; break;
            case '\r': escaped = "\\r"; break;
            case '\t': escaped = "\\t"; break;
            case '\b': escaped = "\\b"; break;
            case '\f': escaped = "\\f"; break;
            default:
                if (c < 0x20) {
                    const char* hex = "0123456789abcdef";
                    escaped = std::string("\\u00") + hex[c >> 4] + hex[c & 15];
                } else {
                    escaped = std::string(1, char(c));
                }
        }
        const std::string quoted = "\"ab" + escaped + "cd\"";
        Value object = Value::object();
        object.set(text, Value(text));
        EXPECT_EQ(Value(text).dump(), quoted);
        EXPECT_EQ(object.dump(), "{" + quoted + ":" + quoted + "}");
        // A lone byte from 0x80 up is not valid UTF-8, so reading back is asked of ASCII alone.
        if (c < 0x80) {
            auto parsed = parse(object.dump());
            ASSERT_TRUE(parsed.ok()) << parsed.error().message;
            ASSERT_NE(parsed->find(text), nullptr);
            EXPECT_EQ(parsed->find(text)->dump(), quoted);
        }
    }
    EXPECT_EQ(Value("").dump(), "\"\"");
    EXPECT_EQ(Value("\"\"").dump(), "\"\\\"\\\"\"");
}

TEST(Json, WritesIntegersToTheirLimits) {
    EXPECT_EQ(Value(std::numeric_limits<int64_t>::min()).dump(), "-9223372036854775808");
    EXPECT_EQ(Value(std::numeric_limits<int64_t>::max()).dump(), "9223372036854775807");
    // This value lies above the int64_t range and must stay unsigned; passed through a double it
    // would come out as 18446744073709551616.
    EXPECT_EQ(Value(std::numeric_limits<uint64_t>::max()).dump(), "18446744073709551615");
    EXPECT_EQ(Value(0).dump(), "0");
    EXPECT_EQ(Value(-7).dump(), "-7");
}

TEST(Json, ParseRoundTrip) {
    // The text is already in the writer's form (no spaces, 1e+20 with its sign, keys out of
    // alphabetical order), so dump() can be compared with it directly.
    const std::string text = R"({"b":[1,-2,3.5,1e+20],"a":{"x":"y"},"u":18446744073709551615,"t":false})";
    auto parsed = parse(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->dump(), text);
    EXPECT_EQ(*parsed->find("u")->toUInt(), 18446744073709551615ull);
    // 2^64-1 is beyond int64_t, so the signed reading fails instead of wrapping to -1.
    EXPECT_FALSE(parsed->find("u")->toInt().ok());
}

TEST(Json, Errors) {
    EXPECT_FALSE(parse("{").ok());
    EXPECT_FALSE(parse("").ok());
    EXPECT_FALSE(parse(std::string_view()).ok());  // an empty view without storage
    // The brackets balance, so the nesting depth is the sole ground for refusal.
    EXPECT_FALSE(parse(std::string(2000, '[') + std::string(2000, ']')).ok());
    auto v = parse(R"({"i":2.5,"n":300})");
    ASSERT_TRUE(v.ok());
    // A lossy conversion is an error: 2.5 is not cut to 2, nor 300 wrapped to 44 in a uint8_t.
    EXPECT_FALSE(field<int64_t>(*v, "i").ok());
    EXPECT_FALSE(field<uint8_t>(*v, "n").ok());
    EXPECT_EQ(field<int64_t>(*v, "missing").error().code, ErrorCode::notFound);
    EXPECT_EQ(*field<double>(*v, "i"), 2.5);
}

TEST(Json, AStringOrNameBeyondTheLimitIsRefused) {
    // The limit is inclusive and applies to keys, to values and inside nested arrays: 8 bytes
    // pass, 9 do not.
    const ParseLimits limits{8};
    EXPECT_TRUE(parse(R"({"12345678":"12345678"})", limits).ok());
    for (const char* text : {R"({"a":"123456789"})", R"({"123456789":1})", R"([["123456789"]])"}) {
        auto refused = parse(text, limits);
        ASSERT_FALSE(refused.ok()) << text;
        EXPECT_NE(refused.error().message.find("9 bytes, beyond the limit of 8"), std::string::npos)
            << refused.error().message;
        EXPECT_TRUE(parse(text).ok()) << "no limit unless one is given";
    }
}

TEST(Json, FloatsOutsideTheFloatRangeAreRefused) {
    struct Case {
        const char* label;
        const char* text;
        bool accepted;
        float value;
    };
    // The edge is decided after rounding. 3.4028235e38 lies slightly above the largest float,
    // about 3.40282347e38, but rounds to it; 3.40283e38 is past the halfway point to the next step
    // and is refused. 1e-45 rounds up to the smallest subnormal, about 1.4e-45.
    const Case cases[] = {
        {"ordinary", "0.25", true, 0.25f},
        {"largest float as written", "3.4028235e38", true, std::numeric_limits<float>::max()},
        {"negative largest float", "-3.4028235e38", true, -std::numeric_limits<float>::max()},
        {"smallest subnormal", "1e-45", true, std::numeric_limits<float>::denorm_min()},
        {"just past the range", "3.40283e38", false, 0},
        {"far past the range", "1e39", false, 0},
        {"negative, past the range", "-1e39", false, 0},
        {"the double range", "1e308", false, 0},
        {"written with a capital E", "4E38", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto v = parse(std::string("{\"f\":") + c.text + "}");
        ASSERT_TRUE(v.ok()) << v.error().message;
        const Result<float> f = field<float>(*v, "f");
        EXPECT_EQ(f.ok(), c.accepted);
        if (f.ok()) {
            EXPECT_EQ(*f, c.value);
        }
        EXPECT_TRUE(field<double>(*v, "f").ok());  // a Double takes them all
    }
    // JSON text has no spelling for infinity or NaN, so these values are built directly, once as a
    // float and once as a double.
    for (const float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Value(bad).toFloat().ok());
        EXPECT_FALSE(Value(double(bad)).toFloat().ok());
    }
}

}  // namespace
}  // namespace pemlark::json
