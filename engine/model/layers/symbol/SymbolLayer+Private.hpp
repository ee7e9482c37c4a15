#pragma once
// Helpers shared by the symbol layer's files.
#include "engine/core/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

namespace symbol_layer {

// A frame toward zero as an integer: NaN gives 1, values past the Int range saturate.
[[nodiscard]] int64_t frameToInt(double frame);
// The clip's last globally visible frame, at least 1: the length a symbol loops over. Videos
// count their frames through the resource manager (none: 0 frames).
[[nodiscard]] int64_t loopLength(AnimationClip& clip, ResourceManager* resources);
// The "ti" channel when it holds integer keyframes.
[[nodiscard]] const KeyframeChannelData* timeChannel(const std::optional<KeyframeData>& keyframes);
// Whether a whole number held in a double is odd.
[[nodiscard]] bool isOdd(double wholeNumber);

}  // namespace symbol_layer
}  // namespace pemlark
