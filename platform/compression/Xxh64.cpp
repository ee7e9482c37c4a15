/*
 * Computes the 64-bit xxHash (XXH64 with seed 0) of bytes that may arrive in pieces. Updating
 * feeds whole 32-byte stripes to four running lanes and parks the rest in a small buffer; the
 * digest folds the lanes, the total length and the parked bytes into the result. How the input is
 * cut into pieces does not change the hash.
 */
#include "platform/compression/Checksum.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pemlark::compression {
namespace {

constexpr uint64_t P1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t P3 = 0x165667B19E3779F9ULL;
constexpr uint64_t P4 = 0x85EBCA77C2B2AE63ULL;
constexpr uint64_t P5 = 0x27D4EB2F165667C5ULL;

// r must lie within 1 to 63: at 0 the right shift would be by 64, which is undefined.
inline uint64_t rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

// Copied rather than cast, as p may be unaligned, and read as little-endian on any host, so that
// the hash is the same everywhere.
inline uint64_t read64(const std::byte* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline uint32_t read32(const std::byte* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

inline uint64_t round(uint64_t acc, uint64_t input) { return rotl(acc + input * P2, 31) * P1; }

inline uint64_t merge(uint64_t acc, uint64_t lane) { return (acc ^ round(0, lane)) * P1 + P4; }

// Whole 32-byte stripes of p; returns the bytes used. A stripe of zeros (the transparent parts of
// a texture) needs no input multiply: round(acc, 0) is rotl(acc, 31) * P1. The lanes' chains bound
// the speed there, the multiplier elsewhere; the test costs little on other data.
size_t stripes(uint64_t (&lanes)[4], const std::byte* p, size_t size) {
    uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
    size_t used = 0;
    for (; used + 32 <= size; used += 32) {
        const uint64_t w0 = read64(p + used), w1 = read64(p + used + 8);
        const uint64_t w2 = read64(p + used + 16), w3 = read64(p + used + 24);
        if ((w0 | w1 | w2 | w3) == 0) {
            a = rotl(a, 31) * P1;
            b = rotl(b, 31) * P1;
            c = rotl(c, 31) * P1;
            d = rotl(d, 31) * P1;
            continue;
        }
        a = round(a, w0);
        b = round(b, w1);
        c = round(c, w2);
        d = round(d, w3);
    }
    lanes[0] = a, lanes[1] = b, lanes[2] = c, lanes[3] = d;
    return used;
}

}  // namespace

Xxh64::Xxh64() : mLanes{P1 + P2, P2, 0, 0 - P1} {}

// Between calls mPending holds fewer than 32 bytes. After 20 bytes, a call with 50 takes 12 to
// fill the stripe, hashes 32 straight from p and parks 6.
void Xxh64::update(std::span<const std::byte> bytes) {
    const std::byte* p = bytes.data();
    size_t size = bytes.size();
    mTotal += size;
    if (mPendingSize > 0) {
        const size_t n = std::min(size, 32 - mPendingSize);
        std::memcpy(mPending + mPendingSize, p, n);
        mPendingSize += n;
        p += n;
        size -= n;
        if (mPendingSize < 32) return;
        (void)stripes(mLanes, mPending, 32);
        mPendingSize = 0;
    }
    const size_t used = stripes(mLanes, p, size);
    mPendingSize = size - used;
    if (mPendingSize > 0) std::memcpy(mPending, p + used, mPendingSize);
}

// Leaves the state untouched, so more updates may follow. Below 32 bytes in total no stripe has
// reached the lanes, and P5 takes their place.
uint64_t Xxh64::digest() const {
    uint64_t h;
    if (mTotal >= 32) {
        h = rotl(mLanes[0], 1) + rotl(mLanes[1], 7) + rotl(mLanes[2], 12) + rotl(mLanes[3], 18);
        for (const uint64_t lane : mLanes) h = merge(h, lane);
    } else {
        h = P5;
    }
    h += mTotal;
    const std::byte* p = mPending;
    size_t left = mPendingSize;
    // The parked bytes go in as 8-byte words, then at most one 4-byte word, then single bytes: 15
    // are taken as 8 + 4 + 3.
    for (; left >= 8; p += 8, left -= 8) h = rotl(h ^ round(0, read64(p)), 27) * P1 + P4;
    if (left >= 4) {
        h = rotl(h ^ (uint64_t(read32(p)) * P1), 23) * P2 + P3;
        p += 4;
        left -= 4;
    }
    for (; left > 0; ++p, --left) h = rotl(h ^ (uint64_t(uint8_t(*p)) * P5), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

uint64_t xxh64(std::span<const std::byte> bytes) {
    Xxh64 state;
    state.update(bytes);
    return state.digest();
}

}  // namespace pemlark::compression
