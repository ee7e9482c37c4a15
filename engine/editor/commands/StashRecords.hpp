#pragma once
// The values of the stash commands (Stash.hpp): what a copied clipboard element needs besides
// itself (the textures the clipboard owns for it and the clips and media its layers show), and
// what importing a stashed clipboard into a project gave.
#include "engine/foundation/GUID.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/values/SharedTexture.hpp"

#include <optional>
#include <unordered_map>

namespace pemlark {

// A clipboard-owned texture with the duplication ids it was found under.
struct CopiedSharedTexture {
    SharedTexture texture;
    DuplicationResult::DuplicatedSharedTexture ids;
    bool operator==(const CopiedSharedTexture&) const = default;
};

struct StashedClipboardImport {
    std::unordered_map<GUID, GUID> resourceIds;  // clip, audio and video ids to their imported copies
    // Clipboard owners of the copied pixel layers to the textures they show here.
    std::optional<std::unordered_map<GUID, SharedTexture>> textureOwners;
    bool failed = false;  // the import was rolled back: nothing is to be pasted
};

}  // namespace pemlark
