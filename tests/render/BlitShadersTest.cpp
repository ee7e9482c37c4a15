// The full-target passes on the software GPU: copies, weighted mixes, the eight-source resolve,
// FXAA and clears.
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace pemlark::gpu {
namespace {

using namespace shader;

constexpr uint32_t W = 12, H = 10;

// The full-target quad: clip-space corners, uv (0, 0) at the top left.
const CompositeVertex FULL_TARGET_QUAD[4] = {{{-1, -1}, {0, 1}}, {{-1, 1}, {0, 0}}, {{1, -1}, {1, 1}}, {{1, 1}, {1, 0}}};

struct BlitFixture {
    std::shared_ptr<Device> device = Device::create();

    std::shared_ptr<Texture> texture(const std::vector<uint8_t>& bytes) {
        TextureDescriptor d = TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, W, H, false);
        d.usage = TEXTURE_USAGE_RENDER_TARGET | TEXTURE_USAGE_SHADER_READ;
        auto t = device->makeTexture(d);
        t->replaceRegion(Region::make2D(0, 0, W, H), 0, bytes.data(), W * 4);
        return t;
    }

    std::shared_ptr<Texture> texture(const std::function<std::array<uint8_t, 4>(uint32_t, uint32_t)>& pixel) {
        std::vector<uint8_t> bytes(W * H * 4);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const auto p = pixel(x, y);
                std::copy(p.begin(), p.end(), bytes.begin() + (y * W + x) * 4);
            }
        return texture(bytes);
    }

    void pass(const std::shared_ptr<Texture>& target, const char* vertex, const char* fragment,
              const std::function<void(RenderCommandEncoder&)>& bind, bool mix = false) {
        auto library = Library::defaultLibrary();
        RenderPipelineDescriptor d;
        d.vertexFunction = library->makeFunction(vertex);
        d.fragmentFunction = library->makeFunction(fragment);
        ASSERT_TRUE(d.vertexFunction && d.fragmentFunction);
        d.colorAttachments[0].pixelFormat = PixelFormat::rgba8Unorm;
        if (mix) {
            auto& a = d.colorAttachments[0];
            a.blendingEnabled = true;
            a.sourceRGBBlendFactor = a.sourceAlphaBlendFactor = BlendFactor::blendColor;
            a.destinationRGBBlendFactor = a.destinationAlphaBlendFactor = BlendFactor::oneMinusBlendColor;
        }
        auto state = device->makeRenderPipelineState(d);
        ASSERT_TRUE(state.ok());
        auto queue = device->makeCommandQueue();
        auto commandBuffer = queue->makeCommandBuffer();
        RenderPassDescriptor p;
        p.colorAttachments[0].texture = target;
        p.colorAttachments[0].loadAction = LoadAction::load;
        p.colorAttachments[0].storeAction = StoreAction::store;
        auto encoder = commandBuffer->makeRenderCommandEncoder(p);
        encoder->setRenderPipelineState(*state);
        encoder->setVertexBytes(FULL_TARGET_QUAD, sizeof FULL_TARGET_QUAD, 0);
        bind(*encoder);
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
    }

    static std::vector<uint8_t> bytes(const Texture& t) {
        std::vector<uint8_t> out(W * H * 4);
        t.getBytes(out.data(), W * 4, Region::make2D(0, 0, W, H), 0);
        return out;
    }
};

std::vector<uint8_t> noise(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(W * H * 4);
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

TEST(BlitShaders, BlitCopiesExactly) {
    BlitFixture f;
    const auto pixels = noise(1);
    auto source = f.texture(pixels);
    auto target = f.texture(noise(2));
    f.pass(target, "blit_vertex", "blit_fragment", [&](RenderCommandEncoder& e) { e.setFragmentTexture(source, 0); });
    EXPECT_EQ(BlitFixture::bytes(*target), pixels);
}

// Weights 1, 1/2, 1/3 … leave the mean of the images in the target.
TEST(BlitShaders, MixBlitsAccumulateTheMean) {
    BlitFixture f;
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t i = 0; i < 5; ++i) images.push_back(noise(10 + i));
    auto target = f.texture(noise(99));
    for (size_t i = 0; i < images.size(); ++i) {
        auto source = f.texture(images[i]);
        const float weight = 1.0f / static_cast<float>(i + 1);
        f.pass(target, "blit_vertex", "blit_fragment", [&](RenderCommandEncoder& e) {
            e.setFragmentTexture(source, 0);
            e.setBlendColor(weight, weight, weight, weight);
        }, true);
    }
    const auto got = BlitFixture::bytes(*target);
    for (size_t b = 0; b < got.size(); ++b) {
        float mean = 0;
        for (const auto& image : images) mean += image[b];
        mean /= static_cast<float>(images.size());
        // Each step rounds to 8 bits.
        ASSERT_NEAR(got[b], mean, 2.5f) << "byte " << b;
    }
}

