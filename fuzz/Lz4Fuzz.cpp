// libFuzzer target: the chunked LZ4 stream decoder, whole and through a sink that may stop it.
// Whatever decodes re-encodes to a stream that decodes to the same bytes.
#include "fuzz/FuzzSupport.hpp"

#include "platform/compression/Compression.hpp"

#include <vector>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "lz4";
    constexpr size_t LIMIT = size_t(1) << 20;
    fuzz::Input in{data, size};
    const size_t stopAfter = in.byte();
    const std::span<const std::byte> stream = in.rest();

    const auto whole = compression::lz4Decode(stream, LIMIT);
    if (whole) {
        fuzz::require(whole->size() <= LIMIT, NAME, "output beyond the limit");
        std::vector<std::byte> again;
        fuzz::require(compression::lz4Encode(*whole, again).ok(), NAME, "re-encoding failed");
        const auto back = compression::lz4Decode(again, LIMIT);
        fuzz::require(back && *back == *whole, NAME, "round trip differs");
    }
    size_t chunks = 0, total = 0;
    (void)compression::lz4Decode(stream, [&](std::span<const std::byte> chunk) {
        total += chunk.size();
        return ++chunks <= stopAfter;
    });
    fuzz::require(!whole || chunks > stopAfter || total == whole->size(), NAME, "chunks differ from the whole");
    return 0;
}
