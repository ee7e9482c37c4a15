#pragma once
// The parameters of the merge commands (Merge.hpp): merging a layer down, merging every visible
// layer, merging a frame-by-frame layer into the one below, and the planned drawings of that
// merge.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pemlark {

struct MergeAnimationLayers {
    static constexpr std::string_view localizationKey = "action.merge_down";
    GUID layer;        // the upper frame-by-frame layer, merged away
    GUID bottomLayer;  // the one below it
};

// One planned drawing of the merged layer over range (both ends included).
struct DrawingMerge {
    struct VectorGroupOrVectorLayer {
        std::shared_ptr<GroupLayer> group;  // exactly one of the two is set
        std::shared_ptr<VectorLayer> vector;
    };
    struct Vector {
        std::vector<VectorGroupOrVectorLayer> vectorGroupLayers;
    };
    struct KeepDrawingLayers {
        std::shared_ptr<AnimationDrawing> bottomDrawing;
        std::shared_ptr<AnimationDrawing> topDrawing;
    };
    struct SingleDrawing {
        std::shared_ptr<AnimationDrawing> drawing;
    };
    struct Raster {};
    using Strategy = std::variant<Vector, KeepDrawingLayers, SingleDrawing, Raster>;

    Strategy strategy;
    std::pair<int64_t, int64_t> range;
};

struct MergeDownLayerAction {
    static constexpr std::string_view localizationKey = "action.merge_down";
    GUID layer;  // merged into the sibling below it
};

struct MergeAllVisibleLayersAction {
    static constexpr std::string_view localizationKey = "action.merge_all_visible";
    GUID layer;  // the result goes at its place
};

// A source of a vector merge: a path layer or a vector layer.
using PathOrVectorLayer = std::variant<std::shared_ptr<PathLayer>, std::shared_ptr<VectorLayer>>;

}  // namespace pemlark
