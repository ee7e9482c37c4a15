#pragma once
// The selection cut of paths and vector shapes: the selection's region, the cut of one styled
// path through it, and the split of path layers that the path, group and vector cuts share.
#include "engine/editor/Forward.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/Path.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

// The selection's areas combined in world space, and whether the selection is inverted.
struct SelectionCutRegion {
    BezierPath64::Shape shape;
    bool inverted = false;

    explicit SelectionCutRegion(const Selection& selection);
};

// What of a path lies on one side of the region, the path drawn with the fill and the stroke
// through toWorld (its own space to world space): a filled path is intersected with the region
// (or has it subtracted), a stroke-only path cut into the pieces of the stroke on that side.
// The path itself when the cut changes nothing, when it has no subpaths or when nothing of it
// shows; none when nothing of it lies on that side. A changed part is brought back into the
// path's own space and keeps the path's corner radii.
[[nodiscard]] std::optional<Path> cutPathBySelection(const SelectionCutRegion& region, bool keepInside,
                                                     const Path& path, const Fill& fill, const Fill& strokeColor,
                                                     float strokeWidth, const AffineTransform& toWorld,
                                                     const std::optional<VectorShape>& vectorShape);

// The parts of each layer's evaluated path inside the selection and, with computeOutside,
// outside it, index-aligned with the layers (outside empty without computeOutside). A layer
// without render data gets the default in the set; a hidden layer is not cut.
struct PathLayerSplit {
    std::vector<std::optional<Path>> inside;
    std::vector<std::optional<Path>> outside;
};
[[nodiscard]] PathLayerSplit splitPathLayersBySelection(const Selection& selection,
                                                        const std::vector<std::shared_ptr<PathLayer>>& layers,
                                                        RenderDataSet& renderData, bool computeOutside);

}  // namespace pemlark
