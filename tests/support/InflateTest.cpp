/*
 * Checks that zlib_inflate unpacks a zlib stream into a buffer of fixed size, returning 0 for
 * success and 1 for failure. The tests start from one known pair, the packed STREAM and its text
 * INFLATED, and vary the room for the output, the bytes of the stream or the pointers. Running out
 * of room counts as success, a damaged stream does not.
 */
#include "engine/support/Inflate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

// zlib stream (header, best compression, Adler-32) of INFLATED.
const std::string INFLATED =
    "Pemlark inflate test: 012345678901234567890123456789012345678901234567890123456789";
const std::vector<uint8_t> STREAM = {
    0x78, 0xda, 0x0b, 0x48, 0xcd, 0xcd, 0x49, 0x2c, 0xca, 0x56, 0xc8, 0xcc, 0x4b, 0xcb,
    0x49, 0x2c, 0x49, 0x55, 0x28, 0x49, 0x2d, 0x2e, 0xb1, 0x52, 0x30, 0x30, 0x34, 0x32,
    0x36, 0x31, 0x35, 0x33, 0xb7, 0xb0, 0x24, 0x9d, 0x05, 0x00, 0xb7, 0xaf, 0x14, 0x58};

// The capacity passed on is destination.size(), so the caller has to size the vector first;
// nothing here grows it.
int32_t inflateInto(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination) {
    return zlib_inflate(source.data(), static_cast<uint32_t>(source.size()), destination.data(),
                        static_cast<uint32_t>(destination.size()));
}

std::string text(const std::vector<uint8_t>& bytes, size_t n) { return std::string(bytes.begin(), bytes.begin() + n); }

TEST(Inflate, ExactAndLargerBuffersGetTheWholeStream) {
    for (size_t extra : {0u, 1u, 100u}) {
        SCOPED_TRACE(extra);
        std::vector<uint8_t> out(INFLATED.size() + extra, 0xEE);
        EXPECT_EQ(inflateInto(STREAM, out), 0);
        EXPECT_EQ(text(out, INFLATED.size()), INFLATED);
        // With extra at 0 this index would be one past the end of the vector.
        if (extra) {
            EXPECT_EQ(out[INFLATED.size()], 0xEE);  // nothing written past the stream
        }
    }
}

TEST(Inflate, SmallerBufferIsFilledAndReportsSuccess) {
    std::vector<uint8_t> out(10);
    EXPECT_EQ(inflateInto(STREAM, out), 0);
    EXPECT_EQ(text(out, 10), INFLATED.substr(0, 10));

    std::vector<uint8_t> none;
    // No room at all still succeeds, whereas a null destination with a length of 8 has to fail.
    EXPECT_EQ(inflateInto(STREAM, none), 0);  // capacity 0
}

TEST(Inflate, DamagedStreamsFail) {
    struct Case {
        const char* label;
        std::vector<uint8_t> source;
    };
    std::vector<uint8_t> badHeader = STREAM;
    // 0x78DA is 30938, a multiple of 31 as zlib requires of the two header bytes; flipping the
    // lowest bit gives 30939 and breaks that.
    badHeader[1] ^= 0x01;
    std::vector<uint8_t> badChecksum = STREAM;
    badChecksum.back() ^= 0xFF;
    const Case cases[] = {
        {"header check", badHeader},
        {"checksum", badChecksum},
        {"truncated", std::vector<uint8_t>(STREAM.begin(), STREAM.begin() + 20)},
        {"raw deflate without header", std::vector<uint8_t>(STREAM.begin() + 2, STREAM.end())},
        {"empty", {}},
        {"not compressed", std::vector<uint8_t>(INFLATED.begin(), INFLATED.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The spare 8 bytes keep a full buffer, which may count as success, from hiding the
        // damage.
        std::vector<uint8_t> out(INFLATED.size() + 8);
        EXPECT_EQ(inflateInto(c.source, out), 1);
    }
}

TEST(Inflate, NullBuffersWithLengthsFail) {
    std::vector<uint8_t> out(8);
    EXPECT_EQ(zlib_inflate(nullptr, 10, out.data(), 8), 1);
    EXPECT_EQ(zlib_inflate(STREAM.data(), static_cast<uint32_t>(STREAM.size()), nullptr, 8), 1);
}

}  // namespace
}  // namespace pemlark
