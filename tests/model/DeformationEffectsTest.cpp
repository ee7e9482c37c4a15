// The bone rig and the perspective, warp and mesh effects in a clip: their timeline channels and
// names, their frame updates, the bones moving a grid or a mesh, the layers a rig can reach, and
// the offscreen passes and direct draws they record; the warp's patch beside numpy's evaluation of it.
#include "engine/effects/DeformationPasses.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

#include "tests/testkit/ModelTestSupport.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::deformation_effects_test {
namespace {

using KC = KeyframeChannel;
using test::addLayer;
using test::g;

// Makes one channel of linear keys from frame and value pairs and puts it on the layer. Key
// storage is created only when the layer has none, so repeated calls can key several channels of
// one layer, as the warp in the update test needs.
void key(BaseLayer& layer, const KC& channel, std::initializer_list<std::pair<int64_t, float>> keys) {
    if (!layer.keyframes) layer.keyframes = KeyframeData{};
    KeyframeChannelData data;
    for (const auto& [frame, value] : keys)
        data.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{value}, data.count());
    layer.keyframes->set(channel, std::move(data));
}

// Gives one entry for each channel asked about, in the same order. A channel without a name
// becomes "-", which keeps it apart from a name that is an empty string.
std::vector<std::string> names(const BaseLayer& layer, const std::vector<KC>& channels) {
    std::vector<std::string> out;
    for (const KC& c : channels) out.push_back(layer.getChannelName(c).value_or("-"));
    return out;
}

// A clip with the render data set its updates write into. The set is built from the clip's id, so
// clip has to stay declared before set. The set outlives each run, so a second update meets the
// values the first one left.
struct Scene {
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"), "", 24.0f, Resolution{200, 100});
    RenderDataSet set{clip->id(), 1, false, std::nullopt, true};

    // Runs body with an update context at local frame f (every layer dirty).
    template <class Body>
    void run(int64_t f, Body&& body) {
        // The context takes a number one higher than the local frame: run(5) passes 6, and a
        // channel keyed 0 at frame 0 and 1 at frame 10 then reads 0.5. Keys are therefore written
        // in frames counted from zero.
        LayerUpdateContext context(f + 1, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("project"), clip);
        body(context);
    }
    void update(int64_t f = 0) {
        // Updates the whole clip, so effects are reached through their layers. Tests that want
        // single layers updated call run with a body of their own.
        run(f, [&](LayerUpdateContext& c) { clip->update(c); });
    }
    // Returns a copy of what the last update wrote for the effect, so a value held across another
    // update is stale and has to be fetched again.
    template <class E>
    typename E::RenderData renderData(const E& effect) {
        return set.withRenderData<typename E::RenderData>(effect.id(), [](auto& d) { return d; });
    }
};

// Channels form a tree: a group opens into points or bones, and each of those into its x and y.
// The test walks the tree down for each effect and then asks for names, including those of
// channels that do not fit the effect.
TEST(DeformationEffects, TimelineChannelsGroupsAndNames) {
    PerspectiveEffect perspective(g("p"));
    EXPECT_EQ(perspective.getChannelsForTimeline(), std::vector<KC>{KC::channel("c")});
    const std::vector<KC> corners = perspective.getChannelsOrGroupsIn(KC::channel("c"));
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners[3], KC::indexChannel("c", 3));
    EXPECT_EQ(perspective.getChannelsOrGroupsIn(corners[2]),
              (std::vector<KC>{KC::indexChannel("cx", 2), KC::indexChannel("cy", 2)}));
    // An indexed "cq" is expected to get its corner's name with a Y. A "cx" without an index and a
    // "c" with two indices do not fit a corner and get no name.
    EXPECT_EQ(names(perspective, {KC::channel("c"), corners[0], KC::indexChannel("cx", 1), KC::indexChannel("cq", 3),
                                  KC::channel("cx"), KC::indexChannel2("c", 0, 0)}),
              (std::vector<std::string>{"Corners", "Top Left", "Top Right X", "Bottom Right Y", "-", "-"}));

    WarpEffect warp(g("w"));
    const std::vector<KC> points = warp.getChannelsOrGroupsIn(KC::channel("c"));
    ASSERT_EQ(points.size(), 16u);
    // The list holds column + 4 × row: entry 1 is column 1 of row 0, entry 4 is column 0 of row 1,
    // and entry 15 is column 3 of row 3. The names below count both from one, so entry 15 reads
    // "Point 4, 4".
    EXPECT_EQ(points[1], KC::indexChannel2("c", 1, 0)) << "row by row";
    EXPECT_EQ(points[4], KC::indexChannel2("c", 0, 1));
    EXPECT_EQ(warp.getChannelsOrGroupsIn(points[15]),
              (std::vector<KC>{KC::indexChannel2("cx", 3, 3), KC::indexChannel2("cy", 3, 3)}));
    EXPECT_EQ(names(warp, {KC::channel("c"), points[0], points[15], KC::indexChannel2("cx", 1, 0), KC::indexChannel("c", 0)}),
              (std::vector<std::string>{"Grid", "Point 1, 1", "Point 4, 4", "Point 2, 1 X", "-"}));

    MeshEffect mesh(g("m"));
    // A mesh has no fixed number of points; its group opens into as many channels as there are
    // control points, none at first and three after the next line. Its names count from zero,
    // unlike the warp's.
    EXPECT_TRUE(mesh.getChannelsOrGroupsIn(KC::channel("c")).empty());
    mesh.controlPoints = {{0, 0}, {1, 0}, {0, 1}};
    EXPECT_EQ(mesh.getChannelsOrGroupsIn(KC::channel("c")),
              (std::vector<KC>{KC::indexChannel("c", 0), KC::indexChannel("c", 1), KC::indexChannel("c", 2)}));
    EXPECT_EQ(names(mesh, {KC::channel("c"), KC::indexChannel("c", 0), KC::indexChannel("cy", 2)}),
              (std::vector<std::string>{"Points", "Point 0", "Point 2 Y"}));

    BoneEffect rig(g("b"));
    rig.bones.resize(3);
    rig.bones[0].name = "hip";
    // Index -1 stands for the group of all bones. With three bones, passing 2 narrows the channels
    // to that bone, while 3 is past the end and falls back to the group.
    EXPECT_EQ(rig.getChannelsForTimeline(),
              (std::vector<KC>{KC::indexChannel("bpos", -1), KC::indexChannel("brot", -1), KC::indexChannel("bs", -1)}));
    EXPECT_EQ(rig.getChannelsForTimeline(2)[1], KC::indexChannel("brot", 2)) << "the bone tool's bone";
    EXPECT_EQ(rig.getChannelsForTimeline(3)[1], KC::indexChannel("brot", -1)) << "no such bone";
    EXPECT_EQ(rig.getChannelsOrGroupsIn(KC::indexChannel("bpos", -1)),
              (std::vector<KC>{KC::indexChannel("bpos", 0), KC::indexChannel("bpos", 1), KC::indexChannel("bpos", 2)}));
    EXPECT_EQ(rig.getChannelsOrGroupsIn(KC::indexChannel("bpos", 1)),
              (std::vector<KC>{KC::indexChannel("bx", 1), KC::indexChannel("by", 1)}));
    EXPECT_TRUE(rig.getChannelsOrGroupsIn(KC::indexChannel("op", -1)).empty());
    // Bone 7 does not exist, so its name part is empty and the label begins with a space. Without
    // an index there is no label at all.
    EXPECT_EQ(names(rig, {KC::indexChannel("brot", 0), KC::indexChannel("bx", 7), KC::channel("bx")}),
              (std::vector<std::string>{"hip Rotation", " Position X", "-"}));
    // The position of a bone is a group of two numbers, so it has no single property a key could
    // be written to; its x and y channels are listed separately above.
    EXPECT_FALSE(rig.getKeyframePropertyRef(KC::indexChannel("bpos", 0)));
    EXPECT_EQ(rig.name, "Bones");
    EXPECT_EQ(mesh.name, "Mesh");
}

