// The perspective, warp and mesh effects drawn by the Renderer on the software GPU. With seeded
// random deformations, a deformation drawn inside the layer's own composite looks as it does
// through its pass in the effect chain, with and without the caller's overrides; and a
// perspective draws a random picture as ImageMagick's perspective distortion of it to the same
// corners does.
#include "engine/effects/DeformationPasses.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/testkit/PixelLayerStage.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::deformation_effects_gpu_test {
namespace {

using test::Bgra;
using test::largestDifference;

constexpr Int2 LAYER{40, 30};
constexpr Int2 FRAME{96, 80};
constexpr Float2 AT{16, 16};  // where the layer's origin lands in the frame
constexpr Float2 LAYER_SIZE{float(LAYER.x), float(LAYER.y)};

float uniform(std::mt19937& random, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

// BGRA bytes of opaque random pixels.
std::vector<std::byte> randomPicture(std::mt19937& random) {
    std::vector<std::byte> bytes;
    std::uniform_int_distribution<int> byte(0, 255);
    for (int64_t i = 0; i < LAYER.x * LAYER.y; ++i) {
        for (int c = 0; c < 3; ++c) bytes.push_back(std::byte(byte(random)));
        bytes.push_back(std::byte(255));
    }
    return bytes;
}

// Opaque BGRA bytes of gentle random waves: each channel changes by at most 1.7 levels a pixel.
std::vector<std::byte> smoothPicture(std::mt19937& random) {
    float phase[3], fx[3], fy[3];
    for (int c = 0; c < 3; ++c) {
        phase[c] = uniform(random, 0, 6.3f);
        fx[c] = uniform(random, -0.012f, 0.012f);
        fy[c] = uniform(random, -0.012f, 0.012f);
    }
    std::vector<std::byte> bytes;
    for (int64_t y = 0; y < LAYER.y; ++y)
        for (int64_t x = 0; x < LAYER.x; ++x) {
            for (int c = 0; c < 3; ++c)
                bytes.push_back(std::byte(std::lround(127.5f + 100 * std::sin(phase[c] + fx[c] * float(x) +
                                                                              fy[c] * float(y)))));
            bytes.push_back(std::byte(255));
        }
    return bytes;
}

// A pixel layer "P" over a texture of the picture, its origin at AT in a frame of FRAME pixels
// cleared to a colour, drawn at `scale` frame pixels a layer pixel.
struct GpuStage : test::PixelLayerStage {
    explicit GpuStage(const std::vector<std::byte>& picture, float scale = 1)
        : PixelLayerStage(picture, LAYER, FRAME, AT, scale) {}
};

// Random corners that make a usable quad.
PerspectiveTransformOffsets randomCorners(std::mt19937& random) {
    PerspectiveTransformOffsets corners;
    do {
        for (int i = 0; i < 4; ++i) corners[i] = {uniform(random, -0.25f, 0.25f), uniform(random, -0.25f, 0.25f)};
    } while (!corners.isValid());
    return corners;
}

// A deformation of a kind with random values, set straight into the render data.
using EffectMaker = std::function<void(test::RenderingScene&, BaseLayer&, std::mt19937&)>;

const std::pair<const char*, EffectMaker> DEFORMATIONS[] = {
    {"perspective",
     [](test::RenderingScene& s, BaseLayer& l, std::mt19937& r) {
         auto e = s.addEffect<PerspectiveEffect>(l, "e");
         const PerspectiveTransformOffsets corners = randomCorners(r);
         s.set->withRenderData<PerspectiveEffect::RenderData>(e->id(), [&](auto& d) { d.perspective = corners; });
     }},
    {"warp",
     [](test::RenderingScene& s, BaseLayer& l, std::mt19937& r) {
         auto e = s.addEffect<WarpEffect>(l, "e");
         WarpTransformOffsets grid = WarpTransformOffsets::identityGrid(4, 4);
         for (Float2& offset : grid.offsets) offset = {uniform(r, -0.2f, 0.2f), uniform(r, -0.2f, 0.2f)};
         s.set->withRenderData<WarpEffect::RenderData>(e->id(), [&](auto& d) { d.warp = grid; });
     }},
    {"mesh",
     [](test::RenderingScene& s, BaseLayer& l, std::mt19937& r) {
         // A 5 × 4 lattice over the layer, its points moved by up to 3 pixels.
         auto e = s.addEffect<MeshEffect>(l, "e");
         std::vector<Float2> points;
         for (int j = 0; j < 4; ++j)
             for (int i = 0; i < 5; ++i) points.push_back({float(LAYER.x) * float(i) / 4, float(LAYER.y) * float(j) / 3});
         std::vector<uint16_t> indices;
         for (uint16_t j = 0; j < 3; ++j)
             for (uint16_t i = 0; i < 4; ++i) {
                 const uint16_t k = uint16_t(i + 5 * j);
                 indices.insert(indices.end(), {k, uint16_t(k + 1), uint16_t(k + 5), uint16_t(k + 1), uint16_t(k + 6),
                                                uint16_t(k + 5)});
             }
         s.set->withRenderData<MeshEffect::RenderData>(e->id(), [&](auto& d) {
             buildMeshData(d.mesh, points, indices);
             for (size_t k = 0; k < d.mesh.vertices.size(); ++k) {
                 d.mesh.vertices[k].position[0] += uniform(r, -3, 3);
                 d.mesh.vertices[k].position[1] += uniform(r, -3, 3);
             }
             updateMeshContentBounds(d.mesh);
         });
     }},
};

// Whether each pixel of the frame lies two pixels or more inside what the layer covers in full.
std::vector<bool> inside(const std::vector<Bgra>& overClear) {
    std::vector<bool> out(overClear.size(), false);
    for (int64_t y = 2; y < FRAME.y - 2; ++y)
        for (int64_t x = 2; x < FRAME.x - 2; ++x) {
            bool full = true;
            for (int64_t dy = -2; dy <= 2; ++dy)
                for (int64_t dx = -2; dx <= 2; ++dx) full = full && overClear[size_t((y + dy) * FRAME.x + x + dx)][3] == 255;
            out[size_t(y * FRAME.x + x)] = full;
        }
    return out;
}

// The largest difference of any channel between the frames, over the pixels of `where` or
// over those outside it.
int64_t largestDifference(const std::vector<Bgra>& a, const std::vector<Bgra>& b, const std::vector<bool>& where,
                          bool in) {
    int64_t most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (where[i] == in)
            for (size_t c = 0; c < 4; ++c) most = std::max<int64_t>(most, std::abs(int(a[i][c]) - int(b[i][c])));
    return most;
}

TEST(DeformationEffectsOnTheGpu, ADeformationDrawnDirectlyLooksAsThroughItsPass) {
    // The pass feathers the deformed edges in its own target and resamples the layer once more
    // (the direct draw magnifies by the nearest texel, as the pixel layer does), so the two are
    // compared inside the edges, on a picture that changes by less than 2 levels a pixel, within
    // 4 levels: a corner misplaced by a fifth of the layer, or a lost override, differs by tens.
    const LayerRenderOverrideContext fade{0.4f, BlendMode::multiply};
    for (const auto& [name, make] : DEFORMATIONS) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(::testing::Message() << name << ", seed " << seed);
            std::mt19937 random(seed);
            const std::vector<std::byte> picture = smoothPicture(random);
            std::mt19937 params(seed * 7919);
            GpuStage direct(picture);
            make(direct.scene, *direct.layer, params);
            // The same deformation behind an effect that hands its input back: the chain draws it
            // by its pass.
            std::mt19937 sameParams(seed * 7919);
            GpuStage pass(picture);
            pass.scene.addEffect<test::ProbeEffect>(*pass.layer, "first");
            make(pass.scene, *pass.layer, sameParams);
            GpuStage plain(picture);
            direct.background = {0, 0, 0, 0};
            const std::vector<bool> interior = inside(direct.frame(nullptr));
            direct.background = pass.background;
            EXPECT_GT(std::count(interior.begin(), interior.end(), true), LAYER.x * LAYER.y / 3);
            for (const LayerRenderOverrideContext* overrides : {static_cast<const LayerRenderOverrideContext*>(nullptr), &fade}) {
                SCOPED_TRACE(overrides ? "faded" : "as it is");
                const std::vector<Bgra> a = direct.frame(overrides), b = pass.frame(overrides);
                EXPECT_LE(largestDifference(a, b, interior, true), 4);
                if (!overrides) {
                    EXPECT_GT(largestDifference(a, plain.frame(nullptr)), 30) << "the deformation shows";
                }
            }
            EXPECT_EQ(pass.scene.probes.front()->contexts.size(), 2u) << "the pass path was taken";
        }
    }
}

