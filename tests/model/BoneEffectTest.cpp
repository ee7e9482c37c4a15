// The bone effect: its pose channels as property references, and the rig posed at a frame from
// its bind poses and keyframes, robust against parent links that break the bone order.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include "tests/testkit/AffineTestSupport.hpp"
#include "tests/testkit/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace pemlark::bone_effect_test {
namespace {

using KC = KeyframeChannel;
using V = KeyframeSingleValue;
using test::g;

// A quarter turn in radians, which takes the direction (1, 0) to (0, 1).
constexpr float HALF_PI = std::numbers::pi_v<float> / 2;

// Makes a bone whose position is relative to its parent: x counts in lengths of the parent, y in
// plain units, both turned with the parent. With a parent of length 4, (0.5, 2) lies 2 along it
// and 2 across. The default parent of -1 makes a root, whose position is taken as it stands.
Bone rigBone(Float2 position, float rotation, float length, int64_t parent = -1) {
    Bone bone;
    bone.parentIndex = parent;
    bone.bindPose = {position, rotation, length};
    return bone;
}

// Linear keyframes of one float channel.
void keyBoneChannel(BoneEffect& effect, const KC& channel, std::initializer_list<std::pair<int64_t, float>> keys) {
    // Created once and then kept, so that keying a second channel does not drop the first.
    if (!effect.keyframes) effect.keyframes = KeyframeData{};
    KeyframeChannelData data;
    for (const auto& [frame, value] : keys) data.insertKeyframe(frame, EasingCurve::linear(), V{value}, data.count());
    effect.keyframes->set(channel, std::move(data));
}

// Rotations are compared as plain numbers, so a pose that is off by a full turn fails even though
// it would look the same.
void expectPoseNear(const BonePose& actual, const BonePose& expected) {
    EXPECT_NEAR(actual.position.x, expected.position.x, 1e-4f);
    EXPECT_NEAR(actual.position.y, expected.position.y, 1e-4f);
    EXPECT_NEAR(actual.rotation, expected.rotation, 1e-5f);
    EXPECT_NEAR(actual.scale, expected.scale, 1e-5f);
}

using test::expectIdentityNear;

// Starts from empty render data, so nothing carries over between calls. With animated false the
// keyframes are ignored and the result is the bind pose.
BoneEffect::RenderData posed(const BoneEffect& effect, const AnimationClip& clip, int64_t frame, bool animated) {
    BoneEffect::RenderData d;
    effect.calculateRenderData(d, clip, frame, animated);
    return d;
}

// A pose channel has two sides: getValue and setValue work on the bone's bind pose in the effect,
// the render data calls on the current pose. The effect and the render data are shared by the
// cases, which works because each case writes a different field.
TEST(BoneEffect, PoseChannelsReferTheBindPoseAndTheCurrentPose) {
    BoneEffect effect(g("rig"));
    effect.bones = {rigBone({1, 2}, 0.5f, 3), rigBone({4, 5}, 0.25f, 6, 0)};
    BoneEffect::RenderData d;
    // Filled by hand with values unlike the bind poses, so that a reference reading the wrong side
    // is noticed.
    d.currentPose = {{{10, 20}, 1.5f, 30}, {{40, 50}, 2.5f, 60}};
    struct Case {
        const char* name;
        KC channel;
        float stored;
        float evaluated;
    };
    const Case cases[] = {
        {"x of bone 0", KC::indexChannel("bx", 0), 1, 10},    {"y of bone 0", KC::indexChannel("by", 0), 2, 20},
        {"rotation of bone 1", KC::indexChannel("brot", 1), 0.25f, 2.5f},
        {"length of bone 1", KC::indexChannel("bs", 1), 6, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast to the typed reference gives access to the calls that take the effect and its
        // render data directly; it is null if the channel has another kind of reference.
        const auto ref = std::dynamic_pointer_cast<const KeyframePropertyFloatRef<BoneEffect>>(
            effect.getKeyframePropertyRef(c.channel));
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->getValueType(), KeyframeValueType::float_);
        EXPECT_EQ(ref->getValue(effect), V{c.stored});
        EXPECT_EQ(ref->getRenderDataValue(d), V{c.evaluated});
        ref->setValue(effect, V{-7.0f});  // no limits
        EXPECT_EQ(ref->getValue(effect), V{-7.0f});
        ref->setRenderDataValue(d, V{-8.0f});
        EXPECT_EQ(ref->getRenderDataValue(d), V{-8.0f});
    }
    // The writes from the cases add up: bone 0 lost its x and y, bone 1 its rotation and length.
    // The fields that kept their values show that a channel writes just its own component.
    EXPECT_EQ(effect.bones[0].bindPose, (BonePose{{-7, -7}, 0.5f, 3}));
    EXPECT_EQ(effect.bones[1].bindPose, (BonePose{{4, 5}, -7, -7}));
    EXPECT_EQ(d.currentPose[0], (BonePose{{-8, -8}, 1.5f, 30}));

    // A reference needs a known component name with exactly one index; these channels miss one of
    // the two conditions.
    const struct {
        const char* name;
        KC channel;
    } none[] = {
        {"the position group", KC::indexChannel("bpos", 0)},
        {"a plain channel", KC::channel("bx")},
        {"a two-index channel", KC::indexChannel2("by", 0, 0)},
        {"another name", KC::indexChannel("cx", 0)},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(effect.getKeyframePropertyRef(c.channel));
    }
    // An index outside the bones still has a reference, which reads 0 and writes nothing.
    for (const KC& outside : {KC::indexChannel("bx", 2), KC::indexChannel("brot", -1)}) {
        const auto ref = effect.getKeyframePropertyRef(outside);
        ASSERT_TRUE(ref);
        // With two bones, 2 is the first index past the end and -1 lies before the start. The copy
        // is taken before the write, to show that no bone changed.
        const std::vector<Bone> before = effect.bones;
        EXPECT_EQ(ref->getValue(effect), V{0.0f});
        ref->setValue(effect, V{5.0f});
        EXPECT_EQ(effect.bones, before);
    }
}

// The reference has to find its bone by index at each use. A kept pointer into the vector would
// dangle once the bone is removed.
TEST(BoneEffect, AReferenceOutlivingItsBoneReadsZeroAndWritesNothing) {
    BoneEffect effect(g("rig"));
    effect.bones = {rigBone({0, 0}, 0, 1), rigBone({1, 2}, 0, 1)};
    const auto ref = effect.getKeyframePropertyRef(KC::indexChannel("by", 1));
    ASSERT_TRUE(ref);
    effect.bones.pop_back();
    EXPECT_EQ(ref->getValue(effect), V{0.0f});
    ref->setValue(effect, V{5.0f});
    EXPECT_EQ(effect.bones.size(), 1u);
    EXPECT_EQ(effect.bones[0].bindPose, (BonePose{{0, 0}, 0, 1}));

    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    ref->setRenderDataValue(set, effect.id(), V{5.0f});  // an empty current pose
    // Zero rather than the 5 just written, so the write was dropped and did not grow the pose
    // list.
    EXPECT_EQ(ref->getRenderDataValue(set, effect.id()), V{0.0f});
}

// Checks the whole output for a posed rig without animation, then reuses the same render data for
// smaller rigs to show that its lists are resized each time.
TEST(BoneEffect, AChainIsPosedInItsParentsFrames) {
    AnimationClip clip(g("clip"));
    BoneEffect effect(g("rig"));
    effect.inOutControlSkinningMode = InOutPathControlSkinningMode::localized;
    // The second bone starts at the first one's tip; the third sits half along the second and
    // two units to its left.
    effect.bones = {rigBone({10, 0}, HALF_PI, 4), rigBone({1, 0}, 0, 2, 0), rigBone({0.5f, 2}, 0.3f, 1, 1)};
    BoneEffect::RenderData d;
    // The caller's transform, with a scale of 2 and an offset of 5. The poses expected below
    // contain neither, so the calculation must not apply it to them.
    d.skinningData.skinningToWorld = {2, 0, 0, 2, 5, 5};
    d.skinningData.worldToSkinning = d.skinningData.skinningToWorld.inverted();
    d.currentPose = {{}, {}, {}, {}, {}};  // left from an earlier rig
    effect.calculateRenderData(d, clip, 1, false);

    // Bone 0 points up from (10, 0) with length 4, so its tip is (10, 4), where bone 1 starts.
    // Half of bone 1's length of 2 leads up to (10, 5), and two units to the left of that is (8,
    // 5). Rotations add up along the chain, which gives the last bone a quarter turn plus 0.3.
    const BonePose expected[] = {{{10, 0}, HALF_PI, 4}, {{10, 4}, HALF_PI, 2}, {{8, 5}, HALF_PI + 0.3f, 1}};
    ASSERT_EQ(d.currentPose.size(), 3u);
    ASSERT_EQ(d.boneToSkinningTransforms.size(), 3u);
    ASSERT_EQ(d.skinningData.bindPose.size(), 3u);
    ASSERT_EQ(d.skinningData.skinningMatrices.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectPoseNear(d.currentPose[i], expected[i]);
        // The bind pose in skinning space is the unanimated pose; the bone's other fields stay.
        expectPoseNear(d.skinningData.bindPose[i].bindPose, expected[i]);
        EXPECT_EQ(d.skinningData.bindPose[i].parentIndex, effect.bones[i].parentIndex);
        const AffineTransform& frame = d.boneToSkinningTransforms[i];
        EXPECT_NEAR(frame.tx, expected[i].position.x, 1e-4f);
        EXPECT_NEAR(frame.ty, expected[i].position.y, 1e-4f);
        // Bone-local (1, 0) is the tip: position + length along the rotation.
        const Float2 tip = frame * Float2{1, 0};
        EXPECT_NEAR(tip.x, expected[i].position.x + expected[i].scale * std::cos(expected[i].rotation), 1e-4f);
        EXPECT_NEAR(tip.y, expected[i].position.y + expected[i].scale * std::sin(expected[i].rotation), 1e-4f);
        // Without animation the current pose equals the bind pose, so skinning moves nothing.
        expectIdentityNear(d.skinningData.skinningMatrices[i]);
    }
    // The largest of the lengths 4, 2 and 1.
    EXPECT_EQ(d.skinningData.longestBindPoseBoneScale, 4);
    EXPECT_EQ(d.skinningData.inOutControlSkinningMode, InOutPathControlSkinningMode::localized);
    EXPECT_EQ(d.skinningData.skinningToWorld, (AffineTransform{2, 0, 0, 2, 5, 5})) << "the skinning spaces are the clip update's";

    // Unrotated parent of length 4: (0.5, 2) is two along it and two across.
    effect.bones = {rigBone({3, 3}, 0, 4), rigBone({0.5f, 2}, 0, 1, 0)};
    effect.calculateRenderData(d, clip, 1, false);
    // The render data held three bones before, so the lists have to shrink as well.
    ASSERT_EQ(d.currentPose.size(), 2u);
    expectPoseNear(d.currentPose[1], {{5, 5}, 0, 1});

    // An empty rig empties the lists and resets the longest length to 0 instead of keeping the
    // earlier value.
    effect.bones.clear();
    effect.calculateRenderData(d, clip, 1, false);
    EXPECT_TRUE(d.currentPose.empty());
    EXPECT_TRUE(d.skinningData.skinningMatrices.empty());
    EXPECT_EQ(d.skinningData.longestBindPoseBoneScale, 0);
}

TEST(BoneEffect, IndependentRotationIgnoresTheParentsTurn) {
    AnimationClip clip(g("clip"));
    BoneEffect effect(g("rig"));
    effect.bones = {rigBone({0, 0}, HALF_PI, 2), rigBone({1, 0}, 0.25f, 1, 0)};
    // Without this flag the child's rotation would be a quarter turn plus 0.25, about 1.82.
    effect.bones[1].constraints.independentRotation = true;
    const BoneEffect::RenderData d = posed(effect, clip, 1, false);
    ASSERT_EQ(d.currentPose.size(), 2u);
    // Still placed at the parent's tip, turned by its own rotation only.
    expectPoseNear(d.currentPose[1], {{0, 2}, 0.25f, 1});
}

// Bone 0 turns a quarter over frames 0 to 10 while bone 1 grows from 5 to 7. The child has no
// position keys, so any movement of it comes from its parent, which has to be posed first.
TEST(BoneEffect, AnimationTweensThePoseChannelsAndMovesTheChildren) {
    AnimationClip clip(g("clip"));
    BoneEffect effect(g("rig"));
    effect.bones = {rigBone({0, 0}, 0, 10), rigBone({1, 0}, 0, 5, 0)};
    keyBoneChannel(effect, BoneEffect::Channels::ROT(0), {{0, 0}, {10, HALF_PI}});
    keyBoneChannel(effect, BoneEffect::Channels::SCALE(1), {{0, 5}, {10, 7}});
    keyBoneChannel(effect, BoneEffect::Channels::POSX(5), {{0, 100}});  // no such bone

    // Frame 10 has keyed values, but with animated false the rig stays at rest: the child sits one
    // parent length of 10 along x.
    const BoneEffect::RenderData rest = posed(effect, clip, 10, false);
    ASSERT_EQ(rest.currentPose.size(), 2u);
    expectPoseNear(rest.currentPose[1], {{10, 0}, 0, 5});

    const BoneEffect::RenderData end = posed(effect, clip, 10, true);
    ASSERT_EQ(end.currentPose.size(), 2u);
    expectPoseNear(end.currentPose[0], {{0, 0}, HALF_PI, 10});
    expectPoseNear(end.currentPose[1], {{0, 10}, HALF_PI, 7});
    // The bind pose keeps the unkeyed values, with length 5 and not 7, because the skinning
    // matrices measure the movement from it.
    expectPoseNear(end.skinningData.bindPose[1].bindPose, {{10, 0}, 0, 5});
    EXPECT_EQ(end.skinningData.longestBindPoseBoneScale, 10);
    // A point of the bind pose on the child's tip goes to the posed child's tip.
    const Float2 tip = end.skinningData.skinningMatrices[1] * Float2{15, 0};
    EXPECT_NEAR(tip.x, 0, 1e-4f);
    EXPECT_NEAR(tip.y, 17, 1e-4f);

    // Halfway the root has turned an eighth, so the child starts at about (7.07, 7.07), with
    // length 6 between 5 and 7.
    const BoneEffect::RenderData half = posed(effect, clip, 5, true);
    expectPoseNear(half.currentPose[0], {{0, 0}, HALF_PI / 2, 10});
    expectPoseNear(half.currentPose[1], {{10 * std::cos(HALF_PI / 2), 10 * std::sin(HALF_PI / 2)}, HALF_PI / 2, 6});
}

// Bones are posed in list order, so a parent counts only if its index is at least 0 and below the
// bone's own. Other links are treated as no parent, which also keeps a cycle from looping.
TEST(BoneEffect, ParentLinksOutOfOrderMakeRoots) {
    AnimationClip clip(g("clip"));
    BoneEffect effect(g("rig"));
    struct Case {
        const char* name;
        int64_t parent;  // of bone 1; bone 0 sits at (100, 0) of length 10
        bool root;
    };
    const Case cases[] = {
        {"no parent", -1, true},          {"far negative", -7, true},     {"past the bones", 5, true},
        {"itself", 1, true},              {"a later bone", 2, true},      {"an earlier bone", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third bone is there so that index 2 exists: that case fails on the order, not on the
        // range.
        effect.bones = {rigBone({100, 0}, 0, 10), rigBone({1, 0}, 0, 1, c.parent), rigBone({1, 0}, 0, 1, 1)};
        const BoneEffect::RenderData d = posed(effect, clip, 1, true);
        ASSERT_EQ(d.currentPose.size(), 3u);
        // As a root the bone stays at its own (1, 0). Under bone 0 the x of 1 means one length of
        // 10 from 100, which gives 110.
        expectPoseNear(d.currentPose[1], c.root ? BonePose{{1, 0}, 0, 1} : BonePose{{110, 0}, 0, 1});
    }
    // A cycle through two bones ends at the one whose parent comes after it.
    effect.bones = {rigBone({10, 0}, 0, 1, 1), rigBone({2, 0}, 0, 3, 0)};
    // Bone 0 names the later bone 1 and becomes a root at (10, 0) with length 1. Bone 1 may keep
    // its parent, so its x of 2 means two lengths of 1, which gives 12.
    const BoneEffect::RenderData d = posed(effect, clip, 1, false);
    ASSERT_EQ(d.currentPose.size(), 2u);
    expectPoseNear(d.currentPose[0], {{10, 0}, 0, 1});
    expectPoseNear(d.currentPose[1], {{12, 0}, 0, 3});
}

}  // namespace
}  // namespace pemlark::bone_effect_test
