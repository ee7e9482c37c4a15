#pragma once
// What a layer copied into the second part of a split drawing asks of the editor that splits it,
// so that its content continues where the first part stopped: the keyframe split, the undoable
// edits of its properties and keyframes, and what its own evaluation reaches. The editor
// implements it. Main thread.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/layers/LayerProperty.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace pemlark {

class DrawingSplitEditor {
public:
    virtual ~DrawingSplitEditor() = default;

    // Re-bases the layer's keyframes at the offset, as one undoable edit: in every channel but
    // the one left out, the keyframes at or before the offset give way to one holding the value
    // there, and the channel counts its frames from the offset.
    virtual void splitKeyframes(BaseLayer& layer, int64_t offset, const std::optional<KeyframeChannel>& except) = 0;

    // Writes an integer property of the layer as one undoable edit in a history group of that
    // name, merged by layer and property path: the layer is stamped now, the layer properties
    // refresh and a whole-canvas render are asked for and the layer is marked updated.
    template <class L>
    void edit(std::string_view name, BaseLayer& layer, const LayerProperty<L, int64_t>& property, int64_t newValue) {
        editInteger(
            name, layer, property.path(),
            [property](const BaseLayer& l) { return property.get(LayerProperty<L, int64_t>::cast(l, property.path())); },
            [property](BaseLayer& l, const int64_t& v) { property.set(LayerProperty<L, int64_t>::cast(l, property.path()), v); },
            newValue);
    }
    virtual void editInteger(std::string_view name, BaseLayer& layer, const PropertyPath& path,
                             std::function<int64_t(const BaseLayer&)> get,
                             std::function<void(BaseLayer&, const int64_t&)> set, int64_t newValue) = 0;

    // A keyframable property written at a local frame in a history group of that name: the
    // channel's keyframe there when the channel has keyframes (or one added when asked), else
    // the property's own value.
    virtual void editKeyframe(std::string_view name, BaseLayer& layer, int64_t frame, bool autoAddKeyframe,
                              const std::shared_ptr<const KeyframePropertyRef>& property,
                              const KeyframeSingleValue& newValue) = 0;

    // Drops the channel's keyframes from the layer as one undoable edit of its keyframes; no
    // edit when it has none there.
    virtual void removeKeyframeChannel(BaseLayer& layer, const KeyframeChannel& channel) = 0;

    // The clip being edited, and what the layers' updates reach: the project's clips (by the
    // project's identifier) and resources.
    [[nodiscard]] virtual const AnimationClip& currentClip() const = 0;
    [[nodiscard]] virtual const RenderDataServices& renderDataServices() const = 0;
    [[nodiscard]] virtual GUID projectId() const = 0;
};

}  // namespace pemlark
