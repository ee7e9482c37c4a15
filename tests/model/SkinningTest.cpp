/*
 * Checks which bones of a rig may deform a layer, and how those bones then move points. The first
 * tests build a small clip and ask for a layer's bind set, which holds one flag per bone index.
 * The later ones pose a rig by hand, one matrix per bone, and compare skinned points and blended
 * matrices with values worked out on paper. An absent bind set lets every bone count, while a
 * present but empty one lets none.
 */
#include "engine/model/renderdata/SkinningData.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "tests/testkit/ModelTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::skinning_test {
namespace {

using test::addLayer;
using test::g;

// The default pose sits at the origin, unrotated, with scale 100. An empty bound set makes a bone
// that belongs to no layer in particular.
Bone skinningBone(std::unordered_set<GUID> bound, BonePose pose = {{0, 0}, 0, 100}) {
    Bone bone;
    bone.bindPose = pose;
    bone.boundLayers = std::move(bound);
    return bone;
}

// Lists the set flags in ascending order so that a failure prints readable indices. The set is
// dereferenced unchecked, so callers assert that it exists first.
std::vector<int64_t> boundIndices(const std::optional<BoneIndexBindSet>& set, int64_t count) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < count; ++i)
        if (set->boundBones.get(i)) out.push_back(i);
    return out;
}

