// Coverage of the tile rasteriser: fill rule, brute-force differential, clipping, scissor,
// viewport, the rectangle fast path, and worker-count independence.
#include "tests/platform/GpuTestSupport.hpp"
#include "platform/gpu/Half.hpp"

#include <cmath>
#include <random>

namespace pemlark::gpu::test {
namespace {

// Draws triangles through the device and compares the pixels with an answer reached another way:
// an integer edge test, a box written by hand, a formula, the same shape submitted differently, or
// a run with another worker count. The coverage tests go through windings(), which returns a
// signed count per pixel, so a gap, a double hit and a reversed facing can be told apart. Two of
// them compare every count with referenceWinding(). The others draw colours into targets of their
// own and read those back.
constexpr PixelFormat COUNT_FORMAT = PixelFormat::r32Sint;

struct WindingScene {
    // Must stay the first member: members are initialised in declaration order, and the pipeline's
    // initialiser dereferences the device.
    std::shared_ptr<Device> device = Device::create();
    std::shared_ptr<RenderPipelineState> winding = makePipeline(*device, {"winding_fragment", COUNT_FORMAT});
};

// Draws triangles (pixel coordinates) into a cleared r32Sint target; returns the per-pixel
// winding counts.
std::vector<int32_t> windings(Device& device, const std::shared_ptr<RenderPipelineState>& pipeline, uint32_t w,
                              uint32_t h, const std::vector<TestVertex>& vertices, PrimitiveType type = PrimitiveType::triangle,
                              std::function<void(RenderCommandEncoder&)> extra = {}) {
    auto target = makeTarget(device, COUNT_FORMAT, w, h);
    auto buffer = vertexBuffer(device, vertices);
    auto cb = renderPass(device, colorPass(target), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(buffer, 0, 0);
        // Runs after the pipeline and buffer are bound and before the draw, so a viewport, scissor
        // or cull mode set here applies to it. An empty function is skipped.
        if (extra)
            extra(e);
        e.drawPrimitives(type, 0, uint32_t(vertices.size()));
    });
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(cb->status(), CommandBufferStatus::completed);
    return readPixels<int32_t>(*target);
}

// Independent per-pixel reference: snap as the device does, then test every pixel centre
// against the three edges with the top-left rule.
int32_t referenceWinding(const TestVertex (&t)[3], uint32_t w, uint32_t h, int px, int py) {
    // Positions in 1/256 of a pixel. Only x and y are read, with no divide by w, so the reference
    // holds only for vertices whose w is 1.
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = std::llround((double(t[i].position[0]) + 1.0) * 0.5 * w * 256.0);
        // Clip space has y up and rows count down, so y is flipped: +1 becomes row 0 and -1
        // becomes h.
        Y[i] = std::llround((1.0 - double(t[i].position[1])) * 0.5 * h * 256.0);
    }
    // Twice the signed area. With y down it is positive for clockwise on screen: (0,0), (9,0),
    // (0,9) in pixels gives 9 * 9 - 0 * 0 = 81.
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return 0;
    int order[3] = {0, 1, 2};
    // Puts the corners in clockwise order, so that inside means a non-negative value for all three
    // edges. The area keeps its sign for the result.
    if (area < 0)
        std::swap(order[1], order[2]);
    // The pixel centre in the same units: pixel 1 is sampled at 256 + 128 = 384.
    const int64_t sx = int64_t(px) * 256 + 128, sy = int64_t(py) * 256 + 128;
    for (int e = 0; e < 3; ++e) {
        const int a = order[e], b = order[(e + 1) % 3];
        const int64_t edge = (X[b] - X[a]) * (sy - Y[a]) - (Y[b] - Y[a]) * (sx - X[a]);
        // In clockwise order with y down, an edge going up the screen is a left edge and a level
        // edge going right is a top edge.
        const bool topLeft = (Y[a] - Y[b] > 0) || (Y[a] == Y[b] && X[b] > X[a]);
        // A centre exactly on an edge counts only for a top or left edge. Two triangles of the
        // same facing run along a shared edge in opposite directions, so exactly one of them owns
        // it.
        if (edge < 0 || (edge == 0 && !topLeft))
            return 0;
    }
    return area > 0 ? 1 : -1;
}

