// The group layer: its loop, the update of its children, pass-through and composited rendering,
// visible layers, bounds, its record, and the last content frames of layers by kind.
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoClipLoader.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/GroupDepth.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "engine/render/CallbackNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/json/Json.hpp"

#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/testkit/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>

namespace pemlark::group_layer_test {
namespace {

using test::addLayer;
using test::g;
using Ids = std::vector<GUID>;

// The walks through a layer tree a probe can be met in.
enum class Walk { none, update, render, bounds, visibleLayers, thumbnailDate };

// A content layer that records the frame it was updated at, pushes one marker node when drawn
// and reports fixed local bounds; met in the walk `during` names, it runs `asked`.
class Probe final : public BaseLayer {
public:
    using BaseLayer::BaseLayer;
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }
    // Records the 0-based local frame, which is one less than the clip's frame. The values are
    // stored before the hook runs, so a query made from the hook cannot change what this update
    // saw.
    void update(LayerUpdateContext& context) override {
        ++updates;
        updatedAtLocalFrame = context.localFrame;
        met(Walk::update);
    }
    // A hidden probe leaves without a node, unless the context ignores visibility. The frame is
    // kept in a mutable member because rendering is const; -1 means drawn without an animation
    // context, and -100 never drawn.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext*, RenderQueue& queue) const override {
        if (!visible && !context.ignoreVisibilityState) return;
        renderedAtFrame = context.animationRenderContext ? context.animationRenderContext->currentFrame : -1;
        // The callback does nothing. The node's type alone tells a test whether the probe's output
        // stands directly in the queue or inside a composite node.
        queue.push(DebugMarkerNode([] {}));
        met(Walk::render);
    }
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext&) const override { return localBounds; }
    // Without hasBounds the probe answers nullopt, as opposed to an empty rectangle. The hook runs
    // before that return, so the walk counts as having met the probe either way.
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext&, const std::optional<AffineTransform>& c) const override {
        met(Walk::bounds);
        if (!hasBounds) return std::nullopt;
        return c ? localBounds.aabbAfterTransform(*c) : localBounds;
    }
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext&) const override {
        return hasBounds && localBounds.contains(pointInWorldSpace);
    }
    void addVisibleLayers(RenderDataSet& renderData, const AnimationClip& clip) const override {
        met(Walk::visibleLayers);
        BaseLayer::addVisibleLayers(renderData, clip);
    }
    [[nodiscard]] Date getLastModifiedDateForThumbnail(const LayerResolver& resolver) const override {
        met(Walk::thumbnailDate);
        return BaseLayer::getLastModifiedDateForThumbnail(resolver);
    }

    // A test sets both members to run a query in the middle of one kind of walk. The query may
    // meet the probe again in its own walk; as that is of another kind, the hook does not call
    // itself.
    Walk during = Walk::none;
    std::function<void()> asked;
    int updates = 0;
    // Like renderedAtFrame, starts at a value no update in these tests produces, so a probe that
    // was never reached cannot pass for one reached at frame 1.
    int64_t updatedAtLocalFrame = -100;
    mutable double renderedAtFrame = -100;
    Rect localBounds{Float2{0, 0}, Float2{10, 10}};
    bool hasBounds = true;

private:
    void met(Walk walk) const {
        if (walk == during && asked) asked();
    }
};

// The drawing names the fixed id "layer" as its layer, whichever layer uses it. The link the tests
// rely on is the drawings list of the animation layer.
void addDrawing(AnimationClip& clip, const char* id, int64_t start, int64_t end) {
    clip.drawings.add(std::make_shared<AnimationDrawing>(g(id), g("layer"), start, end));
}

// An animation layer whose only drawing ends at end.
std::shared_ptr<StandardAnimationLayer> animationEndingAt(AnimationClip& clip, const char* id, int64_t end) {
    auto layer = addLayer<StandardAnimationLayer>(clip, id);
    // The drawing's id is derived from the layer's, so layer S owns S-drawing; another test refers
    // to that drawing by this name.
    const std::string drawing = std::string(id) + "-drawing";
    addDrawing(clip, drawing.c_str(), 1, end);
    layer->drawings = {g(drawing.c_str())};
    return layer;
}

// A clip whose content runs to frame 100, with a group G at the top holding an animation layer
// that ends at frame 4.
struct LoopClip {
    // The clip must be declared before the group, since members are initialised in this order and
    // the group is added to the clip.
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"));
    std::shared_ptr<GroupLayer> group = addLayer<GroupLayer>(*clip, "G");

    LoopClip() {
        animationEndingAt(*clip, "long", 100);
        animationEndingAt(*clip, "A", 4);
        group->children = {g("A")};
        // A is left out of the top order because it belongs to G. The layer "long" is what makes
        // the clip outlast the group, and a loop needs that: it stops where the clip's content
        // ends.
        clip->data.animationLayerOrder = {g("long"), g("G")};
    }
    std::optional<int64_t> looped(int64_t frame) { return group->calculateLoopedFrameOn(frame, *clip, nullptr); }
};

