/*
 * Renders one animation layer, and in the last test a whole clip, into a queue and compares the
 * resulting nodes with short strings. RenderedScene evaluates a frame into a render data set and
 * links that set, the clip, the engine's services and the onion skins through a layer render
 * context; describeAnimationNodes turns the queue into text. Tests build their drawings first,
 * then evaluate, and only then adjust the context, because evaluation replaces it. What the text
 * can't show, such as the set's frame, the matrices and the audio buffer, is read from the content
 * probes, which record it when rendered.
 */
#include "engine/media/AudioBuffer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "tests/model/AnimationLayerTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pemlark::animation_layer_render_test {
namespace {

using test::AnimationScene;
using test::g;
using test::onionSkinOf;

// One line per node: a probe by name, "G(opacity blend-mode[ tint]: children)" for a group.
std::string describeAnimationNodes(const std::vector<AnyRenderNode>& nodes) {
    std::string out;
    for (const AnyRenderNode& n : nodes) {
        // The check is on the text so far, so the first node gets no space before it and an empty
        // list gives an empty string, which is what the cases that draw nothing expect.
        if (!out.empty()) out += " ";
        switch (n.type()) {
            case RenderNodeType::callback: out += n.as<test::NamedNode>().name; break;
            case RenderNodeType::clearComposite: out += "fill"; break;
            case RenderNodeType::clearColor: out += "clear"; break;
            case RenderNodeType::compositeGroup: {
                const auto& group = n.as<CompositeGroupNode>();
                // Only the opacity, the blend mode's number and the tint mark go into the fixed
                // buffer; the children, whose length is open, are appended as a std::string.
                char head[64];
                std::snprintf(head, sizeof head, "G(%.2f %d%s: ", group.opacity, static_cast<int>(group.blendMode),
                              group.tint ? " tint" : "");
                // Nested groups are described by the same function, so the brackets mirror the
                // tree: two probes in a half-opaque group read G(0.50 n: A.c A.d), with n the
                // blend mode's number.
                out += head + describeAnimationNodes(group.children) + ")";
                break;
            }
            // A node of another kind shows up as a question mark, so it fails the comparison
            // instead of disappearing from it.
            default: out += "?"; break;
        }
    }
    return out;
}

// A scene rendered at one frame: its set, an animation render context with the engine's
// services and the set's onion skins, and a render context over both.
struct RenderedScene : AnimationScene {
    // The context holds raw pointers to the set and the animation render context, so both are
    // owned here and stay alive until the next evaluate replaces them.
    std::shared_ptr<RenderDataSet> set;
    std::unique_ptr<AnimationRenderContext> animation;
    LayerRenderContext context;

    // Drawings and settings that the update should see must be in place before this call; changes
    // to the layer or the context made after it reach only the render.
    void evaluate(int64_t frame, std::optional<OnionSkin> onionSkin = std::nullopt) {
        set = update(frame, onionSkin);
        animation = std::make_unique<AnimationRenderContext>(static_cast<double>(frame), 0, RenderMode::editing,
                                                              std::unordered_set<GUID>{}, clip, 48000);
        // The skins are given twice: in the set's handle for the update, and here for the render.
        // Removing them here alone must be enough to stop them being drawn.
        animation->onionSkin = onionSkin;
        animation->services = &services;
        // Starting from a new context drops matrices and flags set on the old one, so a test that
        // needs them has to set them after evaluate.
        context = LayerRenderContext{};
        context.layerResolver = clip.get();
        context.renderData = set.get();
        context.animationRenderContext = animation.get();
    }
    // Needs an evaluate first, which connects the context to a set. The queue is new in each call,
    // so the string describes this one render.
    std::string render(const LayerRenderOverrideContext* overrides = nullptr) {
        RenderQueue queue;
        layer->render(context, overrides, queue);
        return describeAnimationNodes(queue.nodes);
    }
};

TEST(AnimationLayerRender, OpacityBlendModeAndOverrides) {
    struct Case {
        const char* label;
        std::function<void(StandardAnimationLayer&, LayerRenderContext&)> change;
        // An empty optional becomes a null pointer at the render call, which differs from an
        // override whose own members are empty.
        std::optional<LayerRenderOverrideContext> overrides;
        std::string expected;
    };
    // The numbers come from the enum itself, so the expected strings keep matching the %d in the
    // group's head if its values change.
    const int normal = static_cast<int>(BlendMode::normal);
    const int multiply = static_cast<int>(BlendMode::multiply);
    const int screen = static_cast<int>(BlendMode::screen);
    const Case cases[] = {
        {"passthrough at full opacity goes straight in", [](auto&, auto&) {}, std::nullopt, "A.c A.d"},
        {"passthrough at half opacity", [](auto& l, auto&) { l.opacity = 0.5f; }, std::nullopt,
         "G(0.50 " + std::to_string(normal) + ": A.c A.d)"},
        {"multiply at full opacity", [](auto& l, auto&) { l.blendMode = BlendMode::multiply; }, std::nullopt,
         "G(1.00 " + std::to_string(multiply) + ": A.c A.d)"},
        {"an override's blend mode with the layer's opacity", [](auto& l, auto&) { l.opacity = 0.8f; },
         LayerRenderOverrideContext{std::nullopt, BlendMode::screen}, "G(0.80 " + std::to_string(screen) + ": A.c A.d)"},
        {"hidden", [](auto& l, auto&) { l.visible = false; }, std::nullopt, ""},
        {"hidden, drawn where visibility is ignored",
         [](auto& l, auto& c) {
             l.visible = false;
             c.ignoreVisibilityState = true;
         },
         std::nullopt, "A.c A.d"},
        {"an override of opacity 0", [](auto&, auto&) {}, LayerRenderOverrideContext{0.0f, std::nullopt}, ""},
        {"no animation render context", [](auto&, auto& c) { c.animationRenderContext = nullptr; }, std::nullopt, ""},
        {"no clip in the animation render context", [](auto&, auto& c) { c.animationRenderContext->clip.reset(); },
         std::nullopt, ""},
    };
    // A new scene for each case keeps one case's layer settings and recorded renders out of the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderedScene scene;
        scene.addDrawing("A", 1, 3);
        // The second probe makes two layers in one drawing. With opacity 0.5 both must sit inside
        // a single group, not in one group each.
        scene.clip->drawings[g("A")]->add(*scene.add<test::ContentProbe>("A.d", Rect()));
        scene.evaluate(2);
        // The change comes after evaluate, so the render itself must respect opacity, visibility
        // and the missing context; the update ran with the defaults.
        c.change(*scene.layer, scene.context);
        EXPECT_EQ(scene.render(c.overrides ? &*c.overrides : nullptr), c.expected);
        // The drawing's layers keep their own visibility in every render.
        for (const test::ContentRender& r : scene.probe("A")->renders) EXPECT_FALSE(r.ignoreVisibilityState);
    }
}

