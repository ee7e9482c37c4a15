#include "engine/foundation/Color.hpp"

#include "engine/foundation/DefaultableType.hpp"
#include "engine/foundation/StringInitializable.hpp"
#include "engine/foundation/Tweenable.hpp"
#include "platform/json/Codec.hpp"

#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace pemlark;

namespace {

constexpr float EPS = 1e-5f;

void expectLanes(Float3 actual, Float3 expected, float tolerance = EPS) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

using pemlark::test::parsed;

}  // namespace

TEST(RGBColor, ComponentInitialisersClampButLaneInitialiserStoresUnchanged) {
    expectLanes(RGBColor(1.2f, -0.1f, 0.5f).rgb, {1, 0, 0.5f}, 0);
    expectLanes(RGBColor(Float3(1.2f, -0.1f, 0.5f)).rgb, {1.2f, -0.1f, 0.5f}, 0);
    expectLanes(RGBColor::fromInt(300, -5, 51).rgb, {1, 0, 0.2f});
    // A NaN lane is not a value ≤ 0 or > 1 and passes through the clamp.
    EXPECT_TRUE(std::isnan(RGBColor(std::nanf(""), 0, 0).r()));
    // RGBAColor clamps the colour, never the alpha.
    const RGBAColor c(2, 0.5f, -1, 3);
    expectLanes(c.rgb.rgb, {1, 0.5f, 0}, 0);
    EXPECT_EQ(c.a, 3);
    EXPECT_EQ(RGBAColor(RGBColor(Float3(2, 0, 0)), -1).r(), 2);
}

TEST(RGBColor, Constants) {
    EXPECT_EQ(RGBColor::white.rgb, Float3(1, 1, 1));
    EXPECT_EQ(RGBColor::black.rgb, Float3(0, 0, 0));
    EXPECT_EQ(RGBColor::defaultValue.rgb, Float3(0, 0, 0));
    EXPECT_EQ(RGBColor().rgb, Float3(0, 0, 0));
    EXPECT_EQ(RGBAColor::white.rgba(), Float4(1, 1, 1, 1));
    EXPECT_EQ(RGBAColor::black.rgba(), Float4(0, 0, 0, 1));
    EXPECT_EQ(RGBAColor::clear.rgba(), Float4(0, 0, 0, 0));
}

