// The rasteriser's fast paths against its general ones, bit for bit: rows that one primitive
// draws straight into the textures against rows drawn in row storage, and blending fused with
// the texel conversions against converting to planes, blending and converting back.
#include "tests/platform/GpuTestSupport.hpp"

#include "platform/gpu/BrushShaders+Private.hpp"
#include "platform/gpu/CompositeBlend.hpp"
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/Half.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Rasterizer+Private.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::gpu::test {
namespace {

constexpr PixelFormat FORMATS[] = {PixelFormat::bgra8Unorm,  PixelFormat::rgba8Unorm, PixelFormat::rgba16Float,
                                   PixelFormat::rgba16Unorm, PixelFormat::r8Unorm,    PixelFormat::rg16Float};

bool isHalf(PixelFormat f) {
    return f == PixelFormat::rgba16Float || f == PixelFormat::rg16Float || f == PixelFormat::r16Float;
}

bool isUnorm(PixelFormat f) {
    return f == PixelFormat::bgra8Unorm || f == PixelFormat::rgba8Unorm || f == PixelFormat::rgba16Unorm ||
           f == PixelFormat::r8Unorm;
}

// Random texels; half formats get finite values in [-2, 2], none of them zero (blending nothing
// onto -0 gives +0).
std::vector<std::byte> randomTexels(PixelFormat format, size_t count, std::mt19937& random) {
    std::vector<std::byte> texels(count * bytesPerPixel(format));
    if (isHalf(format)) {
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (size_t i = 0; i + 1 < texels.size(); i += 2) {
            const float v = value(random);
            const uint16_t h = halfFromFloat(std::fabs(v) < 1e-3f ? 0.5f : v);
            std::memcpy(&texels[i], &h, 2);
        }
    } else {
        for (auto& b : texels)
            b = std::byte(random());
    }
    return texels;
}

RenderPipelineColorAttachmentDescriptor blending(BlendFactor src, BlendFactor dst) {
    RenderPipelineColorAttachmentDescriptor b;
    b.blendingEnabled = true;
    b.sourceRGBBlendFactor = b.sourceAlphaBlendFactor = src;
    b.destinationRGBBlendFactor = b.destinationAlphaBlendFactor = dst;
    return b;
}

TEST(GpuBlendKernels, BlendingIntoTexelsMatchesBlendingPlanes) {
    struct BlendCase {
        const char* label;
        RenderPipelineColorAttachmentDescriptor blend;
    };
    const BlendCase blends[] = {
        {"source-over", blending(BlendFactor::one, BlendFactor::oneMinusSourceAlpha)},
        {"additive", blending(BlendFactor::one, BlendFactor::one)},
        {"blend colour mix", blending(BlendFactor::blendColor, BlendFactor::oneMinusBlendColor)},
    };
    const Rgba constant{0.2f, 0.4f, 0.6f, 0.8f};
    const float specials[] = {std::nanf(""), std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 0.5f / 255.0f};
    std::mt19937 random(12);
    std::uniform_real_distribution<float> value(-0.3f, 1.3f);
    for (PixelFormat format : FORMATS) {
        for (const BlendCase& b : blends) {
            for (uint32_t n : {1u, 5u, 16u, 17u, 31u, 77u, 128u}) {
                for (bool fill : {false, true}) {
                    SCOPED_TRACE(std::string(toString(format)) + " " + b.label + " " + std::to_string(n) +
                                 (fill ? " onto a fill" : " onto texels"));
                    alignas(64) float src[2][4][MAX_SPAN_LENGTH];
                    for (int c = 0; c < 4; ++c)
                        for (uint32_t i = 0; i < n; ++i)
                            src[0][c][i] = src[1][c][i] = i % 13 == 5 ? specials[(i + c) % 5] : value(random);
                    const std::vector<std::byte> texels = randomTexels(format, n, random);
                    const Rgba fillColor{0.3f, 0.7f, 0.1f, 0.6f};
                    // General: planes, blend, back to texels.
                    alignas(64) float planes[4][MAX_SPAN_LENGTH];
                    float* const p[4] = {planes[0], planes[1], planes[2], planes[3]};
                    if (fill) {
                        for (uint32_t i = 0; i < n; ++i)
                            planes[0][i] = fillColor.r, planes[1][i] = fillColor.g, planes[2][i] = fillColor.b,
                            planes[3][i] = fillColor.a;
                    } else {
                        convertRowToPlanes(format, texels.data(), n, p);
                    }
                    blendSpan(b.blend, constant, {src[0][0], src[0][1], src[0][2], src[0][3]},
                              {planes[0], planes[1], planes[2], planes[3]}, n, nullptr, isUnorm(format));
                    std::vector<std::byte> expected(texels.size());
                    const float* const cp[4] = {planes[0], planes[1], planes[2], planes[3]};
                    convertPlanesToRow(format, cp, n, expected.data());
                    // Fused.
                    std::vector<std::byte> got = texels;
                    blendSpanIntoRow(b.blend, constant, {src[1][0], src[1][1], src[1][2], src[1][3]}, format,
                                     got.data(), fill ? &fillColor : nullptr, n, isUnorm(format));
                    ASSERT_EQ(got, expected);
                }
            }
        }
    }
}

// A uniform colour laid over 8-bit texels by the kernel gives the bits of the general path:
// texels to planes, the composite's normal blend at full coverage, planes back to texels; every
// span length up to a tile's width, so that the tails round as the scalar blend does.
TEST(GpuBlendKernels, ColorOverEightBitTexelsMatchesTheNormalComposite) {
    std::mt19937 random(21);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const CompositeBlendFunction normal = compositeBlendFunction(0, false);
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        const ColorOverKernel kernel = colorOverKernel(format);
        if (!kernel) continue;
        for (int trial = 0; trial < 400; ++trial) {
            // Every other colour on the byte grid with an alpha of a quarter, a half or three
            // quarters: its sums land on the half steps where the rounding of each product shows.
            const bool onGrid = trial % 2 == 1;
            const float a = onGrid                ? 0.25f * float(1 + trial / 2 % 3)
                            : trial % 7 == 0      ? 1.0f
                            : trial % 11 == 0     ? 0.0f
                                                  : unit(random);
            const auto channel = [&] { return (onGrid ? float(random() % 256) / 255.0f : unit(random)) * a; };
            const float color[4] = {channel(), channel(), channel(), a};
            for (uint32_t n = 1; n <= uint32_t(MAX_SPAN_LENGTH); ++n) {
                SCOPED_TRACE(std::string(toString(format)) + " trial " + std::to_string(trial) + " span " +
                             std::to_string(n));
                const std::vector<std::byte> texels = randomTexels(format, n, random);
                alignas(64) float planes[4][MAX_SPAN_LENGTH], source[4][MAX_SPAN_LENGTH], ones[MAX_SPAN_LENGTH];
                float* const p[4] = {planes[0], planes[1], planes[2], planes[3]};
                convertRowToPlanes(format, texels.data(), n, p);
                for (uint32_t i = 0; i < n; ++i) {
                    for (int c = 0; c < 4; ++c) source[c][i] = color[c];
                    ones[i] = 1;
                }
                normal({source[0], source[1], source[2], source[3]}, ones, {planes[0], planes[1], planes[2], planes[3]},
                       {planes[0], planes[1], planes[2], planes[3]}, n);
                std::vector<std::byte> expected(texels.size());
                const float* const cp[4] = {planes[0], planes[1], planes[2], planes[3]};
                convertPlanesToRow(format, cp, n, expected.data());
                std::vector<std::byte> got = texels;
                kernel(prepareColorOver(format, color), got.data(), n);
                ASSERT_EQ(got, expected);
            }
        }
    }
}

// The composite of the normal blend through planes over texels in place: the bits the kernel must give.
std::vector<std::byte> colorOverThroughPlanes(PixelFormat format, const float* color, std::vector<std::byte> texels) {
    const uint32_t n = uint32_t(texels.size() / 4);
    std::vector<float> planes(size_t(n) * 4), source(size_t(n) * 4), ones(n, 1.0f);
    float* const p[4] = {&planes[0], &planes[n], &planes[2 * n], &planes[3 * n]};
    convertRowToPlanes(format, texels.data(), n, p);
    for (int c = 0; c < 4; ++c)
        std::fill_n(&source[size_t(c) * n], n, color[c]);
    compositeBlendFunction(0, false)({&source[0], &source[n], &source[2 * n], &source[3 * n]}, ones.data(),
                                     {p[0], p[1], p[2], p[3]}, {p[0], p[1], p[2], p[3]}, n);
    const float* const cp[4] = {p[0], p[1], p[2], p[3]};
    convertPlanesToRow(format, cp, n, texels.data());
    return texels;
}

// The integer blend of a colour gives the bits of the float blend for every byte in every
// channel: by the fitted function where the channel has one (all four for colours within their
// alpha but for near-ties of rounding: a tenth or a half kept lands on them), by the table over a
// run of one byte (an opaque or a clear target's alpha), through the floats over other bytes; a
// colour beyond its alpha (clamped) or not a number too, with no channel fitted. Where the
// colour is uniform, calls over pieces of the row give the bits of one call.
TEST(GpuBlendKernels, ColorOverInIntegersGivesTheFloatBitsForEveryByte) {
    struct Case {
        const char* label;
        std::array<float, 4> color;
        std::optional<uint8_t> linear;  // the channels fitted (bits of the bytes in memory order)
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"opaque", {0.9f, 0.3f, 0.2f, 1.0f}, 0xF},
        {"nine tenths", {0.2f * 0.9f, 0.4f * 0.9f, 0.7f * 0.9f, 0.9f}, std::nullopt},
        {"on the byte grid", {64 / 255.0f, 32 / 255.0f, 0, 128 / 255.0f}, 0xF},
        {"half, halves", {0.25f, 0.5f, 0.0f, 0.5f}, std::nullopt},
        {"faint", {0.001f, 0.002f, 0.0f, 0.003f}, 0xF},
        {"clear", {0, 0, 0, 0}, 0xF},
        {"beyond its alpha", {0.9f, 0.1f, 0.1f, 0.5f}, 0},
        {"not a number", {nan, 0.1f, 0.1f, 0.5f}, 0},
    };
    // Pixel j holds j in every channel; then each channel sees every byte beside other values;
    // then runs of one alpha (opaque, clear, half) under varied colours, a vector or more long;
    // then runs of one texel, of lengths that end inside vectors and across them.
    std::vector<std::byte> texels;
    for (uint32_t j = 0; j < 256; ++j)
        for (int c = 0; c < 4; ++c) texels.push_back(std::byte(j));
    for (uint32_t j = 0; j < 256; ++j)
        for (uint32_t c = 0; c < 4; ++c) texels.push_back(std::byte((j * (7 + 2 * c) + 31 * c) & 255));
    for (uint8_t alpha : {255, 0, 128}) {
        for (uint32_t j = 0; j < 64; ++j) {
            const uint8_t colour = uint8_t(std::min<uint32_t>(alpha, j * 5));
            for (uint8_t v : {colour, uint8_t(colour / 2), uint8_t(alpha - colour), alpha}) texels.push_back(std::byte(v));
        }
    }
    for (uint32_t run = 0; run < 24; ++run) {
        const uint8_t value[4] = {uint8_t(run * 41), uint8_t(run * 13 + 7), uint8_t(255 - run * 9), run % 3 ? uint8_t(255) : uint8_t(run * 11)};
        for (uint32_t k = 0; k < 1 + (run * 7) % 29; ++k)
            for (uint8_t v : value) texels.push_back(std::byte(v));
    }
    const uint32_t total = uint32_t(texels.size() / 4);
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        const ColorOverKernel kernel = colorOverKernel(format);
        if (!kernel) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(toString(format)) + " " + c.label);
            const PreparedColorOver over = prepareColorOver(format, c.color.data());
            EXPECT_TRUE(over.integer);
            if (c.linear)
                EXPECT_EQ(over.linear, *c.linear);
            for (uint32_t n : {total, total - 3}) {
                const std::vector<std::byte> row(texels.begin(), texels.begin() + n * 4);
                std::vector<std::byte> got = row;
                kernel(over, got.data(), n);
                EXPECT_EQ(got, colorOverThroughPlanes(format, c.color.data(), row)) << n << " texels";
                // Uniform: calls over pieces of the row, each with its own tail, give the same bits.
                if (!over.uniform) continue;
                std::vector<std::byte> pieces = row;
                for (uint32_t at = 0, k = 0; at < n; ++k) {
                    const uint32_t length = std::min(n - at, 1 + (k * 37 + 11) % 61);
                    kernel(over, pieces.data() + size_t(at) * 4, length);
                    at += length;
                }
                EXPECT_EQ(pieces, got) << n << " texels in pieces";
            }
        }
        // Nearly every colour within its alpha has every channel fitted.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int fitted = 0, uniform = 0;
        for (int trial = 0; trial < 1000; ++trial) {
            const float a = unit(random);
            const float color[4] = {unit(random) * a, unit(random) * a, unit(random) * a, a};
            const PreparedColorOver over = prepareColorOver(format, color);
            fitted += over.linear == 0xF ? 1 : 0;
            uniform += over.uniform ? 1 : 0;
        }
        EXPECT_GE(fitted, 900) << toString(format);
        // And nearly every one is uniform: its tail rounds as its vectors do.
        EXPECT_GE(uniform, 900) << toString(format);
    }
}

