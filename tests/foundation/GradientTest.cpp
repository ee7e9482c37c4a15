/*
 * Exercises Gradient as an ordered list of colour stops: sampling a colour, inserting and moving
 * stops, equality and hashing, JSON and tweening between two gradients. The tests build gradients
 * through a small helper that takes the stops in the given order, then look at the resulting stop
 * list or at sampled colours. Order matters throughout, because adding or moving a stop sorts the
 * list, while building a gradient directly or reading it from JSON keeps the order it was given.
 */
#include "engine/foundation/Gradient.hpp"

#include "engine/foundation/Tweenable.hpp"
#include "platform/json/Codec.hpp"

#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace pemlark;

namespace {

const RGBAColor RED(1, 0, 0, 1);
const RGBAColor GREEN(0, 1, 0, 1);
const RGBAColor BLUE(0, 0, 1, 0.5f);
const RGBAColor YELLOW(1, 1, 0, 1);

// Does no sorting, so a test can also build a list whose locations run backwards.
Gradient stops(std::initializer_list<GradientColor> list) { return Gradient{std::vector<GradientColor>(list)}; }

std::vector<float> locations(const Gradient& g) {
    std::vector<float> out;
    for (const auto& c : g.colors) out.push_back(c.location);
    return out;
}

// A tolerance of 0 turns this into an exact comparison of the four channels.
void expectColor(RGBAColor actual, RGBAColor expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.r(), expected.r(), tolerance);
    EXPECT_NEAR(actual.g(), expected.g(), tolerance);
    EXPECT_NEAR(actual.b(), expected.b(), tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

using pemlark::test::parsed;

}  // namespace

TEST(Gradient, GetColorSamplesHalfOpenSegments) {
    const Gradient two = stops({{RED, 0}, {BLUE, 1}});
    expectColor(two.getColor(0), RED);
    expectColor(two.getColor(0.5f), RGBAColor::tween(RED, BLUE, 0.5f), 0);
    // Alpha is mixed like the other channels: halfway between 1 and 0.5 is 0.75.
    EXPECT_FLOAT_EQ(two.getColor(0.5f).a, 0.75f);
    expectColor(two.getColor(0.25f), RGBAColor::tween(RED, BLUE, 0.25f), 0);

    const Gradient three = stops({{RED, 0}, {GREEN, 0.5f}, {BLUE, 1}});
    expectColor(three.getColor(0.5f), GREEN);  // the middle stop starts the second segment

    const Gradient shared = stops({{GREEN, 0.4f}, {YELLOW, 0.4f}, {BLUE, 1}});
    expectColor(shared.getColor(0.4f), YELLOW);  // the later of two stops at one location
}

TEST(Gradient, GetColorOutsideEverySegmentIsOpaqueBlack) {
    // A segment needs two stops and leaves out its own end. A single stop therefore colours
    // nothing, not even its own location, and sampling exactly at the last stop falls outside too.
    struct Case { const char* label; Gradient gradient; float t; };
    const Case cases[] = {
        {"empty", Gradient{}, 0.5f},
        {"single stop", stops({{RED, 0.5f}}), 0.5f},
        {"before the first stop", stops({{RED, 0.2f}, {BLUE, 1}}), 0.1f},
        {"at the last stop", stops({{RED, 0}, {BLUE, 1}}), 1.0f},
        {"after the last stop", stops({{RED, 0}, {BLUE, 0.8f}}), 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.gradient.getColor(c.t).rgba(), RGBAColor::black.rgba());
    }
}

TEST(Gradient, AddKeepsStopsSortedAndStable) {
    Gradient g = stops({{RED, 0}, {BLUE, 1}});
    g.add(GREEN, 0.3f);
    EXPECT_EQ(locations(g), (std::vector<float>{0, 0.3f, 1}));
    EXPECT_EQ(g.colors[1].color, GREEN);
    g.add(YELLOW, 0.3f);
    ASSERT_EQ(g.colors.size(), 4u);
    EXPECT_EQ(g.colors[1].color, GREEN);
    EXPECT_EQ(g.colors[2].color, YELLOW);  // after the stop already at 0.3

    Gradient empty;
    empty.add(RED, 0.7f);
    EXPECT_EQ(locations(empty), std::vector<float>{0.7f});
}

TEST(Gradient, ChangeLocationOfResorts) {
    Gradient g = stops({{RED, 0}, {GREEN, 0.5f}, {BLUE, 1}});
    // Red moves from 0 to 0.7, past green at 0.5, and so ends up at index 1. Indices held from
    // before such a call may point to another stop.
    g.changeLocationOf(0, 0.7f);
    EXPECT_EQ(locations(g), (std::vector<float>{0.5f, 0.7f, 1}));
    EXPECT_EQ(g.colors[1].color, RED);

    const Gradient before = g;
    // An index equal to the count, beyond it or below zero leaves the gradient as it was.
    for (int64_t index : {int64_t{5}, int64_t{3}, int64_t{-1}}) {
        g.changeLocationOf(index, 0.1f);
        EXPECT_EQ(g, before) << index;
    }
    // A NaN location sorts last instead of breaking the order.
    g.changeLocationOf(0, std::nanf(""));
    EXPECT_EQ(g.colors[0].location, 0.7f);
    EXPECT_EQ(g.colors[1].location, 1.0f);
    EXPECT_TRUE(std::isnan(g.colors[2].location));
}

TEST(Gradient, EqualityAndHash) {
    // Colours compare by 8-bit channel and locations exactly: 0.5 and 0.501 scale to 127.5 and
    // 127.76, which share one channel value, while 0.25 and 0.2500001 are different floats.
    const GradientColor a{RGBAColor(0.5f, 0.5f, 0.5f, 1), 0.25f};
    const GradientColor b{RGBAColor(0.501f, 0.5f, 0.5f, 1), 0.25f};  // same 8-bit channels
    const GradientColor c{RGBAColor(0.5f, 0.5f, 0.5f, 1), 0.2500001f};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, c);
    // 0.0 and −0.0 compare equal but differ in their bits, so a hash taken from the raw bits would
    // break the rule that equal values hash alike.
    EXPECT_EQ((GradientColor{RED, 0.0f}).hash(), (GradientColor{RED, -0.0f}).hash());
    EXPECT_EQ(std::unordered_set<GradientColor>({a, b, c}).size(), 2u);

