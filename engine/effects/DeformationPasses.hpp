#pragma once
// The perspective, warp and mesh deformations on plain values and render nodes: the offscreen
// pass that draws an input through a deformation, the matrices and remappings of their
// composites, the evaluated mesh, and grid points moved by a skinning function.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace pemlark {

struct CompositeNode;
struct MeshData;
struct WarpTransformOffsets;

// An input's logical size in whole pixels: truncated, at least 1 on each side.
[[nodiscard]] Int2 deformationInputSize(Float2 logicalInputSize);
// The ceiling of a rectangle's size.
[[nodiscard]] Int2 deformationOutputSize(const Rect& bounds);
// The unit quad to the clip space of a W × H target, so that the input rectangle (0, 0, w, h)
// lands where `bounds` places it: x' = 2·(w·x − B.x)/W − 1, y' = 1 − 2·(h·y − B.y)/H.
[[nodiscard]] AffineTransform deformationPassMatrix(Int2 inputSize, const Rect& bounds, Int2 outputSize);

// Records a pass into a new cleared target of `size`: the composite `node` (its geometry the
// shared unit quad, its texture the input), and returns the target's texture.
[[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> pushDeformationPass(RenderQueue& queue, CompositeNode node,
                                                                           Int2 size, TexturePixelFormat pixelFormat);
// A composite of `input` with the fields every deformation pass shares (the unit quad, normal
// blending at full opacity).
[[nodiscard]] CompositeNode deformationComposite(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                 const AffineTransform& mvp);

// The mesh of the control points (position and uv both the point) and the triangles of
// `indices` whose three points exist (a trailing incomplete triple is none), with their bounds.
// Keeps the mesh's storage.
void buildMeshData(MeshData& into, std::span<const Float2> points, std::span<const uint16_t> indices);
// The bounding box of the vertex positions; the zero rectangle without vertices.
void updateMeshContentBounds(MeshData& mesh);
// The source (the uv, a point of the deformed layer's space) that the mesh draws at a point of
// its positions: the last triangle drawn over the point whose source lies in `source` (what the
// input covers; outside it the mesh samples nothing); none where no such triangle is.
[[nodiscard]] std::optional<Float2> meshSourcePoint(const MeshData& mesh, Float2 point, const Rect& source);
// Layer space to a W × H target at s pixels per layer unit from the origin o:
// x' = 2·s.x·(x − o.x)/W − 1, y' = 1 − 2·s.y·(y − o.y)/H.
[[nodiscard]] AffineTransform meshPassMatrix(Float2 pixelsPerUnit, Float2 origin, Int2 outputSize);
// A layer-space uv to the texture that covers `area`: (u − x)/width, (v − y)/height, a factor of 1
// where an extent is 0.
[[nodiscard]] AffineTransform meshUVRemapping(const Rect& area);

// Moves each point of the grid placed on `bounds` (row by row) to where skin takes it, adding the
// move to its offset in fractions of the bounds; a point skin gives nothing stays.
void skinWarpGrid(WarpTransformOffsets& grid, const Rect& bounds,
                  const std::function<std::optional<Float2>(Float2)>& skin);

}  // namespace pemlark