// The colours a thread keeps made ready give what making them afresh gives: more colours than it
// keeps, a few steps apart (near in their bits), met again in another order and format.
TEST(GpuBlendKernels, KeptColorsAreTheColorsAsked) {
    std::vector<std::array<float, 4>> colors;
    for (int i = 0; i < 300; ++i) {
        const float a = 0.5f + float(i % 5) * 0.1f;
        colors.push_back({float(i % 4) * 0.1f * a, 0.4f * a, float(i / 4 % 10) / 10 * a + float(i / 40) * 1e-6f, a});
    }
    const auto same = [](const PreparedColorOver& x, const PreparedColorOver& y) {
        return std::memcmp(x.color, y.color, sizeof x.color) == 0 && std::memcmp(x.mul, y.mul, sizeof x.mul) == 0 &&
               std::memcmp(x.add, y.add, sizeof x.add) == 0 && std::memcmp(x.table, y.table, sizeof x.table) == 0 &&
               x.linear == y.linear && x.integer == y.integer && x.uniform == y.uniform;
    };
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        std::vector<PreparedColorOver> first;
        for (const auto& c : colors) first.push_back(prepareColorOver(format, c.data()));
        for (size_t round = 0; round < 2; ++round)
            for (size_t k = 0; k < colors.size(); ++k) {
                const size_t i = round == 0 ? colors.size() - 1 - k : (k * 7) % colors.size();
                ASSERT_TRUE(same(prepareColorOver(format, colors[i].data()), first[i])) << toString(format) << " " << i;
            }
    }
    // Formats apart: the channels' order differs.
    const float c[4] = {0.3f, 0.1f, 0.2f, 0.9f};
    const PreparedColorOver bgra = prepareColorOver(PixelFormat::bgra8Unorm, c);
    EXPECT_FALSE(same(prepareColorOver(PixelFormat::rgba8Unorm, c), bgra));
    EXPECT_TRUE(same(prepareColorOver(PixelFormat::bgra8Unorm, c), bgra));
}

// Source-over fused into 8-bit texels against the plane kernel between the scalar reference
// conversions: every source alpha and destination value, with source colours around the alpha
// (premultiplied, and just out of it).
TEST(GpuBlendKernels, SourceOverIntoEightBitTexelsMatchesTheReferenceConversions) {
    const auto over = blending(BlendFactor::one, BlendFactor::oneMinusSourceAlpha);
    constexpr uint32_t N = 256;  // whole vectors on every target
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        for (int alpha = 0; alpha < 256; ++alpha) {
            const int colours[] = {0, 1, alpha - 1, alpha, alpha + 1, 127, 128, 254, 255};
            for (int colour : colours) {
                if (colour < 0 || colour > 255)
                    continue;
                SCOPED_TRACE(std::string(toString(format)) + " alpha " + std::to_string(alpha) + " colour " +
                             std::to_string(colour));
                // Source pixel i: (colour, colour ^ i, i, alpha); destination pixel i: every channel
                // takes every value across the row.
                std::vector<std::byte> source(N * 4), texels(N * 4);
                for (uint32_t i = 0; i < N; ++i) {
                    const uint8_t s[4] = {uint8_t(colour), uint8_t(colour ^ i), uint8_t(i), uint8_t(alpha)};
                    const uint8_t d[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i * 13 + 5)};
                    std::memcpy(&source[i * 4], s, 4);
                    std::memcpy(&texels[i * 4], d, 4);
                }
                alignas(64) float src[4][N], dst[4][N];
                float* const sp[4] = {src[0], src[1], src[2], src[3]};
                float* const dp[4] = {dst[0], dst[1], dst[2], dst[3]};
                reference::convertRowToPlanes(format, source.data(), N, sp);
                reference::convertRowToPlanes(format, texels.data(), N, dp);
                std::vector<std::byte> expected(N * 4), got = texels;
                for (uint32_t at = 0; at < N; at += MAX_SPAN_LENGTH) {
                    const ColorPlanes s{src[0] + at, src[1] + at, src[2] + at, src[3] + at};
                    blendSpanIntoRow(over, {}, s, format, got.data() + at * 4, nullptr, MAX_SPAN_LENGTH, true);
                    blendSpan(over, {}, s, {dst[0] + at, dst[1] + at, dst[2] + at, dst[3] + at}, MAX_SPAN_LENGTH,
                              nullptr, true);
                }
                const float* const cp[4] = {dst[0], dst[1], dst[2], dst[3]};
                reference::convertPlanesToRow(format, cp, N, expected.data());
                ASSERT_EQ(got, expected);
            }
        }
    }
}

