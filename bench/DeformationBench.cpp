// Bone rigs and deformations. One frame's pose of a rig of 10 and of 100 bones with 5 IK chains
// (µs), beside the same rig posed forward only (its chains without targets); skinPoint over
// 100,000 points with 50 bones, beside the same weighting written with GLM in a plain loop; and
// 2048² composites on the software GPU through a perspective, a warp and a 1,000-triangle mesh,
// beside pixman's bilinear projective composite (perspective) and pixman's triangles, each
// through its own affine map, over the same 1,000 triangles (warp and mesh). Each round times the
// work and its peer one after another, so that both see the same load; ratios (x_…: our time
// over the peer's) are medians of the rounds' ratios.
#include "bench/Rendering.hpp"
#include "bench/Rounds.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/effects/BoneRig.hpp"
#include "engine/effects/DeformationPasses.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace pemlark;

namespace {

using bench::Rounds;
using bench::secondsOnce;

// ---- rig evaluation ------------------------------------------------------------------------

// n bones in 5 arms of n / 5 bones off a root at the origin, each bone at its parent's tip and
// turned a little; with `ik`, each arm's last bone reaches for a free target bone placed within
// reach.
std::vector<Bone> benchRig(int64_t n, bool ik) {
    // The fixed seed makes each call draw the same turns and lengths, so the rigs built with and
    // without `ik` differ in nothing but the chains' target indices.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> turn(-0.4f, 0.4f), length(10, 30);
    std::vector<Bone> bones;
    // Five bones are kept back for the targets, one per arm. With n = 10 an arm has (10 - 5) / 5 =
    // 1 bone, and with n = 100 it has 19, so 95 arm bones and 5 targets make 100. The floor of 1
    // means that an n below 10 still gives 10 bones.
    const int64_t perArm = std::max<int64_t>(1, (n - 5) / 5);
    for (int64_t arm = 0; arm < 5; ++arm) {
        for (int64_t k = 0; k < perArm; ++k) {
            Bone b;
            // The size is read before the push, so size - 1 is the bone added just before, the
            // previous one of the same arm. An arm's first bone gets -1 and starts a chain of its
            // own.
            b.parentIndex = k == 0 ? -1 : int64_t(bones.size()) - 1;
            b.bindPose = {k == 0 ? Float2{0, 0} : Float2{1, 0}, k == 0 ? float(arm) * 1.2f : turn(random), length(random)};
            bones.push_back(b);
        }
    }
    // The targets come after all arm bones, so that the arms stay contiguous and the index
    // arithmetic below holds.
    for (int64_t arm = 0; arm < 5; ++arm) {
        Bone target;
        const float angle = float(arm) * 1.2f + 0.3f;
        // 12 units per bone, set against lengths drawn from 10 to 30 (20 on average), so the chain
        // usually has to bend to meet its target.
        const float reach = 12.0f * float(perArm);
        target.bindPose = {{reach * std::cos(angle), reach * std::sin(angle)}, 0, 1};
        // Arm a's last bone sits at (a + 1) · perArm - 1: with 19 bones per arm that is 18 for the
        // first arm and 94 for the last. The target's index is the size before its push, 95 to 99
        // there. The target is pushed without `ik` too, which keeps both rigs the same size and
        // lets one list of local poses fit both.
        if (ik) bones[size_t((arm + 1) * perArm - 1)].constraints.ikTargetBoneIndex = int64_t(bones.size());
        bones.push_back(target);
    }
    while (int64_t(bones.size()) < n) {  // fill up to n with free bones
        Bone extra;
        extra.bindPose = {{float(bones.size()), 0}, 0, 5};
        bones.push_back(extra);
    }
    return bones;
}

// One pose per bone, in the rig's order, each turned 0.05 rad from its bind pose so that the
// evaluation has a real change to work out.
std::vector<BonePose> localPoses(const std::vector<Bone>& bones) {
    std::vector<BonePose> out;
    for (const Bone& b : bones) out.push_back({b.bindPose.position, b.bindPose.rotation + 0.05f, b.bindPose.scale});
    return out;
}

void rigEvaluation(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::vector<Bone> withIK = benchRig(n, true), forward = benchRig(n, false);
    const std::vector<BonePose> local = localPoses(withIK);
    BoneRigPose a, b;
    // A single pose is short beside the clock's overhead, so each timing covers 200 of them and is
    // divided back to the time of one.
    constexpr int FRAMES = 200;
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            for (int f = 0; f < FRAMES; ++f) poseBoneRig(withIK, local, 0.1f, a);
            benchmark::DoNotOptimize(a.skinningMatrices.data());
        }) / FRAMES);
        rounds.peers[0].push_back(secondsOnce([&] {
            for (int f = 0; f < FRAMES; ++f) poseBoneRig(forward, local, 0.1f, b);
            benchmark::DoNotOptimize(b.skinningMatrices.data());
        }) / FRAMES);
        // The benchmark runs on manual time, so only our work counts as the iteration's time and
        // the peer's share stays out of it.
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["us"] = rounds.workSeconds() * 1e6;
    state.counters["forward_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["x_forward_time"] = rounds.ratio(0);
}
BENCHMARK(rigEvaluation)->ArgNames({"bones"})->Arg(10)->Arg(100)->Iterations(7)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- skinPoint -----------------------------------------------------------------------------

