#pragma once
// The parameters of the marker commands (Markers.hpp): a frame marker set, added or removed, and
// the layer made the fill reference.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/FrameMarker.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

struct EditMarkerAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.edit_markers";
    std::optional<FrameMarker> marker;  // none: remove
    int64_t markerIndex = 0;            // the count or more: append
};

struct ChangeFillReferenceAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.layer_toggle_fill_reference";
    GUID layer;
};

}  // namespace pemlark