// Lines that step one texel per sample along a texel row are read as whole rows through each
// format's conversion kernel: the bits of sampling every point on its own, whatever the length
// (whole vectors and tails), the start (inside, left of, straddling the right edge) and the
// sub-texel offset (a quarter texel for nearest, texel centres for linear).
TEST(GpuSamplerRows, LinesAlongTexelRowsMatchPointSamplingInEveryFormat) {
    constexpr PixelFormat SAMPLED[] = {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::rgba16Float,
                                       PixelFormat::rgba16Unorm, PixelFormat::r8Unorm,    PixelFormat::rg16Float,
                                       PixelFormat::r16Float};
    auto device = Device::create();
    const auto point = device->makeSamplerState(SamplerDescriptor{});  // nearest: the texel itself
    const uint32_t w = 150, h = 5;
    std::mt19937 random(21);
    for (PixelFormat format : SAMPLED) {
        auto texture = makeTarget(*device, format, w, h);
        const auto texels = randomTexels(format, size_t(w) * h, random);
        texture->replaceRegion(Region::make2D(0, 0, w, h), 0, texels.data(), w * bytesPerPixel(format));
        for (auto filter : {SamplerMinMagFilter::nearest, SamplerMinMagFilter::linear}) {
            SamplerDescriptor sd;
            sd.minFilter = sd.magFilter = filter;
            auto sampler = device->makeSamplerState(sd);
            const float offset = filter == SamplerMinMagFilter::nearest ? 0.25f : 0.5f;
            for (uint32_t count : {1u, 7u, 16u, 33u, 77u, 128u})
                for (int32_t x0 : {0, 3, -9, 101}) {
                    SCOPED_TRACE(std::string(toString(format)) + (filter == SamplerMinMagFilter::nearest ? " nearest " : " linear ") +
                                 std::to_string(count) + " from " + std::to_string(x0));
                    alignas(64) float planes[4][MAX_SPAN_LENGTH];
                    float* const out[4] = {planes[0], planes[1], planes[2], planes[3]};
                    const float y = 2.5f;
                    sampler->sampleLine(*texture, (float(x0) + offset) / float(w), y / float(h), 1.0f / float(w), 0,
                                        count, out);
                    for (uint32_t i = 0; i < count; ++i) {
                        const Rgba e = point->sample(*texture, (float(x0 + int32_t(i)) + 0.5f) / float(w), y / float(h));
                        const Rgba got{planes[0][i], planes[1][i], planes[2][i], planes[3][i]};
                        ASSERT_EQ(std::memcmp(&got, &e, sizeof got), 0)
                            << i << ": " << got.r << " " << got.g << " " << got.b << " " << got.a << " against " << e.r
                            << " " << e.g << " " << e.b << " " << e.a;
                    }
                }
        }
    }
}

// Every filter, addressing pair and coordinate space over a w × h texture of random texels of
// each format: fn(texture, sampler, s scale, t scale, the setup's name).
template <typename F>
void forEachSampling(std::span<const PixelFormat> formats, uint32_t w, uint32_t h, uint32_t seed, F&& fn) {
    constexpr SamplerAddressMode EDGE = SamplerAddressMode::clampToEdge, ZERO = SamplerAddressMode::clampToZero;
    constexpr std::pair<SamplerAddressMode, SamplerAddressMode> ADDRESSING[] = {
        {EDGE, EDGE}, {ZERO, ZERO}, {EDGE, ZERO}, {ZERO, EDGE}};
    auto device = Device::create();
    std::mt19937 random(seed);
    for (PixelFormat format : formats) {
        auto texture = makeTarget(*device, format, w, h);
        const auto texels = randomTexels(format, size_t(w) * h, random);
        texture->replaceRegion(Region::make2D(0, 0, w, h), 0, texels.data(), w * bytesPerPixel(format));
        for (auto filter : {SamplerMinMagFilter::nearest, SamplerMinMagFilter::linear})
            for (auto [sAddress, tAddress] : ADDRESSING)
                for (bool normalized : {true, false}) {
                    SamplerDescriptor sd;
                    sd.minFilter = sd.magFilter = filter;
                    sd.sAddressMode = sAddress, sd.tAddressMode = tAddress;
                    sd.normalizedCoordinates = normalized;
                    auto sampler = device->makeSamplerState(sd);
                    const float sx = normalized ? 1.0f / float(w) : 1.0f, sy = normalized ? 1.0f / float(h) : 1.0f;
                    fn(*texture, *sampler, sx, sy,
                       std::string(toString(format)) + (filter == SamplerMinMagFilter::nearest ? " nearest " : " linear ") +
                           (sAddress == ZERO ? "s zero " : "s edge ") + (tAddress == ZERO ? "t zero " : "t edge ") +
                           (normalized ? "normalised " : "texels "));
                }
    }
}

// Lines that stay on one row but do not step one texel a sample (a composite a little larger or
// smaller than its texture, a mirrored one, one far off the edge) are read a row of texels at a
// time: the bits of sampling every point on its own, in normalised and texel coordinates, for
// each filter and addressing of either axis, rows inside, on the last row's edge, outside and far
// outside, lines starting and ending outside the texture, a line of no step, and lines spread
// wider than a chunk holds.
TEST(GpuSamplerRows, LinesOffTheTexelGridMatchPointSampling) {
    struct Line {
        const char* label;
        float x0, scale, y;  // in texels: the first sample, the step, the row
        uint32_t count;
    };
    const Line LINES[] = {
        {"a shade larger", 0.6f, 1.0f / 1.00055f, 7.2f, 128},  {"a shade smaller", 45.6f, 1.0006f, 29.7f, 77},
        {"halved", 3.3f, 2.0f, 2.5f, 70},                      {"magnified", -4.7f, 0.37f, 0.1f, 128},
        {"mirrored", 148.9f, -1.003f, 4.6f, 129},              {"from the left", -20.25f, 1.01f, 3.9f, 64},
        {"past the right", 120.4f, 0.99f, 1.0f, 65},           {"above", 10.1f, 1.02f, -3.4f, 33},
        {"below", 10.1f, 1.02f, 5.2f, 33},                     {"on the last row", 10.1f, 1.02f, 4.5f, 33},
        {"spread wide", 0.3f, 5.3f, 2.2f, 100},                {"one sample", 75.25f, 1.5f, 2.75f, 1},
        {"no step", 10.25f, 0.0f, 2.5f, 90},                   {"mirrored across the top", 36.9f, -0.61f, -0.4f, 90},
        {"far above", 0.5f, 0.37f, -20.0f, 90},                {"far below", -3.2f, 1.7f, 1e9f, 90},
    };
    constexpr PixelFormat SAMPLED[] = {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::rgba16Float,
                                       PixelFormat::r8Unorm};
    forEachSampling(SAMPLED, 150, 5, 33, [&](const Texture& texture, const SamplerState& sampler, float sx, float sy,
                                               const std::string& setup) {
        for (const Line& line : LINES) {
            SCOPED_TRACE(setup + line.label);
            alignas(64) float planes[4][160];
            float* const out[4] = {planes[0], planes[1], planes[2], planes[3]};
            const float u0 = line.x0 * sx, du = line.scale * sx, v = line.y * sy;
            sampler.sampleLine(texture, u0, v, du, 0, line.count, out);
            for (uint32_t i = 0; i < line.count; ++i) {
                const Rgba e = sampler.sample(texture, u0 + float(i) * du, v);
                const Rgba got{planes[0][i], planes[1][i], planes[2][i], planes[3][i]};
                ASSERT_EQ(std::memcmp(&got, &e, sizeof got), 0)
                    << i << ": " << got.r << " " << got.g << " " << got.b << " " << got.a << " against "
                    << e.r << " " << e.g << " " << e.b << " " << e.a;
            }
        }
    });
}

