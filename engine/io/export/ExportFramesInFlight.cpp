/*
 * Runs the items of an ExportFrameWork through a record, render and take pipeline in one coroutine
 * on a fixed pool of textures. Each slot index is at any time in the free list, in the rendering
 * queue or in the taking queue, and moves through them in that order. Both queues are first in,
 * first out, so takes start in recording order even when a later frame finishes rendering first.
 * The shared ok flag ends the loop early, after which the remaining work is drained before the
 * textures are released.
 */
#include "engine/io/export/ExportFramesInFlight.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"

#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace pemlark {

// The pixel count is raised to at least 1, so an empty size divides by no zero. At 1920×1080 a
// frame counts as about 50 MB and 8 fit, capped to 6; at 3840×2160 2 fit; at 7680×4320 the
// quotient 0.5 floors to 0 and is raised to 1.
size_t exportFramesRendering(Resolution size) {
    constexpr double BUDGET = 384.0 * 1024 * 1024, BYTES_PER_PIXEL = 24;
    const double pixels = double(std::max<int64_t>(size.width, 1)) * double(std::max<int64_t>(size.height, 1));
    const double fitting = std::floor(BUDGET / (pixels * BYTES_PER_PIXEL));
    const size_t byMemory = fitting >= double(EXPORT_FRAMES_RENDERING) ? EXPORT_FRAMES_RENDERING : size_t(std::max(fitting, 1.0));
    return std::clamp<size_t>(std::min(byMemory, dispatch::allowedCpuCount()), 1, EXPORT_FRAMES_RENDERING);
}

namespace {

// An item recorded and perhaps rendering, or handed on and being taken.
struct ExportFrameInFlight {
    size_t slot = 0;
    dispatch::Continuation<bool> done;
    bool rendered = false;
};

// A continuation resumed up front, so that an item without GPU work can be awaited like a rendered
// one.
dispatch::Continuation<bool> resolved(bool value) {
    dispatch::Continuation<bool> done;
    done.resume(value);
    return done;
}

// The shared pointers are taken by value because a coroutine keeps its own parameter copies across
// suspensions, while references could dangle.
dispatch::MainTask runFramesInFlight(std::shared_ptr<ExportFrameWork> work, std::shared_ptr<EditorEngine> engine,
                                     Resolution size, std::shared_ptr<bool> ok) {
    *ok = true;
    Renderer& renderer = *engine->renderer();
    ResourceManager& resources = *engine->resourceManager();
    const size_t renderingAtOnce = exportFramesRendering(size);
    const size_t slots = renderingAtOnce + EXPORT_FRAMES_TAKING;
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<size_t> free;
    for (size_t slot = 0; slot < slots; ++slot) {
        textures.push_back(captureExportTexture(resources, size));
        // Pushed in descending order, so that taking from the back hands out slot 0 first.
        free.push_back(slots - 1 - slot);
    }
    std::vector<std::shared_ptr<RenderLane>> lanes;
    for (size_t i = 0; i < renderingAtOnce; ++i) lanes.push_back(renderer.makeLane());
    size_t nextLane = 0;

    std::deque<ExportFrameInFlight> rendering, taking;
    bool recording = true;
    while (*ok && (recording || !rendering.empty() || !taking.empty())) {
        // The oldest take is awaited when a texture is wanted and none is free, when too many
        // takes are waiting, or at the end.
        const bool wantSlot = recording && free.empty();
        if (!taking.empty() &&
            (taking.size() > EXPORT_FRAMES_TAKING || (wantSlot && rendering.empty()) || (!recording && rendering.empty()))) {
            const ExportFrameInFlight taken = taking.front();
            taking.pop_front();
            if (!co_await taken.done) *ok = false;
            free.push_back(taken.slot);
            continue;
        }
        // The oldest frame is handed on when enough render, when a texture is wanted, or at the end.
        if (!rendering.empty() && (rendering.size() >= renderingAtOnce || wantSlot || !recording)) {
            const ExportFrameInFlight next = rendering.front();
            rendering.pop_front();
            (void)co_await next.done;
            // The take is started here but not awaited, which lets recording go on meanwhile; its
            // slot returns to the free list only after the take has resumed.
            taking.push_back({next.slot, work->takeNext(next.rendered ? textures[next.slot] : nullptr, next.slot), false});
            continue;
        }
        if (!recording) continue;
        const size_t slot = free.back();
        free.pop_back();
        RenderQueue queue;
        const std::optional<bool> item = work->recordNext(queue, textures[slot], slot);
        if (!item) {
            recording = false;
            free.push_back(slot);
            continue;
        }
        // An item that renders nothing still passes through the rendering queue, holding its slot,
        // so that it cannot overtake earlier frames.
        if (!*item) {
            rendering.push_back({slot, resolved(true), false});
            continue;
        }
        dispatch::Continuation<bool> done;
        renderer.renderInLane(lanes[nextLane], queue.graph(), RenderTarget(textures[slot], gpu::LoadAction::clear),
                              RenderMode::export_, [done](const Renderer::RenderCompletionInfo&) { done.resume(true); });
        // Lanes go round in turn. Fewer than renderingAtOnce frames are pending when one is
        // recorded, and the oldest leaves first, so the next lane has finished its previous frame.
        nextLane = (nextLane + 1) % lanes.size();
        rendering.push_back({slot, done, true});
    }
    // A stopped run still waits for what it started: the textures go only once nothing draws or
    // reads them.
    for (const ExportFrameInFlight& frame : rendering) (void)co_await frame.done;
    // The answers can be dropped: entries remain here only when ok is already false.
    for (const ExportFrameInFlight& frame : taking) (void)co_await frame.done;
    for (const std::shared_ptr<Texture>& texture : textures) resources.release(*texture);
}

}  // namespace

dispatch::MainTask renderExportFramesInFlight(std::shared_ptr<ExportFrameWork> work, std::shared_ptr<EditorEngine> engine,
                                              Resolution size, std::shared_ptr<bool> ok) {
    return runFramesInFlight(std::move(work), std::move(engine), size, std::move(ok));
}

}  // namespace pemlark