// Everything is read at frame 5, halfway along keys from 0 to 10. Besides the tweened values, the
// test plants keys and indices that name points which do not exist and expects them to leave the
// others alone.
TEST(DeformationEffects, UpdatesTweenOnlyTheirOwnPointsChannels) {
    Scene scene;
    auto perspective = addLayer<PerspectiveEffect>(*scene.clip, "p");
    perspective->perspective.p1 = {0.1f, 0.2f};
    key(*perspective, KC::indexChannel("cx", 1), {{0, 0}, {10, 1}});
    auto warp = addLayer<WarpEffect>(*scene.clip, "w");
    // Offset 6 is column 2 of row 1, since 2 + 4 × 1 = 6, the same point as the channel keyed on
    // the next line.
    warp->warp.offsets[6] = {0.3f, 0.3f};
    key(*warp, KC::indexChannel2("cy", 2, 1), {{0, 0}, {10, 1}});
    // Columns and rows run from 0 to 3, so neither this key nor the next names a point of the
    // grid. Taken as column + 4 × row, column 4 of row 0 would be offset 4, a real point; the loop
    // over the other offsets would catch that.
    key(*warp, KC::indexChannel2("cx", 4, 0), {{0, 1}});
    key(*warp, KC::indexChannel2("cy", 0, 4), {{0, 1}});
    auto mesh = addLayer<MeshEffect>(*scene.clip, "m");
    mesh->controlPoints = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {20, 20}};
    mesh->indices = {0, 1, 2, 1, 3, 9, 2, 1, 3, 4};  // one triangle names a missing point, one is incomplete
    // There are five points, so point 7 is missing and its key must change nothing.
    key(*mesh, KC::indexChannel("cx", 7), {{0, 5}});
    key(*mesh, KC::indexChannel("cy", 2), {{0, 10}, {10, 30}});
    for (const char* id : {"p", "w", "m"}) scene.clip->data.animationLayerOrder.push_back(g(id));

    // The layers are updated one by one here, without the clip's own update, so no rig or target
    // layer takes part.
    scene.run(5, [&](LayerUpdateContext& c) {
        for (auto* l : std::initializer_list<BaseLayer*>{perspective.get(), warp.get(), mesh.get()}) l->update(c);
    });
    const PerspectiveTransformOffsets corners = scene.renderData(*perspective).perspective;
    EXPECT_FLOAT_EQ(corners.p1.x, 0.5f);
    EXPECT_FLOAT_EQ(corners.p1.y, 0.2f) << "y is not keyed";
    const WarpEffect::RenderData w = scene.renderData(*warp);
    EXPECT_FLOAT_EQ(w.warp.offsets[6].x, 0.3f);
    // The y of this point is keyed from 0 to 1 and reads 0.5 at frame 5, replacing the stored 0.3;
    // its x has no key and keeps 0.3.
    EXPECT_FLOAT_EQ(w.warp.offsets[6].y, 0.5f);
    EXPECT_FALSE(w.isSkinned);
    for (size_t k = 0; k < 16; ++k) {
        if (k != 6) {
            EXPECT_EQ(w.warp.offsets[k], Float2{}) << k;
        }
    }
    const MeshData m = scene.renderData(*mesh).mesh;
    ASSERT_EQ(m.vertices.size(), 5u);
    // The y of point 2 goes from 10 to 30 and is 20 at frame 5. Only the position follows the key:
    // the uv still says where in the undeformed layer the point takes its picture from.
    EXPECT_EQ(m.vertices[2], (CompositeVertex{{0, 20}, {0, 10}})) << "the uv keeps the stored place";
    // Of the ten stored indices, {1, 3, 9} names a point past the fifth and the last 4 has no
    // partners, so two triangles are left.
    EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // Point 4 at (20, 20) belongs to no remaining triangle, yet it counts for the bounds; without
    // it they would be only 10 wide.
    EXPECT_EQ(m.contentBounds, Rect(0, 0, 20, 20));
    EXPECT_EQ(mesh->indices.size(), 10u) << "the stored mesh is kept as read";
    // The ten stored indices hold three whole triples, {1, 3, 9} among them, so this count is
    // larger than the two triangles in the render data.
    EXPECT_EQ(mesh->currentTriangles().size(), 3u);
}