TEST(AnimationLayerRender, OnionSkinsAreFadedTintedAndEvaluatedAtTheirFrames) {
    struct Case {
        const char* label;
        OnionSkin::TintMode tintMode;
        OnionSkin::Order order;
        std::string expected;
    };
    // Layer opacity 0.5: the current drawing is one group; offset -1 at 0.6 x 0.5, -2 at
    // 0.3 x 0.5, -3 beyond the list at 0, +1 at 0.5 x 0.5.
    const std::string n = std::to_string(static_cast<int>(BlendMode::normal));
    // The percent sign marks where the tint text goes, so one string serves tinted and untinted
    // skins. Earlier drawings are listed farthest first, which puts the nearest one, C, on top of
    // B and A.
    const std::string skinsBefore = "G(0.00 " + n + "%: A.c) G(0.15 " + n + "%: B.c) G(0.30 " + n + "%: C.c)";
    const std::string skinAfter = "G(0.25 " + n + "%: E.c)";
    const std::string current = "G(0.50 " + n + ": D.c)";
    const Case cases[] = {
        {"tinted, behind", OnionSkin::TintMode::tint, OnionSkin::Order::behind,
         skinsBefore + " " + skinAfter + " " + current},
        {"original colours, in front", OnionSkin::TintMode::originalColor, OnionSkin::Order::front,
         current + " " + skinsBefore + " " + skinAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderedScene scene;
        for (const char* d : {"A", "B", "C", "D", "E"}) {
            // The letter gives the frame: A is drawing 1 and E is drawing 5, each one frame long,
            // so at frame 4 the current drawing is D and offset -1 is C.
            const int64_t f = d[0] - 'A' + 1;
            scene.addDrawing(d, f, f);
        }
        scene.layer->opacity = 0.5f;
        scene.layer->onionSkinEnabled = true;
        OnionSkin skins = onionSkinOf(3, 1, OnionSkin::Mode::frames, c.order);
        // Only two opacities for three earlier skins: the third, A, has no entry and is still
        // drawn, as a group of opacity 0.
        skins.beforeOpacities = {0.6f, 0.3f};
        skins.afterOpacities = {0.5f};
        skins.tintMode = c.tintMode;
        scene.evaluate(4, skins);
        RenderQueue queue;
        scene.layer->render(scene.context, nullptr, queue);
        std::string expected = c.expected;
        const std::string tint = c.tintMode == OnionSkin::TintMode::tint ? " tint" : "";
        // Searching again from the start after each replacement ends because neither replacement
        // text contains a percent sign; without tint the sign is simply removed.
        for (size_t at = expected.find('%'); at != std::string::npos; at = expected.find('%'))
            expected.replace(at, 1, tint);
        EXPECT_EQ(describeAnimationNodes(queue.nodes), expected);
        for (const char* d : {"A", "B", "C", "E"}) {
            const auto& renders = scene.probe(d)->renders;
            // Asserted before back() is called, which needs a non-empty list. Exactly one render
            // also shows that a skin isn't drawn twice.
            ASSERT_EQ(renders.size(), 1u) << d;
            EXPECT_EQ(renders.back().setFrame, d[0] - 'A' + 1) << d << " is drawn from the set of its own frame";
        }
        EXPECT_EQ(scene.probe("D")->renders.back().setFrame, 4);
        if (c.tintMode == OnionSkin::TintMode::tint) {
            // With the skins behind, the queue holds A, B, C, E, D, so index 1 is an earlier
            // drawing and index 3 the later one. The tinted case is the one with that order.
            EXPECT_EQ(queue.nodes[1].as<CompositeGroupNode>().tint, skins.beforeColor);
            EXPECT_EQ(queue.nodes[3].as<CompositeGroupNode>().tint, skins.afterColor);
        }
        // Without the settings in the render context, or without the engine, skins draw nothing.
        for (auto strip : std::vector<std::function<void(AnimationRenderContext&)>>{
                 [](auto& a) { a.onionSkin.reset(); }, [](auto& a) { a.services = nullptr; }}) {
            // The context points to this same object, so the change takes effect without another
            // evaluate. Both members are put back after the render, so each removal is tried
            // alone.
            strip(*scene.animation);
            RenderQueue alone;
            scene.layer->render(scene.context, nullptr, alone);
            EXPECT_EQ(describeAnimationNodes(alone.nodes), current);
            scene.animation->onionSkin = skins;
            scene.animation->services = &scene.services;
        }
    }
}

TEST(AnimationLayerRender, OutOfPegsMovesOnlyTheOnionSkin) {
    RenderedScene scene;
    scene.addDrawing("A", 1, 1);
    scene.addDrawing("B", 2, 2);
    scene.layer->onionSkinEnabled = true;
    OnionSkin skins = onionSkinOf(1, 0, OnionSkin::Mode::frames);
    skins.outOfPegsEnabled = true;
    // Index 0 belongs to the nearest earlier drawing, here A at offset -1.
    skins.beforeOutOfPegTransforms[0] = AffineTransform{1, 0, 0, 1, 10, 0};
    scene.evaluate(2, skins);
    // Set after evaluate, which would have reset the matrices. With an identity projection the
    // view projection equals the view.
    scene.context.viewMat = AffineTransform{2, 0, 0, 2, 0, 0};
    scene.context.projMat = AffineTransform::identity;
    scene.context.viewProjection = scene.context.viewMat;
    scene.render();
    const Float2 origin{0, 0};
    // The shift applies in world space, before the view: 10 units at scale 2 land at 20. Applied
    // after the view, the origin would land at 10.
    EXPECT_EQ(scene.probe("A")->renders.back().viewProjection * origin, (Float2{20, 0}))
        << "10 world units to the right, seen at scale 2";
    EXPECT_EQ(scene.probe("B")->renders.back().viewProjection * origin, origin);
    EXPECT_EQ(scene.probe("B")->renders.back().viewMat, scene.context.viewMat);
}

TEST(AnimationLayerRender, MutedLayersKeepTheirSoundOut) {
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "audible");
        RenderedScene scene;
        scene.addDrawing("A", 1, 1);
        scene.addDrawing("B", 2, 2);
        scene.layer->muted = muted;
        scene.layer->onionSkinEnabled = true;
        // Drawing B is current and A is its onion skin, so muting is checked on both paths.
        scene.evaluate(2, onionSkinOf(1, 0, OnionSkin::Mode::frames));
        RenderQueue queue;
        queue.audioBuffer = AudioBuffer::withDuration(2, 0.1, 48000);
        scene.layer->render(scene.context, nullptr, queue);
        // The probes keep only the buffer's address, so this compares identity: an audible layer
        // must hand on the queue's own buffer, even to a skin, and a muted one none at all.
        for (const char* d : {"A", "B"})
            EXPECT_EQ(scene.probe(d)->renders.back().audioBuffer, muted ? nullptr : queue.audioBuffer.get()) << d;
    }
}

