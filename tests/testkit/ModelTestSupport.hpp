#pragma once
// Helpers the model tests share: clips built layer by layer.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include <memory>

namespace pemlark::test {

// A new layer of kind L with the id text, stored in the clip.
template <class L>
std::shared_ptr<L> addLayer(AnimationClip& clip, const char* id) {
    auto layer = std::make_shared<L>(g(id));
    clip.layers.add(layer);
    return layer;
}

// A new layer of any kind by id, made as its kind is created; a symbol shows the clip "clip".
inline std::shared_ptr<BaseLayer> makeLayerOfKind(LayerType type, GUID id) {
    if (type == LayerType::symbol) return std::make_shared<SymbolLayer>(AnimationClipHandle{g("clip")}, std::move(id));
    if (type == LayerType::video) return std::make_shared<VideoLayer>(VideoClipHandle(g("video")), std::move(id));
    return getLayerClass(type).create(std::move(id));
}

}  // namespace pemlark::test