// The limits are ±0.5. A key of 0.7 is held at 0.5, while 6.4832 is a full turn plus about 0.2,
// which lies within the limits, so it comes back unchanged and not reduced to 0.2.
TEST(DeformationEffects, RotationLimitsHoldKeyedRotationsAndWholeTurnsStay) {
    Scene scene;
    auto rig = addLayer<BoneEffect>(*scene.clip, "rig");
    Bone bone;
    bone.bindPose = {{0, 0}, 0, 10};
    bone.constraints.rotationLimits = Bone::Constraints::RotationLimits{-0.5f, 0.5f};
    rig->bones = {bone};
    key(*rig, BoneEffect::Channels::ROT(0), {{0, 0.7f}, {10, 6.4832f}});
    BoneEffect::RenderData d;
    // A leftover entry is planted so that the check after the first calculation proves that it
    // starts this list afresh.
    d.skinningData.actionsProgress.push_back({0.5f, 3});
    rig->calculateRenderData(d, *scene.clip, 0, true);
    EXPECT_FLOAT_EQ(d.currentPose[0].rotation, 0.5f);
    EXPECT_TRUE(d.skinningData.actionsProgress.empty());
    rig->calculateRenderData(d, *scene.clip, 10, true);
    EXPECT_FLOAT_EQ(d.currentPose[0].rotation, 6.4832f);
    // The same render data is used for all three calls, so the 0 expected here also shows that the
    // pose from frame 10 was replaced by the bind pose's rotation.
    rig->calculateRenderData(d, *scene.clip, 0, false);
    EXPECT_FLOAT_EQ(d.currentPose[0].rotation, 0) << "the rest state takes no keyframes";
}

// A rig on pixel layer "L" whose bones all move by (5, −3): the mesh and warp on L follow them,
// L itself is not skinned.
struct SkinnedScene : Scene {
    // These members are made from the base's clip, which exists by then because a base is
    // constructed before the members of the derived struct.
    std::shared_ptr<PixelLayer> layer = addLayer<PixelLayer>(*clip, "L");
    std::shared_ptr<BoneEffect> rig = addLayer<BoneEffect>(*clip, "rig");
    std::shared_ptr<MeshEffect> mesh = addLayer<MeshEffect>(*clip, "mesh");
    std::shared_ptr<WarpEffect> warp = addLayer<WarpEffect>(*clip, "warp");

    SkinnedScene() {
        // The link is kept on both sides: each effect names its target, and the layer lists its
        // effects. The order of that list counts, since the mesh stands before the warp and is the
        // one to take the bones.
        rig->effectTargetId = mesh->effectTargetId = warp->effectTargetId = layer->id();
        layer->effects = std::vector<GUID>{rig->id(), mesh->id(), warp->id()};
        clip->data.animationLayerOrder = {layer->id()};
        for (int i = 0; i < 3; ++i) {
            Bone b;
            // The bones start at x = 0, 40 and 80 with y = 10, each turned 0.3 further than the
            // one before.
            b.bindPose = {{float(40 * i), 10}, 0.3f * float(i), 30};
            rig->bones.push_back(b);
        }
        // Each x is keyed 5 past its bind position and each y at 7, which is 10 - 3. Rotation is
        // not keyed, so all three bones make the same plain shift and the expected result does not
        // depend on how a point is weighted between them.
        for (int i = 0; i < 3; ++i) key(*rig, BoneEffect::Channels::POSX(i), {{0, float(40 * i) + 5}});
        for (int i = 0; i < 3; ++i) key(*rig, BoneEffect::Channels::POSY(i), {{0, 7}});
        mesh->controlPoints = {{0, 0}, {50, 0}, {0, 50}, {120, 40}};
        mesh->indices = {0, 1, 2, 1, 3, 2};
    }
};

TEST(DeformationEffects, TheFirstVisibleMeshOrWarpTakesTheBonesInPlaceOfItsLayer) {
    SkinnedScene scene;
    scene.update();
    const MeshData m = scene.renderData(*scene.mesh).mesh;
    ASSERT_EQ(m.vertices.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(m.vertices[k].position[0], scene.mesh->controlPoints[k].x + 5, 1e-3f) << k;
        EXPECT_NEAR(m.vertices[k].position[1], scene.mesh->controlPoints[k].y - 3, 1e-3f) << k;
        EXPECT_EQ(m.vertices[k].uv[0], scene.mesh->controlPoints[k].x) << "the uv stays";
    }
    // The leftmost points were stored at x = 0, so bounds taken after skinning begin at 5; bounds
    // of the stored points would begin at 0.
    EXPECT_NEAR(m.contentBounds.origin.x, 5, 1e-3f);
    EXPECT_FALSE(scene.renderData(*scene.warp).isSkinned) << "only the first deforming effect";
    // The mesh has used the bones, so the layer must not be skinned as well, or the motion would
    // be applied twice.
    EXPECT_FALSE(scene.layer->hasSkinningData(scene.set));

    // Hidden, the mesh hands the bones on to the warp; a hidden rig deforms nothing.
    scene.mesh->visible = false;
    // Visibility takes effect in the render data only through another update, so each change is
    // followed by one before anything is read.
    scene.update();
    EXPECT_TRUE(scene.renderData(*scene.warp).isSkinned);
    scene.rig->visible = false;
    scene.update();
    // The previous update left this flag true in the same set, so the update has to write false
    // and not merely skip the warp.
    EXPECT_FALSE(scene.renderData(*scene.warp).isSkinned);
}

