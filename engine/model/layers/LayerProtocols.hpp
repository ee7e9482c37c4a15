#pragma once
// Interfaces that some layer kinds adopt besides BaseLayer; callers ask for them with a cast.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/BlendMode.hpp"

#include <optional>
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

// Where bones carry a layer as a whole past its transform (a text or a symbol they turn): the
// matrix of its parent's space from where the transform places the layer to where it is drawn,
// and the layer's own rectangle in the frame it is drawn in, which the local bounds enclose once
// carried. The bones' map of the parent's space at the pivot takes the transform there: its
// pivot to the map's image of it, its x axis along the image of that axis, its scale kept (the
// carry itself where the bones only turn and move it). Bones of another layer (its animation
// layer's, a group's) stand in the parent's space and stay as the transform changes; the
// layer's own bones stand in its own space and move with the transform.
struct SkinnedFrame {
    AffineTransform carry;
    Rect bounds;
    AffineTransform bonesAtPivot;
    bool byOwnBones = false;
    bool operator==(const SkinnedFrame&) const = default;
};

// A kind placed by an evaluated transform.
class TransformableLayer {
public:
    virtual ~TransformableLayer() = default;
    // A copy of the transform evaluated for the set's frame; the identity in a set the layer
    // was never updated in.
    [[nodiscard]] virtual Transform getCurrentTransform(RenderDataSet& renderData) const = 0;
    // The frame bones draw the layer in, in the context's set; none where it is drawn where its
    // transform places it, or where bones deform it point by point.
    [[nodiscard]] virtual std::optional<SkinnedFrame> getSkinnedFrame(BoundsQueryContext&) const { return std::nullopt; }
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
