#pragma once
// The frames of an export kept in flight: while the work of the export queue takes one frame,
// the next ones render at once, each in a render lane and target texture of its own, and they
// are handed on in the order they were recorded. Main thread.
#include "engine/foundation/Resolution.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <cstddef>
#include <memory>
#include <optional>

namespace pemlark {

class EditorEngine;
class RenderQueue;
class Texture;

// What an exporter hands the loop: its items (frames, or entries that render nothing), recorded
// one after another and then taken in the same order.
class ExportFrameWork {
public:
    virtual ~ExportFrameWork() = default;
    // Records the next item into the queue: true for a frame to render into target (the
    // texture of slot, slot < the loop's slot count), false for an item that renders nothing;
    // none once there is nothing left to record.
    virtual std::optional<bool> recordNext(RenderQueue& queue, const std::shared_ptr<Texture>& target, size_t slot) = 0;
    // The work that takes the next item, in the order of recording, with its rendered texture
    // (none for an item that rendered nothing) and its slot; the slot's texture and state may be
    // used again once the work has resumed the continuation. False stops the loop.
    virtual dispatch::Continuation<bool> takeNext(std::shared_ptr<Texture> rendered, size_t slot) = 0;
};

// Frames rendering at once, and items handed on but not yet taken, at most.
inline constexpr size_t EXPORT_FRAMES_RENDERING = 6;
inline constexpr size_t EXPORT_FRAMES_TAKING = 2;
// The slots of the loop at most: a texture each.
inline constexpr size_t EXPORT_FRAME_SLOTS = EXPORT_FRAMES_RENDERING + EXPORT_FRAMES_TAKING;
// The frames of the size that render at once: one a CPU the process may run on, as many as fit
// in 384 MiB at about 24 bytes a pixel each (target, temporaries and attachments), between one
// and EXPORT_FRAMES_RENDERING.
[[nodiscard]] size_t exportFramesRendering(Resolution size);

// Records, renders and hands on every item of the work, in textures of the size captured for the
// run and released at its end; *ok ends false when a take answered false, true otherwise. After a
// false take nothing more is recorded or handed on; takes handed on before it was known still run
// (the work's takes see the failure themselves). Await it on its own line.
[[nodiscard]] dispatch::MainTask renderExportFramesInFlight(std::shared_ptr<ExportFrameWork> work,
                                                            std::shared_ptr<EditorEngine> engine, Resolution size,
                                                            std::shared_ptr<bool> ok);

}  // namespace pemlark
