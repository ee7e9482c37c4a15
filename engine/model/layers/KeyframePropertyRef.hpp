#pragma once
// A property reference binds one keyframable property of one layer kind to its channel: read
// and write its rest value on the layer and its evaluated value in the kind's render data, so
// that editors, inspectors and modifier effects reach any property without knowing the class.
// A reference is a plain record of the channel and accessors, copied freely.
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/keyframes/PropertyModification.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class KeyframePropertyRef {
public:
    explicit KeyframePropertyRef(KeyframeChannel channel) : mChannel(std::move(channel)) {}
    virtual ~KeyframePropertyRef() = default;

    [[nodiscard]] const KeyframeChannel& channel() const { return mChannel; }
    [[nodiscard]] virtual KeyframeValueType getValueType() const = 0;
    // Whether the layer is of the reference's layer class.
    [[nodiscard]] virtual bool appliesTo(const BaseLayer& layer) const = 0;
    // The layer must be of the reference's layer class: callers take the reference from it.
    [[nodiscard]] virtual KeyframeSingleValue getValue(const BaseLayer& layer) const = 0;
    // A value of another case is ignored.
    virtual void setValue(BaseLayer& layer, const KeyframeSingleValue& value) const = 0;

    // The evaluated value in the layer's render data in a set (the entry is made on first
    // access); none for references without render-data accessors.
    [[nodiscard]] virtual std::optional<KeyframeSingleValue> getRenderDataValue(RenderDataSet& set,
                                                                                const GUID& layerId) const = 0;
    virtual void setRenderDataValue(RenderDataSet& set, const GUID& layerId, const KeyframeSingleValue& value) const = 0;

private:
    KeyframeChannel mChannel;
};

using KeyframePropertyRefPtr = std::shared_ptr<const KeyframePropertyRef>;

// Clamps a written float: lo when not above lo (a NaN gives lo), hi when not below hi.
[[nodiscard]] float clampPropertyValue(float v, std::optional<float> lo, std::optional<float> hi);

// The reference of value type V for layers of class TLayer with render data TLayer::RenderData.
// Without getRD and setRD it has no render-data accessors (the older whole-path references).
template <class TLayer, class V>
class KeyframePropertyValueRef final : public KeyframePropertyRef {
public:
    using RenderData = typename TLayer::RenderData;

    std::function<V(const TLayer&)> get;
    std::function<void(TLayer&, V)> set;
    std::function<V(RenderData&)> getRD;
    std::function<void(RenderData&, V)> setRD;
    // Writes the render data without the limits (modifications store their result as it comes
    // out); setRD when not given.
    std::function<void(RenderData&, V)> storeRD;

    KeyframePropertyValueRef(KeyframeChannel channel, std::function<V(const TLayer&)> get_,
                             std::function<void(TLayer&, V)> set_, std::function<V(RenderData&)> getRD_ = {},
                             std::function<void(RenderData&, V)> setRD_ = {})
        : KeyframePropertyRef(std::move(channel)), get(std::move(get_)), set(std::move(set_)),
          getRD(std::move(getRD_)), setRD(std::move(setRD_)) {}

    // The property of the layer and of its render data reached through two accessors that
    // return it in place; floats are clamped to the optional limits when written.
    static std::shared_ptr<KeyframePropertyValueRef> make(KeyframeChannel channel, V& (*value)(TLayer&),
                                                          V& (*renderData)(RenderData&),
                                                          std::optional<float> min = std::nullopt,
                                                          std::optional<float> max = std::nullopt) {
        auto limit = [min, max](V v) {
            if constexpr (std::is_same_v<V, float>) return clampPropertyValue(v, min, max);
            else return v;
        };
        auto ref = std::make_shared<KeyframePropertyValueRef>(
            std::move(channel), [value](const TLayer& l) { return value(const_cast<TLayer&>(l)); },
            [value, limit](TLayer& l, V v) { value(l) = limit(std::move(v)); },
            [renderData](RenderData& d) { return renderData(d); },
            [renderData, limit](RenderData& d, V v) { renderData(d) = limit(std::move(v)); });
        ref->storeRD = [renderData](RenderData& d, V v) { renderData(d) = std::move(v); };
        return ref;
    }