// The bones are still keyed away from their bind pose, but with strength 0 none of them pulls. The
// points are compared exactly, not within a tolerance, so they have to come through as stored.
TEST(DeformationEffects, BonesOfStrengthZeroMoveNothing) {
    SkinnedScene scene;
    for (Bone& b : scene.rig->bones) b.strength = 0;
    scene.update();
    const MeshData m = scene.renderData(*scene.mesh).mesh;
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ((Float2{m.vertices[k].position[0], m.vertices[k].position[1]}), scene.mesh->controlPoints[k]) << k;
}

// All six bones carry one and the same matrix, so whatever share each has in a point, the blend
// must equal that matrix. The random poses, lengths and strengths vary the shares without changing
// the expected answer.
TEST(DeformationEffects, TheBlendOfOneRigidMotionIsThatMotion) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-100, 100), turn(-3, 3);
    SkinningData skinning;
    for (int i = 0; i < 6; ++i) {
        Bone b;
        b.bindPose = {{u(random), u(random)}, turn(random), 20 + std::abs(u(random)) * 0.3f};
        b.strength = 0.5f + float(i) * 0.2f;
        skinning.bindPose.push_back(b);
        // The skinning data is filled directly here, not by a rig's update, so the longest bone
        // has to be tracked along with the poses.
        skinning.longestBindPoseBoneScale = std::max(skinning.longestBindPoseBoneScale, b.bindPose.scale);
    }
    const float angle = 0.7f;
    const AffineTransform rigid{std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle), 12, -4};
    skinning.skinningMatrices.assign(6, rigid);
    for (int n = 0; n < 50; ++n) {
        const Float2 p{u(random), u(random)};
        const std::optional<Float2> q = skinning.skinPoint(p, std::nullopt);
        // The result is optional, so the test stops here when no point comes back, before it is
        // dereferenced.
        ASSERT_TRUE(q);
        const Float2 expected = rigid * p;
        EXPECT_NEAR(q->x, expected.x, 1e-3f);
        EXPECT_NEAR(q->y, expected.y, 1e-3f);
    }
}

TEST(DeformationEffects, TextFollowsItsBonesInItsSkinnedTransformAndKeepsItsOwn) {
    Scene scene;
    auto text = addLayer<TextLayer>(*scene.clip, "T");
    auto rig = addLayer<BoneEffect>(*scene.clip, "rig");
    rig->effectTargetId = text->id();
    text->effects = std::vector<GUID>{rig->id()};
    scene.clip->data.animationLayerOrder = {text->id()};
    Bone b;
    b.bindPose = {{-50, 0}, 0, 100};
    rig->bones = {b};
    // Fetches a fresh copy each time; it is called again after every update because d does not
    // follow the set.
    const auto data = [&] {
        return scene.set.withRenderData<TextLayer::RenderData>(text->id(), [](auto& d) { return d; });
    };
    // At rest the skinned position stays and its rotation is wrapped, a mirrored layer too; the
    // evaluated transform is the layer's own.
    text->transform.position = {30, 20};
    // A rotation of 4 is more than half a turn, so the skinned transform carries it as 4 - 2π,
    // about -2.28. The layer's own transform must keep the 4, which the comparison of d.transform
    // checks.
    text->transform.rotation = 4;
    text->transform.scale = {-2, 3};
    scene.update();
    TextLayer::RenderData d = data();
    ASSERT_TRUE(d.skinnedTransform);
    EXPECT_NEAR(d.skinnedTransform->position.x, 30, 1e-3f);
    EXPECT_NEAR(d.skinnedTransform->position.y, 20, 1e-3f);
    EXPECT_NEAR(d.skinnedTransform->rotation, 4 - BONE_TWO_PI, 1e-4f);
    EXPECT_EQ(d.skinnedTransform->scale, (Float2{-2, 3}));
    EXPECT_EQ(d.transform, text->transform);
    // A bone moved by (5, 0) moves the skinned transform with it; the transform, the current
    // transform and the local-to-parent matrix stay the layer's.
    text->transform = Transform{};
    // Set after the transform is replaced, since the replacement would discard it.
    text->transform.pivot = Float2{0, 0};
    // The bone's bind position is x = -50, so a key at -45 moves it by 5. The layer sits at the
    // origin, and the skinned position is expected at (5, 0).
    key(*rig, BoneEffect::Channels::POSX(0), {{0, -45}});
    scene.update();
    d = data();
    ASSERT_TRUE(d.skinnedTransform);
    EXPECT_NEAR(d.skinnedTransform->position.x, 5, 1e-3f);
    EXPECT_NEAR(d.skinnedTransform->position.y, 0, 1e-3f);
    EXPECT_NEAR(d.skinnedTransform->rotation, 0, 1e-5f);
    EXPECT_EQ(d.transform, text->transform);
    EXPECT_EQ(text->getCurrentTransform(scene.set), text->transform);
    EXPECT_EQ(text->getLocalToParent(scene.set), AffineTransform::identity);
    // A hidden rig skins nothing: the next update leaves no skinned transform behind.
    rig->visible = false;
    scene.update();
    // The set still holds the transform skinned by the update before, so the value has to be
    // cleared, not just left unwritten.
    EXPECT_EQ(data().skinnedTransform, std::nullopt);
}

