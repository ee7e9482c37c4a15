#include "engine/canvas/Canvas.hpp"

#include "engine/render/Renderer.hpp"

namespace pemlark {

Canvas::Canvas(std::shared_ptr<Renderer> renderer, RenderTarget renderTarget)
    : mRenderer(std::move(renderer)), mRenderTarget(std::move(renderTarget)) {}

void Canvas::flush() {
    if (renderQueue.nodes.empty()) return;
    mRenderer->render(renderQueue.graph(), mRenderTarget, RenderMode::editing, false);
    renderQueue.nodes.clear();
}

}  // namespace pemlark
