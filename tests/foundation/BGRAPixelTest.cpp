/*
 * Fixes the byte arithmetic of 8-bit pixels by hand-computed cases: alpha scaling, compositing,
 * mixing, differences, comparison and conversion from wider numbers. Two rules run through the
 * results: fractions are cut off, not rounded, and values outside 0 … 255 saturate instead of
 * wrapping. Several operations expect channels already multiplied by alpha, so the tables also
 * show what happens at alpha 0, where the colour cannot be recovered by division.
 */
#include "engine/foundation/BGRAPixel.hpp"

#include "engine/foundation/Color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace pemlark;

namespace {

// Channels print in the order b, g, r, a, as the constructor takes them. The longest text has 20
// characters, well within the buffer.
std::string text(BGRAPixel p) {
    char out[32];
    std::snprintf(out, sizeof out, "(%d, %d, %d, %d)", p.b, p.g, p.r, p.a);
    return out;
}

void expectPixel(BGRAPixel actual, BGRAPixel expected) {
    EXPECT_EQ(actual, expected) << text(actual) << " expected " << text(expected);
}

}  // namespace

TEST(BGRAPixel, MemoryOrderIsBGRA) {
    const BGRAPixel p(1, 2, 3, 4);
    // The first channel sits in the lowest byte of the word and alpha in the highest.
    EXPECT_EQ(p.word(), 0x04030201u);
    EXPECT_TRUE(p.rgbEqual(BGRAPixel(1, 2, 3, 99)));
    EXPECT_FALSE(p.rgbEqual(BGRAPixel(1, 2, 4, 4)));
    EXPECT_NE(p, BGRAPixel(1, 2, 3, 5));
}

