// The text layer: its record, the evaluated descriptor with the end trim by characters, the
// cached layout, the text node, bounds and hit tests, and the transform the bones turn.
#include "engine/model/layers/text/TextLayer.hpp"

#include "engine/core/Font.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/VectorNodes.hpp"
#include "platform/json/Json.hpp"

#include "tests/testkit/RecordCheck.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace pemlark::text_layer_test {
namespace {

using test::g;
using KC = KeyframeChannel;

// The id goes into the JSON text unescaped, so it must hold no quotes or backslashes. The parse
// result is used unchecked.
json::Value baseKeys(const char* id) {
    auto v = json::parse(std::string(R"({"V": 3, "Id": ")") + id + R"(", "Na": "Title", "LD": "2024-01-02T03:04:05Z"})");
    return std::move(*v);
}

// Builds a linear channel from key frames counted from 0 and one value per frame. The easing list
// must be sized before frames is moved from, or it would come out empty.
KeyframeChannelData floatsAt(std::vector<int64_t> frames, std::vector<float> values) {
    std::vector<EasingCurve> easing(frames.size(), EasingCurve::linear());
    return {std::move(frames), std::move(easing), KeyframeValues{std::move(values)}};
}

// Gives the tests one render data set and a resource manager that can load fonts. The services
// hold only a plain pointer to the manager, so the fixture's shared pointer has to keep it alive.
struct TextLayerFixture : ::testing::Test {
    TextLayerFixture() {
        resources->registerLoader(std::make_shared<FontLoader>());
        services.resources = resources.get();
    }

    // Updates the layer at a frame (counted from 1) in the fixture's set.
    void update(TextLayer& layer, int64_t frame = 1) {
        LayerUpdateContext context(frame, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), {});
        // The services carry the resource manager with the font loader; a context built by hand
        // needs this line too before the text can be laid out.
        context.services = &services;
        layer.update(context);
    }
    // Returns a copy, so a result taken before an update can be compared with one taken after it.
    TextLayer::RenderData data(const TextLayer& layer) {
        return set.withRenderData<TextLayer::RenderData>(layer.id(), [](auto& d) { return d; });
    }

    std::shared_ptr<ResourceManager> resources = ResourceManager::make();
    RenderDataServices services;
    RenderDataSet set{g("clip"), 1, false, std::nullopt, true};
};

TEST(TextLayerRecord, ANewLayerWritesOnlyItsRequiredKeys) {
    TextLayer layer(g("t"));
    const json::Value record = layer.toJson();
    writeRecordForCheck("text", record);
    for (const char* key : {"v", "tf", "t", "fS"}) EXPECT_TRUE(record.find(key)) << key;
    // These keys are left out while their properties hold the defaults, so a reader must supply
    // the same defaults.
    for (const char* key : {"op", "bM", "co", "sC", "sW", "al", "fN", "li", "le", "eT", "lBM", "lBW", "ty", "wg", "st"})
        EXPECT_FALSE(record.find(key)) << key;
    EXPECT_EQ(record.find("v")->toInt().value(), 5);
    EXPECT_TRUE(layer.transform.pivot.has_value());  // a new layer's pivot is present at (0, 0)
}

// The base keys and the text layer's required keys, one of them left out on request.
json::Value minimalRecord(int64_t version, std::string_view without = {}) {
    json::Value o = baseKeys("t");
    o.set("v", json::Value(version));
    if (without != "tf") o.set("tf", Transform{}.toJson());
    if (without != "t") o.set("t", json::Value(std::string("Hi")));
    if (without != "fS") o.set("fS", json::Value(40.0f));
    return o;
}

TEST(TextLayerRecord, MissingOptionalKeysRestoreTheDefaults) {
    TextLayer layer(g("t"));
    ASSERT_TRUE(layer.decode(minimalRecord(5)));
    EXPECT_EQ(layer.text, "Hi");
    EXPECT_EQ(layer.fontSize, 40);
    EXPECT_EQ(layer.fontName, "Helvetica");
    EXPECT_EQ(layer.lineSpacing, 1);
    EXPECT_EQ(layer.opacity, 1);
    EXPECT_EQ(layer.blendMode, BlendMode::normal);
    EXPECT_EQ(layer.lineBreakMode, TextLayer::LineBreakMode::manualBreak);
    EXPECT_EQ(layer.color, RGBAColor::black);

    struct Case {
        const char* label;
        int64_t version;
        const char* without;
    };
    // An empty string leaves out no key, so the first two records fail on their version alone: 5
    // is accepted, 4 and 6 are not. The other three fail because a required key has no default to
    // fall back on.
    for (const Case& c : {Case{"newer", 6, ""}, Case{"older", 4, ""}, Case{"no text", 5, "t"},
                          Case{"no size", 5, "fS"}, Case{"no transform", 5, "tf"}}) {
        SCOPED_TRACE(c.label);
        TextLayer l(g("t"));
        EXPECT_FALSE(l.decode(minimalRecord(c.version, c.without)));
    }
    json::Value wrongType = minimalRecord(5);
    wrongType.set("al", json::Value(int64_t{7}));  // no alignment has that raw value
    // An optional key may be absent, but when present it must be valid: a bad value fails the
    // whole decode and does not fall back to the default.
    TextLayer l(g("t"));
    EXPECT_FALSE(l.decode(wrongType));
}

TEST(TextLayerRecord, EveryPropertyRoundTrips) {
    // The properties are moved off their defaults, since a default value would be left out of the
    // record and its key would go untested.
    TextLayer layer(g("t"));
    layer.opacity = 0.5f;
    layer.blendMode = BlendMode::multiply;
    layer.transform.position = {3, 4};
    layer.text = "two\nlines";
    layer.color = RGBAColor(1, 0, 0, 1);
    layer.strokeColor = RGBAColor(0, 0, 1, 0.5f);
    layer.strokeWidth = 0.1f;
    layer.alignment = TextAlignment::right;
    layer.fontName = "System Font";
    layer.fontSize = 12;
    layer.lineSpacing = 1.5f;
    layer.letterSpacing = -0.05f;
    layer.endTrim = 0.25f;
    layer.lineBreakMode = TextLayer::LineBreakMode::autoBreak;
    layer.lineBreakWidth = 300;
    const json::Value record = layer.toJson();
    writeRecordForCheck("text", record);
    // Decoding goes through the class registered for the layer type, as for a layer whose type is
    // known only at run time. It yields the base type, hence the cast below.
    auto decoded = getLayerClass(LayerType::text).decode(record);
    ASSERT_TRUE(decoded);
    const auto& t = static_cast<const TextLayer&>(**decoded);
    // Equal records show that decoding kept what was written, but a property lost by the writer
    // would go unnoticed; the checks below read some values directly.
    EXPECT_EQ(t.toJson(), record);
    EXPECT_EQ(t.fontName, "System Font");
    EXPECT_EQ(t.lineBreakMode, TextLayer::LineBreakMode::autoBreak);
    EXPECT_EQ(t.alignment, TextAlignment::right);
}

TEST(TextLayerTrim, CountsWholeCharactersAndRoundsHalvesUp) {
    struct Case {
        const char* text;
        float trim;
        const char* shown;
    };
    // The trim is a share of the characters, rounded to a whole count. The mixed text has three,
    // "a", the family and "b", so half of it is round(1.5) = 2 and the family is shown whole,
    // never cut between its code points.
    const Case cases[] = {
        {"hello", 0.5f, "hel"},  // round(2.5) = 3
        {"hello", 0.0f, ""},
        {"hello", 1.0f, "hello"},
        {"hello", 0.1f, "h"},  // round(0.5) = 1
        {"a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "b", 0.5f,
         "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},  // the family is one
        {"", 0.5f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextLayer::trimmedText(c.text, c.trim), c.shown);
    }
}

TEST_F(TextLayerFixture, TheEndTrimChannelRevealsCharacters) {
    TextLayer layer(g("t"));
    layer.text = "hello";
    struct Case {
        float endTrim;
        const char* shown;
        float trim;
    };
    // Values outside 0 to 1 are clamped, 1.5 to 1 and -1 to 0, and a NaN counts as 0. The render
    // data must hold the clamped value, since a NaN would not even compare equal to itself.
    for (const Case& c : {Case{0.5f, "hel", 0.5f}, Case{0, "", 0}, Case{1.5f, "hello", 1}, Case{-1, "", 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), "", 0}}) {
        SCOPED_TRACE(c.endTrim);
        layer.endTrim = c.endTrim;
        update(layer);
        EXPECT_EQ(data(layer).descriptor.text, c.shown);
        EXPECT_EQ(data(layer).trim, c.trim);
    }
    // The layer's own trim goes back to 1, which would show the whole word, so the shortened text
    // below can come only from the channel.
    layer.endTrim = 1;
    layer.keyframes = KeyframeData{};
    layer.keyframes->set(KC::channel("et"), floatsAt({0, 10}, {0, 1}));
    // Frames given to update count from 1 and keys from 0, so frame 6 is halfway between the keys
    // at 0 and 10.
    update(layer, 6);  // local frame 5: trim 0.5
    EXPECT_EQ(data(layer).descriptor.text, "hel");
}

TEST_F(TextLayerFixture, TheLayoutIsKeptWhileTheDescriptorIsUnchanged) {
    TextLayer layer(g("t"));
    layer.text = "Cached";
    layer.keyframes = KeyframeData{};
    // The opacity is animated because it changes from frame to frame without being part of the
    // text descriptor that decides whether the layout is kept.
    layer.keyframes->set(KC::channel("op"), floatsAt({0, 10}, {0, 1}));
    update(layer, 1);
    const auto first = data(layer).layoutData;
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->lines.empty());
    update(layer, 5);  // only the opacity changed
    const auto second = data(layer).layoutData;
    ASSERT_TRUE(second);
    // The typeset line itself is compared, not its contents, because a fresh layout of the same
    // text would look equal.
    EXPECT_EQ(second->lines[0].typesetLine, first->lines[0].typesetLine);  // the same laid-out line
    // Local frame 4 gives an opacity of 0.4, against 0 at the first update, so the second update
    // did run and the kept layout is not just stale data.
    EXPECT_NE(data(layer).opacity, 0);

