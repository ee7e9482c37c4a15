#pragma once
// What the parts of the vector sub-tool share beyond its class.
#include "engine/brush/BrushSettings.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/VectorFill.hpp"
#include "engine/model/values/Path.hpp"

#include <optional>

namespace pemlark {

class BaseLayer;
class RenderDataSet;

namespace vectordetail {

// strength·max + (1 − strength)·min of the relative opacities, max clamped to 0 … 1 and min to
// 0 … max.
float strokeOpacity(const BrushSettings& settings, float strength);
// The vector fill's element of a path with its fill and stroke through the transform; none when
// neither a fill nor a stroke of some width would show.
std::optional<VectorFill::ShapeOrLine> makeVectorShape(const Path& path, const Fill& fill, const Fill& strokeColor,
                                                       float strokeWidth, const AffineTransform& transform);
// The layer's parent-to-world after its local-to-parent, as evaluated in the set.
AffineTransform layerToWorld(const BaseLayer& layer, RenderDataSet& set);

}  // namespace vectordetail
}  // namespace pemlark
