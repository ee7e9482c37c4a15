/*
 * Places an input texture in an offscreen target and prepares the meshes and grids that bend it. A
 * flat draw gets its sizes and matrix from the first helpers, becomes a node in
 * deformationComposite, and is wrapped in its own segment by pushDeformationPass, which records
 * three queue entries in a fixed order. The mesh functions work on MeshData alone, with building
 * and lookup sharing the rule that three consecutive indices form a triangle. Nothing is
 * remembered between calls.
 */
#include "engine/effects/DeformationPasses.hpp"

#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

int64_t atLeastOne(float v) {
    // The negated test also catches NaN. Both limits are tested before the cast because converting
    // an out-of-range float to an integer is undefined: 7.9 gives 7, 0.3 gives 1.
    if (!(v >= 1)) return 1;
    if (v >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int64_t(v);
}

std::shared_ptr<const Geometry<CompositeVertex>> sharedUnitQuad() {
    // The empty owner gives a pointer that counts no references and never deletes the quad, so the
    // quad must outlive every node using it.
    return {std::shared_ptr<void>(), &GeometryLib::quad()};
}

}  // namespace

Int2 deformationInputSize(Float2 logicalInputSize) {
    return {atLeastOne(logicalInputSize.x), atLeastOne(logicalInputSize.y)};
}

Int2 deformationOutputSize(const Rect& bounds) {
    return {int64_t(std::ceil(bounds.size.x)), int64_t(std::ceil(bounds.size.y))};
}

AffineTransform deformationPassMatrix(Int2 inputSize, const Rect& bounds, Int2 outputSize) {
    const float w = float(inputSize.x), h = float(inputSize.y);
    const float W = float(outputSize.x), H = float(outputSize.y);
    // For a 100 wide input, bounds starting at x = -10 and W = 120, the left edge maps to 20/120 -
    // 1 = -0.833, which is pixel 10 of the target. The y scale is negative because clip space
    // points up. Both output sides must be non-zero.
    return {2 * w / W, 0, 0, -2 * h / H, -2 * bounds.origin.x / W - 1, 2 * bounds.origin.y / H + 1};
}

CompositeNode deformationComposite(const std::shared_ptr<SizedFutureTextureHandle>& input, const AffineTransform& mvp) {
    CompositeNode node(sharedUnitQuad(), mvp, AnyTextureHandle(input));
    node.blendMode = BlendMode::normal;
    node.opacity = 1;
    return node;
}

std::shared_ptr<SizedFutureTextureHandle> pushDeformationPass(RenderQueue& queue, CompositeNode node, Int2 size,
                                                              TexturePixelFormat pixelFormat) {
    auto output = std::make_shared<SizedFutureTextureHandle>(size, pixelFormat);
    auto target = std::make_shared<FutureRenderTarget>(output, gpu::LoadAction::clear);
    BeginDisplaySegmentNode begin(target, size, pixelFormat, output);
    begin.futureTargetNeedsInitialization = true;
    queue.push(std::move(begin));
    queue.push(std::move(node));
    queue.push(EndDisplaySegmentNode());
    return output;
}

void buildMeshData(MeshData& into, std::span<const Float2> points, std::span<const uint16_t> indices) {
    into.vertices.clear();
    into.indices.clear();
    for (const Float2 p : points) into.vertices.push_back({{p.x, p.y}, {p.x, p.y}});
    const size_t count = points.size();
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        // One missing point drops the whole triple, keeping the index count a multiple of three.
        // With 4 points, 0 1 2 stays and 2 3 4 goes.
        if (indices[t] >= count || indices[t + 1] >= count || indices[t + 2] >= count) continue;
        into.indices.insert(into.indices.end(), indices.begin() + std::ptrdiff_t(t), indices.begin() + std::ptrdiff_t(t + 3));
    }
    updateMeshContentBounds(into);
}

