// The Gaussian blur's two methods against the exact convolution, and their vector kernels
// against the scalar ones.
#include "tests/platform/GpuTestSupport.hpp"

#include "platform/gpu/GaussianBlur.hpp"
#include "platform/gpu/Half.hpp"
#include "platform/gpu/PixelConversion.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace pemlark::gpu::test {
namespace {

using blur_detail::RecursiveFilter;

// The convolution with the blur's weights, separable, in double, edges clamped.
std::vector<float> exactBlur(const std::vector<float>& image, uint32_t w, uint32_t h, const GaussianBlur& blur) {
    // The weights hold one half of a symmetric kernel, read by distance from the centre, so entry
    // 0 is the peak and at least r + 1 entries are needed.
    const int r = blur.radius();
    const auto& wt = blur.weights();
    // The row pass stays in double, so nothing is rounded to float before the last store of the
    // column pass.
    std::vector<double> rows(image.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) {
                    // Taps beyond an edge read the edge pixel: at x = 0 with k = -3 the position
                    // -3 becomes 0, so that pixel gathers the weights of each tap that falls
                    // outside.
                    const int sx = std::clamp(int(x) + k, 0, int(w) - 1);
                    sum += double(wt[size_t(std::abs(k))]) * image[(size_t(y) * w + size_t(sx)) * 4 + size_t(c)];
                }
                rows[(size_t(y) * w + x) * 4 + size_t(c)] = sum;
            }
    std::vector<float> out(image.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int sy = std::clamp(int(y) + k, 0, int(h) - 1);
                    sum += double(wt[size_t(std::abs(k))]) * rows[(size_t(sy) * w + x) * 4 + size_t(c)];
                }
                out[(size_t(y) * w + x) * 4 + size_t(c)] = float(sum);
            }
    return out;
}

enum class Pattern { noise, squares, impulses };

// RGBA values in [0, 1]: noise, squares of `size` pixels (hard edges in both directions, the
// worst case for a smooth approximation), or bright single pixels on black.
std::vector<float> pattern(Pattern p, uint32_t w, uint32_t h, uint32_t size) {
    // A fixed seed, so repeated runs of a build see the same noise.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> image(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                // Noise keeps this value and ignores size, which may then be 0; the other two
                // patterns divide by it, so they need it non-zero.
                float v = unit(random);
                // Neighbouring channels of the squares are inverses: with size 12, pixel (0, 0) is
                // 0, 1, 0, 1 and pixel (12, 0) is 1, 0, 1, 0. Impulses need a size above 5 for the
                // row test to match; size 30 on 133 by 97 pixels lights 5 columns by 4 rows, 20
                // pixels.
                if (p == Pattern::squares)
                    v = ((x / size + y / size + uint32_t(c)) % 2) ? 1.0f : 0.0f;
                else if (p == Pattern::impulses)
                    v = (x % size == 3 && y % size == 5) ? 1.0f : 0.0f;
                image[(size_t(y) * w + x) * 4 + size_t(c)] = v;
            }
    return image;
}

// Encodes the floats pixel by pixel into tightly packed rows and uploads them. What the texture
// holds is rounded to its format, so a test that compares precisely reads the source back with
// valuesOf instead of using the image it passed in.
std::shared_ptr<Texture> textureOf(Device& device, PixelFormat format, const std::vector<float>& image, uint32_t w,
                                   uint32_t h) {
    auto t = makeTarget(device, format, w, h);
    std::vector<std::byte> texels(size_t(w) * h * bytesPerPixel(format));
    for (size_t i = 0; i < size_t(w) * h; ++i)
        writeTexel(format, {image[i * 4], image[i * 4 + 1], image[i * 4 + 2], image[i * 4 + 3]},
                   texels.data() + i * bytesPerPixel(format));
    t->replaceRegion(Region::make2D(0, 0, w, h), 0, texels.data(), w * bytesPerPixel(format));
    return t;
}

// Decodes each texel to four floats in r, g, b, a order whatever the format's own order, which
// lets textures of different formats be compared value by value.
std::vector<float> valuesOf(const Texture& t) {
    std::vector<float> out(size_t(t.width()) * t.height() * 4);
    for (uint32_t y = 0; y < t.height(); ++y)
        for (uint32_t x = 0; x < t.width(); ++x) {
            const Rgba c = readTexture(t, x, y);
            float* o = &out[(size_t(y) * t.width() + x) * 4];
            o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
        }
    return out;
}

