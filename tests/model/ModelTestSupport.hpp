#pragma once
// Helpers the model tests share: clips built layer by layer.
#include "engine/model/AnimationClip.hpp"
#include "tests/model/RecordCheck.hpp"

#include <memory>

namespace pemlark::test {

// A new layer of kind L with the id text, stored in the clip.
template <class L>
std::shared_ptr<L> addLayer(AnimationClip& clip, const char* id) {
    auto layer = std::make_shared<L>(g(id));
    clip.layers.add(layer);
    return layer;
}

}  // namespace pemlark::test
