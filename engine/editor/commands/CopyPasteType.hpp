#pragma once
// What a cut, copy or paste of a selection works on, as the editor's selection-target
// classification names it: a layer drawn to pixels with the selection that cuts it, the path
// layers of a group, a vector layer, or a path layer.
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/Forward.hpp"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pemlark {

struct CopyPasteType {
    struct Raster {
        std::shared_ptr<BaseLayer> layerToCopyOrCut;  // any kind rendered to pixels
        std::optional<Selection> selection;
    };
    struct VectorGroup {
        std::shared_ptr<GroupLayer> group;
        std::vector<std::shared_ptr<PathLayer>> layersToCopyOrCut;  // the group's path layers
    };
    struct Vector {
        std::shared_ptr<VectorLayer> layerToCopyOrCut;
    };
    struct Path {
        std::shared_ptr<PathLayer> layerToCopyOrCut;
    };

    std::variant<Raster, VectorGroup, Vector, Path> value;
};

}  // namespace pemlark
