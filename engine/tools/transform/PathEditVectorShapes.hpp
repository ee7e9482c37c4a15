#pragma once
// The shape list of a vector layer whose strokes the path-edit sub-tool picked up, one entry per
// shape as the region was taken. A split layer lists, entry by entry, the shape holding the
// entry's part outside the selection (when there is one), then the shape holding its moved part
// (when there is one); an application rebuilds that list from the captured parts, and clearing
// the moved strokes walks the same layout.
#include "engine/model/values/Path.hpp"

#include <optional>
#include <vector>

namespace pemlark {

struct PathDeformation;
struct VectorLayerShape;

using RegionStrokes = std::vector<std::optional<Path>>;

// The layer's new shapes: `moved` are the entries' parts that move (deformed here), `unmoved` the
// parts outside the selection, absent in whole-layer mode. Each emitted shape takes the style of
// the current shape at its entry (the first application, one shape per entry) or at its place in
// the split layout; a place past the current list takes the last shape's style.
[[nodiscard]] std::vector<VectorLayerShape> splitVectorShapes(const std::vector<VectorLayerShape>& current,
                                                              const RegionStrokes& moved,
                                                              const std::optional<RegionStrokes>& unmoved,
                                                              const PathDeformation& deformation);

// The split layer without its moved parts: in the layout above, the shapes holding unmoved parts
// stay and those holding moved parts go, whatever their fill; shapes past the layout stay.
[[nodiscard]] std::vector<VectorLayerShape> shapesWithoutMovedParts(const std::vector<VectorLayerShape>& current,
                                                                    const RegionStrokes& moved,
                                                                    const std::optional<RegionStrokes>& unmoved);

}  // namespace pemlark
