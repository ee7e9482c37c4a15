#pragma once
// What a copied clipboard element needs besides itself: the textures the clipboard owns for it
// and the clips and media its layers show.
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/values/SharedTexture.hpp"

namespace pemlark {

// A clipboard-owned texture with the duplication ids it was found under.
struct CopiedSharedTexture {
    SharedTexture texture;
    DuplicationResult::DuplicatedSharedTexture ids;
    bool operator==(const CopiedSharedTexture&) const = default;
};

}  // namespace pemlark
