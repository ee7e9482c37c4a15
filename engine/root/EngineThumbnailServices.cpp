#include "engine/root/EngineThumbnailServices.hpp"

#include "engine/brush/AutoBrushRenderer.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "platform/image/Image.hpp"
#include "engine/root/Engine.hpp"

namespace pemlark {

const std::shared_ptr<ResourceManager>& EngineThumbnailServices::resourceManager() const {
    return mEngine.resourceManager();
}

const std::shared_ptr<Renderer>& EngineThumbnailServices::renderer() const { return mEngine.renderer(); }

const std::shared_ptr<RenderDataSetManager>& EngineThumbnailServices::renderDataSets() const {
    return mEngine.renderDataSets();
}

const std::shared_ptr<AnimationClipManager>& EngineThumbnailServices::animationClips() const {
    return mEngine.animationClips();
}

const std::shared_ptr<ProjectManager>& EngineThumbnailServices::projectManager() const {
    return mEngine.projectManager();
}

std::filesystem::path EngineThumbnailServices::brushTexturesDir() const { return BrushManager::texturesDir(); }

std::filesystem::path EngineThumbnailServices::brushTextureThumbnailsDir() const {
    return BrushManager::brushTextureThumbnailsDir();
}

std::optional<std::filesystem::path> EngineThumbnailServices::brushThumbnailFile(const BrushThumbnailHandle& handle) const {
    return mEngine.brushManager()->persistentReadPathForResource(handle);
}

std::shared_ptr<image::Image> EngineThumbnailServices::drawBrushThumbnail(const std::shared_ptr<Resource>& brush,
                                                                          Int2 size, uint64_t seed) const {
    auto settings = std::dynamic_pointer_cast<BrushSettingsContainer>(brush);
    if (!settings) return nullptr;
    AutoBrushRenderer::Services services;
    services.brush = BrushServices{mEngine.resourceManager(), mEngine.preferences(), mEngine.brushManager()};
    services.renderer = mEngine.renderer();
    return AutoBrushRenderer::render(settings, BrushManager::thumbnailInputPath(), size, services, seed);
}

}  // namespace pemlark
