// Pool memory reserved for a texture that is then not made (no stored file is known, or the
// stored file cannot be read, and no placeholder is wanted) goes back to the pool, still counted
// as pooled, instead of staying reserved and out of reach.
#include "tests/gpu/TextureLoaderTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

struct MissCase {
    const char* label;
    const char* id;  // ids beginning with "unknown" have no stored file
    bool async;
};
const MissCase MISS_CASES[] = {
    {"no stored file known, synchronous", "unknown-sync", false},
    {"no stored file known, asynchronous", "unknown-async", true},
    {"stored file missing", "missing-file", false},
};

TEST_F(LoaderFixture, MemoryReservedForATextureThatIsNotMadeReturnsToThePool) {
    const TextureDescriptor descriptor = TextureDescriptor::create({16, 8}, TexturePixelFormat::bgra8);
    const int64_t bytes = descriptor.sizeInBytes();
    for (const MissCase& c : MISS_CASES) {
        SCOPED_TRACE(c.label);
        const auto handle = std::make_shared<TextureHandle>(GUID(c.id), Int2(16, 8), TexturePixelFormat::bgra8);
        EXPECT_EQ(tm.manager->tryGetAndCapture(handle, c.async), nullptr);
        EXPECT_FALSE(tm.manager->isResourceLoaded(*handle));
        ASSERT_TRUE(eventually([&] { return !tm.manager->hasLoadingTask(handle->id()); }));

        // Pooled and counted once.
        EXPECT_EQ(tm.pool().debug_getPooledSize(), bytes);
        EXPECT_EQ(tm.manager->memoryUsage(ResourceType::texture), bytes);

        // The next texture of that descriptor takes the same memory; nothing new is counted.
        const std::shared_ptr<Texture> reused = getAndCaptureTexture(*tm.manager, descriptor);
        EXPECT_EQ(tm.pool().debug_getPooledSize(), 0);
        EXPECT_EQ(tm.manager->memoryUsage(ResourceType::texture), bytes);
        tm.manager->release(*reused);
        ASSERT_TRUE(eventually([&] { return tm.pool().debug_getPooledSize() == bytes; }));

        // Emptying the pool frees it and lowers the count to nothing.
        tm.manager->clearPools();
        EXPECT_EQ(tm.pool().debug_getPooledSize(), 0);
        EXPECT_EQ(tm.manager->memoryUsage(ResourceType::texture), 0);
    }
}

}  // namespace
}  // namespace pemlark::test