// Lines that cross rows (a turned, sheared or warped draw) are sampled a chunk at a time, 8-bit
// texels blended in vectors where the four a sample reads lie inside: the bits of sampling every
// point on its own, for each filter, addressing and coordinate space, lines wholly inside, across
// every edge, entering and leaving the texture, steep and nearly flat, and far outside.
TEST(GpuSamplerRows, LinesAcrossRowsMatchPointSampling) {
    struct Line {
        const char* label;
        float x0, y0, dx, dy;  // in texels: the first sample and the step
        uint32_t count;
    };
    const Line LINES[] = {
        {"nearly flat", 2.3f, 7.6f, 0.93f, 0.0135f, 128},      {"turned", 10.2f, 3.1f, 0.87f, 0.49f, 60},
        {"steep", 70.7f, -2.2f, 0.05f, 1.3f, 40},              {"across the corner", -6.4f, -5.9f, 1.1f, 0.9f, 170},
        {"leaving the right", 140.3f, 20.4f, 0.7f, -0.3f, 33}, {"up and left", 149.6f, 39.7f, -1.7f, -0.45f, 99},
        {"along the last row", 3.4f, 39.6f, 1.2f, 1e-4f, 100}, {"far off", -1e8f, 3.0f, 2e6f, 0.5f, 90},
        {"one sample", 75.25f, 2.75f, 1.5f, 0.25f, 1},
    };
    constexpr PixelFormat SAMPLED[] = {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::rgba16Float};
    forEachSampling(SAMPLED, 150, 40, 34, [&](const Texture& texture, const SamplerState& sampler, float sx, float sy,
                                               const std::string& setup) {
        for (const Line& line : LINES) {
            SCOPED_TRACE(setup + line.label);
            alignas(64) float planes[4][176];
            float* const out[4] = {planes[0], planes[1], planes[2], planes[3]};
            const float u0 = line.x0 * sx, du = line.dx * sx, v0 = line.y0 * sy, dv = line.dy * sy;
            sampler.sampleLine(texture, u0, v0, du, dv, line.count, out);
            for (uint32_t i = 0; i < line.count; ++i) {
                const Rgba e = sampler.sample(texture, u0 + float(i) * du, v0 + float(i) * dv);
                const Rgba got{planes[0][i], planes[1][i], planes[2][i], planes[3][i]};
                ASSERT_EQ(std::memcmp(&got, &e, sizeof got), 0)
                    << i << ": " << got.r << " " << got.g << " " << got.b << " " << got.a << " against "
                    << e.r << " " << e.g << " " << e.b << " " << e.a;
            }
        }
    });
}


// sampler 1 at varyings 0-1 (texel coordinates) into attachment 1, through the span; the
// reference reads both through the samplers' own line sampling.
void twoTexturesFragment(FragmentSpan& s) {
    s.sampleTexture(0, 0, 4, 5, s.color(0));
    s.sampleTexture(1, 1, 0, 1, s.color(1));
}
void twoTexturesBySamplerFragment(FragmentSpan& s) {
    const int textures[2][3] = {{0, 4, 5}, {1, 0, 1}};
    for (int k = 0; k < 2; ++k) {
        const auto [t, u, v] = textures[k];
        s.bindings().sampler(t)->sampleLine(*s.bindings().texture(t), s.varyingStart(u), s.varyingStart(v),
                                            s.varyingDx(u), s.varyingDx(v), s.count, s.color(k).planes());
    }
}

// Reads the target and writes half of it through blending: direct rows blend into the span
// they loaded for reading.
void halfDestinationFragment(FragmentSpan& s) {
    const ConstColorPlanes d = s.destination(0);
    const ColorPlanes o = s.color(0);
    for (uint32_t i = 0; i < s.count; ++i)
        o.r[i] = d.r[i] * 0.5f, o.g[i] = d.g[i] * 0.5f, o.b[i] = d.b[i] * 0.5f, o.a[i] = d.a[i] * 0.5f;
}

// The texture's sample by the linear sampler of the function's own at the uv varyings.
void ownLinearCopyFragment(FragmentSpan& s) {
    linearQuadSampler().sampleLine(*s.bindings().texture(0), s.varyingStart(4), s.varyingStart(5), s.varyingDx(4),
                                   s.varyingDx(5), s.count, s.color(0).planes());
}

// Lays the premultiplied colour of fragment buffer 0 over attachment 0 by the normal composite,
// as the vector fill does; the rasteriser may blend it in by its colour kernel.
void colorOverFragment(FragmentSpan& s) {
    const auto& color = s.bindings().value<std::array<float, 4>>(0);
    const ColorPlanes o = s.color(0);
    for (int c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < s.count; ++i)
            o.planes()[c][i] = color[size_t(c)] + o.planes()[c][i] * (1.0f - color[3]);
}

std::shared_ptr<Library> fastPathLibrary() {
    static const std::shared_ptr<Library> library = [] {
        auto l = std::make_shared<Library>();
        l->addFragmentFunction("color_over_fragment",
                               FragmentFunction{.entry = &colorOverFragment,
                                                .laysColorOver = ColorOver{.color = [](const Bindings& b, float* out) {
                                                    const auto& color = b.value<std::array<float, 4>>(0);
                                                    std::copy(color.begin(), color.end(), out);
                                                    return true;
                                                }}});
        l->addVertexFunction("test_vertex", VertexFunction{&testVertex, 6});
        l->addFragmentFunction("half_destination_fragment", FragmentFunction{&halfDestinationFragment});
        l->addFragmentFunction("two_textures_fragment", FragmentFunction{&twoTexturesFragment});
        l->addFragmentFunction("two_textures_by_sampler_fragment", FragmentFunction{&twoTexturesBySamplerFragment});
        // Copies of the texture: spans that read its whole texels may take them without the function.
        l->addFragmentFunction("copy_fragment",
                               FragmentFunction{.entry = &texturedFragment,
                                                .copiesTexture = TextureCopy{.texture = 0, .sampler = 0, .u = 4, .v = 5}});
        l->addFragmentFunction(
            "own_linear_copy_fragment",
            FragmentFunction{.entry = &ownLinearCopyFragment,
                             .copiesTexture = TextureCopy{.texture = 0, .sampler = TextureCopy::OWN_LINEAR_SAMPLER, .u = 4, .v = 5}});
        // Discards nothing, but may: its rows never go straight to the textures.
        l->addFragmentFunction("solid_discarding_fragment", FragmentFunction{&solidFragment, true});
        return l;
    }();
    return library;
}

struct Scene {
    const char* label;
    const char* fragment;  // a test library function, or half_destination_fragment
    RenderPipelineColorAttachmentDescriptor blend;
    LoadAction load;
    bool triangle;  // a rotated triangle instead of an axis-aligned quad (the rectangle path)
    // Where set, the quad reads the texture texel for texel inside it, its pixel centres this
    // fraction of a texel past the texel centres.
    std::optional<float> texelShift;
};

