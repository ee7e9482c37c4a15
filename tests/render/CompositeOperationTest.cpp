// The composite operation: its pipeline keys, feather widths and distortion data, and composites
// drawn through the Renderer on the software GPU (blend modes against pixman, feathering,
// homographies, depth-ordered and damaged warps, clips and masks, two target formats in one run).
#include "tests/render/CompositeTestSupport.hpp"
#include "tests/render/RandomPixels.hpp"

#include "engine/foundation/Rect.hpp"
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/WarpTransformOffsets.hpp"
#include "platform/gpu/Half.hpp"
#include "platform/gpu/Library.hpp"

#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

namespace pemlark::composite_operation_test {

using test::Bgra;
using test::CompositeFixture;
using test::fullComposite;
using test::UNIT_TO_TARGET;
using Key = CompositeOperation::CompositeFunctionConstants;

using test::CLEAR;
using test::GREEN;
using test::RED;
using test::WHITE;

// A node for tests that compute keys and uniforms without drawing: its handle is made from a bare
// GUID, with no texture created for it.
CompositeNode nodeWithoutGeometry() { return CompositeNode(test::unitQuad(), UNIT_TO_TARGET, TextureHandle(GUID(), {4, 4}, TexturePixelFormat::bgra8)); }

// A point goes to (c·x − s·y, s·x + c·y). The scale is folded into both factors, so an angle of 0
// and a scale of 1 give the identity.
AffineTransform rotation(float angle, float scale) {
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    return {c, -s, s, c, 0, 0};
}

// ---- keys, feathers and distortion data ---------------------------------------------------

TEST(CompositeOperation, KeyFollowsTheNodesFeatures) {
    // Each case edits a plain node and a default key side by side, so a key field that changes
    // without being listed in expected fails the comparison.
    struct Case {
        const char* label;
        std::function<void(CompositeNode&)> change;
        std::function<void(Key&)> expected;
    };
    // A 3 × 5 grid is not the 4 × 4 patch the operation warps with, so its case below expects the
    // plain key, with distort left off.
    WarpTransformOffsets damaged = WarpTransformOffsets::identityGrid(3, 5);
    const Case cases[] = {
        {"plain", [](CompositeNode&) {}, [](Key&) {}},
        {"blend and grain modes",
         [](CompositeNode& n) {
             n.blendMode = BlendMode::overlay;
             n.grainTexture = TextureHandle(GUID(), {2, 2}, TexturePixelFormat::bgra8);
             n.grainBlendMode = BlendMode::multiply;
         },
         [](Key& k) {
             k.blendMode = BlendMode::overlay;
             k.grainBlend = true;
             k.grainBlendMode = BlendMode::multiply;
         }},
        {"clip, mask, tint",
         [](CompositeNode& n) {
             n.clipArea = Rect{0, 0, 1, 1};
             n.maskTexture = AnyTextureHandle(std::make_shared<UnsizedFutureTextureHandle>());
             n.tint = RGBColor(1, 0, 0);
         },
         [](Key& k) { k.clipped = k.masked = k.tinted = true; }},
        {"high-quality downscaling is never a constant", [](CompositeNode& n) { n.highQualityDownscaling = true; },
         [](Key&) {}},
        {"perspective", [](CompositeNode& n) { n.distortOffsets = PerspectiveTransformOffsets{}; },
         [](Key& k) { k.distort = true; }},
        {"warp patch", [](CompositeNode& n) { n.warpOffsets = WarpTransformOffsets::identityGrid(4, 4); },
         [](Key& k) { k.distort = true; }},
        {"damaged warp", [&](CompositeNode& n) { n.warpOffsets = damaged; }, [](Key&) {}},
        {"flags", [](CompositeNode& n) {
             n.alphaLock = n.linearBlend = n.selectionIdRendering = n.dualBrushComposite = n.renderWarpGrid = true;
             n.aaMode = AAMode::quadEdgeAA;
             n.uvRemapping = AffineTransform{};
             n.effects = CompositeEffectProps{};
         },
         [](Key& k) {
             k.alphaLock = k.linearBlend = k.selectionIdRendering = k.dualBrushComposite = k.renderWarpGrid = true;
             k.aaMode = 1;
             k.uvRemapping = k.effects = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CompositeNode node = nodeWithoutGeometry();
        c.change(node);
        Key expected;
        expected.samples = 4;
        c.expected(expected);
        EXPECT_EQ(CompositeOperation::functionConstants(node, 4), expected);
        // Keys that compare equal must hash alike, or a hashed lookup would miss an entry that is
        // there.
        EXPECT_EQ(CompositeOperation::functionConstants(node, 4).hash(), expected.hash());
    }
    Key a, b;
    b.samples = 2;
    EXPECT_NE(a, b) << "the sample count is part of the key";
    // Function constant 0 carries the blend mode's raw number, 202 for invertedNormal, the same
    // index that the composite blend functions are looked up by. Constants 14 and 15 read false
    // for a key that sets nothing but its mode.
    const gpu::FunctionConstantValues values = Key{BlendMode::invertedNormal}.values();
    EXPECT_EQ(values.intValue(0), 202);
    EXPECT_EQ(values.boolValue(14), false);
    EXPECT_EQ(values.boolValue(15), false);
}

TEST(CompositeOperation, FeatherWidths) {
    struct Case {
        const char* label;
        AffineTransform mvp;
        std::optional<float> forced;
        Float2 expected;
    };
    // The expected widths come from a feather of 80 × sin(2 × angle) pixels, held to at most 2 and
    // divided by half the scaled size. A turn of 0.01 gives 80 × sin(0.02) = 1.6 pixels, so 1.6 /
    // 50 = 0.032 across and 1.6 / 25 = 0.064 down. At 45° the limit of 2 applies, and with the
    // scale of 0.5 the widths are 0.08 and 0.16.
    const float pi = std::numbers::pi_v<float>;
    // A 100 × 50 target; at 45° the feather is two pixels: e / (0.5 · s · size).
    const Case cases[] = {
        {"identity", AffineTransform{}, std::nullopt, {0, 0}},
        {"axis-aligned scale", AffineTransform{0.5f, 0, 0, -2, 0.1f, 0.3f}, std::nullopt, {0, 0}},
        {"quarter turn", rotation(pi / 2, 0.5f), std::nullopt, {0, 0}},
        {"45 degrees", rotation(pi / 4, 0.5f), std::nullopt, {2 / (0.5f * 0.5f * 100), 2 / (0.5f * 0.5f * 50)}},
        {"slight turn", rotation(0.01f, 1), std::nullopt,
         {80 * std::sin(0.02f) / 50, 80 * std::sin(0.02f) / 25}},
        {"forced weight clamps at two pixels", AffineTransform{}, 0.4f, {2 / 50.0f, 2 / 25.0f}},
        {"zero scale", AffineTransform{0, 0, 0, 1, 0, 0}, std::nullopt, {0, 0}},
        {"zero scale, forced", AffineTransform{1, 0, 0, 0, 0, 0}, 0.4f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One zero scale switches the feather off on both axes, even with a forced weight;
        // dividing by that scale would give no finite width.
        const Float2 f = CompositeOperation::calculateAAFeatherWidth(c.mvp, Int2{100, 50}, c.forced);
        EXPECT_NEAR(f.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(f.y, c.expected.y, 1e-5f);
    }
}

TEST(CompositeOperation, DistortionUniformsCarryTheHomographyAndTheWarpGrid) {
    CompositeNode perspective = nodeWithoutGeometry();
    perspective.distortOffsets = PerspectiveTransformOffsets{{0.1f, 0}, {0, 0.2f}, {0, 0}, {-0.1f, -0.1f}};
    const auto p = CompositeOperation::distortWarpUniforms(perspective);
    const Float3x3 h = perspective.distortOffsets->homography();
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(p.distortMat.columns[c].x, h.columns[c].x);
        EXPECT_FLOAT_EQ(p.distortMat.columns[c].y, h.columns[c].y);
        EXPECT_FLOAT_EQ(p.distortMat.columns[c].z, h.columns[c].z);
    }
    // A node with perspective alone leaves the warp offsets at zero, so they add nothing to what
    // the homography does.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p.warpXOffsets.columns[k].x, 0);
        EXPECT_EQ(p.warpYOffsets.columns[k].w, 0);
    }

    CompositeNode warped = nodeWithoutGeometry();
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    // Point (2, 1) sits at 2 + 1 × 4 = 6 in the row-major depth list. In the uniforms the grid
    // column picks the matrix column and the row picks the component, so the same point is
    // columns[2].y.
    w.at(2, 1) = {0.25f, -0.5f};
    w.zOffsets[size_t(2 + 1 * 4)] = 0.75f;
    warped.warpOffsets = w;
    const auto u = CompositeOperation::distortWarpUniforms(warped);
    // Without perspective offsets the matrix must be the identity and not zeros, which would
    // collapse the geometry into one point.
    EXPECT_EQ(u.distortMat.columns[0].x, 1);
    EXPECT_EQ(u.distortMat.columns[2].z, 1);
    EXPECT_EQ(u.distortMat.columns[1].x, 0);
    // Point (column 2, row 1): column 2, component 1.
    EXPECT_EQ(u.warpXOffsets.columns[2].y, 0.25f);
    EXPECT_EQ(u.warpYOffsets.columns[2].y, -0.5f);
    EXPECT_EQ(u.warpZOffsets.columns[2].y, 0.75f);
    EXPECT_EQ(u.warpXOffsets.columns[1].z, 0);
    // One depth offset other than 0 is enough to ask for the depth order; resetting the depths
    // further down takes it away again.
    EXPECT_TRUE(CompositeOperation::isDepthOrdered(warped));
    warped.renderWarpGrid = true;
    EXPECT_FALSE(CompositeOperation::isDepthOrdered(warped)) << "showing the grid turns the depth order off";
    warped.renderWarpGrid = false;
    warped.warpOffsets->resetZOffsets();
    EXPECT_FALSE(CompositeOperation::isDepthOrdered(warped));
}

// Damaged documents: grids of other sizes, or offsets missing, never reach the uniforms.
TEST(CompositeOperation, WarpsThatAreNotAPatchAreIgnored) {
    struct Case {
        const char* label;
        WarpTransformOffsets warp;
    };
    WarpTransformOffsets shortOffsets = WarpTransformOffsets::identityGrid(4, 4);
    // Cuts the list from 16 offsets to 10, so reading a full 4 × 4 patch would run past its end.
    shortOffsets.offsets.resize(10, {1, 1});
    // 8 × 2 also makes 16 offsets, so counting entries is not enough to accept a patch; the sides
    // have to be checked as well. The offsets of 3 would show in the uniforms if they slipped
    // through.
    WarpTransformOffsets wide = WarpTransformOffsets::identityGrid(8, 2);
    for (auto& o : wide.offsets) o = {3, 3};
    // The depths are not zero, so this grid would ask for the depth order if its size did not rule
    // it out.
    WarpTransformOffsets big = WarpTransformOffsets::identityGrid(5, 5);
    for (float& z : big.zOffsets) z = 1;
    const Case cases[] = {{"10 of 16 offsets", shortOffsets}, {"8 x 2", wide}, {"5 x 5 with depth", big},
                          {"empty", WarpTransformOffsets{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CompositeNode node = nodeWithoutGeometry();
        node.warpOffsets = c.warp;
        // The usable warp, the key, the depth order and the uniforms must agree that there is no
        // warp. A key asking for distortion while the uniforms held no offsets would pick a
        // pipeline that does not fit the data.
        EXPECT_EQ(CompositeOperation::usableWarp(node), nullptr);
        EXPECT_FALSE(CompositeOperation::functionConstants(node, 1).distort);
        EXPECT_FALSE(CompositeOperation::isDepthOrdered(node));
        const auto u = CompositeOperation::distortWarpUniforms(node);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(u.warpXOffsets.columns[k].x, 0);
    }

    // A patch whose depth list is short: the missing depths read as 0.
    CompositeNode node = nodeWithoutGeometry();
    // Two depths for sixteen points: they belong to points (0, 0) and (1, 0). The patch stays
    // usable because its offsets are complete, and writeDepthOrderedIndices has to cope with the
    // short list too.
    WarpTransformOffsets shortDepths = WarpTransformOffsets::identityGrid(4, 4);
    shortDepths.zOffsets = {0.5f, 0.25f};
    node.warpOffsets = shortDepths;
    ASSERT_TRUE(CompositeOperation::isDepthOrdered(node));
    const auto u = CompositeOperation::distortWarpUniforms(node);
    EXPECT_EQ(u.warpZOffsets.columns[1].x, 0.25f);
    EXPECT_EQ(u.warpZOffsets.columns[2].x, 0);
    EXPECT_EQ(u.warpZOffsets.columns[3].w, 0);
    std::vector<uint16_t> indices(CompositeOperation::WARP_INDEX_COUNT);
    CompositeOperation::writeDepthOrderedIndices(*node.warpOffsets, indices);
    // The grid has 101 × 101 = 10,201 vertices, and each must appear in some triangle. The highest
    // index, 10,200, fits in 16 bits.
    EXPECT_EQ(std::set<uint16_t>(indices.begin(), indices.end()).size(), 10'201u);
}

// The depth order lists every quad of the grid once, deepest cells first (the order of equal
// depths is free).
TEST(CompositeOperation, DepthOrderedIndicesDrawEveryQuadOnceBackToFront) {
    struct Case {
        const char* label;
        std::function<float(int x, int y)> z;
        std::function<bool(int row, int column)> deepest, nearest;  // of the first and last cells drawn
    };
    // Larger z is deeper. In the last case the pull of −1 at point (3, 3) is strongest in cell
    // (19, 19) and fades to nothing towards row 0 and column 0. Cells can tie there, so the first
    // one drawn may lie on either edge.
    const Case cases[] = {
        {"deeper to the right", [](int x, int) { return float(x) / 3; }, [](int, int c) { return c == 19; },
         [](int, int c) { return c == 0; }},
        {"deeper downwards", [](int, int y) { return float(y) / 3; }, [](int r, int) { return r == 19; },
         [](int r, int) { return r == 0; }},
        {"one near corner", [](int x, int y) { return x == 3 && y == 3 ? -1.0f : 0.0f; },
         [](int r, int c) { return r == 0 || c == 0; }, [](int r, int c) { return r == 19 && c == 19; }},
    };
    std::vector<uint16_t> indices(CompositeOperation::WARP_INDEX_COUNT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) w.zOffsets[size_t(x + 4 * y)] = c.z(x, y);
        CompositeOperation::writeDepthOrderedIndices(w, indices);
        std::set<uint16_t> quads;
        // Six indices make one quad of two triangles, (o, o + 1, o + 101) and (o + 101, o + 1, o +
        // 102). A row has 101 vertices, so adding 101 steps to the same column of the next row.
        for (size_t i = 0; i < indices.size(); i += 6) {
            const uint16_t o = indices[i];
            ASSERT_EQ(indices[i + 1], o + 1);
            ASSERT_EQ(indices[i + 2], o + 101);
            ASSERT_EQ(indices[i + 3], o + 101);
            ASSERT_EQ(indices[i + 4], o + 1);
            ASSERT_EQ(indices[i + 5], o + 102);
            // The vertex in column 100 has no neighbour to its right: o + 1 would be the first
            // vertex of the next row, and the quad would stretch across the whole grid.
            ASSERT_LT(o % 101, 100) << "a quad never starts on the last column";
            ASSERT_LT(o / 101, 100);
            quads.insert(o);
        }
        // The two limits above leave 100 × 100 possible starts, so 10,000 different ones are the
        // whole grid.
        EXPECT_EQ(quads.size(), 10'000u);
        // Each cell's 25 quads are drawn together.
        const auto row = [](uint16_t o) { return int(o / 101 / 5); };
        // A cell is 5 × 5 quads. For o = 1237 the vertex row is 12 and the vertex column 25, which
        // is cell row 2, cell column 5.
        const auto column = [](uint16_t o) { return int(o % 101 / 5); };
        // 25 quads of 6 indices give each of the 20 × 20 cells a run of 150 indices. The check
        // fixes which cell a run belongs to, but not the order of the quads inside it.
        for (size_t cell = 0; cell < 400; ++cell) {
            const uint16_t first = indices[cell * 150];
            for (size_t q = 1; q < 25; ++q) {
                const uint16_t o = indices[cell * 150 + q * 6];
                ASSERT_TRUE(row(o) == row(first) && column(o) == column(first)) << "cell " << cell;
            }
        }
        EXPECT_TRUE(c.deepest(row(indices.front()), column(indices.front())));
        const uint16_t last = indices[indices.size() - 6];
        EXPECT_TRUE(c.nearest(row(last), column(last)));
    }
}

// ---- through the Renderer -----------------------------------------------------------------

using test::randomPremultiplied;

// The vector is read row by row. The low byte of an a8r8g8b8 pixel is blue, which comes first in
// Bgra: 0x80402010 becomes {0x10, 0x20, 0x40, 0x80}.
std::shared_ptr<Texture> textureOf(CompositeFixture& f, Int2 size, const std::vector<uint32_t>& argb) {
    return f.bgraTexture(size, [&](int64_t x, int64_t y) {
        const uint32_t p = argb[size_t(y * size.x + x)];
        return Bgra{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    });
}

// The whole operation (pipeline, sampler, uniforms, draw) blends as pixman's operators do.
TEST(CompositeOperationRender, BlendModesMatchPixman) {
    struct Case {
        BlendMode mode;
        pixman_op_t op;
    };
    const Case cases[] = {
        {BlendMode::normal, PIXMAN_OP_OVER},         {BlendMode::multiply, PIXMAN_OP_MULTIPLY},
        {BlendMode::screen, PIXMAN_OP_SCREEN},       {BlendMode::overlay, PIXMAN_OP_OVERLAY},
        {BlendMode::darken, PIXMAN_OP_DARKEN},       {BlendMode::lighten, PIXMAN_OP_LIGHTEN},
        {BlendMode::colorDodge, PIXMAN_OP_COLOR_DODGE}, {BlendMode::colorBurn, PIXMAN_OP_COLOR_BURN},
        {BlendMode::hardLight, PIXMAN_OP_HARD_LIGHT}, {BlendMode::softLight, PIXMAN_OP_SOFT_LIGHT},
        {BlendMode::difference, PIXMAN_OP_DIFFERENCE}, {BlendMode::exclusion, PIXMAN_OP_EXCLUSION},
        {BlendMode::hue, PIXMAN_OP_HSL_HUE},         {BlendMode::saturation, PIXMAN_OP_HSL_SATURATION},
        {BlendMode::color, PIXMAN_OP_HSL_COLOR},     {BlendMode::luminosity, PIXMAN_OP_HSL_LUMINOSITY},
    };
    CompositeFixture f;
    constexpr Int2 SIZE{16, 16};
    std::mt19937 random(21);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const std::vector<uint32_t> src = randomPremultiplied(random, 256), dst = randomPremultiplied(random, 256);
        std::vector<uint32_t> expected = dst;
        std::vector<uint32_t> source = src;
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIZE.x, SIZE.y, source.data(), SIZE.x * 4);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIZE.x, SIZE.y, expected.data(), SIZE.x * 4);
        pixman_image_composite32(c.op, s, nullptr, d, 0, 0, 0, 0, 0, 0, SIZE.x, SIZE.y);
        pixman_image_unref(s);
        pixman_image_unref(d);

        // The load action keeps dst in the target; after a clear there would be nothing of it left
        // to blend with.
        const RenderTarget target(textureOf(f, SIZE, dst), gpu::LoadAction::load);
        CompositeNode node = fullComposite(*textureOf(f, SIZE, src));
        node.blendMode = c.mode;
        // Source and target have the same size, and nearest filtering ties each pixel to one
        // source texel. Interpolation could mix neighbours, which pixman's unscaled composite does
        // not do.
        node.textureFiltering = TextureFilteringMode::nearest;
        f.render(target, {node});
        const auto pixels = test::bgraPixels(*target.texture);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t e = expected[i];
            // The channels are put in the order B, G, R, A, to match the pixels read back from the
            // bgra8 target.
            const int want[4] = {int(e & 255), int((e >> 8) & 255), int((e >> 16) & 255), int(e >> 24)};
            for (size_t ch = 0; ch < 4; ++ch)
                ASSERT_NEAR(int(pixels[i][ch]), want[ch], 2) << "pixel " << i << " channel " << ch;
        }
    }
}

// A normal composite at an opacity has the bits of pixman's OVER through a solid mask of that
// opacity in 8 bits, over whole spans and their ends (a width that is no multiple of a vector).
TEST(CompositeOperationRender, NormalAtOpacityHasTheBitsOfPixmanOverThroughASolidMask) {
    CompositeFixture f;
    constexpr Int2 SIZE{45, 7};
    std::mt19937 random(8);
    for (const float opacity : {1.0f, 0.7f, 0.25f, 0.0f}) {
        SCOPED_TRACE(opacity);
        const std::vector<uint32_t> src = randomPremultiplied(random, SIZE.x * SIZE.y);
        const std::vector<uint32_t> dst = randomPremultiplied(random, SIZE.x * SIZE.y);
        std::vector<uint32_t> expected = dst, source = src;
        const auto m = uint16_t(std::lround(opacity * 255) * 257);
        // pixman's colours have 16 bits a channel, and multiplying by 257 repeats the byte: an
        // opacity of 0.25 gives 63.75, rounded to 64 = 0x40, and 64 × 257 = 0x4040. An opacity of
        // 1 gives 0xffff.
        const pixman_color_t solid{0, 0, 0, m};
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIZE.x, SIZE.y, source.data(), SIZE.x * 4);
        pixman_image_t* mask = pixman_image_create_solid_fill(&solid);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIZE.x, SIZE.y, expected.data(), SIZE.x * 4);
        // The mask's alpha scales the source before OVER, as the node's opacity does. At opacity 0
        // the destination must come back bit for bit.
        pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, SIZE.x, SIZE.y);
        pixman_image_unref(s);
        pixman_image_unref(mask);
        pixman_image_unref(d);

        const RenderTarget target(textureOf(f, SIZE, dst), gpu::LoadAction::load);
        CompositeNode node = fullComposite(*textureOf(f, SIZE, src));
        node.opacity = opacity;
        node.textureFiltering = TextureFilteringMode::nearest;
        f.render(target, {node});
        const auto pixels = test::bgraPixels(*target.texture);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t e = expected[i];
            const std::array<uint8_t, 4> want{uint8_t(e), uint8_t(e >> 8), uint8_t(e >> 16), uint8_t(e >> 24)};
            // There is no tolerance here, unlike in the blend mode test above, which allows 2: one
            // unit of rounding difference fails.
            ASSERT_EQ(pixels[i], want) << "pixel " << i;
        }
    }
}

