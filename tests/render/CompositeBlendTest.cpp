// The composite blend formulas: against pixman for the modes it has (the separable and HSL
// compositing operators, OVER for normal), by hand for the rest, and properties every mode keeps.
#include "platform/gpu/CompositeBlend.hpp"
#include "tests/render/RandomPixels.hpp"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <random>
#include <vector>

namespace pemlark::gpu {
namespace {

constexpr uint32_t N = 128;

// The four planes hold red, green, blue and alpha, in that order, and start at zero, so a fresh
// Planes is transparent black. The views point into the object, which must outlive their use.
struct Planes {
    float p[4][N] = {};
    [[nodiscard]] ColorPlanes planes() { return {p[0], p[1], p[2], p[3]}; }
    [[nodiscard]] ConstColorPlanes constPlanes() const { return {p[0], p[1], p[2], p[3]}; }
};

// Random premultiplied a8r8g8b8 pixels, with a few fully transparent and opaque ones.
std::vector<uint32_t> randomPremultiplied(std::mt19937& random) { return test::randomPremultiplied(random, N); }

// Reads N pixels, so the vector must hold at least that many. In 0x80402010 the top byte 0x80 is
// alpha and goes to plane 3; 0x40, 0x20 and 0x10 go to planes 0, 1 and 2.
void toPlanes(const std::vector<uint32_t>& pixels, Planes& out) {
    for (uint32_t i = 0; i < N; ++i) {
        out.p[0][i] = float((pixels[i] >> 16) & 255) / 255.0f;
        out.p[1][i] = float((pixels[i] >> 8) & 255) / 255.0f;
        out.p[2][i] = float(pixels[i] & 255) / 255.0f;
        out.p[3][i] = float(pixels[i] >> 24) / 255.0f;
    }
}

// The shifts follow the plane order of toPlanes, so one index picks the same channel on both sides
// of a comparison. A change of order in one function needs the same change in the other.
int channel(uint32_t pixel, int c) {
    const int shift[4] = {16, 8, 0, 24};
    return int((pixel >> shift[c]) & 255);
}

TEST(CompositeBlend, MatchesPixman) {
    struct Case { const char* label; int32_t index; pixman_op_t op; };
    const Case cases[] = {
        {"normal", 0, PIXMAN_OP_OVER},           {"passthrough", 200, PIXMAN_OP_OVER},
        {"darken", 2, PIXMAN_OP_DARKEN},         {"multiply", 3, PIXMAN_OP_MULTIPLY},
        {"colorBurn", 4, PIXMAN_OP_COLOR_BURN},  {"lighten", 7, PIXMAN_OP_LIGHTEN},
        {"screen", 8, PIXMAN_OP_SCREEN},         {"colorDodge", 9, PIXMAN_OP_COLOR_DODGE},
        {"overlay", 12, PIXMAN_OP_OVERLAY},      {"softLight", 13, PIXMAN_OP_SOFT_LIGHT},
        {"hardLight", 14, PIXMAN_OP_HARD_LIGHT}, {"difference", 19, PIXMAN_OP_DIFFERENCE},
        {"exclusion", 20, PIXMAN_OP_EXCLUSION},  {"hue", 23, PIXMAN_OP_HSL_HUE},
        {"saturation", 24, PIXMAN_OP_HSL_SATURATION}, {"color", 25, PIXMAN_OP_HSL_COLOR},
        {"luminosity", 26, PIXMAN_OP_HSL_LUMINOSITY},
    };
    std::mt19937 random(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Eight rounds of 128 pixels give 1,024 random pairs for a mode, and the fixed seed brings
        // a failing pair back on the next run.
        for (int round = 0; round < 8; ++round) {
            std::vector<uint32_t> src = randomPremultiplied(random), dst = randomPremultiplied(random);
            // pixman writes its result over the destination bits, so it works on a copy and dst
            // stays intact for the blend under test.
            std::vector<uint32_t> expected = dst;
            pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(N), 1, src.data(), int(N * 4));
            pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(N), 1, expected.data(), int(N * 4));
            pixman_image_composite32(c.op, s, nullptr, d, 0, 0, 0, 0, 0, 0, int(N), 1);
            pixman_image_unref(s);
            pixman_image_unref(d);

            Planes sp, dp;
            toPlanes(src, sp);
            toPlanes(dst, dp);
            std::vector<float> k(N, 1.0f);
            // The destination planes are passed both as input and as output, so this also checks
            // that a blend may run in place.
            compositeBlendFunction(c.index, false)(sp.constPlanes(), k.data(), dp.constPlanes(), dp.planes(), N);
            for (uint32_t i = 0; i < N; ++i) {
                for (int ch = 0; ch < 4; ++ch) {
                    // The float result is rounded to 8 bits to meet pixman's bytes; the slack of 2
                    // allows for arithmetic that rounds at different steps.
                    const int ours = int(std::lround(std::clamp(dp.p[ch][i], 0.0f, 1.0f) * 255.0f));
                    ASSERT_NEAR(ours, channel(expected[i], ch), 2)
                        << "pixel " << i << " channel " << ch << " src " << std::hex << src[i] << " dst " << dst[i];
                }
            }
        }
    }
}