TEST(AnimationLayerRender, RenderOverridesOfTheAnimationLayer) {
    struct Case {
        const char* label;
        int64_t frame;
        const char* target;
        bool empty;      // the drawing at frame 2 has no layers
        bool looped;     // the set records a looped frame
        std::string expected;
    };
    const Case cases[] = {
        {"an empty frame calls an override of this layer", 5, "S", false, false, "override"},
        {"not one of another layer", 5, "other", false, false, ""},
        {"a drawing without layers", 2, "S", true, false, "override"},
        {"a looped frame draws the override below the drawing", 2, "S", false, true, "override B.c"},
        {"a drawing with layers at its own frame", 2, "S", false, false, "B.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderedScene scene;
        scene.addDrawing("B", 2, 3);
        // Emptied before evaluate, so that the update already sees a drawing without layers.
        if (c.empty) scene.clip->drawings[g("B")]->layers.clear();
        scene.evaluate(c.frame);
        if (c.looped)
            scene.set->withRenderData<StandardAnimationLayer::RenderData>(g("S"), [](auto& d) { d.isLoopedFrame = true; });
        // Set after evaluate, which creates a new animation render context and would drop the
        // override.
        scene.animation->renderOverride.emplace();
        scene.animation->renderOverride->animationLayer = g(c.target);
        scene.animation->renderOverride->render = [](const BaseLayer* layer, RenderQueue& q, LayerRenderContext&,
                                                     const LayerRenderOverrideContext* o) {
            // The callback stands for the whole animation layer and not one layer of a drawing, so
            // it receives no layer and no overrides.
            EXPECT_EQ(layer, nullptr);
            EXPECT_EQ(o, nullptr);
            q.push(test::NamedNode("override"));
        };
        EXPECT_EQ(scene.render(), c.expected);
    }
}

// A clip built in code: a background, an animation layer of three drawings with onion skins,
// and a second animation layer on top; updated through the engine's sets, rendered as a clip.
TEST(AnimationLayerRender, AClipOfBackgroundAndDrawings) {
    RenderedScene scene;
    auto background = std::make_shared<BackgroundLayer>(g("bg"));
    background->color = RGBColor(0, 0, 1);
    scene.clip->layers.add(background);
    // The order runs from bottom to top: the background goes to the front to be drawn first, and T
    // is appended later to be drawn over S.
    scene.clip->data.animationLayerOrder.insert(scene.clip->data.animationLayerOrder.begin(), background->id());
    scene.addDrawing("A", 1, 2);
    scene.addDrawing("B", 3, 4);
    scene.addDrawing("C", 6, 6);
    auto top = scene.add<StandardAnimationLayer>("T");
    // Built by hand because addDrawing ties its drawings to S. It covers frames 1 to 10, so O.c
    // appears in each step.
    auto over = std::make_shared<AnimationDrawing>(g("O"), top->id(), 1, 10);
    scene.clip->drawings.add(over);
    top->drawings = {over->id()};
    over->add(*scene.add<test::ContentProbe>("O.c", Rect()));
    scene.clip->data.animationLayerOrder.push_back(top->id());
    const std::string n = std::to_string(static_cast<int>(BlendMode::normal));

    struct Step {
        int64_t frame;
        std::optional<GUID> selected;
        std::string expected;
    };
    // The default mode counts drawings, not frames. At frame 4 the drawing B gets A as its earlier
    // skin, while C at frame 6 stays out because the gap comes first.
    OnionSkin skins = onionSkinOf(1, 1);
    const Step steps[] = {
        // The gap of frame 5 takes the one later slot.
        {4, g("S"), "fill G(0.58 " + n + " tint: A.c) B.c O.c"},
        {5, g("S"), "fill G(0.58 " + n + " tint: B.c) G(0.58 " + n + " tint: C.c) O.c"},
        {4, g("T"), "fill B.c O.c"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.frame));
        auto set = scene.sets.get(RenderDataSetHandle{scene.clip->id(), step.frame, false, skins, true});
        // The first and third steps use equal handles and differ only in the selected layer, so
        // the set is marked again before updating; otherwise skins evaluated for S could remain
        // when T is selected.
        scene.sets.setNeedsUpdate(*set, nullptr);
        set->updateIfNecessary(scene.services, test::ANIMATION_PROJECT, {}, step.selected);
        AnimationRenderContext animation(static_cast<double>(step.frame), 0, RenderMode::editing, {}, scene.clip, 48000);
        animation.onionSkin = skins;
        animation.services = &scene.services;
        LayerRenderContext context;
        context.layerResolver = scene.clip.get();
        context.renderData = set.get();
        context.animationRenderContext = &animation;
        RenderQueue queue;
        scene.clip->render(queue, context);
        EXPECT_EQ(describeAnimationNodes(queue.nodes), step.expected);
        ASSERT_FALSE(queue.nodes.empty());
        const auto& fill = queue.nodes.front().as<ClearCompositeNode>();
        EXPECT_EQ(fill.color, background->color);
        // The matrix stretches the unit square over the canvas: its corner (1, 1) lands on (64,
        // 48).
        EXPECT_EQ(fill.mvp, (AffineTransform{64, 0, 0, 48, 0, 0})) << "the canvas of the clip's resolution";
    }
}

}  // namespace
}  // namespace pemlark::animation_layer_render_test
