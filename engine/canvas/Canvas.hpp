#pragma once
// The editor's drawing surface. So far it holds the render work recorded for it since its last
// execution and runs that work at once into its render target. Main thread.
#include "engine/gpu/RenderTarget.hpp"
#include "engine/render/RenderQueue.hpp"

#include <memory>

namespace pemlark {

class Renderer;

class Canvas {
public:
    Canvas(std::shared_ptr<Renderer> renderer, RenderTarget renderTarget);
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The nodes recorded since the last execution.
    RenderQueue renderQueue;

    // Executes renderQueue synchronously on the rendering queue into the render target and
    // empties it.
    void flush();

private:
    std::shared_ptr<Renderer> mRenderer;
    RenderTarget mRenderTarget;
};

}  // namespace pemlark
