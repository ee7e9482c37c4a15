#pragma once
// The layout the two content-bounds kernels share with the code that dispatches them.
//
// calculate_bounds_chunk_kernel, one thread per chunk (x: column, y: row):
//   texture 0  the texture (level 0)
//   buffer 0   ChunkBounds[columns × rows], row by row
//   bytes 1    int32 x, y, width, height of the region, in texture pixels
//   bytes 2    int32 chunk width, chunk height
//   bytes 3    int32 columns, rows
// calculate_difference_bounds_chunk_kernel, the same with texture 1 beside texture 0 (same size
// and format): a pixel counts when its bytes differ between the two.
// calculate_bounds_chunk_resolve_kernel, one thread:
//   buffer 0   the chunks
//   buffer 1   int16 x, y, width, height of the bounds, (0, 0, 0, 0) when empty
//   bytes 2    int32 chunk count
// A pixel counts when its alpha is not 0.
#include <cstdint>

namespace pemlark::content_bounds {

// The pixels of one chunk with content, in texture pixels; empty when minX > maxX.
struct ChunkBounds {
    int16_t minX = INT16_MAX;
    int16_t minY = INT16_MAX;
    int16_t maxX = -1;
    int16_t maxY = -1;
};
static_assert(sizeof(ChunkBounds) == 8);

inline constexpr const char* CHUNK_KERNEL = "calculate_bounds_chunk_kernel";
inline constexpr const char* DIFFERENCE_CHUNK_KERNEL = "calculate_difference_bounds_chunk_kernel";
inline constexpr const char* RESOLVE_KERNEL = "calculate_bounds_chunk_resolve_kernel";

}  // namespace pemlark::content_bounds
