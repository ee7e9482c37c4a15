/*
 * Tests a layer that draws nothing and consists of a transform and a content rectangle that can be
 * measured and hit. The scene puts such a layer in a clip, and its update evaluates the layer into
 * the render data set. Bounds, hit tests and the current transform are then taken from that set,
 * so the tests update again after changing the transform, while the content rectangle is read from
 * the layer at once. The stored form is checked separately, both as exact text and through records
 * that must be refused.
 */
#include "engine/model/layers/transform/TransformLayer.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace pemlark::transform_layer_test {
namespace {

using test::g;
using test::parsed;
using KC = KeyframeChannel;

// A transform layer "T" in a clip with a render data set at frame 1.
struct TransformLayerScene {
    // The order of these members matters: the set is built from the clip's id and the bounds
    // context from both, so they must be declared before it.
    AnimationClip clip{g("clip")};
    RenderDataSet set{clip.id(), 1, false, std::nullopt, true};
    std::shared_ptr<TransformLayer> layer = std::make_shared<TransformLayer>(g("T"));
    BoundsQueryContext bounds{clip, set, g("project")};

    TransformLayerScene() { clip.layers.add(layer); }
    void update(int64_t frame) {
        // The context is given no services, as this layer has no font or other resource to load.
        LayerUpdateContext context(frame, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("project"), {});
        layer->update(context);
    }
};

TEST(TransformLayer, NewLayer) {
    const TransformLayer layer(g("T"));
    EXPECT_EQ(layer.type(), LayerType::transform);
    // The default rectangle is a square of 300 centred on the layer's origin, reaching 150 to each
    // side.
    EXPECT_EQ(layer.contentBounds, Rect(-150, -150, 300, 300));
    EXPECT_EQ(layer.transform.position, Float2{});
    EXPECT_EQ(layer.transform.rotation, 0);
    EXPECT_EQ(layer.transform.scale, (Float2{1, 1}));
    EXPECT_EQ(layer.transform.pivot, Float2{});
    EXPECT_TRUE(layer.transform.autoUpdatePivot);
    EXPECT_EQ(layer.name, "Transform");
    // The timeline shows three channels, but the single components x, y, sX and sY can be keyed as
    // well. There is no opacity, so "op" resolves to nothing.
    EXPECT_EQ(layer.getChannelsForTimeline(), (std::vector<KC>{KC::channel("pos"), KC::channel("rot"), KC::channel("s")}));
    for (const char* name : {"pos", "x", "y", "rot", "sX", "sY"})
        EXPECT_TRUE(layer.getKeyframePropertyRef(KC::channel(name))) << name;
    EXPECT_FALSE(layer.getKeyframePropertyRef(KC::channel("op")));
    EXPECT_EQ(layer.getChannelName(KC::channel("rot")), std::nullopt);
}

TEST(TransformLayer, StoredForm) {
    TransformLayer layer(g("T"));
    // A fixed date makes the whole record predictable, so it can be compared as one string.
    layer.lastModifiedDate = *Date::fromISO8601("2026-01-02T03:04:05Z");
    layer.contentBounds = Rect(1, 2, 30, 40);
    layer.transform.rotation = 0.5f;
    const json::Value record = layer.toJson();
    // The exact text also pins the order of the keys and the form of the numbers. The scale of (1,
    // 1) is a default and is left out of "tf".
    EXPECT_EQ(record.dump(), R"({"V":3,"Id":"T","Na":"Transform","LD":"2026-01-02T03:04:05Z","v":2,)"
                             R"("tf":{"p":[0.0,0.0],"r":0.5,"pv":[0.0,0.0]},"bo":{"o":[1.0,2.0],"s":[30.0,40.0]}})");
    writeRecordForCheck("layer", record);
    auto back = getLayerClass(LayerType::transform).decode(record);
    ASSERT_TRUE(back) << back.error().message;
    const auto& read = static_cast<const TransformLayer&>(**back);
    EXPECT_EQ(read.contentBounds, layer.contentBounds);
    EXPECT_EQ(read.transform.rotation, 0.5f);
    EXPECT_EQ(read.toJson().dump(), record.dump());

    // The object is left open on purpose: each tail below starts with a comma and closes it.
    const std::string base = R"({"V":3,"Id":"T","Na":"n","LD":"2026-01-02T03:04:05Z")";
    const std::string tf = R"("tf":{"p":[0.0,0.0]})";
    const std::string bo = R"("bo":{"o":[0.0,0.0],"s":[1.0,1.0]})";
    struct Case {
        const char* label;
        std::string tail;
        ErrorCode code;
    };
    // Version 3 is refused outright, while version 1 gets past the version check and fails only
    // because the transform it expects isn't found. A missing key gives notFound, and one of the
    // wrong shape gives invalid.
    const Case cases[] = {
        {"version 3", R"(,"v":3,)" + tf + "," + bo + "}", ErrorCode::unsupportedVersion},
        {"current transform under version 1", R"(,"v":1,)" + tf + "," + bo + "}", ErrorCode::notFound},
        {"no v", "," + tf + "," + bo + "}", ErrorCode::notFound},
        {"no tf", R"(,"v":2,)" + bo + "}", ErrorCode::notFound},
        {"no bo", R"(,"v":2,)" + tf + "}", ErrorCode::notFound},
        {"bo not a rectangle", R"(,"v":2,)" + tf + R"(,"bo":[1,2]})", ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto r = getLayerClass(LayerType::transform).decode(parsed(base + c.tail));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
    }
}

TEST(TransformLayer, DrawsNothingAndMeasuresItsRectangle) {
    TransformLayerScene scene;
    TransformLayer& layer = *scene.layer;
    RenderQueue queue;
    LayerRenderContext context;
    context.renderData = &scene.set;
    // With visibility ignored, an empty queue can't be explained by a hidden layer. The call also
    // comes before the first update, so rendering must cope with a layer that was never evaluated.
    context.ignoreVisibilityState = true;
    layer.render(context, nullptr, queue);
    EXPECT_TRUE(queue.nodes.empty());

    scene.update(1);
    EXPECT_EQ(layer.calculateBounds(scene.bounds), layer.contentBounds);
    EXPECT_EQ(layer.calculateBoundsInWorldSpace(scene.bounds, std::nullopt), layer.contentBounds);
    // The matrix scales by 2 and moves by 1 along x: the left edge goes to -150 × 2 + 1 = -299 and
    // the top to -300.
    EXPECT_EQ(layer.calculateBoundsInWorldSpace(scene.bounds, AffineTransform{2, 0, 0, 2, 1, 0}),
              Rect(-299, -300, 600, 600));

    // Rotated by 45 degrees the box of the 300 × 300 square is 300·√2 wide and high.
    layer.transform.rotation = std::numbers::pi_v<float> / 4;
    scene.update(1);
    const Rect rotated = *layer.calculateBoundsInWorldSpace(scene.bounds, std::nullopt);
    EXPECT_NEAR(rotated.size.x, 424.26, 0.01);
    EXPECT_NEAR(rotated.size.y, 424.26, 0.01);
    EXPECT_EQ(layer.calculateBounds(scene.bounds), layer.contentBounds);  // untransformed
    // The test is the turned square, not its world box: the box's corners lie outside it, the
    // square's own corner (150·√2 left of its centre) is inside.
    EXPECT_FALSE(layer.isPointInside({-200, -200}, scene.bounds));
    // The turned square holds the points with |x| + |y| up to about 212.13. This one sums to 280
    // and is outside, though the unturned square would contain it; 212 is just inside and 213 just
    // outside.
    EXPECT_FALSE(layer.isPointInside({-140, -140}, scene.bounds));
    EXPECT_TRUE(layer.isPointInside({-212, 0}, scene.bounds));
    EXPECT_FALSE(layer.isPointInside({-213, 0}, scene.bounds));
}

TEST(TransformLayer, HitTestIncludesTheEdges) {
    TransformLayerScene scene;
    TransformLayer& layer = *scene.layer;
    layer.transform.position = {10, 0};
    scene.update(1);
    // Writes a parent matrix straight into the render data, moving the layer down by 5 without a
    // real parent. Together with the position, the rectangle now spans -140 to 160 across and -145
    // to 155 down.
    scene.set.withAllRenderData<TransformLayer::RenderData>(layer.id(), [](auto& all) {
        all.transforms.parentToWorld = AffineTransform{1, 0, 0, 1, 0, 5};
    });
    struct Case {
        const char* label;
        Float2 point;
        bool inside;
    };
    const Case cases[] = {
        {"left edge", {-140, 0}, true},   {"right edge", {160, 0}, true},      {"top edge", {0, -145}, true},
        {"bottom edge", {0, 155}, true},  {"left of it", {-140.5f, 0}, false}, {"below it", {0, 155.5f}, false},
        {"the centre", {10, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(layer.isPointInside(c.point, scene.bounds), c.inside);
    }
    // A rectangle of zero size is a point at the transformed origin, the only point inside.
    layer.contentBounds = Rect::zero;
    EXPECT_EQ(layer.calculateBoundsInWorldSpace(scene.bounds, std::nullopt), Rect(10, 5, 0, 0));
    EXPECT_TRUE(layer.isPointInside({10, 5}, scene.bounds));
    EXPECT_FALSE(layer.isPointInside({10.01f, 5}, scene.bounds));
}

TEST(TransformLayer, UpdateAndModifiersWorkOnTheRenderData) {
    TransformLayerScene scene;
    TransformLayer& layer = *scene.layer;
    layer.keyframes = KeyframeData{};
    // The rotation runs from 0 to 2 over local frames 0 to 4, so frame 3, which is local frame 2,
    // gives 1.
    layer.keyframes->set(KC::channel("rot"),
                         KeyframeChannelData{{0, 4}, {EasingCurve::linear(), EasingCurve::linear()},
                                             KeyframeValues{std::vector<float>{0, 2}}});
    scene.update(3);
    EXPECT_FLOAT_EQ(layer.getCurrentTransform(scene.set).rotation, 1);
    // Uses the frame and set of the update above, so the modifiers start from the evaluated
    // values.
    LayerUpdateContext context(3, std::nullopt, {}, 0, scene.set, {}, std::nullopt, false, g("project"), {});
    // Every value type: a position replaces the position.
    layer.withPropertyModificationContext(context, [](const PropertyModifier& modify) {
        // Only the point itself, (3, 4), becomes the position; the (1, 1) beside it leaves no
        // trace in the result.
        modify(KC::channel("pos"), {PathControlPoint{{3, 4}, {1, 1}, {}}}, PropertyModificationOperation::replace);
        // The addition builds on the evaluated rotation, 1 + 0.5 = 1.5; starting from the layer's
        // own 0 it would give 0.5.
        modify(KC::channel("rot"), {0.5f}, PropertyModificationOperation::add);
    });
    const Transform t = layer.getCurrentTransform(scene.set);
    EXPECT_EQ(t.position, (Float2{3, 4}));
    EXPECT_FLOAT_EQ(t.rotation, 1.5f);
    // The modifiers must leave the layer's own transform alone, or a passing change would end up
    // in the stored record.
    EXPECT_EQ(layer.transform.position, Float2{});
    // The matrix handed to children has to follow the modified transform, not the layer's own.
    EXPECT_EQ(layer.getLocalToParent(scene.set), t.getAffineTransform());
}

}  // namespace
}  // namespace pemlark::transform_layer_test
