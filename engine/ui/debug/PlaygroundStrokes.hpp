#pragma once
// The vector playground's stroke mode: each subpath becomes one triangle strip whose two rows lie
// half the width to either side of the path, sampled at every point and ten times along each
// quadratic piece (no joins, caps or dashes); drawn with a depth test so later shapes lie in
// front. Strips are built once on the main thread, before the first draw reads them on the
// rendering queue; the pipeline and depth attachment are made there.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/gpu/Geometry.hpp"
#include "platform/gpu/Forward.hpp"

#include <memory>
#include <span>
#include <vector>

namespace pemlark::gpu {
class DepthStencilState;
}

namespace pemlark {

class RenderContext;
class RenderPipelineState;

// Samples along each quadratic piece, its ends included.
inline constexpr int PLAYGROUND_STROKE_SAMPLES = 10;

struct StrokeGeometries {
    std::vector<std::shared_ptr<const Geometry<CompositeVertex>>> subpaths;  // one strip each
};

struct StrokeRenderData {
    std::vector<StrokeGeometries> strokes;  // index i: scene shape i
    std::shared_ptr<gpu::DepthStencilState> depthState;
    std::shared_ptr<gpu::Texture> depthTexture;
    std::shared_ptr<RenderPipelineState> pso;
};

// The strips of paths, one path after another: the pending strip and the current point persist
// through the whole build. A close ends a strip, and so does a move: an open subpath's strip is
// complete when the next subpath starts, so it is kept.
class PlaygroundStrokeTessellator {
public:
    // The strips of one path, each a list of vertex pairs.
    std::vector<std::vector<CompositeVertex>> strips(const VectorPath& path, float width, float maxError);

    // The pair of one sample: p ± the unit normal of d × width / 2 (no offset for d = 0).
    static void appendStrokePoint(std::vector<CompositeVertex>& strip, Float2 p, Float2 d, float width);

private:
    void flush(std::vector<std::vector<CompositeVertex>>& into);
    std::vector<CompositeVertex> mPending;
    Float2 mCurrent{0, 0};
};

// One StrokeGeometries per shape: width of its stroke, else 1.
void buildPlaygroundStrokeGeometry(std::span<const VectorShape> shapes, float maxError, StrokeRenderData& into);
// Draws the strips over the context's current target; worldToClip maps scene points to clip space.
void renderPlaygroundStrokes(RenderContext& context, StrokeRenderData& data, std::span<const VectorShape> shapes,
                             const AffineTransform& worldToClip);

}  // namespace pemlark