// Runs one blur on a queue of its own and waits for it, so callers may read the destination, or
// reuse the source, as soon as this returns. Passing the same texture twice blurs in place.
void blurInto(Device& device, const GaussianBlur& blur, std::shared_ptr<Texture> src, std::shared_ptr<Texture> dst) {
    auto cb = device.makeCommandQueue()->makeCommandBuffer();
    blur.encode(*cb, std::move(src), std::move(dst));
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(cb->status(), CommandBufferStatus::completed);
}

// The first image sets the number of values compared; the second must have at least as many.
float maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// The recursive blur as it ran before it skipped anything: every row, then every column,
// filtered end to end (the blur's own kernels, one thread), into texels of the format.
std::vector<std::byte> wholeLineBlur(const Texture& source, PixelFormat format, float sigma) {
    const RecursiveFilter f = RecursiveFilter::gaussian(sigma);
    const uint32_t w = source.width(), h = source.height();
    // Width is rounded up to whole blocks because the column kernel reads a full block at a time.
    // The pitch counts half values, not bytes, and the padding columns stay zero.
    const size_t blocks = (w + blur_detail::COLUMN_BLOCK - 1) / blur_detail::COLUMN_BLOCK;
    const size_t pitch = blocks * blur_detail::COLUMN_BLOCK * 4;
    // A group of 0 means there is no kernel for several lines at once; the scalar filter then
    // takes one line at a time, and the loop below still needs a step of at least 1.
    const size_t group = std::max<size_t>(blur_detail::lineGroup(), 1);
    std::vector<uint16_t> halves(size_t(h) * pitch, 0);
    std::vector<float> lines(group * 4 * w), scratch(lines.size());
    for (size_t y0 = 0; y0 < h; y0 += group) {
        // Room for four line pointers, so a line group may not be larger than four.
        float* line[4];
        for (size_t l = 0; l < group; ++l) {
            line[l] = lines.data() + l * 4 * w;
            // The last group may run past the bottom, yet the kernel needs each of its lines
            // filled, so the last row is repeated. With h = 203 and a group of 4, the group at 200
            // loads rows 200, 201, 202 and 202.
            const size_t y = std::min<size_t>(y0 + l, h - 1);
            blur_detail::rowToRgba(source.pixelFormat(), source.texels(0) + y * source.bytesPerRow(0), w, line[l]);
        }
        if (blur_detail::lineGroup())
            blur_detail::recursiveLines(line, scratch.data(), w, f);
        else
            blur_detail::reference::recursiveLine(line[0], w, 4, f);
        // Stores only rows that exist, dropping the repeated ones. Rounding to halves here is part
        // of the expected result: the column kernel takes halves, so this precision reaches the
        // final bytes.
        for (size_t l = 0; l < group && y0 + l < h; ++l)
            blur_detail::toHalves(line[l], 4 * size_t(w), halves.data() + (y0 + l) * pitch);
    }
    const size_t bpp = bytesPerPixel(format);
    std::vector<std::byte> texels(size_t(w) * h * bpp);
    std::vector<float> column(size_t(h) * blur_detail::COLUMN_BLOCK * 4);
    for (size_t b = 0; b < blocks; ++b) {
        // In the last block n counts just the real columns. The kernel is still given the whole
        // padded block, but writes texels for n of them, which keeps it inside the row.
        const size_t x0 = b * blur_detail::COLUMN_BLOCK, n = std::min<size_t>(blur_detail::COLUMN_BLOCK, w - x0);
        blur_detail::recursiveColumnsInto(halves.data() + x0 * 4, pitch, h, column.data(), f, format, n,
                                          texels.data() + x0 * bpp, size_t(w) * bpp);
    }
    return texels;
}

// Copies only the pixels of each row and drops whatever the texture's row pitch adds, giving the
// same tight layout as wholeLineBlur so the two can be compared whole.
std::vector<std::byte> texelsOf(const Texture& t) {
    const size_t row = size_t(t.width()) * bytesPerPixel(t.pixelFormat());
    std::vector<std::byte> out(row * t.height());
    for (uint32_t y = 0; y < t.height(); ++y)
        std::memcpy(out.data() + y * row, t.texels(0) + y * t.bytesPerRow(0), row);
    return out;
}

