// The composite shaders drawn on the software GPU: one unit quad covering an 8 × 8 target, with
// the composite's features switched on one at a time.
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/CompositeBlend.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace pemlark::gpu {
namespace {

using namespace shader;

// Side of the targets, sources and masks in texels. The tests lean on 8: the left half is x < 4,
// the clip rectangle ends at 4 and 8, and (0, 7) is a corner. With the quad filling the target,
// the centre of pixel x has u = (x + 0.5) / 8, the centre of source texel x, so source and target
// match one to one.
constexpr uint32_t SIZE = 8;
using Rgba = std::array<float, 4>;

// The unit square, uv equal to the position, as a strip.
const CompositeVertex QUAD[4] = {{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 1}, {0, 1}}, {{1, 1}, {1, 1}}};
// Maps the unit square onto the whole target: (0, 0) top left.
const float3x3 FULL_TARGET{{{2, 0, 0}, {0, -2, 0}, {-1, 1, 1}}};

// A pass drawing over what the target holds and keeping it.
RenderPassDescriptor keepingPass(const std::shared_ptr<Texture>& target) {
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // Load, not clear: the composite blends with what the target already holds, and pixels the
    // quad misses must keep their colour.
    pass.colorAttachments[0].loadAction = LoadAction::load;
    pass.colorAttachments[0].storeAction = StoreAction::store;
    return pass;
}

// Owns one device and makes textures, pipelines and command buffers from it, so each instance
// starts without state from another draw.
struct CompositeFixture {
    std::shared_ptr<Device> device = Device::create();
    // Declared after device because members initialise in declaration order and this initialiser
    // uses it.
    std::shared_ptr<SamplerState> nearest = device->makeSamplerState({});

    // Calls pixel(x, y) for each texel, with row 0 first, and uploads the result. Both usages are
    // set so the same helper serves for targets, sources and masks.
    std::shared_ptr<Texture> texture(PixelFormat format, const std::function<Rgba(uint32_t, uint32_t)>& pixel) {
        TextureDescriptor d = TextureDescriptor::texture2D(format, SIZE, SIZE, false);
        d.usage = TEXTURE_USAGE_RENDER_TARGET | TEXTURE_USAGE_SHADER_READ;
        auto t = device->makeTexture(d);
        // Four bytes a texel whatever the format argument says, so only four-channel 8-bit formats
        // fit this buffer.
        std::vector<uint8_t> bytes(SIZE * SIZE * 4);
        for (uint32_t y = 0; y < SIZE; ++y)
            for (uint32_t x = 0; x < SIZE; ++x) {
                const Rgba p = pixel(x, y);
                // Rounds to the nearest byte: 0.5 becomes 127.5 and is stored as 128. Components
                // must lie in 0 to 1, since the cast to a byte does not clamp.
                for (int c = 0; c < 4; ++c) bytes[(y * SIZE + x) * 4 + c] = uint8_t(std::lround(p[c] * 255));
            }
        t->replaceRegion(Region::make2D(0, 0, SIZE, SIZE), 0, bytes.data(), SIZE * 4);
        return t;
    }

    // Specialises both stages with the same constants, because some features act on the vertices
    // (distortion) and others on the fragments (clip, mask, tint). A new pipeline is built for
    // each draw.
    std::shared_ptr<RenderPipelineState> pipeline(const FunctionConstantValues& constants) {
        auto library = Library::defaultLibrary();
        auto vertex = library->makeFunction("composite_vertex", constants);
        auto fragment = library->makeFunction("composite_fragment", constants);
        EXPECT_TRUE(vertex.ok() && fragment.ok());
        RenderPipelineDescriptor d;
        d.vertexFunction = *vertex;
        d.fragmentFunction = *fragment;
        d.colorAttachments[0].pixelFormat = PixelFormat::rgba8Unorm;
        d.colorAttachments[0].blendingEnabled = true;
        auto state = device->makeRenderPipelineState(d);
        EXPECT_TRUE(state.ok());
        return *state;
    }

    // Draws the quad with the pipeline of `constants`; `bind` sets what the features need.
    void draw(const std::shared_ptr<Texture>& target, const FunctionConstantValues& constants,
              const std::shared_ptr<Texture>& source, const CompositeUniforms& uniforms,
              const std::function<void(RenderCommandEncoder&)>& bind = {}, const CompositeVertex* vertices = QUAD,
              uint32_t vertexCount = 4) {
        auto queue = device->makeCommandQueue();
        auto commandBuffer = queue->makeCommandBuffer();
        const RenderPassDescriptor pass = keepingPass(target);
        auto encoder = commandBuffer->makeRenderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline(constants));
        // Slots shared with the shaders. Vertex buffers: 0 vertices, 1 uniforms, 2 distortion.
        // Fragment buffers: 0 uniforms, 1 clip area, 2 mask, 3 tint. Fragment textures: 0 source,
        // 1 mask. The callbacks passed as bind must use the same numbers.
        encoder->setVertexBytes(vertices, sizeof(CompositeVertex) * vertexCount, 0);
        encoder->setVertexBytes(&uniforms, sizeof uniforms, 1);
        encoder->setFragmentBytes(&uniforms, sizeof uniforms, 0);
        encoder->setFragmentTexture(source, 0);
        encoder->setFragmentSamplerState(nearest, 0);
        // Runs after the common bindings and before the draw call, so a callback can add to them
        // or replace them. The default empty function is skipped.
        if (bind) bind(*encoder);
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, vertexCount);
        encoder->endEncoding();
        commandBuffer->commit();
        // The tests read the target on the CPU straight after draw returns, so the GPU work has to
        // be finished here.
        commandBuffer->waitUntilCompleted();
    }

    // Reads a single texel back and undoes the byte scaling of texture(). The target must have
    // four 8-bit channels.
    static Rgba pixel(const Texture& t, uint32_t x, uint32_t y) {
        uint8_t p[4];
        t.getBytes(p, 4, Region::make2D(x, y, 1, 1), 0);
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
};

