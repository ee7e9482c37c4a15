/*
 * Checks the shared geometry by its vertex and index data and by drawing it. The library's grids
 * and quads are compared value by value, and two strips are also rendered into a small target
 * whose covered pixels are read back, which shows that the index order leaves no holes. The atlas
 * cases check how pixel rectangles become the texture coordinates of quads.
 */
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/TextureAtlas.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/RenderPass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace pemlark {
namespace {

// The grid has 101 × 101 = 10201 vertices. The first row of cells takes 202 indices and each of
// the other 99 takes 201, as it starts from a vertex already in the strip: 202 + 99 × 201 = 20101.
TEST(GeometryLib, MeshGridIsOneSerpentineStrip) {
    const auto& grid = GeometryLib::meshGrid();
    EXPECT_EQ(grid.primitive(), GraphicsPrimitive::triangleStrip);
    EXPECT_EQ(grid.vertexCount(), 10201);
    ASSERT_TRUE(grid.indices());
    const std::vector<uint16_t>& indices = *grid.indices();
    ASSERT_EQ(indices.size(), 20101u);
    EXPECT_EQ(grid.indexCount(), 20101);
    // The last vertex, 10200, is within the range of the 16-bit indices.
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 10200);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 101, 1, 102, 2, 103}));
    // The turn at the right edge: the first row ends with 100, 201, and the second runs back to
    // the left from 201 with 302, 200, 301. No repeated vertices are needed to join the rows.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 198, indices.begin() + 206),
              (std::vector<uint16_t>{99, 200, 100, 201, 302, 200, 301, 199}));
    // The hundredth row runs right to left, so the strip ends at the left edge, on the first
    // vertex of the bottom line.
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 4, indices.end()),
              (std::vector<uint16_t>{10000, 10101, 9999, 10100}));
    // The index buffer mirrors the indices.
    ASSERT_TRUE(grid.indexBuffer());
    EXPECT_EQ(grid.indexBuffer()->length(), 2 * indices.size());
    EXPECT_EQ(std::memcmp(grid.indexBuffer()->contents(), indices.data(), 2 * indices.size()), 0);
    // Vertices row by row: index 101 × row + column, coordinates k × 0.01 in single precision.
    const CompositeVertex& v = grid.vertices()[101 * 7 + 33];
    EXPECT_EQ(v.position[0], 33 * 0.01f);
    EXPECT_EQ(v.position[1], 7 * 0.01f);
    EXPECT_EQ(v.uv[0], v.position[0]);
    EXPECT_EQ(grid.vertices().back().position[0], 1.0f);
    EXPECT_EQ(grid.vertices().back().position[1], 1.0f);

    const auto& plain = GeometryLib::meshGridVertices();
    EXPECT_EQ(plain.primitive(), GraphicsPrimitive::triangle);
    EXPECT_EQ(plain.vertexCount(), 10201);
    EXPECT_FALSE(plain.indices());
    EXPECT_FALSE(plain.indexBuffer());
    // The expected value is a division here and a product with 0.01f above. The two can round
    // differently, and EXPECT_EQ compares floats exactly, so each grid is checked against its own
    // formula.
    EXPECT_EQ(plain.vertices()[101 * 7 + 33].position[0], 33.0f / 100.0f);
}