// Content on clear pixels: a hard-edged disc, far-apart dots, shapes touching each edge,
// nothing at all, or noise everywhere (values in [0, scale]); NaN at one pixel when asked.
enum class Sparse { disc, dots, edges, empty, noise };

std::vector<float> sparseImage(Sparse kind, uint32_t w, uint32_t h, float scale) {
    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> image(size_t(w) * h * 4, 0.0f);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The disc is centred at 0.4 of the width and half the height with a radius of 0.2 of
            // the width: for 301 by 203, about (120, 101) and 60 pixels. On a 700 by 3 image it
            // becomes a run from about x = 140 to 420 on all three rows.
            const float dx = float(x) - 0.4f * float(w), dy = float(y) - 0.5f * float(h);
            bool on = false;
            // Dots fall on 3 columns and 4 rows of a 301 by 203 image, 12 in all. The edge shapes
            // cover the left 3 columns, top 2 rows, right 5 columns and alternate pixels of the
            // bottom row; at a width of 5 the right-hand test alone turns on the whole image.
            switch (kind) {
            case Sparse::disc: on = dx * dx + dy * dy < 0.04f * float(w * w); break;
            case Sparse::dots: on = x % 97 == 11 && y % 61 == 7; break;
            case Sparse::edges: on = x < 3 || y < 2 || x + 5 >= w || (y + 1 >= h && x % 2 == 0); break;
            case Sparse::empty: break;
            case Sparse::noise: on = true; break;
            }
            // Clear pixels keep zero in all four channels, alpha included.
            if (!on) continue;
            // Except for noise, the channels get 0.25, 0.5, 0.75 and 1 times the scale, so swapped
            // channels would show. A scale of 300 gives 75 to 300, which needs a float source to
            // survive.
            for (int c = 0; c < 4; ++c)
                image[(size_t(y) * w + x) * 4 + size_t(c)] =
                    scale * (kind == Sparse::noise ? unit(random) : 0.25f * float(c + 1));
        }
    return image;
}

// Into 8-bit texels the blur filters lines only round their non-zero pixels; every byte is
// the one the whole lines give, for sparse and dense content, content at the edges, nothing,
// sources of other formats (large values, a NaN), in place, and after a blur of other content
// (whose intermediate image it reuses) into a destination holding other bytes.
TEST(GpuGaussianBlur, SkippingClearPixelsKeepsEveryByteOfWholeLines) {
    auto device = Device::create();
    // The values after sigma are optional and positional: scale, NaN, in place, width, height. A
    // case that sets the size must therefore spell out the three before it.
    struct Case {
        Sparse kind;
        PixelFormat source, destination;
        float sigma, scale = 1;
        bool nan = false, inPlace = false;
        uint32_t w = 301, h = 203;
    };
    // Sigma 40 makes the spread of neighbouring dots overlap, while at 7.29 dots 97 pixels apart
    // stay mostly separate. The 5 by 400 and 700 by 3 cases have one side shorter than three
    // sigma, about 22 pixels, so the filter's response runs off both ends of those lines.
    const Case cases[] = {
        {Sparse::disc, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 7.29f},
        {Sparse::disc, PixelFormat::rgba8Unorm, PixelFormat::rgba8Unorm, 5.5f},
        {Sparse::dots, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 7.29f},
        {Sparse::dots, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 40.0f},
        {Sparse::edges, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 7.29f},
        {Sparse::empty, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 7.29f},
        {Sparse::noise, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 9.0f},
        {Sparse::disc, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 7.29f, 1, false, true},
        {Sparse::dots, PixelFormat::rgba16Float, PixelFormat::bgra8Unorm, 7.29f, 300.0f},
        {Sparse::disc, PixelFormat::rgba16Float, PixelFormat::rgba8Unorm, 12.0f, 1, true},
        {Sparse::edges, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 7.29f, 1, false, false, 5, 400},
        {Sparse::disc, PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, 7.29f, 1, false, false, 700, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << toString(c.source) << " to "
                                        << toString(c.destination) << " sigma " << c.sigma << " " << c.w << "x" << c.h);
        // Other content first: its intermediate image is kept for the next blur.
        blurInto(*device, GaussianBlur(c.sigma),
                 textureOf(*device, PixelFormat::bgra8Unorm, pattern(Pattern::noise, 330, 220, 0), 330, 220),
                 makeTarget(*device, PixelFormat::bgra8Unorm, 330, 220));
        std::vector<float> image = sparseImage(c.kind, c.w, c.h, c.scale);
        // Sets the green value of the pixel at half the width and a third of the height, (150, 67)
        // here, which lies inside the disc. A recursive filter feeds its output back, so a NaN
        // carries on along the line, and skipping must not cut that short.
        if (c.nan) image[(size_t(c.h / 3) * c.w + c.w / 2) * 4 + 1] = std::nanf("");
        auto src = textureOf(*device, c.source, image, c.w, c.h);
        // Must be computed before the blur runs: in the in-place case the blur overwrites this
        // source.
        const std::vector<std::byte> expected = wholeLineBlur(*src, c.destination, c.sigma);
        auto dst = c.inPlace ? src : makeTarget(*device, c.destination, c.w, c.h);
        // Fills the destination with a non-zero byte, so a clear area that the blur skipped
        // without writing its zeros would differ from the expected bytes. In place, the source's
        // content plays that part.
        if (!c.inPlace)
            for (uint32_t y = 0; y < c.h; ++y)
                std::memset(dst->texels(0) + y * dst->bytesPerRow(0), 0x5A, dst->bytesPerRow(0));
        blurInto(*device, GaussianBlur(c.sigma), src, dst);
        // An exact comparison of the bytes, with no tolerance: skipping may not change even the
        // rounding.
        EXPECT_TRUE(texelsOf(*dst) == expected);
    }
}

