#pragma once
// The parameters of the layer commands (Layers.hpp, Clear.hpp): adding a layer (on the timeline,
// into a group or into a drawing), adding one into the drawing shown at the current frame,
// deleting, moving, duplicating, showing, locking and clearing layers, their pivots and inserted
// shapes. Plain values made by the caller for one call.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/LayerType.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark {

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

// The layer whose pivot follows its content; contentBounds (in the layer's own space) when the
// caller knows them, else they are measured.
struct AutoAdjustPivotAction {
    static constexpr std::string_view localizationKey = "";
    GUID layer;
    std::optional<Rect> contentBounds;
};

struct MoveLayerAction {
    static constexpr std::string_view localizationKey = "action.move_layer";
    struct Item {
        GUID layer;
        std::optional<GUID> from;  // the group holding it now; none: the top level
        std::optional<GUID> into;  // the group to hold it; none: the top level
        int64_t toIndex = 0;       // among the new siblings in render order; past the end appends
    };
    std::vector<Item> items;
};

struct DuplicateLayerAction {
    static constexpr std::string_view localizationKey = "action.duplicate_layer";
    std::unordered_set<GUID> layers;
};

struct ChangeLayerVisibilityAction {
    static inline std::string localizationKey = "action.layer_toggle_visible";
    GUID layer;
    bool visible = true;
};

struct ChangeLayerLockAction {
    static inline std::string localizationKey = "action.layer_toggle_lock";
    std::unordered_set<GUID> layers;
    bool locked = false;
};

struct ClearLayerAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.clear_layer";
    GUID layer;
};

struct InsertShapeAction {
    static inline std::string localizationKey = "action.add_shape";
    std::shared_ptr<const ShapePreset> preset;
};

}  // namespace pemlark