    // The font size is part of the descriptor, so the same frame must now give a new line.
    layer.fontSize = 50;
    update(layer, 5);
    EXPECT_NE(data(layer).layoutData->lines[0].typesetLine, first->lines[0].typesetLine);

    // A modifier changes the frame's size only, and the layout follows it.
    LayerUpdateContext context(5, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), {});
    context.services = &services;
    // The modifier works on the render data of the last update, so the context uses the same frame
    // and set. The evaluated size becomes 20, while the layer's own property must stay 50.
    layer.withPropertyModificationContext(context, [](const PropertyModifier& modify) {
        modify(KC::channel("fs"), KeyframeSingleValue{20.0f}, PropertyModificationOperation::replace);
    });
    EXPECT_EQ(data(layer).descriptor.font.fontSize, 20);
    // The layout carries the descriptor it was made from; checking it shows that the layout was
    // redone after the modifier and not left at size 50.
    EXPECT_EQ(data(layer).layoutData->descriptor.font.fontSize, 20);
    EXPECT_EQ(layer.fontSize, 50);
}

TEST_F(TextLayerFixture, TheBreakWidthCountsOnlyInAutoBreakMode) {
    TextLayer layer(g("t"));
    layer.text = "one two three four five six";
    // The width is set while the mode is still the default manual one. It must not reach the
    // descriptor, or the text would wrap and unused width changes would force a new layout.
    layer.lineBreakWidth = 120;
    update(layer);
    EXPECT_EQ(data(layer).descriptor.layout.lineBreakWidth, std::nullopt);
    EXPECT_EQ(data(layer).layoutData->lines.size(), 1u);
    layer.lineBreakMode = TextLayer::LineBreakMode::autoBreak;
    update(layer);
    EXPECT_EQ(data(layer).descriptor.layout.lineBreakWidth, 120);
    EXPECT_GT(data(layer).layoutData->lines.size(), 1u);
}

