#pragma once
// The vertex data a vector shape is drawn from on the GPU, and the tessellation that makes it on
// the CPU. Three lists in model coordinates: fill triangles (a fan from each subpath's start plus
// a curve triangle per quadratic piece, whose uv carry the inside-of-curve rule), stroke vertices
// (one triangle strip per subpath of offset quads with joins) and stroke-circle triangles (round
// joins and caps: the disc of uv length ≤ 1; square caps uv 0 throughout). Stored back to back in
// a range of a GPU vector heap: fills (16 bytes each), strokes (8 bytes), circles (16 bytes).
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/geometry/QuadraticBezier.hpp"
#include "engine/gpu/OffsetAllocator.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/gpu/ShaderTypes.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

struct VectorShape;

// How a fill's triangles cover the plane, from its vertex list (fillCoverageOf). Triangles with
// a repeated vertex cover nothing and are left out.
struct FillCoverage {
    bool oneSided = false;     // every triangle turns the same way: a point's winding is 0 or ±its count
    bool coveredOnce = false;  // one fan of line triangles sweeping less than half a turn: no point in two
    bool curves = false;       // curve triangles (only their inside-of-curve part counts)
    float minAltitude = 0;     // the least altitude of the triangles, in model units (0: one is flat)
    bool operator==(const FillCoverage&) const = default;
};

struct VectorShapeGPUData {
    struct StrokeSubpathIndices {
        int64_t startByteOffset = 0;  // from the first stroke vertex: 8 × the vertex index
        int64_t totalStrokeVertexCountOfPreviousSubpaths = 0;
        bool operator==(const StrokeSubpathIndices&) const = default;
    };

    std::shared_ptr<gpu::Buffer> vertexBuffer;  // none when the shape has no vertices
    std::optional<OffsetAllocator::Allocation> allocation;
    int64_t bufferBaseOffset = 0;
    int64_t byteCount = 0;  // 16 × fills + 8 × strokes + 16 × circles
    int64_t fillVertexCount = 0;
    int64_t strokeVertexStartByteOffset = 0;  // from bufferBaseOffset
    int64_t strokeVertexCount = 0;
    int64_t strokeCirclesVertexStartByteOffset = 0;  // from bufferBaseOffset
    int64_t strokeCircleVertexCount = 0;
    Rect fillBoundsInModelSpace;
    Rect totalBoundsInModelSpace;  // the fill bounds grown by half the effective stroke width
    std::vector<StrokeSubpathIndices> strokeSubpaths;  // empty when all strokes form one strip
    FillCoverage fillCoverage;
};

// Scratch lists of one build, reused between builds (each build takes its own from a pool).
struct GPUVectorTempBuffers {
    std::vector<gpu::shader::CompositeVertex> fillVertices;
    std::vector<Float2> strokeVertices;
    std::vector<gpu::shader::CompositeVertex> strokeCircleVertices;
    std::vector<VectorShapeGPUData::StrokeSubpathIndices> strokeSubpathIndices;
    std::vector<QuadraticBezier> quadraticApprox;
    std::vector<Float2> linearApproxPoints;
    std::vector<QuadraticBezier> tmpSplitBuffer;

    // Empties every list, keeping its room.
    void clear();
};

// What a tessellation produced besides the lists in its buffers.
struct VectorShapeTessellation {
    // The most vertex bytes one shape may have (a dedicated buffer's limit); a larger shape is
    // built without vertices.
    static constexpr int64_t MAX_BYTES = int64_t(1) << 31;

    // None when no point was seen, a coordinate (or the stroke width) was not finite, or the
    // vertices would pass MAX_BYTES: the shape then has no vertices at all.
    std::optional<Rect> fillBounds;
    bool tooLarge = false;
    float effectiveStrokeWidth = 0;  // 0 unless the stroke was built
    [[nodiscard]] int64_t byteCount(const GPUVectorTempBuffers& buffers) const;
    [[nodiscard]] Rect totalBounds() const;
};

// Three vertices (anchor, b, c), each with uv (0, 1): a solid triangle of a fill fan.
void appendFillTriangle(std::vector<gpu::shader::CompositeVertex>& vertices, Float2 anchor, Float2 b, Float2 c);
// The quadratic (p0, p1, p2) with uv (0, 0), (0.5, 0), (1, 1): only the part between the curve
// and its chord counts.
void appendCurveTriangle(std::vector<gpu::shader::CompositeVertex>& vertices, Float2 p0, Float2 p1, Float2 p2);

[[nodiscard]] FillCoverage fillCoverageOf(std::span<const gpu::shader::CompositeVertex> fillVertices);

// Fills the buffers (cleared first) with the shape's lists. needsStroke builds the stroke when the
// shape has one; its effective width is twice the stroke's width for inside and outside strokes
// (the fill's coverage cuts the excess when drawn).
VectorShapeTessellation tessellateVectorShape(const VectorShape& shape, bool needsFill, bool needsStroke,
                                              GPUVectorTempBuffers& buffers);

}  // namespace pemlark