// Past a line's last non-zero input, the recursive filter's outputs stay within the bound
// from the reach on, and within the gain everywhere, for a line's worst inputs: a step (the
// most held state) and an impulse, of either sign.
TEST(GpuGaussianBlur, RecursiveReachBoundsTheFiltersTail) {
    for (const float sigma : {5.5f, 7.29f, 30.0f, 200.0f}) {
        const RecursiveFilter f = RecursiveFilter::gaussian(sigma);
        // The input ends at sample 1500 and 4500 zeros follow, leaving room for the slowest decay
        // tested here.
        const size_t count = 6000, end = 1500;
        const blur_detail::RecursiveReach reach(f, count);
        // The looser bound is a quarter of one 8-bit step; the tighter one, about 7.5e-9, demands
        // a much longer reach.
        for (const float bound : {0x1p-27f, 0.25f / 255})
            for (const float magnitude : {1.0f, 300.0f})
                for (const bool step : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "sigma " << sigma << " bound " << bound << " magnitude "
                                                    << magnitude << (step ? " step" : " impulse"));
                    std::vector<float> line(4 * count, 0.0f);
                    // Both shapes have their last non-zero input at 1499. The step fills all
                    // samples from 0 up to there, the impulse only that one, and the sign
                    // alternates between channels so that both signs run in a single pass.
                    for (size_t x = step ? 0 : end - 1; x < end; ++x)
                        for (int c = 0; c < 4; ++c)
                            line[4 * x + size_t(c)] = c % 2 ? -magnitude : magnitude;
                    blur_detail::reference::recursiveLine(line.data(), count, 4, f);
                    const size_t k = reach.reach(magnitude, bound);
                    // Guarantees that some samples lie past the reach; otherwise the tail would
                    // stay 0 and its check would pass without looking at anything.
                    ASSERT_LT(end + k + 2, count);
                    float tail = 0, peak = 0;
                    for (size_t x = 0; x < count; ++x)
                        for (int c = 0; c < 4; ++c) {
                            peak = std::max(peak, std::fabs(line[4 * x + size_t(c)]));
                            if (x >= end + k + 2) tail = std::max(tail, std::fabs(line[4 * x + size_t(c)]));
                        }
                    EXPECT_LE(tail, bound);
                    EXPECT_LE(peak, magnitude * reach.gain());
                    // The reach is not needlessly long: a quarter of it falls short of the bound.
                    float early = 0;
                    // Channel 0 alone is enough here, as the channels differ only in sign.
                    for (size_t x = end; x < end + k / 4; ++x)
                        early = std::max(early, std::fabs(line[4 * x]));
                    // Under 4 the quarter would be an empty range; from 8 on it holds at least two
                    // samples.
                    if (k >= 8) {
                        EXPECT_GT(early, bound);
                    }
                }
        // With an infinite or NaN magnitude no tail can be bounded, so the reach must come out
        // longer than the line, which means nothing may be skipped.
        EXPECT_GT(reach.reach(std::numeric_limits<float>::infinity(), 1e-3f), count);
        EXPECT_GT(reach.reach(std::nanf(""), 1e-3f), count);
    }
}

