/*
 * Checks the playground's chain of effects at three depths: as arithmetic on rectangles, as a
 * render queue read node by node without being drawn, and as pixels of a real canvas. chainNodes()
 * reduces a queue to texture sizes, releases and the final matrix, and at an unscaled view those
 * sizes are the ones playgroundEffectBounds() gives. The last test shows the screen in a window
 * and probes colours at points in content units, mapped through the canvas's own view.
 */
#include "engine/ui/debug/EffectsRenderPlayground.hpp"

#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/VectorNodes.hpp"
#include "engine/ui/debug/PlaygroundEffectChain.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/ui/PlaygroundTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace pemlark {
namespace {

// Expected numbers below are worked out from a content of 2000 by 2500, so they change with these
// constants.
const Rect CONTENT(0, 0, PLAYGROUND_EFFECT_CONTENT_WIDTH, PLAYGROUND_EFFECT_CONTENT_HEIGHT);
// Maps a canvas of 480 by 270 to clip space with y turned over: x from 0 to 480 becomes -1 to 1, y
// from 0 to 270 becomes 1 to -1.
const AffineTransform PROJECTION(2.0f / 480, 0, 0, -2.0f / 270, -1, 1);

TEST(PlaygroundEffectChain, TheBoundsGrowByEachShadow) {
    const auto bounds = playgroundEffectBounds(playgroundFrameEffects(), CONTENT);
    ASSERT_EQ(bounds.size(), 3u);
    EXPECT_EQ(bounds[0], CONTENT);
    EXPECT_EQ(bounds[1], Rect(0, 0, 2040, 2540));
    // Each entry is the room after one effect, and a shadow grows the room before it, not the bare
    // content. The last one reaches from -70 to -70 + 2620 = 2550: 70 above and 10 below the 2540
    // before it, and 340 further right.
    EXPECT_EQ(bounds[2], Rect(0, -70, 2380, 2620));
    // An empty picture counts as absent: the shadow's rectangle alone.
    const PlaygroundDropShadowEffect shadow(10, RGBColor::black, 1, {30, 30});
    // The origin is 5 + 30 - 10 = 25 and each side 0 + 2 × 10 = 20; joined with the empty picture,
    // the rectangle would have started at 5.
    EXPECT_EQ(shadow.outputBounds(Rect(5, 5, 0, 0)), Rect(25, 25, 20, 20));
}

// The sizes of the textures the chain's segments draw into, and its release nodes.
struct ChainNodes {
    std::vector<Int2> segmentSizes;
    int64_t releases = 0;
    // The matrix of the last composite node in the queue, since each one overwrites it; unset when
    // there is none.
    std::optional<AffineTransform> finalComposite;
};

ChainNodes chainNodes(const AffineTransform& view, const PlaygroundEffects& effects = playgroundFrameEffects()) {
    RenderQueue queue;
    renderPlaygroundEffectChain(effects, view, PROJECTION, TexturePixelFormat::bgra8, CONTENT, queue);
    ChainNodes out;
    for (const auto& n : queue.nodes) {
        if (n.type() == RenderNodeType::beginDisplaySegment) out.segmentSizes.push_back(n.as<BeginDisplaySegmentNode>().targetSize);
        if (n.type() == RenderNodeType::releaseTempTarget) ++out.releases;
        if (n.type() == RenderNodeType::composite) out.finalComposite = n.as<CompositeNode>().mvp;
    }
    return out;
}

TEST(PlaygroundEffectChain, ShadowsWidenIntoNewTexturesReleasedAfterTheirStage) {
    const ChainNodes nodes = chainNodes(AffineTransform());
    // The content, the adjustment in place, the two shadows.
    ASSERT_EQ(nodes.segmentSizes.size(), 4u);
    EXPECT_EQ(nodes.segmentSizes[0], Int2(2000, 2500));
    EXPECT_EQ(nodes.segmentSizes[1], Int2(2000, 2500));
    EXPECT_EQ(nodes.segmentSizes[2], Int2(2040, 2540));
    EXPECT_EQ(nodes.segmentSizes[3], Int2(2380, 2620));
    EXPECT_EQ(nodes.releases, 3);  // each shadow's input, then the result
    // The composite covers the final bounds.
    ASSERT_TRUE(nodes.finalComposite);
    // Stretches the unit square to the final bounds, 2380 by 2620 starting at (0, -70), and then
    // projects it.
    const AffineTransform expected = PROJECTION * AffineTransform(2380, 0, 0, 2620, 0, -70);
    EXPECT_NEAR(nodes.finalComposite->a, expected.a, 1e-6f);
    EXPECT_NEAR(nodes.finalComposite->ty, expected.ty, 1e-5f);
}

TEST(PlaygroundEffectChain, AZoomBeyondTheLargestTextureFitsEveryStage) {
    const ChainNodes nodes = chainNodes(AffineTransform(2, 0, 0, 2, 0, 0));
    ASSERT_EQ(nodes.segmentSizes.size(), 4u);
    EXPECT_EQ(nodes.segmentSizes[0].y, 4096);
    // Zoomed by 2 the content is 4000 by 5000; the height is cut to 4096 and the width shrinks
    // with it to 3276.8, with a tolerance of 1 for rounding.
    EXPECT_NEAR(double(nodes.segmentSizes[0].x), 4000 * 4096 / 5000.0, 1);
    // The last stage is 2620 units high against the content's 2500. At the content's factor it
    // would be about 4293 pixels high, so the later stages need smaller factors of their own.
    for (const Int2 s : nodes.segmentSizes) {
        EXPECT_LE(s.x, 4096);
        EXPECT_LE(s.y, 4096);
    }
    // Without effects: only the content, straight into the target.
    const ChainNodes plain = chainNodes(AffineTransform(), {});
    EXPECT_TRUE(plain.segmentSizes.empty());
    EXPECT_EQ(plain.releases, 0);
}


TEST(PlaygroundEffectChain, TheFitShowsTheWholePictureCentredWithAMargin) {
    const PlaygroundEffects effects = playgroundFrameEffects();
    const Rect picture = playgroundEffectBounds(effects, CONTENT).back();  // (0, -70) 2380 x 2620
    struct Case {
        const char* label;
        Int2 canvas;
        float scale;  // the shorter room over the picture's side
    };
    // The margin is 5 % of the canvas's shorter side, on every side. For 1555 by 849 it is 42.45,
    // which leaves 764.1 / 2620 = 0.29 for the height and 1470.1 / 2380 = 0.62 for the width; the
    // smaller one is the scale.
    const Case cases[] = {
        {"wide: the height decides", {1555, 849}, (849 - 2 * 0.05f * 849) / 2620},
        {"tall: the width decides", {480, 1200}, (480 - 2 * 0.05f * 480) / 2380},
        {"the headless window", {480, 270}, (270 - 2 * 0.05f * 270) / 2620},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Transform fit = playgroundEffectFit(effects, CONTENT, c.canvas);
        EXPECT_NEAR(fit.scale.x, c.scale, 1e-6f);
        EXPECT_EQ(fit.scale.x, fit.scale.y);
        EXPECT_EQ(fit.rotation, 0);
        const AffineTransform t = fit.getAffineTransform();
        const Rect shown = picture.aabbAfterTransform(t);
        EXPECT_NEAR(shown.center().x, float(c.canvas.x) / 2, 1e-2f);
        EXPECT_NEAR(shown.center().y, float(c.canvas.y) / 2, 1e-2f);
        const float margin = 0.05f * float(std::min(c.canvas.x, c.canvas.y));
        // Centring alone would also hold for a picture larger than the canvas; these four checks
        // keep it inside the margins.
        EXPECT_GE(shown.origin.x, margin - 1e-2f);
        EXPECT_GE(shown.origin.y, margin - 1e-2f);
        EXPECT_LE(shown.origin.x + shown.size.x, float(c.canvas.x) - margin + 1e-2f);
        EXPECT_LE(shown.origin.y + shown.size.y, float(c.canvas.y) - margin + 1e-2f);
    }
    // No canvas yet, or a picture without area: the view stays as it is.
    EXPECT_EQ(playgroundEffectFit(effects, CONTENT, {0, 0}).scale, Float2(1, 1));
    EXPECT_EQ(playgroundEffectFit({}, Rect(0, 0, 0, 0), {480, 270}).scale, Float2(1, 1));
}

class EffectsScreen : public test::PlaygroundFixture {};

TEST_F(EffectsScreen, AFrameShowsTheBrightenedShapeAndBothShadowsOnTheGreyCanvas) {
    auto playground = show(std::make_shared<EffectsRenderPlayground>());
    ASSERT_TRUE(playground->canvas());
    EXPECT_EQ(playground->canvas()->delegate().get(), static_cast<CanvasDelegate*>(playground.get()));
    refresh();
    window->update();
    playground->canvas()->setNeedsRender(std::nullopt, true, true);
    refresh(3);
    const Int2 size = playground->canvas()->size();
    // An ASSERT, because the pixel index in at() and the probe points count on this size.
    ASSERT_EQ(size, Int2(480, 270));
    const auto pixels = test::bgraPixels(*playground->canvas()->renderTarget().texture);
    // Where a point of the content lands on the canvas, through the view the screen keeps.
    const AffineTransform view = playground->canvas()->worldToCanvas();
    // Rounds to the nearest pixel and reads it from rows of size.x pixels. A point off the canvas
    // records a failure and gives four zeros, so nothing is read outside the vector.
    const auto at = [&](Float2 content) {
        const Float2 p = view * content;
        const long x = std::lround(p.x), y = std::lround(p.y);
        if (x < 0 || y < 0 || x >= size.x || y >= size.y) {
            ADD_FAILURE() << "(" << content.x << ", " << content.y << ") lies outside the canvas";
            return std::array<uint8_t, 4>{};
        }
        return pixels[size_t(y) * size_t(size.x) + size_t(x)];
    };
    struct Probe {
        const char* label;
        Float2 point;  // content units
        int minB, maxB, minG, maxG, minR, maxR;
    };
    // The ranges are in the byte order of the pixels: blue, green, red. The first point lies left
    // of the picture, which starts at x = 0, and the last lies right of the content's edge at
    // 2000.
    const Probe probes[] = {
        {"grey canvas beyond the picture", {-300, 1200}, 220, 240, 220, 240, 220, 240},
        {"the shape, brightened to pale pink", {500, 500}, 230, 255, 200, 245, 245, 255},
        {"the red shadow right of the shape", {2150, 600}, 0, 60, 0, 60, 150, 255},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.label);
        const auto px = at(p.point);
        EXPECT_GE(px[0], p.minB);
        EXPECT_LE(px[0], p.maxB);
        EXPECT_GE(px[1], p.minG);
        EXPECT_LE(px[1], p.maxG);
        EXPECT_GE(px[2], p.minR);
        EXPECT_LE(px[2], p.maxR);
        EXPECT_EQ(px[3], 255);
    }
    // The black shadow: a strip a few pixels wide below the slanted edge, darker than the red
    // shadow it lies on, at its darkest.
    int darkest = 255 * 3;
    // At the fit for 480 by 270 a content unit is about 0.09 pixels, so steps of 2 cannot skip a
    // pixel row.
    for (float y = 1860; y <= 1930; y += 2) {
        const auto px = at({1010, y});
        darkest = std::min(darkest, int(px[0]) + int(px[1]) + int(px[2]));
    }
    // The red shadow alone cannot pass, as its probe above wants at least 150 in the red byte.
    EXPECT_LT(darkest, 120);
}

}  // namespace
}  // namespace pemlark
