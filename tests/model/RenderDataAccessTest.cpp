/*
 * Exercises the two places a layer's values live: the fields stored on the layer itself, and the
 * render data kept per layer id in a RenderDataSet. An update evaluates the stored fields and
 * keyframes at the context's frame and writes the outcome into the set, and the getters, bounds
 * queries, no-op tests and property modifiers read it from there. Until an update or a direct
 * write happens, an entry holds defaults of its own, which can differ from the stored ones.
 * Property references reach both sides through separate calls. Many tests skip the update and
 * write an entry directly with withRenderData, so that a query is tested on its own.
 */
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include "tests/testkit/RecordCheck.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::render_data_access_test {
namespace {

using test::g;
using KC = KeyframeChannel;
using V = KeyframeSingleValue;

// Each test, and each case of the bounds table, builds its own set, so short ids such as "e" can
// be reused without meeting an entry left by another.
RenderDataSet accessSet() { return RenderDataSet(g("clip"), 1, false, std::nullopt, true); }

// Both vectors should have the same length, since one easing curve is made per frame and values
// are matched by position. The easing vector has to be built before frames is moved from, because
// it takes its size from it.
KeyframeChannelData floatsAt(std::vector<int64_t> frames, std::vector<float> values) {
    std::vector<EasingCurve> easing(frames.size(), EasingCurve::linear());
    return {std::move(frames), std::move(easing), KeyframeValues{std::move(values)}};
}

// The stored opacity of 0.3 and position (9, 9) must not show through: without an update the
// getters answer from the render data, where opacity is 1 and the transform is the identity.
TEST(RenderDataAccess, NeverUpdatedLayersAnswerTheirDefaults) {
    RenderDataSet set = accessSet();
    PixelLayer pixel(g("p"));
    pixel.opacity = 0.3f;
    pixel.transform.position = {9, 9};
    EXPECT_EQ(pixel.getCurrentOpacity(set), 1);
    EXPECT_TRUE(set.hasEntry(pixel.id()));  // a read makes the entry
    EXPECT_EQ(pixel.getCurrentTransform(set), Transform::identity);
    EXPECT_EQ(pixel.getLocalToParent(set), AffineTransform::identity);

    // Defaults of the kinds the renderers read.
    set.withRenderData<PathLayer::RenderData>(g("path"), [](auto& d) {
        EXPECT_EQ(d.strokeColor, Fill::color(RGBAColor::clear));
        // The render-data fill is black although a new PathLayer stores a clear fill, so an entry
        // that was never updated differs from an updated one.
        EXPECT_EQ(d.fill, Fill::color(RGBAColor::black));
        EXPECT_EQ(d.joinStyle, LineJoinStyle::miter);
        EXPECT_EQ(d.capStyle, LineCapStyle::butt);
        EXPECT_EQ(d.strokeAlignment, StrokeAlignment::center);
        EXPECT_TRUE(d.path.subpaths.empty() && d.path.cornerRadius.empty());
    });
    set.withRenderData<TextLayer::RenderData>(g("text"), [](auto& d) {
        EXPECT_EQ(d.descriptor.font.font.fontName(), "Helvetica");
        EXPECT_EQ(d.descriptor.font.font.id(), GUID("Helvetica"));
        EXPECT_EQ(d.descriptor.font.fontSize, 100);
        EXPECT_EQ(d.descriptor.style.outlineColor, RGBAColor::black);
        EXPECT_FALSE(d.descriptor.layout.lineBreakWidth);
        EXPECT_EQ(d.trim, 1);
        EXPECT_FALSE(d.layoutData);
    });
    set.withRenderData<SymbolLayer::RenderData>(g("sym"), [](auto& d) {
        EXPECT_EQ(d.loop, (Loop{std::nullopt, std::nullopt, true, LoopMode::normal}));
        EXPECT_EQ(d.startFrameValue, 1);
        EXPECT_EQ(d.clipFrame, 1);
        EXPECT_EQ(d.clipTimescale, 1);
        EXPECT_FALSE(d.clipRenderDataHandle);
    });
    set.withRenderData<StandardAnimationLayer::RenderData>(g("std"), [](auto& d) {
        EXPECT_EQ(d.currentFrameToRenderIndex, -1);
    });
    set.withRenderData<WarpEffect::RenderData>(g("warp"), [](auto& d) {
        // A width of 4 with 16 offsets means a 4 by 4 grid. The three per-point vectors have the
        // same length and must stay in step.
        EXPECT_EQ(d.warp.width, 4);
        EXPECT_EQ(d.warp.offsets, std::vector<Float2>(16));
        EXPECT_EQ(d.warp.zOffsets, std::vector<float>(16));
        EXPECT_EQ(d.warp.hasCustomZOffset, std::vector<bool>(16));
        EXPECT_FALSE(d.isSkinned);
    });
    set.withRenderData<BoneEffect::RenderData>(g("bone"), [](auto& d) {
        EXPECT_EQ(d.skinningData.inOutControlSkinningMode, InOutPathControlSkinningMode::smooth);
        EXPECT_EQ(d.skinningData.worldToSkinning, AffineTransform::identity);
        EXPECT_EQ(d.skinningData.longestBindPoseBoneScale, 0);
    });
    set.withRenderData<StrokeEffect::RenderData>(g("stroke"), [](auto& d) {
        EXPECT_EQ(d.alignment, StrokeAlignment::outside);
        EXPECT_TRUE(d.antialias);
    });
    // These free functions take a set and an id instead of a layer. The "bg" entry hasn't been
    // touched before, so this read answers with the default.
    EXPECT_EQ(getBackgroundLayerColor(set, g("bg")), RGBColor::white);
    EXPECT_TRUE(getPathLayerPath(set, g("path")).subpaths.empty());

    // A change inside one body is what the next access sees.
    set.withRenderData<PixelLayer::RenderData>(pixel.id(), [](auto& d) { d.opacity = 0.25f; });
    EXPECT_EQ(pixel.getCurrentOpacity(set), 0.25f);
}

// These are the values on freshly built layers, before any render data is involved. They matter to
// files and updates that leave a field unset, and aren't interchangeable with the render-data
// defaults tested above.
TEST(RenderDataAccess, StoredDefaultsOfTheKinds) {
    EXPECT_EQ(GroupLayer(g("g")).blendMode, BlendMode::passthrough);
    EXPECT_EQ(StandardAnimationLayer(g("a")).blendMode, BlendMode::passthrough);
    EXPECT_EQ(StandardAnimationLayer(g("a")).opacity, 1);
    const PathLayer path(g("p"));
    EXPECT_EQ(path.fill, Fill::color(RGBAColor::clear));
    EXPECT_EQ(path.strokeColor, Fill::color(RGBAColor::clear));
    EXPECT_EQ(path.strokeAlignment, StrokeAlignment::center);
    EXPECT_EQ(BackgroundLayer(g("b")).color, RGBColor::white);
    const DropShadowEffect shadow(g("d"));
    EXPECT_TRUE(shadow.inGlobalSpace);
    EXPECT_EQ(shadow.opacity, 0.6f);
    EXPECT_EQ(GaussianBlurEffect(g("b")).radius, 20);
    EXPECT_FALSE(GaussianBlurEffect(g("b")).clipToBounds);
    EXPECT_EQ(PixelateEffect(g("p")).pivot, (Float2{0.5f, 0.5f}));
    EXPECT_EQ(PropertyNoiseEffect(g("n")).targetChannel, KC::channel("y"));
    EXPECT_EQ(PropertyNoiseEffect(g("n")).operation, PropertyModificationOperation::add);
    EXPECT_EQ(SpinEffect(g("s")).speed, 1);
}

// Output bounds of the effects on R = (10, 20, 100, 50).
TEST(RenderDataAccess, EffectOutputBounds) {
    // The rectangle is x, y, width, height, so R spans 10 to 110 across and 20 to 70 down. In the
    // expected values, inset with a negative amount grows each side by that amount.
    const Rect r(10, 20, 100, 50);
    struct Case {
        const char* label;
        // The effect is made late, inside the loop, because it has to write its render data into
        // the set that belongs to that case.
        std::function<std::shared_ptr<BaseLayer>(RenderDataSet&)> make;
        float scale;
        AffineTransform layerToWorld;
        Rect expected;
    };
    // The inner lambda copies its captures, since width, a and aa are gone by the time the case
    // runs. Growth is s times the part of the width outside the edge, plus s for antialiasing:
    // centred, width 10 at s 2 gives 5 * 2 = 10, or 12 with antialiasing. Outside, width 5 at s 1
    // gives 5 + 1 = 6. Inside it is s in both antialias settings.
    auto stroke = [](float width, StrokeAlignment a, bool aa) {
        return [=](RenderDataSet& set) {
            auto e = std::make_shared<StrokeEffect>(g("e"));
            set.withRenderData<StrokeEffect::RenderData>(e->id(), [&](auto& d) {
                d.width = width;
                d.alignment = a;
                d.antialias = aa;
            });
            return e;
        };
    };
    auto shadow = [](float radius, Float2 offset, bool global) {
        return [=](RenderDataSet& set) {
            auto e = std::make_shared<DropShadowEffect>(g("e"));
            // This flag is set on the effect itself, whereas radius and offset go through the
            // render data, so the bounds query draws on both.
            e->inGlobalSpace = global;
            // The result is the union of R and the moved, blurred copy. With radius 5, offset
            // (-10, 0) and s 2, the copy moves by -20 and grows by 10, covering -20 to 100 across
            // and 10 to 80 down. Joined with R that is (-20, 10, 130, 70). In world space under a
            // 2x scale, offset 20 and radius 8 shrink to 10 and 4 in layer units, and the
            // translation of 7 plays no part.
            set.withRenderData<DropShadowEffect::RenderData>(e->id(), [&](auto& d) {
                d.radius = radius;
                d.offset = offset;
            });
            return e;
        };
    };
    auto blur = [](float radius, bool clip) {
        return [=](RenderDataSet& set) {
            auto e = std::make_shared<GaussianBlurEffect>(g("e"));
            // Clipping is a stored flag too. When it is on, even a radius of 400 leaves R as it
            // is, while unclipped growth is s times the radius, 2 * 4 = 8.
            e->clipToBounds = clip;
            set.withRenderData<GaussianBlurEffect::RenderData>(e->id(), [&](auto& d) { d.radius = radius; });
            return e;
        };
    };
    // A mesh of the number of vertices, with one triangle or none.
    auto mesh = [](size_t vertices, bool triangle = true) {
        return [=](RenderDataSet& set) {
            auto e = std::make_shared<MeshEffect>(g("e"));
            set.withRenderData<MeshEffect::RenderData>(e->id(), [&](auto& d) {
                // The mesh bounds take over from R when there are at least three vertices and a
                // triangle in the indices; with either missing, R is kept. The taken bounds are
                // multiplied by s, so (1, 2, 3, 4) at s 2 becomes (2, 4, 6, 8).
                d.mesh.vertices.resize(vertices);
                if (triangle) d.mesh.indices = {0, 1, 2};
                d.mesh.contentBounds = Rect(1, 2, 3, 4);
            });
            return e;
        };
    };
    const AffineTransform id = AffineTransform::identity;
    const std::vector<Case> cases = {
        {"stroke inside grows by s whatever the width", stroke(40, StrokeAlignment::inside, true), 2, id, r.inset(-2)},
        {"stroke inside without antialias", stroke(40, StrokeAlignment::inside, false), 3, id, r.inset(-3)},
        {"stroke center w10 s2 no antialias", stroke(10, StrokeAlignment::center, false), 2, id, r.inset(-10)},
        {"stroke center w10 s2 antialias", stroke(10, StrokeAlignment::center, true), 2, id, r.inset(-12)},
        {"stroke outside w5 s1 antialias", stroke(5, StrokeAlignment::outside, true), 1, id, r.inset(-6)},
        {"shadow radius 0 local", shadow(0, {20, 20}, false), 1, id, Rect(10, 20, 120, 70)},
        {"shadow radius 5 local at s 2", shadow(5, {-10, 0}, false), 2, id, Rect(-20, 10, 130, 70)},
        {"shadow in world space through a 2x scale", shadow(8, {20, 0}, true), 1, AffineTransform{2, 0, 0, 2, 7, 7},
         Rect(10, 16, 114, 58)},
        {"shadow with a singular transform uses it unchanged", shadow(0, {10, 0}, true), 1,
         AffineTransform{0, 0, 0, 0, 0, 0}, r},
        {"blur grows by s times radius", blur(4, false), 2, id, r.inset(-8)},
        {"blur clipped to bounds", blur(400, true), 2, id, r},
        {"mesh of 2 vertices keeps R", mesh(2), 2, id, r},
        {"mesh of 3 vertices gives its bounds", mesh(3), 1, id, Rect(1, 2, 3, 4)},
        {"mesh of 3 vertices without a triangle keeps R", mesh(3, false), 2, id, r},
        {"mesh bounds scaled", mesh(3), 2, id, Rect(2, 4, 6, 8)},
        {"warp with no offsets keeps R", [](RenderDataSet&) { return std::make_shared<WarpEffect>(g("e")); }, 2, id, r},
        {"perspective without a valid quad is empty",
         [](RenderDataSet& set) {
             auto e = std::make_shared<PerspectiveEffect>(g("e"));
             // Moving p1 to -1 makes the quad invalid, and the expected output is then an empty
             // rectangle, not R.
             set.withRenderData<PerspectiveEffect::RenderData>(e->id(), [](auto& d) { d.perspective.p1 = {-1, 0}; });
             return e;
         },
         1, id, Rect{}},
        {"perspective at rest keeps R",
         [](RenderDataSet&) { return std::make_shared<PerspectiveEffect>(g("e")); }, 1, id, r},
        {"adjustments keep R", [](RenderDataSet&) { return std::make_shared<AdjustmentsEffect>(g("e")); }, 3, id, r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderDataSet set = accessSet();
        const std::shared_ptr<BaseLayer> effect = c.make(set);
        const auto* renderEffect = dynamic_cast<const RenderEffect*>(effect.get());
        // The assertion ends the whole test on a null cast, since the next lines dereference the
        // pointer.
        ASSERT_TRUE(renderEffect);
        // The query holds a pointer to the set, so it must not outlive the loop's local set.
        const EffectOutputBoundsQueryContext q{c.layerToWorld, c.scale, &set};
        EXPECT_EQ(renderEffect->outputBounds(r, q), c.expected);
        EXPECT_EQ(effect->effectOutputBounds(r, q), c.expected);  // the bounds queries see the same
    }
}

TEST(RenderDataAccess, NoOpTests) {
    RenderDataSet set = accessSet();
    const StrokeEffect stroke(g("s"));
    const AdjustmentsEffect adjustments(g("a"));
    const SharpnessEffect sharpness(g("sh"));
    const GaussianBlurEffect blur(g("b"));
    const PixelateEffect pixelate(g("p"));
    const DropShadowEffect shadow(g("d"));
    // Never updated: every tested kind is a no-op at its render-data defaults; the others never are.
    EXPECT_TRUE(stroke.isNoOp(set));
    EXPECT_TRUE(adjustments.isNoOp(set));
    EXPECT_TRUE(sharpness.isNoOp(set));
    EXPECT_TRUE(blur.isNoOp(set));
    EXPECT_FALSE(pixelate.isNoOp(set));
    EXPECT_FALSE(shadow.isNoOp(set));

    // Either a zero width or a fully transparent colour makes a stroke a no-op. Width 5 is set
    // here together with alpha 0, so the next check rests on alpha alone.
    set.withRenderData<StrokeEffect::RenderData>(stroke.id(), [](auto& d) {
        d.width = 5;
        d.color = RGBAColor{1, 0, 0, 0};
    });
    EXPECT_TRUE(stroke.isNoOp(set));  // alpha 0
    // The width of 5 is still in the entry from the previous write, so raising alpha is enough to
    // make the stroke visible.
    set.withRenderData<StrokeEffect::RenderData>(stroke.id(), [](auto& d) { d.color.a = 0.1f; });
    EXPECT_FALSE(stroke.isNoOp(set));
    // Any one of the four adjustments has to be enough on its own, and a small negative value
    // counts as much as a positive one would.
    for (int field = 0; field < 4; ++field) {
        SCOPED_TRACE(field);
        set.withRenderData<AdjustmentsEffect::RenderData>(adjustments.id(), [field](auto& d) {
            // The reset clears the field set in the previous round, which would otherwise hide a
            // field that the no-op test fails to look at.
            d = {};
            (field == 0 ? d.hue : field == 1 ? d.saturation : field == 2 ? d.brightness : d.contrast) = -0.01f;
        });
        EXPECT_FALSE(adjustments.isNoOp(set));
    }
    // A negative sharpness still counts as no effect, in contrast to the adjustments, where -0.01
    // already does something.
    set.withRenderData<SharpnessEffect::RenderData>(sharpness.id(), [](auto& d) { d.sharpness = -1; });
    EXPECT_TRUE(sharpness.isNoOp(set));
    set.withRenderData<GaussianBlurEffect::RenderData>(blur.id(), [](auto& d) { d.radius = 0.5f; });
    EXPECT_FALSE(blur.isNoOp(set));
}

// Channels with keyframes are tweened at the local frame and the rest are copied from the stored
// fields. The result is limited to the property's range on the way into the render data.
TEST(RenderDataAccess, EffectUpdatesEvaluateTheirChannels) {
    RenderDataSet set = accessSet();
    LayerUpdateContext context(6, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), {});  // local frame 5
    GaussianBlurEffect blur(g("b"));
    blur.keyframes = KeyframeData{};
    // Local frame 5 is halfway, which gives 2000, and that is cut to 1000. The limit applies after
    // the tween: had the keys been limited first, the answer would be 500.
    blur.keyframes->set(KC::channel("ra"), floatsAt({0, 10}, {0, 4000}));  // clamped to 1000 when stored
    blur.update(context);
    EXPECT_EQ(set.withRenderData<GaussianBlurEffect::RenderData>(blur.id(), [](auto& d) { return d.radius; }), 1000);

    // This stroke has no keyframes at all, so the update copies its stored fields as they are.
    StrokeEffect stroke(g("s"));
    stroke.width = 7;
    stroke.alignment = StrokeAlignment::inside;
    stroke.antialias = false;
    stroke.color = RGBAColor{0, 1, 0, 0.5f};
    stroke.update(context);
    set.withRenderData<StrokeEffect::RenderData>(stroke.id(), [](auto& d) {
        EXPECT_EQ(d.width, 7);
        EXPECT_EQ(d.alignment, StrokeAlignment::inside);
        EXPECT_FALSE(d.antialias);
        EXPECT_EQ(d.color, (RGBAColor{0, 1, 0, 0.5f}));
    });

    DropShadowEffect shadow(g("d"));
    shadow.keyframes = KeyframeData{};
    // Offset x and y are separate channels. Keying x alone gives 50 at the halfway frame, and y
    // keeps the stored default of 20.
    shadow.keyframes->set(KC::channel("os.x"), floatsAt({0, 10}, {0, 100}));
    shadow.update(context);
    set.withRenderData<DropShadowEffect::RenderData>(shadow.id(), [](auto& d) {
        EXPECT_EQ(d.offset, (Float2{50, 20}));
        EXPECT_EQ(d.radius, 20);
        EXPECT_EQ(d.opacity, 0.6f);
    });

    PixelateEffect pixelate(g("px"));
    // A negative cell size is raised to 0 by the update.
    pixelate.cellSize = -4;
    pixelate.update(context);
    EXPECT_EQ(set.withRenderData<PixelateEffect::RenderData>(pixelate.id(), [](auto& d) { return d.cellSize; }), 0);

    PerspectiveEffect perspective(g("pe"));
    perspective.perspective.p3 = {0.25f, 0};
    perspective.keyframes = KeyframeData{};
    // The index picks the corner and the channel name the axis, so this animates the y of p3. Its
    // x stays at the stored 0.25 while y reaches 0.5 halfway.
    perspective.keyframes->set(KC::indexChannel("cy", 3), floatsAt({0, 10}, {0, 1}));
    perspective.update(context);
    EXPECT_EQ(set.withRenderData<PerspectiveEffect::RenderData>(perspective.id(), [](auto& d) { return d.perspective.p3; }),
              (Float2{0.25f, 0.5f}));

    EXPECT_EQ(stroke.getChannelsForTimeline(), (std::vector<KC>{KC::channel("sw"), KC::channel("co")}));
    // The timeline shows the offset as one "os" entry even though the keyframes sit under
    // component channels such as "os.x".
    EXPECT_EQ(shadow.getChannelsForTimeline().back(), KC::channel("os"));
}

TEST(RenderDataAccess, CameraAndTransformLayersTweenTheirTransform) {
    RenderDataSet set = accessSet();
    // Frame 11 here is local frame 10, counted as in the test above. Halfway through keys 0 to 20,
    // a rotation going from 0 to 2 reads 1.
    LayerUpdateContext context(11, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), {});
    CameraLayer camera(g("c"));
    TransformLayer transform(g("t"));
    for (BaseLayer* layer : std::initializer_list<BaseLayer*>{&camera, &transform}) {
        layer->keyframes = KeyframeData{};
        layer->keyframes->set(KC::channel("rot"), floatsAt({0, 20}, {0, 2}));
        layer->update(context);
    }
    camera.transform.position = {3, 4};
    // The second update is needed: the position was changed after the loop, and the render data
    // keeps the old one until the camera is updated again. Position has no keyframes, so the
    // stored value is taken.
    camera.update(context);
    EXPECT_EQ(camera.getCurrentTransform(set).rotation, 1);
    EXPECT_EQ(camera.getCurrentTransform(set).position, (Float2{3, 4}));
    EXPECT_EQ(transform.getCurrentTransform(set).rotation, 1);
}

