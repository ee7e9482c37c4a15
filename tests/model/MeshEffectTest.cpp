// The mesh effect: its control points as property references on the layer and on the evaluated
// mesh's vertices, and its mesh carried over by duplication.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"

#include "tests/testkit/ModelTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::mesh_effect_test {
namespace {

using KC = KeyframeChannel;
using V = KeyframeSingleValue;
using test::g;

// Every case writes a different coordinate, so the comparisons after the loop also show that a
// write leaves its neighbours alone.
TEST(MeshEffect, ControlPointChannelsReferThePointsAndTheMeshVertices) {
    MeshEffect effect(g("mesh"));
    effect.controlPoints = {{1, 2}, {3, 4}, {5, 6}};
    MeshEffect::RenderData d;
    d.mesh.vertices = {{{10, 20}, {1, 2}}, {{30, 40}, {3, 4}}};  // one vertex fewer than points
    struct Case {
        const char* name;
        KC channel;
        float stored;
        float evaluated;  // 0: no such vertex
    };
    const Case cases[] = {
        {"x of point 0", KC::indexChannel("cx", 0), 1, 10},
        {"y of point 1", KC::indexChannel("cy", 1), 4, 40},
        {"y of a point the mesh lacks", KC::indexChannel("cy", 2), 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast confirms that the channel yields the float reference made for this effect, the
        // type used below for both the layer and its render data.
        const auto ref = std::dynamic_pointer_cast<const KeyframePropertyFloatRef<MeshEffect>>(
            effect.getKeyframePropertyRef(c.channel));
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->getValue(effect), V{c.stored});
        EXPECT_EQ(ref->getRenderDataValue(d), V{c.evaluated});
        // Layer and evaluated mesh are written with different numbers, so a reference that mixed
        // up the two would be noticed.
        ref->setValue(effect, V{-9.0f});
        EXPECT_EQ(ref->getValue(effect), V{-9.0f});
        ref->setRenderDataValue(d, V{-8.0f});
        // For the point without a vertex the write is ignored and the value still reads as 0.
        EXPECT_EQ(ref->getRenderDataValue(d), V{c.evaluated == 0 ? 0.0f : -8.0f});
    }
    EXPECT_EQ(effect.controlPoints, (std::vector<Float2>{{-9, 2}, {3, -9}, {5, -9}}));
    // Writing past the last vertex must not make the mesh grow.
    ASSERT_EQ(d.mesh.vertices.size(), 2u);
    EXPECT_EQ(d.mesh.vertices[0], (CompositeVertex{{-8, 20}, {1, 2}})) << "the uv stays";
    EXPECT_EQ(d.mesh.vertices[1], (CompositeVertex{{30, -8}, {3, 4}}));

    // Only a channel with exactly one index and a known name refers to a point; anything else
    // gives no reference.
    const struct {
        const char* name;
        KC channel;
    } none[] = {
        {"a plain channel", KC::channel("cx")},
        {"a two-index channel", KC::indexChannel2("cx", 0, 0)},
        {"a bone channel", KC::indexChannel("bx", 0)},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(effect.getKeyframePropertyRef(c.channel));
    }

    // A reference kept while the points shrink reads 0 and writes nothing.
    const auto kept = effect.getKeyframePropertyRef(KC::indexChannel("cx", 2));
    ASSERT_TRUE(kept);
    effect.controlPoints.resize(1);
    EXPECT_EQ(kept->getValue(effect), V{0.0f});
    kept->setValue(effect, V{1.0f});
    EXPECT_EQ(effect.controlPoints, (std::vector<Float2>{{-9, 2}}));
}

TEST(MeshEffect, DuplicationCarriesTheMesh) {
    AnimationClip clip(g("clip"));
    auto effect = test::addLayer<MeshEffect>(clip, "mesh");
    effect->controlPoints = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    // Two triangles, 0-1-2 and 1-3-2, cover the square of four points.
    effect->indices = {0, 1, 2, 1, 3, 2};
    effect->deletedTriangles = {{1, 2, 3}};
    const DuplicationResult result = duplicateLayer(*effect, clip, DuplicateOptions{false});
    // The result lists the new layers by id, and its own id is that of the copied effect.
    const auto copy = std::dynamic_pointer_cast<MeshEffect>(result.layers[result.id]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id(), effect->id());
    EXPECT_EQ(copy->controlPoints, effect->controlPoints);
    // Indices count control points rather than layers, so they stay equal although the copy has a
    // new id.
    EXPECT_EQ(copy->indices, effect->indices);
    EXPECT_EQ(copy->deletedTriangles, effect->deletedTriangles);
}

}  // namespace
}  // namespace pemlark::mesh_effect_test
