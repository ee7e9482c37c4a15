/*
 * Marks a world rectangle for redrawing if its four edges are finite and within the limit;
 * otherwise, NaN included, it requests the whole canvas, so the update is not lost.
 */
#include "engine/tools/brush/BrushSubTool.hpp"

#include "engine/canvas/Canvas.hpp"

#include <cmath>

namespace pemlark {

void setNeedsRenderOfWorldRect(Canvas& canvas, const Rect& worldRect) {
    constexpr float LIMIT = 1099511627776.0f;  // 2^40: canvas pixels stay within 64 bits at any zoom
    const auto near = [&](float v) { return std::isfinite(v) && std::abs(v) <= LIMIT; };
    if (near(worldRect.minX()) && near(worldRect.minY()) && near(worldRect.maxX()) && near(worldRect.maxY()))
        canvas.setNeedsRender(worldRect, true);
    else
        canvas.setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
