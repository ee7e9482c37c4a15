// Source-over of fragment functions that copy a texture: the 8-bit texel kernel against the
// float kernels for every value, and the scaled one against its scalar form; draws that blend
// texels in as they are against calling the function, in each format that has a texel kernel;
// runs of tiles blended in one span against tile by tile; and both against pixman's OVER
// composite of the same 8-bit images.
#include "tests/platform/GpuTestSupport.hpp"

#include "platform/gpu/Half.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Rasterizer+Private.hpp"

#include <pixman.h>

#include <cstring>
#include <random>

namespace pemlark::gpu::test {
namespace {

RenderPipelineColorAttachmentDescriptor sourceOver() {
    RenderPipelineColorAttachmentDescriptor b;
    b.blendingEnabled = true;
    b.destinationRGBBlendFactor = b.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    return b;
}

// Every source alpha with every source colour and every destination value, premultiplied or not:
// for each (alpha, colour) a row whose pixel i has destination channels i, 255 - i, i * 7 and
// alpha i. Rows are blended in two calls, so that whole vectors and the remainder both run.
TEST(GpuTexelCopies, EightBitSourceOverMatchesTheFloatKernelForEveryValue) {
    ASSERT_NE(texelOverKernel(PixelFormat::bgra8Unorm), nullptr);
    constexpr uint32_t N = 256, SPLIT = 249;
    std::vector<std::byte> source(N * 4), texels(N * 4), got(N * 4), expected(N * 4);
    alignas(64) float src[4][N];
    float* const sp[4] = {src[0], src[1], src[2], src[3]};
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        const TexelOverKernel kernel = texelOverKernel(format);
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
            for (uint32_t colour = 0; colour < 256; ++colour) {
                for (uint32_t i = 0; i < N; ++i) {
                    const uint8_t s[4] = {uint8_t(colour), uint8_t(colour ^ i), uint8_t(255 - colour), uint8_t(alpha)};
                    const uint8_t d[4] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i)};
                    std::memcpy(&source[i * 4], s, 4);
                    std::memcpy(&texels[i * 4], d, 4);
                }
                got = texels;
                kernel(source.data(), got.data(), SPLIT);
                kernel(source.data() + SPLIT * 4, got.data() + SPLIT * 4, N - SPLIT);
                expected = texels;
                reference::convertRowToPlanes(format, source.data(), N, sp);
                for (uint32_t at = 0; at < N; at += MAX_SPAN_LENGTH)
                    blendSpanIntoRow(sourceOver(), {}, {src[0] + at, src[1] + at, src[2] + at, src[3] + at}, format,
                                     expected.data() + at * 4, nullptr, MAX_SPAN_LENGTH, true);
                if (got != expected)
                    FAIL() << toString(format) << " alpha " << alpha << " colour " << colour;
            }
        }
    }
}

// The scaled kernel's vectors against its scalar form (a texel at a time), for every opacity and
// source alpha, with source colours and destinations across the row, premultiplied or not.
TEST(GpuTexelCopies, EightBitScaledSourceOverVectorsMatchTheScalarFormForEveryValue) {
    const TexelOverScaledKernel kernel = texelOverScaledKernel(PixelFormat::bgra8Unorm);
    ASSERT_NE(kernel, nullptr);
    constexpr uint32_t N = 256;
    std::vector<std::byte> source(N * 4), texels(N * 4), got(N * 4), expected(N * 4);
    for (uint32_t opacity = 0; opacity < 256; ++opacity) {
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
            for (uint32_t i = 0; i < N; ++i) {
                const uint8_t s[4] = {uint8_t(i), uint8_t(i * 5 + alpha), uint8_t(std::min(i, alpha)), uint8_t(alpha)};
                const uint8_t d[4] = {uint8_t(255 - i), uint8_t(i * 3), uint8_t(i ^ alpha), uint8_t(i * 7)};
                std::memcpy(&source[i * 4], s, 4);
                std::memcpy(&texels[i * 4], d, 4);
            }
            got = expected = texels;
            kernel(source.data(), got.data(), N, uint8_t(opacity));
            for (uint32_t i = 0; i < N; ++i)
                kernel(source.data() + i * 4, expected.data() + i * 4, 1, uint8_t(opacity));
            if (got != expected)
                FAIL() << "opacity " << opacity << " alpha " << alpha;
        }
    }
}