TEST(GeometryLib, SharedQuads) {
    struct Case {
        const char* label;
        // A reference, so that the library's shared object itself is checked.
        const Geometry<CompositeVertex>& geometry;
        GraphicsPrimitive primitive;
        std::vector<CompositeVertex> vertices;
    };
    // Triangle lists need six vertices, two of them repeated, where strips need four. In the
    // fullscreen quad v runs against y, so that y = 1, the top of clip space, gets v = 0.
    const Case cases[] = {
        {"quad", GeometryLib::quad(), GraphicsPrimitive::triangleStrip,
         {{{0, 0}, {0, 0}}, {{0, 1}, {0, 1}}, {{1, 0}, {1, 0}}, {{1, 1}, {1, 1}}}},
        {"fullscreen quad", GeometryLib::fullscreenQuad(), GraphicsPrimitive::triangleStrip,
         {{{-1, -1}, {0, 1}}, {{-1, 1}, {0, 0}}, {{1, -1}, {1, 1}}, {{1, 1}, {1, 0}}}},
        {"line quad", GeometryLib::lineQuad(), GraphicsPrimitive::triangle,
         {{{-0.5f, -0.5f}, {0, 1}}, {{-0.5f, 0.5f}, {0, -1}}, {{0.5f, -0.5f}, {1, 1}}, {{0.5f, -0.5f}, {1, 1}},
          {{-0.5f, 0.5f}, {0, -1}}, {{0.5f, 0.5f}, {1, -1}}}},
        {"centred quad", GeometryLib::centeredQuad(), GraphicsPrimitive::triangle,
         {{{-0.5f, -0.5f}, {0, 0}}, {{-0.5f, 0.5f}, {0, 1}}, {{0.5f, -0.5f}, {1, 0}}, {{0.5f, -0.5f}, {1, 0}},
          {{-0.5f, 0.5f}, {0, 1}}, {{0.5f, 0.5f}, {1, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.geometry.primitive(), c.primitive);
        EXPECT_EQ(c.geometry.vertices(), c.vertices);
        // 16 bytes per vertex: two floats of position and two of uv.
        EXPECT_EQ(c.geometry.buffer()->length(), 16 * c.vertices.size());
        EXPECT_FALSE(c.geometry.indexBuffer());
    }
    EXPECT_EQ(GeometryLib::premultiplyQuad().vertexCount(), 4);
    // Four vertices in 32 bytes, so 8 bytes each, half of a CompositeVertex.
    EXPECT_EQ(GeometryLib::premultiplyQuad().buffer()->length(), 32u);
    // Repeated calls must return the same object, not build another one.
    EXPECT_EQ(&GeometryLib::quad(), &GeometryLib::quad());
}

// Draws a geometry with the pass-through shader into an 8 × 8 target and returns the covered
// pixels.
std::vector<bool> coverage(const IGeometry& geometry) {
    // Comes before the shader below is first built, since that names the functions registered
    // here.
    test::registerTestShaders();
    auto& device = GraphicsDevice::shared();
    static const auto shader = std::make_shared<Shader>(test::TEST_VERTEX, test::TEST_FRAGMENT);
    // Static, so that the second call finds the pipeline of the first.
    static std::shared_ptr<RenderPipelineState> slot;
    const auto pipeline = RenderPipelineState::getOrCreate(
        slot, "coverage", shader, std::nullopt, gpu::PixelFormat::bgra8Unorm, 1, [](gpu::RenderPipelineDescriptor& d) {
            // The pass below has a single colour target and no depth, and the pipeline's
            // attachments have to agree with it.
            d.colorAttachments[1].pixelFormat = gpu::PixelFormat::invalid;
            d.colorAttachments[2].pixelFormat = gpu::PixelFormat::invalid;
            d.depthAttachmentPixelFormat = gpu::PixelFormat::invalid;
        });
    auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, 8, 8, false);
    descriptor.usage = gpu::TEXTURE_USAGE_RENDER_TARGET | gpu::TEXTURE_USAGE_SHADER_READ;
    auto target = device.makeTexture(descriptor);
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = gpu::LoadAction::clear;
    // Clearing to alpha 0 makes any pixel that later has alpha 255 one that the geometry covered.
    pass.colorAttachments[0].clearColor = {0, 0, 0, 0};
    auto commandBuffer = device.makeCommandBuffer();
    auto encoder = device.makeRenderEncoder(*commandBuffer, pass);
    encoder->setRenderPipelineState(pipeline->state());
    encoder->setVertexBuffer(geometry.buffer(), 0, 0);
    geometry.draw(*encoder);
    encoder->endEncoding();
    commandBuffer->commit();
    // The pixels may be read only after the GPU has finished; without the wait getBytes could
    // return the target before the draw.
    commandBuffer->waitUntilCompleted();
    EXPECT_EQ(commandBuffer->status(), gpu::CommandBufferStatus::completed);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    target->getBytes(pixels.data(), 32, gpu::Region::make2D(0, 0, 8, 8), 0);
    std::vector<bool> covered(64);
    // Alpha is the last of the four bytes of a bgra8 pixel, so pixel 5 is judged by byte 23.
    for (size_t i = 0; i < 64; ++i)
        covered[i] = pixels[i * 4 + 3] == 255;
    return covered;
}

TEST(Geometry, DrawsPlainAndIndexedStrips) {
    // Both cover clip space [0, 1]²: the top right quarter of the target, without holes.
    std::vector<bool> expected(64);
    // Clip x from 0 to 1 falls on columns 4 to 7. Clip y points up while rows count down from the
    // top, so y from 0 to 1 falls on rows 0 to 3.
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            expected[size_t(y * 8 + x)] = true;
    EXPECT_EQ(coverage(GeometryLib::quad()), expected);
    EXPECT_EQ(coverage(GeometryLib::meshGrid()), expected);
}

enum class AtlasKey : uint8_t { handle, dot };

TEST(TextureAtlas, SliceQuadsSelectTheirRectangles) {
    const TextureAtlas<AtlasKey> atlas(256, 128, {{AtlasKey::handle, 64, 0, 32, 32}, {AtlasKey::dot, 0, 64, 16, 64}});
    EXPECT_EQ(atlas.resolution, (Resolution{256, 128}));
    ASSERT_EQ(atlas.slices.size(), 2u);
    const auto& quad = *atlas.geometries.at(AtlasKey::handle);
    EXPECT_EQ(quad.primitive(), GraphicsPrimitive::triangleStrip);
    // Pixels divided by the atlas size: u runs from 64 / 256 = 0.25 to 96 / 256 = 0.375, and v
    // from 0 to 32 / 128 = 0.25. The lower corners get the larger v.
    EXPECT_EQ(quad.vertices(), (std::vector<CompositeVertex>{{{-0.5f, -0.5f}, {0.25f, 0.25f}},
                                                             {{-0.5f, 0.5f}, {0.25f, 0}},
                                                             {{0.5f, -0.5f}, {0.375f, 0.25f}},
                                                             {{0.5f, 0.5f}, {0.375f, 0}}}));
    // (64 + 64) / 128 = 1: the slice reaches the lower edge of the atlas.
    EXPECT_EQ(atlas.geometries.at(AtlasKey::dot)->vertices()[0].uv[1], 1.0f);  // the bottom row
    // A later slice with an equal key replaces the geometry; both slices stay.
    const TextureAtlas<AtlasKey> replaced(256, 128, {{AtlasKey::dot, 0, 0, 8, 8}, {AtlasKey::dot, 128, 0, 8, 8}});
    EXPECT_EQ(replaced.slices.size(), 2u);
    EXPECT_EQ(replaced.geometries.size(), 1u);
    // 128 / 256 = 0.5 comes from the second slice; the first would have given 0.
    EXPECT_EQ(replaced.geometries.at(AtlasKey::dot)->vertices()[0].uv[0], 0.5f);
}

}  // namespace
}  // namespace pemlark
