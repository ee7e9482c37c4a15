#pragma once
// Interfaces that some layer kinds adopt besides BaseLayer; callers ask for them with a cast.
#include "engine/foundation/Transform.hpp"
#include "engine/render/BlendMode.hpp"

namespace pemlark {

class RenderDataSet;

// A kind with an evaluated opacity.
class LayerWithOpacity {
public:
    virtual ~LayerWithOpacity() = default;
    // The opacity evaluated for the set's frame; 1 in a set the layer was never updated in.
    [[nodiscard]] virtual float getCurrentOpacity(RenderDataSet& renderData) const = 0;
};

// A kind with a blend mode of its own.
class LayerWithBlendMode {
public:
    virtual ~LayerWithBlendMode() = default;
    [[nodiscard]] virtual BlendMode getBlendMode() const = 0;
};

// A kind placed by an evaluated transform.
class TransformableLayer {
public:
    virtual ~TransformableLayer() = default;
    // A copy of the transform evaluated for the set's frame; the identity in a set the layer
    // was never updated in.
    [[nodiscard]] virtual Transform getCurrentTransform(RenderDataSet& renderData) const = 0;
};

}  // namespace pemlark