// Group G (the rig's target) holds path P with a blur and a mesh, and animation layer A whose
// drawings D1 (frames 1–3) and D2 (4–6) hold Q and R.
struct BoundScene {
    AnimationClip clip{g("clip")};
    BoundScene() {
        // The tree is linked by ids, so the group can name its children before they are added.
        // Parents and drawings are also named from the layers' side, because a layer is looked up
        // in both directions.
        addLayer<GroupLayer>(clip, "G")->children = {g("P"), g("A")};
        auto path = addLayer<PathLayer>(clip, "P");
        path->parentGroupId = g("G");
        path->effects = std::vector<GUID>{g("blur"), g("mesh")};
        addLayer<GaussianBlurEffect>(clip, "blur")->effectTargetId = g("P");
        addLayer<MeshEffect>(clip, "mesh")->effectTargetId = g("P");
        auto animation = addLayer<StandardAnimationLayer>(clip, "A");
        animation->parentGroupId = g("G");
        animation->drawings = {g("D1"), g("D2")};
        clip.drawings.add(std::make_shared<AnimationDrawing>(g("D1"), g("A"), 1, 3));
        clip.drawings.add(std::make_shared<AnimationDrawing>(g("D2"), g("A"), 4, 6));
        clip.drawings[g("D1")]->layers = {g("Q")};
        clip.drawings[g("D2")]->layers = {g("R")};
        addLayer<PixelLayer>(clip, "Q")->drawingId = g("D1");
        addLayer<PixelLayer>(clip, "R")->drawingId = g("D2");
        // This layer is in neither the group nor a drawing and serves as the one that must not be
        // bound to a rig on the group.
        addLayer<PixelLayer>(clip, "out");
    }
    // Collects the ids in the order they are visited, so the comparisons in the test check the
    // order and any repeats as well as the set of layers.
    std::vector<GUID> reached(const BoneEffect& rig, int64_t frame) {
        std::vector<GUID> out;
        rig.forEachPotentiallyBoundLayers(clip, frame, [&](const GUID& id) { out.push_back(id); });
        return out;
    }
};

TEST(DeformationEffects, TheLayersARigCanReach) {
    BoundScene scene;
    // The rig is not added to the clip; the questions below depend only on its target and the clip
    // handed in.
    BoneEffect rig(g("rig"));
    EXPECT_TRUE(scene.reached(rig, 1).empty()) << "no target";
    rig.effectTargetId = g("P");
    // The path carries a blur and a mesh, and only the mesh is reached along with it.
    EXPECT_EQ(scene.reached(rig, 1), (std::vector<GUID>{g("P"), g("mesh")}));
    rig.effectTargetId = g("A");
    EXPECT_EQ(scene.reached(rig, 3), (std::vector<GUID>{g("A"), g("Q")})) << "a drawing ending at the frame shows";
    // Frame 3 is the last of D1 and frame 4 the first of D2, so the two checks pin the changeover:
    // Q gives way to R with no frame showing both or neither.
    EXPECT_EQ(scene.reached(rig, 4), (std::vector<GUID>{g("A"), g("R")}));
    rig.effectTargetId = g("G");
    // The walk goes depth first: the group, its child P with the mesh, then A with the layer of
    // the drawing shown at frame 5. Q is left out because its drawing ended at frame 3.
    EXPECT_EQ(scene.reached(rig, 5), (std::vector<GUID>{g("G"), g("P"), g("mesh"), g("A"), g("R")}));
    std::unordered_set<GUID> marked;
    rig.markPotentiallyBoundLayers(scene.clip, 5, marked);
    EXPECT_EQ(marked.size(), 5u);

    EXPECT_TRUE(rig.isBoundToLayer(g("G"), scene.clip));
    EXPECT_TRUE(rig.isBoundToLayer(g("P"), scene.clip));
    // This question takes no frame, so a layer in any drawing counts, shown or not; the walk above
    // gives only the layers of the drawing at its frame.
    EXPECT_TRUE(rig.isBoundToLayer(g("Q"), scene.clip)) << "inside a drawing of a layer in the group";
    EXPECT_FALSE(rig.isBoundToLayer(g("out"), scene.clip));
    EXPECT_FALSE(rig.isBoundToLayer(g("gone"), scene.clip));
    rig.effectTargetId = g("Q");
    EXPECT_FALSE(rig.isBoundToLayer(g("P"), scene.clip)) << "a target in a drawing binds only drawing layers";
}

TEST(DeformationEffects, ARigOnAnAnimationLayerBindsTheContentOfItsDrawing) {
    Scene scene;
    auto animation = addLayer<StandardAnimationLayer>(*scene.clip, "A");
    auto rig = addLayer<BoneEffect>(*scene.clip, "rig");
    rig->effectTargetId = animation->id();
    animation->effects = std::vector<GUID>{rig->id()};
    animation->drawings = {g("D")};
    scene.clip->drawings.add(std::make_shared<AnimationDrawing>(g("D"), g("A"), 1, 4));
    scene.clip->drawings[g("D")]->layers = {g("Q")};
    addLayer<PixelLayer>(*scene.clip, "Q")->drawingId = g("D");
    scene.clip->data.animationLayerOrder = {animation->id()};
    std::vector<GUID> bound;
    scene.run(1, [&](LayerUpdateContext& c) {
        // The layer is updated before its effects, the order that the second call's name asks for.
        animation->update(c);
        updateEffectsAfterLayerUpdate(*animation, c);
        ASSERT_TRUE(c.boneLayerMap);
        // The map belongs to the context, which ends with this body, so the ids are copied out for
        // the check.
        bound = c.boneLayerMap->at(rig->id()).boundLayers;
    });
    EXPECT_EQ(bound, (std::vector<GUID>{g("A"), g("Q")}));

    // A mesh of its own takes the bones instead.
    auto mesh = addLayer<MeshEffect>(*scene.clip, "mesh");
    mesh->effectTargetId = animation->id();
    animation->effects->push_back(mesh->id());
    scene.run(1, [&](LayerUpdateContext& c) {
        animation->update(c);
        updateEffectsAfterLayerUpdate(*animation, c);
        bound = c.boneLayerMap->at(rig->id()).boundLayers;
    });
    // The drawing's layer Q drops out of the list, while the animation layer itself stays in it.
    EXPECT_EQ(bound, std::vector<GUID>{g("A")});
}

