#pragma once
// The state of one keyframe drag on the timeline, shared by the timeline and the animation editor
// from the drag's first hover to its drop, and the parameters of one hover update. Every update
// rebuilds the touched channels from the snapshot taken when the drag first touched them, so the
// moves of one update never pile up on those of the one before. Main thread.
#include "engine/foundation/GUID.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pemlark {

class KeyframesMoveData {
public:
    struct DragItemData {
        KeyframeChannel channelOrGroup;  // a leaf channel or a channel group of the layer
        KeyframeUIState::KeyframeInfo keyframeInfo;
    };
    // The older form of a drag item, which names the property by an id; no update reads it.
    struct LegacyDragItemData {
        GUID propertyOrGroup;
        KeyframeUIState::KeyframeInfo keyframeInfo;
    };
    // Both in the local frames of the item's layer.
    struct Move {
        int64_t sourceLocalFrame = 0;
        int64_t destinationLocalFrame = 0;
        bool operator==(const Move&) const = default;
    };

    KeyframesMoveData(std::vector<DragItemData> items, int64_t indexOfReferenceItem)
        : dragItems(std::move(items)), indexOfReferenceDragItem(indexOfReferenceItem) {}
    KeyframesMoveData(const KeyframesMoveData&) = delete;
    KeyframesMoveData& operator=(const KeyframesMoveData&) = delete;

    // Each channel, by layer and channel, as it was before the drag first changed it.
    std::unordered_map<KeyframeTrack, KeyframeChannelData> initialKeyframeChannelData;
    // The moves of the latest update, by the index of the drag item; empty while the drop is
    // refused where the drag hovers.
    std::unordered_map<int64_t, Move> moves;
    std::unordered_map<int64_t, int64_t> lastDropLocations;
    bool alreadyCheckedLayerLockedStatus = false;
    bool layersAreEditable = true;
    // Set once an update moved a keyframe past another; never cleared for the drag.
    bool movesDidReorderKeyframes = false;
    std::optional<int64_t> lastHoveredFrame;
    std::vector<DragItemData> dragItems;
    // The item whose place the hovered frame names.
    int64_t indexOfReferenceDragItem = 0;
};

// One hover update of a keyframe drag: the hovered frame of the clip's timeline.
struct MoveKeyframesAction {
    static constexpr const char* localizationKey = "action.move_keyframes";

    int64_t frame = 0;
    std::shared_ptr<KeyframesMoveData> moveData;
};

}  // namespace pemlark
