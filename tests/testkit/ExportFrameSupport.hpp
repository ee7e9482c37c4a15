#pragma once
// An export frame rendered as the exporters render it and read back from its target: the
// reference the export tests compare their files with, and the frames the export benchmarks hand
// the command-line encoders.
#include "engine/editor/EditorEngine.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace pemlark::testing {

// The frame render (its clip, frame, size, background, target and quality filled in) of the
// project in the engine: recorded, rendered into its target cleared and read back.
inline std::vector<std::byte> renderedExportFrame(ExportFrameRender render, const std::shared_ptr<EditorEngine>& engine,
                                                  const Project& project) {
    render.engine = engine;
    render.projectResources = project.resources();
    render.projectId = project.id();
    RenderQueue queue;
    (void)renderExportFrame(render, queue);
    engine->renderer()->render(queue.graph(), RenderTarget(render.target, gpu::LoadAction::clear), RenderMode::export_,
                               false);
    return Texture::getPixelData(*render.target, std::nullopt, 0);
}

}  // namespace pemlark::testing