void expectPixel(const Rgba& actual, const Rgba& expected, const char* where) {
    // The tolerance is one and a half byte steps, because values are rounded when stored and again
    // after blending. An expected 0.5 reads back as 128 / 255 = 0.502, well within it.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], 1.5f / 255) << where << " channel " << c;
}

const Rgba BLUE{0, 0, 1, 1};
const Rgba HALF_RED{0.5f, 0, 0, 0.5f};  // premultiplied

// Sets the blend mode alone; callers switch on further features on the returned copy before
// drawing.
FunctionConstantValues constantsFor(int32_t blendMode) {
    FunctionConstantValues c;
    c.setInt(COMPOSITE_BLEND_MODE, blendMode);
    return c;
}

TEST(CompositeShaders, OpacityOverTheTarget) {
    CompositeFixture f;
    auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return BLUE; });
    auto source = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return Rgba{1, 0, 0, 1}; });
    // The uniforms are the matrix, the feather width and the opacity. At opacity 0.25, mode 0
    // gives red 1 × 0.25, blue 1 × (1 - 0.25) = 0.75 and alpha 0.25 + 0.75 = 1.
    f.draw(target, constantsFor(0), source, {FULL_TARGET, {}, 0.25f});
    expectPixel(CompositeFixture::pixel(*target, 3, 3), {0.25f, 0, 0.75f, 1}, "centre");
    // The last row of the first column shows that the quad reaches the border of the target.
    expectPixel(CompositeFixture::pixel(*target, 0, 7), {0.25f, 0, 0.75f, 1}, "corner");
}