// The nodes are only recorded, never drawn: the input is a handle with a size, and the render data
// is set by hand in place of an update.
TEST(DeformationEffects, PassesDrawTheInputIntoATargetOfTheDeformedBounds) {
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    auto input = std::make_shared<SizedFutureTextureHandle>(Int2{100, 100}, TexturePixelFormat::bgra8);
    EffectRenderContext context;
    context.renderData = &set;
    context.logicalInputSize = {100, 100};
    context.inputBoundsInLayerSpace = Rect(0, 0, 100, 100);
    context.outputTargetSize = {100, 100};

    // The top-left corner moved by (−0.5, 0): a 150 × 100 target whose left edge holds it.
    PerspectiveEffect perspective(g("p"));
    set.withRenderData<PerspectiveEffect::RenderData>(perspective.id(), [](auto& d) { d.perspective.p0 = {-0.5f, 0}; });
    // Offsets are fractions of the layer's size, so -0.5 of 100 moves the corner to x = -50. The
    // bounds then run from -50 to 100, 150 wide, while the height stays 100.
    EXPECT_EQ(perspective.outputBounds(Rect(0, 0, 100, 100), {AffineTransform{}, 1, &set}), Rect(-50, 0, 150, 100));
    RenderQueue queue;
    const auto output = perspective.render(input, queue, context);
    ASSERT_EQ(queue.nodes.size(), 3u);
    EXPECT_EQ(output->size(), (Int2{150, 100}));
    const auto& node = queue.nodes[1].as<CompositeNode>();
    EXPECT_EQ(node.distortOffsets, set.withRenderData<PerspectiveEffect::RenderData>(perspective.id(),
                                                                                    [](auto& d) { return d.perspective; }));
    EXPECT_FALSE(node.warpOffsets);
    EXPECT_EQ(node.aaMode, AAMode::quadEdgeAA);
    // The unit quad's corners land on the target's left edge and right edge.
    const Float2 topLeft = node.mvp * Float2{0, 0}, bottomRight = node.mvp * Float2{1, 1};
    // The matrix places the quad before its corners are moved; the offsets travel separately in
    // the node. The unmoved corner lies 50 pixels into a 150 pixel target, at -1 + 2 × 50 / 150 =
    // -1/3, and y points up, so the top is 1.
    EXPECT_NEAR(topLeft.x, -1 + 2 * 50.0f / 150, 1e-5f);
    EXPECT_NEAR(topLeft.y, 1, 1e-5f);
    EXPECT_NEAR(bottomRight.x, 1, 1e-5f);
    EXPECT_NEAR(bottomRight.y, -1, 1e-5f);

    // A new warp still draws through its pass.
    WarpEffect warp(g("w"));
    // Clearing the queue ends the life of the node referred to above, so its checks have to come
    // before this.
    queue.nodes.clear();
    context.preferNearestNeighborSampling = true;
    EXPECT_NE(warp.render(input, queue, context), input);
    ASSERT_EQ(queue.nodes.size(), 3u);
    EXPECT_EQ(queue.nodes[1].as<CompositeNode>().textureFiltering, TextureFilteringMode::nearest);
    EXPECT_TRUE(queue.nodes[1].as<CompositeNode>().warpOffsets);

    // A mesh of fewer than three points, or of points in a line with no triangle between them,
    // hands its input on and keeps its bounds; three points draw their triangles.
    MeshEffect mesh(g("m"));
    queue.nodes.clear();
    // Returning the very handle it was given is how the effect says it drew nothing; the queue
    // must stay empty too.
    EXPECT_EQ(mesh.render(input, queue, context), input);
    EXPECT_TRUE(queue.nodes.empty());
    EXPECT_EQ(mesh.outputBounds(Rect(0, 0, 5, 5), {AffineTransform{}, 2, &set}), Rect(0, 0, 5, 5));
    set.withRenderData<MeshEffect::RenderData>(mesh.id(), [](auto& d) {
        // All three points have y = 10, so the content is 80 wide and 0 high. There are enough
        // points, but no area to make a target from.
        d.mesh.vertices = {{{10, 10}, {10, 10}}, {{50, 10}, {50, 10}}, {{90, 10}, {90, 10}}};
        d.mesh.contentBounds = Rect(10, 10, 80, 0);
    });
    EXPECT_EQ(mesh.render(input, queue, context), input) << "points in a line";
    EXPECT_TRUE(queue.nodes.empty());
    EXPECT_EQ(mesh.outputBounds(Rect(0, 0, 5, 5), {AffineTransform{}, 2, &set}), Rect(0, 0, 5, 5)) << "points in a line";
    set.withRenderData<MeshEffect::RenderData>(mesh.id(), [](auto& d) {
        d.mesh.vertices = {{{10, 10}, {10, 10}}, {{90, 10}, {90, 10}}, {{10, 90}, {10, 90}}};
        d.mesh.indices = {0, 1, 2};
        d.mesh.contentBounds = Rect(10, 10, 80, 80);
    });
    auto aa = std::make_shared<Shared<bool>>(false);
    // The flag starts as false and is shared with the test, so the check at the end sees whether
    // rendering raised it. The mesh node has no edge smoothing of its own and asks for the
    // screen-space kind through this flag.
    context.needsScreenSpaceAA = aa;
    // With scale 2 the content at (10, 10), 80 pixels a side, becomes (20, 20) and 160. The bounds
    // handed back for an empty mesh above were not scaled.
    EXPECT_EQ(mesh.outputBounds(Rect(0, 0, 5, 5), {AffineTransform{}, 2, &set}), Rect(20, 20, 160, 160));
    EXPECT_NE(mesh.render(input, queue, context), input);
    const auto& meshNode = queue.nodes[1].as<CompositeNode>();
    ASSERT_TRUE(meshNode.mesh);
    EXPECT_TRUE(meshNode.clampOutsideSamplesToZero);
    EXPECT_EQ(meshNode.aaMode, AAMode::none);
    // The remapping divides layer positions by the input's 100 × 100 size, so (50, 100) becomes
    // (0.5, 1).
    EXPECT_EQ((*meshNode.uvRemapping * Float2{50, 100}), (Float2{0.5f, 1}));
    EXPECT_EQ((meshNode.mvp * Float2{10, 10}), (Float2{-1, 1})) << "the content's origin at the target's corner";
    EXPECT_TRUE(aa->value());
}

