// The full-target passes on the software GPU: copies, weighted mixes, the eight-source resolve,
// FXAA and clears.
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/image/Image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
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
    uint32_t width = W, height = H;

    std::shared_ptr<Texture> texture(const std::vector<uint8_t>& bytes) {
        TextureDescriptor d = TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, width, height, false);
        d.usage = TEXTURE_USAGE_RENDER_TARGET | TEXTURE_USAGE_SHADER_READ;
        auto t = device->makeTexture(d);
        t->replaceRegion(Region::make2D(0, 0, width, height), 0, bytes.data(), width * 4);
        return t;
    }

    std::shared_ptr<Texture> texture(const std::function<std::array<uint8_t, 4>(uint32_t, uint32_t)>& pixel) {
        std::vector<uint8_t> bytes(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const auto p = pixel(x, y);
                std::copy(p.begin(), p.end(), bytes.begin() + (size_t(y) * width + x) * 4);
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
        std::vector<uint8_t> out(size_t(t.width()) * t.height() * 4);
        t.getBytes(out.data(), t.width() * 4, Region::make2D(0, 0, t.width(), t.height()), 0);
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

// Lines at several slopes, a disc, thin lines, a gradient and a noisy patch, opaque (the PNG keeps
// colours unpremultiplied): every kind of edge FXAA looks at. Its result is kept in tests/fixtures/gpu/fxaa-pattern.png
// (PEMLARK_UPDATE_GOLDEN=1 rewrites it).
std::array<uint8_t, 4> fxaaPattern(uint32_t x, uint32_t y) {
    const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    const float dx = fx - 70, dy = fy - 40;
    if (dx * dx + dy * dy < 15 * 15) return {230, 40, 60, 255};
    if (x > 100 && y > 8 && y < 56) {
        const uint32_t h = (x * 73856093u) ^ (y * 19349663u);
        return {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), 255};
    }
    if (y == 3 || x == 50) return {255, 255, 255, 255};
    if (fy > fx * 0.3f + 20 && fy < fx * 0.3f + 26) return {20, 20, 20, 255};
    if (fx > fy * 2.5f - 60 && fx < fy * 2.5f - 52) return {250, 200, 0, 255};
    return {uint8_t(x * 2), uint8_t(y * 3), 120, 255};
}

TEST(BlitShaders, FxaaKeepsItsResultOnAPatternOfEdges) {
    BlitFixture f;
    f.width = 128;
    f.height = 64;
    auto source = f.texture(fxaaPattern);
    auto target = f.texture(std::vector<uint8_t>(size_t(f.width) * f.height * 4, 0));
    f.pass(target, "blit_vertex", "fxaa_fragment", [&](RenderCommandEncoder& e) { e.setFragmentTexture(source, 0); });
    const auto got = BlitFixture::bytes(*target);
    int changed = 0;
    const auto original = BlitFixture::bytes(*source);
    for (size_t i = 0; i < got.size(); ++i) changed += std::abs(int(got[i]) - int(original[i])) > 8;
    EXPECT_GT(changed, 100) << "edges smoothed";

    const char* env = std::getenv("PEMLARK_FIXTURES");
    const std::filesystem::path fixture =
        (env && *env ? std::filesystem::path(env) : std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures") /
        "gpu/fxaa-pattern.png";
    image::Image picture{.width = f.width, .height = f.height, .pixelOrder = image::PixelOrder::rgba};
    picture.pixels.resize(got.size());
    std::transform(got.begin(), got.end(), picture.pixels.begin(), [](uint8_t b) { return std::byte(b); });
    if (const char* update = std::getenv("PEMLARK_UPDATE_GOLDEN"); update && *update) {
        const auto png = image::encodePNG(picture);
        ASSERT_TRUE(png.ok());
        std::filesystem::create_directories(fixture.parent_path());
        std::ofstream(fixture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        return;
    }
    std::ifstream in(fixture, std::ios::binary);
    ASSERT_TRUE(in) << fixture;
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    const auto expected = image::decodePNG(std::as_bytes(std::span(file)));
    ASSERT_TRUE(expected.ok());
    ASSERT_EQ(expected->pixels.size(), got.size());
    const bool swapped = expected->pixelOrder == image::PixelOrder::bgra;
    int worst = 0, off = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const size_t c = i % 4, at = swapped && c != 3 ? i - c + (2 - c) : i;
        const int d = std::abs(int(got[i]) - std::to_integer<int>(expected->pixels[at]));
        worst = std::max(worst, d);
        off += d > 1;
    }
    EXPECT_EQ(off, 0) << "bytes more than one level from the kept result; the worst " << worst;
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
