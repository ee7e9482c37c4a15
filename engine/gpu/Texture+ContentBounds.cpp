// Content bounds of drawings: on the CPU from pixels, and on the GPU with two compute kernels over
// a grid of chunks (ContentBoundsKernels.hpp), falling back to the CPU when the GPU pass fails.
#include "engine/gpu/Texture.hpp"
#include "engine/foundation/Logger.hpp"

#include "engine/gpu/ContentBoundsKernels.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/ComputeCommandEncoder.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace pemlark {

namespace {

// Serves twice: regions of up to this many pixels get the fine square grid, and it is the cap on
// chunks in either case, 32 by 32.
constexpr int64_t MAX_CHUNKS = 1024;
constexpr int64_t MIN_CHUNK_SIDE = 16;

// Tracks the smallest and largest coordinates of the pixels seen.
struct BoundsTracker {
    // Inverted extremes, so the first pixel added replaces all four and an untouched tracker is
    // recognised by minX > maxX.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    void add(int64_t x, int64_t y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    [[nodiscard]] IntRect rect() const {
        if (minX > maxX)
            return IntRect::zero;
        // The maxima are inclusive, hence the + 1: a single pixel at (3, 5) gives {3, 5, 1, 1}.
        return {minX, minY, maxX - minX + 1, maxY - minY + 1};
    }
};

