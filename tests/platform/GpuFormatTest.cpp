#include "platform/gpu/Half.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/PixelFormat.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace pemlark::gpu {
namespace {

TEST(GpuHalf, EveryHalfRoundTripsThroughFloat) {
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float f = floatFromHalf(uint16_t(h));
        const bool nan = (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0;
        if (nan) {
            EXPECT_TRUE(std::isnan(f)) << h;
            EXPECT_EQ(halfFromFloat(f) & 0x7C00, 0x7C00) << h;
            EXPECT_NE(halfFromFloat(f) & 0x3FF, 0) << h;
        } else {
            ASSERT_EQ(halfFromFloat(f), h) << h;
        }
    }
}

struct HalfCase {
    const char* label;
    float value;
    uint16_t half;
};
const HalfCase HALF_CASES[] = {
    {"one", 1.0f, 0x3C00},
    {"largest", 65504.0f, 0x7BFF},
    {"below the rounding edge", 65519.99f, 0x7BFF},
    {"rounds to infinity", 65520.0f, 0x7C00},
    {"far beyond", 1e10f, 0x7C00},
    {"negative infinity", -std::numeric_limits<float>::infinity(), 0xFC00},
    {"smallest subnormal", 0x1p-24f, 0x0001},
    {"half of the smallest subnormal ties to zero", 0x1p-25f, 0x0000},
    {"just above half of it", 0x1.000002p-25f, 0x0001},
    {"tie to even upwards", 1.0f + 3 * 0x1p-11f, 0x3C02},
    {"tie to even downwards", 1.0f + 0x1p-11f, 0x3C00},
    {"negative zero", -0.0f, 0x8000},
    {"largest subnormal", 0x3FFp-24f, 0x03FF},
    {"smallest normal", 0x1p-14f, 0x0400},
};

TEST(GpuHalf, FloatToHalfRoundsToNearestEven) {
    for (const auto& c : HALF_CASES) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(halfFromFloat(c.value), c.half);
    }
}

constexpr PixelFormat COLOR_FORMATS[] = {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::r8Unorm,
                                         PixelFormat::rgba16Float, PixelFormat::rgba16Unorm, PixelFormat::rg16Float,
                                         PixelFormat::r16Float};

// Rows long enough for several vector iterations plus a scalar tail.
constexpr size_t ROW = 77;

TEST(GpuPixelConversion, VectorisedRowsMatchTheScalarReference) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    const float specials[] = {0.0f, 1.0f, -0.0f, 0.5f / 255.0f, 1.5f / 255.0f, std::nanf(""),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              70000.0f, 0x1p-20f, 1e-8f, -3.0f};
    for (PixelFormat format : COLOR_FORMATS) {
        SCOPED_TRACE(std::string(toString(format)));
        std::vector<float> planes[4];
        for (auto& p : planes) {
            p.resize(ROW);
            for (size_t i = 0; i < ROW; ++i)
                p[i] = i < std::size(specials) ? specials[(i + (&p - planes)) % std::size(specials)] : wide(random);
        }
        const float* in[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
        const size_t bytes = ROW * bytesPerPixel(format);
        std::vector<std::byte> fast(bytes), slow(bytes);
        convertPlanesToRow(format, in, ROW, fast.data());
        reference::convertPlanesToRow(format, in, ROW, slow.data());
        ASSERT_EQ(fast, slow);
        // Through the format's kernel looked up beforehand (whole vectors, then the same tail).
        std::vector<std::byte> kernel(bytes);
        convertPlanesToRow(planesToRowKernel(format), format, in, ROW, kernel.data());
        ASSERT_EQ(kernel, slow);

        std::vector<float> back[3][4];
        float* outFast[4];
        float* outSlow[4];
        float* outKernel[4];
        for (int c = 0; c < 4; ++c) {
            for (auto& b : back)
                b[c].resize(ROW);
            outFast[c] = back[0][c].data();
            outSlow[c] = back[1][c].data();
            outKernel[c] = back[2][c].data();
        }
        convertRowToPlanes(format, fast.data(), ROW, outFast);
        reference::convertRowToPlanes(format, fast.data(), ROW, outSlow);
        convertRowToPlanes(rowToPlanesKernel(format), format, fast.data(), ROW, outKernel);
        for (int c = 0; c < 4; ++c)
            for (size_t i = 0; i < ROW; ++i) {
                ASSERT_EQ(std::bit_cast<uint32_t>(back[0][c][i]), std::bit_cast<uint32_t>(back[1][c][i])) << c << " " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(back[2][c][i]), std::bit_cast<uint32_t>(back[1][c][i])) << c << " " << i;
            }
    }
}