// Draws the scene, then, with overlay, a transparent source-over quad over rows [overlayTop,
// h) by a function that may discard: it leaves every pixel as it was but draws those rows in
// row storage.
std::vector<std::byte> drawScene(Device& device, const Scene& scene, PixelFormat format, bool overlay,
                                 float overlayTop) {
    const uint32_t w = 300, h = 70;  // tiles partly covered on the right and at the bottom
    auto target = makeTarget(device, format, w, h);
    std::mt19937 random(3);
    const auto initial = randomTexels(format, size_t(w) * h, random);
    target->replaceRegion(Region::make2D(0, 0, w, h), 0, initial.data(), w * bytesPerPixel(format));
    // A texture read texel for texel is of the target's format, so that its texels may be copied.
    const PixelFormat textureFormat = scene.texelShift ? format : PixelFormat::rgba8Unorm;
    auto texture = makeTarget(device, textureFormat, 64, 64);
    const auto texels = randomTexels(textureFormat, 64 * 64, random);
    texture->replaceRegion(Region::make2D(0, 0, 64, 64), 0, texels.data(), 64 * bytesPerPixel(textureFormat));
    auto sampler = device.makeSamplerState(SamplerDescriptor{});

    RenderPipelineDescriptor pd;
    pd.vertexFunction = testLibrary()->makeFunction("test_vertex");
    const std::string fragment = scene.fragment;
    pd.fragmentFunction = fragment == "half_destination_fragment" || fragment.ends_with("copy_fragment")
                              ? fastPathLibrary()->makeFunction(scene.fragment)
                              : testLibrary()->makeFunction(scene.fragment);
    pd.colorAttachments[0] = scene.blend;
    pd.colorAttachments[0].pixelFormat = format;
    auto pipeline = *device.makeRenderPipelineState(pd);
    RenderPipelineDescriptor td;
    td.vertexFunction = testLibrary()->makeFunction("test_vertex");
    td.fragmentFunction = fastPathLibrary()->makeFunction("solid_discarding_fragment");
    td.colorAttachments[0] = blending(BlendFactor::one, BlendFactor::oneMinusSourceAlpha);
    td.colorAttachments[0].pixelFormat = format;
    auto transparent = *device.makeRenderPipelineState(td);

    const std::array<float, 4> color = {0.45f, 0.3f, 0.2f, 0.6f};
    std::vector<TestVertex> shape;
    if (scene.texelShift) {
        const float shift = *scene.texelShift;
        auto v = [&](float x, float y) {
            return pixelVertex(x, y, w, h, color, (x - 3 + shift) / 64.0f, (y - 5 + shift) / 64.0f);
        };
        shape = {v(3, 5), v(67, 5), v(3, 69), v(67, 69)};
    } else if (scene.triangle) {
        shape = {pixelVertex(10.3f, 3.6f, w, h, color, 0.1f, 0.0f), pixelVertex(290.2f, 20.1f, w, h, color, 1.0f, 0.2f),
                 pixelVertex(60.7f, 66.4f, w, h, color, 0.3f, 1.0f)};
    } else {
        // One texel per pixel in x: the texture is read along its rows.
        auto v = [&](float x, float y) { return pixelVertex(x, y, w, h, color, (x - 3.3f) / 64.0f, y / 64.0f); };
        shape = {v(3.3f, 2.5f), v(261.7f, 2.5f), v(3.3f, 60.2f), v(261.7f, 60.2f)};
    }
    auto shapeBuffer = vertexBuffer(device, shape);
    const std::array<float, 4> none = {0, 0, 0, 0};
    auto overlayBuffer = vertexBuffer(device, {pixelVertex(0, overlayTop, w, h, none), pixelVertex(float(w), overlayTop, w, h, none),
                                               pixelVertex(0, float(h), w, h, none), pixelVertex(float(w), float(h), w, h, none)});
    auto cb = renderPass(device, colorPass(target, scene.load, {0.25, 0.5, 0.75, 0.5}), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(shapeBuffer, 0, 0);
        e.setFragmentTexture(texture, 0);
        e.setFragmentSamplerState(sampler, 0);
        e.setBlendColor(0.2f, 0.4f, 0.6f, 0.8f);
        e.drawPrimitives(scene.triangle ? PrimitiveType::triangle : PrimitiveType::triangleStrip, 0,
                         uint32_t(shape.size()));
        if (overlay) {
            e.setRenderPipelineState(transparent);
            e.setVertexBuffer(overlayBuffer, 0, 0);
            e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        }
    });
    EXPECT_EQ(cb->status(), CommandBufferStatus::completed);
    return readPixels<std::byte>(*target);
}

// Spans that sample two textures each, of different formats and sizes, read whole texel rows
// as the samplers' line sampling does, where the line lies inside a texture and where it runs
// off its edge or between texels: normalised and texel coordinates, nearest and linear.
TEST(GpuSamplerRows, SpansSampleEachBoundTextureAsItsSamplerDoes) {
    auto device = Device::create();
    const uint32_t w = 300, h = 70;
    std::mt19937 random(8);
    auto first = makeTarget(*device, PixelFormat::rgba8Unorm, 200, 64);
    auto second = makeTarget(*device, PixelFormat::bgra8Unorm, 120, 90);
    for (const auto& t : {first, second}) {
        const auto texels = randomTexels(t->pixelFormat(), size_t(t->width()) * t->height(), random);
        t->replaceRegion(Region::make2D(0, 0, t->width(), t->height()), 0, texels.data(),
                         t->width() * bytesPerPixel(t->pixelFormat()));
    }
    struct Case {
        const char* label;
        SamplerMinMagFilter secondFilter;
        float shift;  // coordinates of the second sample, from the pixel's, in texels
        bool sameTexture = false;  // the second samples the first texture, in normalised coordinates
    };
    for (const Case c : {Case{"nearest at a quarter texel", SamplerMinMagFilter::nearest, -20.25f},
                         Case{"linear at texel centres", SamplerMinMagFilter::linear, 10.0f},
                         Case{"linear between texels", SamplerMinMagFilter::linear, 10.3f},
                         Case{"one texture, nearest and linear", SamplerMinMagFilter::linear, -3.25f, true}}) {
        SCOPED_TRACE(c.label);
        SamplerDescriptor secondSampler;
        secondSampler.minFilter = secondSampler.magFilter = c.secondFilter;
        secondSampler.normalizedCoordinates = c.sameTexture;
        auto samplers = std::array{device->makeSamplerState(SamplerDescriptor{}), device->makeSamplerState(secondSampler)};
        const float scale = c.sameTexture ? 1.0f / 200.0f : 1.0f, scaleY = c.sameTexture ? 1.0f / 64.0f : 1.0f;
        auto v = [&](float x, float y) {
            return pixelVertex(x, y, w, h, {(x + c.shift) * scale, (y - 3.0f) * scaleY, 0, 0}, (x - 3.25f) / 200.0f,
                               y / 64.0f);
        };
        auto quad = vertexBuffer(*device, {v(3.3f, 2.5f), v(261.7f, 2.5f), v(3.3f, 68.2f), v(261.7f, 68.2f)});
        std::vector<std::vector<std::byte>> drawn;
        for (const char* fragment : {"two_textures_fragment", "two_textures_by_sampler_fragment"}) {
            RenderPipelineDescriptor pd;
            pd.vertexFunction = testLibrary()->makeFunction("test_vertex");
            pd.fragmentFunction = fastPathLibrary()->makeFunction(fragment);
            pd.colorAttachments[0].pixelFormat = pd.colorAttachments[1].pixelFormat = PixelFormat::rgba16Float;
            auto pipeline = *device->makeRenderPipelineState(pd);
            auto a = makeTarget(*device, PixelFormat::rgba16Float, w, h), b = makeTarget(*device, PixelFormat::rgba16Float, w, h);
            RenderPassDescriptor pass = colorPass(a);
            pass.colorAttachments[1].texture = b;
            pass.colorAttachments[1].loadAction = LoadAction::clear;
            pass.colorAttachments[1].storeAction = StoreAction::store;
            auto cb = renderPass(*device, pass, [&](RenderCommandEncoder& e) {
                e.setRenderPipelineState(pipeline);
                e.setVertexBuffer(quad, 0, 0);
                e.setFragmentTexture(first, 0);
                e.setFragmentTexture(c.sameTexture ? first : second, 1);
                e.setFragmentSamplerState(samplers[0], 0);
                e.setFragmentSamplerState(samplers[1], 1);
                e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            });
            ASSERT_EQ(cb->status(), CommandBufferStatus::completed);
            drawn.push_back(readPixels<std::byte>(*a));
            drawn.push_back(readPixels<std::byte>(*b));
        }
        EXPECT_EQ(drawn[0], drawn[2]);
        EXPECT_EQ(drawn[1], drawn[3]);
    }
}

TEST(GpuDirectRows, DrawLikeRowStorage) {
    const auto over = blending(BlendFactor::one, BlendFactor::oneMinusSourceAlpha);
    const Scene scenes[] = {
        {"textured source-over", "textured_fragment", over, LoadAction::load, false},
        {"textured source-over onto a clear", "textured_fragment", over, LoadAction::clear, false},
        {"solid source-over triangle", "solid_fragment", over, LoadAction::load, true},
        {"solid additive", "solid_fragment", blending(BlendFactor::one, BlendFactor::one), LoadAction::load, false},
        {"solid blend colour mix onto a clear", "solid_fragment",
         blending(BlendFactor::blendColor, BlendFactor::oneMinusBlendColor), LoadAction::clear, true},
        {"programmable over", "over_fragment", {}, LoadAction::load, false},
        {"programmable over onto a clear", "over_fragment", {}, LoadAction::clear, true},
        {"replacing", "solid_fragment", {}, LoadAction::load, true},
        {"reading the destination while blending", "half_destination_fragment", over, LoadAction::load, false},
        {"copying whole texels", "copy_fragment", {}, LoadAction::load, false, 0.0f},
        {"copying whole texels onto a clear", "copy_fragment", {}, LoadAction::clear, false, 0.0f},
        {"copying between texels", "copy_fragment", {}, LoadAction::load, false, 0.5f},
        {"copying whole texels by its own sampler", "own_linear_copy_fragment", {}, LoadAction::load, false, 0.0f},
        {"copying by its own sampler a quarter texel off", "own_linear_copy_fragment", {}, LoadAction::load, false, 0.25f},
    };
    auto device = Device::create();
    for (PixelFormat format : FORMATS) {
        for (const Scene& s : scenes) {
            SCOPED_TRACE(std::string(toString(format)) + ": " + s.label);
            const auto direct = drawScene(*device, s, format, false, 0);
            const auto rows = drawScene(*device, s, format, true, 0);
            const auto mixed = drawScene(*device, s, format, true, 31.5f);  // rows above 31 direct
            ASSERT_EQ(direct, rows);
            ASSERT_EQ(mixed, rows);
        }
    }
}

