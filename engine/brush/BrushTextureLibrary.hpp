#pragma once
// The brush library's shape and grain images as a brush finds them by id; the brush manager
// answers it. Any thread.
#include "engine/brush/BrushSettings.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

class BrushTextureLibrary {
public:
    virtual ~BrushTextureLibrary() = default;
    // The entry of that id, looked for first at potentialIndex when given; none when unknown.
    [[nodiscard]] virtual std::optional<BrushTexture> getBrushTexture(const GUID& id,
                                                                      std::optional<int64_t> potentialIndex) const = 0;
};

}  // namespace pemlark
