#pragma once
// One-shot inflate of a zlib stream (header and checksum) into a buffer of known size, as a
// plain C entry point. Any thread on distinct buffers.
#include <cstdint>

namespace pemlark {

extern "C" {

// 0 when the stream ended or the destination was filled (even with source left over), 1 on any
// failure, including source data that ends before the destination is full. After a failure the
// destination may hold partly decoded bytes. Prints "inflateInit failed" when zlib cannot start.
int32_t zlib_inflate(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                     uint32_t destinationCapacity);

}  // extern "C"

}  // namespace pemlark
