/*
 * Checks the animation layer that shows one drawing at a time: its stored records, the frames it
 * asks to render with onion skins, its updates, the transform pass over a drawing's layers, and
 * its bounds and hit tests. Most tests build a scene with layer S, add drawings over frame ranges
 * and update a render data set at a frame. They then read results from that set or from probe
 * layers, which record the frames they were evaluated at. Render data exists only after an update,
 * so transforms, bounds and visibility are asked for afterwards.
 */
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

#include "engine/model/layers/group/GroupLayer.hpp"
#include "tests/model/AnimationLayerTestSupport.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace pemlark::standard_animation_layer_test {
namespace {

using test::AnimationScene;
using test::ContentProbe;
using test::g;
using test::onionSkinOf;
using FrameToRender = StandardAnimationLayer::FrameToRender;

// The kind's own keys of a record, in written order (the base keys start with a capital).
std::vector<std::string> animationKindKeys(const json::Value& record) {
    std::vector<std::string> keys;
    // Members are visited in the order they were written, so a comparison with the result checks
    // key order as well as presence.
    for (const auto& [k, v] : record.members())
        if (!k.empty() && std::islower(static_cast<unsigned char>(k[0]))) keys.push_back(k);
    return keys;
}

// Puts the given keys behind a fixed, valid base record, so that a failure to decode comes from
// the keys under test. The comma is added only when there are keys, which keeps the text valid
// JSON for an empty string.
Result<std::shared_ptr<BaseLayer>> decodeAnimationRecord(const std::string& kindKeys) {
    const std::string text =
        R"({"V":3,"Id":"S","Na":"s","LD":"2026-01-02T03:04:05Z")" + std::string(kindKeys.empty() ? "" : ",") + kindKeys + "}";
    return getLayerClass(LayerType::standard).decode(test::parsed(text));
}

TEST(StandardAnimationLayer, RecordsWrittenLeaveDefaultsOut) {
    struct Case {
        const char* label;
        std::function<void(StandardAnimationLayer&)> change;
        std::vector<std::string> keys;
    };
    // Each row changes a fresh layer and names the keys that must then appear. Normal blend mode
    // is written out, so it is not this layer's default.
    const Case cases[] = {
        {"new", [](auto&) {}, {"v", "dr"}},
        {"normal blend mode", [](auto& l) { l.blendMode = BlendMode::normal; }, {"v", "bM", "dr"}},
        {"half opacity", [](auto& l) { l.opacity = 0.5f; }, {"v", "op", "dr"}},
        {"every flag and drawings",
         [](auto& l) {
             l.isAudioLayer = l.muted = l.onionSkinEnabled = l.alphaLock = true;
             l.drawings = {g("D1"), g("D2")};
         },
         {"v", "iA", "mu", "oS", "aL", "dr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandardAnimationLayer layer(g("S"));
        c.change(layer);
        const json::Value record = layer.toJson();
        writeRecordForCheck("layer", record);
        EXPECT_EQ(animationKindKeys(record), c.keys);
        EXPECT_EQ(record.find("v")->dump(), "3");
        // The record goes through text and back rather than straight from the value, so number
        // formatting is part of the round trip.
        auto back = getLayerClass(LayerType::standard).decode(test::parsed(record.dump()));
        ASSERT_TRUE(back) << back.error().message;
        const auto& read = static_cast<const StandardAnimationLayer&>(**back);
        // Comparing the dumps also covers the fields not compared one by one below, such as the
        // flags.
        EXPECT_EQ(read.toJson().dump(), record.dump());
        EXPECT_EQ(read.drawings, layer.drawings);
        EXPECT_EQ(read.opacity, layer.opacity);
        EXPECT_EQ(read.blendMode, layer.blendMode);
    }
    EXPECT_EQ(StandardAnimationLayer(g("S")).toJson().find("dr")->dump(), "[]") << "written also when empty";
}

TEST(StandardAnimationLayer, RecordsReadPerVersion) {
    struct Case {
        const char* label;
        std::string keys;
        bool ok;
        bool onionSkinEnabled = false;
        std::optional<ErrorCode> code = std::nullopt;
    };
    // Rows that fail may name an error code. Those that do not only require that decoding is
    // refused.
    const Case cases[] = {
        {"version 3 reads the onion-skin flag", R"("v":3,"oS":true,"dr":[])", true, true},
        {"version 2 ignores it", R"("v":2,"oS":true,"dr":[])", true, false},
        {"version 1 ignores it", R"("v":1,"oS":true,"dr":["A"])", true, false},
        {"null optional keys read as absent", R"("v":3,"op":null,"bM":null,"dr":[])", true},
        {"version 4", R"("v":4,"dr":[])", false, false, ErrorCode::unsupportedVersion},
        {"no version", R"("dr":[])", false},
        {"no drawings", R"("v":3)", false},
        {"drawings of the wrong type", R"("v":3,"dr":"A")", false},
        {"opacity of the wrong type", R"("v":3,"op":"half","dr":[])", false},
        {"blend mode out of range", R"("v":3,"bM":99,"dr":[])", false},
        {"flag of the wrong type", R"("v":3,"mu":1,"dr":[])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = decodeAnimationRecord(c.keys);
        // Stops the test on a mismatch, since the code below reads either the error or the layer
        // depending on this outcome.
        ASSERT_EQ(layer.ok(), c.ok);
        if (!c.ok) {
            if (c.code) {
                EXPECT_EQ(layer.error().code, *c.code);
            }
            continue;
        }
        EXPECT_EQ(static_cast<const StandardAnimationLayer&>(**layer).onionSkinEnabled, c.onionSkinEnabled);
    }
    // Sets every optional key except the onion-skin flag, each to something other than its
    // default, so a key that is not read shows up.
    auto full = decodeAnimationRecord(R"("v":3,"iA":true,"mu":true,"op":0.25,"bM":2,"aL":true,"dr":["A","B"])");
    ASSERT_TRUE(full);
    const auto& l = static_cast<const StandardAnimationLayer&>(**full);
    EXPECT_TRUE(l.isAudioLayer && l.muted && l.alphaLock);
    EXPECT_EQ(l.opacity, 0.25f);
    EXPECT_EQ(l.blendMode, static_cast<BlendMode>(2));
    EXPECT_EQ(l.drawings, (std::vector<GUID>{g("A"), g("B")}));
    EXPECT_EQ(l.name, "s") << "the base record is read as well";
}

// Drawings A (1-3), B (4-6) and C (9-10) of S.
struct ThreeDrawings : AnimationScene {
    // Frames 7 and 8 between B and C, and all frames after 10, show nothing. The tests below rely
    // on both gaps.
    ThreeDrawings() {
        addDrawing("A", 1, 3);
        addDrawing("B", 4, 6);
        addDrawing("C", 9, 10);
    }
};

// Builds an expected entry: the offset from the current frame, the drawing or none, and for a skin
// the frame its render data set is evaluated at.
FrameToRender entryOf(int64_t offset, const char* drawing, std::optional<int64_t> setFrame = std::nullopt) {
    FrameToRender e{offset, drawing ? std::optional<GUID>(g(drawing)) : std::nullopt, std::nullopt};
    // The handle is compared as a whole, so clip id, frame and flags must match the ones the layer
    // produces.
    if (setFrame) e.renderDataHandle = RenderDataSetHandle{g("clip"), *setFrame, false, std::nullopt, true};
    return e;
}

TEST(StandardAnimationLayer, FramesToRenderOrder) {
    struct Case {
        const char* label;
        int64_t frame;
        std::optional<OnionSkin> onionSkin;
        std::vector<FrameToRender> expected;
        int64_t currentIndex;
    };
    // The two numbers are the slots before and after the current frame. Left out, the mode counts
    // drawings and the order puts skins behind.
    const OnionSkin behind = onionSkinOf(1, 1);
    const OnionSkin front = onionSkinOf(1, 1, OnionSkin::Mode::drawings, OnionSkin::Order::front);
    const OnionSkin framesTwoAfter = onionSkinOf(0, 2, OnionSkin::Mode::frames);
    // Counting by drawings, a skin is evaluated at the first frame of its drawing: at frame 5 the
    // slot before is A at 1, and at frame 8 the neighbours are B at 4 and C at 9. Counting by
    // frames, 6 with two after looks at 7 and 8, which are both empty. The current index points at
    // the entry with offset 0, wherever the order puts it.
    const Case cases[] = {
        {"no onion skins", 5, std::nullopt, {entryOf(0, "B")}, 0},
        {"in a gap without onion skins", 7, std::nullopt, {entryOf(0, nullptr)}, 0},
        // The gap of frames 7 and 8 takes the one later slot.
        {"behind: skins first, current last", 5, behind, {entryOf(-1, "A", 1), entryOf(1, nullptr), entryOf(0, "B")}, 2},
        {"front: current first", 5, front, {entryOf(0, "B"), entryOf(-1, "A", 1), entryOf(1, nullptr)}, 0},
        {"in the gap before C", 8, behind, {entryOf(-1, "B", 4), entryOf(1, "C", 9), entryOf(0, nullptr)}, 2},
        {"an empty slot still gives an entry", 6, framesTwoAfter, {entryOf(1, nullptr), entryOf(2, nullptr), entryOf(0, "B")}, 2},
        {"at the first drawing nothing comes before", 2, behind, {entryOf(-1, nullptr), entryOf(1, "B", 4), entryOf(0, "A")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ThreeDrawings scene;
        scene.layer->onionSkinEnabled = true;
        auto set = scene.update(c.frame, c.onionSkin);
        const auto rd = scene.renderData(*set);
        EXPECT_EQ(rd.framesToRender, c.expected);
        EXPECT_EQ(rd.currentFrameToRenderIndex, c.currentIndex);
        EXPECT_FALSE(rd.isLoopedFrame);
        // Each skin's set holds the clip evaluated at its frame, kept alive by the current set.
        for (const FrameToRender& e : rd.framesToRender) {
            // Entries without a handle are the current frame and empty slots. The rest have a
            // drawing, which is why the id can be dereferenced further down.
            if (!e.renderDataHandle) continue;
            ASSERT_TRUE(set->capturedRenderDataSets.contains(*e.renderDataHandle));
            const auto& skinSet = set->capturedRenderDataSets.at(*e.renderDataHandle);
            EXPECT_FALSE(skinSet->needsUpdate);
            // The probe's last evaluation has to be at the skin's own frame and not at the current
            // one.
            EXPECT_EQ(scene.probe(e.id->text())->setFrames.back(), e.renderDataHandle->frame);
        }
    }
}

TEST(StandardAnimationLayer, OnionSkinsForTheSelectedOrEnabledLayerOnly) {
    struct Case {
        const char* label;
        bool enabled;
        std::optional<GUID> selected;
        bool withSettings;
        size_t entries;
    };
    // At frame 5 one slot on each side plus the current drawing make three entries. Either the
    // flag or the selection of S is enough, but without settings only the current entry is left.
    const Case cases[] = {
        {"enabled", true, std::nullopt, true, 3},
        {"selected", false, g("S"), true, 3},
        {"another layer selected", false, g("other"), true, 1},
        {"enabled without settings", true, g("S"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ThreeDrawings scene;
        scene.layer->onionSkinEnabled = c.enabled;
        auto set = scene.update(5, c.withSettings ? std::optional<OnionSkin>(onionSkinOf(1, 1)) : std::nullopt,
                                c.selected);
        EXPECT_EQ(scene.renderData(*set).framesToRender.size(), c.entries);
    }
    // Damaged counts never ask for more slots than the settings can show.
    ThreeDrawings scene;
    scene.layer->onionSkinEnabled = true;
    // The negative count acts as zero and the huge one is cut to the maximum, which leaves the
    // current entry plus that maximum.
    auto set = scene.update(5, onionSkinOf(-7, 1000000000000));
    EXPECT_EQ(scene.renderData(*set).framesToRender.size(), static_cast<size_t>(1 + OnionSkin::max));
}

TEST(StandardAnimationLayer, UpdateEvaluatesTheCurrentDrawingAtItsLocalFrame) {
    AnimationScene scene;
    auto a = scene.addDrawing("A", 2, 5);
    auto after = scene.add<ContentProbe>("after", Rect());
    // The probe stands in the clip's own layer order, outside any drawing, and comes after S. It
    // would notice if S left its drawing's local frame behind in the context.
    scene.clip->data.animationLayerOrder.push_back(after->id());
    scene.update(4);
    // The drawing starts at frame 2, so clip frame 4 is its local frame 2.
    EXPECT_EQ(a->localFrames, std::vector<int64_t>{2});
    EXPECT_EQ(after->localFrames, std::vector<int64_t>{3}) << "the context's local frame is frame - 1 again";

    // A group inside the drawing: its children are updated too, hidden or not.
    auto group = scene.add<GroupLayer>("G");
    auto child = scene.add<ContentProbe>("G.c", Rect());
    group->visible = false;
    group->children = {child->id()};
    // Both carry the drawing's id, but only the group goes into the drawing's list below. The
    // child has to be reached through the group.
    group->drawingId = child->drawingId = g("A");
    child->parentGroupId = group->id();
    scene.clip->drawings[g("A")]->layers.push_back(group->id());
    scene.update(5);
    EXPECT_GE(child->updates, 1) << "from the drawing's flattened layers, and again from its group";

    // Only dirty content layers are updated once the set is evaluated.
    auto set = scene.sets.get(RenderDataSetHandle{scene.clip->id(), 5, false, std::nullopt, true});
    // Marks the child alone as dirty. The count is taken just after, so that only the second
    // evaluation is measured.
    scene.clip->markLayerAsUpdated(child->id());
    const int before = child->updates;
    set->updateIfNecessary(scene.services, test::ANIMATION_PROJECT, {}, std::nullopt);
    EXPECT_GT(child->updates, before);
    // The two updates are the ones at frames 4 and 5.
    EXPECT_EQ(a->updates, 2) << "A is clean";
}

TEST(StandardAnimationLayer, AnOnionSkinFrameTakesPendingChangesOnce) {
    // S and T both show frame 1 as their onion skin at frame 2.
    AnimationScene scene;
    auto shown = scene.addDrawing("A", 1, 1);
    scene.addDrawing("B", 2, 2);
    auto t = scene.add<StandardAnimationLayer>("T");
    scene.clip->data.animationLayerOrder.push_back(t->id());
    auto other = std::make_shared<AnimationDrawing>(g("X"), t->id(), 1, 2);
    scene.clip->drawings.add(other);
    t->drawings = {other->id()};
    scene.layer->onionSkinEnabled = t->onionSkinEnabled = true;
    // One frame back and none ahead. At frame 2 this makes both S and T refer to the clip at frame
    // 1, and so to the same captured set.
    const OnionSkin skins = onionSkinOf(1, 0, OnionSkin::Mode::frames);
    auto set = scene.update(2, skins);
    // A shows only on frame 1, so this one update came from the skin. The count must start at 1
    // for the 2 below to mean a single further evaluation.
    ASSERT_EQ(shown->updates, 1);
    scene.clip->markLayerAsUpdated(shown->id());
    set->updateIfNecessary(scene.services, test::ANIMATION_PROJECT, {}, std::nullopt);
    EXPECT_EQ(shown->updates, 2) << "once for both layers";
    EXPECT_EQ(shown->setFrames.back(), 1);
}

TEST(StandardAnimationLayer, UpdateWithoutItsClipDoesNothing) {
    AnimationScene scene;
    scene.addDrawing("A", 1, 3);
    RenderDataSet set(scene.clip->id(), 2, false, std::nullopt, true);
    // Passes an empty weak pointer in place of the clip. The update has to return before it
    // touches the set or any drawing.
    LayerUpdateContext context(2, std::nullopt, AudioOutputSettings{}, 0, set, {}, std::nullopt, true,
                               test::ANIMATION_PROJECT, std::weak_ptr<AnimationClip>());
    scene.layer->update(context);
    EXPECT_FALSE(set.hasEntry(scene.layer->id()));
    EXPECT_EQ(scene.probe("A")->updates, 0);
}

// The transform pass over S's drawing D: its probe, group G (holding Q) at (3, 4).
struct PlacedDrawing : AnimationScene {
    std::shared_ptr<ContentProbe> p;
    // The group and Q are made by member initializers, which can use the scene because the base is
    // built before them. The probe p waits for the constructor body, as it comes with its drawing.
    std::shared_ptr<GroupLayer> group = add<GroupLayer>("G");
    std::shared_ptr<ContentProbe> q = add<ContentProbe>("Q", Rect(0, 0, 1, 1));
    std::shared_ptr<RenderDataSet> set;

    PlacedDrawing() {
        p = addDrawing("D", 1, 10);
        // Doubles and shifts by 7 to the right. These values differ from everything else here, so
        // this matrix is easy to tell apart in the results.
        p->local = AffineTransform{2, 0, 0, 2, 7, 0};
        clip->drawings[g("D")]->add(*group);
        group->children = {q->id()};
        q->drawingId = g("D");
        q->parentGroupId = group->id();
        set = update(2);
        // The group's position is written into the render data after the update, because the
        // transform pass reads it from there and not from the layer.
        set->withRenderData<GroupLayer::RenderData>(group->id(), [](auto& d) { d.transform.position = {3, 4}; });
    }
    std::optional<AffineTransform> parentToWorld(const char* id) { return clip->layers[g(id)]->getParentToWorld(*set); }
    // Runs the transform pass with S's parent placed 100 to the right. Parallax amounts go into a
    // fresh context on each call: half for D.c, all for Q, and none for G.
    AffineTransform place(Float2 maxParallaxOffset) {
        LayerUpdateContext context(2, std::nullopt, AudioOutputSettings{}, 0, *set, {}, std::nullopt, true,
                                   test::ANIMATION_PROJECT, clip);
        context.parallaxEntries[g("D.c")].amount = 0.5f;
        context.parallaxEntries[g("Q")].amount = 1;
        return layer->updateChildTransformsAndGetLocalToParent(AffineTransform{1, 0, 0, 1, 100, 0}, maxParallaxOffset,
                                                               context);
    }
};

AffineTransform animationTranslation(float x, float y) { return {1, 0, 0, 1, x, y}; }

TEST(StandardAnimationLayer, TransformPassPlacesTheDrawingsLayersWithParallax) {
    struct Case {
        const char* label;
        Float2 maxParallaxOffset;
        AffineTransform p, g, q;
    };
    // D.c lands at 100 + 0.5 · 10 = 105 and 0.5 · -4 = -2. Q adds the group's (3, 4) and the whole
    // offset: 100 + 3 + 10 = 113 and 4 - 4 = 0. The group has no entry and stays at 100.
    const Case cases[] = {
        {"no parallax", {0, 0}, animationTranslation(100, 0), animationTranslation(100, 0), animationTranslation(103, 4)},
        {"half of (10, -4) for D.c, all of it for Q", {10, -4}, animationTranslation(105, -2), animationTranslation(100, 0),
         animationTranslation(113, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlacedDrawing scene;
        const AffineTransform local = scene.place(c.maxParallaxOffset);
        EXPECT_EQ(local, (AffineTransform{2, 0, 0, 2, 7, 0})) << "the first layer's local-to-parent";
        EXPECT_EQ(scene.layer->effectiveLocalToParent(*scene.set), local);
        EXPECT_EQ(scene.parentToWorld("S"), animationTranslation(100, 0));
        // The matrix of a layer's parent, so D.c's own doubling and its shift by 7 do not show in
        // it.
        EXPECT_EQ(scene.parentToWorld("D.c"), c.p);
        EXPECT_EQ(scene.parentToWorld("G"), c.g);
        EXPECT_EQ(scene.parentToWorld("Q"), c.q);
    }
}

TEST(StandardAnimationLayer, TransformPassVisitsEachLayerOnce) {
    // A damaged group that holds itself and lists a layer twice ends, each layer placed once.
    PlacedDrawing scene;
    scene.group->children = {g("Q"), g("G"), g("Q")};
    // Q now stands in the drawing's own list too, behind the group. Visited from the back, it is
    // placed there first, at (100, 0), and the group's (3, 4) no longer reaches it.
    scene.clip->drawings[g("D")]->layers.push_back(g("Q"));
    scene.place({0, 0});
    EXPECT_EQ(scene.parentToWorld("Q"), animationTranslation(100, 0)) << "placed from the drawing's own list, last first";

    // Layers without render data are left alone; an empty frame gives the identity.
    auto loose = scene.add<ContentProbe>("loose", Rect());
    // Added after the set was updated, so there is no entry for this layer. The pass must not
    // create one.
    scene.clip->drawings[g("D")]->layers.push_back(loose->id());
    scene.place({0, 0});
    EXPECT_FALSE(scene.set->hasEntry(loose->id()));
    // The drawing ends at frame 10, so frame 20 shows nothing. S still records where its parent
    // is, although it has no first layer to take a matrix from.
    auto empty = scene.update(20);
    LayerUpdateContext context(20, std::nullopt, AudioOutputSettings{}, 0, *empty, {}, std::nullopt, true,
                               test::ANIMATION_PROJECT, scene.clip);
    EXPECT_EQ(scene.layer->updateChildTransformsAndGetLocalToParent(animationTranslation(1, 1), {0, 0}, context),
              AffineTransform::identity);
    EXPECT_EQ(scene.layer->getParentToWorld(*empty), animationTranslation(1, 1));
}

TEST(StandardAnimationLayer, VisibleLayersBoundsAndHitTest) {
    AnimationScene scene;
    auto a = scene.addDrawing("A", 1, 3, Rect(0, 0, 10, 10));
    auto second = scene.add<ContentProbe>("A.d", Rect(20, 0, 5, 5));
    scene.clip->drawings[g("A")]->add(*second);
    auto set = scene.update(2);

    EXPECT_EQ(set->getVisibleContentLayers(scene.services, test::ANIMATION_PROJECT),
              (std::vector<GUID>{g("A.c"), g("A.d")}));
    // Hidden and fully transparent must both add nothing. Each is undone at the end of its round
    // so that the next one tests a single cause.
    for (auto hide : std::vector<std::function<void(StandardAnimationLayer&)>>{
             [](auto& l) { l.visible = false; }, [](auto& l) { l.opacity = 0; }}) {
        StandardAnimationLayer& layer = *scene.layer;
        hide(layer);
        // The query above has already filled this list, so it is emptied before layers are added
        // by hand.
        set->visibleContentLayers.layers.clear();
        layer.addVisibleLayers(*set, *scene.clip);
        EXPECT_TRUE(set->visibleContentLayers.layers.empty());
        layer.visible = true;
        layer.opacity = 1;
    }

    BoundsQueryContext query(*scene.clip, *set, test::ANIMATION_PROJECT);
    // The boxes (0, 0, 10, 10) and (20, 0, 5, 5) join to a width of 25 and a height of 10, which
    // takes in the empty strip from 10 to 20.
    EXPECT_EQ(scene.layer->calculateBoundsInWorldSpace(query, std::nullopt), Rect(0, 0, 25, 10));
    EXPECT_EQ(scene.layer->calculateBoundsInWorldSpace(query, animationTranslation(0, 5)), Rect(0, 5, 25, 10));
    // The union of the drawing's layers' hit tests, not of their boxes.
    EXPECT_TRUE(scene.layer->isPointInside({25, 5}, query)) << "edges are inside";
    EXPECT_TRUE(scene.layer->isPointInside({5, 5}, query));
    EXPECT_FALSE(scene.layer->isPointInside({15, 2}, query)) << "between the layers, inside their box";
    EXPECT_FALSE(scene.layer->isPointInside({25, 10}, query)) << "the corner of their box, on neither";
    EXPECT_FALSE(scene.layer->isPointInside({25.5f, 5}, query));
    // Moves S's parent 5 to the right in the render data alone. The world box does not follow, so
    // in S's own space it begins at -5.
    set->withRenderTransforms(scene.layer->id(), [](RenderTransforms& t) { t.parentToWorld = animationTranslation(5, 0); });
    EXPECT_EQ(scene.layer->calculateBounds(query), Rect(-5, 0, 25, 10)) << "in the layer's own space";

    // Frame 7 lies behind the only drawing, so there is nothing to bound or hit.
    auto empty = scene.update(7);
    BoundsQueryContext emptyQuery(*scene.clip, *empty, test::ANIMATION_PROJECT);
    EXPECT_EQ(scene.layer->calculateBoundsInWorldSpace(emptyQuery, std::nullopt), Rect::zero) << "a rectangle, not none";
    EXPECT_FALSE(scene.layer->isPointInside({5, 5}, emptyQuery));
    (void)a;
}

TEST(StandardAnimationLayer, HasDrawingsInFrameRange) {
    ThreeDrawings scene;
    // A drawing id the clip cannot resolve must be passed over and must not count as a hit.
    scene.layer->drawings.push_back(g("missing"));
    struct Case {
        int64_t lower, upper;
        bool expected;
    };
    // Both ends of a range count: 6 to 8 touches B's last frame, 8 to 9 C's first and -5 to 1 A's
    // first, while 7 to 8 falls into the gap. The range may begin below frame 1.
    for (const Case& c : {Case{7, 8, false}, Case{6, 8, true}, Case{8, 9, true}, Case{11, 20, false}, Case{-5, 1, true},
                          Case{2, 2, true}}) {
        SCOPED_TRACE(std::to_string(c.lower) + "..." + std::to_string(c.upper));
        EXPECT_EQ(scene.layer->hasDrawingsInFrameRange(c.lower, c.upper, *scene.clip), c.expected);
    }
    EXPECT_FALSE(StandardAnimationLayer(g("empty")).hasDrawingsInFrameRange(1, 100, *scene.clip));
}

}  // namespace
}  // namespace pemlark::standard_animation_layer_test
