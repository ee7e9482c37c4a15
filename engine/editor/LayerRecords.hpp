#pragma once
// The parameters of the animation editor's layer commands: adding a layer (on the timeline, into
// a group or into a drawing), adding one into the drawing shown at the current frame, deleting
// layers. Plain values made by the caller for one call.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/LayerType.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace pemlark {

class BaseLayer;

struct AddLayerAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.add_layer";

    LayerType layerType = LayerType::pixel;
    // Called once on the new layer before it is placed.
    std::function<void(BaseLayer&)> configureNewLayer;
    std::optional<GUID> drawingId;  // a content layer of that drawing
    std::optional<GUID> groupId;    // into that group's children
    // The place in the target's list, clamped into 0 through its length.
    int64_t insertionIndex = 0;
    bool selectNewLayer = false;
};

// The drawing is the one the selected animation layer shows at the current frame.
struct AddLayerInDrawingAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.add_layer";

    LayerType layerType = LayerType::pixel;
    std::function<void(BaseLayer&)> configureNewLayer;
    std::optional<GUID> groupId;
    int64_t insertionIndex = 0;
    bool selectNewLayer = false;
};

struct DeleteLayerAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.delete_layer";

    std::unordered_set<GUID> layers;
};

}  // namespace pemlark