// Group G holds animation layer A, whose drawing D holds pixel layer P with effect E; L stands
// alone.
TEST(BoneIndexBindSet, BonesOfTheLayerOrItsAncestors) {
    AnimationClip clip(g("clip"));
    addLayer<GroupLayer>(clip, "G");
    addLayer<StandardAnimationLayer>(clip, "A")->parentGroupId = g("G");
    clip.drawings.add(std::make_shared<AnimationDrawing>(g("D"), g("A"), 1, 3));
    // P has no parent group of its own. Its way up to G runs through drawing D to layer A, and
    // from there through A's parent group.
    addLayer<PixelLayer>(clip, "P")->drawingId = g("D");
    addLayer<SpinEffect>(clip, "E")->effectTargetId = g("P");
    addLayer<PixelLayer>(clip, "L");

    // Bones that are all unbound restrict nothing, so there is no set at all. A layer the clip
    // does not hold gives none either, even when a bone names it.
    EXPECT_EQ(BoneIndexBindSet::forLayer(g("P"), {skinningBone({}), skinningBone({})}, clip), std::nullopt);
    EXPECT_EQ(BoneIndexBindSet::forLayer(g("gone"), {skinningBone({g("gone")})}, clip), std::nullopt);
    struct Case {
        const char* label;
        const char* layer;
        std::vector<Bone> bones;
        std::vector<int64_t> expected;
    };
    // A bone bound to the layer or to something above it wins. If there is none, the unbound bones
    // are taken, and if those are missing too the set exists but is empty, which keeps the layer
    // undeformed by bones bound elsewhere.
    const Case cases[] = {
        {"bound itself", "P", {skinningBone({g("P")}), skinningBone({g("L")})}, {0}},
        {"through its group", "P", {skinningBone({g("L")}), skinningBone({g("G")})}, {1}},
        {"through its animation layer", "P", {skinningBone({g("A")}), skinningBone({})}, {0}},
        {"an effect through its target", "E", {skinningBone({g("L")}), skinningBone({g("P")})}, {1}},
        {"unbound bones deform the rest", "L", {skinningBone({g("P")}), skinningBone({})}, {1}},
        {"every bone bound elsewhere", "L", {skinningBone({g("P")}), skinningBone({g("G")})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<BoneIndexBindSet> set = BoneIndexBindSet::forLayer(g(c.layer), c.bones, clip);
        ASSERT_TRUE(set);
        EXPECT_EQ(boundIndices(set, int64_t(c.bones.size())), c.expected);
    }
}

TEST(BoneIndexBindSet, AncestorCyclesEnd) {
    AnimationClip clip(g("clip"));
    addLayer<GroupLayer>(clip, "G")->parentGroupId = g("H");
    addLayer<GroupLayer>(clip, "H")->parentGroupId = g("G");
    // The bone is bound to X, which is not on the way up from G, so the walk has to go round G and
    // H and still end with an empty set.
    const std::optional<BoneIndexBindSet> set = BoneIndexBindSet::forLayer(g("G"), {skinningBone({g("X")})}, clip);
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->boundBones.anyIndexIsSet());
}

SkinningData skinningRig(std::vector<Bone> bones, std::vector<AffineTransform> matrices) {
    SkinningData rig;
    rig.bindPose = std::move(bones);
    rig.skinningMatrices = std::move(matrices);
    // Equals the scale of the poses used here. It is set by hand because the rig is filled
    // directly, and the bone axes are left empty until a test asks for them.
    rig.longestBindPoseBoneScale = 100;
    return rig;
}

TEST(SkinningData, PointsFollowTheirBonesByWeight) {
    const AffineTransform moveRight{1, 0, 0, 1, 10, 0};
    const AffineTransform moveDown{1, 0, 0, 1, 0, 10};
    // One bone along the x axis moving by (10, 0), one far away at y = 1000 moving by (0, 10).
    const SkinningData rig = skinningRig({skinningBone({}), skinningBone({}, {{0, 1000}, 0, 100})}, {moveRight, moveDown});
    const std::optional<Float2> onBone = rig.skinPoint({50, 0}, std::nullopt);
    ASSERT_TRUE(onBone);
    EXPECT_NEAR(onBone->x, 60, 1e-3);
    EXPECT_NEAR(onBone->y, 0, 1e-3);
    const std::optional<Float2> nearFar = rig.skinPoint({50, 1000}, std::nullopt);
    ASSERT_TRUE(nearFar);
    EXPECT_NEAR(nearFar->x, 50, 1e-3);
    EXPECT_NEAR(nearFar->y, 1010, 1e-3);
    // Halfway between the two, each moves it by half.
    const std::optional<Float2> between = rig.skinPoint({50, 500}, std::nullopt);
    ASSERT_TRUE(between);
    EXPECT_NEAR(between->x, 55, 1e-3);
    EXPECT_NEAR(between->y, 505, 1e-3);

    // Only the bound bones count; without any weight there is no result.
    BoneIndexBindSet second{DynamicIndexOptionSet(2)};
    // Index 1 is the far bone. Although the point lies on the first one, it moves down the full
    // 10, since weights are shared out among the allowed bones only.
    second.boundBones.set(1, true);
    const std::optional<Float2> bySecond = rig.skinPoint({50, 0}, second);
    ASSERT_TRUE(bySecond);
    EXPECT_NEAR(bySecond->y, 10, 1e-3);
    // A set with no flag on is not the same as no set: here no bone is left to give a weight.
    EXPECT_EQ(rig.skinPoint({50, 0}, BoneIndexBindSet{DynamicIndexOptionSet(2)}), std::nullopt);
    SkinningData weightless = rig;
    for (Bone& bone : weightless.bindPose) bone.strength = 0;
    EXPECT_EQ(weightless.skinPoint({50, 0}, std::nullopt), std::nullopt);
    // The bones' axes worked out once give the same points.
    SkinningData withAxes = rig;
    withAxes.updateBoneAxes();
    ASSERT_EQ(withAxes.boneAxes.size(), 2u);
    // The comparison is exact, without a tolerance, so the stored axes have to lead to the same
    // arithmetic as those worked out on the fly.
    for (const Float2 p : {Float2{50, 0}, Float2{50, 1000}, Float2{50, 500}, Float2{-70, 300}})
        EXPECT_EQ(withAxes.skinPoint(p, std::nullopt), rig.skinPoint(p, std::nullopt));
    // A bone without a skinning matrix takes no part.
    SkinningData unposed = rig;
    unposed.skinningMatrices.resize(1);
    const std::optional<Float2> firstOnly = unposed.skinPoint({50, 500}, std::nullopt);
    ASSERT_TRUE(firstOnly);
    // The point is halfway between the bones, yet it moves by the whole 10 and not by 5, because
    // the one bone left carries all the weight.
    EXPECT_NEAR(firstOnly->x, 60, 1e-3);
}

TEST(SkinningData, TheBlendedMatrixIsTheWeightedMeanOfTheBonesMatrices) {
    const AffineTransform quarterTurn{0, -1, 1, 0, 0, 0};
    const AffineTransform moveDown{1, 0, 0, 1, 0, 10};
    const SkinningData rig =
        skinningRig({skinningBone({}), skinningBone({}, {{0, 1000}, 0, 100})}, {quarterTurn, moveDown});
    // Halfway between the bones each matrix counts half.
    const AffineTransform between = rig.skinningMatrix({50, 500}, std::nullopt);
    // Entry by entry the mean of the two matrices: a is (0 + 1) / 2, b is (-1 + 0) / 2, and ty is
    // (0 + 10) / 2 = 5.
    const float expected[] = {0.5f, -0.5f, 0.5f, 0.5f, 0, 5};
    const float actual[] = {between.a, between.b, between.c, between.d, between.tx, between.ty};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << i;
    // Applied to the point it gives the skinned point.
    for (const Float2 p : {Float2{50, 0}, Float2{50, 500}, Float2{-300, 700}}) {
        const Float2 skinned = *rig.skinPoint(p, std::nullopt);
        // Blending the matrices and then applying the result must match blending the moved points.
        // The tolerance is wider here because coordinates in the hundreds pass through
        // single-precision sums.
        const Float2 viaMatrix = rig.skinningMatrix(p, std::nullopt) * p;
        EXPECT_NEAR(viaMatrix.x, skinned.x, 1e-2);
        EXPECT_NEAR(viaMatrix.y, skinned.y, 1e-2);
    }
    // Without weight, the identity.
    EXPECT_EQ(rig.skinningMatrix({50, 0}, BoneIndexBindSet{DynamicIndexOptionSet(2)}), AffineTransform::identity);
}

}  // namespace
}  // namespace pemlark::skinning_test
