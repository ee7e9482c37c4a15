#pragma once
// The typed resolution that the panel's callbacks share (their .cpp files only).
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <utility>

namespace pemlark {

// The editor and the layer of the id when the layer is exactly of class L; both null otherwise.
template <class L>
[[nodiscard]] ResolvedLayer<L> resolveLayer(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    ResolvedLayer<BaseLayer> any = resolveAnyLayer(host, layerId);
    std::shared_ptr<L> typed = layerAs<L>(any.layer);
    if (!typed) return {};
    return {std::move(any.editor), std::move(typed)};
}

}  // namespace pemlark