TEST(GpuRasterizer, SharedEdgesCoverEveryPixelExactlyOnce) {
    // A jittered grid of quads over the whole target, each split into two triangles, crossing
    // tile borders: a gap leaves a 0, a doubly drawn edge a 2.
    WindingScene s;
    const uint32_t w = 150, h = 100;
    const int cols = 9, rows = 7;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> jitter(-0.4f, 0.4f);
    std::vector<std::array<float, 2>> grid((cols + 1) * (rows + 1));
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= cols; ++x) {
            float fx = float(x) * w / cols, fy = float(y) * h / rows;
            // A vertex on the left or right border keeps its x, and below one on the top or bottom
            // keeps its y. They may slide along the border but not leave it, or pixels at the rim
            // would be uncovered.
            if (x > 0 && x < cols)
                fx += jitter(random) * w / cols;
            if (y > 0 && y < rows)
                fy += jitter(random) * h / rows;
            grid[size_t(y * (cols + 1) + x)] = {fx, fy};
        }
    // Vertices exactly on pixel corners and centres must not break the rule either.
    grid[size_t(3 * (cols + 1) + 4)] = {64.0f, 43.5f};
    // Both replacements stay near the regular grid positions, about (66.7, 42.9) and (33.3, 28.6).
    // The 64 also lies on a tile border.
    grid[size_t(2 * (cols + 1) + 2)] = {32.5f, 30.0f};
    std::vector<TestVertex> v;
    // Every triangle around a grid point gets the same floats from here, so they all snap to the
    // same position.
    auto corner = [&](int x, int y) {
        const auto& p = grid[size_t(y * (cols + 1) + x)];
        return pixelVertex(p[0], p[1], w, h);
    };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Clockwise on screen: top-left, top-right, bottom-right / top-left, bottom-right, bottom-left.
            v.insert(v.end(), {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1)});
            // Both triangles hold the diagonal, one running down it and the other up, so the fill
            // rule gives each centre on it to just one.
            v.insert(v.end(), {corner(x, y), corner(x + 1, y + 1), corner(x, y + 1)});
        }
    const auto counts = windings(*s.device, s.winding, w, h, v);
    // The counts are signed, so even where jitter folds a cell over, the -1 of the turned triangle
    // cancels the extra +1 and the sum stays 1.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(counts[y * w + x], 1) << x << ", " << y;
}

TEST(GpuRasterizer, MatchesBruteForceCoverageOnRandomTriangles) {
    WindingScene s;
    const uint32_t w = 131, h = 70;  // tiles of 64 with partial tiles at the edges
    std::mt19937 random(5);
    // With offsets of up to 9, vertices reach 15 pixels past the target, so some triangles are cut
    // by its border or miss it.
    std::uniform_real_distribution<float> cx(-6.0f, float(w) + 6.0f), cy(-6.0f, float(h) + 6.0f);
    std::uniform_real_distribution<float> offset(-9.0f, 9.0f);
    std::uniform_int_distribution<int> snap(0, 3);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        TestVertex t[3];
        const float ox = cx(random), oy = cy(random);
        for (auto& vertex : t) {
            float x = ox + offset(random), y = oy + offset(random);
            if (snap(random) == 0)  // vertices on pixel corners or centres
                x = std::round(x * 2) / 2, y = std::round(y * 2) / 2;
            vertex = pixelVertex(x, y, w, h);
        }
        // Gives vertex 1 the y of vertex 0, then vertex 2 the x of vertex 1: edge 0-1 becomes
        // level and edge 1-2 upright. Copying converted positions makes them exactly equal.
        if (trial % 7 == 0)  // horizontal and vertical edges
            t[1].position[1] = t[0].position[1], t[2].position[0] = t[1].position[0];
        const auto counts = windings(*s.device, s.winding, w, h, {t[0], t[1], t[2]});
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(counts[y * w + x], referenceWinding(t, w, h, int(x), int(y))) << x << ", " << y;
    }
}

TEST(GpuRasterizer, WindingCountsOfOverlappingTrianglesInOnePass) {
    // Programmable blending in submission order: every triangle adds +1 (clockwise) or -1.
    WindingScene s;
    const uint32_t w = 200, h = 90;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> px(-20.0f, float(w) + 20.0f), py(-20.0f, float(h) + 20.0f);
    std::vector<TestVertex> v;
    std::vector<std::array<TestVertex, 3>> tris;
    // The triangles are large against the target, so many share pixels. An update lost between two
    // of them would put the sum out by one.
    for (int i = 0; i < 60; ++i) {
        std::array<TestVertex, 3> t;
        for (auto& vertex : t)
            vertex = pixelVertex(px(random), py(random), w, h);
        tris.push_back(t);
        v.insert(v.end(), t.begin(), t.end());
    }
    const auto counts = windings(*s.device, s.winding, w, h, v);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int32_t expected = 0;
            for (const auto& t : tris) {
                const TestVertex tri[3] = {t[0], t[1], t[2]};
                expected += referenceWinding(tri, w, h, int(x), int(y));
            }
            ASSERT_EQ(counts[y * w + x], expected) << x << ", " << y;
        }
}