    [[nodiscard]] KeyframeValueType getValueType() const override {
        return KeyframeSingleValue{V{}}.type();
    }
    [[nodiscard]] bool appliesTo(const BaseLayer& layer) const override {
        return dynamic_cast<const TLayer*>(&layer) != nullptr;
    }
    [[nodiscard]] KeyframeSingleValue getValue(const BaseLayer& layer) const override {
        return {get(static_cast<const TLayer&>(layer))};
    }
    void setValue(BaseLayer& layer, const KeyframeSingleValue& value) const override {
        if (const V* v = value.as<V>()) set(static_cast<TLayer&>(layer), *v);
    }
    // Typed access to render data the caller already holds.
    [[nodiscard]] KeyframeSingleValue getRenderDataValue(RenderData& d) const { return {getRD(d)}; }
    void setRenderDataValue(RenderData& d, const KeyframeSingleValue& value) const {
        if (const V* v = value.as<V>()) setRD(d, *v);
    }
    // Combines the value evaluated in d with the operand and stores the result unclamped; false,
    // changing nothing, without render-data accessors.
    bool apply(PropertyModificationOperation op, const KeyframeSingleValue& value, RenderData& d) const {
        if (!getRD || !setRD) return false;
        const KeyframeSingleValue result = combine(getRenderDataValue(d), value, op);
        if (const V* v = result.as<V>()) (storeRD ? storeRD : setRD)(d, *v);
        return true;
    }
    [[nodiscard]] std::optional<KeyframeSingleValue> getRenderDataValue(RenderDataSet& s,
                                                                        const GUID& layerId) const override {
        if (!getRD) return std::nullopt;
        return s.withRenderData<RenderData>(layerId, [this](RenderData& d) { return getRenderDataValue(d); });
    }
    void setRenderDataValue(RenderDataSet& s, const GUID& layerId, const KeyframeSingleValue& value) const override {
        if (!setRD) return;
        s.withRenderData<RenderData>(layerId, [&](RenderData& d) { setRenderDataValue(d, value); });
    }
};

template <class TLayer>
using KeyframePropertyFloatRef = KeyframePropertyValueRef<TLayer, float>;
template <class TLayer>
using KeyframePropertyIntRef = KeyframePropertyValueRef<TLayer, int64_t>;
template <class TLayer>
using KeyframePropertyPositionValueRef = KeyframePropertyValueRef<TLayer, PathControlPoint>;
template <class TLayer>
using KeyframePropertyFillRef = KeyframePropertyValueRef<TLayer, Fill>;
template <class TLayer>
using KeyframePropertyLegacyPathRef = KeyframePropertyValueRef<TLayer, Path>;
template <class TLayer>
using KeyframePropertyRGBColorRef = KeyframePropertyValueRef<TLayer, RGBColor>;
template <class TLayer>
using KeyframePropertyRGBAColorRef = KeyframePropertyValueRef<TLayer, RGBAColor>;

// The references of the transform channels ("pos", "x", "y", "rot", "sX", "sY") for a layer
// class with a `transform` whose render data has one; none for any other channel ("s" too).
template <class TLayer>
KeyframePropertyRefPtr transformPropertyRef(const KeyframeChannel& channel) {
    using RD = typename TLayer::RenderData;
    if (channel.kind != KeyframeChannel::Kind::channel) return nullptr;
    const std::string& n = channel.name;
    if (n == "pos") {
        return std::make_shared<KeyframePropertyPositionValueRef<TLayer>>(
            channel, [](const TLayer& l) { return PathControlPoint{l.transform.position, {}, {}}; },
            [](TLayer& l, PathControlPoint p) { l.transform.position = p.position; },
            [](RD& d) { return PathControlPoint{d.transform.position, {}, {}}; },
            [](RD& d, PathControlPoint p) { d.transform.position = p.position; });
    }
    using F = KeyframePropertyFloatRef<TLayer>;
    if (n == "x") return F::make(channel, [](TLayer& l) -> float& { return l.transform.position.x; },
                                 [](RD& d) -> float& { return d.transform.position.x; });
    if (n == "y") return F::make(channel, [](TLayer& l) -> float& { return l.transform.position.y; },
                                 [](RD& d) -> float& { return d.transform.position.y; });
    if (n == "rot") return F::make(channel, [](TLayer& l) -> float& { return l.transform.rotation; },
                                   [](RD& d) -> float& { return d.transform.rotation; });
    if (n == "sX") return F::make(channel, [](TLayer& l) -> float& { return l.transform.scale.x; },
                                  [](RD& d) -> float& { return d.transform.scale.x; });
    if (n == "sY") return F::make(channel, [](TLayer& l) -> float& { return l.transform.scale.y; },
                                  [](RD& d) -> float& { return d.transform.scale.y; });
    return nullptr;
}

