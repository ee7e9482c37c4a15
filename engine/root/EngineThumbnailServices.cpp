#include "engine/root/EngineThumbnailServices.hpp"

#include "engine/brush/BrushManager.hpp"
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

}  // namespace pemlark
