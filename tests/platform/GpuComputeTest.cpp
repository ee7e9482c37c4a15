// Compute dispatches, blit commands and the Gaussian blur.
#include "tests/platform/GpuTestSupport.hpp"

#include "platform/gpu/BlitCommandEncoder.hpp"
#include "platform/gpu/ComputeCommandEncoder.hpp"
#include "platform/gpu/GaussianBlur.hpp"
#include "platform/gpu/Half.hpp"

#include <cmath>
#include <random>

namespace pemlark::gpu::test {
namespace {

// Counts visits of every grid position in buffer 0 (width in bytes 1) and records each group's
// position and size.
void countingKernel(const Bindings& b, const ComputeThreadgroup& g) {
    // The counters are atomic so that two threads reaching the same position at once still leave 2
    // there, not a lost increment that reads as a correct 1.
    auto visits = b.mutableArray<std::atomic<int32_t>>(0);
    const uint32_t width = b.value<uint32_t>(1);
    // The second argument is the position in the whole grid, not in the group, and indexes the
    // buffer row by row: with a width of 37, position (5, 2) counts in element 79.
    g.forEachThread([&](UInt3, UInt3 grid) { visits[grid.y * width + grid.x].fetch_add(1); });
}

// Doubles buffer 0 into buffer 1, one element per thread along x.
void doubleKernel(const Bindings& b, const ComputeThreadgroup& g) {
    auto in = b.array<float>(0);
    auto out = b.mutableArray<float>(1);
    // Only x picks the element, so the grid must be one row high; further rows would write the
    // same elements again.
    g.forEachThread([&](UInt3, UInt3 p) { out[p.x] = in[p.x] * 2; });
}

// The tolerance is just over half a step of an 8-bit channel (1/510, about 0.00196), so a value
// rounded to bytes still matches its unrounded one.
void expectNearRgba(Rgba a, Rgba b) {
    EXPECT_NEAR(a.r, b.r, 2e-3f);
    EXPECT_NEAR(a.g, b.g, 2e-3f);
    EXPECT_NEAR(a.b, b.b, 2e-3f);
    EXPECT_NEAR(a.a, b.a, 2e-3f);
}

std::shared_ptr<ComputePipelineState> kernel(Device& device, KernelFunctionPointer f) {
    // Each call fills a library of its own, so the one name "k" can stand for a different kernel
    // every time.
    Library library;
    library.addKernelFunction("k", KernelFunction{f});
    return *device.makeComputePipelineState(library.makeFunction("k"));
}

TEST(GpuCompute, EveryThreadOfTheGridRunsOnce) {
    auto device = Device::create();
    auto pipeline = kernel(*device, &countingKernel);
    EXPECT_EQ(pipeline->threadExecutionWidth(), 32u);
    struct Case {
        const char* label;
        bool threads;  // dispatchThreads (grid cut) or dispatchThreadgroups
        GridSize grid, group;
        uint32_t width, height;
    };
    // The two dispatch calls count the grid in different units. 5 x 3 groups of 8 x 4 threads
    // cover 40 x 12 positions; 37 x 11 threads in the same groups also need 5 x 3 of them, but the
    // last column is cut to 5 threads and the last row to 3.
    const Case cases[] = {
        {"threadgroups", false, {5, 3, 1}, {8, 4, 1}, 40, 12},
        {"threads cut to the grid", true, {37, 11, 1}, {8, 4, 1}, 37, 11},
        {"one thread", true, {1, 1, 1}, {1, 1, 1}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Four bytes for each position's int32_t counter. Nothing clears them here, so the
        // expected count of 1 relies on a new buffer holding zeros.
        auto visits = device->makeBuffer(c.width * c.height * 4, 0);
        auto cb = device->makeCommandQueue()->makeCommandBuffer();
        auto e = cb->makeComputeCommandEncoder();
        e->setComputePipelineState(pipeline);
        e->setBuffer(visits, 0, 0);
        e->setBytes(&c.width, sizeof c.width, 1);
        if (c.threads)
            e->dispatchThreads(c.grid, c.group);
        else
            e->dispatchThreadgroups(c.grid, c.group);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        const auto* v = static_cast<const int32_t*>(visits->contents());
        for (uint32_t i = 0; i < c.width * c.height; ++i)
            ASSERT_EQ(v[i], 1) << i;
    }
}

// Doubles the values from a into b, then from b back into a, within one encoder. The second
// dispatch gives 4 times the input only if it reads what the first one wrote: 3 becomes 6 in b and
// 12 in a.
TEST(GpuCompute, LaterDispatchesSeeEarlierWrites) {
    auto device = Device::create();
    auto pipeline = kernel(*device, &doubleKernel);
    std::vector<float> values(1000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i);
    auto a = device->makeBuffer(values.data(), 4000, 0), b = device->makeBuffer(4000, 0);
    auto cb = device->makeCommandQueue()->makeCommandBuffer();
    auto e = cb->makeComputeCommandEncoder();
    e->setComputePipelineState(pipeline);
    e->setBuffer(a, 0, 0);
    e->setBuffer(b, 0, 1);
    // 1000 is not a multiple of 64: the 16th group has only 40 threads, and any it ran beyond them
    // would write past the 4000 bytes.
    e->dispatchThreads({1000, 1, 1}, {64, 1, 1});
    // Orders the second dispatch after the first one's writes to b. It has to stand between the
    // two dispatches, before b is bound as the input.
    e->memoryBarrierWithBuffers();
    e->setBuffer(b, 0, 0);
    e->setBuffer(a, 0, 1);
    e->dispatchThreads({1000, 1, 1}, {64, 1, 1});
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    const auto* out = static_cast<const float*>(a->contents());
    // Exact comparison holds because every value is a whole number of at most 3996, which a float
    // represents without rounding.
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(out[i], 4.0f * float(i));
}

TEST(GpuCompute, DispatchWithoutPipelineFails) {
    auto device = Device::create();
    auto cb = device->makeCommandQueue()->makeCommandBuffer();
    auto e = cb->makeComputeCommandEncoder();
    e->dispatchThreads({4, 1, 1}, {4, 1, 1});
    e->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    // The encoder calls report nothing themselves; the failure shows in the command buffer's
    // status, which is read after the wait.
    EXPECT_EQ(cb->status(), CommandBufferStatus::error);
}

TEST(GpuBlit, CopiesFillsAndMipmaps) {
    auto device = Device::create();
    auto src = makeTarget(*device, PixelFormat::rgba8Unorm, 8, 8);
    auto dst = makeTarget(*device, PixelFormat::rgba8Unorm, 8, 8);
    std::vector<uint8_t> texels(8 * 8 * 4);
    // The 256 bytes take each value from 0 to 255 once, so a texel copied from the wrong place
    // cannot match by chance.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i);
    src->replaceRegion(Region::make2D(0, 0, 8, 8), 0, texels.data(), 32);
    auto buffer = device->makeBuffer(1024, 0);
    auto mipmapped = device->makeTexture(TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 4, 2, true));
    const uint8_t level0[32] = {0, 0, 0, 0, 100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0,
                                200, 200, 200, 200, 100, 100, 100, 100, 255, 255, 255, 255, 255, 255, 255, 255};
    mipmapped->replaceRegion(Region::make2D(0, 0, 4, 2), 0, level0, 16);
    auto cb = device->makeCommandQueue()->makeCommandBuffer();
    auto blit = cb->makeBlitCommandEncoder();
    // Fills x 4 to 6 and y 5 to 6 of dst. The checks below read the first and last texel of that
    // block, and (3, 5) just left of it, which must still be zero.
    blit->copyFromTexture(src, 0, {2, 3, 0}, {3, 2, 1}, dst, 0, {4, 5, 0});
    // Rows go 12 bytes apart although two texels take only 8, so they start at bytes 16 and 28.
    // Texel (1, 1) therefore lands at byte 32 and comes from byte 36 of the source.
    blit->copyFromTexture(src, 0, {0, 0, 0}, {2, 2, 1}, buffer, 16, 12);
    blit->fillBuffer(buffer, 512, 8, 0xAB);
    // Reads bytes that the fill before it wrote, so the commands of one encoder must take effect
    // in order. Bytes 600 to 603 change and 604 stays zero.
    blit->copyFromBuffer(buffer, 512, buffer, 600, 4);
    blit->generateMipmaps(mipmapped);
    blit->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(readTexture(*dst, 4, 5), readTexture(*src, 2, 3));
    EXPECT_EQ(readTexture(*dst, 6, 6), readTexture(*src, 4, 4));
    EXPECT_EQ(readTexture(*dst, 3, 5), (Rgba{}));
    const auto* bytes = static_cast<const uint8_t*>(buffer->contents());
    EXPECT_EQ(bytes[16 + 12 + 4], texels[32 + 4]);  // row 1, pixel 1
    EXPECT_EQ(bytes[600], 0xAB);
    EXPECT_EQ(bytes[604], 0);
    // Level 1 (2 x 1) averages 2 x 2 blocks; level 2 (1 x 1) the two of level 1.
    EXPECT_NEAR(readTexture(*mipmapped, 0, 0, 1).r, (0 + 100 + 200 + 100) / 4.0f / 255, 1.0f / 255);
    EXPECT_NEAR(readTexture(*mipmapped, 1, 0, 1).r, (0 + 0 + 255 + 255) / 4.0f / 255, 1.0f / 255);
    // The exact mean is 113.75 of 255. The tolerance is wider than for level 1 because this level
    // is averaged from texels already rounded once.
    EXPECT_NEAR(readTexture(*mipmapped, 0, 0, 2).r, (100 + 127.5f) / 2 / 255, 1.5f / 255);
}

// A copy of many rows between two textures (done in bands on the device's threads) moves every
// row of the region to its place and leaves the rest of the target as it was.
TEST(GpuBlit, LargeCopiesMoveEveryRow) {
    auto device = Device::create();
    constexpr uint32_t W = 640, H = 480;
    auto src = makeTarget(*device, PixelFormat::rgba8Unorm, W, H);
    auto dst = makeTarget(*device, PixelFormat::rgba8Unorm, W, H);
    std::vector<uint8_t> texels(size_t(W) * H * 4);
    // A row is 2560 bytes, and 7 * 2560 is a multiple of 256, so the first term alone would repeat
    // in every row. Adding the row number makes neighbouring rows differ, and a row copied to the
    // wrong line shows.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 7 + i / 2560);
    src->replaceRegion(Region::make2D(0, 0, W, H), 0, texels.data(), W * 4);
    const std::vector<uint8_t> blank(texels.size(), 0x5A);
    dst->replaceRegion(Region::make2D(0, 0, W, H), 0, blank.data(), W * 4);
    // The offsets differ in both axes, and the region ends at x 601 and y 459, which leaves
    // untouched texels on all four sides to check.
    const Origin from{3, 5, 0}, to{1, 9, 0};
    const Size size{600, 450, 1};
    auto cb = device->makeCommandQueue()->makeCommandBuffer();
    auto blit = cb->makeBlitCommandEncoder();
    blit->copyFromTexture(src, 0, from, size, dst, 0, to);
    blit->endEncoding();
    cb->commit();
    cb->waitUntilCompleted();
    const auto* got = reinterpret_cast<const uint8_t*>(dst->texels(0));
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const bool inside = x >= to.x && x < to.x + size.width && y >= to.y && y < to.y + size.height;
            // The target is read in its own memory, where a row may be longer than W * 4 bytes,
            // while the source array is packed tightly.
            const size_t at = size_t(y) * dst->bytesPerRow(0) + size_t(x) * 4;
            // Meaningful only inside the region: for y below 9 the subtraction passes zero, and
            // the index is then not used. The first copied pixel, (1, 9), maps back to (3, 5),
            // byte 12812.
            const size_t source = (size_t(y - to.y + from.y) * W + (x - to.x + from.x)) * 4;
            for (size_t c = 0; c < 4; ++c)
                ASSERT_EQ(got[at + c], inside ? texels[source + c] : 0x5A) << x << ", " << y;
        }
}

// Direct 2-D convolution with clamped coordinates: the reference for the separable blur.
std::vector<float> referenceBlur(const std::vector<float>& image, uint32_t w, uint32_t h, const GaussianBlur& blur) {
    const int r = blur.radius();
    // Holds one side of the symmetric kernel, the centre at index 0 and the outermost tap at r,
    // hence the absolute offsets below.
    const auto& wt = blur.weights();
    std::vector<float> out(image.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                // Summed in double so that the reference adds little rounding of its own over its
                // (2r + 1) squared taps. The sum is not divided by the total weight, so the
                // weights must already add up to 1.
                double sum = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        // Each axis is clamped on its own, which keeps the result equal to a row
                        // pass followed by a column pass. At x = 1, taps -3, -2 and -1 all read
                        // column 0.
                        const int sx = std::clamp(int(x) + dx, 0, int(w) - 1), sy = std::clamp(int(y) + dy, 0, int(h) - 1);
                        sum += double(wt[size_t(std::abs(dx))]) * wt[size_t(std::abs(dy))] * image[(size_t(sy) * w + sx) * 4 + c];
                    }
                out[(size_t(y) * w + x) * 4 + c] = float(sum);
            }
    return out;
}