// The recursive filter is within 0.55% of the full scale of the convolution for any image in
// [0, 1] (the fourth-order fit, and the weights ending at 3 sigma), and within 0.3% for these
// harsh ones (measured up to 0.17%); halves add 0.05%.
TEST(GpuGaussianBlur, RecursiveFilterMatchesTheConvolutionWithinItsBound) {
    auto device = Device::create();
    const uint32_t w = 133, h = 97;
    struct Case {
        const char* label;
        float sigma;
        Pattern pattern;
        uint32_t size;
        float tolerance;
    };
    // In the last case three sigma is about 180 pixels, more than either side of the image, so
    // clamped edge pixels make up much of each sum.
    const Case cases[] = {
        {"noise, smallest recursive radius", 5.5f, Pattern::noise, 1, 3e-3f},
        {"squares", 6.0f, Pattern::squares, 12, 3e-3f},
        {"impulses", 6.0f, Pattern::impulses, 30, 3e-3f},
        {"noise, large sigma", 17.28f, Pattern::noise, 1, 3e-3f},
        {"squares, large sigma", 17.28f, Pattern::squares, 30, 3e-3f},
        {"squares, sigma beyond the image", 60.0f, Pattern::squares, 40, 3e-3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const GaussianBlur blur(c.sigma);
        // Makes sure the sigma really selects the recursive method; without this the case could
        // pass by testing the convolution.
        ASSERT_GE(blur.radius(), GaussianBlur::RECURSIVE_RADIUS);
        const auto image = pattern(c.pattern, w, h, c.size);
        auto src = textureOf(*device, PixelFormat::rgba16Float, image, w, h);
        auto dst = makeTarget(*device, PixelFormat::rgba16Float, w, h);
        blurInto(*device, blur, src, dst);
        const auto input = valuesOf(*src);  // the image as stored in halves
        // Reference and blur start from the same stored values, so the source's rounding to halves
        // does not count against the tolerance; the destination's rounding does.
        EXPECT_LT(maxDifference(valuesOf(*dst), exactBlur(input, w, h, blur)), c.tolerance);
    }
}

TEST(GpuGaussianBlur, ConvolutionOverManySegmentsMatchesTheExactOne) {
    // Taller and wider than a strip and a segment of rows.
    auto device = Device::create();
    const uint32_t w = 290, h = 201;
    const auto image = pattern(Pattern::squares, w, h, 7);
    // Three sigmas give three kernel widths, each of which must stay below the radius where the
    // recursive method takes over, as asserted below.
    for (float sigma : {1.2f, 2.5f, 5.0f}) {
        SCOPED_TRACE(sigma);
        const GaussianBlur blur(sigma);
        ASSERT_LT(blur.radius(), GaussianBlur::RECURSIVE_RADIUS);
        auto src = textureOf(*device, PixelFormat::rgba16Float, image, w, h);
        auto dst = makeTarget(*device, PixelFormat::rgba16Float, w, h);
        blurInto(*device, blur, src, dst);
        // The reference uses the blur's own weights, so this measures the passes' arithmetic and
        // the rounding to halves, not how well the weights fit a Gaussian.
        EXPECT_LT(maxDifference(valuesOf(*dst), exactBlur(valuesOf(*src), w, h, blur)), 2e-3f);
    }
}

TEST(GpuGaussianBlur, RecursiveFilterKeepsConstantsInPlaceAndAcrossFormats) {
    auto device = Device::create();
    const uint32_t w = 70, h = 45;
    const GaussianBlur blur(9.0f);
    std::vector<float> constant(size_t(w) * h * 4);
    // The channels hold 40, 90, 140 and 190 out of 255, all exact 8-bit levels, so the upload
    // loses nothing and the blurred bytes can be required to be identical.
    for (size_t i = 0; i < constant.size(); ++i)
        constant[i] = float(40 + (i % 4) * 50) / 255.0f;
    // The steady start of each section keeps a constant image constant, edges included.
    auto texture = textureOf(*device, PixelFormat::bgra8Unorm, constant, w, h);
    // Read before the blur, which writes into this same texture.
    const auto before = readPixels<uint8_t>(*texture);
    blurInto(*device, blur, texture, texture);
    EXPECT_EQ(readPixels<uint8_t>(*texture), before);
    // In place gives what a separate destination gets; the formats may differ.
    const auto image = pattern(Pattern::squares, w, h, 9);
    auto src = textureOf(*device, PixelFormat::rgba16Float, image, w, h);
    auto separate = makeTarget(*device, PixelFormat::rgba16Float, w, h);
    auto eight = makeTarget(*device, PixelFormat::rgba8Unorm, w, h);
    auto wide = makeTarget(*device, PixelFormat::rgba16Unorm, w, h);
    blurInto(*device, blur, src, separate);
    blurInto(*device, blur, src, eight);
    blurInto(*device, blur, src, wide);
    // The in-place blur has to come last, since it destroys the source that the three blurs above
    // read.
    blurInto(*device, blur, src, src);
    EXPECT_EQ(readPixels<uint16_t>(*src), readPixels<uint16_t>(*separate));
    const auto expected = valuesOf(*separate);
    // An 8-bit result may be off by half a step, taken as 0.51 / 255 or about 0.002, plus 0.001
    // for the halves it is compared with. The 16-bit format needs only the second part.
    EXPECT_LT(maxDifference(valuesOf(*eight), expected), 0.51f / 255 + 1e-3f);
    EXPECT_LT(maxDifference(valuesOf(*wide), expected), 1e-3f);
}

TEST(GpuGaussianBlur, RecursiveFilterSumsToOneAndFollowsTheWeights) {
    for (float sigma : {5.5f, 17.28f, 60.0f}) {
        SCOPED_TRACE(sigma);
        const GaussianBlur blur(sigma);
        const RecursiveFilter f = RecursiveFilter::gaussian(sigma);
        // The two causal and two anticausal gains add up to the output for a constant input of 1,
        // so a total other than 1 would brighten or darken flat areas.
        float steady = 0;
        for (int i = 0; i < 2; ++i)
            steady += f.causalGain[i] + f.anticausalGain[i];
        EXPECT_NEAR(steady, 1.0f, 1e-5f);
        // The response to an impulse in the middle of a long line, against the weights: they end
        // at 3 sigma (where the Gaussian is down to 1.1% of its peak) and are scaled up to sum
        // to 1, by 0.3%.
        const size_t n = size_t(12 * sigma) * 2 + 1, mid = n / 2;
        std::vector<float> line(n * 4, 0.0f);
        line[mid * 4] = 1.0f;
        blur_detail::reference::recursiveLine(line.data(), n, 4, f);
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            sum += line[i * 4];
            // Distance from the centre, subtracting the smaller index from the larger because an
            // unsigned difference would wrap.
            const size_t k = i > mid ? i - mid : mid - i;
            const float peak = blur.weights()[0];
            // Inside the weights the response may differ by 0.4% of the peak, which leaves room
            // for the 0.3% scaling. Outside them there is no weight to compare with, so it must
            // merely stay under 1.2% of the peak, just above the Gaussian's 1.1% at 3 sigma.
            if (k < blur.weights().size())
                ASSERT_NEAR(line[i * 4], blur.weights()[k], 4e-3f * peak) << i;
            else
                ASSERT_LT(std::fabs(line[i * 4]), 0.012f * peak) << i;
        }
        // The sum includes the tails beyond the weights, so it checks the whole response and not
        // only the part under the kernel.
        EXPECT_NEAR(sum, 1.0, 1e-4);
    }
}