// Each effect must call the modifier exactly once, and the vector records the calls in order, so a
// missing, repeated or swapped call fails the final comparison.
TEST(RenderDataAccess, PropertyModifiersHandTheirValueOnce) {
    RenderDataSet set = accessSet();
    LayerUpdateContext context(1, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("proj"), {});
    struct Call {
        KC channel;
        V value;
        PropertyModificationOperation op;
        // The comparison of the two vectors below needs an equality operator on Call, and the
        // defaulted one covers channel, value and operation.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    const PropertyModifier record = [&calls](const KC& c, const V& v, PropertyModificationOperation op) {
        calls.push_back({c, v, op});
    };
    SpinEffect spin(g("s"));
    // Spin hands over the offset held in its render data, here 0.5, as an addition to "rot".
    set.withRenderData<SpinEffect::RenderData>(spin.id(), [](auto& d) { d.rotationOffset = 0.5f; });
    spin.applyModifications(record, context);
    OrientAlongMotionPathEffect orient(g("o"));
    // With no render data written, the orient effect still makes its call, adding 0 to the
    // rotation.
    orient.applyModifications(record, context);
    PropertyNoiseEffect noise(g("n"));
    noise.targetChannel = KC::channel("op");
    noise.operation = PropertyModificationOperation::multiply;
    // The amount comes from the render data, but the target channel and the operation come from
    // the effect itself, so the call mixes both sources.
    set.withRenderData<PropertyNoiseEffect::RenderData>(noise.id(), [](auto& d) { d.noise = 3; });
    noise.applyModifications(record, context);
    const std::vector<Call> expected = {
        {KC::channel("rot"), V{0.5f}, PropertyModificationOperation::add},
        {KC::channel("rot"), V{0.0f}, PropertyModificationOperation::add},
        {KC::channel("op"), V{3.0f}, PropertyModificationOperation::multiply},
    };
    EXPECT_EQ(calls, expected);
}