// Rows that several primitives draw give the bits of drawing each primitive in a pass of its own,
// straight into the textures one after another or in row storage (a transparent draw that may
// discard opens the pass): overlapping rectangles and triangles, fixed-function and programmable
// blending, reading the destination and replacing, onto loaded, cleared (to values the formats
// round) and two attachments.
TEST(GpuDirectRows, SeveralPrimitivesDrawLikeSeparatePasses) {
    const auto over = blending(BlendFactor::one, BlendFactor::oneMinusSourceAlpha);
    struct Draw {
        const char* fragment;
        RenderPipelineColorAttachmentDescriptor blend;
        bool triangle;
        float x0, y0, x1, y1;  // the quad, or the triangle's bounds
    };
    const Draw draws[] = {
        {"textured_fragment", over, false, 3.3f, 2.5f, 261.7f, 60.2f},
        {"solid_fragment", blending(BlendFactor::one, BlendFactor::one), true, 10.3f, 3.6f, 290.2f, 66.4f},
        {"over_fragment", {}, false, 40.5f, 20.25f, 300.0f, 70.0f},
        {"half_destination_fragment", over, true, 0.0f, 0.0f, 200.0f, 50.0f},
        {"solid_fragment", {}, false, 120.0f, 30.0f, 180.0f, 45.0f},
        {"textured_fragment", over, true, 5.0f, 1.0f, 295.0f, 69.0f},
    };
    const uint32_t w = 300, h = 70;
    auto device = Device::create();
    auto texture = makeTarget(*device, PixelFormat::rgba8Unorm, 64, 64);
    std::mt19937 random(9);
    const auto texels = randomTexels(PixelFormat::rgba8Unorm, 64 * 64, random);
    texture->replaceRegion(Region::make2D(0, 0, 64, 64), 0, texels.data(), 64 * 4);
    auto sampler = device->makeSamplerState(SamplerDescriptor{});
    for (PixelFormat format : FORMATS) {
        const auto initial = randomTexels(format, size_t(w) * h, random);
        const auto second = randomTexels(format, size_t(w) * h, random);
        for (LoadAction load : {LoadAction::load, LoadAction::clear})
            for (bool twoAttachments : {false, true})
                for (bool rowStorage : {false, true}) {
                SCOPED_TRACE(std::string(toString(format)) + (load == LoadAction::load ? " load" : " clear") +
                             (twoAttachments ? " two attachments" : "") + (rowStorage ? " row storage" : ""));
                // Draws every draw in one pass, or each in its own (the first with the load action).
                auto draw = [&](bool separate) {
                    auto target = makeTarget(*device, format, w, h);
                    auto other = makeTarget(*device, format, w, h);
                    target->replaceRegion(Region::make2D(0, 0, w, h), 0, initial.data(), w * bytesPerPixel(format));
                    other->replaceRegion(Region::make2D(0, 0, w, h), 0, second.data(), w * bytesPerPixel(format));
                    std::vector<std::shared_ptr<RenderPipelineState>> pipelines;
                    std::vector<std::shared_ptr<Buffer>> buffers;
                    for (const Draw& d : draws) {
                        RenderPipelineDescriptor pd;
                        pd.vertexFunction = testLibrary()->makeFunction("test_vertex");
                        pd.fragmentFunction = std::string(d.fragment) == "half_destination_fragment"
                                                  ? fastPathLibrary()->makeFunction(d.fragment)
                                                  : testLibrary()->makeFunction(d.fragment);
                        pd.colorAttachments[0] = d.blend;
                        pd.colorAttachments[0].pixelFormat = format;
                        pd.colorAttachments[1].pixelFormat = twoAttachments ? format : PixelFormat::invalid;
                        pipelines.push_back(*device->makeRenderPipelineState(pd));
                        const std::array<float, 4> color = {0.45f, 0.3f, 0.2f, 0.6f};
                        auto v = [&](float x, float y) {
                            return pixelVertex(x, y, w, h, color, (x - 3.3f) / 64.0f, y / 64.0f);
                        };
                        buffers.push_back(vertexBuffer(
                            *device, d.triangle ? std::vector<TestVertex>{v(d.x0, d.y0 + 1), v(d.x1, d.y0),
                                                                          v((d.x0 + d.x1) / 2, d.y1)}
                                                : std::vector<TestVertex>{v(d.x0, d.y0), v(d.x1, d.y0), v(d.x0, d.y1),
                                                                          v(d.x1, d.y1)}));
                    }
                    RenderPipelineDescriptor td;
                    td.vertexFunction = testLibrary()->makeFunction("test_vertex");
                    td.fragmentFunction = fastPathLibrary()->makeFunction("solid_discarding_fragment");
                    td.colorAttachments[0] = over;
                    td.colorAttachments[0].pixelFormat = format;
                    td.colorAttachments[1].pixelFormat = twoAttachments ? format : PixelFormat::invalid;
                    auto transparent = *device->makeRenderPipelineState(td);
                    const std::array<float, 4> none = {0, 0, 0, 0};
                    auto whole = vertexBuffer(*device, {pixelVertex(0, 0, w, h, none), pixelVertex(float(w), 0, w, h, none),
                                                        pixelVertex(0, float(h), w, h, none),
                                                        pixelVertex(float(w), float(h), w, h, none)});
                    auto open = [&](RenderCommandEncoder& e) {
                        if (!rowStorage)
                            return;
                        e.setRenderPipelineState(transparent);
                        e.setVertexBuffer(whole, 0, 0);
                        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
                    };
                    auto encode = [&](RenderCommandEncoder& e, size_t i) {
                        e.setRenderPipelineState(pipelines[i]);
                        e.setVertexBuffer(buffers[i], 0, 0);
                        e.setFragmentTexture(texture, 0);
                        e.setFragmentSamplerState(sampler, 0);
                        e.drawPrimitives(draws[i].triangle ? PrimitiveType::triangle : PrimitiveType::triangleStrip, 0,
                                         draws[i].triangle ? 3 : 4);
                    };
                    auto pass = [&](LoadAction action) {
                        RenderPassDescriptor p = colorPass(target, action, {0.3, 0.71, 0.1, 0.55});
                        if (twoAttachments) {
                            p.colorAttachments[1].texture = other;
                            p.colorAttachments[1].loadAction = action;
                            p.colorAttachments[1].storeAction = StoreAction::store;
                            p.colorAttachments[1].clearColor = {0.9, 0.2, 0.45, 0.35};
                        }
                        return p;
                    };
                    const size_t count = std::size(draws);
                    if (separate) {
                        for (size_t i = 0; i < count; ++i)
                            renderPass(*device, pass(i == 0 ? load : LoadAction::load), [&](RenderCommandEncoder& e) {
                                open(e);
                                encode(e, i);
                            });
                    } else {
                        renderPass(*device, pass(load), [&](RenderCommandEncoder& e) {
                            open(e);
                            for (size_t i = 0; i < count; ++i)
                                encode(e, i);
                        });
                    }
                    auto pixels = readPixels<std::byte>(*target);
                    const auto more = readPixels<std::byte>(*other);
                    pixels.insert(pixels.end(), more.begin(), more.end());
                    return pixels;
                };
                const auto together = draw(false), separate = draw(true);
                ASSERT_EQ(together.size(), separate.size());
                const size_t pixel = bytesPerPixel(format);
                for (size_t i = 0; i < together.size(); i += pixel)
                    ASSERT_EQ(std::memcmp(&together[i], &separate[i], pixel), 0)
                        << "attachment " << i / (pixel * w * h) << " pixel (" << i / pixel % w << ", "
                        << i / pixel / w % h << ")";
                }
    }
}

