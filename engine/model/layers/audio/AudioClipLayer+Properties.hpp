#pragma once
// The editable properties of audio clip layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"

namespace pemlark {

struct AudioClipLayerProperties {
    LayerProperty<AudioClipLayer, int64_t> startOffset;
};

// Registered on first use.
[[nodiscard]] const AudioClipLayerProperties& audioClipLayerProperties();

}  // namespace pemlark
