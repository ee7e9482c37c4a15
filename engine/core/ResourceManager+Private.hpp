#pragma once
// Helpers shared by the ResourceManager+ files only.
#include "engine/core/ResourceType.hpp"
#include "engine/foundation/Logger.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace pemlark::resource_manager_detail {

// Conditions the manager survives are plain lines on the standard output.
// The memory figures are never clamped; an overflow is a broken invariant.
inline int64_t checkedAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) fatalError("ResourceManager: memory figure overflow");
    return sum;
}

inline int64_t checkedSub(int64_t a, int64_t b) {
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) fatalError("ResourceManager: memory figure overflow");
    return difference;
}

// A type made from a raw value may lie outside the tables.
inline void checkType(ResourceType type) {
    precondition(static_cast<int64_t>(type) < RESOURCE_TYPE_TABLE_SIZE, "ResourceManager: resource type outside 0...99");
}

}  // namespace pemlark::resource_manager_detail