// While the children still have content the result is nullopt, meaning the frame is shown as it
// is. After that a normal loop counts through the span again: with frames 1 to 4, frame 6 gives (6
// - 1) % 4 + 1 = 2, and frame 9 gives 1.
TEST(GroupLoop, ReplaysTheChildrensSpanAfterTheirContentEnds) {
    struct Case {
        const char* label;
        LoopMode mode;
        std::optional<int64_t> start;
        std::vector<int64_t> frames;
        std::vector<std::optional<int64_t>> expected;
    };
    const auto none = std::nullopt;
    // A boomerang turns at both ends without showing them twice, so 4 frames make a cycle of 6:
    // frame 5 shows 3, frame 7 shows 1 and frame 10 shows 4. Over one frame that cycle would have
    // length 0, and the result must simply stay at 4. A start at 3 leaves the span 3 to 4, and a
    // start at 6 leaves no span to replay.
    const Case cases[] = {
        {"normal", LoopMode::normal, none, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {none, none, none, none, 1, 2, 3, 4, 1}},
        {"boomerang", LoopMode::boomerang, none, {4, 5, 6, 7, 8, 9, 10, 11}, {none, 3, 2, 1, 2, 3, 4, 3}},
        {"normal from 3", LoopMode::normal, 3, {2, 3, 4, 5, 6, 7}, {none, none, none, 3, 4, 3}},
        {"boomerang over one frame", LoopMode::boomerang, 4, {5, 6, 9}, {4, 4, 4}},
        {"start after the content", LoopMode::normal, 6, {6, 7, 12, 50}, {none, none, none, none}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        LoopClip c;
        c.group->loopMode = k.mode;
        c.group->startFrame = k.start;
        for (size_t i = 0; i < k.frames.size(); ++i) EXPECT_EQ(c.looped(k.frames[i]), k.expected[i]) << k.frames[i];
    }
}

// Starts from a setup that does loop and changes one condition at a time, undoing it before the
// next.
TEST(GroupLoop, StaysOffOutsideItsRangeWithoutModeInsideDrawingsAndAfterTheClipsContent) {
    LoopClip c;
    EXPECT_EQ(c.looped(6), std::nullopt) << "no loop mode";
    c.group->loopMode = LoopMode::normal;
    // The baseline: frame 6 replays frame 2. Without it the nullopt results below could come from
    // a setup that never loops.
    ASSERT_EQ(c.looped(6), 2);
    c.group->endFrame = 5;
    EXPECT_EQ(c.looped(6), std::nullopt) << "after the end frame";
    c.group->endFrame.reset();
    c.group->drawingId = g("drawing");
    EXPECT_EQ(c.looped(6), std::nullopt) << "inside a drawing";
    c.group->drawingId.reset();

    // Without the long layer the clip's content ends at 4.
    LoopClip shortClip;
    shortClip.group->loopMode = LoopMode::normal;
    // Frame 6 then lies after the end of the whole clip, not just of the group, and there is
    // nothing left for the loop to fill.
    shortClip.clip->data.animationLayerOrder = {g("G")};
    EXPECT_EQ(shortClip.looped(6), std::nullopt);

    LoopClip empty;
    empty.group->loopMode = LoopMode::normal;
    // No children means no last frame to loop back from, although the clip itself still runs to
    // 100.
    empty.group->children.clear();
    EXPECT_EQ(empty.looped(6), std::nullopt);
}

// Updates a group of clip at frame (from 1) into set.
struct UpdateRun {
    std::shared_ptr<AnimationClip> clip;
    // Shared by the updates of one run, so a later update has to overwrite what an earlier one
    // left. The last argument turns effects on.
    RenderDataSet set{g("clip"), 1, false, std::nullopt, true};

    void update(GroupLayer& group, int64_t frame, std::optional<std::unordered_set<GUID>> dirty = std::nullopt,
                bool allGroupsDirty = false) {
        LayerUpdateContext context(frame, std::nullopt, {}, 0, set, {}, std::move(dirty), allGroupsDirty, g("proj"), clip);
        group.update(context);
        // A looping group changes the frame in the context while it updates its children. If it
        // did not put it back, whatever is updated next with the same context would get the looped
        // frame.
        EXPECT_EQ(context.currentFrame, frame) << "the context's frame is restored";
        EXPECT_EQ(context.localFrame, frame - 1);
        // The updated group must stand ahead of the groups nested in it, which are entered in the
        // same list.
        EXPECT_EQ(context.groups.front(), group.id());
    }
    // The lambda returns by value, so the caller gets a copy that does not change with the next
    // update.
    GroupLayer::RenderData data(const GroupLayer& group) {
        return set.withRenderData<GroupLayer::RenderData>(group.id(), [](auto& d) { return d; });
    }
};

TEST(GroupUpdate, ChildrenAreUpdatedAtTheLoopedFrameAndTheGroupsValuesAtItsOwn) {
    LoopClip c;
    c.group->loopMode = LoopMode::normal;
    auto probe = addLayer<Probe>(*c.clip, "P");
    // The id in the middle resolves to no layer; the update has to pass over it and still reach P.
    c.group->children = {g("A"), g("missing"), g("P")};
    c.group->opacity = 0.25f;
    KeyframeData keys;
    // Keys at local frames 0 and 10 run from 0 to 1, which makes the opacity tell which frame it
    // was evaluated at. Clip frame 6 is local frame 5 and gives 0.5; the looped frame 2 would give
    // 0.1, and the layer's own value is 0.25.
    keys.set(KeyframeChannel::channel("op"),
             KeyframeChannelData{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()}, KeyframeValues{std::vector<float>{0, 1}}});
    c.group->keyframes = std::move(keys);

    UpdateRun run{c.clip};
    run.update(*c.group, 6);
    EXPECT_EQ(probe->updatedAtLocalFrame, 1) << "frame 6 replays frame 2";
    GroupLayer::RenderData data = run.data(*c.group);
    EXPECT_EQ(data.loopFrame, 2);
    EXPECT_FLOAT_EQ(data.opacity, 0.5f) << "the opacity is evaluated at the unlooped frame";
    EXPECT_EQ(data.loopMode, LoopMode::normal);

    // Frame 3 lies within the children's content. The loop frame left in the set by the first
    // update must be cleared, or rendering would go on using frame 2.
    run.update(*c.group, 3);
    EXPECT_EQ(probe->updatedAtLocalFrame, 2);
    EXPECT_EQ(run.data(*c.group).loopFrame, std::nullopt);
}

// The dirty set filters the children of a group inside a drawing. The inner group has no drawing
// id of its own, so once it is updated it updates R without asking the set.
TEST(GroupUpdate, AGroupInsideADrawingUpdatesOnlyDirtyChildren) {
    auto clip = std::make_shared<AnimationClip>(g("clip"));
    auto group = addLayer<GroupLayer>(*clip, "G");
    auto p = addLayer<Probe>(*clip, "P");
    auto q = addLayer<Probe>(*clip, "Q");
    auto inner = addLayer<GroupLayer>(*clip, "inner");
    auto r = addLayer<Probe>(*clip, "R");
    inner->children = {g("R")};
    group->children = {g("P"), g("Q"), g("inner")};
    group->drawingId = g("drawing");
    group->loopMode = LoopMode::normal;
    UpdateRun run{clip};

    // Q is named and updated. The inner group is neither in the set nor covered by the flag for
    // all groups, so R below it is not reached.
    run.update(*group, 7, std::unordered_set<GUID>{g("Q")});
    EXPECT_EQ(p->updates, 0);
    EXPECT_EQ(q->updates, 1);
    EXPECT_EQ(q->updatedAtLocalFrame, 6) << "a group inside a drawing never loops";
    EXPECT_EQ(r->updates, 0);

    // An empty set is not the same as no set: it says that nothing changed, so P is passed over.
    // The flag lets groups through regardless of the set.
    run.update(*group, 7, std::unordered_set<GUID>{}, true);
    EXPECT_EQ(p->updates, 0) << "an empty dirty set updates no content child";
    EXPECT_EQ(r->updates, 1) << "all groups dirty: the inner group updates, and it is not inside a drawing";

    // Passing nullopt means nothing is known about changes, so P gets its first update here.
    run.update(*group, 7);
    EXPECT_EQ(p->updates, 1) << "no dirty set: every child";
}