// Colours laid over in rows that several primitives draw, each primitive's span running across
// several tiles (wide slanted triangles and quads, some ending inside a tile, interleaved with
// draws of other functions so that the tiles of a row reach a primitive at different places in
// their lists), give the bits of drawing each primitive in a pass of its own: onto loaded and
// cleared targets of both 8-bit formats, in colours whose kernels run in integers, through the
// table and through the floats, and one whose kernel's tail rounds otherwise than its vectors.
TEST(GpuDirectRows, ColorsLaidOverAcrossTilesDrawLikeSeparatePasses) {
    const uint32_t w = 700, h = 90;
    struct Draw {
        bool colorOver;
        bool triangle;
        float x0, y0, x1, y1;
        std::array<float, 4> color;
    };
    std::mt19937 random(31);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const std::array<float, 4> colors[] = {
        {0.9f, 0.3f, 0.2f, 1.0f}, {0.2f * 0.9f, 0.4f * 0.9f, 0.7f * 0.9f, 0.9f}, {0.25f, 0.5f, 0.0f, 0.5f},
        {64 / 255.0f, 32 / 255.0f, 0, 128 / 255.0f}, {0.001f, 0.002f, 0.0f, 0.003f}, {0.9f, 0.1f, 0.1f, 0.5f},
        // Its tail rounds some bytes otherwise than its vectors: each tile's span keeps its own.
        {0.0956942439f, 0.013246852f, 0.333594024f, 0.49218744f}};
    std::vector<Draw> draws;
    for (int i = 0; i < 24; ++i) {
        const float x0 = unit(random) * 300 - 40, y0 = unit(random) * 60 - 10;
        const std::array<float, 4> color = colors[size_t(i) % std::size(colors)];
        draws.push_back({i % 5 != 4, i % 3 == 0, x0, y0, x0 + 150 + unit(random) * 500, y0 + 20 + unit(random) * 60,
                         color});
    }
    // One thread takes each band of tiles whole.
    auto device = Device::create(DeviceOptions{.parallelism = 1});
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        // A byte that the last colour's tail rounds otherwise than its vectors.
        uint8_t odd = 0;
        if (const ColorOverKernel kernel = colorOverKernel(format)) {
            const PreparedColorOver last = prepareColorOver(format, std::rbegin(colors)->data());
            EXPECT_FALSE(last.uniform) << toString(format);
            for (uint32_t j = 0; j < 256; ++j) {
                std::vector<std::byte> vector(64, std::byte(j)), tail(4, std::byte(j));
                kernel(last, vector.data(), 16);
                kernel(last, tail.data(), 1);
                if (std::memcmp(vector.data(), tail.data(), 4) != 0) odd = uint8_t(j);
            }
        }
        // Rows of every byte in every channel near each tile edge, between rows of that byte.
        std::vector<std::byte> initial;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    initial.push_back(y % 2 ? std::byte(odd)
                                            : std::byte((x * (7 + 2 * c) + y * (13 + 4 * c) + 31 * c) & 255));
        for (LoadAction load : {LoadAction::load, LoadAction::clear}) {
            SCOPED_TRACE(std::string(toString(format)) + (load == LoadAction::load ? " load" : " clear"));
            auto draw = [&](bool separate) {
                auto target = makeTarget(*device, format, w, h);
                target->replaceRegion(Region::make2D(0, 0, w, h), 0, initial.data(), w * bytesPerPixel(format));
                const auto pipeline = [&](bool colorOver) {
                    RenderPipelineDescriptor pd;
                    pd.vertexFunction = testLibrary()->makeFunction("test_vertex");
                    pd.fragmentFunction = colorOver ? fastPathLibrary()->makeFunction("color_over_fragment")
                                                    : testLibrary()->makeFunction("over_fragment");
                    pd.colorAttachments[0].pixelFormat = format;
                    return *device->makeRenderPipelineState(pd);
                };
                const auto over = pipeline(true), other = pipeline(false);
                std::vector<std::shared_ptr<Buffer>> buffers;
                for (const Draw& d : draws) {
                    const std::array<float, 4> varying = {0.3f, 0.2f, 0.1f, 0.4f};
                    auto v = [&](float x, float y) { return pixelVertex(x, y, w, h, varying); };
                    // Slanted: spans start and end inside tiles, and move along the rows.
                    buffers.push_back(vertexBuffer(
                        *device, d.triangle ? std::vector<TestVertex>{v(d.x0, d.y0 + 1), v(d.x1, d.y0),
                                                                      v((d.x0 + d.x1) / 2, d.y1)}
                                            : std::vector<TestVertex>{v(d.x0 + 7, d.y0), v(d.x1, d.y0 + 3),
                                                                      v(d.x0, d.y1), v(d.x1 - 9, d.y1 + 2)}));
                }
                auto encode = [&](RenderCommandEncoder& e, size_t i) {
                    const Draw& d = draws[i];
                    e.setRenderPipelineState(d.colorOver ? over : other);
                    e.setVertexBuffer(buffers[i], 0, 0);
                    e.setFragmentBytes(d.color.data(), sizeof d.color, 0);
                    e.drawPrimitives(d.triangle ? PrimitiveType::triangle : PrimitiveType::triangleStrip, 0,
                                     d.triangle ? 3 : 4);
                };
                const auto pass = [&](LoadAction action) { return colorPass(target, action, {0.3, 0.71, 0.1, 0.55}); };
                if (separate) {
                    for (size_t i = 0; i < draws.size(); ++i)
                        renderPass(*device, pass(i == 0 ? load : LoadAction::load),
                                   [&](RenderCommandEncoder& e) { encode(e, i); });
                } else {
                    renderPass(*device, pass(load), [&](RenderCommandEncoder& e) {
                        for (size_t i = 0; i < draws.size(); ++i)
                            encode(e, i);
                    });
                }
                return readPixels<std::byte>(*target);
            };
            const auto together = draw(false), separate = draw(true);
            ASSERT_EQ(together.size(), separate.size());
            for (size_t i = 0; i < together.size(); i += 4)
                ASSERT_EQ(std::memcmp(&together[i], &separate[i], 4), 0)
                    << "pixel (" << i / 4 % w << ", " << i / 4 / w << ")";
        }
    }
}

// The brush's repeating grain along a row (of at least 4 samples), where the texels about the
// line are all one texel, is that texel's red throughout; one other texel anywhere the bilinear samples reach shows in
// them (the rows and columns of the line wrapped both ways, the line drawn backwards, nearest
// and bilinear), against filtering each sample on its own.
TEST(GpuBrushGrain, FlatRowsReadAsTheirTexelAndAnyOtherTexelTheLineReachesShows) {
    constexpr int32_t W = 64, H = 64;
    constexpr uint32_t FLAT = 0xFFC8C8C8u, OTHER = 0xFF202020u;
    struct Case {
        const char* name;
        float x, y, dx;
        uint32_t count;
        int32_t otherX, otherY;  // -1: none
    };
    const Case cases[] = {
        {"flat", 3.25f, 5.5f, 0.75f, 47, -1, -1},
        {"the row below the line", 3.25f, 5.5f, 1, 47, 20, 6},
        {"the row above, the line on it", 3.25f, 6, 1, 47, 20, 6},
        {"the last row, wrapped above row 0", 3.25f, -0.5f, 1, 30, 10, 63},
        {"row 0 below the last row", 3.25f, 63.5f, 1, 30, 10, 0},
        {"the column past the last sample", 0.5f, 9.5f, 1, 20, 20, 9},
        {"a column wrapped past the right edge", 60.5f, 9.5f, 1, 20, 4, 10},
        {"drawn backwards", 40.5f, 9.5f, -2, 16, 10, 9},
        {"far from the line (no change)", 3.25f, 5.5f, 1, 20, 40, 30},
        {"a short line, flat", 7.75f, 30.5f, 1.25f, 5, -1, -1},
        {"a short line, the column past its last sample", 0.5f, 9.5f, 1, 5, 6, 9},
        {"a short line, the row below it", 20.5f, 9.5f, 1, 4, 21, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> texels(size_t(W * H), FLAT);
        if (c.otherX >= 0) texels[size_t(c.otherY * W + c.otherX)] = OTHER;
        const auto red = [&](int32_t x, int32_t y) {
            x = ((x % W) + W) % W, y = ((y % H) + H) % H;
            return float((texels[size_t(y * W + x)] >> 16) & 0xFF);
        };
        for (const bool linear : {false, true}) {
            SCOPED_TRACE(linear ? "linear" : "nearest");
            const TexelLine line{.texels = texels.data(), .rowPixels = W, .width = W, .height = H, .x = c.x, .y = c.y,
                                 .dx = c.dx, .count = c.count};
            alignas(64) float out[MAX_SPAN_LENGTH];
            sampleRepeatingRed(line, linear, out);
            for (uint32_t i = 0; i < c.count; ++i) {
                const float x = c.x + float(i) * c.dx, y = c.y;
                const float x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
                const int32_t ix = int32_t(x0), iy = int32_t(y0);
                float expected = red(ix, iy);
                if (linear) {
                    const float top = red(ix, iy) + (red(ix + 1, iy) - red(ix, iy)) * fx;
                    const float bottom = red(ix, iy + 1) + (red(ix + 1, iy + 1) - red(ix, iy + 1)) * fx;
                    expected = top + (bottom - top) * fy;
                }
                ASSERT_NEAR(out[i], expected / 255, 1e-5f) << "sample " << i;
            }
        }
    }
}

// The brush shape's coverage along a line of the atlas is the bits of filtering each sample on
// its own in the kernel's arithmetic (floor, clamp to the edge, bilinear by fused multiply-adds,
// times 1/255), whether its texels are looked up along a row or gathered: lines along rows at
// steps under, at and over one texel, backwards, reaching past either edge, of every length up
// to a span, and lines across rows; nearest and bilinear, inverted or not.
TEST(GpuBrushShape, CoverageAlongRowsAndAcrossThemIsEachSampleFilteredAlone) {
    constexpr int32_t W = 300, H = 40;
    std::mt19937 random(23);
    std::vector<uint32_t> texels(size_t(W * H));
    for (uint32_t& t : texels) t = uint32_t(random()) | 0xFF000000u;
    struct Case {
        const char* name;
        float x, y, dx, dy;
    };
    const Case cases[] = {
        {"along a row, a texel a sample", 10.25f, 7.5f, 1, 0},
        {"along a row, magnified", 3.6f, 12.25f, 0.37f, 0},
        {"along a row, a little minified", 100.1f, 3.75f, 1.11f, 0},
        {"along a row, minified twice", 20.5f, 30.5f, 2.03f, 0},
        {"along a row, backwards", 250.3f, 20.9f, -0.93f, 0},
        {"along a row, from before the left edge", -5.7f, 0.4f, 0.81f, 0},
        {"along a row, past the right edge", 230.2f, 38.8f, 1.02f, 0},
        {"along the first and last rows, clamped", 40.5f, -0.5f, 1, 0},
        {"across rows", 60.2f, 5.3f, 0.9f, 0.2f},
        {"down a column", 77.5f, 1.5f, 0, 0.3f},
    };
    const auto channel = [&](int32_t x, int32_t y, bool invert) {
        const uint32_t t = texels[size_t(std::clamp(y, 0, H - 1) * W + std::clamp(x, 0, W - 1))];
        const int32_t red = int32_t((t >> 16) & 0xFF);
        return float(invert ? int32_t(t >> 24) - red : red);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool linear : {false, true})
            for (const bool invert : {false, true}) {
                SCOPED_TRACE(std::string(linear ? "linear" : "nearest") + (invert ? ", inverted" : ""));
                for (const uint32_t count : {1u, 7u, 8u, 9u, 16u, 31u, 57u, uint32_t(MAX_SPAN_LENGTH)}) {
                    const TexelLine line{.texels = texels.data(), .rowPixels = W, .width = W, .height = H, .x = c.x,
                                         .y = c.y, .dx = c.dx, .dy = c.dy, .count = count};
                    alignas(64) float out[MAX_SPAN_LENGTH];
                    sampleShapeCoverage(line, linear, invert, out);
                    for (uint32_t i = 0; i < count; ++i) {
                        const float x = std::fma(float(i), c.dx, c.x), y = std::fma(float(i), c.dy, c.y);
                        const float x0 = std::floor(x), y0 = std::floor(y);
                        const int32_t ix = int32_t(x0), iy = int32_t(y0);
                        float expected = channel(ix, iy, invert);
                        if (linear) {
                            const float fx = x - x0, fy = y - y0;
                            const float t00 = channel(ix, iy, invert), t10 = channel(ix + 1, iy, invert);
                            const float t01 = channel(ix, iy + 1, invert), t11 = channel(ix + 1, iy + 1, invert);
                            const float top = std::fma(t10 - t00, fx, t00), bottom = std::fma(t11 - t01, fx, t01);
                            expected = std::fma(bottom - top, fy, top);
                        }
                        expected *= 1.0f / 255.0f;
                        ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(expected))
                            << "sample " << i << " of " << count << ": " << out[i] << " for " << expected;
                    }
                }
            }
    }
}

