#pragma once
// What every exporter shares: the contexts it is handed (a real run, or the live preview of the
// export screen), the interface the export screen calls, and the base that keeps one run's
// settings. A run is a main-thread task; its outcome lands in the result it is handed.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/io/export/ExportSettings.hpp"
#include "engine/storage/ExportResult.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

namespace image {
class SharedImage;
}

class Canvas;
class EditorEngine;
class Progress;
class Project;
class RenderQueue;
struct RenderTarget;

// The clips a range refers to.
struct ExportClipsContext {
    AnimationClipHandle currentClipHandle;
    // Its last visible frame; 0 for a clip that shows nothing.
    int64_t lengthOfCurrentClip = 0;
    // One (first, last) per scene whose clip could be loaded, in scene order, laid end to end from
    // frame 1.
    std::vector<std::pair<int64_t, int64_t>> absoluteFrameRangesOfAllScenes;
};

// A real export: its progress is advanced and its cancellation read.
struct ExportContext {
    std::shared_ptr<EditorEngine> engine;
    std::shared_ptr<Project> project;
    ExportClipsContext clips;
    std::shared_ptr<Progress> progress;
};

// One frame of the preview canvas.
struct ExportPreviewContext {
    std::shared_ptr<EditorEngine> engine;
    std::shared_ptr<Project> project;
    ExportClipsContext clips;
    int64_t frame = 1;  // absolute, 1-based, in the range's timeline
    std::shared_ptr<const RenderTarget> canvasRenderTarget;
    std::optional<AffineTransform> aaOffset;
};

struct RenderedExportContentInfo {
    bool needsScreenSpaceAA = false;
};

using ExportPreviewImage = std::shared_ptr<const image::SharedImage>;

class IExporter {
public:
    virtual ~IExporter() = default;

    // The run, started on the main thread; its outcome goes into result once the task is done.
    [[nodiscard]] virtual dispatch::MainTask export_(ExportContext context, std::shared_ptr<ExportResult> result) const = 0;
    // Appends what shows the export of the context's frame in its canvas target; nothing for a
    // frame in no clip. Main thread.
    virtual RenderedExportContentInfo renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const = 0;
    // A picture of the preview as the file will show it (GIF palette, JPEG compression), or none.
    // None at once by default.
    virtual void renderPreviewImage(const ExportPreviewContext& context, Canvas& canvas,
                                    std::function<void(ExportPreviewImage)> onCompletion) const {
        (void)context, (void)canvas;
        onCompletion(nullptr);
    }
};

// An exporter of one kind: the settings of its run, fixed at construction.
template <IExportSettings S>
class Exporter : public IExporter {
public:
    explicit Exporter(S settings) : mSettings(std::move(settings)) {}
    [[nodiscard]] const S& settings() const { return mSettings; }

private:
    S mSettings;
};

}  // namespace pemlark
