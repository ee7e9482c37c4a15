#pragma once
// What layer-tree code reads of a clip, so that it runs on a clip or on layers not yet in one
// (a duplication result): its layers by id, its drawings and its transform hierarchy.
#include "engine/foundation/IdSet.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/LayerStorage.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/TransformHierarchy.hpp"

namespace pemlark {

class ClipDataProvider : public LayerResolver {
public:
    [[nodiscard]] virtual const IdSet<AnimationDrawing>& getDrawings() const = 0;
    [[nodiscard]] virtual const LayerStorage& getLayers() const = 0;
    [[nodiscard]] virtual const TransformHierarchy& getTransformHierarchy() const = 0;
};

}  // namespace pemlark
