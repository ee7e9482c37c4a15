#pragma once
// An engine for canvases outside the app: a real renderer on the rendering queue and the shared
// device, a resource manager with the texture and buffer-heap loaders, default preferences and a
// window size change date the owner sets. Tests and benchmarks make one.
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/Renderer.hpp"

#include <memory>

namespace pemlark::test {

class TestCanvasEngine final : public CanvasEngine {
public:
    TestCanvasEngine() {
        mManager->registerLoader(std::make_shared<TextureLoader>(GraphicsDevice::shared()));
        mManager->registerLoader(std::make_shared<BufferHeapLoader>(GraphicsDevice::shared()));
        mRenderer->setResourceManager(mManager);
    }
    ~TestCanvasEngine() override {
        Threads::sync(Threads::rendering(), [] {});
        mRenderer->waitForLastCommandBuffer();
    }
    [[nodiscard]] const std::shared_ptr<Renderer>& renderer() const override { return mRenderer; }
    [[nodiscard]] const std::shared_ptr<ResourceManager>& resourceManager() const override { return mManager; }
    [[nodiscard]] std::shared_ptr<Preferences> preferences() const override { return mPreferences; }
    [[nodiscard]] Date lastWindowSizeChangeDate() const override { return lastResize; }
    [[nodiscard]] std::optional<GizmoHandleImage> gizmoHandleImage(GizmoHandleImageKey) const override {
        return handleImage;
    }
    using CanvasEngine::gizmoHandleImage;

    Date lastResize{0};
    std::optional<GizmoHandleImage> handleImage;

private:
    std::shared_ptr<ResourceManager> mManager = ResourceManager::make();
    std::shared_ptr<Renderer> mRenderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    std::shared_ptr<Preferences> mPreferences = std::make_shared<Preferences>();
};

}  // namespace pemlark::test
