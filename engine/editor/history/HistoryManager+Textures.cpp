// History textures: the textures pixel edits keep for undo, owned by the project's history once
// their step is pushed. Cached in memory while the budget allows, otherwise stored in and reloaded
// from the project manager's history folder.
#include "engine/editor/history/HistoryManager.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/foundation/Date.hpp"

namespace pemlark {

void HistoryManager::registerHistoryTextures(PixelLayerTextureEditAction& action) {
    if (action.oldContent && action.oldContentIsOwnedByAction) {
        registerHistoryTexture(*action.oldContent);
        action.oldContentIsOwnedByAction = false;
    }
    if (action.newContent && action.newContentIsOwnedByAction) {
        registerHistoryTexture(*action.newContent);
        action.newContentIsOwnedByAction = false;
    }
}

void HistoryManager::registerHistoryTexture(const TextureHandle& texture) {
    mProjectManager->library().add(texture);
    // Not captured, or not a texture, is a fault of the caller: the manager ends the program.
    const std::shared_ptr<Texture> resource = mResourceManager->getCapturedResource(texture);
    resource->setReleasePolicy(ResourceReleasePolicy::cache);
    resource->setLastModifiedDate(Date::now());
    mResourceManager->release(*resource);
}

void HistoryManager::releaseHistoryTexture(const TextureHandle& texture) {
    mProjectManager->library().remove(texture);
    if (const std::shared_ptr<Resource> resource = mResourceManager->tryGetAndCaptureLoadedResource(texture)) {
        resource->setReleasePolicy(ResourceReleasePolicy::unload);
        mResourceManager->release(*resource);
    }
    // A write of the texture into its history file may still be on its way (an eviction, or the
    // unload just started): the file is only deleted once it is done.
    mResourceManager->waitForUnloadingTask(texture.id());
    if (const auto path = mProjectManager->library().pathFor(texture); path && FileIO::fileExists(*path))
        FileIO::printIfFailed(FileIO::deleteFile(*path));
}

}  // namespace pemlark