TEST(RenderDataAccess, ReadOnlyQueries) {
    RenderDataSet set = accessSet();
    const SymbolLayer symbol(AnimationClipHandle{g("c")}, g("sy"));
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN falls back to frame 1,
    // and a value beyond the int64 range stops at its maximum, since converting it directly would
    // be undefined.
    for (const auto& [frame, rounded] : std::vector<std::pair<double, int64_t>>{
             {2.5, 3}, {2.49, 2}, {-2.5, -3}, {1, 1}, {std::nan(""), 1}, {1e300, std::numeric_limits<int64_t>::max()}}) {
        SCOPED_TRACE(frame);
        set.withRenderData<SymbolLayer::RenderData>(symbol.id(), [frame](auto& d) { d.clipFrame = frame; });
        EXPECT_EQ(symbol.roundedClipFrame(set), rounded);
    }
    const StandardAnimationLayer animation(g("a"));
    EXPECT_EQ(animation.effectiveLocalToParent(set), AffineTransform::identity);
    set.withRenderData<StandardAnimationLayer::RenderData>(animation.id(), [](auto& d) {
        d.effectiveLocalToParent = AffineTransform{2, 0, 0, 2, 1, 1};
    });
    EXPECT_EQ(animation.effectiveLocalToParent(set), (AffineTransform{2, 0, 0, 2, 1, 1}));
    const WarpEffect warp(g("w"));
    EXPECT_FALSE(warp.isSkinned(set));
    EXPECT_EQ(warp.currentWarp(set).offsets.size(), 16u);
    EXPECT_FALSE(PixelLayer(g("p")).hasSkinningData(set));
    EXPECT_EQ(BoneEffect(g("b")).currentSkinningData(set), SkinningData{});
}

