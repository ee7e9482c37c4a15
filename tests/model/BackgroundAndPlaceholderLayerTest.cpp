/*
 * Checks two layer kinds, the background and the placeholder, through their stored records, their
 * update for a frame and the nodes they queue for drawing. Record cases join a fixed set of base
 * keys with keys of the kind and pass them to the decoder that getLayerClass gives for the layer
 * type. Update cases run update on a context that wraps a RenderDataSet, then read the result back
 * from that set by layer id. The background's render cases write that render data by hand instead,
 * so they do not depend on update.
 */
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace pemlark::background_placeholder_test {
namespace {

using test::g;

// Members without the enclosing braces, so that a kind's keys can be appended. The capital V is a
// different key from the lower-case v that the cases add, so a case without v has no kind version
// even though V is present.
const char* const BASE_KEYS = R"("V":3,"Id":"L","Na":"n","LD":"2026-01-02T03:04:05Z")";

// Builds one JSON object from the base keys and kindKeys and returns the decoder's result
// untouched, so a caller can check for failure. The comma goes in only when there are kind keys,
// because a trailing comma is not valid JSON.
Result<std::shared_ptr<BaseLayer>> decodeKindRecord(LayerType type, const std::string& kindKeys) {
    return getLayerClass(type).decode(test::parsed("{" + std::string(BASE_KEYS) + (kindKeys.empty() ? "" : ",") +
                                                   kindKeys + "}"));
}

TEST(BackgroundLayer, ANewLayer) {
    const BackgroundLayer layer(g("bg"));
    EXPECT_EQ(layer.name, localized("layer.background.short"));
    // Were the lookup to return the key itself for a missing text, the check above would still
    // pass; this one would not.
    EXPECT_NE(layer.name, "layer.background.short") << "the English table has the text";
    const json::Value record = layer.toJson();
    writeRecordForCheck("layer", record);
    EXPECT_EQ(record.find("v")->dump(), "2");
    // Values at their defaults (white, finite, left out of symbols) are not written.
    for (const char* key : {"co", "if", "iS"}) EXPECT_EQ(record.find(key), nullptr) << key;
    EXPECT_EQ(layer.getChannelsForTimeline(), std::vector<KeyframeChannel>{KeyframeChannel::channel("co")});
    EXPECT_EQ(layer.getChannelName(KeyframeChannel::channel("co")), localized("channel.background.color"));
    // Opacity is no channel of a background, so "op" has neither a name nor a property reference.
    EXPECT_EQ(layer.getChannelName(KeyframeChannel::channel("op")), std::nullopt);
    EXPECT_EQ(layer.getKeyframePropertyRef(KeyframeChannel::channel("op")), nullptr);
    ASSERT_NE(layer.getKeyframePropertyRef(KeyframeChannel::channel("co")), nullptr);
}

// A record is written, read and written again, and the two texts must match, so that loading and
// saving leaves a stored layer unchanged. The second half feeds the decoder records that the
// encoder would not write.
TEST(BackgroundLayer, RecordsPerVersion) {
    // change alters a new layer, and keys lists which of the three optional keys must then appear;
    // the others must be absent.
    struct WrittenCase {
        const char* label;
        std::function<void(BackgroundLayer&)> change;
        std::vector<const char*> keys;
    };
    // On a scale of 255 steps, 0.999 is 254.745 and rounds to 255, so it counts as white and is
    // not stored. 0.99 is 252.45, which rounds to 252, so the colour is written.
    const WrittenCase written[] = {
        {"within half a step of white", [](auto& l) { l.color = RGBColor(0.999f, 1, 1); }, {}},
        {"a step below white", [](auto& l) { l.color = RGBColor(0.99f, 1, 1); }, {"co"}},
        {"infinite, in symbols", [](auto& l) { l.infinite = l.includeInSymbols = true; }, {"if", "iS"}},
    };
    for (const WrittenCase& c : written) {
        SCOPED_TRACE(c.label);
        BackgroundLayer layer(g("bg"));
        c.change(layer);
        const json::Value record = layer.toJson();
        writeRecordForCheck("layer", record);
        for (const char* key : {"co", "if", "iS"})
            EXPECT_EQ(record.find(key) != nullptr, std::find(c.keys.begin(), c.keys.end(), std::string_view(key)) !=
                                                       c.keys.end())
                << key;
        // Goes through text rather than the JSON value, so that the printing and parsing of
        // numbers is covered too.
        auto back = getLayerClass(LayerType::background).decode(test::parsed(record.dump()));
        ASSERT_TRUE(back) << back.error().message;
        const auto& read = static_cast<const BackgroundLayer&>(**back);
        // In the first case 0.999 was not stored and reads back as white, so this passes only
        // because equality of RGBColor tolerates such a small difference.
        EXPECT_EQ(read.color, layer.color);
        EXPECT_EQ(read.infinite, layer.infinite);
        EXPECT_EQ(read.includeInSymbols, layer.includeInSymbols);
        EXPECT_EQ(read.toJson().dump(), record.dump());
    }
    // Compares the rgb members, since the tolerant equality of RGBColor would also accept a near
    // white.
    EXPECT_EQ(static_cast<const BackgroundLayer&>(**decodeKindRecord(LayerType::background, R"("v":2)")).color.rgb,
              RGBColor::white.rgb)
        << "exact white when the key is absent";

    // An empty failure means the record must decode. ErrorCode::general stands for a failure whose
    // code is not compared.
    struct ReadCase {
        const char* label;
        std::string keys;
        std::optional<ErrorCode> failure;
    };
    // The shape of co differs by version: r, g and b under version 2, an object with v and k under
    // version 1, and both must decode. A flag may be missing, but one of the wrong type fails the
    // whole record instead of falling back to its default.
    const ReadCase read[] = {
        {"current", R"("v":2,"co":{"r":0.5,"g":0.25,"b":1},"if":true)", std::nullopt},
        {"older format", R"("v":1,"co":{"v":1,"k":[]},"if":false,"iS":false)", std::nullopt},
        {"newer version", R"("v":3)", ErrorCode::unsupportedVersion},
        {"no version", R"("if":true)", ErrorCode::general},
        {"version of the wrong type", R"("v":"2")", ErrorCode::general},
        {"flag of the wrong type", R"("v":2,"iS":"yes")", ErrorCode::general},
        {"colour of the wrong type", R"("v":2,"co":[1,1,1])", ErrorCode::general},
    };
    for (const ReadCase& c : read) {
        SCOPED_TRACE(c.label);
        auto layer = decodeKindRecord(LayerType::background, c.keys);
        ASSERT_EQ(layer.ok(), !c.failure);
        if (c.failure && *c.failure != ErrorCode::general) {
            EXPECT_EQ(layer.error().code, *c.failure);
        }
    }
    // Uses the first row of the table, so that row has to stay the one with these values.
    auto current = decodeKindRecord(LayerType::background, read[0].keys);
    // Refers into the layer that current owns, so current has to outlive it.
    const auto& l = static_cast<const BackgroundLayer&>(**current);
    EXPECT_EQ(l.color, RGBColor(0.5f, 0.25f, 1));
    EXPECT_TRUE(l.infinite);
    // The row has no iS key, so this is the default.
    EXPECT_FALSE(l.includeInSymbols);
    EXPECT_EQ(l.name, "n") << "a stored layer keeps its stored name";
}

// Red at frame 0 and blue at frame 10. Frames, curves and values are parallel lists, so they need
// the same length.
KeyframeChannelData backgroundColorKeys() {
    return {{0, 10}, {EasingCurve::linear(), EasingCurve::linear()},
            KeyframeValues{std::vector<RGBColor>{RGBColor(1, 0, 0), RGBColor(0, 0, 1)}}};
}

// One context and one set serve all the steps, with localFrame moved by hand between updates. Each
// update has to replace the colour that the previous one left in the set.
TEST(BackgroundLayer, UpdateTweensTheColourThroughOklab) {
    BackgroundLayer layer(g("bg"));
    layer.color = RGBColor(0, 1, 0);
    RenderDataSet set(g("clip"), 6, false, std::nullopt, true);
    LayerUpdateContext context(6, std::nullopt, AudioOutputSettings{}, 0, set, {}, std::nullopt, true, g("p"),
                               std::weak_ptr<AnimationClip>());
    layer.update(context);
    EXPECT_EQ(getBackgroundLayerColor(set, layer.id()), layer.color) << "without keyframes, the rest colour";

    layer.keyframes = KeyframeData{};
    layer.keyframes->set(KeyframeChannel::channel("co"), backgroundColorKeys());
    // Halfway between the keys at 0 and 10, so the linear curve gives the 0.5 used in the expected
    // colours.
    context.localFrame = 5;
    layer.update(context);
    const RGBColor mixed = getBackgroundLayerColor(set, layer.id());
    EXPECT_EQ(mixed, RGBColor::tween(RGBColor(1, 0, 0), RGBColor(0, 0, 1), 0.5f));
    EXPECT_NE(mixed, RGBColor::mix(RGBColor(1, 0, 0), RGBColor(0, 0, 1), 0.5f)) << "not a mix of sRGB values";
    // Frame 20 lies past the last key at 10, so the last colour holds.
    context.localFrame = 20;
    layer.update(context);
    EXPECT_EQ(getBackgroundLayerColor(set, layer.id()), RGBColor(0, 0, 1));

    // Keyframes of another type leave the rest colour.
    layer.keyframes->set(KeyframeChannel::channel("co"),
                         KeyframeChannelData{{0}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{1}}});
    // The set still holds blue from the update before, so the rest colour has to be written again,
    // not merely left alone.
    layer.update(context);
    EXPECT_EQ(getBackgroundLayerColor(set, layer.id()), layer.color);
}

// The expected list is one of three: a filled canvas rectangle, a clear of the target, or nothing.
// For the nothing cases an empty queue is the whole check.
TEST(BackgroundLayer, RenderNodes) {
    struct Case {
        const char* label;
        std::function<void(BackgroundLayer&, test::RenderingScene&)> change;
        std::vector<RenderNodeType> expected;
    };
    const auto fill = std::vector<RenderNodeType>{RenderNodeType::clearComposite};
    const auto clear = std::vector<RenderNodeType>{RenderNodeType::clearColor};
    const Case cases[] = {
        {"finite", [](auto&, auto&) {}, fill},
        {"infinite", [](auto& l, auto&) { l.infinite = true; }, clear},
        {"hidden", [](auto& l, auto& s) {
             // A hidden background queues nothing even when the context ignores the visibility
             // state.
             l.visible = false;
             s.context.ignoreVisibilityState = true;
         }, {}},
        {"selection-id pass", [](auto&, auto& s) {
             // Static because the context keeps a pointer to it and render runs after this lambda
             // has returned; a plain local would be gone by then.
             static SelectionIDRenderContext selection;
             s.context.selectionRenderContext = &selection;
         }, {}},
        {"inside a symbol", [](auto&, auto& s) { s.animation->inSymbol = true; }, {}},
        {"inside a symbol, included", [](auto& l, auto& s) {
             s.animation->inSymbol = true;
             l.includeInSymbols = true;
         }, fill},
        {"around an edited symbol", [](auto&, auto& s) {
             s.context.flags.rawValue = LayerRenderFlags::renderingSymbolBackground;
         }, {}},
        {"around an edited symbol, included", [](auto& l, auto& s) {
             s.context.flags.rawValue = LayerRenderFlags::renderingSymbolBackground;
             l.includeInSymbols = true;
         }, fill},
        {"no animation render context", [](auto&, auto& s) { s.context.animationRenderContext = nullptr; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new scene for each case, since the changes alter both the layer and the context.
        test::RenderingScene scene;
        scene.clip->resolution = Resolution{1920, 1080};
        auto layer = scene.add<BackgroundLayer>("bg");
        // The layer's own colour stays at its default white, so green in a node shows that render
        // takes the colour from the render data.
        scene.set->withRenderData<BackgroundLayer::RenderData>(layer->id(), [](auto& d) { d.color = RGBColor(0, 1, 0); });
        c.change(*layer, scene);
        RenderQueue queue;
        // Half opacity and a blend mode that the background must not take over: its alpha stays 1
        // below.
        const LayerRenderOverrideContext half{0.5f, BlendMode::multiply};
        layer->render(scene.context, &half, queue);
        // Stops the test on a mismatch, because the checks below index the first node.
        ASSERT_EQ(test::nodeTypes(queue), c.expected);
        if (c.expected == clear) {
            EXPECT_EQ(queue.nodes[0].as<ClearColorNode>().color, RGBAColor(0, 1, 0, 1));
        }
        if (c.expected != fill) continue;
        const auto& node = queue.nodes[0].as<ClearCompositeNode>();
        EXPECT_EQ(node.color, RGBColor(0, 1, 0));
        EXPECT_EQ(node.alpha, 1) << "opaque whatever the override";
        EXPECT_TRUE(node.antialias);
        // Compares addresses: the node must use the shared quad, not an equal copy.
        EXPECT_EQ(node.geometry.get(), &GeometryLib::quad());
        // The matrix has to stretch the unit square by 1920 and 1080 without an offset to give the
        // canvas set above.
        const Rect covered = Rect(0, 0, 1, 1).aabbAfterTransform(node.mvp);
        EXPECT_EQ(covered, Rect(0, 0, 1920, 1080)) << "exactly the canvas rectangle";
    }
}

TEST(PlaceholderLayer, RecordUpdateAndExtent) {
    PlaceholderLayer layer(g("P"));
    layer.name = "n";
    const json::Value record = layer.toJson();
    writeRecordForCheck("layer", record);
    // Builds the expected record by hand. The comparison is of text, so "v" has to be set after
    // the base keys, where the layer writes it.
    json::Value base = json::Value::object();
    // The qualified name runs the base encoder alone, without the placeholder's own part.
    layer.BaseLayer::encode(base);
    base.set("v", json::Value(int64_t{1}));
    EXPECT_EQ(record.dump(), base.dump()) << "the base record and \"v\" 1";
    ASSERT_TRUE(getLayerClass(LayerType::placeholder).decode(record));
    // Versions count per kind: 2 is current for a background but too new for a placeholder.
    auto newer = decodeKindRecord(LayerType::placeholder, R"("v":2)");
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().code, ErrorCode::unsupportedVersion);
    EXPECT_FALSE(decodeKindRecord(LayerType::placeholder, ""));

    test::RenderingScene scene;
    auto stored = scene.add<PlaceholderLayer>("P");
    LayerUpdateContext context(1, std::nullopt, AudioOutputSettings{}, 0, *scene.set, {}, std::nullopt, true, g("p"),
                               scene.clip);
    // Counted before the updates, so the check holds whatever entries the scene starts with.
    const size_t entries = scene.set->entryCount();
    stored->update(context);
    stored->update(context);
    EXPECT_EQ(scene.set->entryCount(), entries + 1) << "one entry, however often it is updated";
    EXPECT_TRUE(scene.set->findEntry<PlaceholderLayer::RenderData>(stored->id()));
    // Update makes the entry but leaves the world transform unset.
    EXPECT_FALSE(scene.set->findEntry<PlaceholderLayer::RenderData>(stored->id())->transforms.parentToWorld);

    RenderQueue queue;
    stored->render(scene.context, nullptr, queue);
    EXPECT_TRUE(queue.nodes.empty());
    BoundsQueryContext query(*scene.clip, *scene.set, g("p"));
    // The two bounds queries differ: in world space there is no rectangle at all, while the
    // layer's own bounds are the zero rectangle.
    EXPECT_EQ(stored->calculateBoundsInWorldSpace(query, std::nullopt), std::nullopt);
    EXPECT_FALSE(stored->isPointInside({0, 0}, query));
    EXPECT_EQ(stored->calculateBounds(query), Rect::zero);
}

}  // namespace
}  // namespace pemlark::background_placeholder_test
