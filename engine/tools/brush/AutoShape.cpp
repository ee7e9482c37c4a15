#include "engine/tools/brush/AutoShape.hpp"

namespace pemlark {

std::optional<AutoShape> AutoShape::recognize(const BrushInputPath& inputs, const AffineTransform& toScreen) {
    (void)inputs, (void)toScreen;
    return std::nullopt;
}

}  // namespace pemlark