TEST(RGBColor, ChannelQuantisation) {
    struct Case { const char* label; float component; uint8_t byte; uint16_t word; };
    const Case cases[] = {
        {"zero", 0.0f, 0, 0},
        {"negative", -0.5f, 0, 0},
        {"half rounds away from zero", 0.5f, 128, 32768},
        {"small", 0.001f, 0, 66},
        {"nearly one", 0.999f, 255, 65469},
        {"one", 1.0f, 255, 65535},
        {"above one", 7.0f, 255, 65535},
        {"NaN", std::nanf(""), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RGBAColor color(RGBColor(Float3(c.component, c.component, c.component)), c.component);
        EXPECT_EQ(color.rI(), c.byte);
        EXPECT_EQ(color.gI(), c.byte);
        EXPECT_EQ(color.bI(), c.byte);
        EXPECT_EQ(color.aI(), c.byte);
        EXPECT_EQ(color.rI16(), c.word);
        EXPECT_EQ(color.aI16(), c.word);
        EXPECT_EQ(RGBColor::floatToUI16(c.component), c.word);
    }
}

TEST(RGBColor, EqualityAndHashFollowEightBitChannels) {
    const RGBColor a(0.5f, 0.5f, 0.5f), b(0.501f, 0.5f, 0.5f), c(0.504f, 0.5f, 0.5f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, c);  // 0.504 quantises to 129
    EXPECT_NE(RGBColor(1, 0, 0).hash(), RGBColor(0, 0, 1).hash());  // channel order matters

    const RGBAColor x(a, 0.5f), y(b, 0.501f), z(a, 0.6f);
    EXPECT_EQ(x, y);
    EXPECT_EQ(x.hash(), y.hash());
    EXPECT_NE(x, z);

    std::unordered_set<RGBColor> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

TEST(RGBColor, HexTextReading) {
    const RGBColor orange(1, 170.0f / 255.0f, 0);
    struct Case { const char* label; const char* text; std::optional<RGBColor> expected; };
    const Case cases[] = {
        {"six digits with hash", "#FFAA00", orange},
        {"six digits", "FFAA00", orange},
        {"lower case", "ffaa00", orange},
        {"spaces removed, three digits doubled", "#F A 0", orange},
        {"three digits equal six", "#F0A", RGBColor::fromHex("#FF00AA")},
        {"signed group reads, negative clamps to 0", "-10000", RGBColor(0, 0, 0)},
        {"plus sign accepted", "+F+F+F", RGBColor(15.0f / 255, 15.0f / 255, 15.0f / 255)},
        {"five digits", "#FFAA0", std::nullopt},
        {"tab is not removed", "#FFAA00\t", std::nullopt},
        {"not hexadecimal", "#GG0000", std::nullopt},
        {"empty", "", std::nullopt},
        {"hash only", "#", std::nullopt},
        {"second hash is a character", "##FFF", std::nullopt},
        {"seven digits", "FFAA001", std::nullopt},
        {"sign without digits", "#+++", std::nullopt},
        {"non-ASCII", "F\xC3\xA9" "F", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto color = RGBColor::fromHex(c.text);
        ASSERT_EQ(color.has_value(), c.expected.has_value());
        if (color) {
            EXPECT_EQ(*color, *c.expected);
        }
        EXPECT_EQ(RGBColor::parseFromString(c.text).has_value(), c.expected.has_value());
        EXPECT_EQ(RGBColor::fromString(c.text).has_value(), c.expected.has_value());
    }
    static_assert(StringInitializable<RGBColor> && StringParseable<RGBColor>);
    ASSERT_TRUE(fromString<RGBColor>("ffaa00"));
    EXPECT_EQ(*parseFromString<RGBColor>("#FFAA00"), orange);
    ASSERT_TRUE(RGBColor::fromHex("#FFAA00"));
    expectLanes(RGBColor::fromHex("#FFAA00")->rgb, orange.rgb, 0);
}

TEST(RGBColor, HexStringRoundTrips) {
    EXPECT_EQ(RGBColor(1, 0, 0).hexString(), "#FF0000");
    EXPECT_EQ(RGBColor(1, 0.5f, 0).hexString(), "#FF8000");
    EXPECT_EQ(RGBColor(0.1f, 0.2f, 0.3f).hexString(), "#1A334D");
    for (const RGBColor c : {RGBColor(0.1f, 0.7f, 0.33f), RGBColor::white, RGBColor::black}) {
        auto back = RGBColor::fromHex(c.hexString());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c);
    }
}

TEST(RGBColor, ToHSVAndBack) {
    struct Case { const char* label; RGBColor rgb; Float3 hsv; };
    const Case cases[] = {
        {"red", {1, 0, 0}, {0, 1, 1}},
        {"grey", {0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {"black", {0, 0, 0}, {0, 0, 0}},
        {"green", {0, 1, 0}, {1.0f / 3, 1, 1}},
        {"blue", {0, 0, 1}, {2.0f / 3, 1, 1}},
        {"red sector below blue wraps", {1, 0, 0.5f}, {5.5f / 6, 1, 1}},
        {"dark orange", {0.5f, 0.25f, 0}, {1.0f / 12, 1, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HSVColor hsv = c.rgb.toHSV();
        expectLanes(hsv.hsv, c.hsv);
        expectLanes(hsv.toRGB().rgb, c.rgb.rgb);
    }
    // A hue of a full turn lands in the first sector.
    expectLanes(HSVColor(1, 1, 1).toRGB().rgb, {1, 0, 0});
    // Components are clamped on the way out.
    expectLanes(HSVColor(0, 0, 2).toRGB().rgb, {1, 1, 1}, 0);
}

TEST(HSVColor, EqualityAndHash) {
    EXPECT_EQ(HSVColor(0.1f, 0.2f, 0.3f), HSVColor(0.1f, 0.2f, 0.3f));
    EXPECT_NE(HSVColor(0.1f, 0.2f, 0.3f), HSVColor(0.1f, 0.2f, 0.30001f));  // stored floats, not bytes
    EXPECT_EQ(HSVColor(0.0f, 0, 0), HSVColor(-0.0f, 0, 0));
    EXPECT_EQ(HSVColor(0.0f, 0, 0).hash(), HSVColor(-0.0f, 0, 0).hash());
    EXPECT_EQ(HSVColor(0.2f, 0.1f, 0).hash(), HSVColor(0.2f, 0.1f, 0).hash());
}

TEST(HSVColorDeathTest, NegativeHueStops) {
    EXPECT_DEATH((void)HSVColor(-0.1f, 1, 1).toRGB(), "Mathematically impossible!");
}

TEST(RGBColor, ToHSLAndBack) {
    struct Case { const char* label; RGBColor rgb; Float3 hsl; };
    const Case cases[] = {
        {"red", {1, 0, 0}, {0, 1, 0.5f}},
        {"white", {1, 1, 1}, {0, 0, 1}},
        {"black", {0, 0, 0}, {0, 0, 0}},
        {"dark green", {0, 0.5f, 0}, {1.0f / 3, 1, 0.25f}},
        {"light blue", {0.5f, 0.5f, 1}, {2.0f / 3, 1, 0.75f}},
        {"muted", {0.6f, 0.4f, 0.2f}, {1.0f / 12, 0.5f, 0.4f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const HSLColor hsl = c.rgb.toHSL();
        expectLanes(hsl.hsl, c.hsl);
        expectLanes(hsl.toRGB().rgb, c.rgb.rgb);
    }
    expectLanes(HSLColor(1.0f / 3, 1, 0.5f).toRGB().rgb, {0, 1, 0});
    expectLanes(HSLColor(0.7f, 0, 0.3f).toRGB().rgb, {0.3f, 0.3f, 0.3f}, 0);
    expectLanes(HSLColor(0.7f, 0, 1.5f).toRGB().rgb, {1, 1, 1}, 0);  // clamped
}

TEST(RGBColor, SRGBTransfer) {
    EXPECT_NEAR(RGBColor::sRGBtoLinear(0.5f), 0.2140f, 1e-4f);
    EXPECT_FLOAT_EQ(RGBColor::sRGBtoLinear(0.02f), 0.02f / 12.92f);
    EXPECT_FLOAT_EQ(RGBColor::sRGBtoLinear(-0.1f), -0.1f / 12.92f);  // negatives take the linear segment
    EXPECT_FLOAT_EQ(RGBColor::linearToSRGB(-0.1f), -0.1f * 12.92f);
    for (int i = 0; i <= 100; ++i) {
        const float x = i / 100.0f;
        EXPECT_NEAR(RGBColor::linearToSRGB(RGBColor::sRGBtoLinear(x)), x, 2e-6f) << x;
    }
    // The lane forms apply the same function and are not clamped.
    const RGBColor c(Float3(0.5f, 2.0f, -0.1f));
    expectLanes(c.sRGBToLinear(), {RGBColor::sRGBtoLinear(0.5f), RGBColor::sRGBtoLinear(2.0f), -0.1f / 12.92f}, 0);
    EXPECT_GT(c.sRGBToLinear().y, 1.0f);
    expectLanes(c.linearToSRGB(), {RGBColor::linearToSRGB(0.5f), RGBColor::linearToSRGB(2.0f), -1.292f}, 0);
}

TEST(RGBColor, Oklab) {
    expectLanes(RGBColor::linearToOklab(RGBColor::white), {1, 0, 0}, 1e-4f);
    expectLanes(RGBColor::linearToOklab(RGBColor::black), {0, 0, 0}, 0);
    // For greys L is the cube root of the luminance.
    expectLanes(RGBColor::linearToOklab(RGBColor(0.125f, 0.125f, 0.125f)), {0.5f, 0, 0}, 1e-4f);
    for (const RGBColor c : {RGBColor(1, 0, 0), RGBColor(0.2f, 0.7f, 0.1f), RGBColor(0.9f, 0.9f, 0.05f),
                             RGBColor(0, 0, 1)}) {
        expectLanes(RGBColor::oklabToLinear(RGBColor::linearToOklab(c)).rgb, c.rgb, 1e-4f);
    }
    // Out-of-gamut Lab values come back clamped.
    expectLanes(RGBColor::oklabToLinear({2, 0, 0}).rgb, {1, 1, 1}, 0);
    expectLanes(RGBColor::oklabToLinear({-1, 0, 0}).rgb, {0, 0, 0}, 0);
}

TEST(RGBColor, MixIsClampedButTIsNot) {
    expectLanes(RGBColor::mix(RGBColor(0.2f, 0.2f, 0.2f), RGBColor(0.4f, 0.6f, 0), 0.5f).rgb, {0.3f, 0.4f, 0.1f});
    expectLanes(RGBColor::mix(RGBColor::black, RGBColor(0.4f, 0.4f, 0.4f), 2).rgb, {0.8f, 0.8f, 0.8f});
    expectLanes(RGBColor::mix(RGBColor::black, RGBColor::white, 3).rgb, {1, 1, 1}, 0);
    expectLanes(RGBColor::mix(RGBColor::black, RGBColor::white, -1).rgb, {0, 0, 0}, 0);
}

TEST(RGBColor, TweenRunsThroughOklab) {
    const RGBColor red(1, 0, 0), blue(0, 0, 1);
    expectLanes(RGBColor::tween(red, blue, 0).rgb, red.rgb, 1e-4f);
    expectLanes(RGBColor::tween(red, blue, 1).rgb, blue.rgb, 1e-4f);
    // Black to white at the middle is Oklab L = 0.5: linear 0.125, not the sRGB midpoint 0.5.
    const float grey = RGBColor::linearToSRGB(0.125f);
    expectLanes(RGBColor::tween(RGBColor::black, RGBColor::white, 0.5f).rgb, {grey, grey, grey}, 1e-4f);
    // Extrapolation past either end is clamped in linear light.
    expectLanes(RGBColor::tween(RGBColor::black, RGBColor::white, 2).rgb, {1, 1, 1}, 1e-4f);
    const RGBColor c(0.3f, 0.6f, 0.9f);
    expectLanes(RGBColor::tween(c, c, 0.37f).rgb, c.rgb, 1e-4f);
}

TEST(RGBAColor, TweenMixesAlphaLinearly) {
    const RGBAColor a(RGBColor(1, 0, 0), 0.2f), b(RGBColor(0, 0, 1), 1.0f);
    const RGBAColor mid = RGBAColor::tween(a, b, 0.5f);
    expectLanes(mid.rgb.rgb, RGBColor::tween(a.rgb, b.rgb, 0.5f).rgb, 0);
    EXPECT_FLOAT_EQ(mid.a, 0.6f);
    EXPECT_FLOAT_EQ(RGBAColor::tween(a, b, 2).a, 1.8f);  // t unclamped, alpha unclamped
    EXPECT_EQ(tween(a, b, 0.5f), mid);                  // through the interface
}

TEST(Tweenable, Conformances) {
    static_assert(Tweenable<float>);
    static_assert(Tweenable<RGBColor>);
    static_assert(Tweenable<RGBAColor>);
    static_assert(!Tweenable<HSVColor>);
    EXPECT_FLOAT_EQ(tween(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(tween(2.0f, 4.0f, 1.5f), 5.0f);
}

TEST(DefaultableType, Values) {
    static_assert(DefaultableType<float> && DefaultableType<int64_t> && DefaultableType<std::string>);
    static_assert(DefaultableType<RGBColor>);
    static_assert(!DefaultableType<RGBAColor>);
    EXPECT_EQ(defaultValue<float>(), 0.0f);
    EXPECT_EQ(defaultValue<int64_t>(), 0);
    EXPECT_EQ(defaultValue<std::string>(), "");
    EXPECT_EQ(defaultValue<RGBColor>().rgb, Float3(0, 0, 0));
}

TEST(RGBColor, JsonForms) {
    EXPECT_EQ(RGBColor(1, 0.5f, 0).toJson().dump(), R"({"r":1.0,"g":0.5,"b":0.0})");
    EXPECT_EQ(RGBAColor(1, 0.5f, 0, 0.25f).toJson().dump(), R"({"r":1.0,"g":0.5,"b":0.0,"a":0.25})");

    const RGBAColor c(RGBColor(Float3(0.1f, 0.2f, 0.3f)), 0.4f);
    auto back = RGBAColor::fromJson(parsed(c.toJson().dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgba(), c.rgba());  // stored floats survive exactly

    // RGBColor keeps out-of-range lanes; RGBAColor clamps its colour and keeps its alpha.
    auto rgb = json::decode<RGBColor>(parsed(R"({"r": 2, "g": 0, "b": 0})"));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->r(), 2);
    auto rgba = json::decode<RGBAColor>(parsed(R"({"r": 2, "g": 0, "b": 0, "a": 3})"));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->r(), 1);
    EXPECT_EQ(rgba->a, 3);
}

TEST(RGBColor, JsonErrorsNameTheKey) {
    struct Case { const char* label; const char* text; bool alpha; const char* key; };
    const Case cases[] = {
        {"missing blue", R"({"r": 1, "g": 0})", false, "\"b\""},
        {"string component", R"({"r": "1", "g": 0, "b": 0})", false, "\"r\""},
        {"missing alpha", R"({"r": 1, "g": 0, "b": 0})", true, "\"a\""},
        {"null alpha", R"({"r": 1, "g": 0, "b": 0, "a": null})", true, "\"a\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const json::Value v = parsed(c.text);
        const Error e = c.alpha ? RGBAColor::fromJson(v).error() : RGBColor::fromJson(v).error();
        EXPECT_NE(e.message.find(c.key), std::string::npos) << e.message;
    }
    EXPECT_FALSE(RGBColor::fromJson(parsed("[1, 0, 0]")).ok());
}