// The property's value at a local frame: the tweened keyframe value (positions in a straight
// line) when its channel holds keyframes of the reference's type, else the rest value.
[[nodiscard]] KeyframeSingleValue findKeyframeValue(const BaseLayer& layer, const KeyframePropertyRef& property,
                                                    int64_t frame);
// None only without a layer; no frame is frame 0.
[[nodiscard]] std::optional<KeyframeSingleValue> tryFindKeyframeValue(const BaseLayer* layer,
                                                                      const KeyframePropertyRef& property,
                                                                      std::optional<int64_t> frame);

// The kind's member of the property modification: the value types it changes.
template <class TLayer>
constexpr PropertyModificationValueTypes modifiedValueTypesOf() {
    if constexpr (requires { TLayer::MODIFIED_VALUE_TYPES; }) return TLayer::MODIFIED_VALUE_TYPES;
    else return PropertyModificationValueTypes::all;
}

namespace property_modification_detail {

template <class TLayer, class V>
bool combineInRenderData(const KeyframePropertyRef& ref, const KeyframeSingleValue& value,
                         PropertyModificationOperation op, typename TLayer::RenderData& renderData) {
    const auto* typed = dynamic_cast<const KeyframePropertyValueRef<TLayer, V>*>(&ref);
    return typed && typed->apply(op, value, renderData);
}

}  // namespace property_modification_detail

// Applies (channel, value, operation) to a layer's evaluated render data, never to its keyframes
// or stored properties: each leaf channel of the channel (KeyframeUIState::nonGroupChannels, the
// position not split) that the layer has a reference for gets the value combined into it by the
// reference's value type (positions, fills and colours change only when replaced by a value of
// their type; older whole paths never), and didModify hears every such leaf, in order.
template <class TLayer>
void applyPropertyModification(const KeyframeChannel& channel, const KeyframeSingleValue& value,
                               PropertyModificationOperation op, const TLayer& layer,
                               typename TLayer::RenderData& renderData,
                               const std::function<void(const KeyframeChannel&)>& didModify = {}) {
    namespace detail = property_modification_detail;
    constexpr bool floatsOnly = modifiedValueTypesOf<TLayer>() == PropertyModificationValueTypes::floatOnly;
    for (const KeyframeChannel& leaf : KeyframeUIState::nonGroupChannels(channel, layer, false)) {
        const KeyframePropertyRefPtr ref = layer.getKeyframePropertyRef(leaf);
        if (!ref) continue;
        const KeyframeValueType type = ref->getValueType();
        if (type == KeyframeValueType::float_) {
            detail::combineInRenderData<TLayer, float>(*ref, value, op, renderData);
        } else if constexpr (!floatsOnly) {
            auto& d = renderData;
            switch (type) {
                case KeyframeValueType::int_: detail::combineInRenderData<TLayer, int64_t>(*ref, value, op, d); break;
                case KeyframeValueType::position:
                    detail::combineInRenderData<TLayer, PathControlPoint>(*ref, value, op, d);
                    break;
                case KeyframeValueType::fill: detail::combineInRenderData<TLayer, Fill>(*ref, value, op, d); break;
                case KeyframeValueType::rgbColor: detail::combineInRenderData<TLayer, RGBColor>(*ref, value, op, d); break;
                case KeyframeValueType::rgbaColor: detail::combineInRenderData<TLayer, RGBAColor>(*ref, value, op, d); break;
                case KeyframeValueType::float_:
                case KeyframeValueType::legacyPath: break;
            }
        } else {
            continue;  // a kind of floats only leaves its other references alone
        }
        if (didModify) didModify(leaf);
    }
}

// Runs body once with a modifier bound to applyPropertyModification for the layer and its render
// data in the set (made with its defaults when missing). The modifier must not outlive body.
template <class TLayer>
void withLayerPropertyModificationContext(const TLayer& layer, RenderDataSet& set,
                                          const std::function<void(const PropertyModifier&)>& body,
                                          const std::function<void(const KeyframeChannel&)>& onChannelModified = {}) {
    using RD = typename TLayer::RenderData;
    set.withRenderData<RD>(layer.id(), [&](RD& renderData) {
        body([&](const KeyframeChannel& channel, const KeyframeSingleValue& value, PropertyModificationOperation op) {
            applyPropertyModification(channel, value, op, layer, renderData, onChannelModified);
        });
    });
}

}  // namespace pemlark
