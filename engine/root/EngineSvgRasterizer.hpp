#pragma once
// The SVG rasteriser of named images: the engine's SVG reader, drawn by the graphics layer. The
// Engine installs it for the interface layer, which has no SVG reader of its own. Any thread.
#include "platform/ui/core/Image.hpp"

namespace pemlark {

class EngineSvgRasterizer final : public ui::SvgRasterizer {
public:
    [[nodiscard]] std::optional<graphics::Size> documentSize(std::span<const std::byte> svg) const override;
    [[nodiscard]] Result<image::Image> rasterize(std::span<const std::byte> svg, graphics::Size size,
                                                 double scale) const override;
};

}  // namespace pemlark
