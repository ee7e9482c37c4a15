/*
 * Checks transforms first as plain values, then as driven by keyframes. The plain tests fix the
 * order of operations in the matrix, how missing fields mix, read and write, and what a change or
 * a diff holds. The keyframe tests fill channels one at a time and evaluate them over a resting
 * transform. Position may be keyed as one path channel or as separate X and Y channels, and the
 * tests settle which one wins and what a conversion loses.
 */
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace pemlark::transform_test {
namespace {

// Here (a, c) is the image of the x axis and (b, d) that of the y axis, which the comparisons of
// single matrix entries rely on.
Float2 apply(const AffineTransform& m, Float2 p) { return {m.a * p.x + m.b * p.y + m.tx, m.c * p.x + m.d * p.y + m.ty}; }

TEST(Transform, Matrix) {
    EXPECT_EQ(Transform::identity.getAffineTransform(), AffineTransform(1, 0, 0, 1, 0, 0));
    Transform pivoted;
    pivoted.position = {10, 5};
    // With the pivot equal to the position, the pivot point must land on itself: subtracting the
    // pivot gives (0, 0), which rotation and scale leave alone.
    pivoted.pivot = Float2{10, 5};
    pivoted.rotation = 0.7f;
    pivoted.scale = {2, -3};
    const Float2 q = apply(pivoted.getAffineTransform(), {10, 5});
    EXPECT_NEAR(q.x, 10, 1e-5f);
    EXPECT_NEAR(q.y, 5, 1e-5f);
    Transform t;
    t.rotation = std::numbers::pi_v<float> / 2;
    t.scale = {2, 3};
    const AffineTransform m = t.getAffineTransform();
    // The unit vectors show that scale comes before rotation: (1, 0) becomes (2, 0) and the
    // quarter turn takes it to (0, 2). With rotation first it would end at (0, 3).
    const Float2 a = apply(m, {1, 0}), b = apply(m, {0, 1});
    EXPECT_NEAR(a.x, 0, 1e-6f);
    EXPECT_NEAR(a.y, 2, 1e-6f);
    EXPECT_NEAR(b.x, -3, 1e-6f);
    EXPECT_NEAR(b.y, 0, 1e-6f);
    // The matrix is translate(position) · rotate · scale · translate(-pivot).
    Transform c;
    c.position = {4, -2};
    c.rotation = 1.1f;
    c.scale = {0.5f, 2};
    c.pivot = Float2{3, 7};
    // Position and pivot only enter tx and ty, so the four linear entries can be compared without
    // them.
    const AffineTransform expected = AffineTransform::forRotation(1.1f, {0, 0}) * AffineTransform{0.5f, 0, 0, 2, 0, 0};
    const AffineTransform got = c.getAffineTransform();
    EXPECT_NEAR(got.a, expected.a, 1e-6f);
    EXPECT_NEAR(got.b, expected.b, 1e-6f);
    EXPECT_NEAR(got.c, expected.c, 1e-6f);
    EXPECT_NEAR(got.d, expected.d, 1e-6f);
}

TEST(Transform, EqualityMixAndStoredForm) {
    Transform a, b;
    b.pivot = Float2{10, 0};
    b.autoUpdatePivot = false;
    // Equality passes over the pivot and autoUpdatePivot, so a test that cares about them must
    // compare them separately, as the round trip below does.
    EXPECT_EQ(a, b);
    a.rotation = 6.2f;
    b.rotation = 0.1f;
    // Rotation mixes as a plain number, (6.2 + 0.1) / 2 = 3.15, not along the shorter way round.
    // The pivot missing from a counts as (0, 0), so halfway to (10, 0) is (5, 0).
    const Transform m = Transform::tween(a, b, 0.5f);
    EXPECT_FLOAT_EQ(m.rotation, 3.15f);
    EXPECT_EQ(m.pivot, (Float2{5, 0}));
    EXPECT_TRUE(m.autoUpdatePivot);

    EXPECT_EQ(Transform::identity.toJson().dump(), R"({"p":[0.0,0.0]})");
    Transform t;
    t.autoUpdatePivot = false;
    EXPECT_EQ(t.toJson().dump(), R"({"p":[0.0,0.0],"up":false})");
    struct Case {
        const char* text;
        bool ok;
    };
    // p is required, and a null pv reads as no pivot. A field of the wrong type or length fails
    // the whole read instead of falling back to its default.
    for (const Case& c : {Case{R"({"p":[1,2]})", true}, Case{R"({"p":[1,2],"pv":null})", true}, Case{"{}", false},
                          Case{R"({"p":[1,2],"r":"x"})", false}, Case{R"({"p":[1,2],"s":[1]})", false},
                          Case{R"({"p":[1,2],"up":0})", false}}) {
        SCOPED_TRACE(c.text);
        auto r = Transform::fromJson(*json::parse(c.text));
        EXPECT_EQ(r.ok(), c.ok);
        if (r) {
            EXPECT_EQ(r->rotation, 0);
            EXPECT_EQ(r->scale, (Float2{1, 1}));
            EXPECT_EQ(r->pivot, std::nullopt);
            EXPECT_TRUE(r->autoUpdatePivot);
        }
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-10, 10);
    for (int i = 0; i < 100; ++i) {
        Transform r;
        r.position = {u(rng), u(rng)};
        // About one draw in three keeps the default, so the round trip also covers records with
        // fields left out.
        r.rotation = rng() % 3 ? u(rng) : 0;
        r.scale = rng() % 3 ? Float2{u(rng), u(rng)} : Float2{1, 1};
        if (rng() % 2) r.pivot = Float2{u(rng), u(rng)};
        r.autoUpdatePivot = rng() % 2;
        auto back = Transform::fromJson(*json::parse(r.toJson().dump()));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, r);
        EXPECT_EQ(back->pivot, r.pivot);
        EXPECT_EQ(back->autoUpdatePivot, r.autoUpdatePivot);
        if (i < 10) writeRecordForCheck("transform", r.toJson());
    }
}

TEST(Transform, ChangeAndDiff) {
    Transform old, now;
    EXPECT_EQ(now.getChange(old), TransformChange{});
    now.position.y = 3;
    TransformChange c = now.getChange(old);
    // Moving y alone fills both single axes, so newPositionX holds the unchanged 0. Scale is
    // reported by axis: the later change to scale.y leaves newScaleX empty.
    EXPECT_EQ(c.newPosition, (Float2{0, 3}));
    EXPECT_EQ(c.newPositionX, 0);
    EXPECT_EQ(c.newPositionY, 3);
    EXPECT_FALSE(c.newRotation || c.newScaleX || c.newScaleY || c.newPivot || c.newPositionInOutControls);
    now.scale.y = 2;
    now.pivot = Float2{1, 1};
    now.rotation = std::nanf("");
    old.rotation = std::nanf("");
    c = now.getChange(old);
    EXPECT_TRUE(c.newRotation.has_value());  // NaN differs from NaN
    EXPECT_FALSE(c.newScaleX);
    EXPECT_EQ(c.newScaleY, 2);
    EXPECT_EQ(c.newPivot, (Float2{1, 1}));
    const Transform applied = Transform{}.applying(c);
    EXPECT_EQ(applied.position, (Float2{0, 3}));
    EXPECT_EQ(applied.scale, (Float2{1, 2}));
    EXPECT_EQ(applied.pivot, (Float2{1, 1}));

    Transform p;
    p.scale = {0, 2};
    p.position = {1, 1};
    Transform q;
    q.scale = {3, 3};
    q.position = {4, -1};
    q.rotation = 0.5f;
    // Position and rotation diffs are subtractions, 4 - 1 = 3, but scale diffs are ratios, 3 / 2 =
    // 1.5. An old scale of 0 gives 0 instead of a division by zero.
    const TransformDiff d = q.getDiff(p);
    EXPECT_EQ(d.dScaleX, 0);
    EXPECT_EQ(d.dScaleY, 1.5f);
    EXPECT_EQ(d.dPositionX, 3);
    EXPECT_EQ(d.dPositionY, -2);
    EXPECT_EQ(d.dRotation, 0.5f);
}

// Builds a float channel with one linear curve for each value. Braced elements are evaluated from
// left to right, so values.size() is read before values is moved from; keep that order.
KeyframeChannelData floats(std::vector<int64_t> frames, std::vector<float> values) {
    return {std::move(frames), std::vector<EasingCurve>(values.size(), EasingCurve::linear()),
            KeyframeValues{std::move(values)}};
}

TEST(TransformKeyframes, Evaluation) {
    Transform rest;
    rest.position = {1, 2};
    rest.rotation = 0.25f;
    rest.pivot = Float2{5, 5};
    EXPECT_EQ(getTweened(rest, std::nullopt, 3).position, rest.position);
    KeyframeData k;
    // X goes from 0 to 100 over ten frames, so frame 5 gives 50, while y has no channel and keeps
    // the resting 2. The single rotation key still holds at frame 5.
    k.set(TransformChannels::X(), floats({0, 10}, {0, 100}));
    k.set(TransformChannels::ROTATION(), floats({0}, {2}));
    k.set(TransformChannels::SCALE(), floats({0}, {9}));  // never read
    k.set(TransformChannels::POSITION(), KeyframeChannelData{{}, {}, KeyframeValues::empty(KeyframeValueType::position)});
    Transform t = getTweened(rest, k, 5);
    EXPECT_EQ(t.position, (Float2{50, 2}));
    EXPECT_EQ(t.rotation, 2);
    EXPECT_EQ(t.scale, (Float2{1, 1}));
    EXPECT_EQ(t.pivot, rest.pivot);
    // Once the position channel has a key it wins over X. While it was empty, X was used.
    k.set(TransformChannels::POSITION(),
          KeyframeChannelData{{4}, {EasingCurve::linear()}, KeyframeValues{std::vector<PathControlPoint>{{{7, 8}, {}, {}}}}});
    for (int64_t f : {0, 5, 20}) EXPECT_EQ(getTweened(rest, k, f).position, (Float2{7, 8}));
    // A transform channel of an unexpected type counts as absent.
    k.set(TransformChannels::SX(), KeyframeChannelData{{0}, {EasingCurve::linear()}, KeyframeValues{std::vector<int64_t>{3}}});
    EXPECT_EQ(getTweened(rest, k, 0).scale.x, 1);
}

TEST(TransformKeyframes, ChannelQueries) {
    EXPECT_EQ(TransformChannels::nameKey(TransformChannels::SY()), "property.scale_y");
    EXPECT_EQ(TransformChannels::nameKey(KeyframeChannel::indexChannel("pos", 0)), std::nullopt);
    EXPECT_EQ(TransformChannels::nameKey(KeyframeChannel::channel("op")), std::nullopt);
    EXPECT_TRUE(TransformChannels::getName(TransformChannels::POSITION()).has_value());
    const auto group = TransformChannels::getChannelsInGroup(TransformChannels::SCALE());
    ASSERT_TRUE(group);
    EXPECT_EQ((*group)[0], TransformChannels::SX());
    EXPECT_EQ((*group)[1], TransformChannels::SY());
    EXPECT_FALSE(TransformChannels::getChannelsInGroup(TransformChannels::SX()));
    EXPECT_TRUE(TransformChannels::isAnyRealTransformChannel(TransformChannels::ROTATION()));
    EXPECT_FALSE(TransformChannels::isAnyRealTransformChannel(TransformChannels::SCALE()));
    EXPECT_FALSE(TransformChannels::isAnyRealTransformChannel(KeyframeChannel::indexChannel("x", 1)));

    std::optional<KeyframeData> k;
    EXPECT_FALSE(TransformChannels::hasTransformKeyframes(k));
    EXPECT_EQ(TransformChannels::findFrameOfLastKeyframe(k), std::nullopt);
    k = KeyframeData{};
    k->set(KeyframeChannel::channel("op"), floats({50}, {1}));
    // A key on SY is enough to have transform keyframes, yet a last key at frame -5 is reported as
    // no frame. The key at 50 is on a channel outside the transform, so the later answer is 12.
    k->set(TransformChannels::SY(), floats({-5}, {1}));
    EXPECT_TRUE(TransformChannels::hasTransformKeyframes(k));
    EXPECT_EQ(TransformChannels::findFrameOfLastKeyframe(k), std::nullopt);
    k->set(TransformChannels::X(), floats({2, 12}, {1, 2}));
    EXPECT_EQ(TransformChannels::findFrameOfLastKeyframe(k), 12);

    std::optional<KeyframeData> to;
    TransformChannels::copyTransformKeyframes(std::nullopt, to);
    EXPECT_FALSE(to);
    TransformChannels::copyTransformKeyframes(k, to);
    ASSERT_TRUE(to);
    EXPECT_EQ(to->data.size(), 2u);
    EXPECT_EQ(*to->get(TransformChannels::X()), *k->get(TransformChannels::X()));
}

TEST(TransformKeyframes, SplitJoinAndOffset) {
    const KeyframeData fromNothing = splitPositionIntoXY(std::nullopt);
    ASSERT_TRUE(fromNothing.get(TransformChannels::X()));
    EXPECT_EQ(fromNothing.get(TransformChannels::X())->count(), 0);
    EXPECT_EQ(fromNothing.get(TransformChannels::Y())->valueType(), KeyframeValueType::float_);
    EXPECT_TRUE(canReplaceXAndYChannelsWithPosition(fromNothing));

    KeyframeData k;
    const EasingCurve hold = EasingCurve::hold();
    k.set(TransformChannels::POSITION(),
          KeyframeChannelData{{0, 10}, {hold, EasingCurve::linear()},
                              KeyframeValues{std::vector<PathControlPoint>{{{1, 2}, {3, 3}, {4, 4}}, {{5, 6}, {1, 1}, {0, 0}}}}});
    // The split drops the position channel, and the float channels have no room for control
    // offsets. The second point therefore comes back from the join with zero controls where it had
    // (1, 1).
    KeyframeData split = splitPositionIntoXY(k);
    EXPECT_EQ(split.get(TransformChannels::POSITION()), nullptr);
    EXPECT_EQ(*split.get(TransformChannels::X())->floatValues(),
              (std::vector<float>{1, 5}));
    EXPECT_EQ(*split.get(TransformChannels::Y())->floatValues(), (std::vector<float>{2, 6}));
    EXPECT_EQ(split.get(TransformChannels::Y())->easingCurves[0], hold);
    const auto joined = joinXYIntoPosition(split);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->get(TransformChannels::X()), nullptr);
    const auto* points = joined->get(TransformChannels::POSITION())->values.as<PathControlPoint>();
    ASSERT_TRUE(points);
    EXPECT_EQ((*points)[1], (PathControlPoint{{5, 6}, {0, 0}, {0, 0}}));

    // X and Y can be joined only if their frames and easing curves agree; one moved frame or one
    // different curve yields nothing.
    KeyframeData uneven = split;
    uneven.get(TransformChannels::Y())->localFrames[1] = 11;
    EXPECT_FALSE(joinXYIntoPosition(uneven));
    KeyframeData otherEasing = split;
    otherEasing.get(TransformChannels::Y())->easingCurves[0] = EasingCurve::linear();
    EXPECT_FALSE(joinXYIntoPosition(otherEasing));
    EXPECT_FALSE(joinXYIntoPosition(std::nullopt));

    KeyframeData both = k;
    // When a position channel exists the offset goes to it alone, so (1, 2) becomes (11, 22) and X
    // keeps 100. The controls are relative to the point and stay as they are.
    both.set(TransformChannels::X(), floats({0}, {100}));
    applyOffsetToPositionKeyframes(both, {10, 20});
    EXPECT_EQ(both.get(TransformChannels::POSITION())->values.as<PathControlPoint>()->at(0).position, (Float2{11, 22}));
    EXPECT_EQ(both.get(TransformChannels::POSITION())->values.as<PathControlPoint>()->at(0).inControl, (Float2{3, 3}));
    EXPECT_EQ(both.get(TransformChannels::X())->floatValues()->at(0), 100);
    // Without a position channel X and Y are shifted instead. This changes split in place, so it
    // must follow the checks that use it.
    applyOffsetToPositionKeyframes(split, {1, -1});
    EXPECT_EQ(*split.get(TransformChannels::X())->floatValues(), (std::vector<float>{2, 6}));
    EXPECT_EQ(*split.get(TransformChannels::Y())->floatValues(), (std::vector<float>{1, 5}));
}

}  // namespace
}  // namespace pemlark::transform_test
