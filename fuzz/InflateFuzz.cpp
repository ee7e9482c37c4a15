// libFuzzer target: raw inflate with an output limit and the one-shot zlib inflate into a
// buffer of fuzzed capacity. Neither writes past its limit; what inflates deflates back.
#include "fuzz/FuzzSupport.hpp"

#include "engine/support/Inflate.hpp"
#include "platform/compression/Compression.hpp"

#include <vector>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "inflate";
    fuzz::Input in{data, size};
    const size_t limit = size_t(in.byte()) << in.byte() % 12;
    const std::span<const std::byte> stream = in.rest();

    if (const auto out = compression::inflate(stream, limit)) {
        fuzz::require(out->size() <= limit, NAME, "output beyond the limit");
        const auto packed = compression::deflate(*out);
        fuzz::require(packed.ok(), NAME, "deflate failed");
        const auto back = compression::inflate(*packed, limit);
        fuzz::require(back && *back == *out, NAME, "round trip differs");
    }

    constexpr size_t GUARD = 32;
    std::vector<uint8_t> buffer(limit + 2 * GUARD, 0xA5);
    (void)zlib_inflate(reinterpret_cast<const uint8_t*>(stream.data()), uint32_t(stream.size()),
                       buffer.data() + GUARD, uint32_t(limit));
    for (size_t i = 0; i < GUARD; ++i)
        fuzz::require(buffer[i] == 0xA5 && buffer[buffer.size() - 1 - i] == 0xA5, NAME, "written outside the buffer");
    return 0;
}
