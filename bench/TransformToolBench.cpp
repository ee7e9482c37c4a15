// The transform tool's work. The pixel commit's rasterisation of a 4096² layer (a move, a turn,
// a perspective and a warp, the last two in 17 anti-aliasing steps) beside pixman compositing the
// same pixels through its bilinear projective transform (a warp has no pixman peer; it is set
// beside the perspective's transform); and one gizmo event (a body drag step and a handle drag
// step, each with its refresh) with the allocations it makes counted, beside the same event's
// arithmetic alone (the transform's matrix and its inverse); and the sub-tool choice of one refresh
// on a 500-layer clip beside resolving its layer ids; and a drag event and the commit of 100
// layers moved together beside the same moves written as each layer's own transform edit, as
// moving them one by one writes them; and a drag event's deformation of 10,000 picked-up path
// points (perspective and temporary transform, and the same after a warp grid) beside GLM mapping
// the same points and handles through the same homography and matrix; and the pick-up of a
// freehand selection over 50 path layers of 200 points beside Clipper cutting the same outlines.
// Each round times the work and its
// peer one after another, so that both see the same load; ratios (x_…: our time over the peer's)
// are medians of the rounds' ratios.
#include "bench/CountedAllocations.hpp"
#include "bench/EditorBenchSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/TransformEdits.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/tools/transform/MultiLayerTransformSubTool.hpp"
#include "engine/tools/transform/PathEditTransformSubTool.hpp"
#include "engine/tools/transform/PathDeformation.hpp"
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformGizmoDelegate.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>
#include <glm/glm.hpp>
#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pemlark;

namespace {

using bench::Rounds;
using bench::secondsOnce;

constexpr int64_t SIDE = 4096;

enum class Kind : int64_t { move = 0, rotate = 1, perspective = 2, warp = 3 };

// An Editor of one painted 4096² pixel layer with the transform tool's pixel sub-tool on it.
struct TransformBench : bench::PixelLayerEditor {
    std::vector<uint32_t> pixels;