// A folder of its own under the system's temporary one, removed with everything in it.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-deformation-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// RGBA bytes of a picture ImageMagick wrote with "-depth 8 rgba:".
std::vector<uint8_t> readRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DeformationEffectsOnTheGpu, APerspectiveDrawsWhatImageMagicksDistortionDraws) {
    if (test::runShell("command -v convert >/dev/null") != 0)
        PEMLARK_MISSING() << "ImageMagick's convert is needed (scripts/install-deps)";
    const ScratchFolder dir;
    ASSERT_FALSE(dir.path.empty());
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const std::vector<std::byte> picture = randomPicture(random);
        // Between 1 and 2 frame pixels a layer pixel, the pixel layer filters linearly.
        constexpr float SCALE = 1.5f;
        GpuStage stage(picture, SCALE);
        stage.background = {0, 0, 0, 0};
        auto effect = stage.scene.addEffect<PerspectiveEffect>(*stage.layer, "e");
        const PerspectiveTransformOffsets corners = randomCorners(random);
        stage.scene.set->withRenderData<PerspectiveEffect::RenderData>(effect->id(),
                                                                      [&](auto& d) { d.perspective = corners; });
        const std::vector<Bgra> ours = stage.frame(nullptr);

        // The layer's corners to the moved ones, in frame pixels.
        std::ostringstream points;
        const Float2 unit[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            const Float2 from = unit[i] * LAYER_SIZE;
            const Float2 to = AT + (unit[i] + corners[i]) * LAYER_SIZE * SCALE;
            points << from.x << ',' << from.y << ' ' << to.x << ',' << to.y << ' ';
        }
        const auto source = dir.path / "source.pam", theirs = dir.path / "theirs.rgba";
        test::writeFramePam(source, picture, LAYER);
        const std::string command = "convert " + test::shellQuoted(source.string()) +
                                    " -virtual-pixel transparent -interpolate bilinear -filter point"
                                    " -define distort:viewport=" + std::to_string(FRAME.x) + "x" +
                                    std::to_string(FRAME.y) + "+0+0 -distort Perspective " +
                                    test::shellQuoted(points.str()) + " -depth 8 " +
                                    test::shellQuoted("rgba:" + theirs.string());
        std::string output;
        ASSERT_EQ(test::runShell(command, &output), 0) << output;
        const std::vector<uint8_t> expected = readRaw(theirs);
        ASSERT_EQ(expected.size(), size_t(FRAME.x * FRAME.y * 4));

        // Pixels three or more inside the quad's edges (where both draw in full, past our
        // feathered edges) match within two levels; outside the quad both leave the frame clear.
        const auto opaqueAround = [&](const auto& alphaAt, int64_t x, int64_t y) {
            for (int64_t dy = -3; dy <= 3; ++dy)
                for (int64_t dx = -3; dx <= 3; ++dx) {
                    const int64_t u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= FRAME.x || v >= FRAME.y || alphaAt(u, v) != 255) return false;
                }
            return true;
        };
        const auto theirAlpha = [&](int64_t x, int64_t y) { return expected[size_t(4 * (y * FRAME.x + x) + 3)]; };
        int64_t compared = 0, most = 0, clearBoth = 0;
        for (int64_t y = 0; y < FRAME.y; ++y)
            for (int64_t x = 0; x < FRAME.x; ++x) {
                const Bgra& p = ours[size_t(y * FRAME.x + x)];
                const uint8_t* q = &expected[size_t(4 * (y * FRAME.x + x))];
                if (p[3] == 0 && q[3] == 0) ++clearBoth;
                if (!opaqueAround(theirAlpha, x, y)) continue;
                ++compared;
                ASSERT_EQ(p[3], 255) << x << ", " << y;
                for (int c = 0; c < 3; ++c) most = std::max<int64_t>(most, std::abs(int(p[2 - c]) - int(q[c])));
            }
        const int64_t area = int64_t(float(LAYER.x * LAYER.y) * SCALE * SCALE);
        EXPECT_GT(compared, area / 3);
        EXPECT_LE(most, 2);
        EXPECT_GT(clearBoth, FRAME.x * FRAME.y - area * 3 / 2) << "only the quad is drawn";
    }
}

}  // namespace
}  // namespace pemlark::deformation_effects_gpu_test
