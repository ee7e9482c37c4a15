/*
 * Adapts the Status-returning zlib inflate to a C call that answers 0 or 1, logging only errors of
 * the general kind.
 */
#include "engine/support/Inflate.hpp"

#include "engine/foundation/Logger.hpp"
#include "platform/compression/Compression.hpp"

#include <cstddef>
#include <span>

namespace pemlark {

extern "C" {

int32_t zlib_inflate(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                     uint32_t destinationCapacity) {
    // A null pointer passes only with a zero length, which still makes a valid empty span.
    if ((!source && sourceLength > 0) || (!destination && destinationCapacity > 0)) return 1;
    const Status status = compression::zlibInflate(std::as_bytes(std::span(source, sourceLength)),
                                                   std::as_writable_bytes(std::span(destination, destinationCapacity)));
    if (status) return 0;
    if (status.error().code == ErrorCode::general) Logger::shared().error("inflateInit failed");
    return 1;
}

}  // extern "C"

}  // namespace pemlark
