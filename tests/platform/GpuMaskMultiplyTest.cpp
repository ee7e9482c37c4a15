// The alpha mask's pass over bytes against the draw it stands in for: the full-target quad of
// "blit_vertex" and "mask_fragment" over the same target and mask, byte for byte, for every
// channel value under every coverage, plain and inverted, in both 8-bit orders, with runs of
// coverage that leave or clear whole stretches; the pass reading a source in place of the
// target, against the draw over a copy of the source, and the boxes it measures as it writes.
#include "tests/platform/GpuTestSupport.hpp"

#include "platform/gpu/MaskMultiply.hpp"
#include "platform/gpu/ShaderTypes.hpp"

#include <algorithm>
#include <cstring>
#include <random>

namespace pemlark::gpu::test {
namespace {

std::shared_ptr<Texture> maskMultiplyTexture(Device& device, PixelFormat format, uint32_t w, uint32_t h,
                                             const std::vector<uint8_t>& bytes) {
    auto t = makeTarget(device, format, w, h);
    t->replaceRegion(Region::make2D(0, 0, w, h), 0, bytes.data(), size_t(w) * 4);
    return t;
}

// The draw: the mask stretched over the whole target, the target's texels times its coverage.
std::vector<uint8_t> maskedByDraw(Device& device, std::shared_ptr<Texture> target, std::shared_ptr<Texture> mask,
                                  bool inverted) {
    FunctionConstantValues constants;
    constants.setBool(0, inverted);
    RenderPipelineDescriptor d;
    d.vertexFunction = Library::defaultLibrary()->makeFunction("blit_vertex");
    auto fragment = Library::defaultLibrary()->makeFunction("mask_fragment", constants);
    EXPECT_TRUE(fragment.ok());
    if (!fragment.ok()) return {};
    d.fragmentFunction = *fragment;
    d.colorAttachments[0].pixelFormat = target->pixelFormat();
    auto state = device.makeRenderPipelineState(d);
    EXPECT_TRUE(state.ok());
    if (!state.ok()) return {};
    const shader::CompositeVertex quad[4] = {{{-1, -1}, {0, 1}}, {{-1, 1}, {0, 0}}, {{1, -1}, {1, 1}}, {{1, 1}, {1, 0}}};
    auto vertices = device.makeBuffer(quad, sizeof quad, 0);
    renderPass(device, colorPass(target, LoadAction::load), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(*state);
        e.setVertexBuffer(vertices, 0, 0);
        e.setFragmentTexture(mask, 0);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    });
    return readPixels<uint8_t>(*target);
}

std::vector<uint8_t> maskedByBytes(Device& device, std::shared_ptr<Texture> target, std::shared_ptr<Texture> mask,
                                   bool inverted) {
    auto queue = device.makeCommandQueue();
    auto commandBuffer = queue->makeCommandBuffer();
    MaskMultiply::encode(*commandBuffer, target, mask, inverted);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    return readPixels<uint8_t>(*target);
}

std::vector<uint8_t> maskedFromSource(Device& device, std::shared_ptr<Texture> target, std::shared_ptr<Texture> source,
                                      std::shared_ptr<Texture> mask, bool inverted,
                                      std::shared_ptr<MaskMultiplyBounds> bounds = nullptr) {
    auto queue = device.makeCommandQueue();
    auto commandBuffer = queue->makeCommandBuffer();
    MaskMultiply::encodeFrom(*commandBuffer, target, source, mask, inverted, std::move(bounds));
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    return readPixels<uint8_t>(*target);
}

TEST(GpuMaskMultiply, BytesAreTheDrawsForEveryValueUnderEveryCoverage) {
    auto device = Device::create();
    std::mt19937 random(12);
    // 256 x 256: channel values along x (each channel another ramp), coverage along y; then a
    // row-shaped image of random values with coverage in runs of 0, of 255 and mixed.
    struct Image {
        uint32_t w, h;
        std::vector<uint8_t> texels, mask;
    };
    std::vector<Image> images;
    {
        Image all{256, 256, {}, {}};
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x) {
                all.texels.insert(all.texels.end(), {uint8_t(x), uint8_t(255 - x), uint8_t(x * 7), uint8_t(x ^ y)});
                all.mask.insert(all.mask.end(), {uint8_t(x), 0, uint8_t(y), uint8_t(y)});
            }
        images.push_back(std::move(all));
        Image runs{203, 9, {}, {}};
        for (uint32_t i = 0; i < runs.w * runs.h; ++i) {
            const uint32_t v = random();
            runs.texels.insert(runs.texels.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
            const uint32_t run = (i / 37) % 3;
            runs.mask.insert(runs.mask.end(), {0, 0, 0, uint8_t(run == 0 ? 0 : run == 1 ? 255 : random())});
        }
        images.push_back(std::move(runs));
        images.push_back({1, 1, {10, 200, 30, 220}, {0, 0, 0, 128}});
        // Texels with alpha in a clear ground under one coverage: a pass that keeps or clears all.
        for (const uint8_t coverage : {uint8_t(0), uint8_t(255)}) {
            Image ground{150, 5, std::vector<uint8_t>(150 * 5 * 4, 0), std::vector<uint8_t>(150 * 5 * 4, 0)};
            for (uint32_t i = 0; i < 150 * 5; ++i) ground.mask[4 * i + 3] = coverage;
            for (const uint32_t i : {2u * 150 + 70, 2u * 150 + 71, 3u * 150 + 140}) ground.texels[4 * i + 3] = 9;
            ground.texels[4 * 10 + 1] = 7;  // a colour under no alpha
            images.push_back(std::move(ground));
        }
    }
    for (const Image& image : images)
        for (PixelFormat targetFormat : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm})
            for (PixelFormat maskFormat : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm})
                for (bool inverted : {false, true}) {
                    SCOPED_TRACE(std::to_string(image.w) + "x" + std::to_string(image.h) + " " +
                                 std::string(toString(targetFormat)) + " under " + std::string(toString(maskFormat)) +
                                 (inverted ? " inverted" : ""));
                    auto mask = maskMultiplyTexture(*device, maskFormat, image.w, image.h, image.mask);
                    auto drawn = maskMultiplyTexture(*device, targetFormat, image.w, image.h, image.texels);
                    auto passed = maskMultiplyTexture(*device, targetFormat, image.w, image.h, image.texels);
                    ASSERT_TRUE(MaskMultiply::supports(*passed, *mask));
                    const std::vector<uint8_t> expected = maskedByDraw(*device, drawn, mask, inverted);
                    ASSERT_EQ(maskedByBytes(*device, passed, mask, inverted), expected);
                    // From a source onto a target holding other bytes: every byte is written.
                    std::vector<uint8_t> other(image.texels.size());
                    for (auto& b : other) b = uint8_t(random());
                    auto source = maskMultiplyTexture(*device, targetFormat, image.w, image.h, image.texels);
                    auto onto = maskMultiplyTexture(*device, targetFormat, image.w, image.h, other);
                    ASSERT_TRUE(MaskMultiply::supportsSource(*onto, *source));
                    const auto bounds = std::make_shared<MaskMultiplyBounds>();
                    ASSERT_EQ(maskedFromSource(*device, onto, source, mask, inverted, bounds), expected);
                    // The boxes it measured: those of the texels with alpha and of the changed ones.
                    const auto box = [&](const auto& holds) {
                        int64_t x0 = image.w, y0 = image.h, x1 = -1, y1 = -1;
                        for (uint32_t y = 0; y < image.h; ++y)
                            for (uint32_t x = 0; x < image.w; ++x)
                                if (holds(size_t(y) * image.w + x))
                                    x0 = std::min<int64_t>(x0, x), y0 = std::min<int64_t>(y0, y),
                                    x1 = std::max<int64_t>(x1, x), y1 = std::max<int64_t>(y1, y);
                        return x1 < 0 ? MaskMultiplyBounds::Box{} : MaskMultiplyBounds::Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
                    };
                    EXPECT_TRUE(bounds->found);
                    EXPECT_EQ(bounds->content, box([&](size_t i) { return expected[4 * i + 3] != 0; }));
                    EXPECT_EQ(bounds->difference, box([&](size_t i) {
                                  return std::memcmp(&expected[4 * i], &image.texels[4 * i], 4) != 0;
                              }));
                }
}

