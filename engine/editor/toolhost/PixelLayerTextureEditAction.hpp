#pragma once
// The undo record of a change to the pixels of a pixel layer: the region it changed, the layer's
// content areas before and after, and the saved old (and, after the first undo, new) pixels. A
// content texture held by the record carries one capture until the history takes it over as a
// history texture when the record's step is pushed. Main thread.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/SharedTexture.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class PixelLayerTextureEditAction final : public UndoableAction, public RedoableAction {
public:
    // Old and new space are the layer's pixel coordinates before and after the edit. A zero
    // modifiedRegion stands for the whole old content area in old space. Both contents start
    // owned by the record; there is no new content until the first undo.
    PixelLayerTextureEditAction(std::string localizationKey, const BaseLayer& layer, IntRect modifiedRegion,
                                IntRect oldLayerContentArea, IntRect newLayerContentArea,
                                std::optional<TextureHandle> oldContent, IntRect undoTextureArea);

    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(EditorActionType::pixelLayerTextureEdit); }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
    [[nodiscard]] std::string localizationKey() const override { return key; }
    // Releases, once, the captures of the contents the record still owns.
    void dispose(const UndoDisposeContext& context) override;

    std::string key;  // may be empty: the group carries the name
    GUID layerId;
    IntRect modifiedRegionInOldSpace;
    IntRect modifiedRegionInNewSpace;
    IntRect oldLayerContentArea;            // zero size: the layer had no texture
    IntRect newLayerContentAreaInOldSpace;  // the size of the texture redo makes
    IntRect newLayerContentAreaInNewSpace;
    std::optional<TextureHandle> oldContent;
    std::optional<TextureHandle> newContent;
    IntRect undoTextureAreaInOldSpace;  // what oldContent covers
    std::optional<std::vector<SharedTexture::Owner>> ownersToKeepShared;
    bool oldContentIsOwnedByAction = true;
    bool newContentIsOwnedByAction = true;
    bool isDisposed = false;
};

}  // namespace pemlark
