#pragma once
// The vector playground's GPU fills. Each scene shape becomes, once, a list of triangles (a fan
// from each subpath's start plus a curve triangle per quadratic piece) and a bounding box; every
// frame each shape is drawn twice inside its box grown by 5 pixels: its triangles mark coverage
// (an inverting stencil buffer, or a winding count in an r32Sint attachment), then a cover quad
// over the box paints the colour where coverage is marked and clears the mark. The cache is
// built on the main thread and read on the rendering queue under its mutex; pipelines, textures
// and states are made and kept on the rendering queue.
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/gpu/Geometry.hpp"
#include "platform/gpu/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pemlark::gpu {
class DepthStencilState;
}

namespace pemlark {

class RenderContext;
class RenderPipelineState;

enum class PlaygroundFillMode : uint8_t { stencil, fakeStencil };

// Pixels each shape's scissor rectangle reaches beyond its box on every side.
inline constexpr float PLAYGROUND_FILL_SCISSOR_MARGIN = 5;
// The colour of a shape whose fill is not one solid colour.
inline constexpr float PLAYGROUND_GRADIENT_STAND_IN[4] = {0.8f, 0.1f, 0, 1};

struct PlaygroundFillCache {
    std::vector<std::shared_ptr<const Geometry<CompositeVertex>>> shapeBuffers;  // index i: scene shape i
    std::vector<Rect> shapeAABBs;  // scene coordinates: the points seen while the triangles were built
};

struct StencilVectorRenderData {
    // The marking and the covering pipelines; both modes fill these slots, so a screen uses one.
    std::shared_ptr<RenderPipelineState> pso1, pso2;
    std::shared_ptr<gpu::Texture> tempTexture;  // the stencil mode's r8Unorm colour attachment 1
    std::shared_ptr<gpu::DepthStencilState> stencilState1, stencilState2;
    std::shared_ptr<gpu::Texture> stencilTexture;  // stencil, or the fake stencil's winding count
    Atomic<PlaygroundFillCache> cachedData;
};

// The fill triangles of paths drawn one after another. The anchor and current point carry over
// from one path to the next, as a path that does not start with a move continues from them.
class PlaygroundFillTessellator {
public:
    // Appends the path's triangles; the bounds of the points and controls seen, none without any.
    std::optional<Rect> append(const VectorPath& path, float maxError, std::vector<CompositeVertex>& vertices);

private:
    Float2 mAnchor{0, 0}, mCurrent{0, 0};
};

// One geometry and box per shape, appended to the cache. A shape that adds no point to its box
// ends the program (the playground's scenes never have one).
void buildPlaygroundFillGeometry(std::span<const VectorShape> shapes, float maxError, PlaygroundFillCache& into);
// Builds the cache once, printing how long it took; a filled cache is kept.
void setUpPlaygroundFill(StencilVectorRenderData& data, std::span<const VectorShape> shapes, float maxError);
// Draws the shapes into the context's current target (rendering queue).
void renderPlaygroundFill(RenderContext& context, StencilVectorRenderData& data, std::span<const VectorShape> shapes,
                          const AffineTransform& worldToTarget, PlaygroundFillMode mode);

}  // namespace pemlark