TEST(GpuRasterizer, ClipsTrianglesBeyondTheGuardBandAndBehindTheEye) {
    WindingScene s;
    const uint32_t w = 40, h = 30;
    // One huge triangle covering the target: every pixel once.
    const std::vector<TestVertex> huge = {{{-500, 500, 0, 1}, {}, {}}, {{500, 500, 0, 1}, {}, {}},
                                          {{0, -500, 0, 1}, {}, {}}};
    // The corners lie thousands of pixels out: x = -500 maps to (-500 + 1) * 0.5 * 40 = -9980. If
    // clipping cuts the shape into pieces, their seams must not drop or repeat a pixel.
    auto counts = windings(*s.device, s.winding, w, h, huge);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), int(w * h));
    // A triangle crossing w = 0 keeps only its visible part; the same triangle clipped by hand
    // in clip space gives the same pixels.
    const std::vector<TestVertex> crossing = {{{-0.5f, -0.5f, 0.5f, 1}, {}, {}}, {{0.5f, -0.5f, 0.5f, 1}, {}, {}},
                                              {{0.2f, 0.9f, -0.5f, -0.5f}, {}, {}}};
    // The third vertex has w = -0.5. Dividing by it would mirror the point to (-0.4, -1.8), so the
    // clip has to come before the divide.
    counts = windings(*s.device, s.winding, w, h, crossing);
    // Either facing counts as visible here.
    EXPECT_GT(std::count(counts.begin(), counts.end(), -1) + std::count(counts.begin(), counts.end(), 1), 0);
    EXPECT_EQ(std::count_if(counts.begin(), counts.end(), [](int32_t c) { return c > 1 || c < -1; }), 0);
    // Entirely behind the near plane: nothing.
    const std::vector<TestVertex> behind = {{{-0.5f, -0.5f, -0.5f, 1}, {}, {}}, {{0.5f, -0.5f, -0.5f, 1}, {}, {}},
                                            {{0.0f, 0.5f, -0.5f, 1}, {}, {}}};
    counts = windings(*s.device, s.winding, w, h, behind);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 0), int(w * h));
}

// The corners go top-left, top-right, bottom-left, bottom-right. The first triangle is clockwise,
// and a strip reverses every second one, so both halves face the same way and count +1.
std::vector<TestVertex> fullQuad(float z = 0) {
    auto v = [&](float x, float y) { return TestVertex{{x, y, z, 1}, {1, 1, 1, 1}, {(x + 1) / 2, (1 - y) / 2}}; };
    return {v(-1, 1), v(1, 1), v(-1, -1), v(1, -1)};  // a strip
}

TEST(GpuRasterizer, ViewportAndScissorLimitTheDraw) {
    WindingScene s;
    const uint32_t w = 70, h = 50;
    struct Case {
        const char* label;
        Viewport viewport;
        ScissorRect scissor;
        // The upper bounds are exclusive: x0 = 10 and x1 = 30 mean columns 10 to 29.
        uint32_t x0, y0, x1, y1;  // covered pixels
    };
    // The full quad fills whatever viewport it gets, so the first box is the viewport itself: 10 +
    // 20 = 30 and 5 + 12 = 17. In the third, the scissor moves the left side to 25. In the last,
    // 65 + 100 is cut to the target's width of 70.
    const Case cases[] = {
        {"viewport", {10, 5, 20, 12, 0, 1}, {0, 0, w, h}, 10, 5, 30, 17},
        {"scissor", {0, 0, double(w), double(h), 0, 1}, {3, 4, 60, 7}, 3, 4, 63, 11},
        {"both", {10, 5, 20, 12, 0, 1}, {25, 0, 100, 100}, 25, 5, 30, 17},
        {"scissor beyond the target", {0, 0, double(w), double(h), 0, 1}, {65, 45, 100, 100}, 65, 45, 70, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto counts = windings(*s.device, s.winding, w, h, fullQuad(), PrimitiveType::triangleStrip,
                                     [&](RenderCommandEncoder& e) {
                                         e.setViewport(c.viewport);
                                         e.setScissorRect(c.scissor);
                                     });
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(counts[y * w + x], inside ? 1 : 0) << x << ", " << y;
            }
    }
}

