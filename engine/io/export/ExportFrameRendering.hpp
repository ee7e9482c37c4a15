#pragma once
// How every exporter and preview renders a frame: the export target texture, the render of one
// clip frame into it at the export resolution (resampling, anti-aliasing, background), the
// preview composition around it, and the awaited render of a still frame. Recording runs on the
// main thread; the renderer executes the nodes on the rendering queue.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/io/export/ExportSettings.hpp"
#include "engine/io/export/Exporter.hpp"
#include "engine/render/TSSAContext.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class AnimationClip;
class EditorEngine;
class ProjectResources;
class RenderQueue;
class Renderer;
class ResourceManager;
class Texture;

// A shared BGRA texture of the size, captured once for the caller and freed (not cached) when
// released. Any thread.
[[nodiscard]] std::shared_ptr<Texture> captureExportTexture(ResourceManager& resources, Resolution size);

// The supersampling level of the export settings, and whether the FXAA pass may run.
struct ExportAntialiasing {
    TSSAContext::AAQuality level = TSSAContext::AAQuality::none;
    bool screenSpacePassAllowed = false;
    bool operator==(const ExportAntialiasing&) const = default;
};
[[nodiscard]] ExportAntialiasing exportAntialiasing(ExportResamplingBehaviour resampling,
                                                    ExportAntialiasingQuality quality);

// The size a clip is shown at: its camera layer's resolution when its camera names one, else the
// clip's own.
[[nodiscard]] Resolution nativeResolution(const AnimationClip& clip);

// One frame of one clip, recorded into a queue.
struct ExportFrameRender {
    std::shared_ptr<AnimationClip> clip;
    int64_t frame = 1;            // local, 1-based
    int64_t audioFrameCount = 0;  // frames the render mixes into the queue's audio buffer
    std::optional<GUID> onlyRenderDrawing;
    std::optional<GUID> onlyRenderLayerWithoutOpacityAndBlendMode;
    Resolution resolution;
    RGBAColor background = RGBAColor::clear;
    ExportResamplingBehaviour resampling = ExportResamplingBehaviour::standard;
    std::shared_ptr<Texture> target;
    ExportAntialiasingQuality aaQuality = ExportAntialiasingQuality::none;
    std::optional<AffineTransform> aaOffset;  // previews: the canvas's jitter
    bool keepPremultiplied = true;            // false: the target ends with straight alpha
    bool preferNearestNeighbour = false;
    bool effects = true;  // false: every layer drawn without its effects
    std::shared_ptr<EditorEngine> engine;
    std::shared_ptr<ProjectResources> projectResources;
    GUID projectId;
};

// Records the frame: its render data brought up to date, the camera and the export scale, one
// jittered render per supersampling step mixed into the target cleared to the background, the
// FXAA pass where allowed and asked for. Nearest resampling at another size renders at the native
// size and scales with a composite blit. The queue's audio buffer takes the frame's sound (its
// start set to the frame's first sample) from the first step only. Gives whether the content asked
// for screen-space anti-aliasing.
bool renderExportFrame(const ExportFrameRender& render, RenderQueue& queue);

// The preview of an exporter: the export of one frame drawn into the preview canvas's target.
struct ExportPreviewComposition {
    ExportClipRange range = ExportClipRange::currentClip;
    Resolution resolution;
    RGBAColor background = RGBAColor::clear;
    ExportResamplingBehaviour resampling = ExportResamplingBehaviour::standard;
    std::optional<int64_t> frame;  // none: the context's
    bool unpremultiply = false;    // the canvas ends with straight alpha (GIF)
    bool effects = true;           // false: every layer drawn without its effects, as exported

    // The range, size and resampling of an exporter's settings, on the background.
    template <class Settings>
    static ExportPreviewComposition of(const Settings& settings, RGBAColor background) {
        ExportPreviewComposition composition;
        composition.range = settings.range;
        composition.resolution = settings.resolution;
        composition.background = background;
        composition.resampling = settings.resampling;
        return composition;
    }
};
RenderedExportContentInfo renderExportPreview(const ExportPreviewContext& context,
                                              const ExportPreviewComposition& composition, RenderQueue& queue);

// Executes the queue on the renderer into the texture and resumes the awaiting task from the main
// queue once the GPU has finished. Await it on its own line.
[[nodiscard]] dispatch::Continuation<bool> executeExportRender(Renderer& renderer, const RenderQueue& queue,
                                                               const std::shared_ptr<Texture>& target);

// Records the render of the settings' frame (only the drawing or the layer, when given; the layer
// drawn whether or not it is visible) into target: white behind jpeg and bmp, clear otherwise; tga
// ends unpremultiplied; without effects, every layer drawn without its effects. False, nothing recorded, when no clip holds the frame.
// Main thread.
bool recordImageExport(const ExportContext& context, const ImageExportSettings& settings,
                       const std::optional<GUID>& onlyRenderDrawing,
                       const std::optional<GUID>& onlyRenderLayerWithoutOpacityAndBlendMode,
                       const std::shared_ptr<Texture>& target, RenderQueue& queue, bool effects = true);

// The settings' frame rendered (recordImageExport) into a new export target texture, which out
// holds afterwards (the caller releases it); none when no clip holds the frame.
dispatch::MainTask exportToTextureOnCurrentThread(ExportContext context, ImageExportSettings settings,
                                                  std::optional<GUID> onlyRenderDrawing,
                                                  std::optional<GUID> onlyRenderLayerWithoutOpacityAndBlendMode,
                                                  std::shared_ptr<std::shared_ptr<Texture>> out, bool effects = true);

}  // namespace pemlark