// Spans shorter than a vector (the rows of small primitives) convert exactly their pixels: the
// memory around them, texels and planes, stays as it was.
TEST(GpuPixelConversion, ShortRowsTouchOnlyTheirPixels) {
    constexpr size_t ROOM = 40;
    constexpr std::byte SENTINEL{0xA5};
    for (PixelFormat format : COLOR_FORMATS) {
        SCOPED_TRACE(std::string(toString(format)));
        const size_t bpp = bytesPerPixel(format);
        for (size_t count = 1; count <= 20; ++count) {
            SCOPED_TRACE(count);
            std::vector<float> planes[4];
            for (auto& p : planes) p.assign(ROOM, 0.25f);
            const float* in[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
            std::vector<std::byte> row(ROOM * bpp, SENTINEL), slow(ROOM * bpp, SENTINEL);
            convertPlanesToRow(planesToRowKernel(format), format, in, count, row.data() + bpp);
            reference::convertPlanesToRow(format, in, count, slow.data() + bpp);
            ASSERT_EQ(row, slow);

            std::vector<float> out[4];
            float* outs[4];
            for (int c = 0; c < 4; ++c) out[c].assign(ROOM, -7.0f), outs[c] = out[c].data() + 1;
            convertRowToPlanes(rowToPlanesKernel(format), format, row.data() + bpp, count, outs);
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(out[c][0], -7.0f);
                for (size_t i = count + 1; i < ROOM; ++i) ASSERT_EQ(out[c][i], -7.0f) << c << " " << i;
            }
        }
    }
}

// Every 8-bit and half value in every channel position, and values around each 8-bit rounding
// boundary, through the vectorised rows and the scalar reference.
TEST(GpuPixelConversion, EveryTexelValueAndRoundingBoundaryMatchesTheReference) {
    auto sameBits = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b)); };
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::rgba16Float}) {
        SCOPED_TRACE(std::string(toString(format)));
        const bool half = format == PixelFormat::rgba16Float;
        const size_t values = half ? 65536 : 256, bpp = bytesPerPixel(format);
        // Pixel i holds value (i + c * values / 4) in channel c, so each channel sees every value.
        std::vector<std::byte> texels(values * bpp);
        for (size_t i = 0; i < values; ++i)
            for (size_t c = 0; c < 4; ++c) {
                const auto v = uint16_t((i + c * values / 4) % values);
                if (half)
                    std::memcpy(&texels[i * bpp + c * 2], &v, 2);
                else
                    texels[i * bpp + c] = std::byte(v);
            }
        std::vector<float> planes[2][4];
        float* out[2][4];
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 4; ++c) {
                planes[k][c].resize(values);
                out[k][c] = planes[k][c].data();
            }
        convertRowToPlanes(format, texels.data(), values, out[0]);
        reference::convertRowToPlanes(format, texels.data(), values, out[1]);
        for (int c = 0; c < 4; ++c)
            for (size_t i = 0; i < values; ++i)
                ASSERT_TRUE(sameBits(planes[0][c][i], planes[1][c][i])) << c << " " << i;
    }
    // k / 255 and (k + 0.5) / 255, a few units in the last place either side.
    std::vector<float> near;
    for (int k = 0; k < 256; ++k)
        for (float centre : {float(k) / 255.0f, (float(k) + 0.5f) / 255.0f})
            for (int step = -3; step <= 3; ++step)
                near.push_back(std::bit_cast<float>(uint32_t(int64_t(std::bit_cast<uint32_t>(centre)) + step)));
    const size_t n = near.size();
    std::vector<float> rotated[4];
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < n; ++i)
            rotated[c].push_back(near[(i + c * 7) % n]);
    const float* in[4] = {rotated[0].data(), rotated[1].data(), rotated[2].data(), rotated[3].data()};
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        SCOPED_TRACE(std::string(toString(format)));
        std::vector<std::byte> fast(n * 4), slow(n * 4);
        convertPlanesToRow(format, in, n, fast.data());
        reference::convertPlanesToRow(format, in, n, slow.data());
        ASSERT_EQ(fast, slow);
    }
}