// The pipeline blends as the blend function does, for a few modes and alpha lock.
TEST(CompositeShaders, PipelineBlendsAsTheFormulas) {
    // Colours are premultiplied, so no channel may exceed alpha. At x = y = 7 the target holds 0.7
    // and 0.35 under alpha 0.8, and the source 0.42 and 0.49 under alpha 0.6.
    const auto dstPixel = [](uint32_t x, uint32_t y) { return Rgba{0.1f * x, 0.05f * y, 0.3f, 0.8f}; };
    const auto srcPixel = [](uint32_t x, uint32_t y) { return Rgba{0.4f, 0.06f * x, 0.07f * y, 0.6f}; };
    for (int32_t mode : {3, 12, 23, 1, 201}) {
        for (bool lock : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (lock ? " locked" : ""));
            // A new fixture and target for each combination, since a draw overwrites the backdrop
            // the next one would need.
            CompositeFixture f;
            auto target = f.texture(PixelFormat::rgba8Unorm, dstPixel);
            auto source = f.texture(PixelFormat::rgba8Unorm, srcPixel);
            FunctionConstantValues c = constantsFor(mode);
            c.setBool(COMPOSITE_ALPHA_LOCK, lock);
            f.draw(target, c, source, {FULL_TARGET, {}, 0.9f});
            // Steps of 3 visit 0, 3 and 6 on each axis, nine pixels with different colours for
            // each mode and lock setting.
            for (uint32_t y = 0; y < SIZE; y += 3) {
                for (uint32_t x = 0; x < SIZE; x += 3) {
                    // The texels as stored, in planes of one pixel.
                    const Rgba sq = CompositeFixture::pixel(*source, x, y);
                    // The draw has already replaced the target's texels, so the backdrop is
                    // computed again and rounded to bytes as texture() stored it: 0.15 becomes 38
                    // / 255 = 0.149.
                    Rgba d = dstPixel(x, y);
                    for (auto& v : d) v = std::round(v * 255) / 255;
                    float s[4] = {sq[0], sq[1], sq[2], sq[3]}, o[4] = {d[0], d[1], d[2], d[3]};
                    // Must equal the opacity given to draw above, as it plays the same part in the
                    // CPU formula.
                    const float k = 0.9f;
                    // Blends one pixel in place: o goes in as the backdrop and comes out as the
                    // result.
                    compositeBlendFunction(mode, lock)({&s[0], &s[1], &s[2], &s[3]}, &k, {&o[0], &o[1], &o[2], &o[3]},
                                                       {&o[0], &o[1], &o[2], &o[3]}, 1);
                    expectPixel(CompositeFixture::pixel(*target, x, y), {o[0], o[1], o[2], o[3]}, "pixel");
                }
            }
        }
    }
}

