/*
 * Builds the record of a pixel edit with the old texture it is handed, and on dispose gives back
 * through the context's resource manager whichever textures are still flagged as its own.
 */
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

// A zero modifiedRegion is replaced by oldLayerContentArea in old space only; in new space it
// stays zero, so the two regions then differ.
PixelLayerTextureEditAction::PixelLayerTextureEditAction(std::string localizationKey, const BaseLayer& layer,
                                                         IntRect modifiedRegion, IntRect oldLayerContentArea,
                                                         IntRect newLayerContentArea,
                                                         std::optional<TextureHandle> oldContent,
                                                         IntRect undoTextureArea)
    : key(std::move(localizationKey)),
      layerId(layer.id()),
      modifiedRegionInOldSpace(modifiedRegion == IntRect{} ? oldLayerContentArea : modifiedRegion),
      modifiedRegionInNewSpace(modifiedRegion),
      oldLayerContentArea(oldLayerContentArea),
      newLayerContentAreaInOldSpace(newLayerContentArea),
      newLayerContentAreaInNewSpace(newLayerContentArea),
      oldContent(std::move(oldContent)),
      undoTextureAreaInOldSpace(undoTextureArea) {}

void PixelLayerTextureEditAction::dispose(const UndoDisposeContext& context) {
    if (isDisposed) return;
    if ((oldContent && oldContentIsOwnedByAction) || (newContent && newContentIsOwnedByAction)) {
        // Checked only when a release is due, so a record that owns no content can be disposed
        // without a resource manager.
        if (!context.resourceManager) fatalError("PixelLayerTextureEditAction.dispose: no resource manager");
        if (oldContent && oldContentIsOwnedByAction) context.resourceManager->release(*oldContent);
        if (newContent && newContentIsOwnedByAction) context.resourceManager->release(*newContent);
    }
    // The handles stay set after their release, so this flag alone keeps a second call from
    // releasing them again.
    isDisposed = true;
}

}  // namespace pemlark