// Quantizing planes in place gives the bits of storing them and reading them back, for every
// span length up to a few vectors, and leaves the values around the span alone. Values: the
// specials, a wide spread and the 8-bit rounding boundaries.
TEST(GpuPixelConversion, QuantizedPlanesMatchTheRoundTrip) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
    std::vector<float> values = {0.0f, 1.0f, -0.0f, 0.5f / 255.0f, 1.5f / 255.0f, std::nanf(""),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 70000.0f, 0x1p-20f, 1e-8f, -3.0f, 0.5f / 65535.0f, 65504.0f, 65520.0f, 0x1p-25f};
    for (int k = 0; k < 256; k += 5)
        for (int step = -2; step <= 2; ++step)
            values.push_back(std::bit_cast<float>(uint32_t(int64_t(std::bit_cast<uint32_t>((float(k) + 0.5f) / 255.0f)) + step)));
    while (values.size() < 400) values.push_back(wide(random));
    constexpr float SENTINEL = -7.25f;
    for (PixelFormat format : COLOR_FORMATS) {
        SCOPED_TRACE(std::string(toString(format)));
        const QuantizePlanesKernel kernel = quantizePlanesKernel(format);
        if (!kernel) continue;
        const size_t bpp = bytesPerPixel(format);
        for (size_t count = 0; count <= 40; ++count) {
            SCOPED_TRACE(count);
            for (size_t start = 0; start + count <= values.size(); start += 97) {
                // One pixel of room either side.
                std::vector<float> fast[4], slow[4];
                float* f[4];
                float* s[4];
                for (size_t c = 0; c < 4; ++c) {
                    fast[c].assign(count + 2, SENTINEL);
                    for (size_t i = 0; i < count; ++i) fast[c][i + 1] = values[(start + i + 29 * c) % values.size()];
                    slow[c] = fast[c];
                    f[c] = fast[c].data() + 1, s[c] = slow[c].data() + 1;
                }
                kernel(f, count);
                std::vector<std::byte> texels(count * bpp);
                convertPlanesToRow(format, s, count, texels.data());
                convertRowToPlanes(format, texels.data(), count, s);
                for (size_t c = 0; c < 4; ++c) {
                    EXPECT_EQ(fast[c].front(), SENTINEL);
                    EXPECT_EQ(fast[c].back(), SENTINEL);
                    for (size_t i = 1; i <= count; ++i)
                        ASSERT_EQ(std::bit_cast<uint32_t>(fast[c][i]), std::bit_cast<uint32_t>(slow[c][i]))
                            << "channel " << c << " pixel " << i - 1 << " from " << values[(start + i - 1 + 29 * c) % values.size()];
                }
                // The scalar definition agrees (NaNs as NaNs).
                std::vector<float> scalar[4];
                float* r[4];
                for (size_t c = 0; c < 4; ++c) {
                    scalar[c].resize(count);
                    for (size_t i = 0; i < count; ++i) scalar[c][i] = values[(start + i + 29 * c) % values.size()];
                    r[c] = scalar[c].data();
                }
                reference::quantizePlanes(format, r, count);
                for (size_t c = 0; c < 4; ++c)
                    for (size_t i = 0; i < count; ++i)
                        ASSERT_TRUE(std::bit_cast<uint32_t>(scalar[c][i]) == std::bit_cast<uint32_t>(fast[c][i + 1]) ||
                                    (std::isnan(scalar[c][i]) && std::isnan(fast[c][i + 1])));
            }
        }
    }
}

TEST(GpuPixelConversion, StoredTexelsReadBackUnchanged) {
    // Every 8-bit value and a spread of 16-bit values survive texel -> float -> texel.
    for (PixelFormat format : COLOR_FORMATS) {
        SCOPED_TRACE(std::string(toString(format)));
        const size_t bpp = bytesPerPixel(format);
        const size_t count = 4096;
        std::vector<std::byte> texels(count * bpp);
        std::mt19937 random(3);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = std::byte(i < 1024 ? i : random());
        if (format == PixelFormat::rgba16Float || format == PixelFormat::rg16Float || format == PixelFormat::r16Float) {
            // Replace NaN patterns, whose payloads need not survive.
            for (size_t i = 0; i + 1 < texels.size(); i += 2) {
                uint16_t h;
                std::memcpy(&h, &texels[i], 2);
                if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF))
                    h = 0x3C00;
                std::memcpy(&texels[i], &h, 2);
            }
        }
        std::vector<float> planes[4];
        float* out[4];
        for (int c = 0; c < 4; ++c) {
            planes[c].resize(count);
            out[c] = planes[c].data();
        }
        convertRowToPlanes(format, texels.data(), count, out);
        const float* in[4] = {out[0], out[1], out[2], out[3]};
        std::vector<std::byte> again(texels.size());
        convertPlanesToRow(format, in, count, again.data());
        EXPECT_EQ(again, texels);
    }
}

TEST(GpuPixelConversion, ChannelOrderAndMissingChannels) {
    const uint8_t bgra[4] = {10, 20, 30, 40};
    const Rgba c = readTexel(PixelFormat::bgra8Unorm, reinterpret_cast<const std::byte*>(bgra));
    EXPECT_FLOAT_EQ(c.r, 30 / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 20 / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 10 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 40 / 255.0f);
    const uint16_t rg[2] = {halfFromFloat(0.25f), halfFromFloat(-2.0f)};
    EXPECT_EQ(readTexel(PixelFormat::rg16Float, reinterpret_cast<const std::byte*>(rg)), (Rgba{0.25f, -2.0f, 0, 1}));
    uint8_t r8 = 0;
    writeTexel(PixelFormat::r8Unorm, {2.0f, 0.1f, 0.2f, 0.3f}, reinterpret_cast<std::byte*>(&r8));
    EXPECT_EQ(r8, 255);
}

}  // namespace
}  // namespace pemlark::gpu
