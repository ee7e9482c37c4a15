// The blur operations on half-float targets: the box blur of an impulse, the gaussian kernel and
// its downsample twin, and the device blur beside libvips' gaussblur at the same sigma.
#include "tests/render/EffectTestSupport.hpp"

#include "engine/render/BlurNodes.hpp"
#include "engine/render/TargetNodes.hpp"

#include <vips/vips.h>

#include <cmath>
#include <random>

namespace pemlark {
namespace {

using test::RendererFixture;
using test::RgbaImage;

RgbaImage blurImpulse(Int2 size, int64_t x, int64_t y) {
    RgbaImage image(size);
    image.at(x, y) = {1, 1, 1, 1};
    return image;
}

void expectBlurNear(const RgbaImage& got, const RgbaImage& expected, float tolerance) {
    ASSERT_EQ(got.size, expected.size);
    for (int64_t y = 0; y < got.size.y; ++y)
        for (int64_t x = 0; x < got.size.x; ++x)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(got.at(x, y)[c], expected.at(x, y)[c], tolerance)
                    << "pixel (" << x << ", " << y << ") channel " << c;
}

// A box of nine taps of r / 4 pixels' spacing: radius 4 spreads the impulse over 9 × 9 pixels.
// The blurred target is not the main target's size, so the intermediate is an aliased texture.
TEST(BlurOperations, BoxBlurSpreadsAnImpulseOverItsSquare) {
    RendererFixture f;
    const auto target = test::rgbaTexture(f, blurImpulse({32, 24}, 12, 10));
    const auto main = test::rgbaTexture(f, RgbaImage({8, 8}));
    RenderQueue queue;
    queue.push({SetRenderTargetNode(target->handle(), gpu::LoadAction::load, std::nullopt), BoxBlurNode(4)});
    f.renderer->render(queue.graph(), RenderTarget(main, gpu::LoadAction::load), RenderMode::editing, false);
    f.renderer->waitForLastCommandBuffer();
    RgbaImage expected({32, 24});
    for (int64_t y = 6; y <= 14; ++y)
        for (int64_t x = 8; x <= 16; ++x) expected.at(x, y).fill(1.0f / 81);
    expectBlurNear(test::readRgba(*target), expected, 2e-5f);
}

// Discrete gaussian of sigma radius / 3 at whole-texel taps, normalised.
std::vector<float> blurGaussianWeights(float radius, int taps) {
    std::vector<float> w(size_t(2 * taps + 1));
    float sum = 0;
    const float sigma = radius / 3;
    for (int k = -taps; k <= taps; ++k) sum += w[size_t(k + taps)] = std::exp(-float(k * k) / (2 * sigma * sigma));
    for (float& v : w) v /= sum;
    return w;
}

TEST(BlurOperations, GaussianAndDownsampleBlursApplyTheSeparableKernel) {
    struct Case {
        const char* label;
        AnyRenderNode node;
        float radius;
        int taps;
    };
    const Case cases[] = {
        {"gaussian, taps from the radius", GaussianBlurNode(6, 0), 6, 6},
        {"gaussian, fewer taps", GaussianBlurNode(6, 3), 6, 3},
        {"downsample", DownsampleBlurNode(5), 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RendererFixture f;
        const auto target = test::rgbaTexture(f, blurImpulse({31, 29}, 15, 14));
        const RgbaImage got = test::renderOnto(f, target, {c.node});
        // Fewer taps than the radius space them radius / taps texels apart.
        const int spacing = int(c.radius) / c.taps;
        std::vector<float> w(size_t(2 * c.taps * spacing + 1), 0.0f);
        const std::vector<float> taps = blurGaussianWeights(float(c.taps), c.taps);
        for (int k = -c.taps; k <= c.taps; ++k) w[size_t((k + c.taps) * spacing)] = taps[size_t(k + c.taps)];
        const int half = c.taps * spacing;
        RgbaImage expected({31, 29});
        for (int dy = -half; dy <= half; ++dy)
            for (int dx = -half; dx <= half; ++dx)
                expected.at(15 + dx, 14 + dy).fill(w[size_t(dx + half)] * w[size_t(dy + half)]);
        expectBlurNear(got, expected, 2e-4f);
    }
}

// Seeded rectangles of uniform colour over a uniform ground, and the edges of each as thin
// rectangles: where the picture changes from pixel to pixel.
struct BlockPicture {
    RgbaImage image;
    std::vector<IntRect> edges;
};
BlockPicture blockPicture(Int2 size, uint32_t seed, int blocks) {
    BlockPicture out{RgbaImage(size, {0.2f, 0.1f, 0, 0.5f}), {}};
    std::mt19937 random(seed);
    for (int i = 0; i < blocks; ++i) {
        const int64_t w = 4 + random() % 90, h = 4 + random() % 60;
        const int64_t x = int64_t(random() % uint32_t(size.x - w)), y = int64_t(random() % uint32_t(size.y - h));
        const test::Rgba colour{float(random() % 256) / 255, float(random() % 256) / 255, 1, float(random() % 256) / 255};
        for (int64_t py = y; py < y + h; ++py)
            for (int64_t px = x; px < x + w; ++px) out.image.at(px, py) = colour;
        for (const IntRect edge : {IntRect(x, y, w, 1), IntRect(x, y + h - 1, w, 1), IntRect(x, y, 1, h),
                                   IntRect(x + w - 1, y, 1, h)})
            out.edges.push_back(edge);
    }
    return out;
}

// Told where the content changes, the gaussian draws only near there and gives the bits of the
// blur of the whole target; left without one block's edges it misses that block's blur.
TEST(BlurOperations, AGaussianNearWhereTheContentChangesDrawsWhatTheWholeBlurDraws) {
    struct Case {
        const char* label;
        float radius;
        int64_t taps;
    };
    const Case cases[] = {{"taps from the radius", 6, 0}, {"ten taps", 8, 10}, {"a fractional radius", 4.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RendererFixture f;
        const BlockPicture picture = blockPicture({300, 170}, 11, 9);
        const RgbaImage whole =
            test::renderOnto(f, test::rgbaTexture(f, picture.image), {GaussianBlurNode(c.radius, c.taps)});
        const RgbaImage near = test::renderOnto(f, test::rgbaTexture(f, picture.image),
                                                {GaussianBlurNode(c.radius, c.taps, picture.edges)});
        EXPECT_TRUE(near.pixels == whole.pixels);
        const std::vector<IntRect> missing(picture.edges.begin() + 4, picture.edges.end());
        const RgbaImage partly = test::renderOnto(f, test::rgbaTexture(f, picture.image),
                                                  {GaussianBlurNode(c.radius, c.taps, missing)});
        EXPECT_FALSE(partly.pixels == whole.pixels);
    }
}

TEST(BlurOperations, ZeroRadiusBlursKeepTheTarget) {
    RendererFixture f;
    RgbaImage image({16, 16});
    std::mt19937 random(7);
    for (auto& p : image.pixels)
        for (float& v : p) v = float(random() % 256) / 255;
    const auto target = test::rgbaTexture(f, image);
    const RgbaImage got = test::renderOnto(f, target, {GaussianBlurNode(0, 0), MPSBlurNode(0)});
    expectBlurNear(got, test::readRgba(*target), 0);
    expectBlurNear(got, image, 1e-3f);
}

// libvips' gaussblur with the edges copied outward (the clamp of the device kernel), in float.
RgbaImage vipsGaussblur(const RgbaImage& image, float sigma) {
    static const bool started = vips_init("render_tests") == 0;
    EXPECT_TRUE(started);
    const int w = int(image.size.x), h = int(image.size.y);
    const int margin = int(std::ceil(sigma * 5)) + 2;
    VipsImage* in = vips_image_new_from_memory(image.pixels.data(), image.pixels.size() * sizeof(test::Rgba), w, h, 4,
                                               VIPS_FORMAT_FLOAT);
    VipsImage *embedded = nullptr, *blurred = nullptr, *cropped = nullptr;
    RgbaImage out(image.size);
    const bool ok = in && vips_embed(in, &embedded, margin, margin, w + 2 * margin, h + 2 * margin, "extend",
                                     VIPS_EXTEND_COPY, nullptr) == 0 &&
                    vips_gaussblur(embedded, &blurred, double(sigma), "min_ampl", 0.001, "precision",
                                   VIPS_PRECISION_FLOAT, nullptr) == 0 &&
                    vips_crop(blurred, &cropped, margin, margin, w, h, nullptr) == 0;
    EXPECT_TRUE(ok) << vips_error_buffer();
    if (ok) {
        size_t length = 0;
        void* bytes = vips_image_write_to_memory(cropped, &length);
        EXPECT_TRUE(bytes != nullptr) << vips_error_buffer();
        if (!bytes) length = 0;
        EXPECT_EQ(length, out.pixels.size() * sizeof(test::Rgba));
        std::memcpy(out.pixels.data(), bytes, std::min(length, out.pixels.size() * sizeof(test::Rgba)));
        g_free(bytes);
    }
    for (VipsImage* i : {in, embedded, blurred, cropped})
        if (i) g_object_unref(i);
    return out;
}

// The device blur applies the gaussian of sigma r × 0.27 twice: libvips twice at that sigma.
// Small sigmas convolve; from radius 16 of the kernel on the recursive filter stands in.
TEST(BlurOperations, DeviceBlurMatchesLibvipsGaussblurAppliedTwice) {
    RgbaImage image({53, 41});
    std::mt19937 random(11);
    for (int block = 0; block < 12; ++block) {
        const int64_t x0 = random() % 53, y0 = random() % 41, bw = 3 + random() % 20, bh = 3 + random() % 20;
        const test::Rgba colour{float(random() % 256) / 255, float(random() % 256) / 255, float(random() % 256) / 255, 1};
        for (int64_t y = y0; y < std::min<int64_t>(y0 + bh, 41); ++y)
            for (int64_t x = x0; x < std::min<int64_t>(x0 + bw, 53); ++x) image.at(x, y) = colour;
    }
    struct Case {
        float radius, tolerance;
    };
    for (const Case c : {Case{10, 4e-3f}, Case{40, 8e-3f}}) {
        SCOPED_TRACE(c.radius);
        RendererFixture f;
        const auto target = test::rgbaTexture(f, image);
        const RgbaImage stored = test::readRgba(*target);  // the half-float input
        const RgbaImage got = test::renderOnto(f, target, {MPSBlurNode(c.radius)});
        const float sigma = c.radius * 0.54f * 0.5f;
        expectBlurNear(got, vipsGaussblur(vipsGaussblur(stored, sigma), sigma), c.tolerance);
    }
}

}  // namespace
}  // namespace pemlark
