#pragma once
// The parameters of the rasterizing commands (Rasterize.hpp): a layer or its effects turned into
// pixels, timeline layers turned into frame-by-frame pixels, a pixel layer made to tile, and the
// render step a rasterizing run draws with.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace pemlark {

struct SeamlessRepeatTextureAction {
    static inline std::string localizationKey;  // empty: the step carries no name
    GUID layer;
};

struct RasterizeLayerAction {
    static constexpr std::string_view localizationKey = "action.rasterize_layer";
    GUID layer;
};

// Emits what is rasterized into the prepared context and queue.
using RasterizeRenderStep = std::function<void(LayerRenderContext&, RenderQueue&)>;

struct RasterizeAnimationLayersAction {
    static constexpr std::string_view localizationKey = "action.rasterize_layer";
    std::unordered_set<GUID> layers;
};

}  // namespace pemlark
