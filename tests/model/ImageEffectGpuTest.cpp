// The image effects drawn by the Renderer on the software GPU. On seeded random pixel layers, a
// colour effect drawn inside the layer's own composite looks as it does through its pass in the
// effect chain, with and without the caller's overrides; pixelate and halftone cells keep their
// layer-unit size at any rasterisation scale; neutral values change nothing; and a pixel layer
// with an effect that has no direct path is drawn with it.
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "tests/testkit/PixelLayerStage.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/RendererTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <span>
#include <vector>

namespace pemlark::image_effect_gpu_test {
namespace {

using test::Bgra;
using test::largestDifference;

constexpr Int2 LAYER{24, 16};
constexpr Int2 FRAME{32, 24};

// Premultiplied BGRA bytes of w × h random pixels: some clear, some opaque, the rest between.
std::vector<std::byte> randomPicture(std::mt19937& random, Int2 size) {
    std::vector<std::byte> bytes;
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
    for (int64_t i = 0; i < size.x * size.y; ++i) {
        const int k = kind(random);
        const int a = k == 0 ? 0 : k == 1 ? 255 : byte(random);
        for (int c = 0; c < 3; ++c) bytes.push_back(std::byte(a == 0 ? 0 : byte(random) * a / 255));
        bytes.push_back(std::byte(a));
    }
    return bytes;
}

// A pixel layer "P" over a texture of the picture at the frame's origin, in a frame of FRAME
// pixels cleared to a colour.
struct GpuStage : test::PixelLayerStage {
    explicit GpuStage(const std::vector<std::byte>& picture) : PixelLayerStage(picture, LAYER, FRAME) {}
};

// An effect of a kind with random parameters, set straight into the render data.
using EffectMaker = std::function<void(test::RenderingScene&, BaseLayer&, std::mt19937&)>;

float uniform(std::mt19937& random, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

const std::pair<const char*, EffectMaker> COLOUR_EFFECTS[] = {
    {"pixelate",
     [](test::RenderingScene& s, BaseLayer& l, std::mt19937& r) {
         auto e = s.addEffect<PixelateEffect>(l, "e");
         e->pivot = {uniform(r, 0, 1), uniform(r, 0, 1)};
         const int64_t cell = std::uniform_int_distribution<int64_t>(2, 9)(r);
         s.set->withRenderData<PixelateEffect::RenderData>(e->id(), [cell](auto& d) { d.cellSize = cell; });
     }},
    {"adjustments",
     [](test::RenderingScene& s, BaseLayer& l, std::mt19937& r) {
         auto e = s.addEffect<AdjustmentsEffect>(l, "e");
         const AdjustmentsEffect::RenderData d{uniform(r, 0, 1), uniform(r, -1, 1), uniform(r, -1, 1), uniform(r, -1, 1)};
         s.set->withRenderData<AdjustmentsEffect::RenderData>(e->id(), [d](auto& x) { x = d; });
     }},
    {"sharpness",
     [](test::RenderingScene& s, BaseLayer& l, std::mt19937& r) {
         auto e = s.addEffect<SharpnessEffect>(l, "e");
         const float v = uniform(r, 0.05f, 1.5f);
         s.set->withRenderData<SharpnessEffect::RenderData>(e->id(), [v](auto& d) { d.sharpness = v; });
     }},
    {"halftone",
     [](test::RenderingScene& s, BaseLayer& l, std::mt19937& r) {
         auto e = s.addEffect<HalftoneEffect>(l, "e");
         const HalftoneEffect::RenderData d{uniform(r, 2, 9), uniform(r, 0, 1.6f), uniform(r, -0.2f, 1.2f)};
         s.set->withRenderData<HalftoneEffect::RenderData>(e->id(), [d](auto& x) { x = d; });
     }},
};

TEST(ImageEffectsOnTheGpu, AColourEffectDrawnDirectlyLooksAsThroughItsPass) {
    const LayerRenderOverrideContext fade{0.3f, BlendMode::multiply};
    for (const auto& [name, make] : COLOUR_EFFECTS) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(::testing::Message() << name << ", seed " << seed);
            std::mt19937 random(seed);
            const std::vector<std::byte> picture = randomPicture(random, LAYER);
            std::mt19937 params(seed * 7919);
            GpuStage direct(picture);
            make(direct.scene, *direct.layer, params);
            // The same effect behind one that hands its input back: the chain draws it by its pass.
            std::mt19937 sameParams(seed * 7919);
            GpuStage pass(picture);
            pass.scene.addEffect<test::ProbeEffect>(*pass.layer, "first");
            make(pass.scene, *pass.layer, sameParams);
            GpuStage plain(picture);
            for (const LayerRenderOverrideContext* overrides : {static_cast<const LayerRenderOverrideContext*>(nullptr), &fade}) {
                SCOPED_TRACE(overrides ? "faded" : "as it is");
                const std::vector<Bgra> a = direct.frame(overrides);
                const std::vector<Bgra> b = pass.frame(overrides);
                EXPECT_LE(largestDifference(a, b), 1);
                EXPECT_GT(largestDifference(a, plain.frame(overrides)), 2) << "the effect shows";
            }
            EXPECT_EQ(pass.scene.probes.front()->contexts.size(), 2u) << "the pass path was taken";
        }
    }
}

TEST(ImageEffectsOnTheGpu, NeutralColourEffectsChangeNothing) {
    std::mt19937 random(11);
    const std::vector<std::byte> picture = randomPicture(random, LAYER);
    GpuStage plain(picture);
    const std::vector<Bgra> expected = plain.frame(nullptr);
    struct Case {
        const char* name;
        std::function<void(test::RenderingScene&, BaseLayer&)> add;
    };
    const Case cases[] = {
        {"hue 1 is hue 0",
         [](test::RenderingScene& s, BaseLayer& l) {
             auto e = s.addEffect<AdjustmentsEffect>(l, "e");
             s.set->withRenderData<AdjustmentsEffect::RenderData>(e->id(), [](auto& d) { d.hue = 1; });
         }},
        {"sharpness 0 through the composite",
         [](test::RenderingScene& s, BaseLayer& l) { s.addEffect<SharpnessEffect>(l, "e"); }},
        {"a halftone before its first update",
         [](test::RenderingScene& s, BaseLayer& l) { s.addEffect<HalftoneEffect>(l, "e"); }},
        {"cells of 1",
         [](test::RenderingScene& s, BaseLayer& l) {
             auto e = s.addEffect<PixelateEffect>(l, "e");
             s.set->withRenderData<PixelateEffect::RenderData>(e->id(), [](auto& d) { d.cellSize = 1; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuStage stage(picture);
        c.add(stage.scene, *stage.layer);
        // Drawn in the layer's composite (the no-op tests do not apply on that path).
        for (const GUID& id : *stage.layer->effects) {
            RenderQueue probe;
            const auto* effect = dynamic_cast<const RenderEffect*>(stage.scene.clip->layers[id].get());
            ASSERT_TRUE(effect->renderDirectly(*stage.layer, probe, stage.scene.context, nullptr));
        }
        EXPECT_LE(largestDifference(stage.frame(nullptr), expected), 1);
    }
}

TEST(ImageEffectsOnTheGpu, APixelLayerWithABlurIsDrawnBlurred) {
    // A single opaque column: blurred, it spreads past its bounds into the frame.
    std::vector<std::byte> picture(size_t(LAYER.x * LAYER.y * 4), std::byte(0));
    for (int64_t y = 0; y < LAYER.y; ++y)
        for (int c = 0; c < 4; ++c) picture[size_t((y * LAYER.x + 12) * 4 + c)] = std::byte(255);
    GpuStage stage(picture);
    stage.background = RGBAColor(0, 0, 0, 1);
    auto blur = stage.scene.addEffect<GaussianBlurEffect>(*stage.layer, "b");
    stage.scene.set->withRenderData<GaussianBlurEffect::RenderData>(blur->id(), [](auto& d) { d.radius = 6; });
    const std::vector<Bgra> pixels = stage.frame(nullptr);
    const Bgra centre = pixels[size_t(8 * FRAME.x + 12)];
    const Bgra beside = pixels[size_t(8 * FRAME.x + 14)];
    EXPECT_LT(centre[0], 200) << "the column is spread";
    EXPECT_GT(beside[0], 10) << "its neighbours are lit";
    EXPECT_GT(beside[0], pixels[size_t(8 * FRAME.x + 17)][0]) << "falling off with the distance";
}

// ---- cells at several rasterisation scales --------------------------------------------------

constexpr Int2 CELL_PICTURE{32, 32};

// Random opaque blocks of 2 × 2 layer units.
std::vector<RGBAColor> blockPicture(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<RGBAColor> blocks;
    for (int64_t i = 0; i < CELL_PICTURE.x * CELL_PICTURE.y / 4; ++i)
        blocks.push_back(RGBAColor(uniform(random, 0, 1), uniform(random, 0, 1), uniform(random, 0, 1), 1));
    return blocks;
}

// The effect's pass over the block picture rasterised at scale s; the output's pixels, one per
// output pixel (CELL_PICTURE × s).
std::vector<Bgra> passAtScale(const RenderEffect& effect, RenderDataSet& set, const std::vector<RGBAColor>& blocks,
                              float s) {
    test::RendererFixture f;
    const Int2 size{int64_t(float(CELL_PICTURE.x) * s), int64_t(float(CELL_PICTURE.y) * s)};
    std::vector<std::byte> bytes;
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) {
            const int64_t bx = int64_t((float(x) + 0.5f) / s) / 2, by = int64_t((float(y) + 0.5f) / s) / 2;
            const RGBAColor& c = blocks[size_t(by * (CELL_PICTURE.x / 2) + bx)];
            for (uint8_t v : {c.bI(), c.gI(), c.rI(), c.aI()}) bytes.push_back(std::byte(v));
        }
    auto input = f.texture(size);
    Texture::write(bytes, *input, std::nullopt, 0);
    const RenderTarget main = f.target(size);
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(main)));
    auto future = std::make_shared<SizedFutureTextureHandle>(size, TexturePixelFormat::bgra8);
    BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(future, gpu::LoadAction::clear), size,
                                  TexturePixelFormat::bgra8, future);
    begin.futureTargetNeedsInitialization = true;
    queue.push(std::move(begin));
    queue.push(CompositeBlitNode(AnyTextureHandle(input->handle()), IntRect(0, 0, size.x, size.y)));
    queue.push(EndDisplaySegmentNode());
    EffectRenderContext context;
    context.rasterizationScale = s;
    context.logicalInputSize = {float(size.x), float(size.y)};
    context.outputTargetSize = size;
    context.renderData = &set;
    const auto output = effect.render(future, queue, context);
    queue.push(CompositeBlitNode(AnyTextureHandle(output), IntRect(0, 0, size.x, size.y)));
    if (output != future) queue.push(ReleaseTempTargetNode(output));
    queue.push(ReleaseTempTargetNode(future));
    queue.push(EndDisplaySegmentNode());
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    f.renderer->waitForLastCommandBuffer();
    return test::bgraPixels(*main.texture);
}

TEST(ImageEffectsOnTheGpu, CellsKeepTheirLayerUnitSizeAtEveryScale) {
    const std::vector<RGBAColor> blocks = blockPicture(3);
    RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
    PixelateEffect pixelate(GUID("px"));
    set.withRenderData<PixelateEffect::RenderData>(pixelate.id(), [](auto& d) { d.cellSize = 4; });
    // Each output pixel takes the colour its layer point has at scale 1: the same cells.
    const std::vector<Bgra> unit = passAtScale(pixelate, set, blocks, 1);
    for (const float s : {0.5f, 2.0f}) {
        SCOPED_TRACE(s);
        const std::vector<Bgra> scaled = passAtScale(pixelate, set, blocks, s);
        const int64_t w = int64_t(float(CELL_PICTURE.x) * s);
        int64_t most = 0;
        for (int64_t y = 0; y < w; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int64_t ux = int64_t((float(x) + 0.5f) / s), uy = int64_t((float(y) + 0.5f) / s);
                const Bgra& a = scaled[size_t(y * w + x)];
                const Bgra& b = unit[size_t(uy * CELL_PICTURE.x + ux)];
                for (size_t c = 0; c < 4; ++c) most = std::max<int64_t>(most, std::abs(int(a[c]) - int(b[c])));
            }
        EXPECT_LE(most, 1);
    }

    // Halftone dots: the coverage of each cell, averaged over the cell, is the same at any scale.
    HalftoneEffect halftone(GUID("ht"));
    set.withRenderData<HalftoneEffect::RenderData>(halftone.id(), [](auto& d) {
        d.cellSize = 8;
        d.bleed = 0.3f;
    });
    const auto cellCoverage = [&](float s) {
        const std::vector<Bgra> pixels = passAtScale(halftone, set, blocks, s);
        const int64_t w = int64_t(float(CELL_PICTURE.x) * s);
        std::vector<double> sums(16, 0);
        for (int64_t y = 0; y < w; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int64_t cell = int64_t(float(y) / s / 8) * 4 + int64_t(float(x) / s / 8);
                sums[size_t(cell)] += double(pixels[size_t(y * w + x)][3]) / 255 / double(s * s) / 64;
            }
        return sums;
    };
    const std::vector<double> unitCells = cellCoverage(1);
    for (const float s : {0.5f, 2.0f}) {
        SCOPED_TRACE(s);
        const std::vector<double> scaledCells = cellCoverage(s);
        for (size_t i = 0; i < unitCells.size(); ++i) EXPECT_NEAR(scaledCells[i], unitCells[i], 0.08) << i;
    }
}

}  // namespace
}  // namespace pemlark::image_effect_gpu_test