// One opaque destination pixel (0.6, 0.4, 0.2) under one source pixel, straight (0.5, 0.9, 0.1)
// at alpha 0.5, blended at full coverage: only the blend function's own term differs.
TEST(CompositeBlend, HandComputedModes) {
    const float D[3] = {0.6f, 0.4f, 0.2f}, S[3] = {0.5f, 0.9f, 0.1f};
    const float sa = 0.5f;
    // co = cs·0 + cb·(1 − sa) + sa·B for an opaque destination.
    const auto mix = [&](float b, float blended) { return b * (1 - sa) + sa * blended; };
    struct Case { const char* label; int32_t index; float expected[3]; };
    // Most entries give the blended term that mix then weighs against the destination. Linear burn
    // on red is 0.6 + 0.5 − 1 = 0.1, so 0.6 × 0.5 + 0.5 × 0.1 = 0.35 is expected. Vivid light on
    // blue burns with 2 × 0.1: 1 − 0.8 / 0.2 = −3, clamped to 0. The last three entries hold the
    // final colour itself, as those modes do not follow the mix.
    const Case cases[] = {
        {"linearBurn", 5, {mix(0.6f, 0.1f), mix(0.4f, 0.3f), mix(0.2f, 0.0f)}},
        {"add", 10, {mix(0.6f, 1.0f), mix(0.4f, 1.0f), mix(0.2f, 0.3f)}},
        {"vividLight", 15, {mix(0.6f, 0.6f), mix(0.4f, 1.0f), mix(0.2f, 0.0f)}},
        {"linearLight", 16, {mix(0.6f, 0.6f), mix(0.4f, 1.0f), mix(0.2f, 0.0f)}},
        {"pinLight", 17, {mix(0.6f, 0.6f), mix(0.4f, 0.8f), mix(0.2f, 0.2f)}},
        {"hardMix", 18, {mix(0.6f, 1.0f), mix(0.4f, 1.0f), mix(0.2f, 0.0f)}},
        {"subtract", 21, {mix(0.6f, 0.1f), mix(0.4f, 0.0f), mix(0.2f, 0.1f)}},
        {"divide", 22, {mix(0.6f, 1.0f), mix(0.4f, 0.4f / 0.9f), mix(0.2f, 1.0f)}},
        {"height", 27, {mix(0.6f, 0.6f), mix(0.4f, 0.9f), mix(0.2f, 0.2f)}},
        {"linearHeight", 28, {mix(0.6f, 1.0f), mix(0.4f, 1.0f), mix(0.2f, 0.3f)}},
        // Lum(S) = 0.69 > Lum(D) = 0.438.
        {"darkerColor", 6, {mix(0.6f, 0.6f), mix(0.4f, 0.4f), mix(0.2f, 0.2f)}},
        {"lighterColor", 11, {mix(0.6f, 0.5f), mix(0.4f, 0.9f), mix(0.2f, 0.1f)}},
        {"erase", 1, {0.3f, 0.2f, 0.1f}},
        {"invertedNormal", 202, {0.6f, 0.4f, 0.2f}},
        {"ignoreAlpha", 201, {0.5f, 0.9f, 0.1f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Planes s, d;
        for (int ch = 0; ch < 3; ++ch) {
            // The blend takes premultiplied colour, so the straight source is scaled by its alpha.
            // The destination is opaque, which makes its straight and premultiplied values the
            // same.
            s.p[ch][0] = S[ch] * sa;
            d.p[ch][0] = D[ch];
        }
        s.p[3][0] = sa;
        d.p[3][0] = 1;
        const float k = 1;
        compositeBlendFunction(c.index, false)(s.constPlanes(), &k, d.constPlanes(), d.planes(), 1);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(d.p[ch][0], c.expected[ch], 1e-5f) << "channel " << ch;
        // Erase lowers the destination's alpha to 1 × (1 − 0.5) = 0.5; the other modes leave an
        // opaque pixel opaque.
        EXPECT_NEAR(d.p[3][0], c.index == 1 ? 0.5f : 1.0f, 1e-6f);
    }
}

// The list is written by hand: a new mode is covered by the tests that loop over it once its index
// is added here. The first numbers past its two runs, 29 and 203, are expected to have no
// function.
const int32_t ALL_INDICES[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                               16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 200, 201, 202};

TEST(CompositeBlend, PropertiesOfEveryMode) {
    std::mt19937 random(9);
    for (int32_t index : ALL_INDICES) {
        SCOPED_TRACE(index);
        for (bool lock : {false, true}) {
            const auto blend = compositeBlendFunction(index, lock);
            ASSERT_NE(blend, nullptr);
            Planes s, d, out;
            toPlanes(randomPremultiplied(random), s);
            toPlanes(randomPremultiplied(random), d);

            // No coverage changes nothing.
            std::vector<float> zero(N, 0.0f);
            // The output goes to planes of its own, so d stays the untouched destination for the
            // comparisons and for the second blend.
            blend(s.constPlanes(), zero.data(), d.constPlanes(), out.planes(), N);
            for (int ch = 0; ch < 4; ++ch)
                for (uint32_t i = 0; i < N; ++i) ASSERT_NEAR(out.p[ch][i], d.p[ch][i], 1e-6f);

            std::vector<float> full(N, 1.0f);
            blend(s.constPlanes(), full.data(), d.constPlanes(), out.planes(), N);
            for (uint32_t i = 0; i < N; ++i) {
                // Results stay premultiplied colours.
                for (int ch = 0; ch < 4; ++ch) {
                    ASSERT_GE(out.p[ch][i], -1e-5f);
                    ASSERT_LE(out.p[ch][i], 1 + 1e-5f);
                }
                // A premultiplied channel cannot exceed its alpha; a breach would mean a straight
                // colour above 1.
                for (int ch = 0; ch < 3; ++ch) ASSERT_LE(out.p[ch][i], out.p[3][i] + 1e-5f);
                if (lock) {
                    ASSERT_NEAR(out.p[3][i], d.p[3][i], 1e-6f) << "alpha lock keeps the destination's alpha";
                }
            }
        }
    }
    EXPECT_EQ(compositeBlendFunction(29, false), nullptr);
    EXPECT_EQ(compositeBlendFunction(203, true), nullptr);
    EXPECT_FALSE(isCompositeBlendIndex(-1));
}

// Onto a transparent destination every mode that draws the source draws it unchanged.
TEST(CompositeBlend, OntoNothingGivesTheSource) {
    std::mt19937 random(3);
    for (int32_t index : ALL_INDICES) {
        if (index == 1 || index == 201) continue;  // erase draws nothing; ignoreAlpha draws opaque
        SCOPED_TRACE(index);
        // d is left at its initial zeros, which are the transparent destination, and then receives
        // the result.
        Planes s, d;
        toPlanes(randomPremultiplied(random), s);
        std::vector<float> k(N, 1.0f);
        compositeBlendFunction(index, false)(s.constPlanes(), k.data(), d.constPlanes(), d.planes(), N);
        for (int ch = 0; ch < 4; ++ch)
            for (uint32_t i = 0; i < N; ++i) ASSERT_NEAR(d.p[ch][i], s.p[ch][i], 1e-6f);
    }
}

// Whole spans (blended in vectors where a mode has them) give what the formula gives pixel by
// pixel, at partial coverage and with alpha lock, including the pixels past the last vector.
TEST(CompositeBlend, SpansAgreeWithSinglePixels) {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coverage(0, 1);
    // 125 is odd, so it is no multiple of a vector of 2, 4 or 8 lanes: with 8 lanes, 15 vectors
    // leave 5 pixels over.
    constexpr uint32_t SPAN = N - 3;
    for (int32_t index : ALL_INDICES) {
        SCOPED_TRACE(index);
        for (bool lock : {false, true}) {
            const auto blend = compositeBlendFunction(index, lock);
            Planes s, d, span, single;
            toPlanes(randomPremultiplied(random), s);
            toPlanes(randomPremultiplied(random), d);
            std::vector<float> k(N);
            for (float& v : k) v = coverage(random);
            blend(s.constPlanes(), k.data(), d.constPlanes(), span.planes(), SPAN);
            for (uint32_t i = 0; i < SPAN; ++i) {
                // Pointers moved to pixel i with a count of 1 leave no room for a vector, so the
                // same function supplies its own pixel-by-pixel reference. A tolerance of 1e-5
                // allows the two paths to round differently.
                const ConstColorPlanes si{&s.p[0][i], &s.p[1][i], &s.p[2][i], &s.p[3][i]};
                const ConstColorPlanes di{&d.p[0][i], &d.p[1][i], &d.p[2][i], &d.p[3][i]};
                blend(si, &k[i], di, {&single.p[0][i], &single.p[1][i], &single.p[2][i], &single.p[3][i]}, 1);
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(span.p[ch][i], single.p[ch][i], 1e-5f) << "pixel " << i << " channel " << ch;
            }
        }
    }
}

}  // namespace
}  // namespace pemlark::gpu
