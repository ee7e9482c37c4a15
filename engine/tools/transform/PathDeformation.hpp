#pragma once
// The path-edit sub-tool's temporary state turned into geometry. The state lives in content space
// (the box `contentBounds` lies in: the layer's own space, or the group's for a vector group) and
// is applied in a fixed order: the warp grid, then the perspective quad, then the affine
// temporary transform. Callers always pass the geometry captured before the edit, so the result
// depends on the current state alone.
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

struct PathDeformation {
    Rect contentBounds;
    std::optional<WarpTransformOffsets> warpOffsets;
    std::optional<PerspectiveTransformOffsets> perspectiveOffsets;
    Transform temporaryTransform = Transform::identity;
};

// `path` in its own layer space. `layerToGroup` (M) is the current layer-to-content matrix, absent
// when content space is layer space; `layerToGroupBeforeEdits` (B) the one captured before the
// edit. Warped and perspective points go into content space through B and come back through the
// inverse of M (M itself when it has no inverse); the affine stage is T, or M⁻¹ · T · M.
[[nodiscard]] Path deformPath(const Path& path, const PathDeformation& deformation,
                              const std::optional<AffineTransform>& layerToGroup,
                              const AffineTransform& layerToGroupBeforeEdits);

// Point k of `subpath` deformed on its own, content space being the layer's space. Its handles
// are built from its neighbours in `subpath` as the whole-path warp builds them; after the affine
// stage a zero handle stays zero.
[[nodiscard]] PathControlPoint deformControlPoint(const Path::Subpath& subpath, int64_t k,
                                                  const PathDeformation& deformation);

}  // namespace pemlark