// A pixel layer "P" over a temporary 40 × 30 texture, with the effects `add` attaches, drawn by
// the layer renderer: what the queue holds.
struct DrawnLayer {
    test::RenderingScene scene;
    std::shared_ptr<PixelLayer> layer = scene.add<PixelLayer>("P");
    std::shared_ptr<Shared<bool>> aa = std::make_shared<Shared<bool>>(false);
    RenderQueue queue;
    int64_t segments = 0;
    // These point into the queue's nodes. They are gathered only once rendering has finished
    // adding nodes, and they stay good as long as the queue is left unchanged.
    std::vector<const CompositeNode*> composites;

    template <class Add>
    explicit DrawnLayer(Add&& add) {
        layer->temporaryTexture = PixelLayer::TemporaryTexture{test::sharedNamed("t", {0, 0, 40, 30}), {0, 0, 40, 30}};
        scene.context.needsScreenSpaceAA = aa;
        // The effects have to be attached, and their render data set, before the layer is rendered
        // on the lines below.
        add(scene, *layer);
        // Opacity 0.25 and the screen blend are the caller's overrides; finding them on the
        // composite shows that they survive whichever way the layer was drawn.
        const LayerRenderOverrideContext fade{0.25f, BlendMode::screen};
        LayerRenderUtils::render(*layer, scene.context, &fade, queue);
        for (const auto& node : queue.nodes) {
            if (node.type() == RenderNodeType::beginDisplaySegment) ++segments;
            if (node.type() == RenderNodeType::composite) composites.push_back(&node.as<CompositeNode>());
        }
    }
};

TEST(DeformationEffects, APixelLayerWithOneDeformationIsDrawnInItsOwnComposite) {
    using Scene = test::RenderingScene;
    const PerspectiveTransformOffsets moved{{-0.5f, 0}, {}, {}, {0.1f, 0.2f}};
    WarpTransformOffsets bent = WarpTransformOffsets::identityGrid(4, 4);
    bent.offsets[5] = {0.1f, -0.1f};
    const auto perspective = [&](Scene& s, PixelLayer& l) {
        auto e = s.addEffect<PerspectiveEffect>(l, "e");
        s.set->withRenderData<PerspectiveEffect::RenderData>(e->id(), [&](auto& d) { d.perspective = moved; });
    };
    const auto warp = [&](Scene& s, PixelLayer& l) {
        auto e = s.addEffect<WarpEffect>(l, "e");
        s.set->withRenderData<WarpEffect::RenderData>(e->id(), [&](auto& d) { d.warp = bent; });
    };
    // Makes a maker for a mesh over the first few of the layer's corners. Both triangles use point
    // 2, so with four points they make six indices, and with two points neither triangle has all
    // its corners.
    const auto mesh = [](size_t points) {
        return [points](Scene& s, PixelLayer& l) {
            auto e = s.addEffect<MeshEffect>(l, "e");
            const std::vector<Float2> all{{0, 0}, {40, 0}, {0, 30}, {40, 30}};
            s.set->withRenderData<MeshEffect::RenderData>(e->id(), [&](auto& d) {
                buildMeshData(d.mesh, std::span(all).first(points), std::vector<uint16_t>{0, 1, 2, 1, 3, 2});
            });
        };
    };

    {
        SCOPED_TRACE("perspective");
        const DrawnLayer drawn(perspective);
        // A display segment opens only when something is drawn offscreen, so none, together with a
        // single composite, shows that the deformation went straight into the layer's own draw.
        EXPECT_EQ(drawn.segments, 0);
        ASSERT_EQ(drawn.composites.size(), 1u);
        EXPECT_EQ(drawn.composites[0]->distortOffsets, moved);
        EXPECT_FALSE(drawn.composites[0]->mesh);
        EXPECT_EQ(drawn.composites[0]->aaMode, AAMode::quadEdgeAA);
        EXPECT_FLOAT_EQ(drawn.composites[0]->opacity, 0.25f) << "the caller's overrides apply";
        EXPECT_EQ(drawn.composites[0]->blendMode, BlendMode::screen);
        EXPECT_TRUE(drawn.aa->value());
    }
    {
        SCOPED_TRACE("warp");
        const DrawnLayer drawn(warp);
        EXPECT_EQ(drawn.segments, 0);
        ASSERT_EQ(drawn.composites.size(), 1u);
        EXPECT_EQ(drawn.composites[0]->warpOffsets, bent);
        EXPECT_FALSE(drawn.composites[0]->distortOffsets);
        EXPECT_TRUE(drawn.aa->value());
    }
    {
        SCOPED_TRACE("mesh");
        const DrawnLayer drawn(mesh(4));
        EXPECT_EQ(drawn.segments, 0);
        ASSERT_EQ(drawn.composites.size(), 1u);
        const CompositeNode& node = *drawn.composites[0];
        ASSERT_TRUE(node.mesh);
        EXPECT_EQ(node.mesh->indices.size(), 6u);
        EXPECT_TRUE(node.clampOutsideSamplesToZero);
        EXPECT_EQ(node.aaMode, AAMode::none);
        ASSERT_TRUE(node.uvRemapping);
        // The texture's area is 40 × 30, so (20, 30) is halfway across and at the bottom: (0.5,
        // 1).
        EXPECT_EQ((*node.uvRemapping * Float2{20, 30}), (Float2{0.5f, 1})) << "layer space to the texture's area";
        EXPECT_FLOAT_EQ(node.opacity, 0.25f);
    }
    {
        SCOPED_TRACE("a mesh of two points draws the layer as it is");
        // A mesh without triangles does not hide the layer: it is drawn plainly, with the caller's
        // opacity still applied.
        const DrawnLayer drawn(mesh(2));
        EXPECT_EQ(drawn.segments, 0);
        ASSERT_EQ(drawn.composites.size(), 1u);
        EXPECT_FALSE(drawn.composites[0]->mesh);
        EXPECT_FALSE(drawn.composites[0]->distortOffsets);
        EXPECT_FLOAT_EQ(drawn.composites[0]->opacity, 0.25f);
    }
    {
        SCOPED_TRACE("corners that make no quad draw nothing");
        const DrawnLayer drawn([](Scene& s, PixelLayer& l) {
            auto e = s.addEffect<PerspectiveEffect>(l, "e");
            // An offset of (2, 2) carries the top-left corner past the bottom-right one at (1, 1),
            // so the corners no longer form a usable quad. Unlike the mesh of two points, this
            // leaves the layer undrawn.
            s.set->withRenderData<PerspectiveEffect::RenderData>(e->id(), [](auto& d) { d.perspective.p0 = {2, 2}; });
        });
        EXPECT_TRUE(drawn.queue.nodes.empty());
    }
    // Through the offscreen pass: a second render effect, and a warp on a layer its bones deform.
    for (const auto& [what, add] :
         std::vector<std::pair<const char*, std::function<void(Scene&, PixelLayer&)>>>{
             {"a second effect",
              [&](Scene& s, PixelLayer& l) {
                  s.addEffect<test::ProbeEffect>(l, "probe");
                  perspective(s, l);
              }},
             {"a warp on a skinned layer",
              [&](Scene& s, PixelLayer& l) {
                  s.set->withRenderData<PixelLayer::RenderData>(l.id(), [](auto& d) {
                      // The grid here is the identity, so it is the presence of skinning data, not
                      // any bend in it, that sends the warp through the pass.
                      d.skinningData = PixelLayer::RenderData::SkinningData{WarpTransformOffsets::identityGrid(4, 4)};
                  });
                  warp(s, l);
              }}}) {
        SCOPED_TRACE(what);
        const DrawnLayer drawn(add);
        EXPECT_GE(drawn.segments, 1);
        EXPECT_GE(drawn.composites.size(), 2u);
    }

    // Layers of other kinds, and a mesh with no texture to draw, are left to the pass.
    test::RenderingScene scene;
    auto path = scene.add<PathLayer>("path");
    auto bare = scene.add<PixelLayer>("bare");
    const PerspectiveEffect p(g("p"));
    const WarpEffect w(g("w"));
    const MeshEffect m(g("m"));
    for (const RenderEffect* effect : std::initializer_list<const RenderEffect*>{&p, &w, &m}) {
        RenderQueue queue;
        // False means that the effect has not handled the layer and the caller should use the
        // pass, so nothing may have been queued by then.
        EXPECT_FALSE(effect->renderDirectly(*path, queue, scene.context, nullptr));
        EXPECT_TRUE(queue.nodes.empty());
    }
    RenderQueue queue;
    EXPECT_FALSE(m.renderDirectly(*bare, queue, scene.context, nullptr));
    // The same layer without a texture gives true for a perspective and false for a mesh. True
    // with an empty queue tells the caller that the drawing is done, so the pass is not taken.
    EXPECT_TRUE(p.renderDirectly(*bare, queue, scene.context, nullptr)) << "handled, nothing to draw";
    EXPECT_TRUE(queue.nodes.empty());
}

