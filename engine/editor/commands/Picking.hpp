#pragma once
// Picking layers under a screen point: the layers' hit tests where they are drawn (through their
// effects), and the id pass that decides among overlapping candidates.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pemlark {

// Pixels on each axis of the id pass's read-back around the point.
inline constexpr int64_t PICK_WINDOW_SIZE = 20;

// The layer under the screen point, lifted to the group level of the current selection.
[[nodiscard]] std::shared_ptr<BaseLayer> pickLayer(AnimationEditor& editor, Float2 screenPoint,
                                                   const std::optional<GUID>& currentSelection);
// The topmost layer under the point (of the kind, when given) and whether several are there.
[[nodiscard]] std::pair<std::shared_ptr<BaseLayer>, bool> hitTestLayers(AnimationEditor& editor,
                                                                        std::optional<LayerType> type,
                                                                        bool firstHitOnly, Float2 screenPoint);
[[nodiscard]] std::optional<GUID> childLayer(AnimationEditor& editor, const GroupLayer& group, Float2 screenPoint);
// The id counted most; among equal counts the first in iteration order.
[[nodiscard]] std::optional<GUID> mostFrequentLayerId(const std::unordered_map<GUID, int64_t>& counts);
// The id pass that decides among overlapping candidates: the counts of each layer's pixels in
// the 20 × 20 window around the point; empty on a canvas of zero size.
[[nodiscard]] std::unordered_map<GUID, int64_t> countLayerIdsAround(AnimationEditor& editor, Float2 screenPoint);

}  // namespace pemlark
