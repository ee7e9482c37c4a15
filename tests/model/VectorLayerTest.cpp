/*
 * Checks a vector layer from its stored record to the nodes it draws. Most tests put a layer on a
 * stage, request a frame, and read back the render data that the update left in that frame's set.
 * Rendering, bounds and hit tests then take the same set, so a change made to it, such as a bone
 * deformation, has to show in all of them. Built shapes are kept in a cache shared between frames,
 * which is why many checks ask whether two frames still share one value. After an edit to a
 * layer's shapes, the layer must be marked as updated before the next request, or the cached
 * shapes are served again.
 */
#include "engine/foundation/Shared.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/TSSAContext.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/KindsTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <random>

namespace pemlark::vector_layer_test {
namespace {

using test::g;
using KC = KeyframeChannel;
using RD = VectorLayer::RenderData;

// A text that does not parse fails the test at the EXPECT and yields a default value, so the
// caller runs on without dereferencing an empty result.
json::Value vectorParsed(const std::string& text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

TEST(VectorLayer, StoredForm) {
    VectorLayer layer(g("V"));
    // Opacity and blend mode are at their defaults and stay out of the record, while the version,
    // the transform and the shape list are written even when they hold nothing special.
    EXPECT_EQ(test::ownKeysOf(layer), R"("v":3,"tf":{"p":[0.0,0.0],"pv":[0.0,0.0]},"s":[])");
    writeRecordForCheck("layer", layer.toJson());

    // Only what differs from the defaults is written.
    VectorLayerShape stroked;
    // Enumerators are stored as their numbers: round is 1 and outside is 2. Renumbering either
    // enum would change the meaning of stored records.
    stroked.strokeWidth = 0.5f;
    stroked.joinStyle = LineJoinStyle::round;
    stroked.strokeAlignment = StrokeAlignment::outside;
    EXPECT_EQ(stroked.toJson().dump(), R"({"p":{"s":[]},"sW":0.5,"jS":1,"sA":2})");
    VectorLayerShape faint;
    // 0.001 of 255 is about 0.26, which becomes 0, so this fill equals the clear default and
    // leaves no key behind.
    faint.fill = Fill::color({0.001f, 0, 0, 0});  // 8-bit components all 0: the clear colour
    EXPECT_EQ(faint.toJson().dump(), R"({"p":{"s":[]}})");
    layer.opacity = 0.25f;
    layer.blendMode = BlendMode::multiply;
    layer.shapes = {test::squareShape({1, 2}, 3), stroked, faint};
    // Decoding goes through the class registered for the layer type and returns the layer by its
    // base type, hence the cast below.
    auto back = getLayerClass(LayerType::vector).decode(layer.toJson());
    ASSERT_TRUE(back) << back.error().message;
    const auto& v = static_cast<const VectorLayer&>(**back);
    EXPECT_EQ(v.opacity, 0.25f);
    EXPECT_EQ(v.blendMode, BlendMode::multiply);
    EXPECT_EQ(v.shapes, layer.shapes);
    EXPECT_EQ(v.shapes[2].fill, Fill::color(RGBAColor::clear));
    // Shape equality compares colours by their 8-bit components, so the written text is compared
    // as well to show that a second save gives the same record.
    EXPECT_EQ(v.toJson().dump(), layer.toJson().dump());

    // A shape record of no keys reads as the default shape.
    auto empty = VectorLayerShape::fromJson(vectorParsed("{}"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, VectorLayerShape{});
    EXPECT_EQ(empty->strokeAlignment, StrokeAlignment::center);

    struct Case {
        const char* label;
        std::string keys;
        std::optional<ErrorCode> error;
    };
    // Each row changes one thing about a minimal record. A missing required key, a version above 3
    // and a value of the wrong type or range are told apart by their error codes. Alignment 3 is
    // one past outside, the last case used here. The first row also shows that the transform may
    // leave out its pivot key and the record its shape list.
    const Case cases[] = {
        {"version and transform only", R"("v":3,"tf":{"p":[0,0]})", std::nullopt},
        {"no transform", R"("v":3)", ErrorCode::notFound},
        {"no version", R"("tf":{"p":[0,0]})", ErrorCode::notFound},
        {"newer version", R"("v":4,"tf":{"p":[0,0]})", ErrorCode::unsupportedVersion},
        {"current keys under an older version", R"("v":2,"op":1,"bM":0,"tf":{},"s":[])", ErrorCode::invalid},
        {"alignment outside its cases", R"("v":3,"tf":{"p":[0,0]},"s":[{"sA":3}])", ErrorCode::invalid},
        {"width of the wrong type", R"("v":3,"tf":{"p":[0,0]},"s":[{"sW":"wide"}])", ErrorCode::invalid},
        {"opacity of the wrong type", R"("v":3,"op":[],"tf":{"p":[0,0]})", ErrorCode::invalid},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto decoded = test::decodeKindExpecting<VectorLayer>(LayerType::vector, k.keys, k.error);
        // Rows that expect an error give no layer to look at; the helper has already compared the
        // code.
        if (!decoded) continue;
        const VectorLayer& d = *decoded;
        EXPECT_EQ(d.opacity, 1);
        EXPECT_EQ(d.blendMode, BlendMode::normal);
        EXPECT_TRUE(d.shapes.empty());
    }
}

TEST(VectorLayer, ShapeEquality) {
    // 0.2 and 0.2001 of 255 are 51 and about 51.03, so both reds are stored as 51 and the shapes
    // count as equal.
    VectorLayerShape a = test::squareShape({0, 0}, 1, {0.2f, 0.4f, 0.6f, 1});
    VectorLayerShape b = test::squareShape({0, 0}, 1, {0.2001f, 0.4f, 0.6f, 1});
    EXPECT_EQ(a, b) << "the same 8-bit components";
    // Widths have no such tolerance: a difference of one millionth already makes the shapes
    // differ. Each later change starts again from a copy of a, so that one field alone decides the
    // result.
    b.strokeWidth = 1e-6f;
    EXPECT_NE(a, b);
    b = a;
    b.strokeColor = Fill::gradient(GradientFill{});
    EXPECT_NE(a, b);
    b = a;
    b.capStyle = LineCapStyle::square;
    EXPECT_NE(a, b);
}

TEST(VectorLayer, ChannelsAndReferences) {
    VectorLayer layer(g("V"));
    EXPECT_EQ(layer.getChannelsForTimeline(),
              (std::vector<KC>{KC::channel("pos"), KC::channel("rot"), KC::channel("s"), KC::channel("op")}));
    const auto op = layer.getKeyframePropertyRef(KC::channel("op"));
    ASSERT_TRUE(op);
    EXPECT_EQ(op->getValueType(), KeyframeValueType::float_);
    op->setValue(layer, {1.5f});
    EXPECT_EQ(layer.opacity, 1.0f) << "limited to 0...1";
    EXPECT_EQ(layer.getKeyframePropertyRef(KC::channel("pos"))->getValueType(), KeyframeValueType::position);
    // The "s" channel is listed for the timeline, yet there is no property behind it to refer to.
    // An indexed "op" is a different channel from the plain one, so a lookup by name alone would
    // wrongly accept it.
    for (const KC& none : {KC::channel("s"), KC::channel("opacity"), KC::indexChannel("op", 0)})
        EXPECT_FALSE(layer.getKeyframePropertyRef(none)) << none.name;
    EXPECT_EQ(layer.getChannelName(KC::channel("pos")), std::nullopt);
    EXPECT_EQ(layer.getChannelName(KC::channel("op")), "Opacity");

    // The queries answer from a default entry they leave in the set.
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    // The set has never been updated, so no entry for this layer exists until the first query asks
    // for one.
    EXPECT_EQ(layer.getCurrentOpacity(set), 1);
    EXPECT_TRUE(set.hasEntry(layer.id()));
    EXPECT_EQ(layer.getLocalToParent(set), AffineTransform::identity);
}

TEST(VectorLayer, DrawableForm) {
    // Handles are given relative to their point, and left out they are zero, which makes a corner.
    const auto p = [](Float2 at, Float2 in = {}, Float2 out = {}) { return PathControlPoint{at, in, out}; };
    using C = VectorPathCommand;
    struct Case {
        const char* label;
        std::vector<Path::Subpath> subpaths;
        std::vector<C> commands;
    };
    // Path commands take absolute positions, so each handle is added to its point. In the second
    // row the in handle (0, 1) of the point (2, 0) becomes the control point (2, 1). In the third,
    // the segment back to the start leaves (1, 0) with the out handle (0, 1), giving (1, 1), and
    // arrives at (0, 0) without a handle. A segment is a line when both of its handles are zero. A
    // closed single point gets no segment back to itself.
    const Case cases[] = {
        {"open lines", {{{p({0, 0}), p({1, 0}), p({1, 1})}, false}},
         {C::moveTo({0, 0}), C::lineTo({1, 0}), C::lineTo({1, 1})}},
        {"a handle makes a cubic", {{{p({0, 0}, {}, {1, 0}), p({2, 0}, {0, 1})}, false}},
         {C::moveTo({0, 0}), C::curveTo({2, 0}, {1, 0}, {2, 1})}},
        {"closed: back to the first point", {{{p({0, 0}), p({1, 0}, {}, {0, 1})}, true}},
         {C::moveTo({0, 0}), C::lineTo({1, 0}), C::curveTo({0, 0}, {1, 1}, {0, 0}), C::closePath()}},
        {"closed single point", {{{p({3, 4})}, true}}, {C::moveTo({3, 4}), C::closePath()}},
        {"subpaths without points are skipped", {{{}, true}, {{p({5, 5})}, false}}, {C::moveTo({5, 5})}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        VectorLayerShape shape;
        shape.path.subpaths = k.subpaths;
        shape.path.cornerRadius[{0, 0}] = 4;  // never applied
        shape.strokeColor = Fill::color({0, 0, 1, 1});
        shape.strokeWidth = 3;
        shape.capStyle = LineCapStyle::round;
        const VectorShape drawable = shape.drawableShape();
        EXPECT_EQ(drawable.path.commands, k.commands);
        // A fill is present although the shape sets none, so the default fill is carried over too.
        ASSERT_TRUE(drawable.fill && drawable.stroke);
        EXPECT_EQ(drawable.stroke->color, RGBAColor(0, 0, 1, 1));
        // A stroke has separate places for a plain colour and a gradient; a colour stroke leaves
        // the gradient empty.
        EXPECT_FALSE(drawable.stroke->gradient);
        EXPECT_EQ(drawable.stroke->width, 3);
        EXPECT_EQ(drawable.stroke->lineCap, LineCapStyle::round);
        EXPECT_FALSE(drawable.stroke->dash);
    }
}

// A stage with one layer of two squares that do not touch, of sides 10 and 5. The base is
// constructed before the member, so addTop can already be used in its initializer, and the shapes
// are set before any frame is requested.
struct VectorStage : test::KindsStage {
    std::shared_ptr<VectorLayer> layer = addTop(std::make_shared<VectorLayer>(g("V")));
    VectorStage() { layer->shapes = {test::squareShape({0, 0}, 10), test::squareShape({20, 0}, 5)}; }
    // Returns a copy of the layer's render data, which stays usable after the set is gone or
    // changed. The shapes inside are a shared value, so copies from two frames can still be asked
    // whether they hold the same one.
    RD at(RenderDataSet& set) { return set.withRenderData<RD>(layer->id(), [](RD& d) { return d; }); }
};

TEST(VectorLayer, UpdateBuildsShapesOncePerLayer) {
    VectorStage s;
    s.layer->keyframes = KeyframeData{};
    // Requested frames count from 1 and keys from 0. Frame 6 therefore reads the keys at 5,
    // halfway, giving opacity 0.5 and x 50, and frame 11 reads them at 10, giving opacity 1.
    s.layer->keyframes->set(KC::channel("op"), test::linearChannel({0, 10}, KeyframeValues{std::vector<float>{0, 1}}));
    s.layer->keyframes->set(KC::channel("x"), test::linearChannel({0, 10}, KeyframeValues{std::vector<float>{0, 100}}));
    s.layer->blendMode = BlendMode::screen;
    auto first = s.request(6);
    auto second = s.request(11);
    const RD a = s.at(*first), b = s.at(*second);
    EXPECT_FLOAT_EQ(a.opacity, 0.5f);
    EXPECT_FLOAT_EQ(a.transform.position.x, 50);
    EXPECT_EQ(b.opacity, 1);
    EXPECT_EQ(a.blendMode, BlendMode::screen);
    ASSERT_EQ(a.shapes->size(), 2u);
    EXPECT_TRUE(a.shapes.sharesValueWith(b.shapes)) << "built once for both frames";
    EXPECT_TRUE((*a.shapes)[0].gpuCacheHandle);
    // The two shapes of a layer must not share a slot, or the geometry cached for one would be
    // used to draw the other.
    EXPECT_NE((*a.shapes)[0].gpuCacheHandle, (*a.shapes)[1].gpuCacheHandle);
    EXPECT_EQ(*(*a.shapes)[1].vectorShape, s.layer->shapes[1].drawableShape());

    // An edit drops the cached shapes: the next update builds them anew, with new slots.
    s.layer->shapes.pop_back();
    // The mark has to be set before the request, and the flags are cleared only after it, so the
    // edit is still pending while frame 6 is built again.
    s.clip->markLayerAsUpdated(s.layer->id());
    auto edited = s.request(6);
    s.clip->refreshFlags.reset();
    const RD c = s.at(*edited);
    ASSERT_EQ(c.shapes->size(), 1u);
    EXPECT_NE((*c.shapes)[0].gpuCacheHandle, (*a.shapes)[0].gpuCacheHandle);
    // The rebuilt shapes replace the layer's entry in the cache and do not add a second one.
    EXPECT_EQ(s.sets.vectorLayerDataEntries().count(), 1);

    // Without the engine the update leaves the render data alone.
    RenderDataSet bare(s.clip->id(), 1, false, std::nullopt, true);
    // This context is given no services, unlike those of the skinning test, and without them there
    // is no cache to take shapes from.
    LayerUpdateContext context(1, std::nullopt, {}, 0, bare, {}, std::nullopt, true, test::KINDS_PROJECT, s.clip);
    s.layer->update(context);
    EXPECT_FALSE(bare.hasEntry(s.layer->id()));
}

// Random layers, updated at random frames through the cache, match a fresh build of their shapes.
TEST(VectorLayer, CachedUpdatesEqualFreshBuilds) {
    // The fixed seed repeats the same sequence on each run. The draws inside the braces below are
    // evaluated from left to right, so their order is fixed as well.
    std::mt19937 rng(1077);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    VectorStage s;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        s.layer->shapes.clear();
        // The counts may be zero at each level: 0 to 5 shapes, 0 to 2 subpaths and 0 to 3 points.
        // Each bound is drawn once in the loop's initializer; drawn in the condition it would
        // change from pass to pass.
        for (int i = 0, n = int(rng() % 6); i < n; ++i) {
            VectorLayerShape shape;
            for (int k = 0, m = int(rng() % 3); k < m; ++k) {
                Path::Subpath sub;
                sub.closed = rng() % 2;
                for (int j = 0, q = int(rng() % 4); j < q; ++j)
                    sub.controlPoints.push_back({{coordinate(rng), coordinate(rng)},
                                                 rng() % 2 ? Float2{coordinate(rng), 0} : Float2{},
                                                 rng() % 2 ? Float2{0, coordinate(rng)} : Float2{}});
                shape.path.subpaths.push_back(std::move(sub));
            }
            shape.strokeWidth = float(rng() % 5);
            shape.strokeAlignment = StrokeAlignment(rng() % 3);
            s.layer->shapes.push_back(shape);
        }
        // Without the mark the shapes of the previous round would still be in the cache and the
        // comparison would fail.
        s.clip->markLayerAsUpdated(s.layer->id());
        s.refresh();
        for (int k = 0; k < 3; ++k) {
            const RD d = s.at(*s.request(1 + int64_t(rng() % 40)));
            std::vector<VectorLayerShapeRenderData> fresh;
            // The fresh build serves as the reference. Only paths and drawable forms are compared
            // with it, since cache slots belong to a particular build.
            s.layer->buildShapeRenderData(fresh, nullptr);
            ASSERT_EQ(d.shapes->size(), fresh.size());
            for (size_t i = 0; i < fresh.size(); ++i) {
                EXPECT_EQ((*d.shapes)[i].path, fresh[i].path);
                EXPECT_EQ((*d.shapes)[i].vectorShape, fresh[i].vectorShape);
            }
        }
    }
}

// Screen-space anti-aliasing is asked for by shapes with an edge between pixels, judged without
// the jitter of the anti-aliasing step being drawn.
TEST(VectorLayer, AsksForAntiAliasingOnlyForEdgesBetweenPixels) {
    struct Case {
        const char* label;
        AffineTransform view;
        int64_t step;
        bool asks;
    };
    // The squares have whole-number corners, so the view alone decides where their edges fall. A
    // shift of 3.5 puts the left edge at 3.5, and a scale of a third puts the first square's right
    // edge at about 3.33. The second row has the same view as the first but a later step, so it
    // fails if the jitter is taken for part of the view.
    const Case cases[] = {
        {"on whole pixels", {1, 0, 0, 1, 3, 7}, 0, false},
        {"on whole pixels, jittered", {1, 0, 0, 1, 3, 7}, 5, false},
        {"half a pixel off", {1, 0, 0, 1, 3.5f, 7}, 0, true},
        {"scaled by a third", {1.0f / 3, 0, 0, 1.0f / 3, 0, 0}, 0, true},
        {"turned", AffineTransform::forRotation(0.1f, {0, 0}), 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        VectorStage s;
        auto set = s.request(1);
        auto render = s.renderContext(*set, 1);
        const TSSAContext aa(TSSAContext::AAQuality::high, k.step);
        // The jitter is multiplied on the left, so it is applied after the view, in pixels. The
        // context is handed over as well, which lets the render work out the position without the
        // jitter.
        render.context.viewMat = aa.aaOffset().value_or(AffineTransform::identity) * k.view;
        render.context.aaContext = &aa;
        render.context.needsScreenSpaceAA = std::make_shared<Shared<bool>>(false);
        RenderQueue queue;
        s.layer->render(render.context, nullptr, queue);
        // A layer that drew nothing would leave the flag at false too, so the rows expecting false
        // need this check to mean anything.
        ASSERT_FALSE(queue.nodes.empty());
        EXPECT_EQ(render.context.needsScreenSpaceAA->value(), k.asks);
    }
}

TEST(VectorLayer, RenderNodes) {
    struct Case {
        const char* label;
        float opacity;
        BlendMode mode;
        std::optional<LayerRenderOverrideContext> overrides;
        std::string shape;
        float groupOpacity;
        BlendMode groupMode;
    };
    // A group is made when the effective opacity is below 1 or the blend mode is neither normal
    // nor passthrough, so that both apply once to the finished layer and not to each shape in
    // turn. An override replaces only the values it holds: with the blend mode alone overridden,
    // the layer's own 0.5 remains. At opacity 0 no node is made. The group values are compared
    // only in rows that produce a group.
    const Case cases[] = {
        {"opaque normal", 1, BlendMode::normal, {}, "gpuVector gpuVector", 1, BlendMode::normal},
        {"half opacity", 0.5f, BlendMode::normal, {}, "group(gpuVector gpuVector)", 0.5f, BlendMode::normal},
        {"passthrough", 1, BlendMode::passthrough, {}, "gpuVector gpuVector", 1, BlendMode::normal},
        {"multiply", 1, BlendMode::multiply, {}, "group(gpuVector gpuVector)", 1, BlendMode::multiply},
        {"override replaces the opacity", 0.5f, BlendMode::normal, LayerRenderOverrideContext{0.3f, std::nullopt},
         "group(gpuVector gpuVector)", 0.3f, BlendMode::normal},
        {"override of the blend mode only", 0.5f, BlendMode::normal,
         LayerRenderOverrideContext{std::nullopt, BlendMode::screen}, "group(gpuVector gpuVector)", 0.5f,
         BlendMode::screen},
        {"full override ungroups", 0.5f, BlendMode::multiply, LayerRenderOverrideContext{1.0f, BlendMode::normal},
         "gpuVector gpuVector", 1, BlendMode::normal},
        {"transparent", 0, BlendMode::normal, {}, "", 1, BlendMode::normal},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        VectorStage s;
        s.layer->opacity = k.opacity;
        s.layer->blendMode = k.mode;
        s.layer->transform.position = {5, 0};
        auto set = s.request(1);
        set->withRenderTransforms(s.layer->id(), [](RenderTransforms& t) { t.parentToWorld = AffineTransform{2, 0, 0, 2, 0, 0}; });
        auto render = s.renderContext(*set, 1);
        render.context.viewMat = {1, 0, 0, 1, 0, 7};
        render.context.needsScreenSpaceAA = std::make_shared<Shared<bool>>(false);
        RenderQueue queue;
        s.layer->render(render.context, k.overrides ? &*k.overrides : nullptr, queue);
        EXPECT_EQ(test::nodeShape(queue.nodes), k.shape);
        EXPECT_FALSE(render.context.needsScreenSpaceAA->value()) << "the squares sit on whole pixels";
        if (queue.nodes.empty()) continue;
        std::vector<AnyRenderNode> shapes = queue.nodes;
        if (const auto* group = queue.nodes[0].tryAs<CompositeGroupNode>()) {
            EXPECT_EQ(group->opacity, k.groupOpacity);
            EXPECT_EQ(group->blendMode, k.groupMode);
            EXPECT_TRUE(group->optimizable);
            // From here on the shape nodes are checked alike, whether they came inside a group or
            // directly in the queue.
            shapes = group->children;
        }
        const RD d = s.at(*set);
        for (size_t i = 0; i < shapes.size(); ++i) {
            const auto& node = shapes[i].as<GPUVectorNode>();
            // The opacity and blend mode sit on the group; repeating them on its children would
            // apply them twice.
            EXPECT_EQ(node.opacity, 1);
            EXPECT_EQ(node.blendMode, BlendMode::normal);
            // The order is view, then parent-to-world, then the layer's transform. The layer's
            // origin moves to x 5, is doubled to 10, and the view adds 7 to y; the scale of 2 is
            // kept.
            EXPECT_EQ(node.mv, (AffineTransform{2, 0, 0, 2, 10, 7}));
            EXPECT_EQ(node.cacheHandle, (*d.shapes)[i].gpuCacheHandle);
            EXPECT_FALSE(node.tint || node.selectionIdRendering);
        }
    }
}

TEST(VectorLayer, RenderVisibilitySelectionAndSkippedEntries) {
    VectorStage s;
    auto set = s.request(1);
    auto render = s.renderContext(*set, 1);
    RenderQueue queue;
    // Visibility is read from the layer at render time, so hiding it after the request is enough.
    s.layer->visible = false;
    s.layer->render(render.context, nullptr, queue);
    EXPECT_TRUE(queue.nodes.empty());
    render.context.ignoreVisibilityState = true;
    SelectionIDRenderContext selection;
    // Another layer takes the first colour, so V must get the second; a render that started the
    // colours afresh would be noticed.
    selection.nextColor(g("other"));
    render.context.selectionRenderContext = &selection;
    // An entry without a drawable form draws nothing.
    set->withRenderData<RD>(s.layer->id(), [](RD& d) { d.shapes.mutableValue()[0].vectorShape.reset(); });
    s.layer->render(render.context, nullptr, queue);
    // Of the two squares only the second is left to draw. A single colour was still taken, for the
    // layer as a whole.
    ASSERT_EQ(test::nodeShape(queue.nodes), "gpuVector");
    const auto& node = queue.nodes[0].as<GPUVectorNode>();
    EXPECT_TRUE(node.selectionIdRendering);
    EXPECT_EQ(selection.ids(), (std::vector<GUID>{g("other"), g("V")})) << "one colour per render";
    ASSERT_TRUE(node.tint);
    // V stands at index 1 in the list of ids, and its tint has a blue component of 1.
    EXPECT_EQ(node.tint->bI(), 1);
    // Cached shapes are not touched by the change of this frame's copy.
    EXPECT_TRUE(s.sets.vectorLayerDataEntries().get(s.layer->id())->shapes->at(0).vectorShape);
}

TEST(VectorLayer, BoundsAndHitTest) {
    // A square from 0 to 10 with a stroke 10 wide grows by 5 on each side when the stroke is
    // centred, by 10 when it is outside and not at all when it is inside.
    const auto stroked = [](float alpha, StrokeAlignment alignment) {
        VectorLayerShape shape = test::squareShape({0, 0}, 10);
        shape.strokeColor = Fill::color({0, 0, 0, alpha});
        shape.strokeWidth = 10;
        shape.strokeAlignment = alignment;
        return shape;
    };
    VectorLayerShape curve;
    // Only the first point has a handle, so the curve's height is -30t(1-t)². Its extreme is at t
    // = 1/3, which gives -40/9, about -4.44, while the control polygon reaches down to -10.
    curve.path.subpaths = {{{{{0, 0}, {}, {10, -10}}, {{10, 0}, {}, {}}}, false}};
    VectorLayerShape point;
    point.path.subpaths = {{{{{3, 4}, {}, {}}}, false}};
    // The transparent colour is replaced by a gradient on the next line, and a gradient stroke
    // counts towards the bounds without a look at its alpha.
    VectorLayerShape gradient = stroked(0, StrokeAlignment::outside);
    gradient.strokeColor = Fill::gradient(GradientFill{});
    struct Case {
        const char* label;
        std::vector<VectorLayerShape> shapes;
        bool controlPolygon;
        Rect bounds;
    };
    const float e = 1.1920929e-7f;
    // An alpha of 0.001 becomes 0 in 8 bits, so that stroke is invisible and does not widen the
    // bounds, whereas 0.01 becomes at least 2 and does. In the last row an empty shape counted as
    // a rectangle at the origin would pull the union to (0, 0) instead of leaving it at (1, 1).
    const Case cases[] = {
        {"no shapes", {}, false, Rect::zero},
        {"alpha 0.001 adds nothing", {stroked(0.001f, StrokeAlignment::center)}, false, Rect(0, 0, 10, 10)},
        {"alpha 0.01, centred", {stroked(0.01f, StrokeAlignment::center)}, false, Rect(-5, -5, 20, 20)},
        {"inside", {stroked(1, StrokeAlignment::inside)}, false, Rect(0, 0, 10, 10)},
        {"outside", {stroked(1, StrokeAlignment::outside)}, false, Rect(-10, -10, 30, 30)},
        {"a gradient stroke counts", {gradient}, false, Rect(-10, -10, 30, 30)},
        {"union in order", {test::squareShape({0, 0}, 2), test::squareShape({5, 6}, 1)}, false, Rect(0, 0, 6, 7)},
        {"exact curve extent", {curve}, false, Rect(0, -40.0f / 9, 10, 40.0f / 9)},
        {"control polygon of the curve", {curve}, true, Rect(0, -10, 10, 10)},
        {"control polygon of one point", {point}, true, Rect(3, 4, e, e)},
        {"shapes without subpaths are skipped", {VectorLayerShape{}, test::squareShape({1, 1}, 1)}, false,
         Rect(1, 1, 1, 1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        VectorStage s;
        s.layer->shapes = k.shapes;
        auto set = s.request(1);
        BoundsQueryContext query = s.boundsContext(*set);
        query.usePathControlPolygonBounds = k.controlPolygon;
        const Rect b = s.layer->calculateBounds(query);
        EXPECT_NEAR(b.origin.x, k.bounds.origin.x, 1e-4);
        EXPECT_NEAR(b.origin.y, k.bounds.origin.y, 1e-4);
        EXPECT_NEAR(b.size.x, k.bounds.size.x, 1e-4);
        EXPECT_NEAR(b.size.y, k.bounds.size.y, 1e-4);
    }

    // World bounds and the hit test go through parent-to-world · transform.
    VectorStage s;
    s.layer->transform.position = {100, 50};
    s.layer->shapes = {test::squareShape({0, 0}, 10)};
    auto set = s.request(1);
    set->withRenderTransforms(s.layer->id(), [](RenderTransforms& t) { t.parentToWorld = AffineTransform{2, 0, 0, 2, 0, 0}; });
    BoundsQueryContext query = s.boundsContext(*set);
    // The corner (0, 0) moves to (100, 50) and is then doubled to (200, 100), and the side of 10
    // becomes 20. The optional matrix is applied after that, in world space, which takes x from
    // 200 to 0.
    EXPECT_EQ(s.layer->calculateBoundsInWorldSpace(query, std::nullopt), Rect(200, 100, 20, 20));
    EXPECT_EQ(s.layer->calculateBoundsInWorldSpace(query, AffineTransform{1, 0, 0, 1, -200, 0}), Rect(0, 100, 20, 20));
    // Points exactly on an edge or a corner count as inside; a hundredth beyond does not.
    for (const auto& [point, inside] : std::vector<std::pair<Float2, bool>>{
             {{200, 100}, true}, {{220, 120}, true}, {{210, 110}, true}, {{220.01f, 110}, false}, {{199.99f, 100}, false}})
        EXPECT_EQ(s.layer->isPointInside(point, query), inside) << point.x << ", " << point.y;
    s.layer->shapes.clear();
    s.clip->markLayerAsUpdated(s.layer->id());
    auto empty = s.request(1);
    BoundsQueryContext emptyQuery = s.boundsContext(*empty);
    empty->withRenderTransforms(s.layer->id(), [](RenderTransforms& t) { t.parentToWorld = AffineTransform::identity; });
    // A layer without shapes has zero bounds in its own space, which still go through the
    // transform, so the result is an empty rectangle at the layer's position and not at the
    // world's origin.
    EXPECT_EQ(s.layer->calculateBoundsInWorldSpace(emptyQuery, std::nullopt), Rect(100, 50, 0, 0));
}

TEST(VectorLayer, SkinningDeformsAFrameCopy) {
    VectorStage s;
    SkinningData skinning;
    auto set = s.request(1);
    // Kept as the reference: as long as a later read shares its shapes with this copy, the
    // skinning has written nothing.
    const RD before = s.at(*set);
    LayerUpdateContext context(1, std::nullopt, {}, 0, *set, {}, std::nullopt, true, test::KINDS_PROJECT, s.clip);
    // The context is made by hand, so the services have to be set here; the calls below are then
    // turned away for the reason under test and not for a missing engine.
    context.services = &s.services;

    // A hidden layer, and one without its clip, are left alone.
    s.layer->visible = false;
    s.layer->updateSkinning(context, skinning);
    EXPECT_TRUE(s.at(*set).shapes.sharesValueWith(before.shapes));
    s.layer->visible = true;
    LayerUpdateContext orphan(1, std::nullopt, {}, 0, *set, {}, std::nullopt, true, test::KINDS_PROJECT, {});
    orphan.services = &s.services;
    s.layer->updateSkinning(orphan, skinning);
    EXPECT_TRUE(s.at(*set).shapes.sharesValueWith(before.shapes));

    // Entries past the layer's shapes (the layer lost one since) have nothing to deform.
    s.layer->shapes.pop_back();
    // The layer now has one shape while the frame's render data still has two entries, because no
    // update has run since. The indexes must be checked against the layer, or the second entry
    // would read past its shapes.
    s.layer->updateSkinning(context, skinning);
    const RD after = s.at(*set);
    ASSERT_EQ(after.shapes->size(), 2u);
    EXPECT_FALSE(after.shapes.sharesValueWith(before.shapes));
    EXPECT_NE((*after.shapes)[0].gpuCacheHandle, (*before.shapes)[0].gpuCacheHandle) << "a new slot per skinning";
    // The skinning data is empty, so the geometry comes out equal even though the entry was built
    // anew.
    EXPECT_EQ((*after.shapes)[0].vectorShape, (*before.shapes)[0].vectorShape);
    EXPECT_EQ((*after.shapes)[1].gpuCacheHandle, (*before.shapes)[1].gpuCacheHandle) << "the surplus entry is skipped";
    // The cache keeps the shapes as built; the next frame starts from them again.
    const auto cached = s.sets.vectorLayerDataEntries().get(s.layer->id());
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->shapes.sharesValueWith(before.shapes));
    // The layer was not marked after losing its shape, so the cache still hands out both squares
    // for frame 2.
    EXPECT_TRUE(s.at(*s.request(2)).shapes.sharesValueWith(before.shapes));
}

Fill boneGradient(Float2 start, Float2 end) {
    GradientFill gradient;
    gradient.gradient.colors = {{RGBAColor{1, 0, 0, 1}, 0}, {RGBAColor{0, 0, 1, 1}, 1}};
    gradient.start = start;
    gradient.end = end;
    return Fill::gradient(gradient);
}

// Layer V at (100, 50): a 100-square filled and stroked (10 wide, centred) with gradients, and a
// rig whose one bone is keyed to turn a quarter by local frame 10. Each row puts the rig
// elsewhere; every point of V goes where the row says, its shape, node, bounds and hit test with it.
TEST(VectorLayer, BonesDeformTheShapesAndTheirGradientsForEveryReader) {
    constexpr float HALF_PI = std::numbers::pi_v<float> / 2;
    // Returns the function that turns a point about the centre. About the origin a quarter turn
    // takes (100, 0) to (0, 100). The captures are copies, since the function outlives this call.
    const auto turnedAbout = [](Float2 centre, float turn) {
        return [=](Float2 p) {
            const float c = std::cos(turn), s = std::sin(turn);
            const Float2 v = p - centre;
            return centre + Float2{v.x * c - v.y * s, v.x * s + v.y * c};
        };
    };
    const auto unmoved = [](Float2 p) { return p; };
    struct Row {
        const char* name;
        bool onItsAnimationLayer;  // the rig on the animation layer whose drawing holds V
        Float2 boneRoot;           // in the rig's target's space
        bool boundElsewhere;       // the bone binds another layer only
        std::function<Float2(Float2)> local;  // where a point of V's space goes at local frame 10
    };
    // V lies at (100, 50), so a bone at (150, 50) in the world sits at (50, 0) in V's space. There
    // the point (100, 0) is 50 to the right of the bone and ends up at (50, 50). The last row has
    // the same bone as the first, but bound to a layer that is not V, so each point stays where it
    // is.
    const Row rows[] = {
        {"V's own rig, the bone at V's origin", false, {0, 0}, false, turnedAbout({0, 0}, HALF_PI)},
        {"the animation layer's rig, the bone at (150, 50) of the world", true, {150, 50}, false,
         turnedAbout({50, 0}, HALF_PI)},
        {"a bone bound to another layer", false, {0, 0}, true, unmoved},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::KindsStage s;
        auto v = std::make_shared<VectorLayer>(g("V"));
        v->transform.position = {100, 50};
        VectorLayerShape shape = test::squareShape({0, 0}, 100);
        shape.fill = boneGradient({0, 0}, {100, 0});
        shape.strokeColor = boneGradient({0, 100}, {100, 100});
        shape.strokeWidth = 10;
        v->shapes = {shape};
        auto rig = std::make_shared<BoneEffect>(g("rig"));
        Bone bone;
        bone.bindPose = {row.boneRoot, 0, 100};
        // Left empty, the list lets the bone act on V. Once it names a layer, those not named are
        // left out.
        if (row.boundElsewhere) bone.boundLayers = {g("other")};
        rig->bones = {bone};
        rig->keyframes = KeyframeData{};
        // Frame 1 reads the angle at 0, the pose at rest, and frame 11 reads it at 10, the full
        // quarter turn.
        rig->keyframes->set(BoneEffect::Channels::ROT(0),
                            test::linearChannel({0, 10}, KeyframeValues{std::vector<float>{0, HALF_PI}}));
        s.clip->layers.add(rig);
        if (row.onItsAnimationLayer) {
            auto animation = s.addTop(std::make_shared<StandardAnimationLayer>(g("A")));
            auto drawing = std::make_shared<AnimationDrawing>(g("D"), animation->id(), 1, 20);
            drawing->add(*v);
            s.clip->layers.add(v);
            s.clip->drawings.add(drawing);
            animation->drawings.push_back(drawing->id());
            // The link is set in both directions: the target lists the rig among its effects, and
            // the rig names its target.
            animation->effects = std::vector<GUID>{rig->id()};
            rig->effectTargetId = animation->id();
        } else {
            s.addTop(v);
            v->effects = std::vector<GUID>{rig->id()};
            rig->effectTargetId = v->id();
        }

        // At rest nothing moves: the frame shows the cached shapes as built.
        const auto at = [&](RenderDataSet& set) { return set.withRenderData<RD>(v->id(), [](RD& d) { return d; }); };
        const RD rest = at(*s.request(1));
        const std::optional<RenderDataSetManager::VectorLayerDataEntry> cached =
            s.sets.vectorLayerDataEntries().get(v->id());
        ASSERT_TRUE(cached);
        ASSERT_EQ(rest.shapes->size(), 1u);
        EXPECT_EQ((*rest.shapes)[0].path, shape.path);

        auto set = s.request(11);
        const RD d = at(*set);
        ASSERT_EQ(d.shapes->size(), 1u);
        const VectorLayerShapeRenderData& entry = (*d.shapes)[0];
        const std::vector<PathControlPoint>& points = entry.path.subpaths.at(0).controlPoints;
        ASSERT_EQ(points.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            const Float2 want = row.local(shape.path.subpaths[0].controlPoints[k].position);
            EXPECT_NEAR(points[k].position.x, want.x, 1e-3f) << "point " << k;
            EXPECT_NEAR(points[k].position.y, want.y, 1e-3f) << "point " << k;
        }
        // The gradients' end points follow the bone; the drawable shape is the deformed one.
        ASSERT_TRUE(entry.vectorShape);
        ASSERT_TRUE(entry.vectorShape->fill);
        const GradientFill* fill = entry.vectorShape->fill->asGradient();
        ASSERT_TRUE(fill);
        ASSERT_TRUE(entry.vectorShape->stroke && entry.vectorShape->stroke->gradient);
        const GradientFill& stroke = *entry.vectorShape->stroke->gradient;
        // The gradient points lie on corners of the square, so they must travel exactly as those
        // corners do. The fill runs along one edge and the stroke along the opposite one, which
        // tells the two apart.
        for (const auto& [got, from] : {std::pair{fill->start, Float2{0, 0}}, std::pair{fill->end, Float2{100, 0}},
                                        std::pair{stroke.start, Float2{0, 100}}, std::pair{stroke.end, Float2{100, 100}}}) {
            const Float2 want = row.local(from);
            EXPECT_NEAR(got.x, want.x, 1e-3f) << "gradient point from " << from.x << ", " << from.y;
            EXPECT_NEAR(got.y, want.y, 1e-3f) << "gradient point from " << from.x << ", " << from.y;
        }
        // The drawable path has to be the one that follows from the deformed points. A drawable
        // left over from before the deformation would differ in the rows where the bone moves V.
        VectorPath rebuilt;
        vectorPathWithoutCornerRadius(entry.path, rebuilt);
        EXPECT_EQ(entry.vectorShape->path, rebuilt);
        EXPECT_EQ(entry.gpuCacheHandle == (*rest.shapes)[0].gpuCacheHandle, false) << "a new slot per skinning";
        EXPECT_EQ(cached->shapes->at(0).path, shape.path) << "the cache keeps the undeformed shape";

        // The render draws the deformed shape.
        test::KindsStage::Render r = s.renderContext(*set, 11);
        RenderQueue queue;
        v->render(r.context, nullptr, queue);
        ASSERT_EQ(queue.nodes.size(), 1u);
        EXPECT_EQ(queue.nodes[0].as<GPUVectorNode>().shape, *entry.vectorShape);

        // Bounds and the hit test: the deformed square grown by half the stroke, in V's space.
        const Float2 a = row.local({0, 0}), b = row.local({100, 100});
        // A quarter turn keeps the square upright, so two opposite corners are enough and the side
        // stays 100. In the first row they land on (0, 0) and (-100, 100), so the box starts at
        // (-100, 0), and growing it by 5 gives (-105, -5) with sides of 110.
        const Rect box = Rect(Float2{std::min(a.x, b.x), std::min(a.y, b.y)}, Float2{100, 100}).inset(-5);
        BoundsQueryContext query = s.boundsContext(*set);
        // The square has no handles, so the exact extent and the control polygon must agree,
        // before and after the turn.
        for (const bool controlPolygon : {false, true}) {
            query.usePathControlPolygonBounds = controlPolygon;
            const Rect local = v->calculateBounds(query);
            EXPECT_NEAR(local.origin.x, box.origin.x, 1e-2f) << controlPolygon;
            EXPECT_NEAR(local.origin.y, box.origin.y, 1e-2f) << controlPolygon;
            EXPECT_NEAR(local.size.x, box.size.x, 1e-2f) << controlPolygon;
            EXPECT_NEAR(local.size.y, box.size.y, 1e-2f) << controlPolygon;
        }
        query.usePathControlPolygonBounds = false;
        const Float2 toWorld{100, 50};
        EXPECT_TRUE(v->isPointInside(toWorld + row.local({50, 90}), query));
        const bool moved = !row.boundElsewhere;
        // In the first row the turned square with its stroke ends at x = 5 and in the second at x
        // = 55, so x = 95 is outside both and inside only the square that stayed.
        EXPECT_EQ(v->isPointInside(toWorld + Float2{95, 50}, query), !moved) << "where the unmoved square's right edge was";
    }
}

// V in the drawing of animation layer A, whose rig turns its one bone a quarter and whose mesh
// takes the bones from the drawing while it shows: the mesh hidden, V follows the bone; shown
// again, V is drawn as stored once more in the same frame's set, as in a set made anew.
TEST(VectorLayer, AMeshOfTheAnimationLayerTakesTheBonesBackFromTheShapes) {
    test::KindsStage s;
    auto animation = s.addTop(std::make_shared<StandardAnimationLayer>(g("A")));
    auto drawing = std::make_shared<AnimationDrawing>(g("D"), animation->id(), 1, 20);
    auto v = std::make_shared<VectorLayer>(g("V"));
    v->shapes = {test::squareShape({0, 0}, 100)};
    drawing->add(*v);
    s.clip->layers.add(v);
    s.clip->drawings.add(drawing);
    animation->drawings.push_back(drawing->id());
    auto rig = std::make_shared<BoneEffect>(g("rig"));
    Bone bone;
    bone.bindPose = {{0, 0}, 0, 100};
    rig->bones = {bone};
    rig->keyframes = KeyframeData{};
    // A single key at local frame 0, the frame that request(1) shows, so the bone is already
    // turned in the first set.
    rig->keyframes->set(BoneEffect::Channels::ROT(0),
                        test::linearChannel({0}, KeyframeValues{std::vector<float>{std::numbers::pi_v<float> / 2}}));
    auto mesh = std::make_shared<MeshEffect>(g("mesh"));
    // The list needs one element type, so both effects are converted to pointers to the base
    // layer.
    for (const std::shared_ptr<BaseLayer>& effect : {std::shared_ptr<BaseLayer>(rig), std::shared_ptr<BaseLayer>(mesh)}) {
        effect->effectTargetId = animation->id();
        s.clip->layers.add(effect);
    }
    animation->effects = std::vector<GUID>{rig->id(), mesh->id()};
    const auto corner = [&](RenderDataSet& set) {
        // Control point 1 is the corner stored at (100, 0), which the bone takes to (0, 100). The
        // corner at the bone's root would not move and could tell nothing.
        return set.withRenderData<RD>(v->id(), [](RD& d) { return (*d.shapes)[0].path.subpaths[0].controlPoints[1].position; });
    };
    const Float2 stored{100, 0}, turned{0, 100};
    const auto expectAt = [](Float2 got, Float2 want, const char* when) {
        EXPECT_NEAR(got.x, want.x, 1e-3f) << when;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << when;
    };
    const std::shared_ptr<RenderDataSet> set = s.request(1);
    expectAt(corner(*set), stored, "the mesh holds the bones");
    // The mesh starts out shown, so hiding it first and showing it second makes both passes a
    // change, and the second has to undo what the first left in the frame.
    for (const bool shown : {false, true}) {
        mesh->visible = shown;
        // The mesh is marked, not V. The change must still reach V, whose shapes depend on whether
        // the mesh takes the bones.
        s.clip->markLayerAsUpdated(mesh->id());
        s.refresh();
        expectAt(corner(*s.request(1)), shown ? stored : turned, shown ? "the mesh shown again" : "the mesh hidden");
        // A set with no earlier state is filled from the start. Its agreement with the reused set
        // shows that the result does not depend on what the frame held before.
        RenderDataSet fresh(s.clip->id(), 1, false, std::nullopt, true);
        fresh.updateIfNecessary(s.services, test::KINDS_PROJECT, {}, std::nullopt);
        expectAt(corner(fresh), shown ? stored : turned, "a set made anew");
    }
}

}  // namespace
}  // namespace pemlark::vector_layer_test
