/*
 * Lends engine textures that stand in for drawables and takes them back for reuse. texture() moves
 * a wrapper from the free list to the in-use list, making one when the free list is empty;
 * release() moves it back. The wrapper object and its manager registration outlive a frame, while
 * the GPU texture inside is swapped on both moves.
 */
#include "engine/canvas/DrawableTexturePool.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/ui/core/Drawable.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// Both 16-bit RGBA formats, unorm and float, become rgba16, so the engine format does not tell
// them apart. An unlisted format ends in the fatal error.
TexturePixelFormat drawableFormat(gpu::PixelFormat format) {
    switch (format) {
    case gpu::PixelFormat::r16Float: return TexturePixelFormat::r16Float;
    case gpu::PixelFormat::rg16Float: return TexturePixelFormat::rg16Float;
    case gpu::PixelFormat::bgra8Unorm: return TexturePixelFormat::bgra8;
    case gpu::PixelFormat::rgba16Unorm:
    case gpu::PixelFormat::rgba16Float: return TexturePixelFormat::rgba16;
    default: fatalError("DrawableTexturePool: a drawable of a format the canvas does not accept");
    }
}

}  // namespace

std::shared_ptr<Texture> DrawableTexturePool::texture(const ui::Drawable& drawable, ResourceManager& resourceManager) {
    const std::shared_ptr<gpu::Texture>& platformTexture = drawable.texture();
    GPUTexture gpuTexture;
    gpuTexture.mtlTexture = platformTexture;
    gpuTexture.descriptor.size = Int2(platformTexture->width(), platformTexture->height());
    gpuTexture.descriptor.pixelFormat = drawableFormat(platformTexture->pixelFormat());
    gpuTexture.descriptor.storageMode = TextureStorageMode::shared;
    gpuTexture.descriptor.isDrawable = true;
    gpuTexture.descriptor.mipmapLevels = 1;
    gpuTexture.descriptor.samples = 1;
    std::shared_ptr<Texture> wrapper;
    if (!pooledTextures.empty()) {
        // The move leaves a null pointer at the back, which pop_back() then drops.
        wrapper = std::move(pooledTextures.back());
        pooledTextures.pop_back();
        wrapper->replaceGPUTexture(std::move(gpuTexture));
    } else {
        wrapper = std::make_shared<Texture>(GUID(), std::move(gpuTexture));
        wrapper->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
        // The map lock is held across the insertion, as the AssumingLock call expects its caller
        // to have it.
        const ResourceManager::MapLock lock(resourceManager);
        resourceManager.insertAndCaptureAssumingLock(lock, wrapper);
    }
    inUseTextures.push_back(wrapper);
    return wrapper;
}

void DrawableTexturePool::release(const std::shared_ptr<Texture>& texture, ResourceManager& resourceManager) {
    std::erase(inUseTextures, texture);
    // Made on the first release, and again on the first one after releaseAll() has dropped it.
    if (!dummyTexture)
        dummyTexture = getAndCaptureTexture(resourceManager, TextureDescriptor::create({1, 1}, TexturePixelFormat::bgra8));
    texture->replaceGPUTexture(dummyTexture->gpuTexture());
    pooledTextures.push_back(texture);
}

void DrawableTexturePool::releaseAll(ResourceManager& resourceManager) {
    // The manager is told before the pointers are dropped, since each call needs the live texture.
    if (dummyTexture) resourceManager.release(*dummyTexture);
    dummyTexture.reset();
    for (const auto& t : pooledTextures) resourceManager.release(*t);
    for (const auto& t : inUseTextures) resourceManager.release(*t);
    pooledTextures.clear();
    inUseTextures.clear();
}

}  // namespace pemlark
