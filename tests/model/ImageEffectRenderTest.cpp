// The image effects' updates and render passes as nodes: the clamps of their evaluated values,
// the textures, margins and uniforms each pass records, the bounds it grows, and the direct path
// by which a colour effect draws a pixel layer inside its own composite.
#include "engine/effects/ImageEffectPasses.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/StrokeOperation.hpp"
#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace pemlark::image_effect_render_test {
namespace {

using T = RenderNodeType;
using test::nodeTypes;

GUID g(const char* text) { return GUID(text); }

// NaN fails every ordered comparison, so what a clamp makes of it depends on how its comparisons
// are written. The tables below pin that result for each value.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A render data set, the effect's entry in it and a context of the given scale and input.
struct PassStage {
    // The second argument is the frame: 1 here, the same value updated() passes for local frame 0.
    RenderDataSet set{g("clip"), 1, false, std::nullopt, true};
    EffectRenderContext context;
    std::shared_ptr<SizedFutureTextureHandle> input;

    // A negative logical.x marks the size as not given, and the logical size then equals the
    // input's pixel size. The y of the default is not looked at, so a test that passes its own
    // size must give a non-negative x.
    explicit PassStage(Int2 inputSize, float scale = 1, Float2 logical = {-1, -1}) {
        // The input is bgra8 while the context asks for rgba16, so the format of a result tells a
        // newly made texture from the input handed back.
        input = std::make_shared<SizedFutureTextureHandle>(inputSize, TexturePixelFormat::bgra8);
        // The context keeps a raw pointer to the sibling member, so a copied or moved stage would
        // still point at the set of the old one. Build each stage in place.
        context.renderData = &set;
        context.rasterizationScale = scale;
        context.pixelFormat = TexturePixelFormat::rgba16;
        context.logicalInputSize = logical.x < 0 ? Float2{float(inputSize.x), float(inputSize.y)} : logical;
    }
    template <class E, class F>
    void data(const E& effect, F&& f) {
        // Writes the effect's entry directly, without running its update. The passes can therefore
        // be tested with values an update would have clamped, such as a bleed of 1.5.
        set.withRenderData<typename E::RenderData>(effect.id(), f);
    }
};

// The layer updated at a local frame, with keyframes of one channel when given.
template <class E>
typename E::RenderData updated(E& effect, int64_t localFrame = 0) {
    // The set and the context must be given the same frame. Passing localFrame + 1 makes keyframes
    // evaluate at localFrame: the tween test below asks for frames 0 to 4 and gets the exact keyed
    // values at both ends.
    RenderDataSet set(g("clip"), localFrame + 1, false, std::nullopt, true);
    LayerUpdateContext context(localFrame + 1, std::nullopt, AudioOutputSettings{}, 0, set, {}, std::nullopt, true,
                               g("p"), std::weak_ptr<AnimationClip>());
    effect.update(context);
    // The lambda returns the entry by value, because the set that owns it is destroyed when this
    // function returns.
    return set.withRenderData<typename E::RenderData>(effect.id(), [](auto& d) { return d; });
}

template <class E>
void keyframe(E& effect, const char* channel, KeyframeValues values, std::vector<int64_t> frames = {0}) {
    // The keyframes are optional, so the container is made on first use and later calls add to it.
    // Setting a channel a second time replaces it, which the value type test relies on.
    if (!effect.keyframes) effect.keyframes = KeyframeData{};
    effect.keyframes->set(KeyframeChannel::channel(channel), test::linearChannel(std::move(frames), std::move(values)));
}

// The element type of the vector decides the value type of the channel: float here, while integer
// channels are built from int64_t vectors at the place of use.
KeyframeValues floats(std::vector<float> v) { return KeyframeValues{std::move(v)}; }

// ---- updates ------------------------------------------------------------------------------

TEST(ImageEffectUpdate, EvaluatedValuesAreClampedAsEachEffectNeeds) {
    // The expected values are plain numbers even in the NaN rows, since NaN never compares equal
    // to itself and EXPECT_EQ could not match it.
    struct Case {
        const char* name;
        float value;
        float expected;
    };
    {
        // In this table and the ones below it in this test, NaN lands on the lower limit of the
        // value: 0 for widths, radii and strengths, 1 for cells and -100000 for offsets.
        const Case widths[] = {{"negative", -4, 0}, {"beyond", 250, 100}, {"nan", NaN, 0}, {"inside", 44, 44}};
        for (const Case& c : widths) {
            SCOPED_TRACE(c.name);
            // A new effect for each row, so no keyframe of an earlier row can take part.
            StrokeEffect stroke(g("s"));
            keyframe(stroke, "sw", floats({c.value}));
            EXPECT_EQ(updated(stroke).width, c.expected);
        }
        // No keyframes here, so the update has to take the stored fields. Alignment and antialias
        // are set to check that they reach the render data along with the limited width.
        StrokeEffect stored(g("s"));
        stored.width = 300;  // a stored width is read unlimited and limited by the update
        stored.alignment = StrokeAlignment::inside;
        stored.antialias = false;
        const auto d = updated(stored);
        EXPECT_EQ(d.width, 100);
        EXPECT_EQ(d.alignment, StrokeAlignment::inside);
        EXPECT_FALSE(d.antialias);
    }
    {
        const Case radii[] = {{"beyond", 1500, 1000}, {"negative", -5, 0}, {"nan", NaN, 0}, {"inside", 20, 20}};
        for (const Case& c : radii) {
            SCOPED_TRACE(c.name);
            DropShadowEffect shadow(g("d"));
            shadow.radius = c.value;
            EXPECT_EQ(updated(shadow).radius, c.expected);
        }
        // The offset has a negative lower limit, so NaN becomes -100000 here and not 0 as for the
        // radius above.
        const Case offsets[] = {
            {"beyond", 250000, 100000}, {"below", -250000, -100000}, {"nan", NaN, -100000}, {"inside", -3, -3}};
        for (const Case& c : offsets) {
            SCOPED_TRACE(c.name);
            DropShadowEffect shadow(g("d"));
            // The y of 7 must come through untouched while x is clamped, which shows that one axis
            // does not affect the other.
            shadow.offset = {c.value, 7};
            EXPECT_EQ(updated(shadow).offset, (Float2{c.expected, 7}));
        }
    }
    {
        // A quarter is raised to 1, so after an update the halftone cell size is at least 1. The 0
        // that makes the pass hand back its input belongs to an entry that was never updated.
        const Case cells[] = {{"a quarter", 0.25f, 1}, {"nan", NaN, 1}, {"twelve", 12, 12}};
        for (const Case& c : cells) {
            SCOPED_TRACE(c.name);
            HalftoneEffect halftone(g("h"));
            keyframe(halftone, "cs", floats({c.value}));
            EXPECT_EQ(updated(halftone).cellSize, c.expected);
        }
        HalftoneEffect bleeding(g("h"));
        bleeding.bleed = 1.5f;  // the pass limits the bleed, not the update
        EXPECT_EQ(updated(bleeding).bleed, 1.5f);
    }
    {
        // The strength has a floor of 0, but 3 goes through as it is, so shaders and passes must
        // accept values above the control's range.
        const Case strengths[] = {{"negative", -0.5f, 0}, {"nan", NaN, 0}, {"beyond the control", 3, 3}};
        for (const Case& c : strengths) {
            SCOPED_TRACE(c.name);
            SharpnessEffect sharpness(g("s"));
            keyframe(sharpness, "sh", floats({c.value}));
            EXPECT_EQ(updated(sharpness).sharpness, c.expected);
        }
    }
    {
        GaussianBlurEffect blur(g("b"));
        blur.radius = 2000;  // the reference's limits, not a clamp of the update
        EXPECT_EQ(updated(blur).radius, 1000);
        ChromaKeyEffect key(g("k"));
        // Threshold and feathering leave the update unlimited. They are brought into range later
        // by effects::chromaKeyTolerance, whose cases are tested further down.
        key.threshold = -1;
        key.feathering = 3;
        const auto d = updated(key);
        EXPECT_EQ(d.threshold, -1);
        EXPECT_EQ(d.feathering, 3);
        EXPECT_EQ(d.keyColor, ChromaKeyEffect::DEFAULT_KEY_COLOR);
    }
}

TEST(ImageEffectUpdate, AnIntegerCellSizeTweensInFloatAndTruncates) {
    PixelateEffect pixelate(g("p"));
    if (!pixelate.keyframes) pixelate.keyframes = KeyframeData{};
    pixelate.keyframes->set(KeyframeChannel::channel("cs"),
                            test::linearChannel({0, 4}, KeyframeValues{std::vector<int64_t>{0, 10}}));
    std::vector<int64_t> cells;
    // Ten units over four frames make 2.5 a frame: 0, 2.5, 5, 7.5 and 10. Cutting the fraction
    // gives 0, 2, 5, 7, 10, where rounding halves up would give 3 and 8. Interpolating in integers
    // could lose the half units before they add up.
    for (int64_t frame = 0; frame <= 4; ++frame) cells.push_back(updated(pixelate, frame).cellSize);
    EXPECT_EQ(cells, (std::vector<int64_t>{0, 2, 5, 7, 10}));
    pixelate.keyframes->set(KeyframeChannel::channel("cs"),
                            test::linearChannel({0}, KeyframeValues{std::vector<int64_t>{-3}}));
    // The floor for this integer cell size is 0, not the 1 of the halftone's cell size.
    EXPECT_EQ(updated(pixelate).cellSize, 0);
}

TEST(ImageEffectUpdate, AChannelOfAnotherValueTypeIsIgnored) {
    GaussianBlurEffect blur(g("b"));
    blur.radius = 7;
    // The radius is a float, so an integer channel under its name is skipped and the stored 7 is
    // used. The same 30 given as a float then replaces the channel and takes effect.
    keyframe(blur, "ra", KeyframeValues{std::vector<int64_t>{30}});
    EXPECT_EQ(updated(blur).radius, 7);
    keyframe(blur, "ra", floats({30}));
    EXPECT_EQ(updated(blur).radius, 30);
}

// ---- passes -------------------------------------------------------------------------------

TEST(ImageEffectPasses, TheBlurCopiesItsInputWithAMarginOrBlursItInPlace) {
    // The radius is in layer units and becomes pixels through the scale: 10 × 1.5 = 15. That is
    // the margin on each side, so 100 × 40 grows to 130 × 70 and the input is copied in at (15,
    // 15).
    PassStage s({100, 40}, 1.5f);
    GaussianBlurEffect blur(g("b"));
    s.data(blur, [](auto& d) { d.radius = 10; });
    RenderQueue queue;
    const auto out = blur.render(s.input, queue, s.context);
    // The copy has to come before the blur, which works on the texture the segment has just
    // filled.
    ASSERT_EQ(nodeTypes(queue), (std::vector<T>{T::beginDisplaySegment, T::compositeBlit, T::mpsBlur, T::endDisplaySegment}));
    EXPECT_EQ(out->size(), (Int2{130, 70}));
    EXPECT_EQ(out->pixelFormat(), TexturePixelFormat::rgba16);
    EXPECT_EQ(queue.nodes[1].as<CompositeBlitNode>().rect, IntRect(15, 15, 100, 40));
    EXPECT_EQ(queue.nodes[2].as<MPSBlurNode>().radius, 15);
    // The bounds must grow by the same 15 as the texture, or the result would be laid over a
    // rectangle of the wrong size and appear stretched or shifted.
    EXPECT_EQ(blur.outputBounds(Rect(0, 0, 100, 40), {AffineTransform::identity, 1.5f, &s.set}), Rect(-15, -15, 130, 70));

    // A logical size below a pixel still takes one pixel and the margins.
    PassStage tiny({1, 1}, 1, {0.25f, 3.5f});
    // The width 0.25 is raised to 1 and the height 3.5 is cut to 3. With a margin of 2 on each
    // side that makes 1 + 4 = 5 by 3 + 4 = 7.
    tiny.data(blur, [](auto& d) { d.radius = 2; });
    RenderQueue tinyQueue;
    EXPECT_EQ(blur.render(tiny.input, tinyQueue, tiny.context)->size(), (Int2{5, 7}));

    // The render data in the stage still has the radius of 10, so clipping is the one thing that
    // changes between the two renders.
    blur.clipToBounds = true;
    RenderQueue clipped;
    // Clipped, the pass makes no texture: it returns the very handle it was given, compared by
    // pointer. It fetches the current target, points rendering at the input, blurs it and then
    // sets a target again.
    EXPECT_EQ(blur.render(s.input, clipped, s.context), s.input);
    ASSERT_EQ(nodeTypes(clipped), (std::vector<T>{T::getRenderTarget, T::setRenderTarget, T::mpsBlur, T::setRenderTarget}));
    EXPECT_EQ(clipped.nodes[1].as<SetRenderTargetNode>().target->texture.get(), s.input.get());
    // Nothing may spill past the edge in this mode, so the bounds stay as they are despite the
    // radius.
    EXPECT_EQ(blur.outputBounds(Rect(0, 0, 100, 40), {AffineTransform::identity, 1.5f, &s.set}), Rect(0, 0, 100, 40));

    s.data(blur, [](auto& d) { d.radius = 0; });
    EXPECT_TRUE(blur.isNoOp(s.set));
}

TEST(ImageEffectPasses, TheStrokeGrowsByItsMarginAndDrawsTheFullBandWidth) {
    // The bounds margin may be fractional, while the border is the whole number of pixels added to
    // each side of the texture. The border is the margin rounded up: 2.3 gives 3.
    struct Case {
        const char* name;
        float width, scale;
        StrokeAlignment alignment;
        bool antialias;
        float boundsMargin;
        int64_t border;
    };
    // The margin is the part of the band outside the edge (all of it, half or none) plus one layer
    // unit for antialiasing. At scale 2, a width of 5 gives 10 + 2 = 12 outside and 5 + 2 = 7
    // centred. An inside stroke keeps the extra unit even without antialiasing, so it still grows
    // by 2. Without antialiasing the other alignments get no extra unit.
    const Case cases[] = {
        {"outside", 5, 2, StrokeAlignment::outside, true, 12, 12},
        {"centre", 5, 2, StrokeAlignment::center, true, 7, 7},
        {"inside", 5, 2, StrokeAlignment::inside, true, 2, 2},
        {"inside, no antialias", 5, 2, StrokeAlignment::inside, false, 2, 2},
        {"fractional, no antialias", 2.3f, 1, StrokeAlignment::outside, false, 2.3f, 3},
        {"centre, no antialias", 10, 1, StrokeAlignment::center, false, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassStage s({50, 20}, c.scale);
        StrokeEffect stroke(g("s"));
        s.data(stroke, [&](auto& d) {
            d.width = c.width;
            d.alignment = c.alignment;
            d.antialias = c.antialias;
            d.color = RGBAColor(0, 0, 1, 0.5f);
        });
        // A negative inset grows the rectangle on all four sides.
        EXPECT_EQ(stroke.outputBounds(Rect(0, 0, 50, 20), {AffineTransform::identity, c.scale, &s.set}),
                  Rect(0, 0, 50, 20).inset(-c.boundsMargin));
        RenderQueue queue;
        const auto out = stroke.render(s.input, queue, s.context);
        ASSERT_EQ(nodeTypes(queue), (std::vector<T>{T::beginDisplaySegment, T::compositeBlit, T::stroke, T::endDisplaySegment}));
        // For the first case this is 50 + 24 = 74 by 20 + 24 = 44, with the content copied in at
        // (12, 12).
        EXPECT_EQ(out->size(), (Int2{50 + 2 * c.border, 20 + 2 * c.border}));
        EXPECT_EQ(queue.nodes[1].as<CompositeBlitNode>().rect, IntRect(c.border, c.border, 50, 20));
        const auto& node = queue.nodes[2].as<StrokeNode>();
        // The node gets the whole band in pixels whatever the alignment. A centred stroke of 5 at
        // scale 2 is passed on as 10, although just 5 of it lies outside the edge.
        EXPECT_FLOAT_EQ(node.width, c.width * c.scale);
        EXPECT_EQ(node.alignment, c.alignment);
        EXPECT_EQ(node.antialias, c.antialias);
        EXPECT_EQ(node.color, RGBAColor(0, 0, 1, 0.5f));
    }
    StrokeEffect invisible(g("i"));
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    EXPECT_TRUE(invisible.isNoOp(set)) << "a new entry has width 0";
    // The width is 50 here, so the zero alpha alone must make the stroke a no-op.
    set.withRenderData<StrokeEffect::RenderData>(invisible.id(), [](auto& d) {
        d.width = 50;
        d.color = RGBAColor(1, 0, 0, 0);
    });
    EXPECT_TRUE(invisible.isNoOp(set)) << "a transparent colour";
}

TEST(ImageEffectPasses, TheShadowLiesBeneathTheContentGrownWhereItFalls) {
    PassStage s({100, 50});
    DropShadowEffect shadow(g("d"));
    s.data(shadow, [](auto& d) {
        d.radius = 20;
        d.offset = {20, 20};
        d.opacity = 0.6f;
        d.color = RGBColor(0, 0, 1);
    });
    RenderQueue queue;
    const auto out = shadow.render(s.input, queue, s.context);
    // The order matters: the tinted copy is blurred while it is alone in the texture, and the
    // content is drawn over it afterwards. Drawing the content before the blur would soften it
    // too.
    ASSERT_EQ(nodeTypes(queue), (std::vector<T>{T::beginDisplaySegment, T::composite, T::mpsBlur, T::composite,
                                                T::endDisplaySegment}));
    // Grown by offset + radius on the right and bottom only: the shadow's corner meets the content's.
    EXPECT_EQ(out->size(), (Int2{140, 90}));
    EXPECT_EQ(shadow.outputBounds(Rect(0, 0, 100, 50), {AffineTransform::identity, 1, &s.set}), Rect(0, 0, 140, 90));
    const auto& copy = queue.nodes[1].as<CompositeNode>();
    EXPECT_EQ(copy.opacity, 0.6f);
    EXPECT_EQ(copy.tint, RGBColor(0, 0, 1));
    // These matrices place a unit quad in clip space, which runs from -1 to 1 with y upwards. The
    // x scale is 2 × 100 / 140, and the shift by the offset of 20 is 2 × 20 / 140 - 1. For y the
    // signs are turned round.
    EXPECT_EQ(copy.mvp, (AffineTransform{200.0f / 140, 0, 0, -100.0f / 90, 40.0f / 140 - 1, 1 - 40.0f / 90}));
    EXPECT_EQ(queue.nodes[2].as<MPSBlurNode>().radius, 20);
    const auto& content = queue.nodes[3].as<CompositeNode>();
    EXPECT_EQ(content.opacity, 1);
    EXPECT_FALSE(content.tint);
    // The same scale as the shadow's copy, but placed at the top left corner (-1, 1), because the
    // texture did not grow on the left or top.
    EXPECT_EQ(content.mvp, (AffineTransform{200.0f / 140, 0, 0, -100.0f / 90, -1, 1}));
    EXPECT_EQ(content.textureFiltering, TextureFilteringMode::linearMinNearestMag);
    EXPECT_EQ(content.aaMode, AAMode::quadEdgeAA);

    // Before the first update: radius 0, black, opacity 1, offset (20, 20); still drawn.
    PassStage fresh({10, 10});
    DropShadowEffect unset(g("u"));
    EXPECT_FALSE(unset.isNoOp(fresh.set));
    RenderQueue freshQueue;
    EXPECT_EQ(unset.render(fresh.input, freshQueue, fresh.context)->size(), (Int2{30, 30}));
    EXPECT_EQ(freshQueue.nodes[1].as<CompositeNode>().opacity, 1);
    EXPECT_EQ(freshQueue.nodes[2].as<MPSBlurNode>().radius, 0);
}

TEST(ImageEffectPasses, AShadowInWorldSpaceKeepsItsLengthsOnTheCanvas) {
    // Radius and offset are the same in each case; what varies is the transform and whether the
    // lengths are meant in world or in layer space.
    const float r = 10;
    const Float2 o{20, 0};
    const AffineTransform quarterTurn = AffineTransform::forRotation(float(M_PI / 2), {0, 0});
    struct Case {
        const char* name;
        AffineTransform layerToWorld;
        bool global;
        float radius;
        Float2 offset;
    };
    // In world space the lengths go through the inverse of the layer's transform, so that drawing
    // the layer brings them back to what was asked. A layer scaled by two gets 10 / 2 = 5 and 20 /
    // 2 = 10. The translation of (5, 5) plays no part, since an offset is a direction and not a
    // point. In layer space the transform is ignored.
    const Case cases[] = {
        {"identity", AffineTransform::identity, true, 10, {20, 0}},
        {"quarter turn, world", quarterTurn, true, 10, quarterTurn.inverted().transformVector(o)},
        {"quarter turn, layer", quarterTurn, false, 10, {20, 0}},
        {"scaled by two, world", AffineTransform{2, 0, 0, 2, 5, 5}, true, 5, {10, 0}},
        {"scaled by two, layer", AffineTransform{2, 0, 0, 2, 5, 5}, false, 10, {20, 0}},
        // A degenerate transform stands in for its own inverse.
        {"degenerate, world", AffineTransform{2, 0, 0, 0, 0, 0}, true, AffineTransform{2, 0, 0, 0, 0, 0}.transformedLength(10),
         {40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const effects::ShadowGeometry got = effects::dropShadowGeometry(r, o, 1, c.global, c.layerToWorld);
        // Compared with a tolerance, because a quarter turn built from a float angle is not exact.
        EXPECT_NEAR(got.radius, c.radius, 1e-4);
        EXPECT_NEAR(got.offset.x, c.offset.x, 1e-4);
        EXPECT_NEAR(got.offset.y, c.offset.y, 1e-4);
    }
    // Turned back by the quarter turn, the offset points up the layer's texture: it grows the top.
    DropShadowEffect shadow(g("d"));
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    // World space is not asked for here, so the turned result below also shows that a new shadow
    // uses it by default.
    set.withRenderData<DropShadowEffect::RenderData>(shadow.id(), [](auto& d) {
        d.radius = 0;
        d.offset = {20, 0};
    });
    // The world offset (20, 0) becomes about (0, -20) in the layer. The top edge moves up to -20
    // and the width stays 100.
    const Rect turned = shadow.outputBounds(Rect(0, 0, 100, 50), {quarterTurn, 1, &set});
    EXPECT_NEAR(turned.origin.y, -20, 1e-3);
    EXPECT_NEAR(turned.size.x, 100, 1e-3);
}

TEST(ImageEffectPasses, ColourPassesSampleOneLayerUnitApartAndKeepTheirSize) {
    PassStage s({400, 200}, 2);
    SharpnessEffect sharpness(g("s"));
    RenderQueue none;
    // The pass itself checks for a strength of 0 and returns its input without recording a node,
    // so it holds up even when a caller did not ask isNoOp first.
    EXPECT_EQ(sharpness.render(s.input, none, s.context), s.input) << "a strength of 0 before the first update";
    EXPECT_TRUE(none.nodes.empty());
    EXPECT_TRUE(sharpness.isNoOp(s.set));
    s.data(sharpness, [](auto& d) { d.sharpness = 3; });
    RenderQueue queue;
    const auto out = sharpness.render(s.input, queue, s.context);
    ASSERT_EQ(nodeTypes(queue), (std::vector<T>{T::beginDisplaySegment, T::sharpness, T::endDisplaySegment}));
    EXPECT_EQ(out->size(), (Int2{400, 200}));
    const auto& node = queue.nodes[1].as<SharpnessNode>();
    EXPECT_EQ(node.sharpness, 3);
    // The step between samples is one layer unit, which is 2 pixels at this scale: 2 / 400 = 0.005
    // and 2 / 200 = 0.01. The look of the effect therefore does not depend on the rasterization
    // scale.
    EXPECT_EQ(node.invTextureSize, (Float2{0.005f, 0.01f}));

    HalftoneEffect halftone(g("h"));
    RenderQueue unset;
    EXPECT_EQ(halftone.render(s.input, unset, s.context), s.input) << "a cell size of 0 before the first update";
    EXPECT_TRUE(unset.nodes.empty());
    s.data(halftone, [](auto& d) {
        d.cellSize = 10;
        d.rotation = 0.5f;
        d.bleed = 1.5f;
    });
    RenderQueue dots;
    EXPECT_EQ(halftone.render(s.input, dots, s.context)->size(), (Int2{400, 200}));
    ASSERT_EQ(nodeTypes(dots), (std::vector<T>{T::beginDisplaySegment, T::halftone, T::endDisplaySegment}));
    const auto& h = dots.nodes[1].as<HalftoneNode>();
    // The halftone node works in layer units: its cell size stays 10, and the 400 × 200 pixels are
    // given as 200 × 100. The node still carries the bleed of 1.5, which is cut to 1 when the
    // uniforms are made.
    EXPECT_EQ((std::vector<float>{h.cellSize, h.rotation, h.bleed, h.width, h.height}),
              (std::vector<float>{10, 0.5f, 1.5f, 200, 100}));
    EXPECT_EQ(halftoneUniforms(h).bleed, 1) << "the pass limits the bleed";
    EXPECT_FALSE(halftone.isNoOp(s.set));
}

TEST(ImageEffectPasses, TheChromaKeyWorksInPlaceOverItsToleranceRange) {
    PassStage s({16, 16}, 3);
    ChromaKeyEffect key(g("k"));
    RenderQueue queue;
    // The key changes pixels without reaching past the edge, so it draws into its input and hands
    // the same handle back.
    EXPECT_EQ(key.render(s.input, queue, s.context), s.input);
    ASSERT_EQ(nodeTypes(queue),
              (std::vector<T>{T::getRenderTarget, T::setRenderTarget, T::chromaKey, T::setRenderTarget}));
    const auto& node = queue.nodes[2].as<ChromaKeyNode>();
    // Black is what an entry holds before any update; the update puts DEFAULT_KEY_COLOR there
    // instead.
    EXPECT_EQ(node.keyColor, RGBColor::black) << "never updated";
    EXPECT_EQ(node.tolerance, (FloatClosedRange{0, 0}));
    // The last node must restore exactly the target saved by the first one, or later nodes would
    // go on drawing into the effect's input.
    EXPECT_EQ(queue.nodes[3].as<SetRenderTargetNode>().target, queue.nodes[0].as<GetRenderTargetNode>().handle);

    struct Case {
        float threshold, feathering;
        FloatClosedRange expected;
    };
    // The upper bound is the threshold, and the feathering is the share of it that fades: 0.12 -
    // 0.2 × 0.12 = 0.096 up to 0.12. Feathering below 0 counts as 0 and above 1 as 1, and a
    // negative or NaN threshold collapses the range to 0. A NaN feathering gives the same range as
    // full feathering.
    const Case cases[] = {
        {0.12f, 0.2f, {0.12f - 0.2f * 0.12f, 0.12f}},
        {0.3f, 0, {0.3f, 0.3f}},
        {0.3f, 1, {0, 0.3f}},
        {0.3f, 1.5f, {0, 0.3f}},
        {0.3f, -0.5f, {0.3f, 0.3f}},
        {-0.2f, 0.5f, {0, 0}},
        {NaN, 0.5f, {0, 0}},
        {0.3f, NaN, {0, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threshold << ", " << c.feathering);
        const FloatClosedRange r = effects::chromaKeyTolerance(c.threshold, c.feathering);
        EXPECT_FLOAT_EQ(r.lowerBound, c.expected.lowerBound);
        EXPECT_FLOAT_EQ(r.upperBound, c.expected.upperBound);
        // This order is what a closed range needs. The check also fails when either bound is NaN.
        EXPECT_LE(r.lowerBound, r.upperBound);
    }
    // The range is the one from the first row of the table above, already worked out.
    const auto u = chromaKeyUniforms(ChromaKeyNode(ChromaKeyEffect::DEFAULT_KEY_COLOR, {0.096f, 0.12f}));
    EXPECT_NEAR(u.keyColorCb, 127.89555f, 1e-4);
    EXPECT_NEAR(u.keyColorCr, 127.68897f, 1e-4);
}

// ---- the direct path ----------------------------------------------------------------------

// A pixel layer with a registered 4 × 4 texture in a scene with one colour effect.
struct DirectStage {
    // Members are initialised in the order they are declared, so the scene has to stand before the
    // layer that is added to it.
    test::RenderingScene scene;
    ProjectResources resources;
    std::shared_ptr<PixelLayer> layer = scene.add<PixelLayer>("P");

    DirectStage() {
        // The texture is registered under the layer's own owner, which is how drawing the layer
        // finds it. The context then keeps a raw pointer to the resources, so a stage must not be
        // copied or moved.
        resources.addSharedOwner(SharedTexture{TextureHandle(g("tex"), {4, 4}, TexturePixelFormat::bgra8), IntRect(0, 0, 4, 4)}, std::nullopt,
                                 layer->owner());
        scene.context.projectResources = &resources;
    }
};

TEST(ImageEffectDirectPath, ALonePixelLayerEffectRidesItsCompositeWithTheCallersOverrides) {
    // Each case adds its effect and then inspects what the composite carries. The checks return
    // void because ASSERT_TRUE needs that; a failed one leaves just the check, and the test goes
    // on.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<BaseLayer>(DirectStage&)> add;
        std::function<void(const CompositeEffectProps&)> check;
    };
    const Case cases[] = {
        {"pixelate",
         [](DirectStage& s) {
             // The pivot is read from the effect itself, while the cell size comes from the render
             // data, so both are set.
             auto e = s.scene.addEffect<PixelateEffect>(*s.layer, "e");
             e->pivot = {0.25f, 1};
             s.scene.set->withRenderData<PixelateEffect::RenderData>(e->id(), [](auto& d) { d.cellSize = 1; });
             return e;
         },
         [](const CompositeEffectProps& p) {
             ASSERT_TRUE(p.pixelate);
             EXPECT_EQ(p.pixelate->cellSize, 1) << "no cell-size test on this path";
             EXPECT_EQ(p.pixelate->pivot, (Float2{0.25f, 1}));
             EXPECT_FALSE(p.adjustments || p.sharpness || p.halftone);
         }},
        {"adjustments",
         [](DirectStage& s) {
             // Neither this path nor the data limits the saturation, so the composite receives the
             // 2 as written.
             auto e = s.scene.addEffect<AdjustmentsEffect>(*s.layer, "e");
             s.scene.set->withRenderData<AdjustmentsEffect::RenderData>(e->id(), [](auto& d) { d.saturation = 2; });
             return e;
         },
         [](const CompositeEffectProps& p) {
             ASSERT_TRUE(p.adjustments);
             EXPECT_EQ(p.adjustments->saturation, 2) << "a value outside the control's range, unchanged";
             EXPECT_FALSE(p.pixelate || p.sharpness || p.halftone);
         }},
        {"sharpness",
         [](DirectStage& s) {
             auto e = s.scene.addEffect<SharpnessEffect>(*s.layer, "e");
             s.scene.set->withRenderData<SharpnessEffect::RenderData>(e->id(), [](auto& d) { d.sharpness = 0.5f; });
             return e;
         },
         [](const CompositeEffectProps& p) {
             ASSERT_TRUE(p.sharpness);
             EXPECT_EQ(p.sharpness->sharpness, 0.5f);
             EXPECT_FALSE(p.pixelate || p.adjustments || p.halftone);
         }},
        {"halftone",
         [](DirectStage& s) {
             auto e = s.scene.addEffect<HalftoneEffect>(*s.layer, "e");
             // The cell size is left at 0. The halftone's own pass would return its input for
             // that, but here the values are still attached to the composite.
             s.scene.set->withRenderData<HalftoneEffect::RenderData>(e->id(), [](auto& d) { d.bleed = 1.5f; });
             return e;
         },
         [](const CompositeEffectProps& p) {
             ASSERT_TRUE(p.halftone);
             EXPECT_EQ(p.halftone->cellSize, 0) << "before the first update";
             EXPECT_EQ(p.halftone->bleed, 1.5f) << "handed on unchanged";
             EXPECT_FALSE(p.pixelate || p.adjustments || p.sharpness);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectStage s;
        // Differs from the override's 0.3 so that the two can be told apart. The override replaces
        // the layer's opacity and is not multiplied with it, which would give 0.27.
        s.scene.set->withRenderData<PixelLayer::RenderData>(s.layer->id(), [](auto& d) { d.opacity = 0.9f; });
        c.add(s);
        RenderQueue queue;
        const LayerRenderOverrideContext overrides{0.3f, BlendMode::multiply};
        LayerRenderUtils::render(*s.layer, s.scene.context, &overrides, queue);
        // One composite and nothing else: no segment, no intermediate texture and no separate
        // effect pass.
        ASSERT_EQ(nodeTypes(queue), (std::vector<T>{T::composite}));
        const auto& node = queue.nodes[0].as<CompositeNode>();
        EXPECT_EQ(node.opacity, 0.3f);
        EXPECT_EQ(node.blendMode, BlendMode::multiply);
        ASSERT_TRUE(node.effects);
        c.check(*node.effects);

        // Without overrides, the layer's own opacity.
        RenderQueue plain;
        LayerRenderUtils::render(*s.layer, s.scene.context, nullptr, plain);
        ASSERT_EQ(nodeTypes(plain), (std::vector<T>{T::composite}));
        EXPECT_EQ(plain.nodes[0].as<CompositeNode>().opacity, 0.9f);
    }
}

// The result of renderDirectly says whether the layer was dealt with, not whether anything was
// drawn. False means the caller has to take the chain, and nothing may have been recorded by then.
TEST(ImageEffectDirectPath, OtherTargetsTakeTheChainAndAHiddenOrEmptyPixelLayerDrawsNothing) {
    test::RenderingScene scene;
    auto vector = scene.add<test::BoxLayer>("V", LayerType::vector, Rect(0, 0, 4, 4));
    auto adjustments = scene.addEffect<AdjustmentsEffect>(*vector, "a");
    RenderQueue queue;
    EXPECT_FALSE(adjustments->renderDirectly(*vector, queue, scene.context, nullptr));
    EXPECT_TRUE(queue.nodes.empty());

    DirectStage s;
    auto sharpness = s.scene.addEffect<SharpnessEffect>(*s.layer, "s");
    s.layer->visible = false;
    RenderQueue hidden;
    // True with an empty queue: a hidden layer is finished with, so the caller must not fall back
    // to the chain.
    EXPECT_TRUE(sharpness->renderDirectly(*s.layer, hidden, s.scene.context, nullptr));
    EXPECT_TRUE(hidden.nodes.empty());
    // Made visible again, so that the lack of resources is the one reason left for drawing
    // nothing.
    s.layer->visible = true;
    s.scene.context.projectResources = nullptr;
    RenderQueue untextured;
    EXPECT_TRUE(sharpness->renderDirectly(*s.layer, untextured, s.scene.context, nullptr));
    EXPECT_TRUE(untextured.nodes.empty());
}

// ---- chains -------------------------------------------------------------------------------

TEST(ImageEffectChains, BoundsGrowAsEachEffectReachesAndEveryTextureIsGivenBack) {
    using Setup = std::function<void(test::RenderingScene&, BaseLayer&)>;
    struct Case {
        const char* name;
        Setup add;
        Rect covered;  // what the final composite draws over, in layer space
        int64_t textures;
    };
    const Rect box(5, 5, 40, 30);
    const auto stroke = [](float width, StrokeAlignment alignment) {
        // Captures by value, because the returned setup runs long after the parameters of the
        // outer lambda are gone. The other builders below do the same.
        return [=](test::RenderingScene& s, BaseLayer& l) {
            auto e = s.addEffect<StrokeEffect>(l, "stroke");
            s.set->withRenderData<StrokeEffect::RenderData>(e->id(), [=](auto& d) {
                d.width = width;
                d.alignment = alignment;
            });
        };
    };
    const auto blur = [](float radius) {
        return [=](test::RenderingScene& s, BaseLayer& l) {
            auto e = s.addEffect<GaussianBlurEffect>(l, "blur");
            s.set->withRenderData<GaussianBlurEffect::RenderData>(e->id(), [=](auto& d) { d.radius = radius; });
        };
    };
    const auto shadow = [](float radius, Float2 offset) {
        return [=](test::RenderingScene& s, BaseLayer& l) {
            auto e = s.addEffect<DropShadowEffect>(l, "shadow");
            s.set->withRenderData<DropShadowEffect::RenderData>(e->id(), [=](auto& d) {
                d.radius = radius;
                d.offset = offset;
            });
        };
    };
    const auto adjust = [](float contrast) {
        return [=](test::RenderingScene& s, BaseLayer& l) {
            auto e = s.addEffect<AdjustmentsEffect>(l, "adjust");
            s.set->withRenderData<AdjustmentsEffect::RenderData>(e->id(), [=](auto& d) { d.contrast = contrast; });
        };
    };
    // Adds the effects of a before those of b, and the chain follows that order. Nesting both
    // gives three effects in a row.
    const auto both = [](Setup a, Setup b) {
        return [=](test::RenderingScene& s, BaseLayer& l) {
            a(s, l);
            b(s, l);
        };
    };
    // The texture count is one for the layer's content plus one for each pass that makes its own.
    // In the last case the box grows by 2 for the blur to (3, 3, 44, 34), then by 1.5 + 1 rounded
    // up to 3 for the stroke to (0, 0, 50, 40). The shadow adds 1 at the top and bottom and 4 + 1
    // on the right, giving (0, -1, 55, 42) and four textures.
    const Case cases[] = {
        {"an inside stroke grows by one unit", stroke(5, StrokeAlignment::inside), box.inset(-1), 2},
        {"an outside stroke by its width and one", stroke(5, StrokeAlignment::outside), box.inset(-6), 2},
        {"a blur by its radius", blur(6), box.inset(-6), 2},
        {"a shadow on the side it falls", shadow(4, {10, 10}), Rect(5, 5, 54, 44), 2},
        {"a shadow up and left", shadow(2, {-10, -4}), Rect(-7, -1, 52, 36), 2},
        {"a blur of 0 is skipped", both(blur(0), stroke(5, StrokeAlignment::inside)), box.inset(-1), 2},
        {"a neutral adjustment is skipped", both(adjust(0), blur(3)), box.inset(-3), 2},
        {"an in-place effect makes no texture", both(adjust(0.5f), blur(3)), box.inset(-3), 2},
        {"three in a row", both(both(blur(2), stroke(3, StrokeAlignment::center)), shadow(1, {4, 0})),
         Rect(0, -1, 55, 42), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RenderingScene scene;
        auto layer = scene.add<test::BoxLayer>("L", LayerType::pixel, box);
        c.add(scene, *layer);
        RenderQueue queue;
        LayerRenderUtils::render(*layer, scene.context, nullptr, queue);
        // Every texture a segment made is released once, and nothing else.
        std::map<const UnsizedFutureTextureHandle*, int> made, released;
        // Handles are counted by address, which works because the queue keeps them alive and no
        // address can be used again during the loop.
        for (const AnyRenderNode& n : queue.nodes) {
            if (n.type() == T::beginDisplaySegment)
                if (const auto& t = n.as<BeginDisplaySegmentNode>().futureTargetTexture) ++made[t.get()];
            if (n.type() == T::releaseTempTarget) ++released[n.as<ReleaseTempTargetNode>().textureHandle.get()];
        }
        EXPECT_EQ(int64_t(made.size()), c.textures);
        // Compares the counts as well as the handles: a texture never released is missing on the
        // right, and one released twice counts 2 against 1.
        EXPECT_EQ(made, released);
        // The last composite lays the result over the covered rectangle.
        const CompositeNode* last = nullptr;
        // Passes such as the shadow's record composites of their own, so the search runs to the
        // end and keeps the last one. The pointer stays valid because the queue is not changed
        // after this.
        for (const AnyRenderNode& n : queue.nodes)
            if (n.type() == T::composite) last = &n.as<CompositeNode>();
        ASSERT_TRUE(last);
        // In this scene the matrix holds the rectangle directly, with the size in a and d and the
        // origin in tx and ty.
        EXPECT_NEAR(last->mvp.a, c.covered.size.x, 1e-3);
        EXPECT_NEAR(last->mvp.d, c.covered.size.y, 1e-3);
        EXPECT_NEAR(last->mvp.tx, c.covered.origin.x, 1e-3);
        EXPECT_NEAR(last->mvp.ty, c.covered.origin.y, 1e-3);
        EXPECT_EQ(last->opacity, 0.8f);
        EXPECT_EQ(last->blendMode, BlendMode::multiply);
    }
}

// ---- channels -----------------------------------------------------------------------------

TEST(ImageEffectChannels, EachEffectNamesItsOwnChannelsAndIsNamedAfterItsKind) {
    // Each pair holds the short channel name used in the keyframes and the localization key of its
    // text.
    struct Case {
        LayerType type;
        const char* nameKey;
        std::vector<std::pair<const char*, const char*>> channels;
    };
    // Short names repeat between effects: "ra", "co" and "cs" each occur in more than one. Their
    // text therefore depends on the effect asked, and a single shared table would not do.
    const Case cases[] = {
        {LayerType::gaussianBlurEffect, "layer.gaussian", {{"ra", "channel.gaussian_blur.radius"}}},
        {LayerType::dropShadowEffect,
         "layer.dropshadow",
         {{"ra", "channel.drop_shadow.radius"},
          {"co", "channel.drop_shadow.color"},
          {"op", "channel.drop_shadow.opacity"},
          {"os", "channel.drop_shadow.offset"},
          {"os.x", "channel.drop_shadow.offset.x"},
          {"os.y", "channel.drop_shadow.offset.y"}}},
        {LayerType::pixelateEffect, "layer.pixelate", {{"cs", "channel.pixelate.cell_size"}}},
        {LayerType::chromaKeyEffect,
         "layer.chroma_key",
         {{"co", "channel.chroma_key.key_color"}, {"t", "channel.chroma_key.threshold"}, {"f", "channel.chroma_key.feathering"}}},
        {LayerType::adjustmentsEffect,
         "layer.adjustments",
         {{"h", "channel.adjustments.hue"},
          {"sa", "channel.adjustments.saturation"},
          {"b", "channel.adjustments.brightness"},
          {"c", "channel.adjustments.contrast"}}},
        {LayerType::sharpnessEffect, "layer.sharpness", {{"sh", "channel.sharpness.sharpness"}}},
        {LayerType::halftoneEffect,
         "layer.halftone",
         {{"cs", "channel.halftone.cell_size"}, {"ro", "channel.halftone.rotation"}, {"bl", "channel.halftone.bleed"}}},
        {LayerType::strokeEffect, "layer.stroke", {{"sw", "channel.stroke.width"}, {"co", "channel.stroke.color"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameKey);
        const auto effect = getLayerClass(c.type).create(g("e"));
        EXPECT_EQ(effect->name, localized(c.nameKey));
        // Were the lookup to give back its key for a text that does not exist, the check above
        // would pass with two equal keys. This one would then fail.
        EXPECT_NE(effect->name, c.nameKey) << "the key has a text";
        for (const auto& [channel, key] : c.channels)
            EXPECT_EQ(effect->getChannelName(KeyframeChannel::channel(channel)), localized(key)) << channel;
        // A name the effect does not have gives no text; the halftone's rotation is "ro", not
        // "rot". Below, a known name with an index gives none either, so the name alone is not
        // enough for a match.
        EXPECT_FALSE(effect->getChannelName(KeyframeChannel::channel("rot")));
        EXPECT_FALSE(effect->getChannelName(KeyframeChannel::indexChannel(c.channels.front().first, 0)));
        // Every timeline channel but the shadow's offset group has a property reference.
        for (const KeyframeChannel& channel : effect->getChannelsForTimeline())
            if (channel.name != "os") {
                EXPECT_TRUE(effect->getKeyframePropertyRef(channel)) << channel.name;
            }
    }
    DropShadowEffect shadow(g("d"));
    // The offset is a group that opens into its two axes, while a plain channel such as the radius
    // yields just itself.
    EXPECT_EQ(shadow.getChannelsOrGroupsIn(KeyframeChannel::channel("os")),
              (std::vector<KeyframeChannel>{KeyframeChannel::channel("os.x"), KeyframeChannel::channel("os.y")}));
    EXPECT_EQ(shadow.getChannelsOrGroupsIn(KeyframeChannel::channel("ra")),
              (std::vector<KeyframeChannel>{KeyframeChannel::channel("ra")}));
    // The group has no property of its own to edit; its values are reached through "os.x" and
    // "os.y".
    EXPECT_FALSE(shadow.getKeyframePropertyRef(KeyframeChannel::channel("os")));
}

}  // namespace
}  // namespace pemlark::image_effect_render_test
