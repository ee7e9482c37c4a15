/*
 * Checks the in-place pixel helpers swizzleRB and greyToAlpha, first on small hand-written buffers
 * and then on random ones against a plain per-byte loop. The expectations compare whole buffers,
 * so a write to a byte that should keep its value fails too.
 */
#include "engine/support/Swizzle.hpp"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Swizzle, SwapsRedAndBlueOnly) {
    Bytes one{1, 2, 3, 4};
    swizzleRB(one.data(), 1, 4);
    EXPECT_EQ(one, (Bytes{3, 2, 1, 4}));

    // The stride is in bytes: with 8, the swapped pixels start at bytes 0 and 8, while those at 4
    // and 12 keep their order.
    Bytes strided{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    swizzleRB(strided.data(), 2, 8);
    EXPECT_EQ(strided, (Bytes{3, 2, 1, 4, 5, 6, 7, 8, 11, 10, 9, 12, 13, 14, 15, 16}));

    // A negative stride walks backwards from the given pixel.
    Bytes backwards{1, 2, 3, 4, 5, 6, 7, 8};
    swizzleRB(backwards.data() + 4, 2, -4);
    EXPECT_EQ(backwards, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));

    // A count of zero or below must write nothing.
    Bytes untouched{1, 2, 3, 4};
    swizzleRB(untouched.data(), 0, 4);
    swizzleRB(untouched.data(), -3, 4);
    EXPECT_EQ(untouched, (Bytes{1, 2, 3, 4}));
}

TEST(Swizzle, CopiesGreyIntoAlpha) {
    Bytes pixels{9, 8, 7, 6, 1, 2, 3, 4};
    greyToAlpha(pixels.data(), 2);
    EXPECT_EQ(pixels, (Bytes{9, 8, 7, 9, 1, 2, 3, 1}));
    greyToAlpha(pixels.data(), 0);
    greyToAlpha(pixels.data(), -1);
    EXPECT_EQ(pixels, (Bytes{9, 8, 7, 9, 1, 2, 3, 1}));
}

// The packed fast paths against a byte-by-byte reference, on odd counts and unaligned rows.
TEST(Swizzle, PackedRowsMatchTheByteReference) {
    std::mt19937 random(7);
    for (int32_t count : {1, 3, 7, 31, 1000, 1023}) {
        SCOPED_TRACE(count);
        // The spare byte in front puts the first pixel at offset 1; it is compared too, so a write
        // just before the row shows up.
        Bytes buffer(4 * static_cast<size_t>(count) + 1);
        for (auto& b : buffer) b = static_cast<uint8_t>(random());
        Bytes expectedSwap(buffer), expectedGrey(buffer);
        for (int32_t i = 0; i < count; ++i) {
            std::swap(expectedSwap[1 + 4 * i], expectedSwap[1 + 4 * i + 2]);
            expectedGrey[1 + 4 * i + 3] = expectedGrey[1 + 4 * i];
        }
        Bytes swapped(buffer);
        swizzleRB(swapped.data() + 1, count, 4);  // rows not 4-byte aligned
        EXPECT_EQ(swapped, expectedSwap);
        Bytes grey(buffer);
        greyToAlpha(grey.data() + 1, count);
        EXPECT_EQ(grey, expectedGrey);
    }
}

}  // namespace
}  // namespace pemlark