    TransformBench() : PixelLayerEditor(TexturePixelFormat::bgra8, {SIDE, SIDE}), pixels(size_t(SIDE * SIDE)) {
        for (int64_t y = 0; y < SIDE; ++y)
            for (int64_t x = 0; x < SIDE; ++x)
                pixels[size_t(y * SIDE + x)] = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40u;
        const auto t = getAndCaptureTexture(*engine->resourceManager(), TextureDescriptor::create({SIDE, SIDE}, TexturePixelFormat::bgra8));
        t->setReleasePolicy(ResourceReleasePolicy::cache);
        Texture::write(std::as_bytes(std::span(pixels)), *t, std::nullopt, 0);
        const TextureHandle handle = t->handle();
        engine->resourceManager()->release(handle);
        resources->addSharedOwner(SharedTexture{handle, IntRect{0, 0, SIDE, SIDE}}, std::nullopt, layers->layer->owner());
        sub().startEditing(*layers->layer);
    }
    [[nodiscard]] PixelLayerTransformSubTool& sub() const {
        return editor->toolOf<TransformTool>(ToolType::transform).pixelLayerTransformSubTool();
    }
};

PerspectiveTransformOffsets benchPerspective() {
    PerspectiveTransformOffsets p;
    p.p1 = {-0.1f, 0.05f};
    p.p3 = {-0.05f, -0.1f};
    return p;
}

void setUpKind(PixelLayerTransformSubTool& sub, Kind kind) {
    Transform t = Transform::identity;
    PerspectiveTransformOffsets perspective;
    WarpTransformOffsets warp = restWarpGrid();
    switch (kind) {
    case Kind::move: t.position = {37, -21}; break;
    case Kind::rotate:
        t.pivot = Float2{SIDE / 2.0f, SIDE / 2.0f};
        t.position = *t.pivot;
        t.rotation = 0.3f;
        break;
    case Kind::perspective: perspective = benchPerspective(); break;
    case Kind::warp:
        warp.offsets[5] = {0.05f, 0.03f};
        warp.offsets[10] = {-0.04f, 0.02f};
        break;
    }
    sub.applyTemporaryTransformState(GUID("bench"), t, perspective, warp);
}

// The 3 × 3 map pixman samples the source through, destination to source, in 16.16 fixed point.
pixman_transform_t pixmanTransformFor(Kind kind) {
    pixman_f_transform_t f;
    pixman_f_transform_init_identity(&f);
    if (kind == Kind::move) pixman_f_transform_translate(&f, nullptr, -37, 21);
    if (kind == Kind::rotate) {
        pixman_f_transform_translate(&f, nullptr, -SIDE / 2.0, -SIDE / 2.0);
        pixman_f_transform_rotate(&f, nullptr, std::cos(-0.3), std::sin(-0.3));
        pixman_f_transform_translate(&f, nullptr, SIDE / 2.0, SIDE / 2.0);
    }
    if (kind == Kind::perspective || kind == Kind::warp) {
        // The unit square to the perspective's quad over the layer, inverted.
        const Float3x3 h = benchPerspective().homography();
        pixman_f_transform_t q;
        for (int c = 0; c < 3; ++c) {
            const Float3 column = h.columns[c];
            q.m[0][c] = column.x;
            q.m[1][c] = column.y;
            q.m[2][c] = column.z;
        }
        pixman_f_transform_t scaleUp, scaleDown, forward;
        pixman_f_transform_init_scale(&scaleUp, SIDE, SIDE);
        pixman_f_transform_init_scale(&scaleDown, 1.0 / SIDE, 1.0 / SIDE);
        pixman_f_transform_multiply(&forward, &q, &scaleDown);
        pixman_f_transform_multiply(&forward, &scaleUp, &forward);
        pixman_f_transform_invert(&f, &forward);
    }
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    return t;
}

void commitRasterisation(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    TransformBench b;
    setUpKind(b.sub(), kind);
    ResourceManager& manager = *b.engine->resourceManager();
    const auto target = getAndCaptureTexture(manager, TextureDescriptor::create({SIDE, SIDE}, TexturePixelFormat::bgra8));
    std::vector<uint32_t> destination(size_t(SIDE * SIDE));
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, b.pixels.data(), SIDE * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, SIDE, SIDE, destination.data(), SIDE * 4);
    const pixman_transform_t transform = pixmanTransformFor(kind);
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);

    Rounds rounds(1);
    IntRect bounds;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            b.sub().renderTransformedContent(target, {0, 0});
            bounds = Texture::calculateContentBounds(*target, std::nullopt);
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, SIDE, SIDE);
            benchmark::DoNotOptimize(destination.data());
        }));
        state.SetIterationTime(rounds.work.back());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    manager.release(*target);
    bench::countMilliseconds(state, rounds, "ms", "pixman_ms", "x_pixman_time");
    state.counters["content_width"] = double(bounds.size.x);
}
BENCHMARK(commitRasterisation)
    ->ArgNames({"kind"})
    ->DenseRange(0, 3)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Content the gizmo edits, kept as values.
class BenchTarget final : public TransformGizmoDelegate {
public:
    Transform transform = Transform::identity;
    Transform getTransform() override { return transform; }
    Rect getContentBounds() override { return {0, 0, 400, 300}; }
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override {
        transform = transform.applying(change.currentValue);
    }
};

