#pragma once
// A set of flags addressed by index 0..<capacity: a 64-bit mask for capacities up to 64, a list
// of booleans above. Out-of-range indices read false and are ignored when set. Value semantics.
#include <cstdint>
#include <variant>
#include <vector>

namespace pemlark {

class DynamicIndexOptionSet {
public:
    explicit DynamicIndexOptionSet(int64_t capacity);

    [[nodiscard]] bool get(int64_t index) const;
    void set(int64_t index, bool value);
    [[nodiscard]] bool anyIndexIsSet() const;
    [[nodiscard]] bool usesOptimizedStorage() const { return std::holds_alternative<uint64_t>(mStorage); }
    [[nodiscard]] int64_t capacity() const { return mCapacity; }

    bool operator==(const DynamicIndexOptionSet&) const = default;

private:
    std::variant<uint64_t, std::vector<bool>> mStorage;  // bitmask or array
    int64_t mCapacity;
};

}  // namespace pemlark
