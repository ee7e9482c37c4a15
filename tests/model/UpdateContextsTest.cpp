/*
 * Checks how drawings are looked up by frame, and how the contexts passed through an update decide
 * what is recomputed and where results go. A layer's own fields stay as authored: modifiers write
 * to render data held in a shared set, and matrices and bounds are read through that set. Effects
 * are listed on a layer by id and resolved through the clip, so tests add objects to the clip
 * first. The order of calls within a test matters, because counters and render data carry over
 * from one step to the next.
 */
#include "engine/foundation/Rect.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderNode.hpp"

#include <gtest/gtest.h>

namespace pemlark::update_contexts_test {
namespace {

GUID id(const char* s) { return GUID(s); }

// Three drawings with gaps between them: frames 6, 7 and 11 are uncovered, and c lasts a single
// frame because both ends are inclusive. The id list only gives the order; the frame ranges are in
// the clip, so lookups need both.
struct DrawingsFixture {
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(id("clip"));
    std::vector<GUID> drawings{id("a"), id("b"), id("c")};
    DrawingsFixture() {
        add("a", 1, 5);
        add("b", 8, 10);
        add("c", 12, 12);
    }
    void add(const char* name, int64_t s, int64_t e) {
        clip->drawings.add(std::make_shared<AnimationDrawing>(id(name), id("layer"), s, e));
    }
};

TEST(DrawingContainer, Lookups) {
    DrawingsFixture f;
    const AnimationClip& clip = *f.clip;
    struct Case {
        int64_t frame;
        DrawingIndex expected;
    };
    // The flag is true when no drawing covers the frame, and the index is then where a new drawing
    // would go: frame 6 gives 1, between a and b, and frame 13 gives 3, past the end.
    for (const Case& c : {Case{3, {0, false}}, Case{6, {1, true}}, Case{12, {2, false}}, Case{11, {2, true}},
                          Case{13, {3, true}}, Case{0, {0, true}}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(binarySearchIndexOfFrameIn(f.drawings, c.frame, clip), c.expected);
    }
    // Frame 8 lies on b, so the answer is a. Frame 20 is past every drawing and gives the last
    // one.
    EXPECT_EQ(findDrawingBeforeDrawingOnFrame(f.drawings, 8, clip)->id(), id("a"));
    EXPECT_EQ(findDrawingBeforeDrawingOnFrame(f.drawings, 1, clip), nullptr);
    EXPECT_EQ(findDrawingBeforeDrawingOnFrame(f.drawings, 20, clip)->id(), id("c"));
    EXPECT_EQ(findIndexOfDrawingAt(f.drawings, 6, clip), std::nullopt);
    EXPECT_EQ(findIndexOfDrawingAt(f.drawings, 9, clip), 1);
    EXPECT_EQ(findDrawingAt(f.drawings, 12, clip)->id(), id("c"));
    EXPECT_EQ(findDrawingAfter(f.drawings, int64_t{5}, clip)->id(), id("b"));
    EXPECT_EQ(findDrawingAfter(f.drawings, id("c"), clip), nullptr);
    EXPECT_EQ(findDrawingAfter(f.drawings, id("a"), clip)->id(), id("b"));
    EXPECT_EQ(findDrawingAfter(f.drawings, id("zz"), clip), nullptr);
    // An id without a drawing in the clip must not derail the search, and it still counts towards
    // the returned index.
    const std::vector<GUID> withMissing{id("a"), id("missing"), id("b")};
    EXPECT_EQ(findIndexOfDrawingAt(withMissing, 9, clip), 2);
}

TEST(DrawingContainer, LoopedOnionSkinDuplicates) {
    using D = DrawingIdAndFrameNumber;
    // The looped x is dropped because y shows the same frame 5 without looping; the match is by
    // frame, not by id. The slot is emptied and not erased, so later entries keep their index. Two
    // looped entries leave each other alone.
    std::vector<std::optional<D>> s{D{id("x"), 5, true}, D{id("cur"), 7, false}, D{id("y"), 5, false}};
    removeLoopedOnionSkinFramesIfNonLoopedEquivalentExists(s);
    EXPECT_EQ(s, (std::vector<std::optional<D>>{std::nullopt, D{id("cur"), 7, false}, D{id("y"), 5, false}}));
    std::vector<std::optional<D>> both{D{id("x"), 5, true}, D{id("x"), 5, true}};
    const auto before = both;
    removeLoopedOnionSkinFramesIfNonLoopedEquivalentExists(both);
    EXPECT_EQ(both, before);
}

TEST(UpdateContexts, DirtyTestAndRenderContexts) {
    RenderDataSet set(id("clip"), 3, false, std::nullopt, true);
    PixelLayer pixel(id("p"));
    GroupLayer group(id("g"));
    // No dirty set at all means every layer is dirty, while an empty set, as in the next context,
    // means none is, unless the flag after it marks groups as dirty. Frame 3 is local frame 2, as
    // frames count from 1.
    LayerUpdateContext all(3, std::nullopt, {}, 1837, set, {}, std::nullopt, false, id("proj"), {});
    EXPECT_EQ(all.localFrame, 2);
    EXPECT_TRUE(all.isDirty(pixel));
    LayerUpdateContext groups(3, std::nullopt, {}, 0, set, {}, std::unordered_set<GUID>{}, true, id("proj"), {});
    EXPECT_FALSE(groups.isDirty(pixel));
    EXPECT_TRUE(groups.isDirty(group));
    LayerUpdateContext listed(3, std::nullopt, {}, 0, set, {}, std::unordered_set<GUID>{id("p")}, false, id("proj"), {});
    EXPECT_TRUE(listed.isDirty(pixel));
    EXPECT_FALSE(listed.isDirty(group));

    DrawingsFixture f;
    f.clip->data.fps = 24;
    // At 24 fps and 48000 samples a second a frame lasts 2000 samples. Two frames come before
    // frame 3, so its audio starts at 4000.
    AnimationRenderContext parent(3.0, 0, RenderMode::editing, {}, f.clip, 48000);
    EXPECT_EQ(parent.audioStartFrame, 4000);
    parent.renderOverride = AnimationRenderContext::RenderOverride{};
    parent.inSymbol = true;
    // The child's frame is rounded down but is at least 1, so 0.5 gives 1 and 7.9 gives 7. It
    // takes over inSymbol and adds the parent's clip id, but drops the render override, which
    // applies to the parent alone.
    const auto half = AnimationRenderContext::withParent(parent, 0.5, 48000);
    EXPECT_EQ(half->currentFrame, 1);
    EXPECT_TRUE(half->parentClipIds.contains(id("clip")));
    EXPECT_TRUE(half->inSymbol);
    EXPECT_FALSE(half->renderOverride.has_value());
    EXPECT_EQ(AnimationRenderContext::withParent(parent, 7.9, 48000)->currentFrame, 7);

    EXPECT_FALSE(half->replaces(pixel));
    AnimationRenderContext::RenderOverride o;
    o.contentLayerToReplace = id("other");
    // The single id and the set both count, so the pixel layer is replaced although the single id
    // names another layer.
    o.contentLayersToReplace = std::unordered_set<GUID>{id("p")};
    parent.renderOverride = o;
    EXPECT_TRUE(parent.replaces(pixel));
    EXPECT_FALSE(parent.replaces(group));
}

TEST(BaseLayerOperations, DefaultsAndTransformableKinds) {
    RenderDataSet set(id("clip"), 1, false, std::nullopt, true);
    AnimationClip clip(id("clip"));
    LayerUpdateContext context(1, std::nullopt, {}, 0, set, {}, std::nullopt, false, id("proj"), {});
    StandardAnimationLayer plain(id("s"));
    plain.update(context);
    EXPECT_EQ(plain.getLocalToParent(set), AffineTransform::identity);
    EXPECT_TRUE(plain.getChannelsForTimeline().empty());
    EXPECT_EQ(plain.getChannelsOrGroupsIn(KeyframeChannel::channel("op")),
              std::vector<KeyframeChannel>{KeyframeChannel::channel("op")});
    EXPECT_EQ(plain.getChannelName(KeyframeChannel::channel("op")), std::nullopt);
    int calls = 0;
    // The callback runs once even for a layer without a transform, but the modifier it gets stores
    // nothing, so the set gains no entry.
    plain.withPropertyModificationContext(context, [&calls](const PropertyModifier& m) {
        ++calls;
        m(KeyframeChannel::channel("op"), {1.0f}, PropertyModificationOperation::replace);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(set.hasEntry(plain.id()));
    // The base lists a visible layer itself (an animation layer lists its drawing's layers).
    BaseLayer listed(id("s"));
    listed.addVisibleLayers(set, clip);
    listed.visible = false;
    listed.addVisibleLayers(set, clip);
    EXPECT_EQ(set.visibleContentLayers.layers, std::vector<GUID>{id("s")});

    // A transformable kind reads its matrix from its render data and is modified there.
    PixelLayer pixel(id("p"));
    // The entry starts from the layer's own position, so adding 5 to 0 gives 5 in the render data
    // while the layer stays at (0, 0).
    pixel.withPropertyModificationContext(context, [](const PropertyModifier& m) {
        m(KeyframeChannel::channel("x"), {5.0f}, PropertyModificationOperation::add);
    });
    EXPECT_EQ(pixel.getLocalToParent(set), (AffineTransform{1, 0, 0, 1, 5, 0}));
    EXPECT_EQ(pixel.transform.position, (Float2{0, 0}));

    // Local to world: parent-to-world · local-to-parent, once the set has a parent-to-world.
    EXPECT_EQ(pixel.getParentToWorld(set), std::nullopt);
    EXPECT_EQ(pixel.getLocalToWorld(set), (AffineTransform{1, 0, 0, 1, 5, 0}));
    // The local origin goes to (5, 0) in the parent, and doubling and adding (1, 1) gives (11, 1).
    // Multiplying the other way round would give (6, 1).
    set.withRenderTransforms(pixel.id(), [](RenderTransforms& t) { t.parentToWorld = AffineTransform{2, 0, 0, 2, 1, 1}; });
    EXPECT_EQ(pixel.getLocalToWorld(set), (AffineTransform{2, 0, 0, 2, 11, 1}));
    EXPECT_TRUE(pixel.equals(PixelLayer(id("p"))));

    const BoundsQueryContext bounds(clip, set, id("proj"));
    EXPECT_EQ(bounds.parentClipIds, std::unordered_set<GUID>{id("clip")});
    EXPECT_FALSE(bounds.useVisualBounds);
}

// An effect that counts its updates and, as a modifier, adds 1 to the layer's rotation.
class CountingEffect : public BaseLayer {
public:
    CountingEffect(GUID effectId, LayerType type) : BaseLayer(std::move(effectId)), mType(type) {}
    LayerType type() const override { return mType; }
    void update(LayerUpdateContext&) override { ++updates; }
    // Applying does not touch the update counter, so the tests can tell an effect that was updated
    // from one that was applied.
    void applyModifications(const PropertyModifier& modify, LayerUpdateContext&) const override {
        modify(KeyframeChannel::channel("rot"), {1.0f}, PropertyModificationOperation::add);
    }
    int updates = 0;

private:
    LayerType mType;
};

TEST(UpdateContexts, EffectsAfterLayerUpdate) {
    EXPECT_EQ(effectTypeOf(LayerType::spinEffect), EffectType::propertyModifier);
    EXPECT_EQ(effectTypeOf(LayerType::boneEffect), EffectType::bones);
    EXPECT_EQ(effectTypeOf(LayerType::meshEffect), EffectType::render);
    EXPECT_EQ(effectTypeOf(LayerType::video), std::nullopt);

    auto clip = std::make_shared<AnimationClip>(id("clip"));
    auto layer = std::make_shared<PixelLayer>(id("L"));
    auto spin = std::make_shared<CountingEffect>(id("spin"), LayerType::spinEffect);
    auto hiddenSpin = std::make_shared<CountingEffect>(id("hidden"), LayerType::spinEffect);
    hiddenSpin->visible = false;
    auto blur = std::make_shared<CountingEffect>(id("blur"), LayerType::gaussianBlurEffect);
    auto parallax = std::make_shared<CountingEffect>(id("parallax"), LayerType::parallaxEffect);
    auto bones = std::make_shared<CountingEffect>(id("bones"), LayerType::boneEffect);
    // Effects are found through the clip, so they must be added to it; the id left out on purpose
    // is passed over.
    for (const auto& l : std::vector<std::shared_ptr<BaseLayer>>{layer, spin, hiddenSpin, blur, parallax, bones})
        clip->layers.add(l);
    layer->effects = std::vector<GUID>{id("spin"), id("missing"), id("hidden"), id("blur"), id("parallax"), id("bones"),
                                       id("L")};
    RenderDataSet set(id("clip"), 1, false, std::nullopt, true);
    // Only the effect listed as dirty, the active modifier and the parallax effect update.
    LayerUpdateContext context(1, std::nullopt, {}, 0, set, {}, std::unordered_set<GUID>{id("blur")}, false, id("p"), clip);
    updateEffectsAfterLayerUpdate(*layer, context);
    EXPECT_EQ(spin->updates, 1);
    EXPECT_EQ(hiddenSpin->updates, 0);
    EXPECT_EQ(blur->updates, 1);
    EXPECT_EQ(parallax->updates, 1);
    EXPECT_EQ(bones->updates, 0);
    // The bone effect is not updated here, only recorded: the call creates the map in the context
    // and enters L both as the root and as a bound layer.
    ASSERT_TRUE(context.boneLayerMap);
    EXPECT_EQ(context.boneLayerMap->at(id("bones")).rootLayer, id("L"));
    EXPECT_EQ(context.boneLayerMap->at(id("bones")).boundLayers, std::vector<GUID>{id("L")});
    // The two visible modifiers (spin and parallax) each added 1; the hidden one nothing.
    EXPECT_EQ(set.withRenderData<PixelLayer::RenderData>(id("L"), [](auto& d) { return d.transform.rotation; }), 2);

    // A drawing's content layer updates its modifiers only when dirty.
    layer->drawingId = id("D");
    // With an empty dirty set spin now stays at 1, but parallax is exempt from that rule and goes
    // up to 2.
    LayerUpdateContext clean(1, std::nullopt, {}, 0, set, {}, std::unordered_set<GUID>{}, false, id("p"), clip);
    updateEffectsAfterLayerUpdate(*layer, clean);
    EXPECT_EQ(spin->updates, 1);
    EXPECT_EQ(parallax->updates, 2);
    LayerUpdateContext disabled(1, std::nullopt, {}, 0, set, {}, std::nullopt, false, id("p"), clip);
    // The missing dirty set would make every effect dirty, so the unchanged count shows that this
    // switch comes first.
    disabled.effectsEnabled = false;
    updateEffectsAfterLayerUpdate(*layer, disabled);
    EXPECT_EQ(parallax->updates, 2);
}

// A layer of fixed local bounds, and a render effect that grows them by 1.5 on every side.
class BoxLayer : public BaseLayer {
public:
    using BaseLayer::BaseLayer;
    Rect calculateBounds(BoundsQueryContext&) const override { return Rect(0, 0, 10, 4); }
    // Deliberately unrelated to the local bounds, so a result shows which of the two calculations
    // was used.
    std::optional<Rect> calculateBoundsInWorldSpace(BoundsQueryContext&, const std::optional<AffineTransform>&) const override {
        return Rect(100, 100, 1, 1);
    }
};
class GrowEffect : public BaseLayer {
public:
    using BaseLayer::BaseLayer;
    LayerType type() const override { return LayerType::gaussianBlurEffect; }
    Rect effectOutputBounds(const Rect& b, const EffectOutputBoundsQueryContext& q) const override {
        // This runs on every call, including the one with a doubling matrix, so effects are asked
        // for bounds at local scale.
        EXPECT_EQ(q.scale, 1);
        return Rect(b.origin.x - 1.5f, b.origin.y - 1.5f, b.size.x + 3, b.size.y + 3);
    }
};

TEST(UpdateContexts, WorldBoundsWithEffects) {
    EXPECT_TRUE(isRenderEffect(LayerType::strokeEffect));
    EXPECT_TRUE(isRenderEffect(LayerType::halftoneEffect));
    EXPECT_FALSE(isRenderEffect(LayerType::spinEffect));
    AnimationClip clip(id("clip"));
    auto layer = std::make_shared<BoxLayer>(id("L"));
    auto grow = std::make_shared<GrowEffect>(id("G"));
    clip.layers.add(layer);
    clip.layers.add(grow);
    RenderDataSet set(id("clip"), 1, false, std::nullopt, true);
    BoundsQueryContext context(clip, set, id("p"));
    // Without effects the flag chooses between the layer's local bounds and its own world bounds.
    EXPECT_EQ(calculateWorldBoundsWithEffects(context, *layer, false, std::nullopt), Rect(0, 0, 10, 4));
    EXPECT_EQ(calculateWorldBoundsWithEffects(context, *layer, true, std::nullopt), Rect(100, 100, 1, 1));
    // The effect listed twice is applied twice, and the missing id is skipped.
    layer->effects = std::vector<GUID>{id("G"), id("missing"), id("G")};
    // Each pass grows by 1.5 and snaps outwards: (-2, -2, 14, 8), then (-4, -4, 18, 12).
    EXPECT_EQ(calculateWorldBoundsWithEffects(context, *layer, false, std::nullopt), Rect(-4, -4, 18, 12));
    // With effects the layer's own world bounds are not used. The grown local bounds go through
    // the matrix instead: -4 · 2 + 1 = -7 and -4 · 2 = -8 for the origin, with the size 18 by 12
    // doubled to 36 by 24.
    EXPECT_EQ(calculateWorldBoundsWithEffects(context, *layer, true, AffineTransform{2, 0, 0, 2, 1, 0}),
              Rect(-7, -8, 36, 24));
    grow->visible = false;
    EXPECT_EQ(calculateWorldBoundsWithEffects(context, *layer, false, std::nullopt), Rect(0, 0, 10, 4));
    // The last argument turns effects off for the whole set. The effect is made visible again
    // below, so only the set can be the reason that the bounds do not grow.
    RenderDataSet noEffects(id("clip"), 1, false, std::nullopt, false);
    BoundsQueryContext plain(clip, noEffects, id("p"));
    grow->visible = true;
    EXPECT_EQ(calculateWorldBoundsWithEffects(plain, *layer, false, std::nullopt), Rect(0, 0, 10, 4));
}

}  // namespace
}  // namespace pemlark::update_contexts_test
