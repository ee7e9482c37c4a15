#pragma once
// What a successful image import made: a new symbol clip, or a new pixel layer of the open clip.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"

#include <optional>

namespace pemlark {

struct ImportedImageSuccessResult {
    std::optional<AnimationClipHandle> animationClip;
    std::optional<GUID> pixelLayer;
    // The id of what was made.
    [[nodiscard]] GUID id() const { return animationClip ? animationClip->id : *pixelLayer; }
};

}  // namespace pemlark