// Samples like texturedFragment and says so, so source-over draws may blend texels in directly.
constexpr TextureCopy COPY{0, 0, 4, 5};

// Says it copies the texture but leaves the target as it is: where the copy is used the texture
// shows, elsewhere nothing changes.
void leavingFragment(FragmentSpan& s) {
    const ColorPlanes o = s.color(0);
    for (float* p : {o.r, o.g, o.b, o.a})
        std::fill_n(p, s.count, 0.0f);
}

// The opacity of overTextureFragment: fragment buffer 0.
float overOpacity(const Bindings& b) { return b.value<float>(0); }

// Blends the sample of texture 0 scaled by the opacity over attachment 0 in place, as its
// TextureOver says.
void overTextureFragment(FragmentSpan& s) {
    alignas(64) float sample[4][MAX_SPAN_LENGTH];
    s.sampleTexture(COPY.texture, COPY.sampler, COPY.u, COPY.v, {sample[0], sample[1], sample[2], sample[3]});
    const float m = overOpacity(s.bindings());
    const ColorPlanes d = s.color(0);
    for (uint32_t i = 0; i < s.count; ++i) {
        const float inverse = 1.0f - sample[3][i] * m;
        for (int c = 0; c < 4; ++c)
            d.planes()[c][i] = sample[c][i] * m + d.planes()[c][i] * inverse;
    }
}

std::shared_ptr<Library> copyLibrary() {
    static const std::shared_ptr<Library> library = [] {
        auto l = std::make_shared<Library>();
        l->addVertexFunction("test_vertex", VertexFunction{&testVertex, 6});
        l->addFragmentFunction("textured_fragment", FragmentFunction{&texturedFragment});
        l->addFragmentFunction("copy_fragment", FragmentFunction{&texturedFragment, false, COPY});
        l->addFragmentFunction("leaving_fragment", FragmentFunction{&leavingFragment, false, COPY});
        l->addFragmentFunction("discarding_fragment", FragmentFunction{&texturedFragment, true});
        FragmentFunction over{&overTextureFragment};
        l->addFragmentFunction("over_called_fragment", over);  // the same function, always called
        over.blendsTextureOver = TextureOver{COPY, &overOpacity};
        l->addFragmentFunction("over_texture_fragment", over);
        FragmentFunction leavingOver{&leavingFragment};
        leavingOver.blendsTextureOver = TextureOver{COPY, &overOpacity};
        l->addFragmentFunction("over_leaving_fragment", leavingOver);
        return l;
    }();
    return library;
}

// A second, transparent, quad over the lower rows: drawn by the same pipeline, or by one whose
// function may discard, which puts those rows in row storage.
enum class Second { none, same, rowStorage };

struct Composite {
    const char* label;
    PixelFormat textureFormat;
    SamplerMinMagFilter filter = SamplerMinMagFilter::nearest;
    float offset = 0.0f;         // texels added to u and v
    uint32_t textureWidth = 0;   // 0: the target's width; narrower textures clamp to their edge
    bool mipmapped = false;
    LoadAction load = LoadAction::load;
    Second second = Second::none;
    bool copies = true;          // whether the texels are blended in without the function
    float left = 0, right = 0;   // the quad's columns (right 0: the target's width)
    float opacity = 1;           // of over_texture_fragment
    ClearColor clear{0.25, 0.5, 0.75, 0.5};
};

struct Images {
    std::vector<std::byte> target, texture;
};

constexpr uint32_t W = 300, H = 70;  // tiles partly covered on the right and at the bottom

Images randomImages(PixelFormat targetFormat, PixelFormat textureFormat, uint32_t textureWidth, uint32_t seed) {
    std::mt19937 random(seed);
    Images im{std::vector<std::byte>(size_t(W) * H * bytesPerPixel(targetFormat)),
              std::vector<std::byte>(size_t(textureWidth) * H * bytesPerPixel(textureFormat))};
    auto fill = [&](std::vector<std::byte>& bytes, PixelFormat format) {
        if (format == PixelFormat::rgba16Float) {
            // Finite values, some out of [0, 1].
            std::uniform_real_distribution<float> value(-0.5f, 1.5f);
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const uint16_t h = halfFromFloat(value(random));
                std::memcpy(&bytes[i], &h, 2);
            }
        } else {
            for (auto& b : bytes)
                b = std::byte(random());
        }
    };
    fill(im.target, targetFormat);
    fill(im.texture, textureFormat);
    return im;
}

