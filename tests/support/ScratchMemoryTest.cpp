/*
 * Checks a scratch block that belongs to the calling thread: the first request allocates it, later
 * ones return the same block, and it lasts until it is freed or the thread ends. The fixture frees
 * the block around every test, because the state outlives a single test on the same thread.
 */
#include "engine/support/ScratchMemory.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace pemlark {
namespace {

constexpr uint32_t INTERSECTION_STACK_BYTES = 20800;

// Each test starts and ends with this thread's block released.
class ScratchMemory : public ::testing::Test {
protected:
    // A block left by an earlier test would keep its size. If that were the 64 bytes requested
    // further down, filling 20800 bytes would overrun it.
    void SetUp() override { pemlark_bezier_intersection_free_tls_stack_memory(); }
    void TearDown() override { pemlark_bezier_intersection_free_tls_stack_memory(); }
};

TEST_F(ScratchMemory, FirstRequestFixesTheBlockForTheThread) {
    EXPECT_EQ(pemlark_bezier_intersection_tls_stack_memory_is_initialized(), 0);
    void* block = pemlark_bezier_intersection_get_tls_stack_memory(INTERSECTION_STACK_BYTES);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, INTERSECTION_STACK_BYTES);  // the whole size is usable
    EXPECT_EQ(pemlark_bezier_intersection_tls_stack_memory_is_initialized(), 1);
    EXPECT_EQ(pemlark_bezier_intersection_get_tls_stack_memory(INTERSECTION_STACK_BYTES), block);
    EXPECT_EQ(pemlark_bezier_intersection_get_tls_stack_memory(100), block);
    // The cast to unsigned char matters: where plain char is signed, 0xAB would read as -85 and
    // not match 171.
    EXPECT_EQ(static_cast<unsigned char*>(block)[INTERSECTION_STACK_BYTES - 1], 0xAB);  // contents kept
}

TEST_F(ScratchMemory, EachThreadHasItsOwnBlock) {
    void* mine = pemlark_bezier_intersection_get_tls_stack_memory(INTERSECTION_STACK_BYTES);
    void* theirs = nullptr;
    int initializedBefore = -1, initializedAfter = -1;
    // The lambda stores its results in the outer variables by reference, and the checks wait until
    // join, so the two threads never use them at the same time.
    std::thread other([&] {
        initializedBefore = pemlark_bezier_intersection_tls_stack_memory_is_initialized();
        theirs = pemlark_bezier_intersection_get_tls_stack_memory(INTERSECTION_STACK_BYTES);
        initializedAfter = pemlark_bezier_intersection_tls_stack_memory_is_initialized();
        // No free here: the block goes with the thread.
    });
    other.join();
    EXPECT_EQ(initializedBefore, 0);
    EXPECT_EQ(initializedAfter, 1);
    ASSERT_NE(theirs, nullptr);
    // The first block is still held while the second is allocated, so the addresses must differ.
    // Theirs is compared but not read, as its thread has ended.
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(pemlark_bezier_intersection_get_tls_stack_memory(INTERSECTION_STACK_BYTES), mine);
}

TEST_F(ScratchMemory, FreeingReleasesAndIsHarmlessTwice) {
    ASSERT_NE(pemlark_bezier_intersection_get_tls_stack_memory(64), nullptr);
    pemlark_bezier_intersection_free_tls_stack_memory();
    EXPECT_EQ(pemlark_bezier_intersection_tls_stack_memory_is_initialized(), 0);
    // With no block held, freeing has to do nothing.
    pemlark_bezier_intersection_free_tls_stack_memory();
    EXPECT_EQ(pemlark_bezier_intersection_tls_stack_memory_is_initialized(), 0);

    // The next request allocates afresh, at the new size.
    void* block = pemlark_bezier_intersection_get_tls_stack_memory(INTERSECTION_STACK_BYTES);
    ASSERT_NE(block, nullptr);
    // Writing the full size would overrun the block if the earlier 64 bytes were still in use.
    std::memset(block, 0, INTERSECTION_STACK_BYTES);
    EXPECT_EQ(pemlark_bezier_intersection_tls_stack_memory_is_initialized(), 1);
}

}  // namespace
}  // namespace pemlark