// The area cut to the texture's level 0; empty when nothing is left.
IntRect cutToTexture(const Texture& texture, const IntRect& area) {
    const int64_t width = texture.mtlTexture()->width(), height = texture.mtlTexture()->height();
    const int64_t x0 = std::clamp<int64_t>(area.x(), 0, width), y0 = std::clamp<int64_t>(area.y(), 0, height);
    // Using x0 as the lower limit keeps the width from going negative. For a texture 100 wide, x
    // -10 with width 30 becomes 0 to 20, and x 120 with width 10 becomes 100 to 100, which is
    // empty.
    const int64_t x1 = std::clamp<int64_t>(area.x() + area.width(), x0, width);
    const int64_t y1 = std::clamp<int64_t>(area.y() + area.height(), y0, height);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// A pixel counts as content when its alpha is not zero, whatever its colour. The offset is where
// the pixel block starts in the larger image and moves the result into that image's coordinates.
IntRect Texture::calculateContentBounds(const PixelPointer<BGRAPixel>& pixels, std::optional<Int2> offset) {
    if (pixels.width == 0 || pixels.height == 0 || !pixels.ptr)
        return IntRect::zero;
    const Int2 o = offset.value_or(Int2::zero);
    BoundsTracker bounds;
    for (int64_t y = 0; y < pixels.height; ++y) {
        // Rows are taken as tightly packed, exactly width pixels apart.
        const BGRAPixel* row = pixels.ptr + y * pixels.width;
        for (int64_t x = 0; x < pixels.width; ++x)
            if (row[x].a != 0)
                bounds.add(x + o.x, y + o.y);
    }
    return bounds.rect();
}

// Blocks of different sizes can't be compared pixel by pixel, so the whole of a counts as changed.
// Otherwise the result is relative to the blocks' own origin.
IntRect Texture::calculateDifferenceBounds(const PixelPointer<BGRAPixel>& a, const PixelPointer<BGRAPixel>& b) {
    if (a.width != b.width || a.height != b.height)
        return {0, 0, a.width, a.height};
    if (a.height == 0 || a.width == 0 || !a.ptr || !b.ptr)
        return IntRect::zero;
    BoundsTracker bounds;
    for (int64_t y = 0; y < a.height; ++y)
        for (int64_t x = 0; x < a.width; ++x)
            if (!(a(x, y) == b(x, y)))
                bounds.add(x, y);
    return bounds.rect();
}

IntRect Texture::calculateContentBoundsOnCPU(const Texture& texture, std::optional<IntRect> maxArea) {
    if (maxArea && (maxArea->width() < 1 || maxArea->height() < 1))
        return IntRect::zero;
    const IntRect area = cutToTexture(texture, maxArea.value_or(IntRect{{0, 0}, texture.size()}));
    if (area.width() < 1 || area.height() < 1)
        return IntRect::zero;
    PixelPointer<BGRAPixel> pixels = getBGRAPixelData(texture, area);
    // The pixels start at area.origin, so passing it as the offset gives bounds in texture
    // coordinates. The block must stay allocated until the scan is over.
    const IntRect bounds = calculateContentBounds(pixels, area.origin);
    pixels.deallocate();
    return bounds;
}

// Splits a region into chunks that cover it completely. For 1000 by 300, the largest counts that
// leave 16 pixels per chunk are 32 columns and 18 rows, with chunks of 32 by 17.
Texture::ContentBoundsGrid Texture::contentBoundsGrid(int64_t width, int64_t height) {
    ContentBoundsGrid grid;
    if (width * height > MAX_CHUNKS) {
        const auto count = [](int64_t side) {
            for (int64_t k = 32; k >= 2; --k)
                if (side / k >= MIN_CHUNK_SIDE)
                    return k;
            // A side shorter than 32 pixels can't be halved into chunks of 16, so it stays whole.
            return int64_t(1);
        };
        grid.columns = count(width);
        grid.rows = count(height);
        // At most 32 each: never more than MAX_CHUNKS.
    } else {
        // At most 32 per side, as the area is at most 1024. For 20 by 5 this gives 10 by 10 chunks
        // of 2 by 1 pixels, of which the last five rows lie past the region.
        const int64_t k = std::max<int64_t>(int64_t(std::ceil(std::sqrt(double(width * height)))), 1);
        grid.columns = grid.rows = k;
    }
    // Rounded up, since rounding down would leave a strip at the right or bottom edge outside the
    // grid.
    grid.chunkWidth = (width + grid.columns - 1) / grid.columns;
    grid.chunkHeight = (height + grid.rows - 1) / grid.rows;
    return grid;
}

namespace {

// The chunk kernel over the region of the first texture (beside the second, when given), then
// the resolve; the reason when the GPU pass fails.
Result<IntRect> boundsOnGPU(const std::shared_ptr<ComputeKernel>& chunkKernel, const Texture& texture,
                                   const Texture* other, const IntRect& region) {
    const Texture::ContentBoundsGrid grid = Texture::contentBoundsGrid(region.width(), region.height());
    const int64_t chunkCount = grid.columns * grid.rows;
    precondition(chunkCount <= INT32_MAX, "Texture bounds: chunk count beyond 32 bits");

    const std::shared_ptr<ComputeKernel>& resolveKernel = ShaderLib::calculateBoundsChunkResolve();
    // A threadgroup runs on one worker: a group per row of chunks lets the rows run side by side.
    const int64_t tw = std::min<int64_t>(chunkKernel->pso()->threadExecutionWidth(), grid.columns);
    const gpu::GridSize threadsPerGroup{uint32_t(tw), 1, 1};
    // Columns are rounded up to whole groups, so a row may get more threads than chunks: 18
    // columns in groups of 16 take two groups, 32 threads.
    const gpu::GridSize groups{uint32_t((grid.columns + tw - 1) / tw), uint32_t(grid.rows), 1};

    GraphicsDevice& device = GraphicsDevice::shared();
    const std::shared_ptr<gpu::Buffer> result = device.makeBuffer(8);
    const std::shared_ptr<gpu::Buffer> chunks = device.makeBuffer(size_t(chunkCount) * sizeof(content_bounds::ChunkBounds));

    const std::array<int32_t, 4> regionBytes = region.int32_4();
    const std::array<int32_t, 2> chunkSize{int32_t(grid.chunkWidth), int32_t(grid.chunkHeight)};
    const std::array<int32_t, 2> counts{int32_t(grid.columns), int32_t(grid.rows)};
    const int32_t count32 = int32_t(chunkCount);

    const std::shared_ptr<gpu::CommandBuffer> commandBuffer = device.makeCommandBuffer();
    const std::shared_ptr<gpu::ComputeCommandEncoder> encoder = commandBuffer->makeComputeCommandEncoder();
    // Unlike a failed command buffer, this ends the program instead of leading to the CPU
    // fallback.
    if (!encoder)
        fatalError("Texture bounds: no compute encoder");
    encoder->setComputePipelineState(chunkKernel->pso());
    encoder->setTexture(texture.mtlTexture(), 0);
    // Slot 1 is bound only for the difference kernel.
    if (other) encoder->setTexture(other->mtlTexture(), 1);
    encoder->setBuffer(chunks, 0, 0);
    encoder->setBytes(regionBytes.data(), sizeof regionBytes, 1);
    encoder->setBytes(chunkSize.data(), sizeof chunkSize, 2);
    encoder->setBytes(counts.data(), sizeof counts, 3);
    encoder->dispatchThreadgroups(groups, threadsPerGroup);
    // The resolve pass reads what the chunk pass writes, so those writes must be finished and
    // visible first.
    encoder->memoryBarrierWithBuffers();
    encoder->setComputePipelineState(resolveKernel->pso());
    // The resolve kernel has its own argument layout: index 1 now takes the result instead of the
    // region, and index 2 the chunk count instead of the chunk size.
    encoder->setBuffer(chunks, 0, 0);
    encoder->setBuffer(result, 0, 1);
    encoder->setBytes(&count32, sizeof count32, 2);
    encoder->dispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    encoder->endEncoding();
    commandBuffer->commit();
    // Blocks the calling thread until the GPU is done; the result buffer can't be read earlier.
    commandBuffer->waitUntilCompleted();

    if (const std::optional<Error> error = commandBuffer->error())
        return Error(error->code, "content bounds: the command buffer failed: " + error->message);
    // Four 16-bit values, x, y, width and height, fill the 8-byte result buffer.
    int16_t bounds[4];
    std::memcpy(bounds, result->contents(), sizeof bounds);
    return IntRect{bounds[0], bounds[1], bounds[2], bounds[3]};
}

}  // namespace

IntRect Texture::calculateContentBounds(const Texture& texture, std::optional<IntRect> maxArea) {
    const IntRect requested = maxArea.value_or(IntRect{{0, 0}, texture.size()});
    if (requested.width() < 1 || requested.height() < 1)
        return IntRect::zero;
    // Content can only lie inside the texture; the kernels never read outside it either.
    const IntRect region = cutToTexture(texture, requested);
    if (region.width() < 1 || region.height() < 1)
        return IntRect::zero;
    const Result<IntRect> bounds = boundsOnGPU(ShaderLib::calculateBoundsChunk(), texture, nullptr, region);
    if (bounds) return *bounds;
    Logger::shared().error(bounds.error().message);
    // The region is already cut to the texture, so the CPU scan covers the same pixels.
    return calculateContentBoundsOnCPU(texture, region);
}

IntRect Texture::calculateDifferenceBounds(const Texture& a, const Texture& b, std::optional<IntRect> maxArea) {
    // A mismatch in size or format reports all of a as changed, even when maxArea is smaller.
    if (a.size() != b.size() || a.descriptor().pixelFormat != b.descriptor().pixelFormat)
        return {0, 0, a.size().x, a.size().y};
    const IntRect region = cutToTexture(a, maxArea.value_or(IntRect{{0, 0}, a.size()}));
    if (region.width() < 1 || region.height() < 1)
        return IntRect::zero;
    const Result<IntRect> onGPU = boundsOnGPU(ShaderLib::calculateDifferenceBoundsChunk(), a, &b, region);
    if (onGPU) return *onGPU;
    Logger::shared().error(onGPU.error().message);
    PixelPointer<BGRAPixel> first = getBGRAPixelData(a, region), second = getBGRAPixelData(b, region);
    IntRect bounds = calculateDifferenceBounds(first, second);
    // The CPU comparison counts from the region's corner: with the region at (40, 20), a
    // difference at (3, 5) moves to (43, 25). An empty result is left as the zero rectangle.
    if (bounds.width() > 0) bounds.origin = bounds.origin + region.origin;
    first.deallocate();
    second.deallocate();
    return bounds;
}

}  // namespace pemlark