// The images' target after a full-target source-over draw of the texture with the function.
std::vector<std::byte> composite(Device& device, PixelFormat format, const Composite& c, const char* fragment,
                                 const Images& im) {
    const uint32_t tw = c.textureWidth ? c.textureWidth : W;
    auto target = makeTarget(device, format, W, H);
    target->replaceRegion(Region::make2D(0, 0, W, H), 0, im.target.data(), W * bytesPerPixel(format));
    TextureDescriptor td = TextureDescriptor::texture2D(c.textureFormat, tw, H, c.mipmapped);
    td.usage = TEXTURE_USAGE_SHADER_READ;
    auto texture = device.makeTexture(td);
    texture->replaceRegion(Region::make2D(0, 0, tw, H), 0, im.texture.data(), tw * bytesPerPixel(c.textureFormat));
    SamplerDescriptor sd;
    sd.minFilter = sd.magFilter = c.filter;
    auto sampler = device.makeSamplerState(sd);

    RenderPipelineDescriptor pd;
    pd.vertexFunction = copyLibrary()->makeFunction("test_vertex");
    pd.fragmentFunction = copyLibrary()->makeFunction(fragment);
    // The texture-over functions blend in place; the others through source-over.
    const bool inPlace = std::string(fragment).starts_with("over_");
    pd.colorAttachments[0] = inPlace ? RenderPipelineColorAttachmentDescriptor{} : sourceOver();
    pd.colorAttachments[0].pixelFormat = format;
    auto pipeline = *device.makeRenderPipelineState(pd);
    pd.fragmentFunction = copyLibrary()->makeFunction("discarding_fragment");
    auto discarding = *device.makeRenderPipelineState(pd);
    // One texel per pixel of the texture's first W columns.
    auto v = [&](float x, float y) {
        return pixelVertex(x, y, W, H, {}, (x + c.offset) / float(tw), (y + c.offset) / float(H));
    };
    const float right = c.right ? c.right : float(W);
    auto quad = vertexBuffer(device, {v(c.left, 0), v(right, 0), v(c.left, float(H)), v(right, float(H))});
    auto lower = vertexBuffer(device, {v(0, 40), v(float(W), 40), v(0, float(H)), v(float(W), float(H))});
    auto transparent = device.makeTexture(TextureDescriptor::texture2D(c.textureFormat, 1, 1, false));
    const uint64_t none = 0;  // any texel size
    transparent->replaceRegion(Region::make2D(0, 0, 1, 1), 0, &none, sizeof none);
    auto cb = renderPass(device, colorPass(target, c.load, c.clear), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(quad, 0, 0);
        e.setFragmentTexture(texture, 0);
        e.setFragmentSamplerState(sampler, 0);
        e.setFragmentBytes(&c.opacity, sizeof c.opacity, 0);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        if (c.second != Second::none) {
            if (c.second == Second::rowStorage)
                e.setRenderPipelineState(discarding);
            e.setVertexBuffer(lower, 0, 0);
            e.setFragmentTexture(transparent, 0);
            e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        }
    });
    EXPECT_EQ(cb->status(), CommandBufferStatus::completed);
    return readPixels<std::byte>(*target);
}