TEST(GpuGaussianBlur, RecursiveKernelsMatchTheScalarFilter) {
    std::mt19937 random(4);
    std::uniform_real_distribution<float> unit(0, 1);
    const RecursiveFilter f = RecursiveFilter::gaussian(11.0f);
    // Rows: a group of lines filtered together.
    const size_t group = blur_detail::lineGroup(), count = 301;
    // Without a kernel for groups of lines there is nothing to compare, and only the column half
    // of the test runs.
    if (group) {
        // The pointers refer to the inner vectors' storage, which stays put because neither the
        // outer vector nor its lines are resized afterwards.
        std::vector<std::vector<float>> lines(group, std::vector<float>(count * 4));
        std::vector<float*> pointers;
        for (auto& l : lines) {
            for (auto& v : l)
                v = unit(random);
            pointers.push_back(l.data());
        }
        // Copied before the group is filtered, as both filters work in place. The scalar one then
        // runs on the copies, line by line.
        auto expected = lines;
        for (auto& l : expected)
            blur_detail::reference::recursiveLine(l.data(), count, 4, f);
        std::vector<float> scratch(group * count * 4);
        blur_detail::recursiveLines(pointers.data(), scratch.data(), count, f);
        // A small tolerance, not equality: the vector kernel may round its steps differently from
        // the scalar filter.
        for (size_t l = 0; l < group; ++l)
            for (size_t i = 0; i < count * 4; ++i)
                ASSERT_NEAR(lines[l][i], expected[l][i], 1e-5f) << l << " " << i;
    }
    // Columns: halves in, floats out.
    const size_t height = 157, stride = blur_detail::COLUMN_BLOCK * 4 + 12;
    std::vector<uint16_t> halves(height * stride);
    for (auto& v : halves)
        v = halfFromFloat(unit(random));
    std::vector<float> out(height * blur_detail::COLUMN_BLOCK * 4);
    blur_detail::recursiveColumns(halves.data(), stride, height, out.data(), f);
    // Each column is gathered into an interleaved line for the scalar filter, decoded from the
    // same halves the kernel read. The kernel's output has no gap between rows, hence the index by
    // block width instead of stride.
    for (size_t x = 0; x < blur_detail::COLUMN_BLOCK; ++x) {
        std::vector<float> column(height * 4);
        for (size_t y = 0; y < height; ++y)
            for (size_t c = 0; c < 4; ++c)
                column[y * 4 + c] = floatFromHalf(halves[y * stride + x * 4 + c]);
        blur_detail::reference::recursiveLine(column.data(), height, 4, f);
        for (size_t y = 0; y < height; ++y)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(out[(y * blur_detail::COLUMN_BLOCK + x) * 4 + c], column[y * 4 + c], 1e-5f) << x << " " << y;
    }
}