TEST(GroupUpdate, ABoneEffectBindsTheFlattenedChildrenOrTheGroupWhenDeformed) {
    auto clip = std::make_shared<AnimationClip>(g("clip"));
    auto group = addLayer<GroupLayer>(*clip, "G");
    addLayer<Probe>(*clip, "P");
    auto inner = addLayer<GroupLayer>(*clip, "inner");
    addLayer<Probe>(*clip, "Q");
    inner->children = {g("Q")};
    // Hidden on purpose: the binding is about the structure of the group and must hold the layers
    // below a hidden group as well as the group itself.
    inner->visible = false;
    group->children = {g("P"), g("inner")};
    addLayer<BoneEffect>(*clip, "bone1");
    addLayer<BoneEffect>(*clip, "bone2");
    auto hiddenMesh = addLayer<MeshEffect>(*clip, "mesh");
    // A hidden mesh deforms nothing and must not count, so the first update still binds the single
    // layers.
    hiddenMesh->visible = false;
    group->effects = Ids{g("bone1"), g("mesh"), g("bone2")};

    UpdateRun run{clip};
    // Built here rather than through UpdateRun, because the map to check lives in the context and
    // would be gone after that helper returns.
    LayerUpdateContext context(1, std::nullopt, {}, 0, run.set, {}, std::nullopt, false, g("proj"), clip);
    group->update(context);
    ASSERT_TRUE(context.boneLayerMap);
    ASSERT_EQ(context.boneLayerMap->size(), 1u) << "the last bone effect wins";
    const auto& entry = context.boneLayerMap->at(g("bone2"));
    EXPECT_EQ(entry.rootLayer, g("G"));
    // Children come before the group that holds them, so Q stands ahead of inner. G is the root of
    // the binding and is not in its own list.
    EXPECT_EQ(entry.boundLayers, (Ids{g("P"), g("Q"), g("inner")})) << "hidden groups are kept";

    // With a visible mesh between the bone effects the group is deformed as a whole, so G replaces
    // its children as the one bound layer. A new context keeps the first map out of the result.
    hiddenMesh->visible = true;
    LayerUpdateContext deformed(1, std::nullopt, {}, 0, run.set, {}, std::nullopt, false, g("proj"), clip);
    group->update(deformed);
    EXPECT_EQ(deformed.boneLayerMap->at(g("bone2")).boundLayers, Ids{g("G")});
}

// Renders the group of clip with its render data from frame into a queue.
struct RenderRun {
    // The order of these members matters: the group and the probe are added to the clip during
    // initialisation, and the constructor then links them.
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"));
    std::shared_ptr<GroupLayer> group = addLayer<GroupLayer>(*clip, "G");
    std::shared_ptr<Probe> probe = addLayer<Probe>(*clip, "P");
    RenderDataSet set{g("clip"), 1, false, std::nullopt, true};

    RenderRun() { group->children = {g("P")}; }
    // Updates and then renders with the same set, because rendering takes the evaluated values
    // from it. Rendering without the update would leave the group without render data for this
    // frame.
    std::vector<AnyRenderNode> render(int64_t frame, const LayerRenderOverrideContext* overrides = nullptr) {
        LayerUpdateContext update(frame, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), clip);
        group->update(update);
        AnimationRenderContext animation(static_cast<double>(frame), 0, RenderMode::editing, {}, clip, 48000);
        LayerRenderContext context;
        context.renderData = &set;
        context.layerResolver = clip.get();
        context.animationRenderContext = &animation;
        RenderQueue queue;
        group->render(context, overrides, queue);
        // Moves the nodes out of the local queue. What the children saw is read from the probe
        // afterwards.
        return std::move(queue.nodes);
    }
};

// A group that passes through puts its children's nodes straight into the queue; otherwise they
// are wrapped in one composite node. Both conditions are tested on the values after the overrides.
TEST(GroupRender, PassesThroughOnlyAtFullOpacityAndPassThroughBlending) {
    struct Case {
        const char* label;
        float opacity;
        BlendMode blend;
        std::optional<float> overrideOpacity;
        std::optional<BlendMode> overrideBlend;
        bool composited;
        float nodeOpacity;
        BlendMode nodeBlend;
    };
    // An override replaces the group's value and is not multiplied with it: opacity 0.5 with an
    // override of 1 passes through, where a product would still be 0.5. A pass-through group that
    // has to be composited for its opacity gets normal blending in the node, as in the second
    // case.
    const Case cases[] = {
        {"defaults", 1, BlendMode::passthrough, {}, {}, false, 0, {}},
        {"half opacity", 0.5f, BlendMode::passthrough, {}, {}, true, 0.5f, BlendMode::normal},
        {"multiply", 1, BlendMode::multiply, {}, {}, true, 1, BlendMode::multiply},
        {"override to normal", 1, BlendMode::passthrough, 1.0f, BlendMode::normal, true, 1, BlendMode::normal},
        {"override back to full", 0.5f, BlendMode::passthrough, 1.0f, {}, false, 0, {}},
        {"override opacity only", 1, BlendMode::screen, 0.3f, {}, true, 0.3f, BlendMode::screen},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        RenderRun run;
        run.group->opacity = k.opacity;
        run.group->blendMode = k.blend;
        LayerRenderOverrideContext overrides;
        overrides.opacity = k.overrideOpacity;
        overrides.blendMode = k.overrideBlend;
        const std::vector<AnyRenderNode> nodes = run.render(1, &overrides);
        ASSERT_EQ(nodes.size(), 1u);
        // The expected node values of such a case are fillers and must not be read, as there is no
        // composite node to compare them with.
        if (!k.composited) {
            EXPECT_EQ(nodes[0].type(), RenderNodeType::debugMarker);
            continue;
        }
        const auto& node = nodes[0].as<CompositeGroupNode>();
        EXPECT_FLOAT_EQ(node.opacity, k.nodeOpacity);
        EXPECT_EQ(node.blendMode, k.nodeBlend);
        EXPECT_TRUE(node.optimizable);
        EXPECT_FALSE(node.selectionIdRendering);
        // The marker must be inside the node and nowhere else. Were it in the queue as well, the
        // probe would be drawn twice.
        ASSERT_EQ(node.children.size(), 1u);
        EXPECT_EQ(node.children[0].type(), RenderNodeType::debugMarker);
    }
}

TEST(GroupRender, TheEvaluatedOpacityDecides) {
    RenderRun run;
    run.group->opacity = 0.5f;
    KeyframeData keys;
    // The single key sets the opacity to 1 against the layer's own 0.5. A decision made on the
    // layer's field would composite here; the evaluated value lets the group pass through.
    keys.set(KeyframeChannel::channel("op"),
             KeyframeChannelData{{0}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{1}}});
    run.group->keyframes = std::move(keys);
    const std::vector<AnyRenderNode> nodes = run.render(1);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].type(), RenderNodeType::debugMarker);
}

