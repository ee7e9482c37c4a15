/*
 * Builds the shared shapes and issues their draw calls. Each GeometryLib function keeps its
 * geometry in a local static, so the first call uploads the vertices through
 * GraphicsDevice::shared() and later calls return the same object, also when several threads race
 * for the first one. The mesh grid uploads indices as well, and their presence is what makes
 * draw() take the indexed path.
 */
#include "engine/gpu/Geometry.hpp"

#include "engine/gpu/GraphicsDevice.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

namespace pemlark {

namespace {

gpu::PrimitiveType primitiveType(GraphicsPrimitive p) {
    return p == GraphicsPrimitive::triangle ? gpu::PrimitiveType::triangle : gpu::PrimitiveType::triangleStrip;
}

// 101 points a side make 100 cells, hence the step of 0.01. The 10,201 vertices have indices up to
// 10,200, which fit in 16 bits; a side above 256 would overflow them.
constexpr int64_t GRID_SIDE = 101;

}  // namespace

// An empty array still gets a buffer of one index, so the pointer is set. indexCount() stays 0,
// however, and draw() then draws the plain vertices.
std::shared_ptr<gpu::Buffer> geometry_detail::makeIndexBuffer(const std::vector<uint16_t>& indices) {
    if (indices.empty())
        return GraphicsDevice::shared().makeBuffer(sizeof(uint16_t));
    return GraphicsDevice::shared().makeBuffer(indices.data(), indices.size() * sizeof(uint16_t));
}

void IGeometry::draw(gpu::RenderCommandEncoder& encoder, uint32_t instanceCount) const {
    // Both are tested because a geometry without indices reports 0 and a null buffer.
    if (indexCount() > 0 && indexBuffer()) {
        encoder.drawIndexedPrimitives(primitiveType(primitive()), uint32_t(indexCount()), indexBuffer(), 0,
                                      instanceCount);
        return;
    }
    encoder.drawPrimitives(primitiveType(primitive()), 0, uint32_t(vertexCount()), instanceCount);
}

namespace GeometryLib {

// Four strip vertices give two triangles, 0-1-2 and 1-2-3, so the order of the corners matters.
// The uv equals the position.
const Geometry<CompositeVertex>& quad() {
    static const Geometry<CompositeVertex> g(GraphicsPrimitive::triangleStrip,
                                             {{{0, 0}, {0, 0}}, {{0, 1}, {0, 1}}, {{1, 0}, {1, 0}}, {{1, 1}, {1, 1}}});
    return g;
}

// A triangle list, so the two corners on the diagonal appear twice. Interpolated v passes through
// 0 on the centre line and reaches ±1 at the edges, which gives the signed distance across the
// segment.
const Geometry<CompositeVertex>& lineQuad() {
    static const Geometry<CompositeVertex> g(GraphicsPrimitive::triangle, {{{-0.5f, -0.5f}, {0, 1}},
                                                                           {{-0.5f, 0.5f}, {0, -1}},
                                                                           {{0.5f, -0.5f}, {1, 1}},
                                                                           {{0.5f, -0.5f}, {1, 1}},
                                                                           {{-0.5f, 0.5f}, {0, -1}},
                                                                           {{0.5f, 0.5f}, {1, -1}}});
    return g;
}

const Geometry<CompositeVertex>& centeredQuad() {
    static const Geometry<CompositeVertex> g(GraphicsPrimitive::triangle, {{{-0.5f, -0.5f}, {0, 0}},
                                                                           {{-0.5f, 0.5f}, {0, 1}},
                                                                           {{0.5f, -0.5f}, {1, 0}},
                                                                           {{0.5f, -0.5f}, {1, 0}},
                                                                           {{-0.5f, 0.5f}, {0, 1}},
                                                                           {{0.5f, 0.5f}, {1, 1}}});
    return g;
}

// Clip space has y upwards while v runs down, so v = (1 − y) / 2: y = −1 gives 1 and y = 1 gives
// 0.
const Geometry<CompositeVertex>& fullscreenQuad() {
    static const Geometry<CompositeVertex> g(
        GraphicsPrimitive::triangleStrip,
        {{{-1, -1}, {0, 1}}, {{-1, 1}, {0, 0}}, {{1, -1}, {1, 1}}, {{1, 1}, {1, 0}}});
    return g;
}

const Geometry<PremultiplyVertex>& premultiplyQuad() {
    static const Geometry<PremultiplyVertex> g(GraphicsPrimitive::triangleStrip,
                                               {{{-1, -1}}, {{-1, 1}}, {{1, -1}}, {{1, 1}}});
    return g;
}

const Geometry<CompositeVertex>& meshGrid() {
    static const Geometry<CompositeVertex> g = [] {
        std::vector<CompositeVertex> vertices;
        vertices.reserve(size_t(GRID_SIDE * GRID_SIDE));
        for (int64_t row = 0; row < GRID_SIDE; ++row) {
            const float y = float(row) * 0.01f;
            for (int64_t column = 0; column < GRID_SIDE; ++column) {
                const float x = float(column) * 0.01f;
                vertices.push_back({{x, y}, {x, y}});
            }
        }
        // A serpentine strip: even rows walk right, odd rows left; consecutive rows share a turn.
        const auto index = [](int64_t row, int64_t column) { return uint16_t(row * GRID_SIDE + column); };
        std::vector<uint16_t> indices;
        indices.reserve(size_t(2 * GRID_SIDE * (GRID_SIDE - 1)));
        int64_t lastColumn = 0;
        for (int64_t row = 0; row + 1 < GRID_SIDE; ++row) {
            const bool rightward = row % 2 == 0;
            for (int64_t step = 0; step < GRID_SIDE; ++step) {
                // Row 0 emits 0, 101, 1, 102 and so on up to 99, 200, 100; row 1 then starts at
                // column 100 with 201, 302, 200. The triangle 100-201-302 at the turn lies in one
                // column and has no area, so the strip continues without a restart.
                const int64_t column = rightward ? step : GRID_SIDE - 1 - step;
                indices.push_back(index(row, column));
                // At the turn the vertex below is left out, because the next row begins with it. A
                // row therefore adds 101 + 100 = 201 indices.
                if (step + 1 < GRID_SIDE)
                    indices.push_back(index(row + 1, column));
                lastColumn = column;
            }
        }
        // The last row has no row after it to supply the skipped vertex. Row 99 runs left and ends
        // at column 0, so this adds index 10,100 and closes the final triangle; the total is 100 ×
        // 201 + 1 = 20,101.
        indices.push_back(index(GRID_SIDE - 1, lastColumn));
        return Geometry<CompositeVertex>(GraphicsPrimitive::triangleStrip, std::move(vertices), std::move(indices));
    }();
    return g;
}

const Geometry<CompositeVertex>& meshGridVertices() {
    static const Geometry<CompositeVertex> g = [] {
        std::vector<CompositeVertex> vertices;
        vertices.reserve(size_t(GRID_SIDE * GRID_SIDE));
        for (int64_t i = 0; i < GRID_SIDE; ++i)
            for (int64_t j = 0; j < GRID_SIDE; ++j) {
                // Vertex i × 101 + j lies at (j / 100, i / 100), the same numbering as in
                // meshGrid(), and an external index buffer must follow it.
                const float x = float(j) / 100.0f, y = float(i) / 100.0f;
                vertices.push_back({{x, y}, {x, y}});
            }
        return Geometry<CompositeVertex>(GraphicsPrimitive::triangle, std::move(vertices));
    }();
    return g;
}

}  // namespace GeometryLib

}  // namespace pemlark