// Alphas from 9 to 246 count as soft. The margin at both ends keeps out a pixel that is empty or
// full but for rounding.
int64_t partialAlphaCount(const std::vector<std::array<uint8_t, 4>>& pixels) {
    return std::count_if(pixels.begin(), pixels.end(), [](const auto& p) { return p[3] > 8 && p[3] < 247; });
}

// A rotated quad gets soft edges with quad-edge anti-aliasing and hard ones without.
TEST(CompositeOperationRender, RotatedQuadsAreFeatheredOnlyWithEdgeAntiAliasing) {
    CompositeFixture f;
    const auto white = f.solid({8, 8}, WHITE);
    // The factors of the transform below apply from right to left: centre the unit quad on the
    // origin, turn and scale it, then flip y. A side of 0.9 in a target 2 units wide is 0.45 × 48
    // = 21.6 pixels.
    const float pi = std::numbers::pi_v<float>;
    // The unit quad centred, turned 45°, half the target wide.
    const AffineTransform mvp = AffineTransform{1, 0, 0, -1, 0, 0} * rotation(pi / 4, 0.9f) *
                                AffineTransform{1, 0, 0, 1, -0.5f, -0.5f};
    for (const AAMode mode : {AAMode::none, AAMode::quadEdgeAA}) {
        SCOPED_TRACE(int(mode));
        const RenderTarget target(f.solid({48, 48}, CLEAR), gpu::LoadAction::load);
        CompositeNode node(test::unitQuad(), mvp, white->handle());
        node.aaMode = mode;
        f.render(target, {node});
        const auto pixels = test::bgraPixels(*target.texture);
        EXPECT_EQ(pixels[24 * 48 + 24], WHITE) << "the centre is covered";
        if (mode == AAMode::none)
            EXPECT_EQ(partialAlphaCount(pixels), 0);
        else
            EXPECT_GT(partialAlphaCount(pixels), 40) << "a feather of up to two pixels along all four edges";
    }
}

