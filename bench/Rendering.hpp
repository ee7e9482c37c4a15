#pragma once
// A renderer with its own resource manager, as the renderer's benchmarks use it: textures and
// buffer heaps load through the shared device, and the textures it makes are released with it.
#include "Rounds.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"

#include <memory>
#include <vector>

namespace pemlark::bench {

struct Rendering {
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    std::shared_ptr<Renderer> renderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    std::vector<std::shared_ptr<Texture>> textures;

    Rendering() {
        manager->registerLoader(std::make_shared<TextureLoader>(GraphicsDevice::shared()));
        manager->registerLoader(std::make_shared<BufferHeapLoader>(GraphicsDevice::shared()));
        renderer->setResourceManager(manager);
    }
    ~Rendering() {
        renderer->waitForLastCommandBuffer();
        for (const auto& t : textures) manager->release(*t);
    }
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;

    std::shared_ptr<Texture> texture(Int2 size, TexturePixelFormat format) {
        textures.push_back(getAndCaptureTexture(*manager, TextureDescriptor::create(size, format)));
        return textures.back();
    }
    // The time of an editing render of the queue over what target holds, until the GPU is done.
    double seconds(const RenderQueue& queue, const std::shared_ptr<Texture>& target) {
        return secondsOnce([&] {
            renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing, false);
            renderer->waitForLastCommandBuffer();
        });
    }
    double seconds(const AnyRenderNode& node, const std::shared_ptr<Texture>& target) {
        RenderQueue queue;
        queue.push(node);
        return seconds(queue, target);
    }
};

}  // namespace pemlark::bench
