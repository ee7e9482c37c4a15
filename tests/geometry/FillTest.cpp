/*
 * Pins down how a fill is written to and read from JSON, and when two fills count as equal. The
 * stored-form tests compare dumped text with a fixed string and send text back through parseFill,
 * so a changed key, key order or number format fails them. The equality test builds pairs of fills
 * and compares each pair in both orders.
 */
#include "engine/geometry/Fill.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// Unparsable text and refused contents come back through the same Result, so a bare failure does
// not tell which of the two happened.
Result<Fill> parseFill(const char* text) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return Fill::fromJson(*v);
}

// Its numbers, 0.25 among them, are exact in binary, so a float that is printed and read again
// gives the same text.
constexpr const char* GRADIENT =
    R"({"v":1,"t":1,"g":{"v":1,"c":[{"v":1,"c":{"r":1.0,"g":0.0,"b":0.0,"a":1.0},"l":0.25}]},"s":[1.0,2.0],"e":[3.0,4.0]})";

TEST(FillStoredForm, RoundTripAndDefaults) {
    GradientFill g;
    g.type = GradientType::radial;
    g.gradient.colors = {{RGBAColor{1, 0, 0, 1}, 0.25f}};
    g.start = {1, 2};
    g.end = {3, 4};
    EXPECT_EQ(g.toJson().dump(), GRADIENT);
    // A gradient fill leaves the colour key out altogether instead of writing null.
    EXPECT_EQ(Fill::gradient(g).toJson().dump(), std::string(R"({"g":)") + GRADIENT + "}");
    EXPECT_EQ(*parseFill((std::string(R"({"g":)") + GRADIENT + "}").c_str()), Fill::gradient(g));
    EXPECT_EQ(*parseFill(R"({"c":{"r":0.5,"g":0.5,"b":0.5,"a":1.0}})"), Fill::color(RGBAColor{0.5f, 0.5f, 0.5f, 1}));

    struct Case {
        const char* name;
        std::string text;
        // Empty means that the text has to be refused.
        std::optional<Fill> expected;
    };
    const std::string gradientText = GRADIENT;
    const Case cases[] = {
        {"empty reads as black", "{}", Fill::color(RGBAColor::black)},
        {"null colour falls to the gradient", R"({"c":null,"g":)" + gradientText + "}", Fill::gradient(g)},
        {"both: the colour", R"({"c":{"r":0,"g":0,"b":1,"a":1},"g":)" + gradientText + "}",
         Fill::color(RGBAColor{0, 0, 1, 1})},
        {"malformed colour", R"({"c":3})", std::nullopt},
        {"gradient version 2", R"({"g":{"v":2,"t":0,"g":{"v":1,"c":[]},"s":[0,0],"e":[0,0]}})", std::nullopt},
        {"gradient type 2", R"({"g":{"v":1,"t":2,"g":{"v":1,"c":[]},"s":[0,0],"e":[0,0]}})", std::nullopt},
        {"gradient without end", R"({"g":{"v":1,"t":0,"g":{"v":1,"c":[]},"s":[0,0]}})", std::nullopt},
        {"not an object", "[]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parseFill(c.text.c_str());
        if (c.expected) {
            // Ends the test on a failed parse, since the next line dereferences the result.
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, *c.expected);
        } else {
            EXPECT_FALSE(r);
        }
    }
}

TEST(FillStoredForm, NewerGradientVersionNamesBothVersions) {
    // The message gives the version found before the highest one supported, hence 2 > 1. The table
    // above checks only that such text is refused.
    auto r = parseFill(R"({"g":{"v":2,"t":0,"g":{"v":1,"c":[]},"s":[0,0],"e":[0,0]}})");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("Unsupported version: 2 > 1"), std::string::npos) << r.error().message;
}

TEST(FillEquality, ColoursByEightBitsPointsAndStopsExactly) {
    const auto red = [](float r, float a = 1) { return Fill::color(RGBAColor{r, 0, 0, a}); };
    GradientFill g;
    g.gradient.colors = {{RGBAColor{1, 0, 0, 1}, 0.5f}};
    g.start = {1, 2};
    g.end = {3, 4};
    // Changes a copy, so each case starts from the same g.
    const auto with = [&](auto change) {
        GradientFill copy = g;
        change(copy);
        return Fill::gradient(copy);
    };
    struct Case {
        const char* name;
        Fill a, b;
        bool equal;
    };
    // Channels compare after clamping and rounding to 255 steps: 0.5 gives 127.5 and so 128, 0.503
    // gives 128.3 and so 128, 0.504 gives 128.5 and so 129. Points and stop locations are not
    // rounded: 0.5000001f is a different float from 0.5f.
    const Case cases[] = {
        {"red 0.5 and 0.503 are both 128", red(0.5f), red(0.503f), true},
        {"red 0.5 and 0.504 are 128 and 129", red(0.5f), red(0.504f), false},
        {"alpha below 0 is 0", red(0, -0.2f), red(0, 0), true},
        {"alpha above 1 is 255", red(0, 1.3f), red(0, 1), true},
        {"a colour never equals a gradient", red(1), with([](GradientFill&) {}), false},
        {"a start moved by 0.00001", with([](GradientFill&) {}), with([](GradientFill& x) { x.start.x += 0.00001f; }), false},
        {"an end moved", with([](GradientFill&) {}), with([](GradientFill& x) { x.end.y = 5; }), false},
        {"another type", with([](GradientFill&) {}), with([](GradientFill& x) { x.type = GradientType::radial; }), false},
        {"a stop location moved", with([](GradientFill&) {}),
         with([](GradientFill& x) { x.gradient.colors[0].location = 0.5000001f; }), false},
        {"a stop colour within half a step", with([](GradientFill&) {}),
         with([](GradientFill& x) { x.gradient.colors[0].color.rgb.rgb.y = 0.001f; }), true},
        {"no stops on either side", with([](GradientFill& x) { x.gradient.colors.clear(); }),
         with([](GradientFill& x) { x.gradient.colors.clear(); }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

}  // namespace
}  // namespace pemlark