// The column pass that writes texels as it goes writes those of its floats' conversion, for
// whole and partial blocks, over several tiles of rows and one short one.
TEST(GpuGaussianBlur, ColumnsIntoTexelsEqualTheirConvertedFloats) {
    std::mt19937 random(6);
    // Reaches below 0 and above 1, so the clamping of the unorm formats is exercised at both ends.
    std::uniform_real_distribution<float> values(-0.5f, 1.5f);
    const RecursiveFilter f = RecursiveFilter::gaussian(11.0f);
    const size_t stride = blur_detail::COLUMN_BLOCK * 4 + 12;
    // Height 1 is the shortest column, where the first and last row are the same.
    for (size_t height : {size_t(1), size_t(97)})
        for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::rgba16Float,
                                   PixelFormat::rgba16Unorm})
            for (size_t count : {blur_detail::COLUMN_BLOCK, size_t(13), size_t(3)}) {
                SCOPED_TRACE(testing::Message() << toString(format) << " " << count << " of " << height);
                std::vector<uint16_t> halves(height * stride);
                for (auto& v : halves)
                    v = halfFromFloat(values(random));
                // Five spare bytes follow each row. Besides exposing writes past the row, they
                // leave rows unaligned: three 4-byte pixels give a pitch of 17.
                const size_t bpp = bytesPerPixel(format), rowBytes = count * bpp + 5;
                std::vector<float> floats(height * blur_detail::COLUMN_BLOCK * 4), scratch(floats.size());
                blur_detail::recursiveColumns(halves.data(), stride, height, floats.data(), f);
                // Both buffers start with the same filler, and the comparison covers them whole,
                // so the gaps between rows and any pixels beyond count must still hold it.
                std::vector<std::byte> expected(height * rowBytes, std::byte{0x5A}), texels = expected;
                blur_detail::rgbaToRows(format, floats.data(), blur_detail::COLUMN_BLOCK * 4, count, height,
                                        expected.data(), rowBytes);
                // Takes the same halves as the float version above but encodes while filtering;
                // the float buffer passed here is working space, and its content is not compared.
                blur_detail::recursiveColumnsInto(halves.data(), stride, height, scratch.data(), f, format, count,
                                                  texels.data(), rowBytes);
                EXPECT_EQ(texels, expected) << "beyond count, the bytes are kept";
            }
}