TEST(CompositeShaders, ClipAreaMaskAndTint) {
    CompositeFixture f;
    auto source = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return HALF_RED; });
    const CompositeUniforms uniforms{FULL_TARGET, {}, 1};

    {
        SCOPED_TRACE("clip area: the left half, in target pixels");
        // Over a transparent target, mode 0 leaves the source colour as it is, so covered pixels
        // equal HALF_RED and the rest stay zero.
        auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return Rgba{}; });
        FunctionConstantValues c = constantsFor(0);
        c.setBool(COMPOSITE_CLIPPED, true);
        // Covers x from 0 to 4 over the full height, so pixel 1 is inside and pixel 6 outside.
        const ClipAreaUniforms clip{{0, 0, 4, 8}, {}};
        f.draw(target, c, source, uniforms, [&](RenderCommandEncoder& e) { e.setFragmentBytes(&clip, sizeof clip, 1); });
        expectPixel(CompositeFixture::pixel(*target, 1, 2), HALF_RED, "inside");
        expectPixel(CompositeFixture::pixel(*target, 6, 2), {}, "outside");
    }
    for (float inverted : {0.0f, 1.0f}) {
        SCOPED_TRACE(inverted != 0 ? "inverted mask" : "mask");
        auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return Rgba{}; });
        // Coverage sits in alpha alone, 1 on the left and 0 on the right. The colour channels are
        // zero everywhere, so a shader reading one of them would find no difference between the
        // halves.
        auto mask = f.texture(PixelFormat::rgba8Unorm, [](uint32_t x, uint32_t) { return Rgba{0, 0, 0, x < 4 ? 1.0f : 0.0f}; });
        FunctionConstantValues c = constantsFor(0);
        c.setBool(COMPOSITE_MASKED, true);
        const MaskedCompositeUniforms m{inverted};
        f.draw(target, c, source, uniforms, [&](RenderCommandEncoder& e) {
            e.setFragmentBytes(&m, sizeof m, 2);
            e.setFragmentTexture(mask, 1);
        });
        // Inversion swaps the halves: the left is drawn with the plain mask, the right with the
        // inverted one.
        expectPixel(CompositeFixture::pixel(*target, 1, 1), inverted != 0 ? Rgba{} : HALF_RED, "left");
        expectPixel(CompositeFixture::pixel(*target, 6, 1), inverted != 0 ? HALF_RED : Rgba{}, "right");
    }
    {
        SCOPED_TRACE("mask that could not be bound masks nothing");
        auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return Rgba{}; });
        FunctionConstantValues c = constantsFor(0);
        c.setBool(COMPOSITE_MASKED, true);
        const MaskedCompositeUniforms m{0};
        // Binds the mask uniforms but leaves texture slot 1 empty. Pixel 6, which the mask above
        // hid, must now be drawn.
        f.draw(target, c, source, uniforms, [&](RenderCommandEncoder& e) { e.setFragmentBytes(&m, sizeof m, 2); });
        expectPixel(CompositeFixture::pixel(*target, 6, 1), HALF_RED, "drawn");
    }
    {
        SCOPED_TRACE("tint");
        auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return Rgba{}; });
        FunctionConstantValues c = constantsFor(0);
        c.setBool(COMPOSITE_TINTED, true);
        const TintUniforms tint{{0, 1, 0.5f}};
        f.draw(target, c, source, uniforms, [&](RenderCommandEncoder& e) { e.setFragmentBytes(&tint, sizeof tint, 3); });
        // The tint replaces the source colour and keeps its alpha: (0, 1, 0.5) × 0.5 gives (0,
        // 0.5, 0.25). Multiplying by the source's red would have left green at 0.
        expectPixel(CompositeFixture::pixel(*target, 3, 3), {0, 0.5f, 0.25f, 0.5f}, "tinted");
    }
}

TEST(CompositeShaders, DistortionMovesTheQuadOnTheGpu) {
    CompositeFixture f;
    auto source = f.texture(PixelFormat::rgba8Unorm, [](uint32_t x, uint32_t) { return Rgba{x < 4 ? 1.0f : 0.0f, 0, 0, 1}; });
    // The four quad corners carry a translation exactly.
    {
        SCOPED_TRACE("homography translating by half the width");
        auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return BLUE; });
        FunctionConstantValues c = constantsFor(0);
        c.setBool(COMPOSITE_DISTORT, true);
        DistortWarpUniforms d;
        // Matrices are written column by column, so the third column holds the translation: (0, 0)
        // moves to (0.5, 0), and the quad's right half falls off the target.
        d.distortMat = {{{1, 0, 0}, {0, 1, 0}, {0.5f, 0, 1}}};
        f.draw(target, c, source, {FULL_TARGET, {}, 1}, [&](RenderCommandEncoder& e) { e.setVertexBytes(&d, sizeof d, 2); });
        expectPixel(CompositeFixture::pixel(*target, 1, 1), BLUE, "uncovered left");
        // Pixel 5 has its centre at 5.5 / 8 = 0.6875. Less the shift of 0.5 that is u = 0.1875,
        // source texel 1, which is red; without the shift it would be black.
        expectPixel(CompositeFixture::pixel(*target, 5, 1), {1, 0, 0, 1}, "the red left half of the source");
    }
    {
        SCOPED_TRACE("uniform warp offsets translate too");
        auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return BLUE; });
        FunctionConstantValues c = constantsFor(0);
        c.setBool(COMPOSITE_DISTORT, true);
        DistortWarpUniforms d;
        // Only the x offsets change. The expected pure shift relies on the default matrix and the
        // other defaults leaving the quad in place.
        for (auto& column : d.warpXOffsets.columns) column = {0.5f, 0.5f, 0.5f, 0.5f};
        f.draw(target, c, source, {FULL_TARGET, {}, 1}, [&](RenderCommandEncoder& e) { e.setVertexBytes(&d, sizeof d, 2); });
        expectPixel(CompositeFixture::pixel(*target, 1, 6), BLUE, "uncovered left");
        expectPixel(CompositeFixture::pixel(*target, 5, 6), {1, 0, 0, 1}, "moved");
    }
}