    EXPECT_EQ(stops({a, c}), stops({b, c}));
    // The same stops in another order make a different gradient.
    EXPECT_NE(stops({a, c}), stops({c, a}));
    EXPECT_NE(stops({a}), stops({a, c}));
}

TEST(Gradient, JsonRoundTripAndForm) {
    const Gradient g = stops({{RED, 0}, {RGBAColor(0.1f, 0.2f, 0.3f, 0.4f), 0.35f}, {BLUE, 1}});
    // Fixes the stored form: the key names, a version on the gradient and on each stop, and the
    // number format.
    EXPECT_EQ(stops({{RED, 0.5f}}).toJson().dump(),
              R"({"v":1,"c":[{"v":1,"c":{"r":1.0,"g":0.0,"b":0.0,"a":1.0},"l":0.5}]})");
    auto back = json::decode<Gradient>(parsed(g.toJson().dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, g);
    EXPECT_EQ(locations(*back), locations(g));

    // Stored order is kept, not sorted.
    auto unsorted = Gradient::fromJson(parsed(
        R"({"v":1,"c":[{"v":1,"c":{"r":1,"g":0,"b":0,"a":1},"l":0.9},{"v":0,"c":{"r":0,"g":0,"b":1,"a":1},"l":0.1}]})"));
    ASSERT_TRUE(unsorted);
    EXPECT_EQ(locations(*unsorted), (std::vector<float>{0.9f, 0.1f}));

    auto empty = Gradient::fromJson(parsed(R"({"v":1,"c":[]})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->colors.empty());
}

TEST(Gradient, JsonErrors) {
    // An error inside a stop surfaces with its own code: a missing key is notFound at any depth, a
    // wrong type is invalid, and a version above 1 is unsupportedVersion.
    struct Case { const char* label; const char* text; ErrorCode code; };
    const Case cases[] = {
        {"newer gradient", R"({"v":2,"c":[]})", ErrorCode::unsupportedVersion},
        {"newer stop", R"({"v":1,"c":[{"v":2,"c":{"r":1,"g":0,"b":0,"a":1},"l":0}]})",
         ErrorCode::unsupportedVersion},
        {"missing version", R"({"c":[]})", ErrorCode::notFound},
        {"missing stops", R"({"v":1})", ErrorCode::notFound},
        {"stops not an array", R"({"v":1,"c":{}})", ErrorCode::invalid},
        {"stop without location", R"({"v":1,"c":[{"v":1,"c":{"r":1,"g":0,"b":0,"a":1}}]})", ErrorCode::notFound},
        {"stop colour without alpha", R"({"v":1,"c":[{"v":1,"c":{"r":1,"g":0,"b":0},"l":0}]})",
         ErrorCode::notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto g = Gradient::fromJson(parsed(c.text));
        ASSERT_FALSE(g.ok());
        EXPECT_EQ(g.error().code, c.code) << g.error().message;
    }
}

TEST(Gradient, TweenStopByStop) {
    // Fails at compile time if Gradient stops meeting the concept.
    static_assert(Tweenable<Gradient>);
    const Gradient a = stops({{RED, 0}, {GREEN, 0.4f}});
    const Gradient b = stops({{BLUE, 0.2f}, {YELLOW, 0.6f}, {RED, 1}});
    const Gradient mid = tween(a, b, 0.5f);
    ASSERT_EQ(mid.colors.size(), 3u);
    expectColor(mid.colors[0].color, RGBAColor::tween(RED, BLUE, 0.5f), 0);
    // Stops are paired by index, not by location: 0 with 0.2 gives 0.1, and 0.4 with 0.6 gives
    // 0.5.
    EXPECT_FLOAT_EQ(mid.colors[0].location, 0.1f);
    EXPECT_FLOAT_EQ(mid.colors[1].location, 0.5f);
    EXPECT_EQ(mid.colors[2], b.colors[2]);  // the longer list's extra stop is not mixed
    // The longer list supplies the extra stop whichever side it is on.
    EXPECT_EQ(Gradient::tween(b, a, 0.5f).colors.size(), 3u);
    // Even at 0 the result is not simply a, because it still carries the third stop of b.
    EXPECT_EQ(Gradient::tween(a, b, 0), stops({a.colors[0], a.colors[1], b.colors[2]}));
}