TEST(GroupRender, HiddenOrOutOfRangeGroupsEmitNothingAndLoopsDrawTheChildrenAtTheLoopFrame) {
    RenderRun hidden;
    hidden.group->visible = false;
    EXPECT_TRUE(hidden.render(1).empty());

    RenderRun ranged;
    // Both limits are clip frames, counted from 1. The start frame itself is drawn, while the
    // frames just outside the range, 2 and 6, give an empty queue.
    ranged.group->startFrame = 3;
    ranged.group->endFrame = 5;
    EXPECT_TRUE(ranged.render(2).empty());
    EXPECT_EQ(ranged.render(3).size(), 1u);
    EXPECT_TRUE(ranged.render(6).empty());

    RenderRun looping;
    animationEndingAt(*looping.clip, "long", 100);
    animationEndingAt(*looping.clip, "A", 4);
    // The probe has no frames of its own, so the group needs A, which ends at 4, to have something
    // to replay. The layer "long" keeps the clip going past that.
    looping.group->children = {g("A"), g("P")};
    looping.group->loopMode = LoopMode::normal;
    looping.clip->data.animationLayerOrder = {g("long"), g("G")};
    // Frame 7 gives (7 - 1) % 4 + 1 = 3. The probe reads this from the render context, so the loop
    // has to reach the children's context and not just the update.
    looping.render(7);
    EXPECT_EQ(looping.probe->renderedAtFrame, 3);
}

TEST(GroupVisibleLayers, ChildrenFirstThenTheGroupAndNothingWhenHidden) {
    AnimationClip clip(g("clip"));
    auto group = addLayer<GroupLayer>(clip, "G");
    addLayer<PixelLayer>(clip, "A");
    auto hiddenChild = addLayer<PixelLayer>(clip, "B");
    auto inner = addLayer<GroupLayer>(clip, "inner");
    addLayer<PixelLayer>(clip, "C");
    hiddenChild->visible = false;
    inner->children = {g("C")};
    // The list mixes a visible child, an unknown id, a hidden child and a group, so one pass shows
    // that skipping an entry does not end the walk.
    group->children = {g("A"), g("missing"), g("B"), g("inner")};

    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    group->addVisibleLayers(set, clip);
    EXPECT_EQ(set.visibleContentLayers.layers, (Ids{g("A"), g("C"), g("inner"), g("G")}));

    // A new set, since the first one already lists the layers and could not show that a hidden
    // group adds nothing.
    RenderDataSet hiddenSet(g("clip"), 1, false, std::nullopt, true);
    group->visible = false;
    group->addVisibleLayers(hiddenSet, clip);
    EXPECT_TRUE(hiddenSet.visibleContentLayers.layers.empty());
}

// A clip with group G and probes P (0,0 10×10) and Q (20,0 5×5), measured in a set with or
// without effects.
struct BoundsRun {
    // Declared first, as the group and the probes are added to it while the other members are
    // initialised.
    AnimationClip clip{g("clip")};
    std::shared_ptr<GroupLayer> group = addLayer<GroupLayer>(clip, "G");
    std::shared_ptr<Probe> p = addLayer<Probe>(clip, "P");
    std::shared_ptr<Probe> q = addLayer<Probe>(clip, "Q");

    BoundsRun() {
        q->localBounds = Rect(Float2{20, 0}, Float2{5, 5});
        group->children = {g("P"), g("Q")};
    }
    // effect, when given, is evaluated into the set first.
    std::optional<Rect> world(bool effects, BaseLayer* effect = nullptr) {
        // Built anew for every measurement, so bounds and effect data from an earlier call cannot
        // leak into this one.
        RenderDataSet set(g("clip"), 1, false, std::nullopt, effects);
        if (effect) {
            LayerUpdateContext update(1, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), {});
            // The bounds read the effect's evaluated values from the set, so the effect must be
            // updated into it before the query.
            effect->update(update);
        }
        BoundsQueryContext context(clip, set, g("proj"));
        return group->calculateBoundsInWorldSpace(context, std::nullopt);
    }
};

TEST(GroupBounds, TheUnionOfTheChildrenAbsentWithoutAnyAndZeroWhenNoneHasBounds) {
    BoundsRun run;
    // P covers x 0 to 10 and y 0 to 10, Q covers x 20 to 25 and y 0 to 5, so the union is 25 wide
    // and 10 high.
    EXPECT_EQ(run.world(true), Rect(Float2{0, 0}, Float2{25, 10}));
    // P now counts as a zero rectangle. If that took part in the union as a point at the origin,
    // the result would begin at 0 instead of 20.
    run.p->hasBounds = false;
    EXPECT_EQ(run.world(true), Rect(Float2{20, 0}, Float2{5, 5})) << "a zero rectangle joins as nothing";
    run.q->hasBounds = false;
    // Two empty answers have to be told apart: children that exist but have no bounds give a zero
    // rectangle, while a group in which no child can be found has no bounds at all.
    EXPECT_EQ(run.world(true), Rect::zero);
    run.group->children = {g("missing")};
    EXPECT_EQ(run.world(true), std::nullopt);
    run.group->children.clear();
    EXPECT_EQ(run.world(true), std::nullopt);

    BoundsRun hits;
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    BoundsQueryContext context(hits.clip, set, g("proj"));
    // The union of the children's hit tests, not of their boxes.
    EXPECT_TRUE(hits.group->isPointInside(Float2{25, 5}, context)) << "edges count";
    EXPECT_TRUE(hits.group->isPointInside(Float2{5, 8}, context)) << "on P";
    // The union spans x 0 to 25, so a test against it would report a hit at x = 15, although P
    // ends at 10 and Q begins at 20.
    EXPECT_FALSE(hits.group->isPointInside(Float2{15, 2}, context)) << "between the children, inside their box";
    EXPECT_FALSE(hits.group->isPointInside(Float2{25, 10}, context)) << "the corner of their box, on neither";
    EXPECT_FALSE(hits.group->isPointInside(Float2{25.5f, 0}, context));
    // The point lies within Q, which covers x 20 to 25, so visibility is what turns the hit into a
    // miss.
    hits.q->visible = false;
    EXPECT_FALSE(hits.group->isPointInside(Float2{22, 2}, context)) << "a hidden child is not drawn";
}

TEST(GroupBounds, AChildsDropShadowGrowsThemSnappedOutwardsOnlyInSetsWithEffects) {
    BoundsRun run;
    auto shadow = addLayer<DropShadowEffect>(run.clip, "shadow");
    shadow->radius = 0.5f;
    shadow->offset = Float2{2.25f, 0};
    run.p->effects = Ids{g("shadow")};
    // The shadow has been evaluated into this set too, but a set without effects must ignore it
    // and give the plain union.
    EXPECT_EQ(run.world(false, shadow.get()), Rect(Float2{0, 0}, Float2{25, 10}));
    // The shadow of P reaches from (1.75, -0.5) to (12.75, 10.5): P's bounds become (0, -1)…(13, 11).
    EXPECT_EQ(run.world(true, shadow.get()), Rect(Float2{0, -1}, Float2{25, 12}));
    shadow->visible = false;
    EXPECT_EQ(run.world(true, shadow.get()), Rect(Float2{0, 0}, Float2{25, 10}));
}

