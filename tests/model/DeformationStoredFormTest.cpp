// The stored forms of the bone rig and the perspective, warp and mesh effects: each value written
// under its own key only where it is not the default, read back the same; records of the older
// forms (no "io", 8-bit deleted triangles) and damaged ones.
#include "engine/model/layers/LayerKinds.hpp"
#include "tests/model/EffectRecordTestSupport.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>

namespace pemlark::deformation_stored_form_test {
namespace {

using test::change;
using test::decoded;

// The members a layer writes after the base record and the deformation's target and version.
std::string ownKeys(const BaseLayer& layer) {
    // Works on a copy of the shared key set, so adding "ET" and "v" here does not leak into other
    // tests. What remains is the text of the deformation's own members.
    std::set<std::string> base = test::BASE_RECORD_KEYS;
    base.insert({"ET", "v"});
    return test::ownKeys(layer, base);
}

// Sets the bind pose only. Name, parent, strength and constraints keep their defaults, which is
// why a bone made here is written as just p, r and s.
Bone boneAt(Float2 p, float r, float s) {
    Bone b;
    b.bindPose = {p, r, s};
    return b;
}

TEST(DeformationStoredForm, EachValueIsWrittenUnderItsKeyAndReadsBack) {
    using B = BoneEffect;
    using P = PerspectiveEffect;
    using W = WarpEffect;
    using M = MeshEffect;
    // Wraps an edit of one bone into an edit of a whole rig: the rig is first reduced to a single
    // root at rest, then f changes that bone. f is captured by value because the returned function
    // runs later, in the loop below.
    const auto bone = [](std::function<void(Bone&)> f) {
        return change<B>([f](B& e) {
            e.bones = {boneAt({0, 0}, 0, 1)};
            f(e.bones[0]);
        });
    };
    // own is compared as exact text, so key order and number formatting count as well as the
    // values.
    struct Case {
        const char* name;
        LayerType type;
        std::function<void(BaseLayer&)> edit;
        const char* own;
    };
    // A new rig still writes "io":2, because a record without "io" reads as legacy smooth. Bound
    // layers given as L2, L1 are written as L1, L2. A deleted triangle packs its smallest index
    // into the lowest byte: {1,2,3} is 1 + 2*256 + 3*65536 = 197121 and {2,3,4} is 262914. An
    // index above 255, such as 300, does not fit a byte, so that triangle goes whole into "dTw"
    // while its neighbours stay in "dT".
    const Case cases[] = {
        {"a new rig", LayerType::boneEffect, change<B>([](B&) {}), R"({"b":[],"io":2})"},
        {"legacy smooth writes no io", LayerType::boneEffect,
         change<B>([](B& e) { e.inOutControlSkinningMode = InOutPathControlSkinningMode::legacySmooth; }), R"({"b":[]})"},
        {"localized", LayerType::boneEffect,
         change<B>([](B& e) { e.inOutControlSkinningMode = InOutPathControlSkinningMode::localized; }),
         R"({"b":[],"io":1})"},
        {"a root bone at rest holds p, r and s", LayerType::boneEffect, bone([](Bone&) {}),
         R"({"b":[{"p":[0.0,0.0],"r":0.0,"s":1.0}],"io":2})"},
        {"name, parent, pose, strength", LayerType::boneEffect, bone([](Bone& b) {
             // Parent 3 does not exist in this rig of one bone; the index is stored as given,
             // without a check against the bone count.
             b.name = "arm";
             b.parentIndex = 3;
             b.bindPose = {{1.5f, -2}, 0.25f, 4};
             b.strength = 0.5f;
         }),
         R"({"b":[{"n":"arm","pa":3,"p":[1.5,-2.0],"r":0.25,"s":4.0,"st":0.5}],"io":2})"},
        {"limits", LayerType::boneEffect,
         bone([](Bone& b) { b.constraints.rotationLimits = Bone::Constraints::RotationLimits{-0.5f, 0.75f}; }),
         R"({"b":[{"p":[0.0,0.0],"r":0.0,"s":1.0,"cs":{"miR":-0.5,"maR":0.75}}],"io":2})"},
        {"the IK settings", LayerType::boneEffect, bone([](Bone& b) {
             // With no rotation limits set, "cs" holds the IK members alone, without "miR" and
             // "maR".
             b.constraints.independentRotation = true;
             b.constraints.ikTargetBoneIndex = 2;
             b.constraints.ignoredByIK = true;
             b.constraints.maxIKStretching = 2.5f;
         }),
         R"({"b":[{"p":[0.0,0.0],"r":0.0,"s":1.0,"cs":{"iR":true,"ikT":2,"igIK":true,"ikSt":2.5}}],"io":2})"},
        {"bound layers", LayerType::boneEffect, bone([](Bone& b) { b.boundLayers = {GUID("L2"), GUID("L1")}; }),
         R"({"b":[{"p":[0.0,0.0],"r":0.0,"s":1.0,"bl":["L1","L2"]}],"io":2})"},
        {"a new perspective", LayerType::perspectiveEffect, change<P>([](P&) {}), "{}"},
        {"a moved bottom-left corner", LayerType::perspectiveEffect,
         change<P>([](P& e) { e.perspective.p2 = {0.25f, -0.1f}; }), R"({"c2":[0.25,-0.1]})"},
        {"all four corners", LayerType::perspectiveEffect, change<P>([](P& e) {
             // Four different offsets, so that a corner written under another corner's key changes
             // the text.
             e.perspective = {{0.5f, 0}, {0, 0.5f}, {-0.5f, 0}, {0, -0.5f}};
         }),
         R"({"c0":[0.5,0.0],"c1":[0.0,0.5],"c2":[-0.5,0.0],"c3":[0.0,-0.5]})"},
        {"a new warp", LayerType::warpEffect, change<W>([](W&) {}), "{}"},
        {"custom marks without depths are not written", LayerType::warpEffect,
         change<W>([](W& e) { e.warp.hasCustomZOffset[5] = true; }), "{}"},
        {"one moved point", LayerType::warpEffect, change<W>([](W& e) { e.warp.offsets[5] = {0.5f, 0}; }),
         R"({"o":[[0.0,0.0],[0.0,0.0],[0.0,0.0],[0.0,0.0],[0.0,0.0],[0.5,0.0],[0.0,0.0],[0.0,0.0],)"
         R"([0.0,0.0],[0.0,0.0],[0.0,0.0],[0.0,0.0],[0.0,0.0],[0.0,0.0],[0.0,0.0],[0.0,0.0]]})"},
        {"one depth", LayerType::warpEffect, change<W>([](W& e) {
             // One nonzero depth makes both arrays appear in full, sixteen entries each. The mark
             // alone, as in the case with custom marks, writes neither.
             e.warp.zOffsets[1] = -0.2f;
             e.warp.hasCustomZOffset[1] = true;
         }),
         R"({"z":[0.0,-0.2,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],)"
         R"("cZ":[false,true,false,false,false,false,false,false,false,false,false,false,false,false,false,false]})"},
        {"a new mesh", LayerType::meshEffect, change<M>([](M&) {}), "{}"},
        {"points and indices", LayerType::meshEffect, change<M>([](M& e) {
             // Three points and one triangle over them; the indices stay a flat list and are not
             // grouped by triangle.
             e.controlPoints = {{0, 0}, {10, 0}, {0, 10}};
             e.indices = {0, 1, 2};
         }),
         R"({"cp":[[0.0,0.0],[10.0,0.0],[0.0,10.0]],"i":[0,1,2]})"},
        {"deleted triangles pack 8 bits an index", LayerType::meshEffect,
         change<M>([](M& e) { e.deletedTriangles = {{2, 3, 4}, {1, 2, 3}}; }), R"({"dT":[197121,262914]})"},
        {"a deleted triangle past 8 bits is kept whole", LayerType::meshEffect,
         change<M>([](M& e) { e.deletedTriangles = {{3, 300, 4000}, {1, 2, 3}}; }),
         R"({"dT":[197121],"dTw":[[3,300,4000]]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [layer, back] = test::editedAndReadBack(c.type, c.edit);
        EXPECT_EQ(ownKeys(*layer), c.own);
        // A failed read ends the whole test here, since the next line dereferences back; the cases
        // after it then do not run.
        ASSERT_TRUE(back);
        // Compares records, not layers: a custom mark without a depth is not in the record, so its
        // loss does not count as a difference.
        EXPECT_EQ(back->toJson(), layer->toJson());
    }
}

TEST(DeformationStoredForm, OlderAndPartialRecordsReadWithTheirDefaults) {
    // A rig record without "io" is legacy smooth; its bone of p, r and s alone is a root at rest.
    auto rig = decoded(LayerType::boneEffect, R"("b":[{"p":[0,0],"r":0,"s":1}])");
    // The result must be checked before it is opened: the double dereference below goes through
    // the result and then the layer pointer, and the static_cast relies on the layer being of the
    // requested kind.
    ASSERT_TRUE(rig) << rig.error().message;
    const auto& bones = static_cast<const BoneEffect&>(**rig);
    EXPECT_EQ(bones.inOutControlSkinningMode, InOutPathControlSkinningMode::legacySmooth);
    // Stops the test before bones[0] is read from a list that may be empty.
    ASSERT_EQ(bones.bones.size(), 1u);
    EXPECT_EQ(bones.bones[0], boneAt({0, 0}, 0, 1));

    // Limits need both bounds, neither null.
    for (const char* cs : {R"({"miR":-1})", R"({"miR":-1,"maR":null})", R"({"maR":1})"}) {
        // An incomplete pair does not fail the layer: the bone is still read, only its limits stay
        // unset.
        auto one = decoded(LayerType::boneEffect, std::string(R"("b":[{"p":[0,0],"r":0,"s":1,"cs":)") + cs + "}]");
        ASSERT_TRUE(one) << cs;
        EXPECT_FALSE(static_cast<const BoneEffect&>(**one).bones[0].constraints.rotationLimits) << cs;
    }

    // Warp sizes are read and ignored, offsets of another count fall back to zero.
    auto warp = decoded(LayerType::warpEffect, R"("w":5,"h":3,"o":[[1,1],[1,1]],"z":[1],"cZ":null)");
    // Two offsets and one depth do not match the sixteen of the grid, so the values given are
    // dropped entirely, not padded with zeros. A null "cZ" is accepted too.
    ASSERT_TRUE(warp) << warp.error().message;
    const WarpTransformOffsets& grid = static_cast<const WarpEffect&>(**warp).warp;
    EXPECT_EQ(grid, WarpTransformOffsets(KindRenderData<LayerType::warpEffect>::defaultWarp()));

    // "dT" bytes from the lowest, sorted into a triangle.
    auto mesh = decoded(LayerType::meshEffect, R"("dT":[131844, 66051])");
    ASSERT_TRUE(mesh) << mesh.error().message;
    const auto& deleted = static_cast<const MeshEffect&>(**mesh).deletedTriangles;
    EXPECT_EQ(deleted.size(), 2u);
    // 131844 is 2*65536 + 3*256 + 4, so its bytes from the lowest are 4, 3, 2, and sorting gives
    // {2,3,4}. Without the sort, older records would not match triangles looked up in ascending
    // order.
    EXPECT_TRUE(deleted.contains({2, 3, 4}));
    EXPECT_TRUE(deleted.contains({1, 2, 3}));  // 66051 holds 3, 2, 1
}

TEST(DeformationStoredForm, NonFiniteBindPosesAreWrittenAsRestAndSmartActionsAreNotStored) {
    BoneEffect rig(GUID("E"));
    // JSON has no number for NaN or infinity, so the rotation falls back to 0 and the scale to 1,
    // the values of a bone at rest.
    rig.bones = {boneAt({0, 0}, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity())};
    // The action must leave no trace in the record: the expected text has no key for it, and the
    // rig read back has none.
    rig.actions.push_back(SmartBoneAction{GUID("A")});
    EXPECT_EQ(ownKeys(rig), R"({"b":[{"p":[0.0,0.0],"r":0.0,"s":1.0}],"io":2})");
    auto back = getLayerClass(LayerType::boneEffect).decode(rig.toJson());
    ASSERT_TRUE(back);
    EXPECT_TRUE(static_cast<const BoneEffect&>(**back).actions.empty());
}

// One bad value makes the whole layer fail to decode, even when it sits deep inside a bone or a
// list.
TEST(DeformationStoredForm, AValueOfTheWrongTypeFailsTheLayer) {
    struct Case {
        LayerType type;
        const char* own;
    };
    // Besides wrong types, some rows have a wrong count (one number for "p", three for a "cp"
    // point, two for a "dTw" triangle) or a value out of range (-1 and 70000 as indices, 7 as
    // "io"). A wrong number of warp offsets is not an error, so the "o" row breaks a coordinate
    // instead.
    const Case cases[] = {
        {LayerType::boneEffect, R"("b":{})"},
        {LayerType::boneEffect, R"("b":[7])"},
        {LayerType::boneEffect, R"("b":[{"pa":"root"}])"},
        {LayerType::boneEffect, R"("b":[{"p":[1]}])"},
        {LayerType::boneEffect, R"("b":[{"cs":{"iR":3}}])"},
        {LayerType::boneEffect, R"("b":[{"bl":[1]}])"},
        {LayerType::boneEffect, R"("b":[],"io":7)"},
        {LayerType::perspectiveEffect, R"("c1":[0.5])"},
        {LayerType::perspectiveEffect, R"("c3":"corner")"},
        {LayerType::warpEffect, R"("w":"four")"},
        {LayerType::warpEffect, R"("o":[[0,"x"]])"},
        {LayerType::meshEffect, R"("i":[-1])"},
        {LayerType::meshEffect, R"("i":[70000])"},
        {LayerType::meshEffect, R"("cp":[[0,0,0]])"},
        {LayerType::meshEffect, R"("dT":["t"])"},
        {LayerType::meshEffect, R"("dTw":[[1,2]])"},
    };
    // The record text is printed on failure because the rows have no names.
    for (const Case& c : cases) EXPECT_FALSE(decoded(c.type, c.own)) << c.own;
}

}  // namespace
}  // namespace pemlark::deformation_stored_form_test
