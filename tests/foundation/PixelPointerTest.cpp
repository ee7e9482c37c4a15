/*
 * Exercises a manually managed width × height pixel buffer through its pixel, byte and raw pointer
 * views. All views and copies address the same memory, so a write through one shows up in the
 * others. Nothing here leaves freeing to a destructor: each allocation ends with one deallocate()
 * call, made after the last access.
 */
#include "engine/foundation/PixelPointer.hpp"

#include "engine/foundation/BGRAPixel.hpp"
#include "platform/foundation/Result.hpp"

#include <gtest/gtest.h>

#include <numeric>

using namespace pemlark;

TEST(PixelPointer, FillIndexAndBytes) {
    PixelPointer<BGRAPixel> p(3, 2, BGRAPixel(1, 2, 3, 4));
    EXPECT_EQ(p.byteCountPerPixel(), 4);
    EXPECT_EQ(p.byteCount(), 24);
    for (int64_t i = 0; i < 6; ++i) EXPECT_EQ(p.ptr[i], BGRAPixel(1, 2, 3, 4));

    p(2, 1) = BGRAPixel(9, 9, 9, 9);
    EXPECT_EQ(p.ptr[5], BGRAPixel(9, 9, 9, 9));  // index x + y · width
    // The third argument picks a byte inside the pixel: pixel 1 + 1 · 3 = 4, byte 2, which is the
    // third constructor argument.
    p(1, 1, 2) = 77;                              // red byte of pixel 4
    EXPECT_EQ(p.ptr[4], BGRAPixel(1, 2, 77, 4));
    EXPECT_EQ(p(0, 1, 3), 4);

    // Copies refer to the same pixels.
    const PixelPointer<BGRAPixel> copy = p;
    copy(0, 0) = BGRAPixel(5, 5, 5, 5);
    EXPECT_EQ(p(0, 0), BGRAPixel(5, 5, 5, 5));

    p.initialize(BGRAPixel(0, 0, 0, 255));
    EXPECT_EQ(copy(2, 1), BGRAPixel(0, 0, 0, 255));
    p.memsetToZero();
    EXPECT_EQ(copy(2, 1), BGRAPixel());
    p.deallocate();
    EXPECT_EQ(p.ptr, nullptr);
}

TEST(PixelPointer, WithBytePointerSeesEveryByteAndPassesResults) {
    PixelPointer<GreyscalePixel16> p(4, 3, GreyscalePixel16{0x0102});
    EXPECT_EQ(p.byteCount(), 24);
    const int sum = p.withBytePointer([](std::span<uint8_t> bytes) {
        return std::accumulate(bytes.begin(), bytes.end(), 0);
    });
    // 0x0102 consists of the bytes 1 and 2, so each of the 12 pixels adds 3 in either byte order.
    EXPECT_EQ(sum, 12 * 3);
    const Status failed = p.withBytePointer([](std::span<uint8_t>) -> Status { return Error::io("write failed"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "write failed");
    p.deallocate();
}

TEST(PixelPointer, EqualityComparesSizeAndEveryPixel) {
    PixelPointer<GreyscalePixel> a(3, 2, GreyscalePixel{7});
    PixelPointer<GreyscalePixel> b(3, 2, GreyscalePixel{7});
    PixelPointer<GreyscalePixel> transposed(2, 3, GreyscalePixel{7});
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == transposed);  // same element count, different shape
    b(2, 1) = GreyscalePixel{8};
    EXPECT_FALSE(a == b);

    // Zero width gives zero bytes, and comparing, clearing and deallocating must still work on
    // such a buffer.
    PixelPointer<GreyscalePixel> empty(0, 5), otherEmpty(0, 5);
    EXPECT_EQ(empty.byteCount(), 0);
    EXPECT_TRUE(empty == otherEmpty);
    empty.memsetToZero();
    for (auto* buffer : {&a, &b, &transposed, &empty, &otherEmpty}) buffer->deallocate();
}

TEST(PixelPointerDeathTest, RejectsBadSizes) {
    EXPECT_DEATH((PixelPointer<BGRAPixel>(-1, 4)), "negative size");
    // 2^32 · 2^31 = 2^63 is one more than int64_t holds, even before multiplying by 4 bytes per
    // pixel.
    EXPECT_DEATH((PixelPointer<BGRAPixel>(int64_t{1} << 32, int64_t{1} << 31)), "size overflows");
}
