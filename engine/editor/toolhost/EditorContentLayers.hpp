#pragma once
// The Editor's new content layers. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/LayerType.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace pemlark {

// Where addContentLayer puts a new layer: offset added to the reference's sibling index when
// placed relative to it (or at the end of a reference group with intoGroup), else at index;
// the reference is the selected layer when none is given.
struct AddContentLayerPlacement {
    int64_t offset = 1;
    int64_t index = 0;
    bool relativeToReference = true;
    bool intoGroup = false;
    std::optional<GUID> referenceLayerId;
};

// A new content layer of the kind next to the reference, in the selected drawing (a
// frame-by-frame layer added above the selection first when the selected one cannot take
// it), selected, as one undo step "action.add_layer" (nested in an open group); a selected
// placeholder becomes a layer of the kind under its id instead. configure runs on the new
// layer before it is recorded. The new id; none without an animation editor or when nothing
// was added.
std::optional<GUID> addContentLayer(Editor& editor, LayerType type, const AddContentLayerPlacement& placement = {},
                                    const std::function<void(BaseLayer&)>& configure = {});
// Path layers in a vector group and vector groups (empty groups too when allowed).
[[nodiscard]] bool isVectorGroupTarget(const Editor& editor, const BaseLayer* layer, bool allowEmptyGroup);

}  // namespace pemlark