// A horizontal ramp texture: red = u. The composite places each texel where the homography
// takes its coordinates.
TEST(CompositeOperationRender, PerspectiveCompositesThroughTheHomography) {
    CompositeFixture f;
    constexpr int64_t N = 64;
    // Red is 256 times the u of the texel's centre: texel 19 holds 19 × 4 + 2 = 78, and 19.5 / 64
    // × 256 = 78. The red found in the target therefore tells which u was drawn there.
    const auto ramp = f.bgraTexture({N, N}, [](int64_t x, int64_t) { return Bgra{0, 0, uint8_t(x * 4 + 2), 255}; });
    const RenderTarget target(f.solid({N, N}, CLEAR), gpu::LoadAction::load);
    CompositeNode node = fullComposite(*ramp);
    node.distortOffsets = PerspectiveTransformOffsets{{0.1f, 0.05f}, {-0.2f, 0.1f}, {0.05f, -0.1f}, {-0.05f, -0.2f}};
    ASSERT_TRUE(node.distortOffsets->isValid());
    f.render(target, {node});
    const auto pixels = test::bgraPixels(*target.texture);
    const Float3x3 h = node.distortOffsets->homography();
    for (const Float2 uv : {Float2{0.3f, 0.3f}, Float2{0.7f, 0.4f}, Float2{0.5f, 0.8f}, Float2{0.2f, 0.6f}}) {
        SCOPED_TRACE(testing::Message() << uv.x << ", " << uv.y);
        // The homography predicts where a source coordinate lands, and the pixel there must carry
        // that coordinate's red. The tolerance of 12 is three texels of the ramp, which leaves
        // room for cutting the position to a whole pixel and for filtering.
        const Float2 p = perspectivePoint(h, uv.x, uv.y);
        const auto& pixel = pixels[size_t(int64_t(p.y * N) * N + int64_t(p.x * N))];
        EXPECT_EQ(pixel[3], 255);
        EXPECT_NEAR(pixel[2], uv.x * 256, 12);
    }
    // The offset (0.1, 0.05) moves this corner 6.4 pixels in and 3.2 pixels down, so the quad no
    // longer reaches pixel (0, 0).
    EXPECT_EQ(pixels[0][3], 0) << "the pulled-in corner leaves the target's corner empty";
}

