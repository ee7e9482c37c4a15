/*
 * Sizes and draws SVG bytes through the svg functions, working out whole pixel dimensions first.
 */
#include "engine/root/EngineSvgRasterizer.hpp"

#include "engine/support/SvgDraw.hpp"

#include <cmath>

namespace pemlark {

std::optional<graphics::Size> EngineSvgRasterizer::documentSize(std::span<const std::byte> svg) const {
    // The document's pixels are the interface's points.
    return svg::documentSize(svg);
}

Result<image::Image> EngineSvgRasterizer::rasterize(std::span<const std::byte> svg, graphics::Size size,
                                                    double scale) const {
    const double w = size.width * scale, h = size.height * scale;
    // The negated comparisons also catch NaN, which must not reach the integer casts below.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return Error::invalid("svg: no pixels for a size of " + std::to_string(w) + " × " + std::to_string(h));
    // Part pixels round up, less a little floating-point noise: 10.2 gives 11, but 30.0000000001
    // gives 30.
    return svg::rasterize(svg, int64_t(std::ceil(w - 1e-9)), int64_t(std::ceil(h - 1e-9)));
}

}  // namespace pemlark
