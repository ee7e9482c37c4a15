#pragma once
// The path layer record of version 1, the older per-layer format: keyframed opacity, transform,
// path, fill, stroke colour, stroke width and trims, and the line styles. Keys, all required:
// "op", "bM", "tf", "p" (keyframed legacy paths), "sC", "sW", "fC" (keyframed fills), "jS", "cS",
// "sA", "sT", "eT".
//
// The path becomes the first keyframe's, after each keyframe's one-handle segments are turned
// into cubics. With two or more keyframes that all have the first one's point count and closed
// flag, each point j of subpath 0 gets the channels ("cp", 0, j) of its control points and
// ("cr", 0, j) of its radii; otherwise one plain channel "lcp" holds the whole path of each
// keyframe. The other properties follow the shared rule of the older format's properties.
#include "engine/geometry/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>

namespace pemlark {

// What the record holds that the path layer has no field for.
struct LegacyPathLayerStyles {
    LineJoinStyle joinStyle{};
    LineCapStyle capStyle{};
};

// Fills the layer's opacity, blend mode, transform, path, stroke colour, stroke width, fill,
// stroke alignment, start and end trims and keyframes from the record; the layer's defaults and
// base record are set by the caller. Fails with the first key that is missing or of the wrong type.
Result<LegacyPathLayerStyles> decodeLegacyPathLayer(PathLayer& layer, const json::Value& object);

}  // namespace pemlark