TEST(BGRAPixel, PremultiplyAndUnpremultiply) {
    struct Case { const char* label; BGRAPixel in, premultiplied, unpremultiplied; };
    // Both directions truncate: 200 · 128 / 255 = 100.4 gives 100, and 50 · 255 / 128 = 99.6 gives
    // 99. A channel above its alpha passes 255 when divided and is capped, so that colour is lost.
    // At alpha 0 there is nothing to divide by, and the pixel is left as it is.
    const Case cases[] = {
        {"half alpha", {200, 100, 50, 128}, {100, 50, 25, 128}, {255, 199, 99, 128}},
        {"premultiplied input", {10, 20, 30, 128}, {5, 10, 15, 128}, {19, 39, 59, 128}},
        {"opaque", {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {"transparent keeps its colour when unpremultiplied", {10, 20, 30, 0}, {0, 0, 0, 0}, {10, 20, 30, 0}},
        {"saturates at 255", {200, 200, 200, 10}, {7, 7, 7, 10}, {255, 255, 255, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expectPixel(c.in.premultiplied(), c.premultiplied);
        expectPixel(c.in.unpremultiplied(), c.unpremultiplied);
    }
}

TEST(BGRAPixel, UnpremultiplyThenPremultiplyLosesAtMostOneStep) {
    // Over every valid premultiplied channel (channel ≤ alpha).
    for (int a = 1; a < 255; ++a) {
        for (int c = 0; c <= a; ++c) {
            const BGRAPixel p(static_cast<uint8_t>(c), static_cast<uint8_t>(c), static_cast<uint8_t>(c),
                              static_cast<uint8_t>(a));
            // Each direction cuts off less than one step, and the first loss shrinks when
            // multiplied by alpha again. Channel 50 at alpha 128 becomes 99, then 99 · 128 / 255 =
            // 49.7, stored as 49. Since the channel is at most alpha, the cap at 255 plays no
            // part.
            const BGRAPixel back = p.unpremultiplied().premultiplied();
            ASSERT_LE(std::abs(back.b - p.b), 1) << "c " << c << " a " << a;
            ASSERT_EQ(back.a, p.a);
        }
    }
}

TEST(BGRAPixel, ChangeAlpha) {
    BGRAPixel p(100, 50, 25, 128);
    p.changeAlpha(128);
    expectPixel(p, {100, 50, 25, 128});
    // The colour channels follow the alpha in proportion, as premultiplied values must: 100 · 255
    // / 128 = 199.2 and 25 · 255 / 128 = 49.8, both cut off.
    p.changeAlpha(255);
    expectPixel(p, {199, 99, 49, 255});
    // This works on the pixel left by the previous step. Alpha 0 clears the colour too, so a later
    // change of alpha has nothing left to scale up.
    p.changeAlpha(0);
    expectPixel(p, {0, 0, 0, 0});
}

TEST(BGRAPixel, Composite) {
    struct Case { const char* label; BGRAPixel bottom, top, expected; };
    // The top is added as it stands and the bottom is weighted by 255 minus the top's alpha. In
    // the partial case 200 · 55 / 255 = 43, giving 200 + 43, 100 + 43 and 0 + 43. In the last row
    // 127 + 250 passes 255 and is capped.
    const Case cases[] = {
        {"clear top keeps the bottom", {10, 20, 30, 255}, {0, 0, 0, 0}, {10, 20, 30, 255}},
        {"opaque top replaces", {10, 20, 30, 255}, {40, 50, 60, 255}, {40, 50, 60, 255}},
        {"partial top", {200, 200, 200, 255}, {200, 100, 0, 200}, {243, 143, 43, 255}},
        {"over transparent", {0, 0, 0, 0}, {50, 60, 70, 128}, {50, 60, 70, 128}},
        {"limited to 255", {255, 255, 255, 255}, {250, 250, 250, 128}, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        expectPixel(BGRAPixel::composite(c.bottom, c.top), c.expected);
    }
}

TEST(BGRAPixel, MixRGB) {
    // The alpha comes from the first pixel at every fraction, so the 99 of y appears in no result.
    const BGRAPixel x(0, 100, 200, 10), y(200, 100, 0, 99);
    expectPixel(BGRAPixel::mixRGB(x, y, 0), {0, 100, 200, 10});
    expectPixel(BGRAPixel::mixRGB(x, y, 1), {200, 100, 0, 10});
    expectPixel(BGRAPixel::mixRGB(x, y, 0.5f), {100, 100, 100, 10});
    expectPixel(BGRAPixel::mixRGB(x, y, 0.25f), {50, 100, 150, 10});
    // Fractions outside [0, 1] saturate instead of wrapping.
    expectPixel(BGRAPixel::mixRGB(x, y, 2), {255, 100, 0, 10});
    // The fraction itself is not clamped, only the result: blue is 0 - 200, held at 0, and red is
    // 200 + 200, held at 255.
    expectPixel(BGRAPixel::mixRGB(x, y, -1), {0, 100, 255, 10});
}

TEST(BGRAPixel, DifferenceAndAddBack) {
    const BGRAPixel p(5, 5, 5, 5), q(10, 0, 5, 5);
    const BGRAPixelDifference d = p - q;
    // The flag is true for plus and false for minus, with the size beside it, which lets a
    // difference span -255 … 255. Equal channels give a minus zero, while the zero constant
    // carries a plus; both add nothing.
    EXPECT_EQ(d.b, (SUInt8{false, 5}));
    EXPECT_EQ(d.g, (SUInt8{true, 5}));
    EXPECT_EQ(d.r, (SUInt8{false, 0}));
    EXPECT_EQ(d.a, (SUInt8{false, 0}));
    expectPixel(q + d, p);
    EXPECT_EQ(BGRAPixelDifference::zero.b, (SUInt8{true, 0}));
    expectPixel(p + BGRAPixelDifference::zero, p);

    // Adding saturates at both ends.
    const BGRAPixelDifference big{{true, 10}, {false, 10}, {true, 255}, {false, 255}};
    // By channel: 250 + 10 is held at 255, 5 - 10 at 0, 1 + 255 at 255 and 254 - 255 at 0.
    expectPixel(BGRAPixel(250, 5, 1, 254) + big, {255, 0, 255, 0});
}

TEST(BGRAPixel, AreWithinWeighted) {
    struct Case { const char* label; uint8_t threshold; BGRAPixel p, q; bool expected; };
    // If either pixel has alpha 0, only the alphas are compared, and fully opaque fails even at
    // threshold 255. Otherwise each unpremultiplied colour channel is held to the threshold
    // separately: differences of 3 and 3 pass at 3, though their sum would not.
    const Case cases[] = {
        {"transparent never matches opaque", 255, {0, 0, 0, 0}, {0, 0, 0, 255}, false},
        {"two transparent", 255, {0, 0, 0, 0}, {9, 9, 9, 0}, true},
        {"transparent, alpha within", 10, {0, 0, 0, 0}, {0, 0, 0, 10}, true},
        {"transparent, alpha beyond", 10, {0, 0, 0, 11}, {0, 0, 0, 0}, false},
        {"same opaque at 0", 0, {1, 2, 3, 255}, {1, 2, 3, 255}, true},
        {"opaque within", 3, {10, 20, 30, 255}, {13, 17, 30, 255}, true},
        {"opaque beyond", 2, {10, 20, 30, 255}, {13, 20, 30, 255}, false},
        // 50 and 51 at alpha 128 unpremultiply to 99 and 101.
        {"compared unpremultiplied, beyond", 1, {50, 50, 50, 128}, {51, 51, 51, 128}, false},
        {"compared unpremultiplied, within", 2, {50, 50, 50, 128}, {51, 51, 51, 128}, true},
        {"alpha not compared", 0, {10, 10, 10, 255}, {10, 10, 10, 254}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BGRAPixel::areWithinWeighted(c.threshold, c.p, c.q), c.expected);
        EXPECT_EQ(BGRAPixel::areWithinWeighted(c.threshold, c.q, c.p), c.expected);
    }
}

TEST(BGRAPixel, CreateDifferentColorAndToRGBAColor) {
    expectPixel(BGRAPixel(0, 0, 0, 255).createDifferentColor(), {255, 255, 255, 255});
    // Opaque black is the one input here that yields white. Black at alpha 254 still gets opaque
    // black, which differs from it in alpha alone.
    for (const BGRAPixel p : {BGRAPixel(0, 0, 0, 254), BGRAPixel(255, 255, 255, 255), BGRAPixel(0, 0, 1, 255)}) {
        const BGRAPixel d = p.createDifferentColor();
        expectPixel(d, {0, 0, 0, 255});
        EXPECT_NE(d, p);
    }
    // Each channel is divided by 255 without undoing any alpha, so the colour survives even at
    // alpha 0.
    const RGBAColor c = BGRAPixel(51, 102, 255, 0).toRGBAColor();
    EXPECT_FLOAT_EQ(c.r(), 1.0f);
    EXPECT_FLOAT_EQ(c.g(), 0.4f);
    EXPECT_FLOAT_EQ(c.b(), 0.2f);
    EXPECT_FLOAT_EQ(c.a, 0.0f);
}

TEST(BGRAPixel, Rescaling) {
    EXPECT_EQ(relativeRescale(uint16_t{65535}), 255);
    EXPECT_EQ(relativeRescale(uint16_t{257}), 1);
    // The scale is 65535 to 255, a division by 257 with the fraction cut off. Taking the high byte
    // would give 1 for 256, and 128 instead of 127 for the 32-bit middle value below.
    EXPECT_EQ(relativeRescale(uint16_t{256}), 0);
    EXPECT_EQ(relativeRescale(uint16_t{0}), 0);
    EXPECT_EQ(relativeRescale(uint32_t{0xFFFFFFFF}), 255);
    EXPECT_EQ(relativeRescale(uint32_t{0x80000000}), 127);
    EXPECT_EQ(relativeRescale(uint32_t{0}), 0);

    struct Case { float x; uint8_t expected; };
    // Not a number maps to 0, and 1 is needed to reach 255: 0.999 · 255 = 254.7 is cut to 254.
    const Case cases[] = {{-1, 0}, {0, 0}, {std::nanf(""), 0}, {0.5f, 127}, {0.999f, 254}, {1, 255}, {7, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(relativeRescale(c.x), c.expected);
        EXPECT_EQ(GreyscalePixel::aFloat(c.x).a, c.expected);
    }
    // The smaller value must be taken from the larger: 3 - 250 kept in eight bits would wrap to 9.
    EXPECT_EQ(absDif(3, 250), 247);
    EXPECT_EQ(absDif(250, 3), 247);
}