TEST(CompositeShaders, QuadEdgeFeathering) {
    CompositeFixture f;
    auto source = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return Rgba{1, 1, 1, 1}; });
    auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return Rgba{}; });
    FunctionConstantValues c = constantsFor(0);
    c.setInt(COMPOSITE_AA_MODE, 1);
    // Feather a quarter of the quad on every side.
    f.draw(target, c, source, {FULL_TARGET, {0.25f, 0.25f}, 1});
    // A feather of 0.25 is 2 of the 8 pixels. Pixel 0 has its centre 0.0625 from the edge, a
    // quarter of the way into the band, so it is partly covered; the loose bounds do not fix the
    // shape of the ramp. Pixel 4 lies 0.4375 from the nearest edge, past the band, and must be
    // opaque.
    const float edge = CompositeFixture::pixel(*target, 0, 4)[3];
    const float inner = CompositeFixture::pixel(*target, 4, 4)[3];
    EXPECT_GT(edge, 0.05f);
    EXPECT_LT(edge, 0.5f);
    EXPECT_NEAR(inner, 1, 1.0f / 255);
}

TEST(CompositeShaders, PremultiplyInPlace) {
    CompositeFixture f;
    auto target = f.texture(PixelFormat::rgba8Unorm, [](uint32_t, uint32_t) { return Rgba{0.8f, 0.4f, 1, 0.5f}; });
    auto library = Library::defaultLibrary();
    // The order matters: the second pass undoes the first on the same target, so each one starts
    // from what the previous pass stored.
    for (const char* fragment : {"premultiply_fragment", "unpremultiply_fragment"}) {
        RenderPipelineDescriptor d;
        d.vertexFunction = library->makeFunction("premultiply_vertex");
        d.fragmentFunction = library->makeFunction(fragment);
        d.colorAttachments[0].pixelFormat = PixelFormat::rgba8Unorm;
        d.colorAttachments[0].blendingEnabled = true;
        auto state = f.device->makeRenderPipelineState(d);
        ASSERT_TRUE(state.ok());
        // Corners are given directly in clip space, with no matrix bound, and cover the whole
        // target.
        const PremultiplyVertex quad[4] = {{{-1, -1}}, {{1, -1}}, {{-1, 1}}, {{1, 1}}};
        auto queue = f.device->makeCommandQueue();
        auto commandBuffer = queue->makeCommandBuffer();
        // No source texture is bound; the input is the target's own content, which the pass
        // therefore has to load.
        const RenderPassDescriptor pass = keepingPass(target);
        auto encoder = commandBuffer->makeRenderCommandEncoder(pass);
        encoder->setRenderPipelineState(*state);
        encoder->setVertexBytes(quad, sizeof quad, 0);
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        // Checking halfway keeps two passes that change nothing from passing as a round trip. The
        // colours are scaled by alpha 0.5, so 0.8 becomes 0.4. The std::string makes this compare
        // text instead of pointers.
        if (std::string(fragment) == "premultiply_fragment")
            expectPixel(CompositeFixture::pixel(*target, 2, 5), {0.4f, 0.2f, 0.5f, 0.5f}, "premultiplied");
    }
    expectPixel(CompositeFixture::pixel(*target, 2, 5), {0.8f, 0.4f, 1, 0.5f}, "back to straight");
}

TEST(CompositeShaders, UnknownBlendIndexIsAnError) {
    // The failure comes when the function is specialised, before any pipeline exists, and the
    // message must name the rejected index.
    auto made = Library::defaultLibrary()->makeFunction("composite_fragment", constantsFor(57));
    // Stops the test if a function was made, since there would be no error to read below.
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().message.find("57"), std::string::npos);
}

}  // namespace
}  // namespace pemlark::gpu
