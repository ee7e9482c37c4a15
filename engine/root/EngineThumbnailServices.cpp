/*
 * Supplies brush folders, brush thumbnail paths and freshly drawn brush thumbnails from the shared
 * parts in mParts. Only drawing needs the preferences, which sit in an atomic slot that
 * setPreferences() can refill.
 */
#include "engine/root/EngineThumbnailServices.hpp"

#include "engine/brush/AutoBrushRenderer.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "platform/image/Image.hpp"

namespace pemlark {

std::filesystem::path EngineThumbnailServices::brushTexturesDir() const { return BrushManager::texturesDir(); }

std::filesystem::path EngineThumbnailServices::brushTextureThumbnailsDir() const {
    return BrushManager::brushTextureThumbnailsDir();
}

std::optional<std::filesystem::path> EngineThumbnailServices::brushThumbnailFile(const BrushThumbnailHandle& handle) const {
    return mParts.brushManager->persistentReadPathForResource(handle);
}

std::shared_ptr<image::Image> EngineThumbnailServices::drawBrushThumbnail(const std::shared_ptr<Resource>& brush,
                                                                          Int2 size, uint64_t seed) const {
    auto settings = std::dynamic_pointer_cast<BrushSettingsContainer>(brush);
    // A null resource, or one that is no BrushSettingsContainer, ends here with a null image.
    if (!settings) return nullptr;
    AutoBrushRenderer::Services services;
    // The preferences are read once per draw, through the atomic, because drawing may run off the
    // main thread while they are being replaced.
    services.brush = BrushServices{mParts.resources, mPreferences.value(), mParts.brushManager};
    services.renderer = mParts.renderer;
    return AutoBrushRenderer::render(settings, BrushManager::thumbnailInputPath(), size, services, seed);
}

}  // namespace pemlark
