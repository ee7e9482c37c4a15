#pragma once
// What the renderer draws: a vertex array mirrored into a GPU buffer, an optional 16-bit index
// array with its own buffer, and the primitive type; and GeometryLib, the geometries every render
// operation shares, made once per process. Immutable after construction; read from the rendering
// queue and the main thread.
#include "engine/gpu/GraphicsBuffer.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

enum class GraphicsPrimitive : uint8_t { triangle, triangleStrip };

// The vertex layouts shared with the shaders.
using gpu::shader::CompositeVertex;
using gpu::shader::PremultiplyVertex;

// A geometry's view for drawing. It carries the vertex buffer like GPUBufferWrapper; it does not
// derive from it, so that a Geometry (a GraphicsBuffer) has one GPUBufferWrapper base.
class IGeometry {
public:
    virtual ~IGeometry() = default;
    [[nodiscard]] virtual const std::shared_ptr<gpu::Buffer>& buffer() const = 0;
    [[nodiscard]] virtual GraphicsPrimitive primitive() const = 0;
    [[nodiscard]] virtual int64_t vertexCount() const = 0;
    // The index buffer and its count, for indexed geometries; none and 0 otherwise.
    [[nodiscard]] virtual const std::shared_ptr<gpu::Buffer>& indexBuffer() const = 0;
    [[nodiscard]] virtual int64_t indexCount() const = 0;

    // Indexed (16-bit indices from offset 0) when the geometry has indices, otherwise from vertex
    // 0 over every vertex; instanceCount instances. The caller binds buffer() as the vertex buffer.
    void draw(gpu::RenderCommandEncoder& encoder, uint32_t instanceCount = 1) const;
};

namespace geometry_detail {
// A buffer of the indices; ends the program with "Failed to create buffer!" when it cannot.
std::shared_ptr<gpu::Buffer> makeIndexBuffer(const std::vector<uint16_t>& indices);
}  // namespace geometry_detail

template <class V>
class Geometry final : public GraphicsBuffer<V>, public IGeometry {
public:
    Geometry(GraphicsPrimitive primitive, std::vector<V> vertices, std::optional<std::vector<uint16_t>> indices = {})
        : GraphicsBuffer<V>(std::move(vertices)), mPrimitive(primitive), mIndices(std::move(indices)) {
        if (mIndices)
            mIndexBuffer = geometry_detail::makeIndexBuffer(*mIndices);
    }

    [[nodiscard]] const std::vector<V>& vertices() const { return this->data(); }
    [[nodiscard]] const std::optional<std::vector<uint16_t>>& indices() const { return mIndices; }

    [[nodiscard]] const std::shared_ptr<gpu::Buffer>& buffer() const override { return GraphicsBuffer<V>::buffer(); }
    [[nodiscard]] GraphicsPrimitive primitive() const override { return mPrimitive; }
    [[nodiscard]] int64_t vertexCount() const override { return int64_t(this->data().size()); }
    [[nodiscard]] const std::shared_ptr<gpu::Buffer>& indexBuffer() const override { return mIndexBuffer; }
    [[nodiscard]] int64_t indexCount() const override { return mIndices && mIndexBuffer ? int64_t(mIndices->size()) : 0; }

private:
    GraphicsPrimitive mPrimitive;
    std::optional<std::vector<uint16_t>> mIndices;
    std::shared_ptr<gpu::Buffer> mIndexBuffer;
};

namespace GeometryLib {
// Strip (0,0)/(0,0), (0,1)/(0,1), (1,0)/(1,0), (1,1)/(1,1): the unit quad of composites.
[[nodiscard]] const Geometry<CompositeVertex>& quad();
// Triangles centred on the origin; u runs 0 to 1 along the segment, v +1 to −1 across it.
[[nodiscard]] const Geometry<CompositeVertex>& lineQuad();
// Triangles centred on the origin with uvs 0 to 1: circles, brushes, cursor outlines.
[[nodiscard]] const Geometry<CompositeVertex>& centeredQuad();
// Strip over the whole target in clip space, v = 0 at the top.
[[nodiscard]] const Geometry<CompositeVertex>& fullscreenQuad();
// Strip over the whole target in clip space, positions only.
[[nodiscard]] const Geometry<PremultiplyVertex>& premultiplyQuad();
// 101 × 101 vertices over the unit square, row by row, drawn as one serpentine indexed strip of
// 20,101 indices.
[[nodiscard]] const Geometry<CompositeVertex>& meshGrid();
// The same 101 × 101 vertices without indices (drawn with an external index buffer).
[[nodiscard]] const Geometry<CompositeVertex>& meshGridVertices();
}  // namespace GeometryLib

}  // namespace pemlark