void updateMeshContentBounds(MeshData& mesh) {
    if (mesh.vertices.empty()) {
        mesh.contentBounds = Rect{};
        return;
    }
    // Starting from a real vertex keeps the origin out of the box: (5, 5) and (8, 9) give origin
    // (5, 5) and size (3, 4).
    Float2 lo{mesh.vertices[0].position[0], mesh.vertices[0].position[1]}, hi = lo;
    for (const CompositeVertex& v : mesh.vertices) {
        lo = {std::min(lo.x, v.position[0]), std::min(lo.y, v.position[1])};
        hi = {std::max(hi.x, v.position[0]), std::max(hi.y, v.position[1])};
    }
    mesh.contentBounds = Rect(lo, hi - lo);
}

std::optional<Float2> meshSourcePoint(const MeshData& mesh, Float2 point, const Rect& source) {
    const auto position = [&](uint16_t i) { return Float2{mesh.vertices[i].position[0], mesh.vertices[i].position[1]}; };
    const auto uv = [&](uint16_t i) { return Float2{mesh.vertices[i].uv[0], mesh.vertices[i].uv[1]}; };
    // Later triangles cover earlier ones, so the search runs backwards and the first hit is the
    // topmost.
    for (size_t t = mesh.indices.size() / 3; t-- > 0;) {
        const uint16_t i = mesh.indices[3 * t], j = mesh.indices[3 * t + 1], k = mesh.indices[3 * t + 2];
        if (i >= mesh.vertices.size() || j >= mesh.vertices.size() || k >= mesh.vertices.size()) continue;
        const Float2 a = position(i), b = position(j), c = position(k);
        const float area = cross(b - a, c - a);
        if (area == 0) continue;  // a triangle without area draws nothing
        // Barycentric weights; all of one sign (or 0) inside, edges included.
        const float wb = cross(point - a, c - a) / area, wc = cross(b - a, point - a) / area, wa = 1 - wb - wc;
        // Dividing by the signed area makes the test independent of winding. For (0, 0), (4, 0),
        // (0, 4) and the point (1, 1), the weights are 0.5, 0.25 and 0.25.
        if (wa < 0 || wb < 0 || wc < 0) continue;
        const Float2 s = uv(i) * wa + uv(j) * wb + uv(k) * wc;
        // A hit whose source falls outside does not end the search; a triangle beneath may still
        // supply the point.
        if (source.contains(s)) return s;
    }
    return std::nullopt;
}

AffineTransform meshPassMatrix(Float2 s, Float2 o, Int2 outputSize) {
    const float W = float(outputSize.x), H = float(outputSize.y);
    return {2 * s.x / W, 0, 0, -2 * s.y / H, -2 * s.x * o.x / W - 1, 2 * s.y * o.y / H + 1};
}

AffineTransform meshUVRemapping(const Rect& area) {
    // For an origin of 10 and a width of 50, u = 35 becomes 0.7 - 0.2 = 0.5.
    const float fx = area.size.x == 0 ? 1 : 1 / area.size.x;
    const float fy = area.size.y == 0 ? 1 : 1 / area.size.y;
    return {fx, 0, 0, fy, -area.origin.x * fx, -area.origin.y * fy};
}

void skinWarpGrid(WarpTransformOffsets& grid, const Rect& bounds,
                  const std::function<std::optional<Float2>(Float2)>& skin) {
    // The rest position divides by width - 1 and height - 1, so a single row or column cannot be
    // placed.
    if (grid.width < 2 || grid.height < 2) return;
    const size_t count = std::min(grid.offsets.size(), size_t(grid.width * grid.height));
    for (int64_t j = 0; j < grid.height; ++j)
        for (int64_t i = 0; i < grid.width; ++i) {
            const size_t k = size_t(i + j * grid.width);
            // k only grows, so once the offsets run out no later point has one either.
            if (k >= count) return;
            const Float2 rest{float(i) / float(grid.width - 1), float(j) / float(grid.height - 1)};
            const Float2 p = bounds.origin + bounds.size * (rest + grid.offsets[k]);
            const std::optional<Float2> moved = skin(p);
            if (!moved) continue;
            // The move is taken from the already offset position, so it adds to the earlier
            // offset: 10 units in bounds 200 wide add 0.05. Both extents must be non-zero.
            grid.offsets[k] += (*moved - p) / bounds.size;
        }
}

}  // namespace pemlark