// The same weighting by GLM: distance to each bone's segment over the longest bone, falloff
// min(0.1 / d⁴, 1000), weight strength² · length / longest · falloff, the weighted mean of the
// bones' matrices applied to the point.
struct GlmRig {
    // Parallel arrays with one entry per bone. What does not depend on the point is worked out
    // once in the constructor, so that skin() does only the per-point part.
    std::vector<glm::vec2> start, axis;
    std::vector<float> factor;
    std::vector<glm::mat3> matrices;
    float longest = 0;

    // Needs the longest bone's length already final and above zero, since both the factors and the
    // distances are divided by it. The values are copied, so later changes to the skinning data do
    // not reach this rig.
    explicit GlmRig(const SkinningData& s) : longest(s.longestBindPoseBoneScale) {
        for (size_t i = 0; i < s.bindPose.size(); ++i) {
            const BonePose& p = s.bindPose[i].bindPose;
            start.emplace_back(p.position.x, p.position.y);
            axis.push_back(glm::vec2(std::cos(p.rotation), std::sin(p.rotation)) * p.scale);
            factor.push_back(s.bindPose[i].strength * s.bindPose[i].strength * p.scale / longest);
            const AffineTransform& m = s.skinningMatrices[i];
            // GLM takes its elements column by column, so each group of three here is a column:
            // (a, c, 0), (b, d, 0), (tx, ty, 1).
            matrices.emplace_back(m.a, m.c, 0, m.b, m.d, 0, m.tx, m.ty, 1);  // x' = a·x + b·y + tx
        }
    }
    [[nodiscard]] glm::vec2 skin(glm::vec2 p) const {
        glm::vec3 sum(0);
        float total = 0;
        for (size_t i = 0; i < start.size(); ++i) {
            // Projects the point on the bone and clamps to the segment: 0 is its start, 1 its tip.
            // The bone must have a length, or the division is 0 / 0.
            const float t = glm::clamp(glm::dot(p - start[i], axis[i]) / glm::dot(axis[i], axis[i]), 0.0f, 1.0f);
            const float d = glm::distance(p, start[i] + axis[i] * t) / longest;
            // The cap takes over below d = 0.1, where 0.1 / d⁴ reaches 1000, and it keeps the
            // weight finite for a point lying on the bone (d = 0). At d = 0.5 the falloff is 0.1 /
            // 0.0625 = 1.6, and at d = 1 it is 0.1.
            const float w = factor[i] * std::min(0.1f / (d * d * d * d), 1000.0f);
            total += w;
            sum += (matrices[i] * glm::vec3(p, 1)) * w;
        }
        // Each matrix has (0, 0, 1) as its last row, so the sum's third component is just the
        // total weight and can be dropped before dividing.
        return glm::vec2(sum) / total;
    }
};