TEST(GpuTexelCopies, DrawLikeCallingTheFunction) {
    using F = SamplerMinMagFilter;
    const Composite cases[] = {
        {"texel for texel", PixelFormat::bgra8Unorm},
        {"a quarter texel off", PixelFormat::bgra8Unorm, F::nearest, 0.25f},
        {"linear at texel centres", PixelFormat::bgra8Unorm, F::linear},
        {"linear between texels", PixelFormat::bgra8Unorm, F::linear, 0.25f, 0, false, LoadAction::load, {}, false},
        {"nearest on texel edges", PixelFormat::bgra8Unorm, F::nearest, 0.5f, 0, false, LoadAction::load, {}, false},
        {"narrower texture clamped at its edge", PixelFormat::bgra8Unorm, F::nearest, 0, 100, false, LoadAction::load,
         {}, false},
        {"mipmapped texture", PixelFormat::bgra8Unorm, F::nearest, 0, 256, true, LoadAction::load, {}, false},
        {"onto a clear", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::clear, {}, false},
        {"other texture format", PixelFormat::rgba8Unorm, F::nearest, 0, 0, false, LoadAction::load, {}, false},
        {"another copy over the lower rows", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::load,
         Second::same},
        {"in row storage below an overlay", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::load,
         Second::rowStorage},
    };
    auto device = Device::create();
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::rgba16Float}) {
        if (!texelOverKernel(format))
            continue;  // no whole-vector half conversions on this machine
        for (const Composite& base : cases) {
            Composite c = base;
            // The cases are written for bgra8 targets: bgra8 textures stand for the target's format.
            c.textureFormat = c.textureFormat == PixelFormat::bgra8Unorm ? format
                              : format == PixelFormat::bgra8Unorm      ? PixelFormat::rgba8Unorm
                                                                       : PixelFormat::bgra8Unorm;
            SCOPED_TRACE(std::string(toString(format)) + ": " + c.label);
            const Images im = randomImages(format, c.textureFormat, c.textureWidth ? c.textureWidth : W, 5);
            const auto called = composite(*device, format, c, "textured_fragment", im);
            ASSERT_EQ(composite(*device, format, c, "copy_fragment", im), called);
            // The copy is used in every row (only the upper ones over row storage), or in none.
            const auto left = composite(*device, format, c, "leaving_fragment", im);
            const size_t rowBytes = W * bytesPerPixel(format);
            for (uint32_t y = 0; y < H; ++y) {
                const bool copied = c.copies && !(c.second == Second::rowStorage && y >= 40);
                const auto* expected = copied ? called.data() : nullptr;
                if (expected)
                    ASSERT_EQ(std::memcmp(left.data() + y * rowBytes, expected + y * rowBytes, rowBytes), 0)
                        << "row " << y << " not copied";
                else
                    ASSERT_NE(std::memcmp(left.data() + y * rowBytes, called.data() + y * rowBytes, rowBytes), 0)
                        << "row " << y << " copied";
            }
        }
    }
}

// One worker draws each band's row of tiles as one run, so a row that the same copy covers in
// every tile is blended in one call; more workers draw the same rows tile by tile. Both give the
// same bits: for copies blended by source-over and in place at opacities, over whole and partly
// covered tiles, with a second layer in the lower rows, and where the run cannot be one span.
TEST(GpuTexelCopies, RunsOfTilesBlendAsTileByTile) {
    using F = SamplerMinMagFilter;
    const Composite cases[] = {
        {"texel for texel", PixelFormat::bgra8Unorm},
        {"linear at texel centres", PixelFormat::bgra8Unorm, F::linear},
        {"a quarter texel off", PixelFormat::bgra8Unorm, F::nearest, 0.25f},
        {"columns 5 to 290", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::load, {}, true, 5, 290},
        {"another copy over the lower rows", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::load,
         Second::same},
        {"in row storage below an overlay", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::load,
         Second::rowStorage},
        {"onto a clear", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::clear},
        {"narrower texture clamped at its edge", PixelFormat::bgra8Unorm, F::nearest, 0, 200},
        {"linear between texels", PixelFormat::bgra8Unorm, F::linear, 0.25f},
    };
    auto runs = Device::create({1}), tiles = Device::create({4});
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        for (const char* fragment : {"copy_fragment", "over_texture_fragment"}) {
            for (const float opacity : {1.0f, 0.6f}) {
                if (std::string(fragment) == "copy_fragment" && opacity != 1.0f)
                    continue;
                for (const Composite& base : cases) {
                    Composite c = base;
                    c.textureFormat = format;
                    c.opacity = opacity;
                    SCOPED_TRACE(std::string(toString(format)) + " " + fragment + " at " + std::to_string(opacity) +
                                 ": " + c.label);
                    const Images im = randomImages(format, format, c.textureWidth ? c.textureWidth : W, 9);
                    ASSERT_EQ(composite(*runs, format, c, fragment, im), composite(*tiles, format, c, fragment, im));
                }
            }
        }
    }
}

