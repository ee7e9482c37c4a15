#pragma once
// What the editor asks of the pixel brush sub-tool while it holds a pixel layer in a working
// texture of its own: texture edits of that layer are read from and written into the working
// copy instead of the layer's texture. Main thread.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <optional>

namespace pemlark {

class PixelLayerEditDelegate {
public:
    virtual ~PixelLayerEditDelegate() = default;
    // True while the sub-tool holds that pixel layer in its working texture.
    [[nodiscard]] virtual bool isEditing(const GUID& layerId) const = 0;
    // Writes the record's old or new content (absent: none) into the working copy, in place of
    // the editor's own write into the layer.
    virtual void applyTextureEdit(const std::optional<TextureHandle>& content, PixelLayerTextureEditAction& action) = 0;
    // Fills the texture with the working copy's pixels of the record's modified region (new
    // space); the caller keeps its capture of the texture.
    virtual void copyModifiedRegion(const TextureHandle& into, const PixelLayerTextureEditAction& action) = 0;
};

}  // namespace pemlark