void skinPoints(benchmark::State& state) {
    // One seeded generator feeds the bones first and the points after them, so every run measures
    // the same data; another draw in between would change all that follow.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> place(-500, 500), turn(-3, 3), length(20, 120), move(-0.2f, 0.2f);
    SkinningData s;
    for (int i = 0; i < 50; ++i) {
        Bone b;
        b.bindPose = {{place(random), place(random)}, turn(random), length(random)};
        s.bindPose.push_back(b);
        // The longest length must cover all bones before GlmRig is built below, because it goes
        // into every factor.
        s.longestBindPoseBoneScale = std::max(s.longestBindPoseBoneScale, b.bindPose.scale);
        const float r = move(random);
        s.skinningMatrices.push_back(AffineTransform{std::cos(r), std::sin(r), -std::sin(r), std::cos(r),
                                                     place(random) / 20, place(random) / 20});
    }
    s.updateBoneAxes();  // as the rig's evaluation leaves it
    const GlmRig glmRig(s);
    std::vector<Float2> points(100000);
    for (Float2& p : points) p = {place(random), place(random)};
    std::vector<Float2> ours(points.size());
    std::vector<glm::vec2> theirs(points.size());
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            // A point for which skinPoint returns no value keeps its place.
            for (size_t i = 0; i < points.size(); ++i) ours[i] = s.skinPoint(points[i], std::nullopt).value_or(points[i]);
            benchmark::DoNotOptimize(ours.data());
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            for (size_t i = 0; i < points.size(); ++i) theirs[i] = glmRig.skin({points[i].x, points[i].y});
            benchmark::DoNotOptimize(theirs.data());
        }));
        state.SetIterationTime(rounds.work.back());
    }
    // Outside the timed rounds, the two results of the last round are compared point by point. The
    // largest distance shows whether both sides still compute the same weighting, without which
    // the time ratio would mean little.
    double most = 0;
    for (size_t i = 0; i < points.size(); ++i)
        most = std::max<double>(most, std::hypot(ours[i].x - theirs[i].x, ours[i].y - theirs[i].y));
    bench::countMilliseconds(state, rounds, "ms", "glm_ms", "x_glm_time");
    state.counters["largest_difference"] = most;
}
BENCHMARK(skinPoints)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- deformation composites ----------------------------------------------------------------

constexpr int SIDE = 2048;

// The source picture is held twice: as a texture for our renderer and as plain pixels, which
// pixman reads in place.
struct Setup : bench::Rendering {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(SIDE) * SIDE);
    std::shared_ptr<Texture> source, target;

    Setup() {
        // Opaque pixels with red following x, green following y and blue constant, both wrapping
        // at 256. Pixel (300, 5) has 300 & 0xFF = 44, which gives 0xFF2C0540. On a little-endian
        // machine the bytes lie as B, G, R, A, which suits both bgra8 and pixman's a8r8g8b8.
        for (int y = 0; y < SIDE; ++y)
            for (int x = 0; x < SIDE; ++x) pixels[size_t(y * SIDE + x)] = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40u;
        source = getAndCaptureTexture(*manager, TextureDescriptor::create({SIDE, SIDE}, TexturePixelFormat::bgra8));
        std::vector<std::byte> bytes(pixels.size() * 4);
        std::memcpy(bytes.data(), pixels.data(), bytes.size());
        Texture::write(bytes, *source, std::nullopt, 0);
        target = getAndCaptureTexture(*manager, TextureDescriptor::create({SIDE, SIDE}, TexturePixelFormat::bgra8));
    }
    // Built on the first call and then reused by all three kinds, so the textures are made once
    // and outside the timed rounds.
    static Setup& shared() {
        static Setup* setup = new Setup;  // textures stay captured for the program's life
        return *setup;
    }
    void render(const CompositeNode& node) {
        RenderQueue queue;
        queue.push(node);
        renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear), RenderMode::export_, false);
        // Without this wait the timing could end before the composite itself has finished.
        renderer->waitForLastCommandBuffer();
    }
};

// The quad belongs to the geometry library, so the shared pointer gets a deleter that does
// nothing.
const std::shared_ptr<const Geometry<CompositeVertex>>& unitQuad() {
    static const std::shared_ptr<const Geometry<CompositeVertex>> quad(&GeometryLib::quad(),
                                                                        [](const Geometry<CompositeVertex>*) {});
    return quad;
}
// Takes the unit square to clip space with y flipped: (0, 0) goes to (-1, 1) and (1, 1) to (1,
// -1).
constexpr AffineTransform UNIT_TO_TARGET{2, 0, 0, -2, -1, 1};

// Both the node and pixman's homography take their corners from here, so the two sides draw the
// same quad.
PerspectiveTransformOffsets benchCorners() { return {{0.05f, 0.02f}, {-0.1f, 0.05f}, {0.02f, -0.04f}, {-0.05f, -0.1f}}; }

// Used by the node and by warpedLattice(), so a change here moves both sides together.
WarpTransformOffsets benchGrid() {
    WarpTransformOffsets w = WarpTransformOffsets::identityGrid(4, 4);
    w.offsets[5] = {0.05f, 0.03f};
    w.offsets[10] = {-0.04f, 0.02f};
    w.offsets[3] = {-0.05f, 0.05f};
    return w;
}

