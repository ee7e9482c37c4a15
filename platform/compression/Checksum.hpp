#pragma once
// XXH64 with seed 0, fed in pieces: the checksum of stored pixel data. Any thread; one instance
// per stream.
#include <cstddef>
#include <cstdint>
#include <span>

namespace pemlark::compression {

class Xxh64 {
public:
    Xxh64();
    void update(std::span<const std::byte> bytes);
    // The checksum of every byte given so far; update may go on after it.
    [[nodiscard]] uint64_t digest() const;

private:
    uint64_t mLanes[4];
    uint64_t mTotal = 0;
    std::byte mPending[32];
    size_t mPendingSize = 0;
};

// The checksum of bytes in one piece.
[[nodiscard]] uint64_t xxh64(std::span<const std::byte> bytes);

}  // namespace pemlark::compression