void gizmoEvent(benchmark::State& state) {
    const bool handle = state.range(0) == 1;
    bench::PixelLayerEditor host(TexturePixelFormat::bgra8, {1024, 1024});
    auto gizmo = TransformGizmo::make(nullptr);
    auto target = std::make_shared<BenchTarget>();
    gizmo->setCanvas(host.canvas);
    host.canvas->addGizmo(gizmo, false);
    gizmo->setDelegate(target);
    gizmo->refresh();
    GizmoHandle& corner = *gizmo->resizeHandles()[2];
    const Float2 start = handle ? Float2(corner.center()) : Float2{100, 100};
    if (handle) gizmo->dragHandle(corner, ContinuousInputState::began, start);
    else gizmo->dragBody(ContinuousInputState::began, start);

    constexpr int EVENTS = 1000;
    Rounds rounds(1);
    int64_t allocations = 0, events = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            for (int i = 0; i < EVENTS; ++i) {
                const Float2 p = start + Float2{float(i % 50), float(i % 30)};
                countAllocations = true;
                const int64_t before = allocationCount.load();
                if (handle) gizmo->dragHandle(corner, ContinuousInputState::changed, p);
                else gizmo->dragBody(ContinuousInputState::changed, p);
                allocations += allocationCount.load() - before;
                countAllocations = false;
                ++events;
            }
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            for (int i = 0; i < EVENTS; ++i) {
                Transform t = target->transform;
                t.position = t.position + Float2{float(i % 50), float(i % 30)};
                benchmark::DoNotOptimize(t.getAffineTransform().inverted());
            }
        }));
        state.SetIterationTime(rounds.work.back());
    }
    host.canvas->removeGizmo(*gizmo);
    state.counters["us_per_event"] = rounds.workSeconds() * 1e6 / EVENTS;
    state.counters["matrix_us_per_event"] = rounds.peerSeconds(0) * 1e6 / EVENTS;
    state.counters["x_matrix_time"] = rounds.ratio(0);
    state.counters["allocs_per_event"] = double(allocations) / double(std::max<int64_t>(events, 1));
}
BENCHMARK(gizmoEvent)->ArgNames({"handle"})->DenseRange(0, 1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The sub-tool choice of one gated refresh on a 500-layer clip: one selected square (the sub-tool
// kept), and all 500 animation layers in the secondary selection (expanded to their squares),
// beside resolving the 500 layer ids of the clip once.
void subToolChoice(benchmark::State& state) {
    const bool all = state.range(0) == 1;
    bench::RefreshBenchEditor setup(500);
    Editor& editor = *setup.editor->editor();
    ProjectEditState& edit = setup.editor->mutableEditState();
    edit.selectedAnimationLayer = GUID("BENCHLAYER0");
    editor.setSelectedTool(ToolType::transform);
    editor.setSelectedLayer(GUID("BENCHSQUARE0"));
    if (all)
        for (int i = 0; i < 500; ++i) edit.secondarySelectedAnimationLayers.insert(GUID("BENCHLAYER" + std::to_string(i)));
    editor.setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
    editor.refresh();
    TransformTool& tool = editor.toolOf<TransformTool>(ToolType::transform);
    const AnimationClip& clip = *setup.editor->currentClip();
    std::vector<GUID> ids;
    for (int i = 0; i < 500; ++i) ids.push_back(GUID("BENCHSQUARE" + std::to_string(i)));

    constexpr int REFRESHES = 20;
    Rounds rounds(1);
    size_t chosen = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            for (int i = 0; i < REFRESHES; ++i) tool.refresh(RefreshFlags::changeDrawingLayer);
        }) / REFRESHES);
        rounds.peers[0].push_back(secondsOnce([&] {
            size_t found = 0;
            for (const GUID& id : ids) found += clip.layers[id] ? 1 : 0;
            benchmark::DoNotOptimize(found);
        }));
        chosen = tool.getLayersToTransform().first.size();
        state.SetIterationTime(rounds.work.back());
    }
    editor.setSelectedTool(std::nullopt);
    state.counters["us_per_refresh"] = rounds.workSeconds() * 1e6;
    state.counters["lookup_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["x_lookup_time"] = rounds.ratio(0);
    state.counters["layers"] = double(chosen);
}
BENCHMARK(subToolChoice)->ArgNames({"all"})->DenseRange(0, 1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 100 squares on 100 animation layers, all selected: ten drag events of the box (each carried
// to every layer) and the commit of the sub-tool, beside the same ten moves written as each
// square's own transform edit (what moving them one at a time writes), each inside an edit group.
void multiLayerDrag(benchmark::State& state) {
    constexpr int LAYERS = 100, EVENTS = 10;
    bench::RefreshBenchEditor setup(LAYERS);
    Editor& editor = *setup.editor->editor();
    ProjectEditState& edit = setup.editor->mutableEditState();
    AnimationClip& clip = *setup.editor->currentClip();
    std::vector<std::shared_ptr<VectorLayer>> squares;
    for (int i = 0; i < LAYERS; ++i) {
        edit.secondarySelectedAnimationLayers.insert(GUID("BENCHLAYER" + std::to_string(i)));
        squares.push_back(layerAs<VectorLayer>(clip.layers[GUID("BENCHSQUARE" + std::to_string(i))]));
        squares.back()->transform.position = {float(i % 10) * 100, float(i / 10) * 100};
    }
    edit.selectedAnimationLayer = GUID("BENCHLAYER0");
    editor.setSelectedTool(ToolType::transform);
    editor.setSelectedLayer(GUID("BENCHSQUARE0"));
    TransformTool& tool = editor.toolOf<TransformTool>(ToolType::transform);
    HistoryManager& history = *setup.history;
    const auto start = [&] {
        editor.setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeSecondarySelection);
        editor.refresh();
    };
    start();
    MultiLayerTransformSubTool& sub = tool.multiLayerTransformSubTool();

    Rounds rounds(1);
    std::vector<double> commits;
    size_t members = 0;
    for (auto _ : state) {
        members = sub.subTools().size();
        rounds.work.push_back(secondsOnce([&] {
            history.beginEdits();
            for (int i = 1; i <= EVENTS; ++i)
                sub.setTemporaryTransform(Transform{{float(i), float(i) / 2}}, ContinuousInputState::changed);
            history.endEdits();
        }) / EVENTS);
        commits.push_back(secondsOnce([&] { tool.selectedLayerWillChange(); }));
        rounds.peers[0].push_back(secondsOnce([&] {
            history.beginEdits();
            for (int i = 1; i <= EVENTS; ++i)
                for (const std::shared_ptr<VectorLayer>& square : squares) {
                    TransformChange change;
                    const Float2 p = square->transform.position + Float2{1, 0.5f};
                    change.newPosition = p;
                    change.newPositionX = p.x;
                    change.newPositionY = p.y;
                    applyToTransformableLayer(change, *square, editor, {.inputState = ContinuousInputState::changed});
                }
            history.endEdits();
        }) / EVENTS);
        state.SetIterationTime(rounds.work.back());
        start();
    }
    editor.setSelectedTool(std::nullopt);
    state.counters["us_per_event"] = rounds.workSeconds() * 1e6;
    state.counters["own_edits_us_per_event"] = rounds.peerSeconds(0) * 1e6;
    state.counters["x_own_edits_time"] = rounds.ratio(0);
    state.counters["commit_us"] = bench::median(commits) * 1e6;
    state.counters["layers"] = double(members);
}
BENCHMARK(multiLayerDrag)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One drag event's deformation of 50 picked-up subpaths of 200 points: the perspective quad and
// the temporary transform (warp 0), or the warp grid first (warp 1), beside GLM mapping every
// position and both absolute handles through the same homography, then the same matrix. The
// warp has no GLM peer; it is set beside the same mapping.
void pathDeformation(benchmark::State& state) {
    const bool warp = state.range(0) == 1;
    Path path;
    for (int s = 0; s < 50; ++s) {
        Path::Subpath subpath;
        for (int k = 0; k < 200; ++k) {
            const float a = float(k) * 0.0314f;
            subpath.controlPoints.push_back({{200 + std::cos(a) * float(50 + s * 3), 150 + std::sin(a) * float(40 + s * 2)},
                                             k % 3 ? Float2{-2, 1} : Float2{},
                                             k % 3 ? Float2{2, -1} : Float2{}});
        }
        subpath.closed = s % 2 == 0;
        path.subpaths.push_back(subpath);
    }
    PathDeformation deformation;
    deformation.contentBounds = {0, 0, 400, 300};
    deformation.perspectiveOffsets = PerspectiveTransformOffsets{{0.05f, 0.02f}, {-0.04f, 0.06f}, {0.03f, -0.05f}, {-0.02f, -0.03f}};
    if (warp) {
        deformation.warpOffsets = WarpTransformOffsets::identityGrid(4, 4);
        for (size_t i = 0; i < deformation.warpOffsets->offsets.size(); ++i)
            deformation.warpOffsets->offsets[i] = {0.01f * float(i % 5), -0.01f * float(i % 3)};
    }
    deformation.temporaryTransform.rotation = 0.3f;
    deformation.temporaryTransform.position = {12, -7};
    const Float3x3 h = deformation.perspectiveOffsets->homography();
    const glm::mat3 homography(h.columns[0].x, h.columns[0].y, h.columns[0].z, h.columns[1].x, h.columns[1].y,
                               h.columns[1].z, h.columns[2].x, h.columns[2].y, h.columns[2].z);
    const AffineTransform t = deformation.temporaryTransform.getAffineTransform();
    const glm::mat3 affine(t.a, t.c, 0, t.b, t.d, 0, t.tx, t.ty, 1);
    const glm::vec2 origin(0, 0), size(400, 300);
    const auto map = [&](glm::vec2 q) {
        const glm::vec3 u = homography * glm::vec3((q - origin) / size, 1);
        const glm::vec2 c = glm::vec2(u) / std::max(u.z, 1.1920929e-7f) * size + origin;
        return glm::vec2(affine * glm::vec3(c, 1));
    };

    constexpr int EVENTS = 20;
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            for (int i = 0; i < EVENTS; ++i) {
                deformation.temporaryTransform.position.x = float(i);
                benchmark::DoNotOptimize(deformPath(path, deformation, std::nullopt, AffineTransform::identity));
            }
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            for (int i = 0; i < EVENTS; ++i) {
                std::vector<glm::vec2> out;
                out.reserve(3 * 10000);
                for (const Path::Subpath& subpath : path.subpaths) {
                    for (const PathControlPoint& p : subpath.controlPoints) {
                        const glm::vec2 q(p.position.x + float(i), p.position.y);
                        out.push_back(map(q));
                        out.push_back(map(q + glm::vec2(p.inControl.x, p.inControl.y)));
                        out.push_back(map(q + glm::vec2(p.outControl.x, p.outControl.y)));
                    }
                }
                benchmark::DoNotOptimize(out.data());
            }
        }));
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["us_per_event"] = rounds.workSeconds() * 1e6 / EVENTS;
    state.counters["glm_us_per_event"] = rounds.peerSeconds(0) * 1e6 / EVENTS;
    state.counters["x_glm_time"] = rounds.ratio(0);
}
BENCHMARK(pathDeformation)->ArgNames({"warp"})->DenseRange(0, 1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The pick-up of a freehand selection over a vector group of 50 filled path layers of 200 points
// (each layer cut into its part inside and outside the selection, and the picked-up box measured),
// as the path-edit sub-tool takes it when the selection changes, beside Clipper intersecting and
// subtracting the same outlines (polygons, so flattening changes nothing) with the same region.
void pathPickUp(benchmark::State& state) {
    constexpr int PATHS = 50, POINTS = 200, REGION_POINTS = 120;
    bench::RefreshBenchEditor setup(1);
    Editor& editor = *setup.editor->editor();
    AnimationClip& clip = *setup.editor->currentClip();
    const std::shared_ptr<AnimationDrawing> drawing = clip.drawings[GUID("BENCHDRAWING0")];
    const auto outline = [](int s) {
        std::vector<Float2> points;
        for (int k = 0; k < POINTS; ++k) {
            const float a = float(k) * 2 * 3.14159265f / POINTS;
            const float r = float(40 + s * 4) * (1 + 0.08f * std::sin(a * 7 + float(s)));
            points.push_back({960 + std::cos(a) * r, 540 + std::sin(a) * r * 0.8f});
        }
        return points;
    };
    auto group = std::make_shared<GroupLayer>(GUID("BENCHGROUP"));
    for (int s = 0; s < PATHS; ++s) {
        auto layer = std::make_shared<PathLayer>(GUID("BENCHPATH" + std::to_string(s)));
        Path::Subpath subpath;
        for (const Float2 q : outline(s)) subpath.controlPoints.push_back({q, {}, {}});
        subpath.closed = true;
        layer->path.subpaths.push_back(std::move(subpath));
        layer->fill = Fill::color({0.2f, 0.4f, 0.8f, 1});
        layer->drawingId = drawing->id();
        layer->parentGroupId = group->id();
        group->children.push_back(layer->id());
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
    }
    drawing->add(*group);
    clip.layers.add(group);
    clip.markLayerAsAdded(group->id());
    clip.markDrawingAsUpdated(drawing->id());

    // A wavy freehand loop over the right half of the rings.
    FreehandSelection area;
    std::vector<Float2> region;
    for (int k = 0; k < REGION_POINTS; ++k) {
        const float a = float(k) * 2 * 3.14159265f / REGION_POINTS;
        region.push_back({1100 + std::cos(a) * (180 + 20 * std::sin(a * 5)), 540 + std::sin(a) * 260});
    }
    area.path.commands.push_back(VectorPathCommand::moveTo(region.front()));
    for (size_t k = 1; k < region.size(); ++k) area.path.commands.push_back(VectorPathCommand::lineTo(region[k]));
    area.path.commands.push_back(VectorPathCommand::closePath());
    Selection selection;
    selection.areas.push_back(area);

    setup.editor->mutableEditState().selectedAnimationLayer = GUID("BENCHLAYER0");
    setup.editor->mutableEditState().selectedDrawingLayer = group->id();
    editor.setSelectedTool(ToolType::transform);
    editor.setSelectedLayer(group->id());
    setSelection(editor, selection);
    editor.setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeSelectionArea);
    editor.refresh();
    TransformTool& tool = editor.toolOf<TransformTool>(ToolType::transform);
    if (!tool.currentSubTool() || tool.currentSubTool()->type() != TransformSubToolType::pathEdit)
        return state.SkipWithError("the path-edit sub-tool is not current");
    PathEditTransformSubTool& sub = tool.pathEditTransformSubTool();

    const auto at = [](float v) { return ClipperLib::cInt(std::lround(v * 1024)); };
    ClipperLib::Paths subjects;
    for (int s = 0; s < PATHS; ++s) {
        ClipperLib::Path p;
        for (const Float2 q : outline(s)) p.push_back({at(q.x), at(q.y)});
        subjects.push_back(std::move(p));
    }
    ClipperLib::Path clip_;
    for (const Float2 q : region) clip_.push_back({at(q.x), at(q.y)});

    Rounds rounds(1);
    size_t picked = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            // Drawn anew by someone else: the sub-tool takes the region again.
            setSelection(editor, selection);
            sub.refresh(RefreshFlags::changeSelectionArea);
        }));
        picked = 0;
        if (sub.selectedRegionStrokes())
            for (const auto& entry : *sub.selectedRegionStrokes()) picked += entry ? 1 : 0;
        rounds.peers[0].push_back(secondsOnce([&] {
            for (const ClipperLib::Path& subject : subjects) {
                ClipperLib::Clipper clipper;
                clipper.AddPath(subject, ClipperLib::ptSubject, true);
                clipper.AddPath(clip_, ClipperLib::ptClip, true);
                ClipperLib::Paths inside, outside;
                clipper.Execute(ClipperLib::ctIntersection, inside, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
                clipper.Execute(ClipperLib::ctDifference, outside, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
                benchmark::DoNotOptimize(inside.data());
                benchmark::DoNotOptimize(outside.data());
            }
        }));
        state.SetIterationTime(rounds.work.back());
    }
    if (picked == 0) return state.SkipWithError("nothing was picked up");
    editor.setSelectedTool(std::nullopt);
    bench::countMilliseconds(state, rounds, "pick_up_ms", "clipper_ms", "x_clipper_time");
    state.counters["layers_cut"] = double(picked);
}
BENCHMARK(pathPickUp)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-transform-tool-bench"); }