TEST_F(TextLayerFixture, RendersOneTextNodeUnlessHidden) {
    TextLayer layer(g("t"));
    layer.text = "Node";
    layer.opacity = 0.5f;
    layer.blendMode = BlendMode::screen;
    layer.transform.position = {10, 20};
    update(layer);
    LayerRenderContext context;
    context.renderData = &set;
    // The view scales by 2, so the layer's origin at (10, 20) has to appear at (20, 40) in the
    // node's matrix.
    context.viewMat = AffineTransform{2, 0, 0, 2, 0, 0};

    RenderQueue queue;
    layer.render(context, nullptr, queue);
    ASSERT_EQ(queue.nodes.size(), 1u);
    ASSERT_EQ(queue.nodes[0].type(), RenderNodeType::text);
    const TextNode* node = &queue.nodes[0].as<TextNode>();
    EXPECT_EQ(node->opacity, 0.5f);
    EXPECT_EQ(node->blendMode, BlendMode::screen);
    EXPECT_EQ(node->mv * Float2(0, 0), Float2(20, 40));
    EXPECT_EQ(node->textDescriptor.text, "Node");
    EXPECT_TRUE(node->textLayoutData);
    EXPECT_TRUE(node->composite);
    EXPECT_FALSE(node->selectionIdRendering);

    // The overrides replace the layer's values: the node gets 0.25, not 0.5 × 0.25 = 0.125.
    LayerRenderOverrideContext overrides{0.25f, BlendMode::normal};
    SelectionIDRenderContext ids;
    // With a selection context the same call makes a node for picking, marked as such and given a
    // tint.
    context.selectionRenderContext = &ids;
    RenderQueue withOverrides;
    layer.render(context, &overrides, withOverrides);
    ASSERT_EQ(withOverrides.nodes.size(), 1u);
    const TextNode* picked = &withOverrides.nodes[0].as<TextNode>();
    EXPECT_EQ(picked->opacity, 0.25f);
    EXPECT_EQ(picked->blendMode, BlendMode::normal);
    EXPECT_TRUE(picked->selectionIdRendering);
    EXPECT_TRUE(picked->tint);

    // No update follows this change, so the visibility is read from the layer at render time and
    // not from the render data.
    layer.visible = false;
    RenderQueue hidden;
    layer.render(context, nullptr, hidden);
    EXPECT_TRUE(hidden.nodes.empty());
    context.ignoreVisibilityState = true;
    // This draws into the queue just found empty, so the one node must come from ignoring the
    // visibility.
    layer.render(context, nullptr, hidden);
    EXPECT_EQ(hidden.nodes.size(), 1u);
}