TEST(GpuGaussianBlur, FourPlaneConvolutionsMatchOnePlaneAtATime) {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (float sigma : {0.8f, 2.16f, 5.0f}) {
        const GaussianBlur blur(sigma);
        const int r = blur.radius();
        for (size_t n : {size_t(5), size_t(64), size_t(130)}) {
            SCOPED_TRACE(std::to_string(sigma) + " " + std::to_string(n));
            // Each output sample needs r inputs on either side, so a plane supplies n + 2r values
            // and its first is the leftmost tap of output 0. The extra 3 and 7 keep the strides of
            // input and output different from the lengths in use.
            const size_t inStride = n + 2 * size_t(r) + 3, outStride = n + 7;
            std::vector<float> in(4 * inStride);
            for (auto& v : in)
                v = unit(random);
            // Both outputs start at zero and the gaps after each plane are compared as well, so a
            // write beyond n by just one of the kernels shows up.
            std::vector<float> together(4 * outStride), alone(4 * outStride);
            blur_detail::horizontalPlanes(in.data(), inStride, together.data(), outStride, n, blur.weights().data(), r);
            for (size_t c = 0; c < 4; ++c)
                blur_detail::horizontal(in.data() + c * inStride, alone.data() + c * outStride, n, blur.weights().data(), r);
            // Exact equality: handling four planes together must not alter a single rounding.
            ASSERT_EQ(together, alone);
            // The vertical pass takes 2r + 1 rows, each made of four planes one stride apart. A
            // row pointer marks its first plane, and the kernel finds the others by the stride.
            std::vector<float> rowData((2 * size_t(r) + 1) * 4 * inStride);
            for (auto& v : rowData)
                v = unit(random);
            std::vector<const float*> rows;
            for (size_t k = 0; k <= 2 * size_t(r); ++k)
                rows.push_back(rowData.data() + k * 4 * inStride);
            blur_detail::verticalPlanes(rows.data(), inStride, together.data(), outStride, n, blur.weights().data(), r);
            // For one plane at a time, the same rows are addressed by shifting each pointer by c
            // strides.
            for (size_t c = 0; c < 4; ++c) {
                std::vector<const float*> plane;
                for (const float* row : rows)
                    plane.push_back(row + c * inStride);
                blur_detail::vertical(plane.data(), alone.data() + c * outStride, n, blur.weights().data(), r);
            }
            ASSERT_EQ(together, alone);
        }
    }
}

TEST(GpuGaussianBlur, InterleavedRowsConvertAsThePlanesDo) {
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-0.5f, 1.5f);
    // The last two formats store fewer than four channels, so both converters must also agree on
    // the values they give the absent ones when reading.
    for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::rgba16Float,
                               PixelFormat::rgba16Unorm, PixelFormat::r8Unorm, PixelFormat::rg16Float}) {
        // The odd lengths, 1 and 77, cannot be divided into whole vectors of an even width, so the
        // leftover pixels are covered too.
        for (size_t n : {size_t(1), size_t(16), size_t(77), size_t(200)}) {
            SCOPED_TRACE(std::string(toString(format)) + " " + std::to_string(n));
            std::vector<float> planes(4 * n);
            for (auto& v : planes)
                v = value(random);
            // The same random values in two layouts: four consecutive planes of n, and below them
            // interleaved pixels.
            const float* in[4] = {&planes[0], &planes[n], &planes[2 * n], &planes[3 * n]};
            std::vector<float> rgba(4 * n);
            for (size_t i = 0; i < n; ++i)
                for (size_t c = 0; c < 4; ++c)
                    rgba[4 * i + c] = in[c][i];
            const size_t bytes = n * bytesPerPixel(format);
            std::vector<std::byte> expected(bytes), got(bytes);
            convertPlanesToRow(format, in, n, expected.data());
            blur_detail::rgbaToRow(format, rgba.data(), n, got.data());
            ASSERT_EQ(got, expected);
            std::vector<float> back(4 * n), backPlanes(4 * n);
            float* out[4] = {&backPlanes[0], &backPlanes[n], &backPlanes[2 * n], &backPlanes[3 * n]};
            // Both readers decode the same bytes, so a difference here comes from reading alone
            // and not from the writers tested above.
            convertRowToPlanes(format, expected.data(), n, out);
            blur_detail::rowToRgba(format, expected.data(), n, back.data());
            for (size_t i = 0; i < n; ++i)
                for (size_t c = 0; c < 4; ++c)
                    ASSERT_EQ(back[4 * i + c], out[c][i]) << i << " " << c;
        }
    }
}

}  // namespace
}  // namespace pemlark::gpu::test
