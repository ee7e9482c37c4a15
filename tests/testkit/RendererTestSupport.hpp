#pragma once
// A renderer on the rendering queue and the shared device with a resource manager of textures and
// buffer heaps, targets made from the manager, and a probe node whose operation hands the test
// the render context at its place in the graph.
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/gpu/CommandBuffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace pemlark::test {

// Render target pixels in bgra8Unorm byte order.
using Bgra = std::array<uint8_t, 4>;

inline constexpr Bgra CLEAR{0, 0, 0, 0}, WHITE{255, 255, 255, 255}, RED{0, 0, 255, 255}, GREEN{0, 255, 0, 255},
    BLUE{255, 0, 0, 255};

// Runs its closure with the context while the graph encodes (in the callback kind's slot).
struct ProbeNode final : RenderNodeOf<ProbeNode, RenderNodeType::callback> {
    std::function<void(RenderContext&)> body;
    explicit ProbeNode(std::function<void(RenderContext&)> b) : body(std::move(b)) {}
};

class ProbeOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& node, RenderContext& context) override { node.as<ProbeNode>().body(context); }
};

struct RendererFixture {
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    std::shared_ptr<Renderer> renderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    std::vector<std::shared_ptr<Texture>> targets;  // captured by the fixture

    RendererFixture() {
        manager->registerLoader(std::make_shared<TextureLoader>(GraphicsDevice::shared()));
        manager->registerLoader(std::make_shared<BufferHeapLoader>(GraphicsDevice::shared()));
        renderer->setResourceManager(manager);
        renderer->operations()[size_t(RenderNodeType::callback)] = std::make_shared<ProbeOperation>();
    }
    ~RendererFixture() {
        Threads::sync(Threads::rendering(), [] {});
        renderer->waitForLastCommandBuffer();
        for (const auto& t : targets) manager->release(*t);
    }

    std::shared_ptr<Texture> texture(Int2 size, TexturePixelFormat format = TexturePixelFormat::bgra8) {
        auto t = getAndCaptureTexture(*manager, TextureDescriptor::create(size, format));
        targets.push_back(t);
        return t;
    }
    RenderTarget target(Int2 size, TexturePixelFormat format = TexturePixelFormat::bgra8) {
        return RenderTarget(texture(size, format), gpu::LoadAction::load);
    }
};

// Holds the GPU thread until released: an empty command buffer on the shared queue whose
// completed handler waits, so command buffers committed after it do not execute before.
inline void holdGpuUntil(std::shared_future<void> released) {
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    commandBuffer->addCompletedHandler([released](gpu::CommandBuffer&) { released.wait(); });
    commandBuffer->commit();
}

// BGRA bytes of level 0.
inline std::vector<std::array<uint8_t, 4>> bgraPixels(const Texture& texture) {
    const std::vector<std::byte> bytes = Texture::getPixelData(texture, std::nullopt, 0);
    std::vector<std::array<uint8_t, 4>> out(bytes.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t c = 0; c < 4; ++c) out[i][c] = uint8_t(bytes[i * 4 + c]);
    return out;
}

}  // namespace pemlark::test
