#pragma once
// A stroke held still at its end, recognised as a clean shape that replaces it. Recognition is
// not built yet: every stroke answers "no shape", so the hold only ever ends in the freehand
// stroke. Main thread only.
#include "engine/brush/BrushInputPath.hpp"
#include "engine/foundation/AffineTransform.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

struct AutoShape {
    enum class Kind : uint8_t { line, curve, polyline, ellipse };
    Kind kind = Kind::line;

    // The shape the stroke's samples make; toScreen maps their drawing positions to the screen.
    [[nodiscard]] static std::optional<AutoShape> recognize(const BrushInputPath& inputs, const AffineTransform& toScreen);
};

}  // namespace pemlark
