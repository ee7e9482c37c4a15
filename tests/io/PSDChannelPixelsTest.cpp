// Decoded planes to premultiplied pixels: samples of each depth to bytes, the order of the
// components, alpha, the user mask inside and outside its rectangle, clipped regions, short
// planes, and the texture of a region in the texture's own format.
#include "engine/gpu/Texture.hpp"
#include "engine/io/psd/PSDChannelPixels.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace pemlark::psd {
namespace {

using Plane = std::vector<uint8_t>;

LayerRecord::Channel channelOf(LayerRecord::ChannelId id, std::optional<Plane> plane) {
    auto data = std::make_shared<LayerRecord::ChannelData>();
    data->bytes = std::move(plane);
    return {id, 0, data};
}

Plane floatSample(float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

// A record of the rectangle with red, green, blue and, when given, transparency and user mask.
LayerRecord recordOf(int64_t left, int64_t top, int64_t width, int64_t height, std::vector<LayerRecord::Channel> channels) {
    LayerRecord record = LayerRecord::makeDefault();
    record.left = left;
    record.top = top;
    record.right = left + width;
    record.bottom = top + height;
    record.channels = std::move(channels);
    record.channelCount = int64_t(record.channels.size());
    return record;
}

constexpr ComponentOrder BGRA{2, 1, 0, 3};
constexpr ComponentOrder BGR{2, 1, 0, -1};

TEST(PSDChannelPixels, SamplesOfEachDepthBecomeBytes) {
    struct Case {
        int64_t depth;
        Plane plane;
        uint8_t expected;
    };
    const std::vector<Case> cases = {
        {8, {7}, 7},
        {16, {0xFF, 0xFF}, 255},
        {16, {0x01, 0x01}, 1},
        {16, {0x01, 0x00}, 0},
        {32, floatSample(1.0f), 255},
        {32, floatSample(2.5f), 255},
        {32, floatSample(0.5f), 186},
        {32, floatSample(0.0f), 0},
        {32, floatSample(-1.0f), 0},
        {32, floatSample(std::numeric_limits<float>::quiet_NaN()), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(sampleByte(c.plane, 0, c.depth), c.expected) << c.depth;
    // A plane shorter than the index repeats its last whole sample; less than a sample is none.
    EXPECT_EQ(sampleByte(Plane{1, 2, 3}, 10, 8), 3);
    EXPECT_EQ(sampleByte(Plane{0, 0, 0xFF, 0xFF}, 10, 16), 255);
    EXPECT_EQ(sampleByte(Plane{1}, 0, 16), std::nullopt);
    EXPECT_EQ(sampleByte(Plane{1, 2, 3, 4}, 0, 24), std::nullopt);
}

TEST(PSDChannelPixels, LayersAreOpaqueWithoutTransparencyAndPremultipliedWithIt) {
    PSDInfo info;
    info.bitsPerChannel = 8;
    // Three channels: alpha 255 everywhere, colour unchanged.
    const LayerRecord rgb = recordOf(0, 0, 2, 1, {channelOf(LayerRecord::ChannelId::red, Plane{10, 20}),
                                                  channelOf(LayerRecord::ChannelId::green, Plane{30, 40}),
                                                  channelOf(LayerRecord::ChannelId::blue, Plane{50, 60})});
    Plane pixels(8, 0);
    makeLayerPixels(pixels, rgb, 4, info, BGR, -1);
    EXPECT_EQ(pixels, (Plane{50, 30, 10, 255, 60, 40, 20, 255}));

    // Transparency 128 over colour 200 premultiplies to 100; a failed channel gives 0.
    const LayerRecord rgba = recordOf(0, 0, 1, 1, {channelOf(LayerRecord::ChannelId::red, Plane{200}),
                                                   channelOf(LayerRecord::ChannelId::green, std::nullopt),
                                                   channelOf(LayerRecord::ChannelId::blue, Plane{255}),
                                                   channelOf(LayerRecord::ChannelId::transparencyMask, Plane{128})});
    Plane one(4, 0);
    makeLayerPixels(one, rgba, 4, info, BGRA, -1);
    EXPECT_EQ(one, (Plane{128, 0, 100, 128}));

    // A plane that decoded shorter than the layer repeats its last sample.
    const LayerRecord shortPlane = recordOf(0, 0, 3, 1, {channelOf(LayerRecord::ChannelId::red, Plane{1, 2}),
                                                         channelOf(LayerRecord::ChannelId::green, Plane{0}),
                                                         channelOf(LayerRecord::ChannelId::blue, Plane{0})});
    Plane three(12, 0);
    makeLayerPixels(three, shortPlane, 4, info, BGR, -1);
    EXPECT_EQ((Plane{three[2], three[6], three[10]}), (Plane{1, 2, 2}));
}

TEST(PSDChannelPixels, TheMaskScalesAlphaInsideItsRectangleAndIsItsDefaultColourOutside) {
    PSDInfo info;
    info.bitsPerChannel = 8;
    // A 4 x 1 layer at (300, 200); its mask covers the first three pixels with 0, 128 and 255.
    const auto layer = [](uint8_t defaultColor) {
        LayerRecord record = recordOf(300, 200, 4, 1, {channelOf(LayerRecord::ChannelId::red, Plane{255}),
                                                        channelOf(LayerRecord::ChannelId::green, Plane{255}),
                                                        channelOf(LayerRecord::ChannelId::blue, Plane{255}),
                                                        channelOf(LayerRecord::ChannelId::transparencyMask, Plane{255}),
                                                        channelOf(LayerRecord::ChannelId::userSuppliedMask, Plane{0, 128, 255})});
        record.mask = LayerRecord::Mask{200, 300, 201, 303, defaultColor};
        return record;
    };
    for (const uint8_t defaultColor : {uint8_t(0), uint8_t(255)}) {
        Plane pixels(16, 0);
        makeLayerPixels(pixels, layer(defaultColor), 4, info, BGRA, 4);
        EXPECT_EQ((Plane{pixels[3], pixels[7], pixels[11], pixels[15]}), (Plane{0, 128, 255, defaultColor}))
            << "outside its rectangle the mask keeps its default colour " << int(defaultColor);
    }

    // A clipped region: samples from inside the planes at the offsets, the mask at the region's
    // place in the document.
    Plane region(8, 0);
    copyChannelsToPixels(region.data(), BGRA, layer(255), {301, 200, 2, 1, 1, 0}, info, 4);
    EXPECT_EQ((Plane{region[3], region[7]}), (Plane{128, 255}));
}

TEST(PSDChannelPixels, ARegionGoesIntoTheTextureInItsOwnFormat) {
    GPUTexturePool pool{GraphicsDevice::shared()};
    PSDInfo info;
    info.bitsPerChannel = 16;
    const LayerRecord record = recordOf(0, 0, 2, 1, {channelOf(LayerRecord::ChannelId::red, Plane{0xFF, 0xFF, 0, 0}),
                                                     channelOf(LayerRecord::ChannelId::green, Plane{0, 0, 0, 0}),
                                                     channelOf(LayerRecord::ChannelId::blue, Plane{0, 0, 0xFF, 0xFF}),
                                                     channelOf(LayerRecord::ChannelId::transparencyMask, Plane{0xFF, 0xFF, 0x80, 0x80})});
    for (const TexturePixelFormat format : {TexturePixelFormat::bgra8, TexturePixelFormat::rgba16}) {
        const auto texture = test::makeTexture(pool, TextureDescriptor::create({2, 1}, format));
        readChannelTextures(record, info, *texture, BGRA, -1, {0, 0, 2, 1, 0, 0});
        const std::vector<std::byte> texels = Texture::getPixelData(*texture, std::nullopt, 0);
        const size_t bpp = gpu::bytesPerPixel(texture->pixelFormat());
        const gpu::Rgba first = gpu::readTexel(texture->pixelFormat(), texels.data());
        const gpu::Rgba second = gpu::readTexel(texture->pixelFormat(), texels.data() + bpp);
        EXPECT_EQ((std::array<float, 4>{first.r, first.g, first.b, first.a}), (std::array<float, 4>{1, 0, 0, 1}));
        EXPECT_NEAR(second.b * 255, 128, 0.5) << "blue 255 at alpha 128, premultiplied";
        EXPECT_NEAR(second.a * 255, 128, 0.5);
    }
}

}  // namespace
}  // namespace pemlark::psd