TEST(GpuMaskMultiply, TakesOnlyEightBitTexturesOfOneSize) {
    auto device = Device::create();
    auto eight = makeTarget(*device, PixelFormat::bgra8Unorm, 8, 8);
    struct Case {
        const char* name;
        std::shared_ptr<Texture> mask;
        bool supported;
    };
    const Case cases[] = {
        {"same size", makeTarget(*device, PixelFormat::rgba8Unorm, 8, 8), true},
        {"another size", makeTarget(*device, PixelFormat::bgra8Unorm, 8, 9), false},
        {"half floats", makeTarget(*device, PixelFormat::rgba16Float, 8, 8), false},
        {"one channel", makeTarget(*device, PixelFormat::r8Unorm, 8, 8), false},
        {"multisampled", makeTarget(*device, PixelFormat::bgra8Unorm, 8, 8, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MaskMultiply::supports(*eight, *c.mask), c.supported);
    }
    // A source: another texture of the target's format and size.
    EXPECT_TRUE(MaskMultiply::supportsSource(*eight, *makeTarget(*device, PixelFormat::bgra8Unorm, 8, 8)));
    EXPECT_FALSE(MaskMultiply::supportsSource(*eight, *eight)) << "the target itself";
    EXPECT_FALSE(MaskMultiply::supportsSource(*eight, *makeTarget(*device, PixelFormat::rgba8Unorm, 8, 8)));
    EXPECT_FALSE(MaskMultiply::supportsSource(*eight, *makeTarget(*device, PixelFormat::bgra8Unorm, 9, 8)));
}

}  // namespace
}  // namespace pemlark::gpu::test