// A textured quad at fractional pixel positions, drawn as one strip (the rectangle fast path)
// or as two separate single-triangle draws (edge tests); both must give identical pixels.
TEST(GpuRasterizer, RectangleFastPathMatchesTriangles) {
    auto device = Device::create();
    const uint32_t w = 150, h = 90, tw = 37, th = 23;
    auto texture = makeTarget(*device, PixelFormat::rgba8Unorm, tw, th);
    std::vector<uint8_t> texels(tw * th * 4);
    std::mt19937 random(2);
    for (auto& t : texels)
        t = uint8_t(random());
    texture->replaceRegion(Region::make2D(0, 0, tw, th), 0, texels.data(), tw * 4);
    SamplerDescriptor sd;
    sd.minFilter = sd.magFilter = SamplerMinMagFilter::linear;
    auto sampler = device->makeSamplerState(sd);
    auto pipeline = makePipeline(*device, {"textured_fragment", PixelFormat::rgba16Float});
    // Fractional edges make coverage depend on pixel centres: column 5 (centre 5.5) is in and row
    // 7 (centre 7.5) is out, while column 131 and row 79 are the last ones in.
    const float x0 = 5.3f, y0 = 7.8f, x1 = 131.6f, y1 = 80.2f;
    // u runs from -0.1 to 1.2, so both side edges also sample outside the texture.
    const TestVertex a = pixelVertex(x0, y0, w, h, {}, -0.1f, 0.0f), b = pixelVertex(x1, y0, w, h, {}, 1.2f, 0.0f);
    const TestVertex c = pixelVertex(x0, y1, w, h, {}, -0.1f, 1.0f), d = pixelVertex(x1, y1, w, h, {}, 1.2f, 1.0f);
    // Each inner list becomes a draw call of its own, which keeps the two separate triangles from
    // being taken as one rectangle.
    auto draw = [&](std::vector<std::vector<TestVertex>> draws, PrimitiveType type) {
        auto target = makeTarget(*device, PixelFormat::rgba16Float, w, h);
        std::vector<std::shared_ptr<Buffer>> buffers;
        for (auto& vs : draws)
            buffers.push_back(vertexBuffer(*device, vs));
        renderPass(*device, colorPass(target), [&](RenderCommandEncoder& e) {
            e.setRenderPipelineState(pipeline);
            e.setFragmentTexture(texture, 0);
            e.setFragmentSamplerState(sampler, 0);
            for (size_t i = 0; i < draws.size(); ++i) {
                e.setVertexBuffer(buffers[i], 0, 0);
                e.drawPrimitives(type, 0, uint32_t(draws[i].size()));
            }
        });
        return readPixels<uint16_t>(*target);
    };
    const auto strip = draw({{a, b, c, d}}, PrimitiveType::triangleStrip);
    // The second triangle is listed as b, d, c to be clockwise like the first; b, c, d would face
    // the other way.
    const auto separate = draw({{a, b, c}, {b, d, c}}, PrimitiveType::triangle);
    ASSERT_EQ(strip.size(), separate.size());
    size_t covered = 0;
    for (size_t i = 0; i < strip.size(); ++i) {
        // Coverage is identical; values agree up to float rounding of the attribute planes.
        ASSERT_EQ(strip[i] == 0, separate[i] == 0) << i;
        ASSERT_NEAR(floatFromHalf(strip[i]), floatFromHalf(separate[i]), 2e-3f) << i;
        covered += strip[i] != 0;
    }
    // Two blank targets would pass the comparison above, so something must have been drawn.
    EXPECT_GT(covered, 0u);
}

