/*
 * Pins down the conventions of the 2D affine transform in its float and double forms: which factor
 * of a product acts first, where the six numbers sit, and what comes back for input without a
 * proper answer. Small matrices are worked by hand and compared exactly, or within a tolerance
 * where trigonometry or rounding enters. Later tests carry the matrix across its borders, to
 * position, rotation and scale, to the platform's transform, to hashing and to JSON. They rest on
 * one element layout, so a change to it breaks several of them together.
 */
#include "engine/foundation/AffineTransform.hpp"

#include "platform/json/Codec.hpp"

#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_set>

namespace pemlark {
namespace {

using test::PI;

// The tolerance is absolute and applies to each coordinate on its own, so it suits values of
// ordinary size; a longer float round trip needs a wider one.
void expectNear(Float2 actual, Float2 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(AffineTransform, IdentityAndProductOrder) {
    const AffineTransform I = AffineTransform::identity;
    EXPECT_EQ(I * Float2(3.5f, -2), Float2(3.5f, -2));
    EXPECT_EQ(I.inverted(), I);
    AffineTransform T{1, 0, 0, 1, 10, 0}, S{2, 0, 0, 2, 0, 0};
    // The right factor acts first: S takes (1, 1) to (2, 2) and T moves it to (12, 2). Swapped, T
    // gives (11, 1) and S then doubles the move too, giving (22, 2).
    EXPECT_EQ((T * S) * Float2(1, 1), Float2(12, 2));
    EXPECT_EQ((S * T) * Float2(1, 1), Float2(22, 2));
    // An empty optional counts as the identity on either side of a product, so an absent transform
    // needs no branch before multiplying.
    const std::optional<AffineTransform> none;
    EXPECT_EQ(none * S, S);
    EXPECT_EQ(S * none, S);
    EXPECT_EQ(std::optional<AffineTransform>(T) * S, T * S);
    // (L * R) * p = L * (R * p) for a general pair.
    AffineTransform L{1, 2, -3, 0.5f, 4, -1}, R{0.25f, -1, 2, 3, -2, 5};
    Float2 p{1.5f, -2};
    expectNear((L * R) * p, L * (R * p));
    // Fixes the layout: x is a + b + tx = 1 + 2 + 5 and y is c + d + ty = 3 + 4 + 6, so b carries
    // y into x.
    EXPECT_EQ(AffineTransform64(1, 2, 3, 4, 5, 6) * Double2(1, 1), Double2(8, 13));
}

TEST(AffineTransform, ScalarSumAndLinearPart) {
    AffineTransform m{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(m * 2, AffineTransform(2, 4, 6, 8, 10, 12));
    EXPECT_EQ(m + m, m * 2);
    // A vector has no position, so the move (5, 6) is left out; the same input taken as a point
    // would land on (8, 13).
    EXPECT_EQ(m.transformVector({1, 1}), Float2(3, 7));
}

TEST(AffineTransform, Inverse) {
    AffineTransform m{2, 0, 0, 3, 5, 7};
    AffineTransform inv = m.inverted();
    EXPECT_FLOAT_EQ(inv.a, 0.5f);
    EXPECT_FLOAT_EQ(inv.d, 1.0f / 3);
    // The move is undone before the scale, so the inverse's own move is divided as well: -5 / 2
    // and -7 / 3.
    EXPECT_FLOAT_EQ(inv.tx, -2.5f);
    EXPECT_FLOAT_EQ(inv.ty, -7.0f / 3);
    EXPECT_EQ(inv.b, 0);
    EXPECT_EQ(inv.c, 0);
    AffineTransform singular{0, 0, 0, 0, 4, 9};
    // inverted() cannot report failure: a singular matrix comes back unchanged, its move included.
    // A caller that must tell the cases apart needs inverse().
    EXPECT_EQ(singular.inverted(), singular);
    AffineTransform64 general{1, 2, -3, 0.5, 4, -1};
    // With b and c non-zero this reaches the off-diagonal terms that the diagonal matrix above
    // leaves at zero. The determinant is 0.5 + 6 = 6.5.
    AffineTransform64 round = general * general.inverted();
    EXPECT_NEAR(round.a, 1, 1e-12);
    EXPECT_NEAR(round.b, 0, 1e-12);
    EXPECT_NEAR(round.c, 0, 1e-12);
    EXPECT_NEAR(round.d, 1, 1e-12);
    EXPECT_NEAR(round.tx, 0, 1e-12);
    EXPECT_NEAR(round.ty, 0, 1e-12);
}

// inverse() has an answer exactly where a point can be taken back: none for a transform that
// squashes the plane onto a line or a point, nor for one that is not finite.
TEST(AffineTransform, InverseOnlyWhereOneExists) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    const AffineTransform turned = AffineTransform::forRotation(PI / 4, {0, 0});
    struct Case {
        const char* label;
        AffineTransform m;
        bool exists;
    };
    // In float, a scale of 1e-20 in x leaves a determinant of 1e-20, but 1e-30 on both axes gives
    // 1e-60, which underflows to 0. An infinite move is refused although its linear part is the
    // identity.
    const Case cases[] = {
        {"a move and a scale", {2, 0, 0, 3, 5, 7}, true},
        {"a general transform", {1, 2, -3, 0.5f, 4, -1}, true},
        {"a scale of 1e-20 in x", {1e-20f, 0, 0, 1, 0, 0}, true},
        {"a scale x of 0", {0, 0, 0, 1, 150, 120}, false},
        {"a scale y of 0", {1, 0, 0, 0, 150, 120}, false},
        {"a scale of 0", {0, 0, 0, 0, 150, 120}, false},
        {"a turned scale x of 0", turned * AffineTransform{0, 0, 0, 1, 0, 0}, false},
        {"a scale too small to invert", {1e-30f, 0, 0, 1e-30f, 0, 0}, false},
        {"an infinite scale", {INF, 0, 0, 1, 0, 0}, false},
        {"an infinite move", {1, 0, 0, 1, INF, 0}, false},
        {"a scale that is not a number", {std::nanf(""), 0, 0, 1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<AffineTransform> inverse = c.m.inverse();
        ASSERT_EQ(inverse.has_value(), c.exists);
        if (!inverse) continue;
        EXPECT_EQ(*inverse, c.m.inverted());
        // With the scale of 1e-20, x = 3 goes out as 3e-20 and still has to come back as 3.
        expectNear(*inverse * (c.m * Float2{3, -2}), {3, -2}, 1e-4f);
    }
}

TEST(AffineTransform, Factories) {
    auto r = AffineTransform::forRotation(PI / 2, {1, 1});
    // Relative to the centre (1, 1) the point is (1, 0); a quarter turn makes that (0, 1), and
    // adding the centre back gives (1, 2).
    expectNear(r * Float2(2, 1), {1, 2});
    auto s = AffineTransform::forScale({2, 3}, {1, 1});
    EXPECT_EQ(s * Float2(2, 2), Float2(3, 4));
    EXPECT_EQ(s * Float2(1, 1), Float2(1, 1));
    auto r64 = AffineTransform64::forRotation(std::numbers::pi / 2, {1, 1});
    Double2 q = r64 * Double2(2, 1);
    EXPECT_NEAR(q.x, 1, 1e-15);
    EXPECT_NEAR(q.y, 2, 1e-15);
    EXPECT_EQ(AffineTransform64::forScale({2, 3}, {1, 1}) * Double2(2, 2), Double2(3, 4));
    // Positive angles turn +x towards +y (clockwise when y is down).
    expectNear(AffineTransform::forRotation(0.3f, {0, 0}) * Float2(1, 0), {std::cos(0.3f), std::sin(0.3f)});
}

TEST(AffineTransform, Decompose) {
    struct Case { const char* label; AffineTransform m; Float2 position; float rotation; Float2 scale; };
    // One matrix can have several decompositions: a half turn equals a scale of (-1, -1), and a
    // mirrored x equals a half turn with a mirrored y. These rows fix the choice, which is
    // rotation 0 with the signs kept in the scale.
    const Case cases[] = {
        {"rotation by pi/2", {0, -1, 1, 0, 5, 6}, {5, 6}, PI / 2, {1, 1}},
        {"mirrored x", {-2, 0, 0, 3, 0, 0}, {0, 0}, 0, {-2, 3}},
        {"zero matrix", {0, 0, 0, 0, 1, 2}, {1, 2}, 0, {0, 0}},
        {"collapsed x axis", {0, -2, 0, 0, 0, 0}, {0, 0}, PI / 2, {0, 2}},
        {"rotation by pi", {-1, 0, 0, -1, 0, 0}, {0, 0}, 0, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Transform t = c.m.decompose();
        EXPECT_EQ(t.position, c.position);
        EXPECT_NEAR(t.rotation, c.rotation, 1e-6);
        expectNear(t.scale, c.scale);
        // Six numbers cannot record a pivot, so none is reported and the automatic pivot stays on.
        EXPECT_FALSE(t.pivot.has_value());
        EXPECT_TRUE(t.autoUpdatePivot);
        Transform t64 = AffineTransform64(c.m.a, c.m.b, c.m.c, c.m.d, c.m.tx, c.m.ty).decompose();
        EXPECT_NEAR(t64.rotation, c.rotation, 1e-6);
        expectNear(t64.scale, c.scale);
        // The shortcut for the x scale must agree with the full decomposition, including its sign
        // and the collapsed case of 0.
        EXPECT_FLOAT_EQ(c.m.decomposeScaleX(), c.scale.x);
    }
    // A rotation about an angle below 90° comes back with its angle and scale.
    Transform t = (AffineTransform::forRotation(0.4f, {0, 0}) * AffineTransform{2, 0, 0, 3, 0, 0}).decompose();
    EXPECT_NEAR(t.rotation, 0.4f, 1e-6);
    expectNear(t.scale, {2, 3});
}

TEST(AffineTransform, TransformedLength) {
    EXPECT_NEAR(AffineTransform(3, 0, 0, 3, 7, 7).transformedLength(10), 30, 1e-4);
    // With y flattened the factor is 1 / √2, neither the mean of the scales 1 and 0 nor the root
    // of the determinant. The neighbouring rows show that the move and the sign of the scale do
    // not count.
    EXPECT_NEAR(AffineTransform(1, 0, 0, 0, 0, 0).transformedLength(10), 7.0710678f, 1e-4);
    EXPECT_NEAR(AffineTransform(-2, 0, 0, -2, 0, 0).transformedLength(5), 10, 1e-4);
}

TEST(AffineTransform, PlatformConversionExchangesBAndC) {
    graphics::AffineTransform cg{1, 2, 3, 4, 5, 6};
    AffineTransform64 m64(cg);
    EXPECT_EQ(m64, AffineTransform64(1, 3, 2, 4, 5, 6));
    EXPECT_EQ(m64.cgTransform(), cg);
    AffineTransform m(graphics::AffineTransform{0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    EXPECT_EQ(m, AffineTransform(0.1f, 0.3f, 0.2f, 0.4f, 0.5f, 0.6f));
    graphics::AffineTransform back = m.cgTransform();
    // The platform type holds doubles, so going through the float form is lossy: what returns is
    // 0.2f widened, not 0.2.
    EXPECT_EQ(back.b, static_cast<double>(0.2f));
    EXPECT_EQ(back.c, static_cast<double>(0.3f));
    // A product converted equals the product of the converted factors.
    graphics::AffineTransform p{1, 2, -3, 0.5, 4, -1}, q{0.25, -1, 2, 3, -2, 5};
    graphics::Point pt{1.5, -2};
    AffineTransform64 mp(p), mq(q);
    graphics::Point viaPlatform = p.concatenating(q).apply(pt);  // p first, then q
    // The platform's concatenating applies its receiver first, while the engine's product applies
    // the right factor first, so the factors change places as well as b and c.
    Double2 viaEngine = (mq * mp) * Double2(pt);
    EXPECT_NEAR(viaPlatform.x, viaEngine.x, 1e-12);
    EXPECT_NEAR(viaPlatform.y, viaEngine.y, 1e-12);
    EXPECT_EQ(AffineTransform64(p.concatenating(q)), mq * mp);
}

TEST(AffineTransform, EqualityAndHashIgnoreZeroSign) {
    AffineTransform a{1, 0, -0.0f, 1, 0, 0}, b{1, -0.0f, 0, 1, -0.0f, 0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(AffineTransform64(1, -0.0, 0, 1, 0, 0).hash(), AffineTransform64::identity.hash());
    // A hash set needs equal keys to hash equally. If the hash told -0.0 from 0, a and b could
    // both be stored and the size could be 3.
    std::unordered_set<AffineTransform> set{a, b, AffineTransform{2, 0, 0, 2, 0, 0}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(AffineTransform, Json) {
    EXPECT_EQ(json::encode(AffineTransform::identity).dump(), "[1.0,0.0,0.0,1.0,0.0,0.0]");
    EXPECT_EQ(json::encode(AffineTransform64{1, 2, 3, 4, 0.1, 6}).dump(), "[1.0,2.0,3.0,4.0,0.1,6.0]");
    struct Case { const char* label; const char* text; AffineTransform expected; };
    // A short array is not an error: it yields the whole identity, without keeping the numbers
    // that were given.
    const Case cases[] = {
        {"six numbers", "[1,2,3,4,5,6]", {1, 2, 3, 4, 5, 6}},
        {"too few gives identity", "[1,2,3]", AffineTransform::identity},
        {"empty gives identity", "[]", AffineTransform::identity},
        {"extra elements ignored", "[1,2,3,4,5,6,7]", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto m = AffineTransform::fromJson(*json::parse(c.text));
        ASSERT_TRUE(m.ok()) << m.error().message;
        EXPECT_EQ(*m, c.expected);
        auto m64 = AffineTransform64::fromJson(*json::parse(c.text));
        ASSERT_TRUE(m64.ok());
        EXPECT_EQ(m64->tx, c.expected.tx);
    }
    // Surplus elements are ignored only if they are numbers: a seventh element of 7 passes above,
    // while a null in the same place fails the whole read.
    for (const char* bad : {"{\"a\":1}", "[1,2,\"3\",4,5,6]", "7", "[1,2,3,4,5,6,null]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(AffineTransform::fromJson(*json::parse(bad)).ok());
        EXPECT_FALSE(AffineTransform64::fromJson(*json::parse(bad)).ok());
    }
}

TEST(Transform, Identity) {
    Transform t;
    EXPECT_EQ(t, Transform::identity);
    EXPECT_EQ(t.scale, Float2(1, 1));
    EXPECT_EQ(t.position, Float2(0, 0));
    EXPECT_EQ(t.rotation, 0);
    EXPECT_FALSE(t.pivot.has_value());
    EXPECT_TRUE(t.autoUpdatePivot);
}

}  // namespace
}  // namespace pemlark