// A texture blended in place onto a target cleared to transparent black takes the texels (at
// full opacity) or their scaled values without calling the function: the same bits as calling
// it, over whole and partly covered rows, with a second quad over the lower rows, and on one
// worker (runs of tiles) or several.
TEST(GpuTexelCopies, InPlaceOverATransparentClearGivesTheFunctionsBits) {
    using F = SamplerMinMagFilter;
    const Composite cases[] = {
        {"texel for texel", PixelFormat::bgra8Unorm},
        {"columns 5 to 290", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::clear, {}, true, 5, 290},
        {"another copy over the lower rows", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::clear,
         Second::same},
        {"in row storage below an overlay", PixelFormat::bgra8Unorm, F::nearest, 0, 0, false, LoadAction::clear,
         Second::rowStorage},
        {"a quarter texel off", PixelFormat::bgra8Unorm, F::nearest, 0.25f},
        {"linear between texels", PixelFormat::bgra8Unorm, F::linear, 0.25f, 0, false, LoadAction::clear, {}, false},
    };
    auto one = Device::create({1}), four = Device::create({4});
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm}) {
        for (const float opacity : {1.0f, 0.6f}) {
            for (const Composite& base : cases) {
                Composite c = base;
                c.textureFormat = format;
                c.load = LoadAction::clear;
                c.clear = ClearColor{0, 0, 0, 0};
                c.opacity = opacity;
                SCOPED_TRACE(std::string(toString(format)) + " at " + std::to_string(opacity) + ": " + c.label);
                const Images im = randomImages(format, format, W, 11);
                const auto called = composite(*four, format, c, "over_called_fragment", im);
                ASSERT_EQ(composite(*four, format, c, "over_texture_fragment", im), called);
                ASSERT_EQ(composite(*one, format, c, "over_texture_fragment", im), called);
                // The texels go in without the function in every row the texture covers alone, or
                // in none (below the second quad, which calls it, either way).
                const auto left = composite(*four, format, c, "over_leaving_fragment", im);
                const size_t rowBytes = W * bytesPerPixel(format);
                const uint32_t alone = c.second == Second::none ? H : 40;
                for (uint32_t y = 0; y < alone; ++y) {
                    const int same = std::memcmp(left.data() + y * rowBytes, called.data() + y * rowBytes, rowBytes);
                    if (c.copies)
                        ASSERT_EQ(same, 0) << "row " << y << " not blended in place";
                    else
                        ASSERT_NE(same, 0) << "row " << y << " blended in place";
                }
            }
        }
    }
}

// pixman's OVER of the same 8-bit images, whether the texels are blended in directly or through
// the float kernels, and with a transparent quad over the lower rows drawn straight into the
// target or in row storage.
TEST(GpuTexelCopies, SourceOverMatchesPixman) {
    auto device = Device::create();
    struct Target {
        PixelFormat format;
        pixman_format_code_t pixman;  // the same bytes in memory on a little-endian machine
    };
    for (Target t : {Target{PixelFormat::bgra8Unorm, PIXMAN_a8r8g8b8}, Target{PixelFormat::rgba8Unorm, PIXMAN_a8b8g8r8}}) {
        const Images im = randomImages(t.format, t.format, W, 7);
        std::vector<uint32_t> src(size_t(W) * H), dst(size_t(W) * H);
        std::memcpy(src.data(), im.texture.data(), im.texture.size());
        std::memcpy(dst.data(), im.target.data(), im.target.size());
        pixman_image_t* s = pixman_image_create_bits(t.pixman, int(W), int(H), src.data(), int(W * 4));
        pixman_image_t* d = pixman_image_create_bits(t.pixman, int(W), int(H), dst.data(), int(W * 4));
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, int(W), int(H));
        pixman_image_unref(s);
        pixman_image_unref(d);
        std::vector<std::byte> expected(im.target.size());
        std::memcpy(expected.data(), dst.data(), expected.size());
        Composite c{"", t.format};
        for (const char* fragment : {"copy_fragment", "textured_fragment"}) {
            for (Second second : {Second::none, Second::same, Second::rowStorage}) {
                SCOPED_TRACE(std::string(toString(t.format)) + " " + fragment + " second quad " +
                             std::to_string(int(second)));
                c.second = second;
                ASSERT_EQ(composite(*device, t.format, c, fragment, im), expected);
            }
        }
    }
}

}  // namespace
}  // namespace pemlark::gpu::test
