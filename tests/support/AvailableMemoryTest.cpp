#include "engine/support/AvailableMemory.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// The figure itself moves with the machine; it is positive on any system that runs these tests
// and never more than the address space.
TEST(GetAvailableMemory, ReportsHeadroom) {
    const uint64_t bytes = get_available_memory();
    EXPECT_GT(bytes, 0u);
    EXPECT_LT(bytes, uint64_t{1} << 56);
}

}  // namespace
}  // namespace pemlark
