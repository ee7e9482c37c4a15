// A stroke from pencil samples to a pixel layer's pixels: the samples go through the stroke engine
// event by event, each frame stamps and shows the stroke on a screen, the end commits it into the
// layer's shared texture on the software GPU, and the texture read back holds paint along the
// stroke's path and its old pixels everywhere else.
#include "tests/testkit/BrushTestSupport.hpp"

#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "tests/brush/BrushPixelsTestSupport.hpp"

#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pemlark::brush_test {
namespace {

// The display call in the frame loop writes 128 and 96 out as numbers, so a change of this size
// has to be made there as well.
constexpr Int2 LAYER_SIZE{128, 96};
constexpr Bgra8 OPAQUE_WHITE{255, 255, 255, 255};

// Distance from p to the segment ab.
float distanceToSegment(Float2 p, Float2 a, Float2 b) {
    const Float2 ab = b - a;
    // t is where p projects onto ab, clamped so that a point beyond an end is measured to that
    // end. For p = (0, 0) and the path used here the dot product is -16·94 - 20·56 = -2624, so t
    // becomes 0 and the distance is hypot(16, 20), about 25.6. The ends must differ, or this
    // divides zero by zero.
    const float t = std::clamp(((p - a).x * ab.x + (p - a).y * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.0f, 1.0f);
    const Float2 d = p - (a + ab * t);
    return std::hypot(d.x, d.y);
}

// One way of drawing the same path; the name only labels failures.
struct LayerStroke {
    const char* name;
    bool dual;
    float wetness;
};

TEST(BrushStrokeEndToEnd, PencilSamplesPaintThePixelLayerAlongTheirPathOnly) {
    // The path stays at least 16 pixels from the layer's edges, so there are unpainted pixels on
    // both sides of it to check.
    const Float2 from{16, 20}, to{110, 76};
    for (const LayerStroke& c : {LayerStroke{"dry", false, 0}, LayerStroke{"dual", true, 0},
                                 LayerStroke{"wet", false, 0.3f}}) {
        SCOPED_TRACE(c.name);
        BrushFixture f;
        ProjectResources resources;
        PixelLayer layer(GUID("LAYER"));
        const TextureHandle layerTexture = f.surface(LAYER_SIZE);
        resources.addSharedOwner(SharedTexture{layerTexture, IntRect(0, 0, LAYER_SIZE.x, LAYER_SIZE.y)}, std::nullopt,
                                 layer.owner());
        // The surface is looked up through the layer rather than taken from layerTexture, so the
        // stroke is drawn on what the layer itself hands out.
        const std::optional<SharedTexture> shared = layer.getTexture(resources);
        ASSERT_TRUE(shared);
        const TextureHandle surface = shared->texture;
        // One known colour everywhere turns any paint into a plain difference from white, and
        // untouched pixels can be compared exactly.
        fillTexture(*f.texture(surface.id()), OPAQUE_WHITE);
        const TextureHandle screen = f.surface(LAYER_SIZE);

        BrushSettings settings = plainSettings();
        settings.wetness = c.wetness;
        BrushSettings secondary = plainSettings();
        secondary.shapeTexture = OTHER_SHAPE_ID;
        auto brush = c.dual ? f.brush(settings, secondary) : f.brush(settings);
        BrushStrokeSetup setup;
        setup.size = 8;

        const std::vector<PencilInput> inputs = straightLine(from, to, 120);
        brush->beginStroke(surface, setup);
        // Each event takes four samples, which works because 120 is a multiple of 4; with another
        // count the last event + 4 would run past the end of inputs.
        for (size_t i = 0; i < inputs.size(); i += 4) {
            const auto event = inputs.begin() + std::ptrdiff_t(i);
            (void)brush->addInputs(setOf(std::vector<PencilInput>(event, event + 4)));
            // The stamps are recorded ahead of the display, so the screen shows the marks of this
            // frame. The screen is cleared each time, so the final frame has to show the whole
            // stroke by itself.
            RenderQueue frame;
            brush->strokeRenderer().renderBrushStroke(frame);
            frame.push(BeginDisplaySegmentNode(
                std::make_shared<RenderTarget>(f.texture(screen.id()), gpu::LoadAction::clear)));
            // The first transform stretches the unit square to the layer's 128 by 96 pixels. The
            // last one takes pixels to clip space with y turned over: (0, 0) goes to (-1, 1), (64,
            // 48) to (0, 0) and (128, 96) to (1, -1).
            brush->strokeDisplay().renderBrushSurfaceForDisplay(frame, surface, AffineTransform(128, 0, 0, 96, 0, 0),
                                                AffineTransform::identity,
                                                AffineTransform(2.0f / 128, 0, 0, -2.0f / 96, -1, 1), 1,
                                                BlendMode::normal, TextureFilteringMode::linear);
            frame.push(EndDisplaySegmentNode());
            f.run(frame, screen);
        }
        RenderQueue end;
        // endStroke records nodes into the queue, so the layer may be read back only after the run
        // that follows.
        const Rect area = brush->endStroke(end);
        f.run(end, surface);

        const Pixels pixels(*f.texture(surface.id()));
        const Pixels shown(*f.texture(screen.id()));
        int64_t painted = 0;
        for (int64_t y = 0; y < LAYER_SIZE.y; ++y)
            for (int64_t x = 0; x < LAYER_SIZE.x; ++x) {
                SCOPED_TRACE(::testing::Message() << x << ", " << y);
                // Distances are taken from pixel centres: pixel (16, 20) counts as the point
                // (16.5, 20.5).
                const Float2 centre{float(x) + 0.5f, float(y) + 0.5f};
                const float distance = distanceToSegment(centre, from, to);
                const Bgra8 p = pixels.at(x, y);
                if (p != OPAQUE_WHITE) {
                    ++painted;
                    EXPECT_TRUE(area.contains(centre)) << "paint outside the area endStroke reports";
                }
                // A mark 8 wide has its corners 4·√2, about 5.66, from its centre, so 6 leaves a
                // little room. Between 1.5 and 6 a pixel may be partly covered, and its colour is
                // left unchecked.
                if (distance > 6) {
                    EXPECT_EQ(p, OPAQUE_WHITE) << "paint far from the path";
                } else if (distance < 1.5f) {
                    EXPECT_EQ(p[3], 255);
                    // White adds up to 765 over the three colour channels; the limit of 384 asks
                    // for a pixel darker than mid grey.
                    EXPECT_LT(int(p[0]) + p[1] + p[2], 3 * 128) << "no paint on the path";
                    // The last frame showed the stroke where the commit put it.
                    const Bgra8 q = shown.at(x, y);
                    EXPECT_LT(int(q[0]) + q[1] + q[2], 3 * 128) << "the screen misses the stroke";
                }
            }
        // The path is √(94² + 56²), about 109, long, so the band within 1.5 of it already holds
        // some 3·109 = 327 pixels.
        EXPECT_GT(painted, 100);
        for (const auto& context : brush->contexts().brushes()) EXPECT_FALSE(context->strokeTexture);
    }
}

}  // namespace
}  // namespace pemlark::brush_test