TEST(DeformationEffects, TheWarpPatchIsTheBernsteinBlendOfItsGridAsNumpyEvaluatesIt) {
    if (test::runShell("/usr/bin/python3 -c 'import numpy'") != 0)
        PEMLARK_MISSING() << "python3-numpy is needed (scripts/install-deps)";
    // A fixed seed gives the same grids and points on each run, so a failing round can be
    // repeated.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> offset(-0.6f, 0.6f), depth(-1, 1), unit(0, 1);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        WarpTransformOffsets grid = WarpTransformOffsets::identityGrid(4, 4);
        for (Float2& o : grid.offsets) o = {offset(random), offset(random)};
        for (float& z : grid.zOffsets) z = depth(random);
        // The corners are listed by hand because random values in the unit range can hardly be
        // counted on to hit exactly 0 or 1, where the patch should meet its corner points.
        std::vector<Float2> points{{0, 0}, {1, 1}, {1, 0}};
        for (int k = 0; k < 60; ++k) points.push_back({unit(random), unit(random)});
        std::ostringstream input;
        // Nine significant digits are enough to read a float back unchanged; the default of six
        // would add a rounding error of its own to the comparison.
        input.precision(9);
        // The script reads one line with the 16 offset pairs, one with the 16 depths, then one
        // line for each point.
        for (const Float2 o : grid.offsets) input << o.x << ' ' << o.y << ' ';
        input << '\n';
        for (const float z : grid.zOffsets) input << z << ' ';
        input << '\n';
        for (const Float2 p : points) input << p.x << ' ' << p.y << '\n';
        std::string output;
        ASSERT_EQ(test::runShell("printf '%s' " + test::shellQuoted(input.str()) + " | /usr/bin/python3 " +
                                     test::shellQuoted(std::string(PEMLARK_MODEL_TEST_DIR) + "/warp_patch.py"),
                                 &output),
                  0)
            << output;
        std::istringstream lines(output);
        for (const Float2 p : points) {
            SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y);
            float x = 0, y = 0, z = 0;
            // Results are matched to points by order alone, three numbers each. Output that is too
            // short or not a number stops the test here.
            ASSERT_TRUE(lines >> x >> y >> z);
            const Float3 ours = grid.warp(p);
            EXPECT_NEAR(ours.x, x, 1e-4f);
            EXPECT_NEAR(ours.y, y, 1e-4f);
            EXPECT_NEAR(ours.z, z, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace pemlark::deformation_effects_test