TEST(BlitShaders, Ssaa8ResolvesTheMeanOfEightSources) {
    BlitFixture f;
    std::vector<std::shared_ptr<Texture>> sources;
    for (uint8_t i = 0; i < 8; ++i)
        sources.push_back(f.texture([i](uint32_t x, uint32_t) {
            return std::array<uint8_t, 4>{uint8_t(i * 30), uint8_t(x * 20), uint8_t(255 - i * 30), 255};
        }));
    auto target = f.texture(noise(3));
    f.pass(target, "blit_vertex", "ssaa8_fragment", [&](RenderCommandEncoder& e) {
        for (int i = 0; i < 8; ++i) e.setFragmentTexture(sources[size_t(i)], i);
    });
    const auto got = BlitFixture::bytes(*target);
    EXPECT_NEAR(got[0], 105, 1);  // mean of 0, 30, … 210
    EXPECT_NEAR(got[(5 * W + 3) * 4 + 1], 60, 1);
    EXPECT_NEAR(got[2], 150, 1);
    EXPECT_EQ(got[3], 255);
}

TEST(BlitShaders, FxaaSmoothsOnlyStaircases) {
    BlitFixture f;
    const auto flat = [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{90, 120, 30, 255}; };
    const auto vertical = [](uint32_t x, uint32_t) {
        return x < 6 ? std::array<uint8_t, 4>{0, 0, 0, 255} : std::array<uint8_t, 4>{255, 255, 255, 255};
    };
    const auto diagonal = [](uint32_t x, uint32_t y) {
        return x < y ? std::array<uint8_t, 4>{0, 0, 0, 255} : std::array<uint8_t, 4>{255, 255, 255, 255};
    };
    for (const auto& [label, pixels, changes] :
         {std::tuple{"flat", std::function(flat), false}, std::tuple{"vertical edge", std::function(vertical), false},
          std::tuple{"diagonal staircase", std::function(diagonal), true}}) {
        SCOPED_TRACE(label);
        auto source = f.texture(pixels);
        auto target = f.texture(noise(4));
        f.pass(target, "blit_vertex", "fxaa_fragment", [&](RenderCommandEncoder& e) { e.setFragmentTexture(source, 0); });
        const auto got = BlitFixture::bytes(*target);
        const auto original = BlitFixture::bytes(*source);
        int between = 0;
        for (size_t i = 0; i < got.size(); i += 4) between += got[i] > 10 && got[i] < 245;
        if (changes) {
            EXPECT_GT(between, 4) << "edge pixels take intermediate values";
        } else {
            for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], original[i], 1) << "byte " << i;
        }
    }
}

TEST(BlitShaders, Clears) {
    BlitFixture f;
    auto target = f.texture(noise(5));
    f.pass(target, "clear_vertex", "clear_fragment", [](RenderCommandEncoder&) {});
    for (uint8_t b : BlitFixture::bytes(*target)) ASSERT_EQ(b, 0);
    const ClearColorUniforms colour{{0.2f, 0.4f, 0.6f, 0.8f}};
    f.pass(target, "clear_vertex", "clear_color_fragment",
           [&](RenderCommandEncoder& e) { e.setFragmentBytes(&colour, sizeof colour, 0); });
    const auto got = BlitFixture::bytes(*target);
    EXPECT_EQ(got[0], 51);
    EXPECT_EQ(got[(W * H - 1) * 4 + 3], 204);
}

}  // namespace
}  // namespace pemlark::gpu
