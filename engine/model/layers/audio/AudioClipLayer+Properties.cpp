/*
 * Builds the startOffset property under the layer's registered name and kind once, in a
 * function-local static that later calls return by reference.
 */
#include "engine/model/layers/audio/AudioClipLayer+Properties.hpp"

namespace pemlark {

const AudioClipLayerProperties& audioClipLayerProperties() {
    static const AudioClipLayerProperties properties = [] {
        const LayerPropertyRegistrar<AudioClipLayer> r("AudioClipLayer", LayerType::audioClip);
        return AudioClipLayerProperties{
            .startOffset = r.field<&AudioClipLayer::startOffset>("startOffset"),
        };
    }();
    return properties;
}

}  // namespace pemlark