// Without skinning data the rectangle comes back unchanged. With it, the bounds are taken from the
// warped grid.
TEST(RenderDataAccess, PixelBoundsFollowTheSkinningWarp) {
    RenderDataSet set = accessSet();
    const PixelLayer layer(g("p"));
    const Rect r(0, 0, 100, 100);
    EXPECT_EQ(layer.skinnedBounds(set, r), r);
    set.withRenderData<PixelLayer::RenderData>(layer.id(), [](auto& d) {
        // The skinning data is optional and must be created before the arrow access below.
        d.skinningData.emplace();
        d.skinningData->warpOffsets = WarpTransformOffsets::identityGrid(4, 4);
        // Offsets are fractions of the rectangle's size, measured from the point's resting place.
        // Moving the last corner by 0.5 takes it from 100 to 100 + 0.5 * 100 = 150 on both axes.
        d.skinningData->warpOffsets.at(3, 3) = {0.5f, 0.5f};
    });
    EXPECT_EQ(layer.skinnedBounds(set, r), Rect(0, 0, 150, 150));
}

TEST(RenderDataAccess, ReferencesOfTextAudioAndEffects) {
    RenderDataSet set = accessSet();
    TextLayer text(g("t"));
    struct TextCase {
        const char* channel;
        V written;
        V stored;
    };
    // Each row gives the value written and the value expected back after limiting. Opacity stops
    // at 1, several others stop at 0, and "les" accepts -1, so a general lower limit of 0 would be
    // wrong.
    for (const TextCase& c : std::vector<TextCase>{{"op", V{1.5f}, V{1.0f}},
                                                  {"sw", V{-3.0f}, V{0.0f}},
                                                  {"fs", V{-1.0f}, V{0.0f}},
                                                  {"lis", V{-1.0f}, V{0.0f}},
                                                  {"les", V{-1.0f}, V{-1.0f}},
                                                  {"et", V{2.0f}, V{1.0f}},
                                                  {"co", V{RGBAColor{1, 0, 0, 1}}, V{RGBAColor{1, 0, 0, 1}}}}) {
        SCOPED_TRACE(c.channel);
        const auto ref = text.getKeyframePropertyRef(KC::channel(c.channel));
        ASSERT_TRUE(ref);
        // setValue changes the layer and setRenderDataValue changes the entry in the set. Both
        // have to apply the same limits, or a value would jump between editing and rendering.
        ref->setValue(text, c.written);
        EXPECT_EQ(ref->getValue(text), c.stored);
        ref->setRenderDataValue(set, text.id(), c.written);
        EXPECT_EQ(ref->getRenderDataValue(set, text.id()), c.stored);
    }
    set.withRenderData<TextLayer::RenderData>(text.id(), [](auto& d) {
        EXPECT_EQ(d.descriptor.style.color, (RGBAColor{1, 0, 0, 1}));
        EXPECT_EQ(d.trim, 1);
        EXPECT_EQ(d.descriptor.layout.letterSpacing, -1);
    });
    EXPECT_TRUE(text.getKeyframePropertyRef(KC::channel("x")));
    // An indexed "op" is a different channel from plain "op" and finds no reference.
    EXPECT_FALSE(text.getKeyframePropertyRef(KC::indexChannel("op", 0)));

    AudioClipLayer audio(g("a"));
    const auto volume = audio.getKeyframePropertyRef(KC::channel("v"));
    ASSERT_TRUE(volume);
    // Volume isn't cut to 1: 3 is stored as given.
    volume->setValue(audio, V{3.0f});
    EXPECT_EQ(audio.volume, 3);
    // The reference has no render-data side for volume, so this write is dropped and the read
    // answers 0 instead of 0.7.
    volume->setRenderDataValue(set, audio.id(), V{0.7f});
    EXPECT_EQ(volume->getRenderDataValue(set, audio.id()), V{0.0f});

    DropShadowEffect shadow(g("d"));
    const auto osx = shadow.getKeyframePropertyRef(KC::channel("os.x"));
    osx->setValue(shadow, V{200000.0f});
    EXPECT_EQ(shadow.offset.x, 100000);
    osx->setValue(shadow, V{-200000.0f});
    EXPECT_EQ(shadow.offset.x, -100000);
    // The combined "os" channel has no reference of its own although the timeline lists it, so
    // callers must ask for its components.
    EXPECT_FALSE(shadow.getKeyframePropertyRef(KC::channel("os")));
    EXPECT_EQ(shadow.getKeyframePropertyRef(KC::channel("co"))->getValueType(), KeyframeValueType::rgbColor);

    StrokeEffect stroke(g("s"));
    stroke.getKeyframePropertyRef(KC::channel("sw"))->setValue(stroke, V{250.0f});
    EXPECT_EQ(stroke.width, 100);
    SpinEffect spin(g("sp"));
    spin.getKeyframePropertyRef(KC::channel("sp"))->setValue(spin, V{-1.0f});
    EXPECT_EQ(spin.speed, 0);
    PixelateEffect pixelate(g("px"));
    // Cell size is an integer property, so the value must be handed over as int64.
    pixelate.getKeyframePropertyRef(KC::channel("cs"))->setValue(pixelate, V{int64_t{7}});
    EXPECT_EQ(pixelate.cellSize, 7);
    pixelate.getKeyframePropertyRef(KC::channel("cs"))->setValue(pixelate, V{7.5f});  // another case: ignored
    EXPECT_EQ(pixelate.cellSize, 7);

    WarpEffect warp(g("w"));
    // The two indices address a grid point in the same order as at, and "cy" writes its y, leaving
    // x at 0.
    const auto in = warp.getKeyframePropertyRef(KC::indexChannel2("cy", 1, 2));
    in->setValue(warp, V{0.25f});
    EXPECT_EQ(warp.warp.at(1, 2), (Float2{0, 0.25f}));
    // A reference is still returned for a point outside the 4 by 4 grid, and reading it gives 0,
    // so a non-empty result doesn't prove that the point exists.
    const auto out = warp.getKeyframePropertyRef(KC::indexChannel2("cx", 4, 0));
    out->setValue(warp, V{1.0f});  // outside the grid: ignored
    EXPECT_EQ(out->getValue(warp), V{0.0f});
    EXPECT_FALSE(warp.getKeyframePropertyRef(KC::channel("cx")));

    PerspectiveEffect perspective(g("pe"));
    perspective.getKeyframePropertyRef(KC::indexChannel("cx", 2))->setValue(perspective, V{0.1f});
    EXPECT_EQ(perspective.perspective.p2, (Float2{0.1f, 0}));
    // Perspective differs from warp here: an index past the last corner, 3, gives no reference.
    EXPECT_FALSE(perspective.getKeyframePropertyRef(KC::indexChannel("cx", 4)));

    // The symbol's clip frame is fractional; its time reference reads it toward zero.
    SymbolLayer symbol(AnimationClipHandle{g("c")}, g("sy"));
    const auto time = symbol.getKeyframePropertyRef(KC::channel("ti"));
    // The symbol's roundedClipFrame would turn 7.9 into 8, but this reference gives 7, so the two
    // reads can't be swapped. NaN and oversized frames are handled alike in both.
    for (const auto& [frame, read] : std::vector<std::pair<double, int64_t>>{
             {7.9, 7}, {1, 1}, {-2.5, -2}, {std::nan(""), 1}, {1e300, std::numeric_limits<int64_t>::max()}}) {
        SCOPED_TRACE(frame);
        set.withRenderData<SymbolLayer::RenderData>(symbol.id(), [frame](auto& d) { d.clipFrame = frame; });
        EXPECT_EQ(time->getRenderDataValue(set, symbol.id()), V{read});
    }
    // Writing through the reference raises frames below 1 to 1, although a negative frame placed
    // directly in the render data is read back as negative.
    time->setRenderDataValue(set, symbol.id(), V{int64_t{-4}});
    EXPECT_EQ(set.withRenderData<SymbolLayer::RenderData>(symbol.id(), [](auto& d) { return d.clipFrame; }), 1.0);

    // Kinds with nothing to animate.
    EXPECT_FALSE(ParallaxEffect(g("x")).getKeyframePropertyRef(KC::channel("d")));
    EXPECT_FALSE(OrientAlongMotionPathEffect(g("x")).getKeyframePropertyRef(KC::channel("rot")));
    EXPECT_FALSE(VideoLayer(VideoClipHandle(g("v")), g("x")).getKeyframePropertyRef(KC::channel("op")));
    EXPECT_EQ(BackgroundLayer(g("b")).getKeyframePropertyRef(KC::channel("co"))->getValueType(),
              KeyframeValueType::rgbColor);
}

}  // namespace
}  // namespace pemlark::render_data_access_test
