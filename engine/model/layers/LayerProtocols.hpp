#pragma once
// Interfaces that some layer kinds adopt besides BaseLayer; callers ask for them with a cast.
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/BlendMode.hpp"

#include <vector>

namespace pemlark {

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

// A kind with an alpha-lock toggle, which the editor's commands switch.
class LayerWithAlphaLock {
public:
    virtual ~LayerWithAlphaLock() = default;
    [[nodiscard]] virtual bool getAlphaLock() const = 0;
    virtual void setAlphaLock(bool alphaLock) = 0;
};

// A kind that shows drawings over frame ranges: their ids in ascending order of start, never
// overlapping. The drawing lookups over such a list are free functions (AnimationDrawing.hpp).
class DrawingContainerLayer {
public:
    virtual ~DrawingContainerLayer() = default;
    [[nodiscard]] virtual const std::vector<GUID>& getDrawings() const = 0;
    virtual void setDrawings(std::vector<GUID> drawings) = 0;
};

}  // namespace pemlark
