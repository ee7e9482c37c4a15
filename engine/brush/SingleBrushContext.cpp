/*
 * Builds a context around its settings and textures with a stroke record of its own; the weak
 * reference keeps context and Brush from owning each other.
 */
#include "engine/brush/SingleBrushContext.hpp"

namespace pemlark {

SingleBrushContext::SingleBrushContext(Mode mode_, BrushSettings settings_, TextureHandle shapeTexture_,
                                       TextureHandle grainTexture_, std::weak_ptr<Brush> brush_)
    : mode(mode_),
      settings(std::move(settings_)),
      shapeTexture(std::move(shapeTexture_)),
      grainTexture(std::move(grainTexture_)),
      stroke(std::make_shared<BrushStroke>(false, true)),
      brush(std::move(brush_)) {
    forceFilter.reset(0);
}

}  // namespace pemlark