// A 25 × 20 lattice of 1,000 triangles over the layer; `place` gives each lattice point (in
// unit space) its drawn place in unit space.
template <class Place>
MeshData lattice(Place&& place) {
    // 26 × 21 = 546 vertices and 500 cells of two triangles each; the indices are 16-bit, so a
    // finer lattice must stay within 65,536 vertices.
    constexpr int COLUMNS = 25, ROWS = 20;
    MeshData mesh;
    for (int j = 0; j <= ROWS; ++j)
        for (int i = 0; i <= COLUMNS; ++i) {
            const Float2 uv{float(i) / COLUMNS, float(j) / ROWS};
            const Float2 at = place(uv) * float(SIDE);
            // Drawn place and texture place are both in pixels of the 2048 layer, not in unit
            // space.
            mesh.vertices.push_back({{at.x, at.y}, {uv.x * float(SIDE), uv.y * float(SIDE)}});
        }
    for (int j = 0; j < ROWS; ++j)
        for (int i = 0; i < COLUMNS; ++i) {
            // Vertices lie row by row, 26 to a row, so the one below k is k + 26. Cell (1, 1) has
            // k = 27 and down = 53, giving the triangles 27, 28, 53 and 28, 54, 53, which share
            // the edge 28–53.
            const auto k = uint16_t(i + (COLUMNS + 1) * j), down = uint16_t(k + COLUMNS + 1);
            mesh.indices.insert(mesh.indices.end(), {k, uint16_t(k + 1), down, uint16_t(k + 1), uint16_t(down + 1), down});
        }
    updateMeshContentBounds(mesh);
    return mesh;
}

MeshData benchMesh() {
    return lattice([](Float2 uv) {
        // The factor 4 · uv · (1 - uv) is 0 at the sides and 1 in the middle, so the waves shift
        // the inside by at most 0.02 · 2048 ≈ 41 pixels per axis while the layer's outline stays
        // put.
        return uv + Float2{0.02f * std::sin(uv.y * 6.0f), 0.02f * std::cos(uv.x * 5.0f)} * (uv * (Float2{1, 1} - uv) * 4.0f);
    });
}
// Samples the warp at the lattice points only; between them the triangles are flat, so pixman's
// picture approximates the warp.
MeshData warpedLattice() {
    const WarpTransformOffsets w = benchGrid();
    return lattice([&](Float2 uv) {
        const Float3 p = w.warp(uv);
        return Float2{p.x, p.y};
    });
}

// Goes from doubles to pixman's 16.16 fixed point, the form an image's transform takes. Composing
// and inverting matrices in doubles first keeps the rounding to this last step.
pixman_transform_t toPixman(const pixman_f_transform_t& f) {
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    return t;
}

struct Corner {
    Float2 position, uv;
    explicit Corner(const CompositeVertex& v) : position{v.position[0], v.position[1]}, uv{v.uv[0], v.uv[1]} {}
};

// pixman drawing the mesh's triangles one by one, each through the affine map from its drawn
// corners to its texture corners.
void pixmanTriangles(pixman_image_t* src, pixman_image_t* dst, const MeshData& mesh) {
    // Testing t + 2 against the size avoids an unsigned underflow on an empty mesh and ignores an
    // incomplete last triple.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Corner a(mesh.vertices[mesh.indices[t]]), b(mesh.vertices[mesh.indices[t + 1]]),
            c(mesh.vertices[mesh.indices[t + 2]]);
        // Drawn to texture: the inverse of the map taking (uv) to (position).
        pixman_f_transform_t forward{}, inverse;
        const Float2 du1 = b.uv - a.uv, du2 = c.uv - a.uv, dp1 = b.position - a.position, dp2 = c.position - a.position;
        // Twice the signed area of the triangle in the texture, which must not be zero. A lattice
        // cell is 81.92 × 102.4 pixels, so det is about 8388.6 for both of its triangles.
        const double det = double(du1.x) * du2.y - double(du1.y) * du2.x;
        // M · du = dp for both edges: M = [dp1 dp2] · [du1 du2]⁻¹.
        const double i00 = du2.y / det, i01 = -du2.x / det, i10 = -du1.y / det, i11 = du1.x / det;
        forward.m[0][0] = dp1.x * i00 + dp2.x * i10;
        forward.m[0][1] = dp1.x * i01 + dp2.x * i11;
        forward.m[1][0] = dp1.y * i00 + dp2.y * i10;
        forward.m[1][1] = dp1.y * i01 + dp2.y * i11;
        // The translation is what remains once the linear part is applied to corner a, so that
        // a.uv lands exactly on a.position.
        forward.m[0][2] = a.position.x - (forward.m[0][0] * a.uv.x + forward.m[0][1] * a.uv.y);
        forward.m[1][2] = a.position.y - (forward.m[1][0] * a.uv.x + forward.m[1][1] * a.uv.y);
        forward.m[2][2] = 1;
        // The inversion fails when the drawn triangle has no area; there is nothing to draw then.
        if (!pixman_f_transform_invert(&inverse, &forward)) continue;
        const pixman_transform_t transform = toPixman(inverse);
        // The transform belongs to the source image and differs for each triangle, which is why
        // they cannot go to pixman in a single call.
        pixman_image_set_transform(src, &transform);
        const pixman_triangle_t triangle{{pixman_double_to_fixed(a.position.x), pixman_double_to_fixed(a.position.y)},
                                         {pixman_double_to_fixed(b.position.x), pixman_double_to_fixed(b.position.y)},
                                         {pixman_double_to_fixed(c.position.x), pixman_double_to_fixed(c.position.y)}};
        pixman_composite_triangles(PIXMAN_OP_OVER, src, dst, PIXMAN_a8, 0, 0, 0, 0, 1, &triangle);
    }
}

