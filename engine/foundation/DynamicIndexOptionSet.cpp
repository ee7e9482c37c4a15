/*
 * Picks one of two storages in the constructor; the accessors then ask the variant which one it
 * holds. They check the index against the capacity first, so neither the shift nor the vector
 * access can leave its range.
 */
#include "engine/foundation/DynamicIndexOptionSet.hpp"

#include <algorithm>

namespace pemlark {

DynamicIndexOptionSet::DynamicIndexOptionSet(int64_t capacity) : mCapacity(capacity) {
    // A zero or negative capacity also takes the mask; no index passes the bounds test then, so
    // the set stays empty.
    if (capacity <= 64) mStorage = uint64_t{0};
    else mStorage = std::vector<bool>(static_cast<size_t>(capacity), false);
}

bool DynamicIndexOptionSet::get(int64_t index) const {
    if (index < 0 || index >= mCapacity) return false;
    if (const auto* mask = std::get_if<uint64_t>(&mStorage)) return index < 64 && ((*mask >> index) & 1u) != 0;
    return std::get<std::vector<bool>>(mStorage)[static_cast<size_t>(index)];
}

void DynamicIndexOptionSet::set(int64_t index, bool value) {
    if (index < 0 || index >= mCapacity) return;
    if (auto* mask = std::get_if<uint64_t>(&mStorage)) {
        if (index >= 64) return;
        const uint64_t bit = uint64_t{1} << index;
        *mask = value ? (*mask | bit) : (*mask & ~bit);
        return;
    }
    std::get<std::vector<bool>>(mStorage)[static_cast<size_t>(index)] = value;
}

bool DynamicIndexOptionSet::anyIndexIsSet() const {
    // One comparison suffices because set() writes no bit at or above the capacity.
    if (const auto* mask = std::get_if<uint64_t>(&mStorage)) return *mask != 0;
    const auto& array = std::get<std::vector<bool>>(mStorage);
    return std::find(array.begin(), array.end(), true) != array.end();
}

}  // namespace pemlark