TEST(GpuGaussianBlur, MatchesDirectConvolutionWithClampedEdges) {
    auto device = Device::create();
    const uint32_t w = 300, h = 45;  // more than one strip, edges on every side
    std::mt19937 random(8);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> image(size_t(w) * h * 4);
    for (auto& v : image)
        v = unit(random);
    auto src = makeTarget(*device, PixelFormat::rgba16Float, w, h);
    std::vector<uint16_t> halves(image.size());
    for (size_t i = 0; i < image.size(); ++i)
        halves[i] = halfFromFloat(image[i]);
    // Takes the rounded values back, so that the reference blurs exactly what the texture holds.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = floatFromHalf(halves[i]);
    src->replaceRegion(Region::make2D(0, 0, w, h), 0, halves.data(), w * 8);
    for (float sigma : {0.0f, 0.8f, 3.0f}) {
        SCOPED_TRACE(sigma);
        const GaussianBlur blur(sigma);
        float sum = blur.weights()[0];
        // Every weight but the centre one applies on both sides, so it counts twice.
        for (size_t k = 1; k < blur.weights().size(); ++k)
            sum += 2 * blur.weights()[k];
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
        auto dst = makeTarget(*device, PixelFormat::rgba16Float, w, h);
        auto cb = device->makeCommandQueue()->makeCommandBuffer();
        blur.encode(*cb, src, dst);
        cb->commit();
        cb->waitUntilCompleted();
        const auto expected = referenceBlur(image, w, h, blur);
        const auto got = readPixels<uint16_t>(*dst);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(floatFromHalf(got[i]), expected[i], 2e-3f) << i;
    }
}

