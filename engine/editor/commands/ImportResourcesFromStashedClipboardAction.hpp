#pragma once
// The undo record of a paste from a clipboard stashed in another project: the clips, textures,
// audio and video clips the paste brought into this project. Undo marks them deleted, redo
// unmarks them; dropped after an undo, it removes the clips (with their pixel layers' texture
// ownerships) and the media for good, textures being left to the project's cleanup. The handlers
// live in Stash+Import.cpp. Main thread.
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/model/project/ProjectResources.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class ImportResourcesFromStashedClipboardAction final
    : public ClipRecord<EditorActionType::importResourcesFromClipboard> {
public:
    // A clip, or a texture, audio or video clip.
    using ImportedResourceHandle = AnyProjectResourceHandle;

    static constexpr std::string_view LOCALIZATION_KEY = "action.paste_layer";
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    void dispose(const UndoDisposeContext& context) override;

    bool isUndone = false;
    std::vector<ImportedResourceHandle> importedResources;
};

}  // namespace pemlark