// Values that still have their defaults are left out of the record, so the reader has to supply
// the same defaults. The second half sets each optional value to something else to see it written
// and read.
TEST(GroupRecord, ADefaultGroupWritesOnlyItsRequiredKeysAndRoundTrips) {
    GroupLayer group(g("G"));
    EXPECT_EQ(group.name, "Group");
    EXPECT_EQ(group.blendMode, BlendMode::passthrough);
    const json::Value record = group.toJson();
    writeRecordForCheck("group", record);
    for (const char* key : {"v", "tf", "ch"}) EXPECT_TRUE(record.find(key)) << key;
    for (const char* key : {"op", "bM", "lm", "sF", "eF", "co"}) EXPECT_FALSE(record.find(key)) << key;

    GroupLayer full(g("H"));
    full.opacity = 0.5f;
    full.blendMode = BlendMode::multiply;
    full.loopMode = LoopMode::boomerang;
    full.startFrame = 3;
    full.endFrame = 9;
    full.collapsed = true;
    full.children = {g("A"), g("B")};
    // Starts with another id and default values, so what the checks find must have come from the
    // record.
    GroupLayer back(g("other"));
    ASSERT_TRUE(back.decode(full.toJson()));
    EXPECT_EQ(back.opacity, 0.5f);
    EXPECT_EQ(back.blendMode, BlendMode::multiply);
    EXPECT_EQ(back.loopMode, LoopMode::boomerang);
    EXPECT_EQ(back.startFrame, 3);
    EXPECT_EQ(back.endFrame, 9);
    EXPECT_TRUE(back.collapsed);
    EXPECT_EQ(back.children, (Ids{g("A"), g("B")}));
}

TEST(GroupRecord, RefusesMissingKeysNewerVersionsAndOldRecords) {
    const json::Value good = GroupLayer(g("G")).toJson();
    const auto decodes = [](const json::Value& record) {
        GroupLayer layer(g("other"));
        return layer.decode(record).ok();
    };
    ASSERT_TRUE(decodes(good));
    for (const char* key : {"v", "tf", "ch"}) {
        // Copies the good record without one key, which makes that key the sole reason for the
        // refusal.
        json::Value broken = json::Value::object();
        for (const auto& [k, v] : good.members())
            if (k != key) broken.set(k, v);
        EXPECT_FALSE(decodes(broken)) << key;
    }
    // Refused on both sides: an older version is not converted here, and a newer one is not read
    // in part.
    for (int64_t version : {1, 3}) {
        json::Value other = good;
        other.set("v", json::Value(version));
        EXPECT_FALSE(decodes(other)) << version;
    }
    // The loop mode is stored as a number. Text in its place fails the whole record instead of
    // being treated as no loop.
    json::Value wrongType = good;
    wrongType.set("lm", json::Value(std::string("loop")));
    EXPECT_FALSE(decodes(wrongType));
}

// A damaged file's loop range is read from frame 1, as the retiming commands set it, to the edge
// of the stored frames, and the loop over children ending at 4 then replays them without
// overflowing.
TEST(GroupRecord, ALoopRangeIsReadWithinTheStoredFramesAndLoops) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max(), MIN = std::numeric_limits<int64_t>::min();
    constexpr int64_t EDGE = MAX_STORED_FRAME;
    struct Case {
        int64_t stored;
        int64_t read;
    };
    // Values above the edge come down to it and values below 1 come up to 1, while 3 and the edge
    // itself pass unchanged. The two extremes matter most, since adding to or subtracting from
    // them in the loop arithmetic would overflow.
    const Case cases[] = {{MAX, EDGE}, {MIN, 1}, {EDGE + 1, EDGE}, {EDGE, EDGE}, {-3, 1}, {0, 1}, {3, 3}};
    for (const Case& k : cases) {
        for (const char* key : {"sF", "eF"}) {
            SCOPED_TRACE(::testing::Message() << key << " " << k.stored);
            LoopClip c;
            json::Value record = c.group->toJson();
            // Adds a loop mode, as the default group has none and the updates below would then
            // never reach the loop arithmetic.
            record.set("lm", json::Value(0));
            record.set(key, json::Value(k.stored));
            ASSERT_TRUE(c.group->decode(record));
            EXPECT_EQ(std::string(key) == "sF" ? c.group->startFrame : c.group->endFrame, k.read);
            UpdateRun run{c.clip};
            // Takes the first frame, the first two after the children's content, and the clip's
            // last one.
            for (const int64_t frame : {int64_t(1), int64_t(5), int64_t(6), int64_t(100)}) {
                run.update(*c.group, frame);
                const auto looped = run.data(*c.group).loopFrame;
                // Having no loop is a valid result for some of these: a start at the edge lies
                // after the content, and an end at 1 stops the loop before it begins. Where there
                // is a loop, it must stay within the children's frames 1 to 4.
                if (looped) {
                    EXPECT_GE(*looped, 1) << frame;
                    EXPECT_LE(*looped, 4) << frame;
                }
            }
        }
    }
}

TEST(GroupLayer, AGroupOnItsOwnPathEndsEveryWalk) {
    auto clip = std::make_shared<AnimationClip>(g("clip"));
    auto group = addLayer<GroupLayer>(*clip, "G");
    auto inner = addLayer<GroupLayer>(*clip, "inner");
    auto probe = addLayer<Probe>(*clip, "P");
    // G can be met again in two ways: directly among its own children, and through inner. A walk
    // has to skip it both times and still handle P.
    inner->children = {g("P"), g("G")};
    group->children = {g("inner"), g("G")};
    group->loopMode = LoopMode::normal;
    clip->data.animationLayerOrder = {g("G")};

    UpdateRun run{clip};
    run.update(*group, 2);
    // Exactly one update: the walk neither runs through the cycle again nor gives up before the
    // probe.
    EXPECT_EQ(probe->updates, 1);
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    group->addVisibleLayers(set, *clip);
    EXPECT_EQ(set.visibleContentLayers.layers, (Ids{g("P"), g("inner"), g("G")}));
    BoundsQueryContext bounds(*clip, set, g("proj"));
    // G met again on its own path adds no area, so the probe's box is the whole result.
    EXPECT_EQ(group->calculateBoundsInWorldSpace(bounds, std::nullopt), Rect(Float2{0, 0}, Float2{10, 10}));
    EXPECT_EQ(clip->getLastFrames(*group, nullptr), (AnimationClipLastFrames{0, 0}));
    // A result cut short depends on where the walk began. Kept in the cache, it would later be
    // given out as the full answer for this layer.
    EXPECT_FALSE(clip->cachedData && clip->cachedData->lastFramesPerLayer.contains(g("G")))
        << "a walk cut at the cycle is partial and not kept";
    EXPECT_EQ(group->getLastModifiedDateForThumbnail(*clip),
              std::max({group->lastModifiedDate, inner->lastModifiedDate, probe->lastModifiedDate}));
}