TEST_F(TextLayerFixture, BoundsAndHitTestsUseTheLayoutRectangle) {
    TextLayer layer(g("t"));
    layer.text = "Box";
    layer.transform.position = {100, 50};
    update(layer);
    auto clip = std::make_shared<AnimationClip>(g("clip"));
    BoundsQueryContext context(*clip, set, g("proj"));
    // The local bounds leave out the layer's position and equal the layout's rectangle; only the
    // world bounds add (100, 50).
    const Rect local = layer.calculateBounds(context);
    const Rect text = data(layer).layoutData->textBounds;
    EXPECT_EQ(local, text);
    const auto world = layer.calculateBoundsInWorldSpace(context, std::nullopt);
    ASSERT_TRUE(world);
    EXPECT_NEAR(world->origin.x, text.origin.x + 100, 1e-3);
    EXPECT_NEAR(world->origin.y, text.origin.y + 50, 1e-3);
    // The extra matrix applies on top of the layer's own transform, so a scale of 2 doubles the
    // size.
    const auto doubled = layer.calculateBoundsInWorldSpace(context, AffineTransform{2, 0, 0, 2, 0, 0});
    EXPECT_NEAR(doubled->size.x, text.size.x * 2, 1e-3);

    // The far corner of the text in world coordinates. It is hit exactly on the edge, and 0.01
    // further right is already a miss.
    const Float2 corner{text.origin.x + text.size.x + 100, text.origin.y + text.size.y + 50};
    EXPECT_TRUE(layer.isPointInside(corner, context));  // edges count
    EXPECT_FALSE(layer.isPointInside(corner + Float2(0.01f, 0), context));

    TextLayer empty(g("never"));
    EXPECT_EQ(empty.calculateBounds(context), Rect::zero);  // never updated: no layout
}

