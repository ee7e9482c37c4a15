// The device's kept memory of ended resources: reused by size, bounded, given back.
#include "tests/platform/GpuTestSupport.hpp"

#include <algorithm>

namespace pemlark::gpu::test {
namespace {

constexpr size_t KB = 1024;

// The buffer's bytes, every one set to v.
void fill(Buffer& buffer, uint8_t v) { std::memset(buffer.contents(), v, buffer.length()); }

bool allZero(const Buffer& buffer) {
    const auto* p = static_cast<const uint8_t*>(buffer.contents());
    return std::all_of(p, p + buffer.length(), [](uint8_t v) { return v == 0; });
}

TEST(GpuRecycledMemory, EndedBlocksComeBackZeroedToAllocationsOfTheirSize) {
    auto device = Device::create();
    struct Case {
        const char* label;
        size_t length;
        bool kept;
    };
    const Case cases[] = {
        {"below the mapped size", 200 * KB, false},
        {"mapped", 300 * KB, true},
        {"on huge pages", (size_t(9) << 20) + 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        device->releaseRecycledMemory();
        auto first = device->makeBuffer(c.length, 0);
        ASSERT_TRUE(first);
        fill(*first, 0xA5);
        const void* address = first->contents();
        first.reset();
        EXPECT_EQ(device->recycledMemory(), (c.kept ? RecycledMemory{1, c.length} : RecycledMemory{}));
        if (!c.kept)
            continue;
        // Another size maps afresh and leaves the block kept.
        auto other = device->makeBuffer(c.length + 4096, 0);
        ASSERT_TRUE(other);
        EXPECT_NE(other->contents(), address);
        EXPECT_EQ(device->recycledMemory(), (RecycledMemory{1, c.length}));
        auto again = device->makeBuffer(c.length, 0);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->contents(), address);
        EXPECT_TRUE(allZero(*again));
        EXPECT_EQ(device->recycledMemory(), RecycledMemory{});
    }

    // A texture takes the block a buffer of its byte size left, and reads as zeros.
    device->releaseRecycledMemory();
    const auto d = TextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 512, 256, false);
    auto buffer = device->makeBuffer(512 * 256 * 4, 0);
    fill(*buffer, 0xFF);
    const void* address = buffer->contents();
    buffer.reset();
    auto texture = device->makeTexture(d);
    ASSERT_TRUE(texture);
    EXPECT_EQ(static_cast<const void*>(texture->texels(0)), address);
    std::vector<uint8_t> texels(512 * 256 * 4, 1);
    texture->getBytes(texels.data(), 512 * 4, Region::make2D(0, 0, 512, 256), 0);
    EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](uint8_t v) { return v == 0; }));
}

TEST(GpuRecycledMemory, KeepsAtMostItsLimitThePushedOutBeingTheOldest) {
    auto device = Device::create({.recycledMemoryLimit = 1000 * KB});
    EXPECT_EQ(device->recycledMemoryLimit(), 1000 * KB);
    // Three blocks of 400, 404 and 408 KB: the third pushes out the first.
    std::vector<std::shared_ptr<Buffer>> buffers;
    for (size_t i = 0; i < 3; ++i) buffers.push_back(device->makeBuffer((400 + 4 * i) * KB, 0));
    buffers[0].reset();
    buffers[1].reset();
    EXPECT_EQ(device->recycledMemory(), (RecycledMemory{2, 804 * KB}));
    buffers[2].reset();
    EXPECT_EQ(device->recycledMemory(), (RecycledMemory{2, 812 * KB}));
    auto first = device->makeBuffer(400 * KB, 0);
    EXPECT_EQ(device->recycledMemory(), (RecycledMemory{2, 812 * KB}));  // mapped afresh
    auto third = device->makeBuffer(408 * KB, 0);
    EXPECT_EQ(device->recycledMemory(), (RecycledMemory{1, 404 * KB}));

    // A block beyond the limit is never kept, and keeps what is kept.
    auto large = device->makeBuffer(1200 * KB, 0);
    large.reset();
    EXPECT_EQ(device->recycledMemory(), (RecycledMemory{1, 404 * KB}));

    // A device that keeps nothing.
    auto none = Device::create({.recycledMemoryLimit = 0});
    none->makeBuffer(400 * KB, 0).reset();
    EXPECT_EQ(none->recycledMemory(), RecycledMemory{});
}

TEST(GpuRecycledMemory, ReleaseGivesEverythingBackAndResourcesMayOutliveTheDevice) {
    auto device = Device::create();
    std::vector<std::shared_ptr<Buffer>> buffers;
    for (size_t i = 0; i < 4; ++i) buffers.push_back(device->makeBuffer((300 + 4 * i) * KB, 0));
    buffers.clear();
    EXPECT_EQ(device->recycledMemory().blocks, 4u);
    device->releaseRecycledMemory();
    EXPECT_EQ(device->recycledMemory(), RecycledMemory{});
    auto again = device->makeBuffer(300 * KB, 0);
    EXPECT_EQ(device->recycledMemory(), RecycledMemory{});

    // Memory that ends after its device is unmapped on the spot.
    auto kept = device->makeBuffer(500 * KB, 0);
    fill(*kept, 7);
    device.reset();
    again.reset();
    kept.reset();
}

}  // namespace
}  // namespace pemlark::gpu::test
