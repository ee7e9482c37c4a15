/*
 * Exercises PathLayer from its stored JSON record, through channel references and keyframe
 * evaluation, to drawing, bounds and hit tests. The evaluation tests set fields or add keyframes
 * on a scene, call update(frame) and inspect the render data it returns; the drawing and bounds
 * tests then ask the layer for results that rest on that same render data. Built geometry is
 * shared between updates through the entries in scene.sets, so a test that changes layer->path
 * after an update clears the layer's entry before updating again. Handle equality is how the tests
 * tell a reused shape from one built anew.
 */
#include "engine/model/layers/path/PathLayer.hpp"

#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Codec.hpp"
#include "tests/testkit/PathLayerTestSupport.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <set>

namespace pemlark::path_layer_test {
namespace {

using test::g;
using test::parsed;
using KC = KeyframeChannel;
using V = KeyframeSingleValue;
using RD = PathLayer::RenderData;

// Both handles are left empty, so neighbouring points made this way are joined by straight edges.
// A handle is an offset from its point, not a position.
PathControlPoint at(float x, float y) { return {{x, y}, {}, {}}; }

// A closed square of side 100 at the origin.
Path pathLayerSquare() {
    Path p;
    // The trailing true closes the subpath. Tests address these points by subpath and index, so
    // "cp" 0, 1 is (100, 0) and index 3 is the last that exists.
    p.subpaths = {{{at(0, 0), at(100, 0), at(100, 100), at(0, 100)}, true}};
    return p;
}

// Takes one value per frame; the lengths are not compared here, so the caller has to keep them
// equal. Every keyframe eases linearly except the last, whose curve decides what happens after the
// final frame.
KeyframeChannelData pathLayerKeys(std::vector<int64_t> frames, KeyframeValues values,
                                  EasingCurve lastEasing = EasingCurve::linear()) {
    // Sized from frames before the return statement moves that vector away.
    std::vector<EasingCurve> easings(frames.size(), EasingCurve::linear());
    // Calling back() on an empty vector is undefined, so a channel without frames skips this.
    if (!easings.empty()) easings.back() = lastEasing;
    return KeyframeChannelData{std::move(frames), std::move(easings), std::move(values)};
}

// The layer holds the square with a red fill.
struct PathLayerScene : test::PathLayerScene {
    // The path and fill are set before any update, so a test may still replace them ahead of its
    // first update without clearing cached geometry.
    PathLayerScene() {
        layer->path = pathLayerSquare();
        layer->fill = Fill::color(RGBAColor{1, 0, 0, 1});
    }
    // The context refers to the scene's own render data set, so tests call update() first to fill
    // it for the frame they ask about.
    BoundsQueryContext bounds() { return BoundsQueryContext(*clip, set, g("project")); }
};

// --- Stored form -------------------------------------------------------------------------------

TEST(PathLayer, NewLayerWritesOnlyItsStructuralKeys) {
    PathLayer layer(g("P"));
    EXPECT_EQ(layer.type(), LayerType::path);
    EXPECT_EQ(layer.transform, Transform::newLayer);
    // The date is part of the text compared below, so it is pinned to a known value.
    layer.lastModifiedDate = *Date::fromISO8601("2026-01-02T03:04:05Z");
    const json::Value record = layer.toJson();
    // The transform and the path are written even when they hold their defaults, while opacity,
    // fill, stroke and trims are left out. The comparison is on text, so key order and number
    // format count too.
    EXPECT_EQ(record.dump(), R"({"V":3,"Id":"P","Na":"","LD":"2026-01-02T03:04:05Z","v":2,)"
                             R"("tf":{"p":[0.0,0.0],"pv":[0.0,0.0]},"p":{"s":[]}})");
    writeRecordForCheck("layer", record);
    // Decoding goes through the class found for LayerType::path, so this also checks that the type
    // leads to a decoder that reproduces the same record.
    auto back = getLayerClass(LayerType::path).decode(record);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ((*back)->toJson().dump(), record.dump());
}

TEST(PathLayer, StoredFormWritesChangedValuesInWriterOrder) {
    PathLayer layer(g("P"));
    GradientFill gradient;
    gradient.gradient.colors = {{RGBAColor{0, 0, 0, 0}, 0}};  // a gradient is written even when clear
    layer.opacity = 0.5f;
    layer.blendMode = BlendMode::multiply;
    layer.path = pathLayerSquare();
    // Corner radii are keyed by subpath and point index, so {0, 2} is the corner at (100, 100).
    layer.path.cornerRadius[{0, 2}] = 4;
    layer.fill = Fill::color(RGBAColor{0, 1, 0, 1});
    layer.strokeColor = Fill::gradient(gradient);
    layer.strokeWidth = 3;
    layer.joinStyle = LineJoinStyle::bevel;
    layer.capStyle = LineCapStyle::round;
    layer.strokeAlignment = StrokeAlignment::outside;
    layer.startTrim = 0.25f;
    layer.endTrim = 0.75f;
    const json::Value record = layer.toJson();
    std::vector<std::string> kindKeys;
    // Keeps the keys that begin with a lower-case letter, which drops "V", "Id", "Na" and "LD".
    // The cast matters because std::islower is undefined for a negative char.
    for (const auto& [k, _] : record.members())
        if (std::islower(static_cast<unsigned char>(k[0]))) kindKeys.push_back(k);
    // Comparing vectors makes the order part of the check: opacity and blend mode come between the
    // version and the transform, and the remaining changed values follow the path.
    EXPECT_EQ(kindKeys, (std::vector<std::string>{"v", "op", "bM", "tf", "p", "fC", "sC", "sW", "jS", "cS", "sA", "sT", "eT"}));
    writeRecordForCheck("layer", record);

    PathLayer read(g("P"));
    ASSERT_TRUE(read.decode(record));
    EXPECT_EQ(read.opacity, 0.5f);
    EXPECT_EQ(read.blendMode, BlendMode::multiply);
    EXPECT_EQ(read.path, layer.path);
    EXPECT_EQ(read.fill, layer.fill);
    EXPECT_EQ(read.strokeColor, layer.strokeColor);
    EXPECT_EQ(read.strokeWidth, 3);
    EXPECT_EQ(read.joinStyle, LineJoinStyle::bevel);
    EXPECT_EQ(read.capStyle, LineCapStyle::round);
    EXPECT_EQ(read.strokeAlignment, StrokeAlignment::outside);
    EXPECT_EQ(read.startTrim, 0.25f);
    EXPECT_EQ(read.endTrim, 0.75f);
    EXPECT_EQ(read.toJson().dump(), record.dump());

    // Decoding restores every default a missing key stands for, over what the layer held.
    ASSERT_TRUE(read.decode(parsed(R"({"V":3,"Id":"P","Na":"n","LD":"2026-01-02T03:04:05Z","v":2,"tf":{"p":[1.0,2.0]},"p":{"s":[]}})")));
    // The layer held opacity 0.5 and end trim 0.75 until this decode, so a value of 1 here shows a
    // reset and not a field left untouched.
    EXPECT_EQ(read.opacity, 1);
    EXPECT_EQ(read.fill, Fill::color(RGBAColor::clear));
    EXPECT_EQ(read.strokeColor, Fill::color(RGBAColor::clear));
    EXPECT_EQ(read.joinStyle, LineJoinStyle::miter);
    EXPECT_EQ(read.endTrim, 1);
    EXPECT_TRUE(read.path.subpaths.empty());

    // A fill of black at alpha 0.001 is 8-bit clear: not written, and read back as the default.
    PathLayer faint(g("F"));
    // Alpha 0.001 times 255 is about 0.26, which rounds to 0 in 8 bits.
    faint.fill = Fill::color(RGBAColor{0, 0, 0, 0.001f});
    EXPECT_FALSE(faint.toJson().contains("fC"));
}

TEST(PathLayer, RecordsThatCannotBeRead) {
    // These keys are valid in all cases, so each failure comes from the keys a case appends.
    const std::string base = R"("V":3,"Id":"P","Na":"n","LD":"2026-01-02T03:04:05Z",)";
    struct Case {
        const char* name;
        std::string kindKeys;
        // Empty where the test does not fix the error code; then only the failure and its message
        // are checked.
        std::optional<ErrorCode> code;
        // Text the message has to contain, not the whole message. An empty string is found in any
        // message, so that case checks the failure alone.
        const char* message;
    };
    // The version decides what a missing key means: at version 2 an absent "op" stands for the
    // default, while at version 1 it is a notFound error. Version 3 is above the highest readable
    // one and is refused.
    const Case cases[] = {
        {"a newer version", R"("v":3,"tf":{"p":[0,0]},"p":{"s":[]})", ErrorCode::unsupportedVersion, "Unsupported version: 3 > 2"},
        {"an older record without its keys", R"("v":1,"tf":{"p":[0,0]},"p":{"s":[]})", ErrorCode::notFound, "\"op\""},
        {"no version", R"("tf":{"p":[0,0]},"p":{"s":[]})", std::nullopt, "\"v\""},
        {"no transform", R"("v":2,"p":{"s":[]})", std::nullopt, "\"tf\""},
        {"no path", R"("v":2,"tf":{"p":[0,0]})", std::nullopt, "\"p\""},
        {"a stroke width of text", R"("v":2,"tf":{"p":[0,0]},"p":{"s":[]},"sW":"x")", std::nullopt, "sW"},
        {"an unknown join", R"("v":2,"tf":{"p":[0,0]},"p":{"s":[]},"jS":7)", std::nullopt, "jS"},
        {"a malformed fill", R"("v":2,"tf":{"p":[0,0]},"p":{"s":[]},"fC":{"c":3})", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathLayer layer(g("P"));
        const Status status = layer.decode(parsed("{" + base + c.kindKeys + "}"));
        // Reading status.error() below needs a failed status, so this is an ASSERT. It leaves the
        // whole test, so later cases do not run after it fails.
        ASSERT_FALSE(status);
        if (c.code) {
            EXPECT_EQ(status.error().code, *c.code);
        }
        EXPECT_NE(status.error().message.find(c.message), std::string::npos) << status.error().message;
    }
}

// --- Channels, references and names --------------------------------------------------------------

TEST(PathLayer, ReferencesClampAsStoredAndIgnoreMissingPoints) {
    PathLayer layer(g("P"));
    layer.path = pathLayerSquare();
    struct Case {
        const char* name;
        KC channel;
        float written, stored;
    };
    // The limits differ by channel: opacity and the trims stay within 0 to 1, stroke width has
    // only a lower limit of 0, and a corner radius keeps even a negative value.
    const Case cases[] = {
        {"opacity above 1", KC::channel("op"), 1.5f, 1},
        {"stroke width below 0", KC::channel("sw"), -2, 0},
        {"stroke width without a maximum", KC::channel("sw"), 500, 500},
        {"start trim", KC::channel("st"), -1, 0},
        {"end trim", KC::channel("et"), 3, 1},
        {"a radius has no limits", KC::indexChannel2("cr", 0, 1), -4, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ref = layer.getKeyframePropertyRef(c.channel);
        ASSERT_TRUE(ref);
        // Writing 1.5 to opacity and reading 1 back through the same reference shows that the
        // caller never sees the value outside the range.
        ref->setValue(layer, {c.written});
        EXPECT_EQ(ref->getValue(layer), V{c.stored});
    }
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    // The square ends at index 3, so point 7 does not exist. A reference is still handed out:
    // reading gives a default point, and writing to render data must not create a subpath.
    const auto point = layer.getKeyframePropertyRef(KC::indexChannel2("cp", 0, 7));
    EXPECT_EQ(point->getValue(layer), V{PathControlPoint{}});
    point->setRenderDataValue(set, layer.id(), {at(5, 5)});
    EXPECT_TRUE(set.withRenderData<RD>(layer.id(), [](RD& d) { return d.path.subpaths.empty(); }));
    const auto radius = layer.getKeyframePropertyRef(KC::indexChannel2("cr", 0, 7));
    // On the stored layer, a radius for a missing point is dropped. Keyframe evaluation differs:
    // UpdateEvaluatesEveryChannel expects a radius at (0, 5) to be kept.
    radius->setValue(layer, {3.0f});
    EXPECT_FALSE(layer.path.cornerRadius.contains({0, 7}));
    // "cp" needs both a subpath and a point index, so one index gives no reference, and neither
    // does an unknown name. "lcp" does give a reference, but it has no render data value to read.
    EXPECT_FALSE(layer.getKeyframePropertyRef(KC::indexChannel("cp", 0)));
    EXPECT_FALSE(layer.getKeyframePropertyRef(KC::indexChannel2("zz", 0, 0)));
    EXPECT_FALSE(layer.getKeyframePropertyRef(KC::channel("lcp"))->getRenderDataValue(set, layer.id()));
}

TEST(PathLayer, TimelineChannelsGroupsAndNames) {
    PathLayer layer(g("P"));
    // Two subpaths of different length, two points and then one, so a mix-up of subpath and point
    // index would show in the lists below.
    layer.path.subpaths = {{{at(0, 0), at(1, 0)}, false}, {{at(5, 5)}, false}};
    const auto names = [](const std::vector<KC>& channels) {
        std::vector<std::string> out;
        for (const KC& c : channels) out.push_back(c.storedForm());
        return out;
    };
    EXPECT_EQ(names(layer.getChannelsForTimeline()),
              (std::vector<std::string>{"pos", "rot", "s", "op", "cpg", "crg", "fc", "sc", "sw", "st", "et"}));
    // A group expands to one channel per existing point, subpath by subpath. A channel that is no
    // group, such as "sw", answers with itself, and an empty path gives an empty list.
    EXPECT_EQ(names(layer.getChannelsOrGroupsIn(KC::channel("cpg"))), (std::vector<std::string>{"cp,0,0", "cp,0,1", "cp,1,0"}));
    EXPECT_EQ(names(layer.getChannelsOrGroupsIn(KC::channel("crg"))), (std::vector<std::string>{"cr,0,0", "cr,0,1", "cr,1,0"}));
    EXPECT_EQ(names(layer.getChannelsOrGroupsIn(KC::channel("sw"))), (std::vector<std::string>{"sw"}));
    EXPECT_TRUE(PathLayer(g("E")).getChannelsOrGroupsIn(KC::channel("cpg")).empty());
    EXPECT_FALSE(layer.hasPathKeyframes());
    layer.keyframes = KeyframeData{};
    layer.keyframes->set(KC::channel("lcp"), KeyframeChannelData{});  // no keyframes: still counts
    EXPECT_TRUE(layer.hasPathKeyframes());
    // The whole-path channel takes the place of both the point group and the radius group, so
    // "cpg" and "crg" are gone from this list.
    EXPECT_EQ(names(layer.getChannelsForTimeline()),
              (std::vector<std::string>{"pos", "rot", "s", "op", "lcp", "fc", "sc", "sw", "st", "et"}));

    struct Case {
        KC channel;
        std::optional<std::string> name;
    };
    // Indexes count from 0 and names from 1: (2, 4) becomes "Corner Radius 5 (3)", and the subpath
    // number is left out for subpath 0. Names come from the indexes alone, since this layer has no
    // subpath 2. An empty name is expected for "pos", even though the timeline lists it.
    const Case cases[] = {
        {KC::indexChannel2("cp", 0, 0), "Point 1"},
        {KC::indexChannel2("cr", 2, 4), "Corner Radius 5 (3)"},
        {KC::indexChannel2("cp", 1, 2), "Point 3 (2)"},
        {KC::channel("sw"), "Stroke Width"},
        {KC::channel("op"), "Opacity"},
        {KC::channel("crg"), "Corner Radii"},
        {KC::channel("pos"), std::nullopt},
        {KC::indexChannel("cp", 1), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel.storedForm());
        EXPECT_EQ(layer.getChannelName(c.channel), c.name);
    }
}

// --- Evaluation -----------------------------------------------------------------------------------

TEST(PathLayer, UpdateEvaluatesEveryChannel) {
    PathLayerScene scene;
    const PathControlPoint moved = at(50, -20);
    scene.key(KC::indexChannel2("cp", 0, 1), pathLayerKeys({0, 10}, KeyframeValues{std::vector<PathControlPoint>{at(100, 0), moved}}));
    scene.key(KC::indexChannel2("cp", 0, 5), pathLayerKeys({0}, KeyframeValues{std::vector<PathControlPoint>{at(9, 9)}}));
    scene.key(KC::indexChannel2("cr", 0, 5), pathLayerKeys({0}, KeyframeValues{std::vector<float>{7}}));
    scene.key(KC::indexChannel2("cr", 0, 2), pathLayerKeys({0, 10}, KeyframeValues{std::vector<float>{0, 20}}));
    // An empty whole path is keyed beside the single points, so if it took precedence the
    // evaluated path would have no subpaths.
    scene.key(KC::channel("lcp"), pathLayerKeys({0}, KeyframeValues{std::vector<Path>{Path{}}}));
    scene.key(KC::channel("op"), pathLayerKeys({0, 10}, KeyframeValues{std::vector<float>{0, 1}}));
    scene.key(KC::channel("et"), pathLayerKeys({0, 10}, KeyframeValues{std::vector<float>{1, 0.5f}}));
    scene.key(KC::channel("sw"), pathLayerKeys({0}, KeyframeValues{std::vector<float>{4}}));
    // Blend mode and cap style have no keyframes here, so update() has to carry them over from the
    // layer.
    scene.layer->blendMode = BlendMode::screen;
    scene.layer->capStyle = LineCapStyle::square;
    // Frame 10 is the second keyframe of the two-key channels, so each yields its second value:
    // opacity 1, end trim 0.5 and radius 20.
    const RD d = scene.update(10);
    EXPECT_EQ(d.opacity, 1);
    EXPECT_EQ(d.endTrim, 0.5f);
    EXPECT_EQ(d.strokeWidth, 4);
    EXPECT_EQ(d.blendMode, BlendMode::screen);
    EXPECT_EQ(d.capStyle, LineCapStyle::square);
    ASSERT_EQ(d.path.subpaths.size(), 1u);  // the control points win over the whole path
    EXPECT_EQ(d.path.subpaths[0].controlPoints[1], moved);
    EXPECT_EQ(d.path.subpaths[0].controlPoints.size(), 4u);  // (0, 5) names no point: ignored
    EXPECT_EQ(d.path.cornerRadius.at({0, 5}), 7);            // while its radius is kept
    EXPECT_EQ(d.path.cornerRadius.at({0, 2}), 20);
    EXPECT_TRUE(d.cornerRadiusInfo);
    EXPECT_EQ(scene.layer->path, pathLayerSquare());  // the stored layer never changes

    // With only the whole-path channel, the path is its value.
    PathLayerScene whole;
    Path triangle;
    triangle.subpaths = {{{at(0, 0), at(10, 0), at(0, 10)}, true}};
    // Frame 3 lies past the only keyframe, whose value holds from there on.
    whole.key(KC::channel("lcp"), pathLayerKeys({0}, KeyframeValues{std::vector<Path>{triangle}}));
    EXPECT_EQ(whole.update(3).path, triangle);
}

TEST(PathLayer, GeometryCacheFramesAroundTheShapeKeyframes) {
    struct Case {
        const char* name;
        EasingCurve lastEasing;
        int64_t lastCachedFrame;  // frames up to it reuse the first entry
        int64_t firstCachedAfter;  // frames from it reuse the last entry; 0: none
    };
    // The point is keyed at frames 10 and 20. With a linear end, frames 0 to 10 share one shape,
    // 11 to 20 each get their own, and 21 onwards share another. A loop keeps the point moving
    // after frame 20, so no later frame may share.
    const Case cases[] = {
        {"linear", EasingCurve::linear(), 10, 21},
        {"a loop after the last keyframe", EasingCurve::loop(1), 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathLayerScene scene;
        scene.key(KC::indexChannel2("cp", 0, 1),
                  pathLayerKeys({10, 20}, KeyframeValues{std::vector<PathControlPoint>{at(100, 0), at(150, 0)}}, c.lastEasing));
        // The position changes on every frame, so this also shows that moving the layer does not
        // split the shared geometry.
        scene.key(KC::channel("pos"), pathLayerKeys({0, 40}, KeyframeValues{std::vector<PathControlPoint>{at(0, 0), at(40, 0)}}));
        std::set<const void*> handles;
        std::vector<GPUVectorCacheHandle> kept;  // alive, so no address is reused
        const GPUVectorCacheHandle first = scene.update(0).gpuCacheHandle;
        ASSERT_TRUE(first);
        for (int64_t f = 0; f <= 30; ++f) {
            SCOPED_TRACE(f);
            const RD d = scene.update(f);
            const bool firstEntry = f <= c.lastCachedFrame;
            const bool lastEntry = c.firstCachedAfter != 0 && f >= c.firstCachedAfter;
            // Frame 21 falls through to the last branch, as it is the first to use the closing
            // entry and its handle has to be new. From 22 on, the handle is compared with the one
            // that updating frame 21 again returns.
            if (firstEntry) EXPECT_EQ(d.gpuCacheHandle, first);
            else if (lastEntry && f > c.firstCachedAfter) EXPECT_EQ(d.gpuCacheHandle, scene.update(c.firstCachedAfter).gpuCacheHandle);
            else EXPECT_TRUE(handles.insert(d.gpuCacheHandle.get()).second);  // built anew
            kept.push_back(d.gpuCacheHandle);
            // Whatever the source, the shape is that of the frame.
            const RD rebuilt = [&] {
                // Works on a copy, so the shape that came from the update stays intact for the
                // comparison.
                RD r = d;
                r.updateVectorShape();
                return r;
            }();
            EXPECT_EQ(d.vectorShape, rebuilt.vectorShape);
            EXPECT_EQ(d.pathBeforeSkinningForSmartActions, d.path);
        }
        // Marking the layer as updated drops its geometry: the next frame builds again.
        scene.sets.pathLayerDataEntries().set(scene.layer->id(), std::nullopt);
        // The old handle is still held by first, so a newly built one cannot happen to get the
        // same address.
        EXPECT_NE(scene.update(0).gpuCacheHandle, first);
    }

    // Only position keyframes: the shape is built once and reused on every frame.
    PathLayerScene still;
    still.key(KC::channel("pos"), pathLayerKeys({0, 40}, KeyframeValues{std::vector<PathControlPoint>{at(0, 0), at(40, 0)}}));
    const GPUVectorCacheHandle once = still.update(5).gpuCacheHandle;
    // 400 lies far past the last position keyframe and still has to reuse the shape.
    for (int64_t f : {0, 17, 39, 400}) EXPECT_EQ(still.update(f).gpuCacheHandle, once);
    // The position runs from x 0 to 40 over 40 frames, so frame 17 gives x 17 even though the
    // shape was reused.
    EXPECT_EQ(still.update(17).transform.position, (Float2{17, 0}));
}

TEST(PathLayer, EveryUpdateKeepsTheUnskinnedPathForSmartActions) {
    // Without an engine (no cache), on a miss, on a cache hit and with an empty path.
    PathLayerScene scene;
    // With no render data sets there is nowhere to look up geometry, and the update still has to
    // fill the unskinned path.
    scene.services.renderDataSets = nullptr;
    EXPECT_EQ(scene.update(0).pathBeforeSkinningForSmartActions, pathLayerSquare());
    scene.services.renderDataSets = &scene.sets;
    EXPECT_EQ(scene.update(0).pathBeforeSkinningForSmartActions, pathLayerSquare());
    // Overwrites the field with an empty path, so a cache hit that merely left the previous value
    // in place would be noticed.
    scene.set.withRenderData<RD>(scene.layer->id(), [](RD& d) { d.pathBeforeSkinningForSmartActions = Path{}; });
    const RD hit = scene.update(3);
    EXPECT_EQ(hit.pathBeforeSkinningForSmartActions, pathLayerSquare());
    scene.layer->path = Path{};
    // Drops the entry built from the square, so the next update builds from the emptied path.
    scene.sets.pathLayerDataEntries().set(scene.layer->id(), std::nullopt);
    const RD empty = scene.update(0);
    EXPECT_TRUE(empty.pathBeforeSkinningForSmartActions.subpaths.empty());
    // An empty path still yields a shape, itself empty, so it can be dereferenced.
    EXPECT_EQ(*empty.vectorShape, VectorShape{});
}

// --- Drawing, bounds and hit tests ------------------------------------------------------------------

TEST(PathLayer, RendersOneGPUVectorNode) {
    PathLayerScene scene;
    scene.layer->transform.position = {10, 0};
    scene.layer->opacity = 0.5f;
    const RD d = scene.update(0);
    scene.set.withAllRenderData<RD>(scene.layer->id(), [](auto& all) { all.transforms.parentToWorld = AffineTransform{2, 0, 0, 2, 0, 0}; });
    LayerRenderContext context;
    context.renderData = &scene.set;
    context.viewMat = AffineTransform{1, 0, 0, 1, 0, 5};
    context.needsScreenSpaceAA = std::make_shared<Shared<bool>>(false);
    // Each call fills a fresh queue, so the nodes returned belong to that one render.
    const auto render = [&](const LayerRenderOverrideContext* overrides = nullptr) {
        RenderQueue queue;
        scene.layer->render(context, overrides, queue);
        std::vector<GPUVectorNode> nodes;
        for (const AnyRenderNode& node : queue.nodes) nodes.push_back(node.as<GPUVectorNode>());
        return nodes;
    };
    std::vector<GPUVectorNode> nodes = render();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].shape, *d.vectorShape);
    EXPECT_EQ(nodes[0].opacity, 0.5f);
    // The layer's x offset of 10 is doubled by the parent's scale to 20, and the view then adds 5
    // to y. Applying the matrices in another order would give a different translation.
    EXPECT_EQ(nodes[0].mv, (AffineTransform{2, 0, 0, 2, 20, 5}));
    EXPECT_EQ(nodes[0].cacheHandle, d.gpuCacheHandle);
    EXPECT_FALSE(nodes[0].tint);
    EXPECT_TRUE(context.needsScreenSpaceAA->value());

    // The layer's own opacity is 0.5, so multiplying would give 0.125 instead of 0.25.
    const LayerRenderOverrideContext overrides{0.25f, BlendMode::difference};
    nodes = render(&overrides);
    EXPECT_EQ(nodes[0].opacity, 0.25f);  // replaced, not multiplied
    EXPECT_EQ(nodes[0].blendMode, BlendMode::difference);

    SelectionIDRenderContext selection;
    // The first colour goes to another id, so the layer gets the second one, (0, 0, 1), and the
    // check cannot pass on a tint that is merely black.
    selection.nextColor(g("other"));
    context.selectionRenderContext = &selection;
    nodes = render();
    EXPECT_EQ(nodes[0].tint, RGBColor::fromInt(0, 0, 1));
    EXPECT_TRUE(nodes[0].selectionIdRendering);
    // Cleared so that the renders below are ordinary ones again.
    context.selectionRenderContext = nullptr;

    scene.layer->visible = false;
    EXPECT_TRUE(render().empty());
    context.ignoreVisibilityState = true;
    EXPECT_EQ(render().size(), 1u);
    // Visibility is still being ignored here, so the empty result below comes from the empty path
    // and not from the hidden layer.
    scene.layer->path = Path{};
    scene.sets.pathLayerDataEntries().set(scene.layer->id(), std::nullopt);
    scene.update(0);
    EXPECT_TRUE(render().empty());
}

TEST(PathLayer, BoundsGrowByTheVisibleStroke) {
    struct Case {
        const char* name;
        StrokeAlignment alignment;
        Fill stroke;
        // Growth on each side for a stroke width of 10: half of it when centred, all of it
        // outside, none inside. An invisible colour adds nothing, whereas a gradient counts as
        // visible whatever its colours.
        float grow;
    };
    GradientFill gradient;
    const Fill black = Fill::color(RGBAColor::black);
    const Case cases[] = {
        {"center", StrokeAlignment::center, black, 5},
        {"outside", StrokeAlignment::outside, black, 10},
        {"inside", StrokeAlignment::inside, black, 0},
        {"an invisible colour", StrokeAlignment::outside, Fill::color(RGBAColor{0, 0, 0, 0.001f}), 0},
        {"any gradient", StrokeAlignment::center, Fill::gradient(gradient), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathLayerScene scene;
        scene.layer->strokeWidth = 10;
        scene.layer->strokeAlignment = c.alignment;
        scene.layer->strokeColor = c.stroke;
        scene.update(0);
        BoundsQueryContext context = scene.bounds();
        // Growth moves the origin out by one share and adds two to the size: centred, the box
        // starts at (-5, -5) and measures 110 by 110.
        EXPECT_EQ(scene.layer->calculateBounds(context), (Rect{{-c.grow, -c.grow}, {100 + 2 * c.grow, 100 + 2 * c.grow}}));
    }
    // The control polygon when asked, handles included.
    PathLayerScene handles;
    // The handle reaches (130, -40) from the point at (100, 0), so the control polygon spans y
    // from -40 to 100, a height of 140. The curve itself does not reach its handle.
    handles.layer->path.subpaths[0].controlPoints[1].outControl = {30, -40};
    handles.update(0);
    BoundsQueryContext polygon = handles.bounds();
    polygon.usePathControlPolygonBounds = true;
    EXPECT_EQ(handles.layer->calculateBounds(polygon), (Rect{{0, -40}, {130, 140}}));
    EXPECT_LT(handles.layer->calculateBounds(polygon).width(), 131);
    // No subpaths: the zero rectangle; the static form answers none.
    PathLayerScene empty;
    empty.layer->path = Path{};
    empty.update(0);
    BoundsQueryContext none = empty.bounds();
    EXPECT_EQ(empty.layer->calculateBounds(none), Rect::zero);
    EXPECT_EQ(PathLayer::calculateBounds(none, Path{}, std::nullopt, StrokeAlignment::center, 10, Fill::color(RGBAColor::black)),
              std::nullopt);
}

TEST(PathLayer, WorldBoundsAndHitTestsUseTheBoundsBox) {
    PathLayerScene scene;
    // A quarter turn about the origin carries the square to x -100 to 0 and y 0 to 100. The
    // parent's shift of 1000 then puts it at x 900 to 1000.
    scene.layer->transform.rotation = std::numbers::pi_v<float> / 2;
    scene.layer->transform.position = {0, 0};
    scene.update(0);
    scene.set.withAllRenderData<RD>(scene.layer->id(), [](auto& all) { all.transforms.parentToWorld = AffineTransform{1, 0, 0, 1, 1000, 0}; });
    BoundsQueryContext context = scene.bounds();
    const Rect world = *scene.layer->calculateBoundsInWorldSpace(context, std::nullopt);
    EXPECT_NEAR(world.minX(), 900, 1e-3);
    EXPECT_NEAR(world.maxX(), 1000, 1e-3);
    EXPECT_NEAR(world.maxY(), 100, 1e-3);
    // The extra matrix is applied on top of the world bounds, so the lower y edge goes from 0 to
    // 7.
    const Rect concatenated = *scene.layer->calculateBoundsInWorldSpace(context, AffineTransform{1, 0, 0, 1, 0, 7});
    EXPECT_NEAR(concatenated.minY(), 7, 1e-3);
    struct Case {
        Float2 world;
        bool inside;
    };
    // The box includes its edges, so its corner (1000, 100) counts as inside. The point (1050, 50)
    // would be hit if the rotation were ignored, as the box would then cover x 1000 to 1100.
    const Case cases[] = {{{950, 50}, true}, {{1000, 100}, true}, {{1000.5f, 50}, false}, {{1050, 50}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world.description());
        EXPECT_EQ(scene.layer->isPointInside(c.world, context), c.inside);
    }
    // A layer scaled to nothing is hit nowhere: not where it is squashed to, nor where its own
    // matrix, taken for an inverse, used to carry the point into its box.
    PathLayerScene flat;
    // A scale of 0 gives a matrix without an inverse, so no world point can be carried back into
    // the layer's own space.
    flat.layer->transform.scale = {0, 0};
    flat.update(0);
    BoundsQueryContext flatContext = flat.bounds();
    const Float2 squashedTo = flat.layer->transform.getAffineTransform() * Float2{50, 50};
    for (const Float2 p : {Float2{0, 0}, squashedTo, Float2{50, 50}}) EXPECT_FALSE(flat.layer->isPointInside(p, flatContext));
}

TEST(PathLayer, ModifyingTheShapeRebuildsIt) {
    PathLayerScene scene;
    const RD before = scene.update(0);
    // The context works on the same render data set that update() filled, so the modifications
    // below start from the evaluated values of frame 0.
    LayerUpdateContext context(1, std::nullopt, {}, 0, scene.set, {}, std::nullopt, false, g("project"), scene.clip);
    context.services = &scene.services;
    scene.layer->withPropertyModificationContext(context, [](const PropertyModifier& modify) {
        modify(KC::channel("op"), {0.5f}, PropertyModificationOperation::multiply);
        modify(KC::channel("s"), {2.0f}, PropertyModificationOperation::multiply);
    });
    // Modifications land in the render data and d is a copy, so it has to be fetched again after
    // each round.
    RD d = scene.renderData();
    EXPECT_EQ(d.opacity, 0.5f);
    EXPECT_EQ(d.gpuCacheHandle, before.gpuCacheHandle);  // opacity and scale leave the shape
    scene.layer->withPropertyModificationContext(context, [](const PropertyModifier& modify) {
        modify(KC::indexChannel2("cp", 0, 2), {at(300, 300)}, PropertyModificationOperation::replace);
    });
    d = scene.renderData();
    EXPECT_NE(d.gpuCacheHandle, before.gpuCacheHandle);
    // Replacing the corner (100, 100) with (300, 300) stretches the box to 300 on both axes, which
    // shows that the shape itself was rebuilt and not just its handle.
    EXPECT_EQ(d.vectorShape->path.calculatePreciseAABB(), (Rect{{0, 0}, {300, 300}}));
    // Only render data was modified, so the stored path is still the plain square.
    EXPECT_EQ(scene.layer->path, pathLayerSquare());
    const GPUVectorCacheHandle afterPoint = d.gpuCacheHandle;
    scene.layer->withPropertyModificationContext(context, [](const PropertyModifier& modify) {
        // Addressing the group reaches each corner: the square had no radii, and adding 5 leaves
        // an entry for all four points.
        modify(KC::channel("crg"), {5.0f}, PropertyModificationOperation::add);
    });
    d = scene.renderData();
    EXPECT_NE(d.gpuCacheHandle, afterPoint);
    EXPECT_EQ(d.path.cornerRadius.size(), 4u);
    EXPECT_TRUE(d.cornerRadiusInfo);
}

}  // namespace
}  // namespace pemlark::path_layer_test
