#pragma once
// The Editor's pixel textures (EditorCopyOnWrite.cpp, EditorPixelLayerTextureEdits.cpp). Their
// GPU work goes to the canvas's render queue, and every texture it touches stays captured until
// the queue's release nodes have run. A texture that cannot be loaded is logged and stands as
// cleared pixels: a copy of it is cleared, a write of it leaves the pixels as they are.
// Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <memory>
#include <optional>

namespace pemlark {

// The pixel brush sub-tool while it holds a layer in its own working texture.
[[nodiscard]] std::shared_ptr<PixelLayerEditDelegate> pixelLayerEditDelegate(const Editor& editor);
void setPixelLayerEditDelegate(Editor& editor, std::weak_ptr<PixelLayerEditDelegate> delegate);
// Gives the action's pixel layer a copy of its texture when another owner shares it; with
// registerUndo the copy is recorded in a group of the history (when there is one). True when
// a copy was made.
bool copyOnWriteIfShared(Editor& editor, const std::shared_ptr<CopyOnWriteAction>& action, bool registerUndo);
// The copy itself (also the redo of type 5): a new texture of the same description, filled
// from the shared one on the render queue, owned by the layer alone.
std::shared_ptr<CopyOnWriteAction> performCopyOnWrite(Editor& editor, const std::shared_ptr<CopyOnWriteAction>& action);
// The layer shares the previous owner's texture again; the copy is left without an owner.
std::shared_ptr<CopyOnWriteAction> undoCopyOnWrite(Editor& editor, const std::shared_ptr<CopyOnWriteAction>& action);
// The first undo saves the region's new pixels (a history texture when there is a history);
// each undo then writes the old content back.
std::shared_ptr<PixelLayerTextureEditAction> undoPixelLayerTextureEdit(
    Editor& editor, const std::shared_ptr<PixelLayerTextureEditAction>& action);
std::shared_ptr<PixelLayerTextureEditAction> redoPixelLayerTextureEdit(
    Editor& editor, const std::shared_ptr<PixelLayerTextureEditAction>& action);
// Writes the record's old or new content (absent: none) into its layer, re-creating the
// layer's texture first when the content area it needs differs.
void applyPixelLayerTextureEdit(Editor& editor, const std::optional<TextureHandle>& content,
                                PixelLayerTextureEditAction& action);

}  // namespace pemlark