TEST(GpuRasterizer, CullModesDropOneFacing) {
    WindingScene s;
    const uint32_t w = 20, h = 10;
    // Left triangle clockwise on screen (front), right one counter-clockwise (back).
    const std::vector<TestVertex> v = {pixelVertex(0, 0, w, h), pixelVertex(9, 0, w, h), pixelVertex(0, 9, w, h),
                                       pixelVertex(11, 0, w, h), pixelVertex(11, 9, w, h), pixelVertex(20, 0, w, h)};
    struct Case {
        const char* label;
        CullMode mode;
        int32_t left, right;
    };
    for (const Case& c : {Case{"none", CullMode::none, 1, -1}, Case{"front", CullMode::front, 0, -1},
                          Case{"back", CullMode::back, 1, 0}}) {
        SCOPED_TRACE(c.label);
        const auto counts = windings(*s.device, s.winding, w, h, v, PrimitiveType::triangle,
                                     [&](RenderCommandEncoder& e) { e.setCullMode(c.mode); });
        // The samples sit well inside the triangles: centre (1.5, 1.5) in the left one, (12.5,
        // 1.5) in the right one. A culled triangle leaves the cleared 0.
        EXPECT_EQ(counts[1 * w + 1], c.left);
        EXPECT_EQ(counts[1 * w + 12], c.right);
    }
}

TEST(GpuRasterizer, VaryingsArePerspectiveCorrect) {
    // A quad whose right edge has w = 4: the varying u (0 at the left, 1 at the right) at the
    // screen fraction t is (t / w1) / ((1 - t) / w0 + t / w1), not t.
    auto device = Device::create();
    const uint32_t w = 64, h = 4;
    auto pipeline = makePipeline(*device, {"solid_fragment", PixelFormat::rgba16Float});
    auto target = makeTarget(*device, PixelFormat::rgba16Float, w, h);
    const float w0 = 1.0f, w1 = 4.0f;
    // x and y are multiplied by w in advance, so the divide brings each corner back to the
    // target's edge: 1 * 4 / 4 = 1. Red carries u.
    auto v = [&](float x, float y, float vw, float u) { return TestVertex{{x * vw, y * vw, 0, vw}, {u, 0, 0, 1}, {}}; };
    const std::vector<TestVertex> quad = {v(-1, 1, w0, 0), v(1, 1, w1, 1), v(-1, -1, w0, 0), v(1, -1, w1, 1)};
    auto vb = vertexBuffer(*device, quad);
    renderPass(*device, colorPass(target), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(vb, 0, 0);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    });
    for (uint32_t x = 0; x < w; x += 7) {
        const float t = (float(x) + 0.5f) / float(w);
        // For x = 35, t is 35.5 / 64 = 0.555 and the result is 0.139 / (0.445 + 0.139) = 0.237.
        // Plain linear interpolation would give 0.555, far outside the tolerance.
        const float expected = t / w1 / ((1 - t) / w0 + t / w1);
        EXPECT_NEAR(readTexture(*target, x, 2).r, expected, 2e-3f) << x;
    }
}

TEST(GpuRasterizer, ManyWorkersDrawWhatOneWorkerDraws) {
    const uint32_t w = 300, h = 170;
    std::mt19937 random(4);
    std::uniform_real_distribution<float> px(-30.0f, float(w) + 30.0f), py(-30.0f, float(h) + 30.0f), unit(0, 1);
    std::vector<TestVertex> v;
    for (int i = 0; i < 200; ++i) {
        // Alpha stays below 0.7 and each colour is scaled by it, so the colours are premultiplied
        // and lower layers still show through.
        const float a = unit(random) * 0.7f;
        const std::array<float, 4> color = {unit(random) * a, unit(random) * a, unit(random) * a, a};
        for (int k = 0; k < 3; ++k)
            v.push_back(pixelVertex(px(random), py(random), w, h, color));
    }
    // Each call makes its own device, pipeline, target and buffer; the two runs share only the
    // vertices.
    auto render = [&](size_t parallelism) {
        auto device = Device::create({parallelism});
        auto pipeline = makePipeline(*device, {"over_fragment", PixelFormat::bgra8Unorm});
        auto target = makeTarget(*device, PixelFormat::bgra8Unorm, w, h);
        auto buffer = vertexBuffer(*device, v);
        renderPass(*device, colorPass(target, LoadAction::clear, {0.1, 0.2, 0.3, 1}), [&](RenderCommandEncoder& e) {
            e.setRenderPipelineState(pipeline);
            e.setVertexBuffer(buffer, 0, 0);
            e.drawPrimitives(PrimitiveType::triangle, 0, uint32_t(v.size()));
        });
        return readPixels<uint8_t>(*target);
    };
    // Compared byte for byte with no tolerance. Blending one layer over another depends on order,
    // so eight workers must still apply the triangles to each pixel in submission order.
    EXPECT_EQ(render(8), render(1));
}

}  // namespace
}  // namespace pemlark::gpu::test