// Each kind of walk keeps its own path: a query asked while another kind of walk is inside the
// group (the clip's last frames inside an update, the bounds inside a render) gets the answer it
// gets outside any walk, not the one of a group met again on its path.
TEST(GroupLayer, AQueryAskedInsideAnotherWalkSeesTheWholeGroup) {
    auto clip = std::make_shared<AnimationClip>(g("clip"));
    auto group = addLayer<GroupLayer>(*clip, "G");
    auto inner = addLayer<GroupLayer>(*clip, "inner");
    animationEndingAt(*clip, "A", 9);
    auto probe = addLayer<Probe>(*clip, "P");
    // Makes the thumbnail date depend on reaching the probe below two groups; an answer cut short
    // would show an earlier date.
    probe->lastModifiedDate = Date{4e9};  // later than every other layer's
    inner->children = {g("A"), g("P")};
    group->children = {g("inner")};
    group->loopMode = LoopMode::normal;
    clip->data.animationLayerOrder = {g("G")};
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    LayerUpdateContext first(1, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), clip);
    // Fills the shared set before anything else, so that the render walk and the bounds queries
    // find evaluated data from the start.
    group->update(first);

    // Every entry starts its walk from the outer group with a context of its own, so the walks
    // share the set and the clip but no state of a context.
    const std::map<Walk, std::function<void()>> walks = {
        {Walk::update,
         [&] {
             LayerUpdateContext context(1, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), clip);
             group->update(context);
         }},
        {Walk::render,
         [&] {
             AnimationRenderContext animation(1, 0, RenderMode::editing, {}, clip, 48000);
             LayerRenderContext context;
             context.renderData = &set;
             context.layerResolver = clip.get();
             context.animationRenderContext = &animation;
             RenderQueue queue;
             group->render(context, nullptr, queue);
         }},
        {Walk::bounds,
         [&] {
             BoundsQueryContext context(*clip, set, g("proj"));
             (void)group->calculateBoundsInWorldSpace(context, std::nullopt);
         }},
        {Walk::visibleLayers,
         [&] {
             // A set of its own keeps the layers this walk lists out of the shared set.
             RenderDataSet visible(g("clip"), 1, false, std::nullopt, true);
             group->addVisibleLayers(visible, *clip);
         }},
        {Walk::thumbnailDate, [&] { (void)group->getLastModifiedDateForThumbnail(*clip); }},
    };
    // Each query's answer written out; the last frames are worked out anew each time.
    struct Query {
        const char* label;
        Walk kind;
        // Answers are given as text, so that frames, rectangles, lists and dates can go through
        // the same comparison.
        std::function<std::string()> ask;
    };
    const Query queries[] = {
        {"last frames", Walk::none,
         [&] {
             // Without this the second call would be answered from the cache and would never walk
             // the group, so it would agree with the first whatever the paths do.
             clip->cachedData.reset();
             const AnimationClipLastFrames f = clip->getLastFrames(*group, nullptr);
             return std::to_string(f.lastGloballyVisibleFrame) + "/" + std::to_string(f.lastPotentiallyHiddenFrame);
         }},
        {"bounds", Walk::bounds,
         [&] {
             BoundsQueryContext context(*clip, set, g("proj"));
             const std::optional<Rect> r = group->calculateBoundsInWorldSpace(context, std::nullopt);
             if (!r) return std::string("none");
             return std::to_string(r->origin.x) + "," + std::to_string(r->origin.y) + " " +
                    std::to_string(r->size.x) + "x" + std::to_string(r->size.y);
         }},
        {"visible layers", Walk::visibleLayers,
         [&] {
             RenderDataSet visible(g("clip"), 1, false, std::nullopt, true);
             group->addVisibleLayers(visible, *clip);
             std::string ids;
             for (const GUID& id : visible.visibleContentLayers.layers) ids += id.text() + " ";
             return ids;
         }},
        {"thumbnail date", Walk::thumbnailDate,
         [&] { return std::to_string(group->getLastModifiedDateForThumbnail(*clip).timeIntervalSince1970); }},
    };
    for (const Query& query : queries) {
        // Asked while the probe's hook is off, so no other walk is under way.
        const std::string alone = query.ask();
        for (const auto& [walk, run] : walks) {
            if (walk == query.kind) continue;  // the same walk met again is a cycle
            SCOPED_TRACE(std::string(query.label) + " inside walk " + std::to_string(int(walk)));
            // Stays empty if the walk never gets to the probe. The check after the walk then
            // fails, instead of a comparison that tested nothing.
            std::optional<std::string> inside;
            probe->during = walk;
            probe->asked = [&] { inside = query.ask(); };
            run();
            // The hook refers to locals of this pass and must not run once they are gone; it would
            // also disturb the next answer taken alone.
            probe->during = Walk::none;
            ASSERT_TRUE(inside) << "the walk met the probe";
            EXPECT_EQ(*inside, alone);
        }
    }
    EXPECT_EQ(clip->getLastFrames(*group, nullptr), (AnimationClipLastFrames{9, 9}));
}

