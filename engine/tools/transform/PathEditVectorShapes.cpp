/*
 * Builds and trims the flat shape list of a vector layer whose entries are divided into an unmoved
 * and a moved part. Both public functions ask one helper which shapes an entry holds, then walk
 * the list with a cursor, unmoved before moved, so the two must keep to the same order. Each
 * returns a new list and leaves its input unchanged.
 */
#include "engine/tools/transform/PathEditVectorShapes.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/tools/transform/PathDeformation.hpp"

#include <cstddef>

namespace pemlark {

namespace {

// What entry i of a split layer holds: a shape for its unmoved part, then one for its moved part.
// An empty unmoved part beside a moved one makes no shape.
struct SplitEntryShapes {
    bool unmoved = false;
    bool moved = false;
};

// An unmoved part without subpaths still counts when nothing of the entry moves. An index past the
// end of either list reads as an absent part.
SplitEntryShapes splitEntryShapes(size_t i, const RegionStrokes& moved, const std::optional<RegionStrokes>& unmoved) {
    SplitEntryShapes e;
    e.moved = i < moved.size() && moved[i].has_value();
    const bool hasUnmoved = unmoved && i < unmoved->size() && (*unmoved)[i].has_value();
    e.unmoved = hasUnmoved && !((*unmoved)[i]->subpaths.empty() && e.moved);
    return e;
}

}  // namespace

std::vector<VectorLayerShape> splitVectorShapes(const std::vector<VectorLayerShape>& current, const RegionStrokes& moved,
                                                const std::optional<RegionStrokes>& unmoved,
                                                const PathDeformation& deformation) {
    std::vector<VectorLayerShape> shapes;
    if (current.empty()) return shapes;
    const size_t n = moved.size(), m = current.size();
    size_t j = 0;
    for (size_t i = 0; i < n; ++i, ++j) {
        // With two entries that both split, the first call has n = m = 2 and reads styles 0 and 1.
        // The next has m = 4 and reads 0 and 2, because j also steps over each moved shape.
        const size_t b = n == m ? i : j;
        const VectorLayerShape& style = current[b < m ? b : m - 1];
        const SplitEntryShapes e = splitEntryShapes(i, moved, unmoved);
        if (e.unmoved) {
            VectorLayerShape shape = style;
            shape.path = *(*unmoved)[i];
            shapes.push_back(std::move(shape));
            if (e.moved) ++j;
        }
        if (e.moved) {
            VectorLayerShape shape = style;
            // The path comes from `moved`, never from the current shape, so repeated calls with
            // the same parts do not add up.
            shape.path = deformPath(*moved[i], deformation, AffineTransform::identity, AffineTransform::identity);
            shapes.push_back(std::move(shape));
        }
    }
    return shapes;
}

std::vector<VectorLayerShape> shapesWithoutMovedParts(const std::vector<VectorLayerShape>& current,
                                                      const RegionStrokes& moved,
                                                      const std::optional<RegionStrokes>& unmoved) {
    std::vector<VectorLayerShape> kept;
    size_t j = 0;
    for (size_t i = 0; i < moved.size() && j < current.size(); ++i) {
        const SplitEntryShapes e = splitEntryShapes(i, moved, unmoved);
        if (e.unmoved && j < current.size()) kept.push_back(current[j++]);
        if (e.moved && j < current.size()) ++j;
    }
    for (; j < current.size(); ++j) kept.push_back(current[j]);
    return kept;
}

}  // namespace pemlark