// One pass of "gaussian_blur_fragment" over an 8-bit target, its taps on whole texels, gives the
// bits of sampling every tap of every pixel on its own (the sampler's line of one sample, the
// weights summed in tap order): along rows and down columns, taps one and two texels apart,
// reaching past every edge, the spans starting at tile edges and at a scissor's.
TEST(GpuBlurRows, WholeTexelGaussianPassesMatchSamplingEachTap) {
    struct Case {
        const char* label;
        float radius, tapCount;
        bool horizontal;
        std::optional<ScissorRect> scissor;
    };
    const Case cases[] = {
        {"along rows", 8, 8, true, std::nullopt},
        {"down columns", 8, 8, false, std::nullopt},
        {"two texels apart, along rows", 6, 3, true, std::nullopt},
        {"two texels apart, down columns", 6, 3, false, std::nullopt},
        {"a fractional radius, within a scissor", 4.5f, 4.5f, true, ScissorRect{37, 5, 213, 51}},
        {"down columns within a scissor", 4.5f, 4.5f, false, ScissorRect{37, 5, 213, 51}},
    };
    constexpr uint32_t W = 300, H = 70;
    auto devicePointer = Device::create();
    Device& device = *devicePointer;
    std::mt19937 random(7);
    // Random texels, with runs of clear and opaque black as a mask has them.
    std::vector<uint8_t> source(size_t(W) * H * 4), before(source.size());
    for (size_t i = 0; i < source.size() / 4; ++i) {
        const uint32_t v = random(), run = uint32_t(i / 23) % 3;
        const uint8_t texel[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        const uint8_t clear[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 255};
        std::memcpy(&source[i * 4], run == 0 ? texel : run == 1 ? clear : black, 4);
    }
    for (auto& b : before) b = uint8_t(random());
    for (const PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            auto texture = makeTarget(device, format, W, H);
            texture->replaceRegion(Region::make2D(0, 0, W, H), 0, source.data(), size_t(W) * 4);
            auto target = makeTarget(device, format, W, H);
            target->replaceRegion(Region::make2D(0, 0, W, H), 0, before.data(), size_t(W) * 4);
            RenderPipelineDescriptor d;
            d.vertexFunction = Library::defaultLibrary()->makeFunction("blur_vertex");
            d.fragmentFunction = Library::defaultLibrary()->makeFunction("gaussian_blur_fragment");
            d.colorAttachments[0].pixelFormat = format;
            auto state = device.makeRenderPipelineState(d);
            ASSERT_TRUE(state.ok());
            const shader::CompositeVertex quad[4] = {
                {{-1, -1}, {0, 1}}, {{-1, 1}, {0, 0}}, {{1, -1}, {1, 1}}, {{1, 1}, {1, 0}}};
            auto vertices = device.makeBuffer(quad, sizeof quad, 0);
            shader::GaussianBlurUniforms u;
            u.radius = c.radius;
            u.tapCount = c.tapCount;
            u.direction = c.horizontal ? shader::float2{1.0f / W, 0} : shader::float2{0, 1.0f / H};
            renderPass(device, colorPass(target, LoadAction::load), [&](RenderCommandEncoder& e) {
                e.setRenderPipelineState(*state);
                e.setVertexBuffer(vertices, 0, 0);
                e.setFragmentBytes(&u, sizeof u, 0);
                e.setFragmentTexture(texture, 0);
                if (c.scissor) e.setScissorRect(*c.scissor);
                e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            });
            const std::vector<uint8_t> got = readPixels<uint8_t>(*target);

            const SamplerState& sampler = linearQuadSampler();
            const int taps = int(std::ceil(u.tapCount));
            const float spacing = u.radius / u.tapCount, sigma = u.radius / 3;
            std::vector<uint8_t> expected = before;
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x) {
                    if (c.scissor && (x < c.scissor->x || x >= c.scissor->x + c.scissor->width || y < c.scissor->y ||
                                      y >= c.scissor->y + c.scissor->height))
                        continue;
                    const float pu = (float(x) + 0.5f) / W, pv = (float(y) + 0.5f) / H;
                    float sum[4] = {}, total = 0;
                    for (int k = -taps; k <= taps; ++k) {
                        const float t = float(k) * spacing;
                        const float weight = std::exp(-t * t / (2 * sigma * sigma));
                        float tap[4];
                        float* const planes[4] = {&tap[0], &tap[1], &tap[2], &tap[3]};
                        sampler.sampleLine(*texture, pu + u.direction.x * t, pv + u.direction.y * t, 1.0f / W, 0, 1,
                                           planes);
                        for (int ch = 0; ch < 4; ++ch) sum[ch] += tap[ch] * weight;
                        total += weight;
                    }
                    const float scale = 1 / total;
                    writeTexel(format, {sum[0] * scale, sum[1] * scale, sum[2] * scale, sum[3] * scale},
                               reinterpret_cast<std::byte*>(&expected[(size_t(y) * W + x) * 4]));
                }
            ASSERT_EQ(got.size(), expected.size());
            size_t differing = 0, first = got.size();
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != expected[i]) {
                    ++differing;
                    first = std::min(first, i);
                }
            EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 % W << ", " << first / 4 / W;
        }
    }
}

}  // namespace
}  // namespace pemlark::gpu::test