// Every walk of a group stops at the groups nested deeper than the bound: a chain of 20,000
// groups (a damaged or hand-made file) is walked as far as the bound and no further, so no walk's
// recursion outgrows the stack, and a chain within the bound is walked whole.
TEST(GroupLayer, WalksStopAtTheDepthBound) {
    struct Case {
        const char* label;
        int64_t depth;  // groups around the probe
        bool reached;
    };
    const Case cases[] = {
        {"as deep as the bound", MAX_GROUP_DEPTH, true},
        {"one deeper", MAX_GROUP_DEPTH + 1, false},
        {"20,000 deep", 20000, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        auto clip = std::make_shared<AnimationClip>(g("clip"));
        auto probe = addLayer<Probe>(*clip, "P");
        std::shared_ptr<GroupLayer> outer;
        GUID inside = g("P");
        // Builds the chain from the inside out. At depth 2, G0 holds P and G1 holds G0, and outer
        // ends as G1, the group every walk starts from.
        for (int64_t level = 0; level < k.depth; ++level) {
            outer = addLayer<GroupLayer>(*clip, ("G" + std::to_string(level)).c_str());
            outer->opacity = 0.5f;  // composited: every level nests a node
            outer->children = {inside};
            inside = outer->id();
        }
        clip->data.animationLayerOrder = {outer->id()};

        UpdateRun run{clip};
        run.update(*outer, 1);
        EXPECT_EQ(probe->updates, k.reached ? 1 : 0);
        AnimationRenderContext animation(1, 0, RenderMode::editing, {}, clip, 48000);
        LayerRenderContext context;
        context.renderData = &run.set;
        context.layerResolver = clip.get();
        context.animationRenderContext = &animation;
        RenderQueue queue;
        outer->render(context, nullptr, queue);
        int64_t nested = 0;
        // Goes down one composite node per level and counts them. It ends at the probe's marker
        // when that was reached, or at an empty list below the last group the walk entered.
        for (const std::vector<AnyRenderNode>* nodes = &queue.nodes; nodes->size() == 1;) {
            if ((*nodes)[0].type() != RenderNodeType::compositeGroup) break;
            ++nested;
            nodes = &(*nodes)[0].as<CompositeGroupNode>().children;
        }
        EXPECT_EQ(nested, std::min(k.depth, MAX_GROUP_DEPTH));
        // At one level too many the probe keeps its starting value of -100, which shows that it
        // was not drawn at all.
        EXPECT_EQ(probe->renderedAtFrame, k.reached ? 1 : -100);

        RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
        outer->addVisibleLayers(set, *clip);
        // The groups within the bound are listed even when the walk is cut, plus the probe if it
        // was reached. At the bound itself that makes MAX_GROUP_DEPTH + 1 layers.
        EXPECT_EQ(set.visibleContentLayers.layers.size(), size_t(std::min(k.depth, MAX_GROUP_DEPTH) + (k.reached ? 1 : 0)));
        BoundsQueryContext bounds(*clip, set, g("proj"));
        EXPECT_EQ(outer->calculateBoundsInWorldSpace(bounds, std::nullopt),
                  k.reached ? Rect(Float2{0, 0}, Float2{10, 10}) : Rect::zero);
        // The frames are 0 in every case because the probe has none, so this value cannot show
        // whether the walk was cut. The cache entry checked next can.
        EXPECT_EQ(clip->getLastFrames(*outer, nullptr), (AnimationClipLastFrames{0, 0}));
        EXPECT_EQ(clip->cachedData && clip->cachedData->lastFramesPerLayer.contains(outer->id()), k.reached)
            << "a walk cut at the bound is partial and not kept";
        // Being later than the groups' dates, it becomes the result exactly when the walk gets as
        // far as the probe.
        probe->lastModifiedDate = Date{4e9};  // later than every group's
        EXPECT_EQ(outer->getLastModifiedDateForThumbnail(*clip) == Date{4e9}, k.reached);
    }
}

TEST(GroupLayer, ChannelsNamesAndVectorGroups) {
    AnimationClip clip(g("clip"));
    auto group = addLayer<GroupLayer>(clip, "G");
    EXPECT_EQ(group->getChannelName(KeyframeChannel::channel("op")), "Opacity");
    // The group names its own opacity channel and gives no name for this one.
    EXPECT_EQ(group->getChannelName(KeyframeChannel::channel("pos")), std::nullopt);
    EXPECT_EQ(group->description(), "GroupLayer Group - G - 0 children");
    // A group without children does not count as a vector group, even though nothing in it speaks
    // against it.
    EXPECT_FALSE(group->isVectorGroup(clip));
    addLayer<PathLayer>(clip, "path");
    addLayer<PlaceholderLayer>(clip, "ph");
    addLayer<GroupLayer>(clip, "inner");
    // The unknown id is ignored: the path and the placeholder are enough, and a child that cannot
    // be found does not spoil the result.
    group->children = {g("path"), g("ph"), g("missing")};
    EXPECT_TRUE(group->isVectorGroup(clip));
    group->children.push_back(g("inner"));
    EXPECT_FALSE(group->isVectorGroup(clip));
}

TEST(LastFrames, ByKind) {
    AnimationClip clip(g("clip"));
    using LF = AnimationClipLastFrames;
    animationEndingAt(clip, "S", 24);
    auto noDrawings = addLayer<StandardAnimationLayer>(clip, "S0");
    auto lostDrawing = addLayer<StandardAnimationLayer>(clip, "S1");
    // The first entry does exist and ends at 24, but the result is still 1: the drawing listed
    // last cannot be found, and the earlier one does not stand in for it. No drawings at all gives
    // 0.
    lostDrawing->drawings = {g("S-drawing"), g("gone")};
    EXPECT_EQ(clip.getLastFrames(*clip.layers[g("S")], nullptr), (LF{24, 24}));
    EXPECT_EQ(clip.getLastFrames(*noDrawings, nullptr), (LF{0, 0}));
    EXPECT_EQ(clip.getLastFrames(*lostDrawing, nullptr), (LF{1, 1}));

    auto camera = addLayer<CameraLayer>(clip, "cam");
    EXPECT_EQ(clip.getLastFrames(*camera, nullptr), (LF{1, 1}));
    auto transform = addLayer<TransformLayer>(clip, "tr");
    KeyframeData keys;
    // The latest key over all channels counts, here 12 from x rather than 8 from rot. The
    // transform layer reports that position unchanged, whereas the keyed background below reports
    // one more than its key, 6 for a key at 5.
    keys.set(KeyframeChannel::channel("x"),
             KeyframeChannelData{{0, 12}, {EasingCurve::linear(), EasingCurve::linear()}, KeyframeValues{std::vector<float>{0, 1}}});
    keys.set(KeyframeChannel::channel("rot"),
             KeyframeChannelData{{8}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{1}}});
    transform->keyframes = keys;
    EXPECT_EQ(clip.getLastFrames(*transform, nullptr), (LF{12, 12}));

    auto background = addLayer<BackgroundLayer>(clip, "bg");
    EXPECT_EQ(clip.getLastFrames(*background, nullptr), (LF{1, 1}));
    auto keyedBackground = addLayer<BackgroundLayer>(clip, "bg2");
    KeyframeData backgroundKeys;
    backgroundKeys.set(KeyframeChannel::channel("x"),
                       KeyframeChannelData{{5}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{3}}});
    keyedBackground->keyframes = backgroundKeys;
    EXPECT_EQ(clip.getLastFrames(*keyedBackground, nullptr), (LF{6, 6}));

    // Pixel and text layers report 0, so they do not lengthen a clip on their own.
    EXPECT_EQ(clip.getLastFrames(*addLayer<PixelLayer>(clip, "px"), nullptr), (LF{0, 0}));
    EXPECT_EQ(clip.getLastFrames(*addLayer<TextLayer>(clip, "tx"), nullptr), (LF{0, 0}));

    // A video of 2.5 s in the 24 fps clip; without the resource manager it counts no frames.
    const auto resources = ResourceManager::make();
    resources->registerLoader(VideoClipLoader::make());
    {
        // Held just for the insert, which expects the caller to have the lock; the block releases
        // it before the clip asks the manager for the video.
        const ResourceManager::MapLock lock(*resources);
        resources->insertAndCaptureAssumingLock(lock, std::make_shared<VideoClip>(g("video"), "video", 30, 2.5, Resolution{64, 48}));
    }
    auto video = std::make_shared<VideoLayer>(VideoClipHandle(g("video")), g("vid"));
    clip.layers.add(video);
    EXPECT_EQ(clip.getLastFrames(*video, nullptr), (LF{0, 0}));
    // The 0 found without a manager is cached by now and would be returned again. After the reset,
    // 2.5 s at 24 frames per second gives 60.
    clip.cachedData.reset();
    EXPECT_EQ(clip.getLastFrames(*video, resources.get()), (LF{60, 60}));
}

