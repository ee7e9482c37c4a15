#pragma once
// The key of a clip: its id. Equal when the ids are.
#include "engine/foundation/GUID.hpp"

#include <cstddef>
#include <functional>

namespace pemlark {

struct AnimationClipHandle {
    GUID id;
    bool operator==(const AnimationClipHandle&) const = default;
    [[nodiscard]] size_t hash() const { return id.hash(); }
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::AnimationClipHandle> {
    size_t operator()(const pemlark::AnimationClipHandle& h) const noexcept { return h.hash(); }
};