// The values are the benchmark's arguments, so a new kind also needs the DenseRange at the
// registration widened.
enum class Kind : int64_t { perspective = 0, warp = 1, mesh = 2 };

void deformationComposite(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    Setup& s = Setup::shared();
    CompositeNode node(unitQuad(), UNIT_TO_TARGET, s.source->handle());
    const MeshData mesh = kind == Kind::warp ? warpedLattice() : benchMesh();
    switch (kind) {
        case Kind::perspective: node.distortOffsets = benchCorners(); break;
        case Kind::warp: node.warpOffsets = benchGrid(); break;
        case Kind::mesh:
            // The mesh's vertices are in layer pixels, so this kind replaces the unit quad's
            // matrix and texture mapping with ones made for the layer's size.
            node.mesh = std::make_shared<MeshData>(mesh);
            node.mvp = meshPassMatrix({1, 1}, {0, 0}, {SIDE, SIDE});
            node.uvRemapping = meshUVRemapping(Rect(0, 0, SIDE, SIDE));
            node.clampOutsideSamplesToZero = true;
            node.aaMode = AAMode::none;
            node.textureFiltering = TextureFilteringMode::linearMinNearestMag;
            break;
    }
    std::vector<uint32_t> destination(size_t(SIDE) * SIDE);
    // pixman wraps these buffers without copying them, so both must outlive the images; the last
    // argument is the row stride in bytes.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, s.pixels.data(), SIDE * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, destination.data(), SIDE * 4);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    if (kind == Kind::perspective) {
        // Destination pixels to source pixels: the inverse of the unit square to the quad, scaled.
        const Float3x3 h = benchCorners().homography();
        pixman_f_transform_t q, scaleUp, scaleDown, forward, inverse;
        // The homography is stored by columns and pixman's matrix by rows, so column c fills the
        // c-th entry of each row.
        for (int c = 0; c < 3; ++c) {
            q.m[0][c] = h.columns[c].x;
            q.m[1][c] = h.columns[c].y;
            q.m[2][c] = h.columns[c].z;
        }
        pixman_f_transform_init_scale(&scaleUp, SIDE, SIDE);
        pixman_f_transform_init_scale(&scaleDown, 1.0 / SIDE, 1.0 / SIDE);
        // Read from right to left, the product takes a source pixel to unit space, through the
        // homography, and back up to pixels.
        pixman_f_transform_multiply(&forward, &q, &scaleDown);
        pixman_f_transform_multiply(&forward, &scaleUp, &forward);
        // pixman asks for each destination pixel where to read in the source, hence the inverse.
        pixman_f_transform_invert(&inverse, &forward);
        const pixman_transform_t transform = toPixman(inverse);
        pixman_image_set_transform(src, &transform);
    }
    const auto peer = [&] {
        // The triangles are blended over what is there, so a leftover picture would show through;
        // our render clears its target in each pass as well.
        std::fill(destination.begin(), destination.end(), 0u);
        if (kind == Kind::perspective)
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
        else
            pixmanTriangles(src, dst, mesh);
        benchmark::DoNotOptimize(destination.data());
    };

    // One untimed render first, so that work done only on first use stays out of the rounds.
    s.render(node);
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { s.render(node); }));
        rounds.peers[0].push_back(secondsOnce(peer));
        state.SetIterationTime(rounds.work.back());
    }
    // The peer uses both images in every round, so they are released only after the loop.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    bench::countMilliseconds(state, rounds, "ms", "pixman_ms", "x_pixman_time");
}
BENCHMARK(deformationComposite)
    ->ArgNames({"kind"})
    ->DenseRange(0, 2)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
