#include "engine/support/Inflate.hpp"
#include "engine/foundation/PrintLine.hpp"

#include <zlib.h>

#include <cstdio>

namespace pemlark {

extern "C" {

int32_t zlib_inflate(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                     uint32_t destinationCapacity) {
    if ((!source && sourceLength > 0) || (!destination && destinationCapacity > 0)) return 1;
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(source);  // zlib never writes through next_in
    stream.avail_in = sourceLength;
    stream.next_out = destination;
    stream.avail_out = destinationCapacity;
    if (inflateInit(&stream) != Z_OK) {
        printLine("inflateInit failed");
        return 1;
    }
    int32_t result = 0;
    while (stream.avail_out > 0) {
        const int status = inflate(&stream, Z_PARTIAL_FLUSH);
        if (status == Z_OK) continue;
        result = status == Z_STREAM_END ? 0 : 1;
        break;
    }
    inflateEnd(&stream);
    return result;
}

}  // extern "C"

}  // namespace pemlark