// Text "Bones" at (100, 50), its own rig's one bone from the layer's origin along x keyed to turn
// a quarter by local frame 10: the text is drawn, measured and hit turned about its origin, while
// its transform, the current transform and the local-to-parent matrix stay its own.
TEST_F(TextLayerFixture, BonesTurnWhatIsDrawnAndMeasuredButNotTheTransform) {
    constexpr float HALF_PI = std::numbers::pi_v<float> / 2;
    auto clip = std::make_shared<AnimationClip>(g("clip"));
    auto layer = std::make_shared<TextLayer>(g("t"));
    auto rig = std::make_shared<BoneEffect>(g("rig"));
    layer->text = "Bones";
    layer->transform.position = {100, 50};
    // Layer and rig are linked both ways: the layer lists the rig among its effects, and the rig
    // names the layer as its target.
    layer->effects = std::vector<GUID>{rig->id()};
    rig->effectTargetId = layer->id();
    Bone bone;
    bone.bindPose = {{0, 0}, 0, 100};
    rig->bones = {bone};
    rig->keyframes = KeyframeData{};
    rig->keyframes->set(BoneEffect::Channels::ROT(0), floatsAt({0, 10}, {0, HALF_PI}));
    clip->layers.add(layer);
    clip->layers.add(rig);
    clip->data.animationLayerOrder = {layer->id()};
    // Here the whole clip is updated with itself in the context, so that the rig is evaluated
    // together with the layer it bends.
    const auto updateClip = [&](int64_t frame) {
        LayerUpdateContext context(frame, std::nullopt, {}, 0, set, {}, std::nullopt, true, g("proj"), clip);
        context.services = &services;
        clip->update(context);
    };
    const auto expectNear = [](Float2 a, Float2 b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    };
    // Both contexts are made once and refer to the fixture's set, so they see the data of each
    // later update.
    BoundsQueryContext query(*clip, set, g("proj"));
    LayerRenderContext render;
    render.renderData = &set;

    struct Case {
        int64_t frame;
        float turn;
    };
    // Frames 1, 6 and 11 are local frames 0, 5 and 10, which turn the bone by 0, an eighth and a
    // quarter.
    for (const Case& c : {Case{1, 0}, Case{6, HALF_PI / 2}, Case{11, HALF_PI}}) {
        SCOPED_TRACE(c.frame);
        updateClip(c.frame);
        const TextLayer::RenderData d = data(*layer);
        ASSERT_TRUE(d.layoutData);
        ASSERT_TRUE(d.skinnedTransform);
        // The bones' turn is kept apart in skinnedTransform. If it leaked into the transform,
        // editing or parenting the layer would pick up the pose as if it were the layer's own
        // rotation.
        EXPECT_EQ(d.transform, layer->transform);
        EXPECT_EQ(layer->getCurrentTransform(set), layer->transform);
        EXPECT_EQ(layer->getLocalToParent(set), (AffineTransform{1, 0, 0, 1, 100, 50}));
        expectNear(d.skinnedTransform->position, {100, 50}, "the skinned position: the bone's root stays");
        EXPECT_NEAR(d.skinnedTransform->rotation, c.turn, 1e-4f);
        EXPECT_EQ(d.skinnedTransform->scale, layer->transform.scale);

        // Drawn turned about the layer's origin.
        const float cs = std::cos(c.turn), sn = std::sin(c.turn);
        // The expected position of a point of the text: rotate about the layer's origin, then move
        // by (100, 50). At a quarter turn (40, 0) goes to (100, 90).
        const auto turned = [&](Float2 p) { return Float2{100 + p.x * cs - p.y * sn, 50 + p.x * sn + p.y * cs}; };
        RenderQueue queue;
        layer->render(render, nullptr, queue);
        ASSERT_EQ(queue.nodes.size(), 1u);
        const AffineTransform mv = queue.nodes[0].as<TextNode>().mv;
        expectNear(mv * Float2{40, 0}, turned({40, 0}), "the node's matrix");

        // The local bounds: the drawn rectangle seen from the unskinned transform; the world
        // bounds enclose the drawn rectangle exactly.
        const Rect text = d.layoutData->textBounds;
        // The matrix takes its 2 × 2 part row by row, so x becomes cs·x - sn·y as in turned above;
        // swapping the signs would turn the rectangle the other way.
        const Rect drawn = text.aabbAfterTransform(AffineTransform{cs, -sn, sn, cs, 0, 0});
        const Rect local = layer->calculateBounds(query);
        expectNear(local.origin, drawn.origin, "local origin");
        expectNear(local.size, drawn.size, "local size");
        const std::optional<Rect> world = layer->calculateBoundsInWorldSpace(query, std::nullopt);
        ASSERT_TRUE(world);
        expectNear(world->origin, drawn.origin + Float2{100, 50}, "world origin");
        expectNear(world->size, drawn.size, "world size");
        for (const Float2 corner : {text.origin, text.origin + text.size, text.origin + Float2{text.size.x, 0}}) {
            const Float2 at = mv * corner;
            // A negative inset grows the box by a thousandth, so a corner lying on its edge does
            // not fail through rounding.
            EXPECT_TRUE(world->inset(-1e-3f).contains(at)) << "a drawn corner at " << at.x << ", " << at.y;
        }
        // The middle of the drawn text is inside; where the unturned text ends is not once the
        // text has turned a quarter.
        EXPECT_TRUE(layer->isPointInside(mv * (text.origin + text.size * 0.5f), query));
        // A point nine tenths along the text and halfway down, placed as if the bone had not
        // turned.
        const Float2 unturnedEnd = Float2{100, 50} + text.origin + Float2{text.size.x * 0.9f, text.size.y * 0.5f};
        // The eighth turn is skipped because whether this point is still covered there depends on
        // the proportions of the text. The grid below tests that pose instead.
        if (c.turn != HALF_PI / 2) {
            EXPECT_EQ(layer->isPointInside(unturnedEnd, query), c.turn == 0);
        }
        // Across the world box, a point is on the text exactly where the drawn rectangle holds
        // it: turned an eighth, the box's corners lie off the text and are not hit.
        const AffineTransform toText = mv.inverted();
        int off = 0, wrong = 0;
        for (int i = 0; i <= 20; ++i) {
            for (int j = 0; j <= 20; ++j) {
                // A grid of 21 × 21 points that includes the box's edges. The casts matter, as i /
                // 20 in integers would be 0 for nearly every point.
                const Float2 p = world->origin + world->size * Float2{float(i) / 20, float(j) / 20};
                const Float2 q = toText * p;
                // Points within a hair of the rectangle's edge are left to the edge rows.
                if (!text.inset(-1e-2f).contains(q) || text.inset(1e-2f).contains(q)) {
                    const bool drawnThere = text.contains(q);
                    off += !drawnThere;
                    // Counts disagreements in both directions, hits off the text as well as misses
                    // on it.
                    wrong += layer->isPointInside(p, query) != drawnThere;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "points of the box hit otherwise than the drawn text holds them";
        if (c.turn == HALF_PI / 2) {
            // Guards against a grid that never leaves the text. At an eighth turn the text covers
            // at most half of its box, so about 220 of the 441 points lie off it and 100 leaves
            // ample room.
            EXPECT_GT(off, 100) << "the box's corners lie off the turned text";
        }
    }
}

TEST(TextLayerChannels, TimelineOrderAndNames) {
    TextLayer layer(g("t"));
    std::vector<std::string> names;
    for (const KC& c : layer.getChannelsForTimeline()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"pos", "rot", "s", "op", "fs", "lis", "les", "co", "sc", "sw", "et"}));
    // The text layer gives no label of its own for the position channel, so a caller must be ready
    // for none.
    EXPECT_EQ(layer.getChannelName(KC::channel("pos")), std::nullopt);
    EXPECT_EQ(layer.getChannelName(KC::channel("fs")), "Font Size");
    for (const char* name : {"op", "co", "sc", "sw", "lis", "les", "et"}) {
        SCOPED_TRACE(name);
        const auto label = layer.getChannelName(KC::channel(name));
        ASSERT_TRUE(label);
        // rfind from position 0 finds the prefix only at the very start, so npos means that the
        // label does not begin with it.
        EXPECT_EQ(label->rfind("channel.", 0), std::string::npos);  // translated, not the key
    }
}

}  // namespace
}  // namespace pemlark::text_layer_test
