// The compute kernels of the content bounds on the GPU, registered in the shader library.
#include "engine/gpu/ContentBoundsKernels.hpp"

#include "platform/gpu/Library.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace pemlark::content_bounds {
namespace {

// Both 8-bit formats keep alpha in the fourth byte, so it is tested without decoding the texel.
bool alphaIsNonZero(gpu::PixelFormat format, const std::byte* texel) {
    if (format == gpu::PixelFormat::bgra8Unorm || format == gpu::PixelFormat::rgba8Unorm)
        return texel[3] != std::byte{0};
    return gpu::readTexel(format, texel).a != 0.0f;
}

// One thread per chunk: the bounds of the chunk's pixels that count, scan(y, x0, x1, mark)
// calling mark(x) for the ones of [x0, x1) in row y (at least the first and last of them).
template <class RowScan>
void boundsOfChunks(const gpu::Bindings& b, const gpu::ComputeThreadgroup& group, const gpu::Texture* texture,
                    const RowScan& scan) {
    const auto chunks = b.mutableArray<ChunkBounds>(0);
    const auto region = b.array<int32_t>(1);
    const auto chunkSize = b.array<int32_t>(2);
    const auto grid = b.array<int32_t>(3);
    if (region.size() < 4 || chunkSize.size() < 2 || grid.size() < 2)
        return;
    // Widened to 64 bits so that columns * rows and the chunk offsets below cannot overflow,
    // whatever int32 values come in.
    const int64_t columns = grid[0], rows = grid[1];
    if (columns < 1 || rows < 1 || int64_t(chunks.size()) < columns * rows)
        return;
    // Without a readable texture both sides count as 0, so the row loop never runs and each thread
    // writes an empty chunk. The scans rely on this: they dereference the texture without checking
    // it.
    const bool readable = texture && texture->hasMemory();
    const int64_t textureWidth = readable ? texture->levelWidth(0) : 0;
    const int64_t textureHeight = readable ? texture->levelHeight(0) : 0;

    group.forEachThread([&](gpu::UInt3, gpu::UInt3 position) {
        const int64_t column = position.x, row = position.y;
        // A dispatch may span more threads than the grid has chunks. The extra ones must not
        // write: a column past the end would land in the next row's element.
        if (column >= columns || row >= rows)
            return;
        // Starts empty, with min above max, so a chunk without counting pixels or wholly outside
        // the region still overwrites what the buffer held.
        ChunkBounds bounds;
        // The chunk's pixels, cut to the region and to the texture.
        const int64_t x0 = std::max<int64_t>(region[0] + column * chunkSize[0], 0);
        const int64_t y0 = std::max<int64_t>(region[1] + row * chunkSize[1], 0);
        // Ends are exclusive. With a region at x 10 of width 100 and chunks 64 wide, column 1
        // starts at 74 and ends at min(138, 110) = 110, if the texture is that wide.
        const int64_t x1 = std::min<int64_t>({region[0] + (column + 1) * int64_t(chunkSize[0]),
                                              int64_t(region[0]) + region[2], textureWidth});
        const int64_t y1 = std::min<int64_t>({region[1] + (row + 1) * int64_t(chunkSize[1]),
                                              int64_t(region[1]) + region[3], textureHeight});
        for (int64_t y = y0; y < y1; ++y)
            scan(y, x0, x1, [&](int64_t x) {
                bounds.minX = std::min<int16_t>(bounds.minX, int16_t(x));
                bounds.maxX = std::max<int16_t>(bounds.maxX, int16_t(x));
                bounds.minY = std::min<int16_t>(bounds.minY, int16_t(y));
                bounds.maxY = std::max<int16_t>(bounds.maxY, int16_t(y));
            });
        // Each grid position has its own element, so the threads share no output and need no lock.
        chunks[size_t(row * columns + column)] = bounds;
    });
}

void chunkKernel(const gpu::Bindings& b, const gpu::ComputeThreadgroup& group) {
    const gpu::Texture* texture = b.texture(0);
    const gpu::PixelFormat format = texture && texture->hasMemory() ? texture->pixelFormat() : gpu::PixelFormat::invalid;
    const uint32_t bpp = gpu::bytesPerPixel(format);
    const bool eightBit = format == gpu::PixelFormat::bgra8Unorm || format == gpu::PixelFormat::rgba8Unorm;
    boundsOfChunks(b, group, texture, [&](int64_t y, int64_t x0, int64_t x1, const auto& mark) {
        const std::byte* line = texture->texels(0) + size_t(y) * texture->bytesPerRow(0);
        if (!eightBit) {
            for (int64_t x = x0; x < x1; ++x)
                if (alphaIsNonZero(format, line + size_t(x) * bpp)) mark(x);
            return;
        }
        // The first and the last pixel of the row with alpha, the alpha being the last byte.
        const std::byte* alpha = line + 3;
        // Searches inwards from both ends, so the pixels between the two hits are not read. With
        // x0 = 0, x1 = 8 and alpha at 2 and 5 only, it marks 2 and 5.
        int64_t first = x0;
        while (first < x1 && alpha[size_t(first) * 4] == std::byte{0}) ++first;
        if (first >= x1) return;
        // Going back needs no bound check: the pixel at first has alpha, so the loop stops there
        // at the latest.
        int64_t last = x1 - 1;
        while (alpha[size_t(last) * 4] == std::byte{0}) --last;
        mark(first);
        mark(last);
    });
}

void differenceChunkKernel(const gpu::Bindings& b, const gpu::ComputeThreadgroup& group) {
    const gpu::Texture* first = b.texture(0);
    const gpu::Texture* second = b.texture(1);
    // A mismatch in format or size passes on a null texture, and the chunks come out empty, as if
    // nothing differed.
    const bool alike = first && second && first->hasMemory() && second->hasMemory() &&
                       first->pixelFormat() == second->pixelFormat() && first->levelWidth(0) == second->levelWidth(0) &&
                       first->levelHeight(0) == second->levelHeight(0);
    const size_t bpp = alike ? gpu::bytesPerPixel(first->pixelFormat()) : 0;
    boundsOfChunks(b, group, alike ? first : nullptr, [&](int64_t y, int64_t x0, int64_t x1, const auto& mark) {
        const std::byte* a = first->texels(0) + size_t(y) * first->bytesPerRow(0) + size_t(x0) * bpp;
        const std::byte* c = second->texels(0) + size_t(y) * second->bytesPerRow(0) + size_t(x0) * bpp;
        // Must come before the cast to size_t, which would turn a negative span into a huge
        // length.
        if (x1 <= x0) return;
        const size_t n = size_t(x1 - x0);
        // Also bounds the two loops below: once some pixel of the row is known to differ, each of
        // them must stop at one.
        if (std::memcmp(a, c, n * bpp) == 0) return;
        size_t lo = 0, hi = n;
        while (std::memcmp(a + lo * bpp, c + lo * bpp, bpp) == 0) ++lo;
        while (std::memcmp(a + (hi - 1) * bpp, c + (hi - 1) * bpp, bpp) == 0) --hi;
        // hi is one past the last differing pixel. With x0 = 64, n = 8 and differences at offsets
        // 1 and 6, lo is 1 and hi is 7, which marks 65 and 70.
        mark(x0 + int64_t(lo));
        mark(x0 + int64_t(hi - 1));
    });
}

void resolveKernel(const gpu::Bindings& b, const gpu::ComputeThreadgroup& group) {
    const auto chunks = b.array<ChunkBounds>(0);
    const auto result = b.mutableArray<int16_t>(1);
    const auto count = b.array<int32_t>(2);
    if (result.size() < 4 || count.empty())
        return;
    group.forEachThread([&](gpu::UInt3, gpu::UInt3) {
        ChunkBounds merged;
        // A negative count reads as 0, and a count beyond the buffer is cut to its length.
        const size_t n = std::min<size_t>(chunks.size(), size_t(std::max<int32_t>(count[0], 0)));
        for (size_t i = 0; i < n; ++i) {
            const ChunkBounds& c = chunks[i];
            if (c.minX > c.maxX)
                continue;
            merged.minX = std::min(merged.minX, c.minX);
            merged.minY = std::min(merged.minY, c.minY);
            merged.maxX = std::max(merged.maxX, c.maxX);
            merged.maxY = std::max(merged.maxY, c.maxY);
        }
        // No chunk had content, so merged still holds its starting values, which must not reach
        // the result as a rectangle.
        if (merged.minX > merged.maxX) {
            std::fill(result.begin(), result.begin() + 4, int16_t(0));
            return;
        }
        result[0] = merged.minX;
        result[1] = merged.minY;
        // The maxima are inclusive, hence the + 1: columns 3 to 10 give a width of 8.
        result[2] = int16_t(merged.maxX - merged.minX + 1);
        result[3] = int16_t(merged.maxY - merged.minY + 1);
    });
}

const gpu::ShaderRegistration CHUNK_REGISTRATION(CHUNK_KERNEL, gpu::KernelFunction{&chunkKernel});
const gpu::ShaderRegistration DIFFERENCE_CHUNK_REGISTRATION(DIFFERENCE_CHUNK_KERNEL,
                                                            gpu::KernelFunction{&differenceChunkKernel});
const gpu::ShaderRegistration RESOLVE_REGISTRATION(RESOLVE_KERNEL, gpu::KernelFunction{&resolveKernel});

}  // namespace
}  // namespace pemlark::content_bounds
