// Path layers per frame.
// - pathLayerUpdate/N: PathLayer.update of a closed N-point path with handles, a corner radius on
//   every other corner and a trim of 0.1 to 0.9, at a frame inside the range of its shape
//   keyframes (the vector shape rebuilt, rounded and trimmed, under a new GPU cache handle) and at
//   a frame after it (the geometry cache gives the shape back), beside Cairo building the same
//   rounded, trimmed path and taking its fill extents; in turn in each round, times per call.
// - applySkinning/1000: PathLayer.applySkinning of a closed 1,000-point path by eight bones in
//   smooth mode (one frame's deformation), beside skinning its anchors alone with skinPoint.
#include "Rounds.hpp"

#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "tests/testkit/PathLayerTestSupport.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace pemlark;

// Calls timed together in a round, enough to be well above the clock's resolution.
int pathLayerCallsPerRound(int points) { return std::max(4, 20000 / points); }

// A star-like closed subpath of n points around the origin, every point with handles along the
// circle, a radius on every other corner.
Path benchPath(int n) {
    Path path;
    Path::Subpath subpath;
    subpath.closed = true;
    for (int k = 0; k < n; ++k) {
        const float angle = 2 * std::numbers::pi_v<float> * float(k) / float(n);
        const float r = k % 2 ? 300.0f : 400.0f;
        const Float2 p{r * std::cos(angle), r * std::sin(angle)};
        const Float2 tangent = Float2{-std::sin(angle), std::cos(angle)} * (r * 0.5f / float(n));
        // Points with radii get no handles: only handle-free corners are rounded.
        if (k % 2) subpath.controlPoints.push_back({p, {}, {}});
        else subpath.controlPoints.push_back({p, tangent * -1.0f, tangent});
        if (k % 2) path.cornerRadius[{0, k}] = 4;
    }
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// The path layer with that path, filled, stroked and trimmed; its first point moves between
// frames 0 and 100.
struct BenchPathScene : test::PathLayerScene {
    explicit BenchPathScene(int points) {
        layer->path = benchPath(points);
        layer->fill = Fill::color(RGBAColor{1, 0, 0, 1});
        layer->strokeColor = Fill::color(RGBAColor{0, 0, 1, 1});
        layer->strokeWidth = 3;
        layer->startTrim = 0.1f;
        layer->endTrim = 0.9f;
        const PathControlPoint first = layer->path.subpaths[0].controlPoints[0];
        PathControlPoint moved = first;
        moved.position += Float2{50, 0};
        key(KeyframeChannel::indexChannel2("cp", 0, 0),
            KeyframeChannelData{{0, 100},
                                {EasingCurve::linear(), EasingCurve::linear()},
                                KeyframeValues{std::vector<PathControlPoint>{first, moved}}});
    }
    // The update alone, without copying the render data out.
    void evaluate(int64_t localFrame) {
        LayerUpdateContext context(localFrame + 1, std::nullopt, {}, 0, set, {}, std::nullopt, false, GUID("project"),
                                   clip);
        context.services = &services;
        layer->update(context);
    }
    VectorPath vectorPath() { return renderData().vectorShape->path; }
};

void buildCairoPath(cairo_t* cr, const VectorPath& path) {
    cairo_new_path(cr);
    for (const VectorPathCommand& command : path.commands) {
        const auto& v = command.value;
        if (const auto* m = std::get_if<VectorPathCommand::MoveTo>(&v)) {
            cairo_move_to(cr, m->point.x, m->point.y);
        } else if (const auto* l = std::get_if<VectorPathCommand::LineTo>(&v)) {
            cairo_line_to(cr, l->point.x, l->point.y);
        } else if (const auto* c = std::get_if<VectorPathCommand::CurveTo>(&v)) {
            cairo_curve_to(cr, c->c1.x, c->c1.y, c->c2.x, c->c2.y, c->point.x, c->point.y);
        } else if (const auto* a = std::get_if<VectorPathCommand::CircleArc>(&v)) {
            if (a->negativeDirection) cairo_arc_negative(cr, a->center.x, a->center.y, a->radius, a->startAngle, a->endAngle);
            else cairo_arc(cr, a->center.x, a->center.y, a->radius, a->startAngle, a->endAngle);
        } else if (std::holds_alternative<VectorPathCommand::ClosePath>(v)) {
            cairo_close_path(cr);
        }
    }
}

void pathLayerUpdate(benchmark::State& state) {
    const int points = int(state.range(0));
    BenchPathScene scene(points);
    scene.evaluate(50);
    const VectorPath commands = scene.vectorPath();
    scene.evaluate(200);  // stores the shape after the keyframes
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    const int calls = pathLayerCallsPerRound(points);
    bench::Rounds rounds(2);
    std::vector<double> hits;
    double extent = 0;
    for (auto _ : state) {
        rounds.work.push_back(bench::secondsOnce([&] {
            for (int i = 0; i < calls; ++i) scene.evaluate(50);
        }) / calls);
        hits.push_back(bench::secondsOnce([&] {
            for (int i = 0; i < calls; ++i) scene.evaluate(200);
        }) / calls);
        rounds.peers[0].push_back(hits.back());
        rounds.peers[1].push_back(bench::secondsOnce([&] {
            for (int i = 0; i < calls; ++i) {
                double x0, y0, x1, y1;
                buildCairoPath(cr, commands);
                cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
                extent += x1 - x0;
            }
        }) / calls);
    }
    benchmark::DoNotOptimize(extent);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["rebuild_us"] = rounds.workSeconds() * 1e6;
    state.counters["cache_hit_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["cairo_path_extents_us"] = rounds.peerSeconds(1) * 1e6;
    state.counters["rebuild_vs_cache_hit"] = rounds.ratio(0);
    state.counters["rebuild_vs_cairo"] = rounds.ratio(1);
    std::vector<double> hitVsCairo;
    for (size_t i = 0; i < hits.size(); ++i) hitVsCairo.push_back(hits[i] / rounds.peers[1][i]);
    state.counters["cache_hit_vs_cairo"] = bench::median(hitVsCairo);
}
BENCHMARK(pathLayerUpdate)->Arg(10)->Arg(100)->Arg(1000);

void applySkinning(benchmark::State& state) {
    const int points = int(state.range(0));
    const Path path = benchPath(points);
    SkinningData rig;
    for (int b = 0; b < 8; ++b) {
        Bone bone;
        const float angle = 2 * std::numbers::pi_v<float> * float(b) / 8;
        bone.bindPose = {{100 * std::cos(angle), 100 * std::sin(angle)}, angle, 250};
        rig.bindPose.push_back(bone);
        const float turn = 0.05f * float(b + 1);
        rig.skinningMatrices.push_back(AffineTransform{std::cos(turn), -std::sin(turn), std::sin(turn), std::cos(turn),
                                                       float(b), 0});
    }
    rig.longestBindPoseBoneScale = 250;
    rig.inOutControlSkinningMode = InOutPathControlSkinningMode::smooth;
    const AffineTransform localToWorld{1, 0, 0, 1, 20, 10};
    const AffineTransform worldToLocal = localToWorld.inverted();
    bench::Rounds rounds(1);
    Path skinned;
    Fill fill = Fill::color(RGBAColor{1, 0, 0, 1});
    Fill stroke = fill;
    for (auto _ : state) {
        rounds.work.push_back(bench::secondsOnce([&] {
            skinned = path;
            PathLayer::applySkinning(skinned, fill, stroke, rig, std::nullopt, localToWorld, worldToLocal);
        }));
        rounds.peers[0].push_back(bench::secondsOnce([&] {
            skinned = path;
            for (PathControlPoint& p : skinned.subpaths[0].controlPoints)
                if (const std::optional<Float2> s = rig.skinPoint(localToWorld * p.position, std::nullopt))
                    p.position = worldToLocal * *s;
        }));
        benchmark::DoNotOptimize(skinned);
    }
    state.counters["apply_skinning_us"] = rounds.workSeconds() * 1e6;
    state.counters["anchors_only_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["apply_skinning_vs_anchors_only"] = rounds.ratio(0);
    state.counters["share_of_60hz_frame"] = rounds.workSeconds() * 60;
}
BENCHMARK(applySkinning)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