// With weights that add up to 1 and clamped edges, a constant image must come out unchanged,
// whatever the sigma. That allows an exact check of a blur whose source is also its target.
TEST(GpuGaussianBlur, InPlaceAndAcrossFormatsKeepsAConstantImage) {
    auto device = Device::create();
    auto texture = makeTarget(*device, PixelFormat::bgra8Unorm, 70, 20);
    std::vector<uint8_t> texels(70 * 20 * 4);
    // The channels hold 40, 90, 140 and 190, all different, so channels swapped between the two
    // formats would show.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(40 + (i % 4) * 50);
    texture->replaceRegion(Region::make2D(0, 0, 70, 20), 0, texels.data(), 280);
    auto wide = makeTarget(*device, PixelFormat::rgba16Float, 70, 20);
    auto cb = device->makeCommandQueue()->makeCommandBuffer();
    GaussianBlur(5.0f).encode(*cb, texture, texture);
    // Encoded after the in-place blur in the same command buffer, so it reads that blur's result.
    GaussianBlur(2.0f).encode(*cb, texture, wide);
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(readPixels<uint8_t>(*texture), texels);
    expectNearRgba(readTexture(*wide, 69, 19), readTexture(*texture, 0, 0));
}

TEST(GpuGaussianBlur, VectorisedRowsMatchTheScalarReference) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(-1, 1);
    const GaussianBlur blur(4.0f);
    const int r = blur.radius();
    // Not a multiple of 4, 8 or 16, so a vector loop of any of those widths has a remainder to
    // handle.
    const size_t n = 75;
    // The extra r samples at each end feed the outer taps of the first and last outputs; the row
    // functions are given no edge to clamp to.
    std::vector<float> in(n + 2 * size_t(r));
    for (auto& v : in)
        v = unit(random);
    std::vector<float> fast(n), slow(n);
    blur_detail::horizontal(in.data(), fast.data(), n, blur.weights().data(), r);
    blur_detail::reference::horizontal(in.data(), slow.data(), n, blur.weights().data(), r);
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(fast[i], slow[i], 1e-6f);
    std::vector<std::vector<float>> rows(2 * size_t(r) + 1, std::vector<float>(n));
    std::vector<const float*> pointers;
    for (auto& row : rows) {
        for (auto& v : row)
            v = unit(random);
        // The pointers stay valid because rows has its full size, one row per tap, before the loop
        // and does not grow afterwards.
        pointers.push_back(row.data());
    }
    blur_detail::vertical(pointers.data(), fast.data(), n, blur.weights().data(), r);
    blur_detail::reference::vertical(pointers.data(), slow.data(), n, blur.weights().data(), r);
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(fast[i], slow[i], 1e-6f);
}

}  // namespace
}  // namespace pemlark::gpu::test