TEST(LastFrames, GroupsTakeTheirChildrenOrTheirEndFrameAndResultsStayCached) {
    struct Case {
        const char* label;
        std::vector<const char*> children;
        std::optional<int64_t> end;
        AnimationClipLastFrames expected;
    };
    // An end frame of 20 cuts the first value but not the second, which keeps the 30 of the
    // longest child as content that may be hidden. An end after the children, or without any, sets
    // both values. The unknown child in the first case counts for nothing.
    const Case cases[] = {
        {"children", {"ten", "thirty", "missing"}, {}, {30, 30}},
        {"end frame inside", {"ten", "thirty"}, 20, {20, 30}},
        {"end frame after", {"ten", "thirty"}, 40, {40, 40}},
        {"no children", {}, {}, {0, 0}},
        {"no children, an end frame", {}, 7, {7, 7}},
        {"nested", {"ten", "inner"}, {}, {50, 50}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        AnimationClip clip(g("clip"));
        animationEndingAt(clip, "ten", 10);
        animationEndingAt(clip, "thirty", 30);
        animationEndingAt(clip, "fifty", 50);
        // Present in every case but a child of G in the nested one alone, so its 50 frames must
        // not show up in the others.
        addLayer<GroupLayer>(clip, "inner")->children = {g("fifty")};
        auto group = addLayer<GroupLayer>(clip, "G");
        for (const char* child : k.children) group->children.push_back(g(child));
        group->endFrame = k.end;
        EXPECT_EQ(clip.getLastFrames(*group, nullptr), k.expected);
    }

    AnimationClip clip(g("clip"));
    auto layer = animationEndingAt(clip, "S", 24);
    auto group = addLayer<GroupLayer>(clip, "G");
    group->children = {g("S")};
    EXPECT_EQ(clip.getLastFrames(*group, nullptr).lastGloballyVisibleFrame, 24);
    ASSERT_TRUE(clip.cachedData);
    EXPECT_EQ(clip.cachedData->lastFramesPerLayer.at(g("S")).lastGloballyVisibleFrame, 24) << "children are cached too";
    // An edit does not invalidate the cache by itself. Code that changes a layer has to reset the
    // clip's cached data, or the old length of 24 stays in use.
    layer->drawings.clear();
    EXPECT_EQ(clip.getLastFrames(*layer, nullptr).lastGloballyVisibleFrame, 24) << "until the clip drops its cache";
    clip.cachedData.reset();
    EXPECT_EQ(clip.getLastFrames(*layer, nullptr).lastGloballyVisibleFrame, 0);
}

// A looping group without an end frame runs to its children's last frame, whether its own
// update (which asks the clip's last frames for its loop) or a query works them out first: at
// the top of the clip, inside a group and inside a looping group.
TEST(LastFrames, AGroupWithoutAnEndRunsToItsChildrenWhicheverAsksFirst) {
    using LF = AnimationClipLastFrames;
    struct Case {
        const char* label;
        bool nested;
        std::optional<LoopMode> outerLoop;
        bool updateFirst;
    };
    const Case cases[] = {
        {"update first", false, {}, true},
        {"query first", false, {}, false},
        {"inside a group, update first", true, {}, true},
        {"inside a looping group, update first", true, LoopMode::normal, true},
        {"inside a looping group, query first", true, LoopMode::boomerang, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        auto clip = std::make_shared<AnimationClip>(g("clip"));
        addLayer<BackgroundLayer>(*clip, "bg");
        animationEndingAt(*clip, "six", 6);
        animationEndingAt(*clip, "nine", 9);
        auto group = addLayer<GroupLayer>(*clip, "G");
        group->loopMode = LoopMode::normal;
        group->startFrame = 3;
        // The children end at 6 and 9, so the length of the group is 9; its start frame of 3 must
        // not shorten that.
        group->children = {g("six"), g("nine")};
        std::shared_ptr<GroupLayer> top = group;
        if (k.nested) {
            top = addLayer<GroupLayer>(*clip, "O");
            top->loopMode = k.outerLoop;
            top->children = {g("G")};
        }
        // When nested, G is reachable through O alone, so the clip's length has to come through
        // both groups.
        clip->data.animationLayerOrder = {g("bg"), top->id()};
        // Asks for the whole clip, the looping group and the top group. A partial length cached
        // for any of them during the update would show in one of the three.
        const auto expectNine = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(clip->getLastFrames(nullptr), (LF{9, 9}));
            EXPECT_EQ(clip->getLastFrames(*group, nullptr), (LF{9, 9}));
            EXPECT_EQ(clip->getLastFrames(*top, nullptr), (LF{9, 9}));
        };

        UpdateRun run{clip};
        // Asking first fills the cache before the update runs. In the other cases the update finds
        // it empty and has to work the lengths out while it is itself inside the group.
        if (!k.updateFirst) expectNine("before the update");
        run.update(*top, 4);
        expectNine("after the update");
        // An edit drops the clip's cache; the next update works the values out again.
        clip->cachedData.reset();
        // With the cache gone, the lengths are again worked out from within the update, this time
        // at a later frame that still lies inside the content.
        run.update(*top, 8);
        expectNine("after the cache was dropped");
    }
}

// A symbol's clip whose only content is a looping group without an end frame keeps its length
// after the symbol has updated that clip's set, and the symbol loops over the whole of it.
TEST(LastFrames, ASymbolsClipOfAGroupWithoutAnEndKeepsItsLength) {
    test::KindsStage stage;
    const std::shared_ptr<AnimationClip> inner = stage.makeClip("inner", 24);
    animationEndingAt(*inner, "six", 6);
    animationEndingAt(*inner, "nine", 9);
    // Added to the inner clip, while the symbol that shows this clip goes to the stage's own.
    auto group = stage.addTop(std::make_shared<GroupLayer>(g("H")), inner.get());
    group->loopMode = LoopMode::normal;
    group->startFrame = 3;
    group->children = {g("six"), g("nine")};
    auto symbol = stage.addTop(std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, g("S")));

    symbol->loop.enabled = false;  // no loop: the symbol asks nothing of the clip before its update
    (void)stage.request(4);        // the clip's frame 4, within the group's range
    // Asked only now, so it reports what the symbol's update left behind: the full 9 frames and
    // not a length cut short while the group was being updated.
    EXPECT_EQ(inner->getLastFrames(nullptr), (AnimationClipLastFrames{9, 9}));
    symbol->loop.enabled = true;
    const auto set = stage.request(6);
    const double shown = set->withRenderData<SymbolLayer::RenderData>(g("S"), [](auto& d) { return d.clipFrame; });
    // Local frame 5 of 9 gives 5 % 9 + 1 = 6. Had the clip's length been taken as 5 or less, the
    // symbol would already have wrapped round to an earlier frame.
    EXPECT_EQ(shown, 6) << "local frame 5 of a 9-frame loop";
}

}  // namespace
}  // namespace pemlark::group_layer_test