// The fold of a warp whose columns fold back: x(u) = 3u(1 − u) covers x = 0.56 at u = 0.25 and
// at u = 0.75. The left half of the texture is red, the right half green; the depth offsets
// decide which half ends on top.
WarpTransformOffsets foldedPatch(int nearColumn) {
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    // These are the wanted x positions of the four control columns. Offsets are relative to the
    // even grid, so x / 3 is taken off below: column 3 gets 0 − 1 = −1. As cubic Bézier control
    // values, 0, 1, 1, 0 give the curve 3u(1 − u).
    const float folded[4] = {0, 1, 1, 0};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            w.at(x, y) = {folded[x] - float(x) / 3, 0};
            // A negative depth brings a column nearer. Column 0 lifts the half with u below 0.5,
            // the red one, and column 3 lifts the green one.
            if (x == nearColumn) w.zOffsets[size_t(x + 4 * y)] = -0.5f;
        }
    return w;
}

TEST(CompositeOperationRender, DepthOrderedWarpsPutTheNearFoldOnTop) {
    CompositeFixture f;
    constexpr int64_t N = 64;
    const auto halves = f.bgraTexture({N, N}, [](int64_t x, int64_t) { return x < N / 2 ? RED : GREEN; });
    struct Case {
        int nearColumn;
        Bgra onTop;
    };
    for (const Case& c : {Case{0, RED}, Case{3, GREEN}}) {
        SCOPED_TRACE(c.nearColumn);
        const RenderTarget target(f.solid({N, N}, CLEAR), gpu::LoadAction::load);
        CompositeNode node = fullComposite(*halves);
        node.textureFiltering = TextureFilteringMode::nearest;
        node.warpOffsets = foldedPatch(c.nearColumn);
        // If the patch did not count as depth-ordered, the fold on top would come from the plain
        // drawing order, and one of the two cases could pass by chance.
        ASSERT_TRUE(CompositeOperation::isDepthOrdered(node));
        // Filled in by the probe node, which stands after both composites in the list and so reads
        // the context while their index buffers are still listed as used.
        size_t usedBuffers = 0;
        // Two composites with equal depth offsets share one index buffer.
        f.render(target, {node, node, test::ProbeNode([&](RenderContext& context) {
                     usedBuffers = context.usedWarpMeshIndexBuffers.size();
                 })});
        EXPECT_EQ(usedBuffers, 1u);
        // Pixel 36 has its centre at 36.5 / 64 = 0.57 and pixel 58 at 58.5 / 64 = 0.91, both read
        // in row 32.
        const auto pixels = test::bgraPixels(*target.texture);
        // x = 0.56 lies on both folds; x = 0.9 on neither (the fold reaches 0.75 at most).
        EXPECT_EQ(pixels[size_t(32 * N + 36)], c.onTop);
        EXPECT_EQ(pixels[size_t(32 * N + 58)][3], 0);
    }
}

// A warp grid from a damaged document composites as if it had no warp.
TEST(CompositeOperationRender, DamagedWarpCompositesUnwarped) {
    CompositeFixture f;
    const auto halves = f.bgraTexture({16, 16}, [](int64_t x, int64_t) { return x < 8 ? RED : GREEN; });
    const RenderTarget plain(f.solid({16, 16}, CLEAR), gpu::LoadAction::load);
    const RenderTarget damaged(f.solid({16, 16}, CLEAR), gpu::LoadAction::load);
    CompositeNode node = fullComposite(*halves);
    // The plain image is drawn before the node gets its damaged warp, so the two renders differ in
    // the warp alone.
    f.render(plain, {node});
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(3, 3);
    // Half a unit is 8 of the 16 pixels, so a render that used these offsets could not match the
    // plain one.
    for (auto& o : w.offsets) o = {0.5f, 0.5f};
    for (float& z : w.zOffsets) z = 0.3f;
    node.warpOffsets = w;
    f.render(damaged, {node});
    EXPECT_EQ(test::bgraPixels(*damaged.texture), test::bgraPixels(*plain.texture));
}

TEST(CompositeOperationRender, ClipAreasAndMasksLimitTheComposite) {
    CompositeFixture f;
    constexpr int64_t N = 16;
    const auto white = f.solid({N, N}, WHITE);
    const auto leftHalf = f.bgraTexture({N, N}, [](int64_t x, int64_t) { return x < N / 2 ? WHITE : CLEAR; });
    struct Case {
        const char* label;
        std::function<void(CompositeNode&)> change;
        std::function<bool(int64_t x, int64_t y)> covered;
    };
    // Clip rectangles are x, y, width, height: {4, 2, 6, 8} covers columns 4 to 9 and rows 2 to 9.
    // In the second case the centre of pixel 7 maps to 7.5 × 0.5 = 3.75, inside the width of 4,
    // and that of pixel 8 to 4.25, outside.
    const Case cases[] = {
        {"clip area in target pixels", [](CompositeNode& n) { n.clipArea = Rect{4, 2, 6, 8}; },
         [](int64_t x, int64_t y) { return x >= 4 && x < 10 && y >= 2 && y < 10; }},
        {"clip area through the target-to-parent transform",
         [](CompositeNode& n) {
             n.clipArea = Rect{0, 0, 4, 4};
             n.targetToClipAreaParent = AffineTransform{0.5f, 0, 0, 0.5f, 0, 0};
         },
         [](int64_t x, int64_t y) { return x < 8 && y < 8; }},
        {"mask", [&](CompositeNode& n) { n.maskTexture = AnyTextureHandle(leftHalf->handle()); },
         [](int64_t x, int64_t) { return x < N / 2; }},
        {"inverted mask",
         [&](CompositeNode& n) {
             n.maskTexture = AnyTextureHandle(leftHalf->handle());
             n.invertMask = true;
         },
         [](int64_t x, int64_t) { return x >= N / 2; }},
        {"unresolved mask masks nothing",
         [](CompositeNode& n) { n.maskTexture = AnyTextureHandle(std::make_shared<UnsizedFutureTextureHandle>()); },
         [](int64_t, int64_t) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RenderTarget target(f.solid({N, N}, CLEAR), gpu::LoadAction::load);
        CompositeNode node = fullComposite(*white);
        node.textureFiltering = TextureFilteringMode::nearest;
        c.change(node);
        f.render(target, {node});
        const auto pixels = test::bgraPixels(*target.texture);
        for (int64_t y = 0; y < N; ++y)
            for (int64_t x = 0; x < N; ++x)
                ASSERT_EQ(pixels[size_t(y * N + x)], c.covered(x, y) ? WHITE : CLEAR) << x << ", " << y;
    }
}

// A mesh replaces the geometry; a mesh without vertices or indices falls back to it.
TEST(CompositeOperationRender, MeshesReplaceTheGeometryWhenTheyHaveTriangles) {
    CompositeFixture f;
    constexpr int64_t N = 8;
    const auto white = f.solid({N, N}, WHITE);
    auto leftHalf = std::make_shared<MeshData>();
    // A vertex is a position and a texture coordinate, equal here. The two triangles share the
    // edge between vertices 1 and 2 and cover x from 0 to 0.5, which is 4 of the 8 columns.
    leftHalf->vertices = {{{0, 0}, {0, 0}}, {{0.5f, 0}, {0.5f, 0}}, {{0, 1}, {0, 1}}, {{0.5f, 1}, {0.5f, 1}}};
    leftHalf->indices = {0, 1, 2, 2, 1, 3};
    auto noIndices = std::make_shared<MeshData>(*leftHalf);
    // The copy keeps its four vertices, so this case shows that vertices alone are not enough to
    // replace the geometry. leftHalf has its own list and keeps its indices.
    noIndices->indices.clear();
    struct Case {
        const char* label;
        std::shared_ptr<const MeshData> mesh;
        int64_t coveredColumns;
    };
    for (const Case& c : {Case{"mesh", leftHalf, N / 2}, Case{"mesh without indices", noIndices, N},
                          Case{"no mesh", nullptr, N}}) {
        SCOPED_TRACE(c.label);
        const RenderTarget target(f.solid({N, N}, CLEAR), gpu::LoadAction::load);
        CompositeNode node = fullComposite(*white);
        node.mesh = c.mesh;
        f.render(target, {node});
        const auto pixels = test::bgraPixels(*target.texture);
        for (int64_t x = 0; x < N; ++x) EXPECT_EQ(pixels[size_t(3 * N + x)], x < c.coveredColumns ? WHITE : CLEAR) << x;
    }
}

// releaseTextureAfterEncode drops one capture of the source at once.
TEST(CompositeOperationRender, ReleaseAfterEncodeDropsOneCapture) {
    CompositeFixture f;
    const auto source = f.solid({4, 4}, WHITE);
    // Takes a capture for the composite to give up; before is read afterwards, so it includes this
    // one.
    f.manager->capture(*source);
    const std::optional<uint32_t> before = f.manager->captureCount(source->id());
    ASSERT_TRUE(before.has_value());
    CompositeNode node = fullComposite(*source);
    node.releaseTextureAfterEncode = true;
    f.render(RenderTarget(f.solid({4, 4}, CLEAR), gpu::LoadAction::load), {node});
    EXPECT_EQ(f.manager->captureCount(source->id()), *before - 1);
}

// The effects uniforms carry the source's size: cells of 4 source pixels of an 8-pixel-wide
// source are half the 16-pixel target wide.
TEST(CompositeOperationRender, PixelateCellsAreMeasuredInSourcePixels) {
    CompositeFixture f;
    // Each column has a red of its own, from 0 to 224 in steps of 32, so equal pixels across a
    // cell show that one source column filled it.
    const auto columns = f.bgraTexture({8, 8}, [](int64_t x, int64_t) { return Bgra{0, 0, uint8_t(x * 32), 255}; });
    const RenderTarget target(f.solid({16, 16}, CLEAR), gpu::LoadAction::load);
    CompositeNode node = fullComposite(*columns);
    node.textureFiltering = TextureFilteringMode::nearest;
    node.effects = CompositeEffectProps{CompositePixelateProps{4, {0, 0}}, std::nullopt, std::nullopt, std::nullopt};
    f.render(target, {node});
    const auto pixels = test::bgraPixels(*target.texture);
    // Measured in target pixels, the cells would be 4 wide and pixel 4 would differ from pixel 0.
    // The check after the loop rules out a row of a single colour.
    for (int64_t x = 0; x < 16; ++x) EXPECT_EQ(pixels[size_t(5 * 16 + x)], pixels[size_t(5 * 16 + (x < 8 ? 0 : 8))]) << x;
    EXPECT_NE(pixels[5 * 16], pixels[5 * 16 + 8]);
}

// The pipeline cache holds no pixel format: the pipeline made for the bgra8 target serves the
// rgba16Float target drawn next in the same command buffer.
TEST(CompositeOperationRender, OneCompositeIntoBgra8AndRgba16FloatTargetsInOneRun) {
    CompositeFixture f;
    constexpr Int2 SIZE{8, 8};
    std::mt19937 random(3);
    const std::vector<uint32_t> src = randomPremultiplied(random, 64), dst = randomPremultiplied(random, 64);
    const RenderTarget bgra(textureOf(f, SIZE, dst), gpu::LoadAction::load);
    const auto half = f.texture(SIZE, TexturePixelFormat::rgba16);
    {
        // The half-float target starts from the same dst as the bgra8 one. The shifts 16, 8, 0, 24
        // take red, green, blue and alpha out of each pixel in the order rgba16 stores them.
        std::vector<uint16_t> halves;
        for (const uint32_t p : dst)
            for (const int shift : {16, 8, 0, 24}) halves.push_back(gpu::halfFromFloat(float((p >> shift) & 255) / 255.0f));
        Texture::write(std::as_bytes(std::span(halves)), *half, std::nullopt, 0);
    }
    CompositeNode node = fullComposite(*textureOf(f, SIZE, src));
    node.blendMode = BlendMode::overlay;
    node.opacity = 0.7f;
    node.textureFiltering = TextureFilteringMode::nearest;
    // The middle node switches targets between the two composites within one render call, so the
    // second draw meets the pipeline made for the first. Its load action keeps the half-float
    // destination just written.
    f.render(bgra, {node, SetRenderTargetNode(half->handle(), gpu::LoadAction::load, std::nullopt), node});

    const auto bytes = test::bgraPixels(*bgra.texture);
    // The bytes stay in a variable because h points into them. A pixel is four halves, so pixel i
    // starts at h[i * 4].
    const std::vector<std::byte> halfBytes = Texture::getPixelData(*half, std::nullopt, 0);
    const auto* h = reinterpret_cast<const uint16_t*>(halfBytes.data());
    for (size_t i = 0; i < 64; ++i) {
        // rgba16Float holds R, G, B, A; bgra8 holds B, G, R, A.
        const size_t bgraOf[4] = {2, 1, 0, 3};
        // The 8-bit target rounds to whole steps and the half-float one holds finer values, so the
        // two can differ by a fraction of a step once scaled by 255; 1.5 leaves room for that.
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(gpu::floatFromHalf(h[i * 4 + c]) * 255, float(bytes[i][bgraOf[c]]), 1.5f)
                << "pixel " << i << " channel " << c;
    }
}

}  // namespace pemlark::composite_operation_test
