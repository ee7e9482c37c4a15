/*
 * Builds the opacity slider and the blend-mode dropdown of one layer and carries out their
 * changes. The callbacks hold a weak host and a layer id, not a layer, and look both up through
 * resolveLayer each time they run; when that fails, a read gives a neutral value and a write does
 * nothing. Keyframed opacity is read with findKeyframeValue and written with editKeyframe, while
 * the frame-by-frame layer's opacity and the blend modes are plain fields written with edit and a
 * property descriptor. The member templates live here and are instantiated at the end for a fixed
 * list of layer classes.
 */
#include "engine/ui/properties/BlendingControls.hpp"

#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/pixel/PixelLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"
#include "engine/model/layers/text/TextLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "platform/foundation/Fatal.hpp"

#include <any>
#include <memory>
#include <type_traits>

namespace pemlark {
namespace {

// Below 0 (and not a number) gives 0, above 1 gives 1.
float unitOpacity(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

// Chosen at compile time, so each instantiation contains a single return. The last branch catches
// whatever class is not named above it; a new layer class therefore needs its own branch, or it
// would be handed the frame-by-frame layer's descriptor, which belongs to another class than L.
template <class L>
const LayerProperty<L, BlendMode>& blendModePropertyOf() {
    if constexpr (std::is_same_v<L, PixelLayer>) return pixelLayerProperties().blendMode;
    else if constexpr (std::is_same_v<L, VectorLayer>) return vectorLayerProperties().blendMode;
    else if constexpr (std::is_same_v<L, TextLayer>) return textLayerProperties().blendMode;
    else if constexpr (std::is_same_v<L, PathLayer>) return pathLayerProperties().blendMode;
    else if constexpr (std::is_same_v<L, SymbolLayer>) return symbolLayerProperties().blendMode;
    else if constexpr (std::is_same_v<L, GroupLayer>) return groupLayerProperties().blendMode;
    else return standardAnimationLayerProperties().blendMode;
}

}  // namespace

// Works on a copy, because inserting into the shared list would offer pass-through to layers that
// must not have it. The static is filled on the first call, so the titles are looked up once and
// kept from then on.
const std::vector<DropdownControl::Group>& layerBlendModeOptionsWithPassthrough() {
    static const std::vector<DropdownControl::Group> options = [] {
        std::vector<DropdownControl::Group> copy = layerBlendModeOptions();
        DropdownControl::Item passthrough;
        passthrough.title = localized(localizationKey(BlendMode::passthrough));
        // The value must be stored as exactly BlendMode: setBlendMode casts it back to that type
        // and stops on anything else.
        passthrough.data = BlendMode::passthrough;
        // front() needs an element, so an empty shared list first gets a group to hold the entry.
        if (copy.empty()) copy.emplace_back();
        copy.front().items.insert(copy.front().items.begin(), std::move(passthrough));
        return copy;
    }();
    return options;
}

// Gives 0 in three cases: the layer does not resolve to L, there is no property reference, or the
// value found is not a float. The frame provider is called on each read, so the same slider
// follows the frame as it changes.
template <class L>
float currentOpacity(const WeakLayerPropertiesHost& host, const GUID& layerId, const KeyframePropertyRefPtr& property,
                     const LocalFrameProvider& localFrame) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    if (!r || !property) return 0;
    const KeyframeSingleValue v = findKeyframeValue(*r.layer, *property, localFrame());
    const float* f = v.as<float>();
    return f ? *f : 0.0f;
}

// Both checks come before the edit, so a change for a layer or property that is gone leaves no
// undo step. The value is limited here and not left to the slider's range: 1.2 is written as 1,
// -0.3 as 0.
template <class L>
void setOpacity(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                const KeyframePropertyRefPtr& property, const LocalFrameProvider& localFrame) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    if (!r || !property) return;
    editKeyframe(*r.editor, OPACITY_EDIT_NAME, *r.layer, localFrame(), shouldAutoAddKeyframes(*r.editor), property,
                           KeyframeSingleValue{unitOpacity(value.currentValue)});
}

// The callbacks capture their arguments by copy, since they run long after the references passed
// in here may have ended. L appears in no parameter, so callers have to name it.
template <class L>
SliderControl makeOpacityControl(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                 const KeyframePropertyRefPtr& property, const LocalFrameProvider& localFrame) {
    return labelledSlider(
        GUID("opacity_" + layerId.text()), "property.opacity", 0, 1, std::make_shared<PercentageFloatFormat>(0),
        [host, layerId, property, localFrame] { return currentOpacity<L>(host, layerId, property, localFrame); },
        [host, layerId, property, localFrame](const ContinuousValue<float>& v) {
            setOpacity<L>(host, v, layerId, property, localFrame);
        });
}

// Reads the field directly; no frame or property reference is involved, as this opacity has one
// value for the whole layer.
float currentStandardLayerOpacity(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<StandardAnimationLayer> r = resolveLayer<StandardAnimationLayer>(host, layerId);
    return r ? r.layer->opacity : 0.0f;
}

// Goes through edit with the property descriptor, not a plain assignment to the field, so that the
// change is recorded under the same edit name as the keyframed opacity.
void setStandardLayerOpacity(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value,
                             const GUID& layerId) {
    const ResolvedLayer<StandardAnimationLayer> r = resolveLayer<StandardAnimationLayer>(host, layerId);
    if (!r) return;
    edit(*r.editor, OPACITY_EDIT_NAME, *r.layer, standardAnimationLayerProperties().opacity, unitOpacity(value.currentValue));
}

// Reads the mode afresh on each call, so the dropdown shows the right title after the mode is
// changed elsewhere, such as by an undo.
template <class L>
std::string currentBlendModeTitle(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    return r ? localized(localizationKey(r.layer->blendMode)) : std::string();
}

template <class L>
void setBlendMode(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item,
                  const DropdownControl::DropdownContext& context, const GUID& layerId) {
    (void)context;
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    if (!r) return;
    // The pointer form of any_cast returns null on a type mismatch instead of throwing, which lets
    // the next line report the broken option with its own message.
    const auto* mode = std::any_cast<BlendMode>(&item.data);
    precondition(mode != nullptr, "a blend-mode option without its mode");
    edit(*r.editor, BLEND_MODE_EDIT_NAME, *r.layer, blendModePropertyOf<L>(), *mode);
}

// The layer id serves only to make the control's id; reading and writing are left to the two
// callbacks, normally currentBlendModeTitle and setBlendMode bound to one layer. The caller
// decides whether pass-through is offered, and nothing here compares that with the kind of layer.
DropdownControl makeBlendModeControl(
    const GUID& layerId, bool allowsPassthrough, std::function<std::string()> current,
    std::function<void(const DropdownControl::Item&, const DropdownControl::DropdownContext&)> onChange) {
    DropdownControl d;
    d.id = GUID("blend_mode_" + layerId.text());
    d.label = localized("blend_mode");
    d.current = std::move(current);
    d.onChange = std::move(onChange);
    d.options = allowsPassthrough ? layerBlendModeOptionsWithPassthrough() : layerBlendModeOptions();
    d.disabledIf = [] { return false; };
    return d;
}

// The templates' bodies are visible only in this source file, so each class used elsewhere must be
// instantiated explicitly. A class left out still compiles at the call, because the header
// declares the template, but fails at link time.
#define PEMLARK_OPACITY_CONTROLS(L)                                                                                  \
    template float currentOpacity<L>(const WeakLayerPropertiesHost&, const GUID&, const KeyframePropertyRefPtr&,     \
                                     const LocalFrameProvider&);                                                     \
    template void setOpacity<L>(const WeakLayerPropertiesHost&, const ContinuousValue<float>&, const GUID&,          \
                                const KeyframePropertyRefPtr&, const LocalFrameProvider&);                           \
    template SliderControl makeOpacityControl<L>(const WeakLayerPropertiesHost&, const GUID&,                        \
                                                 const KeyframePropertyRefPtr&, const LocalFrameProvider&);
#define PEMLARK_BLEND_MODE_CONTROLS(L)                                                                               \
    template std::string currentBlendModeTitle<L>(const WeakLayerPropertiesHost&, const GUID&);                      \
    template void setBlendMode<L>(const WeakLayerPropertiesHost&, const DropdownControl::Item&,                      \
                                  const DropdownControl::DropdownContext&, const GUID&);
// StandardAnimationLayer is in the blend-mode list but not in the opacity list, as its opacity has
// its own two functions that are not templates.
PEMLARK_OPACITY_CONTROLS(PixelLayer)
PEMLARK_OPACITY_CONTROLS(VectorLayer)
PEMLARK_OPACITY_CONTROLS(TextLayer)
PEMLARK_OPACITY_CONTROLS(PathLayer)
PEMLARK_OPACITY_CONTROLS(SymbolLayer)
PEMLARK_OPACITY_CONTROLS(GroupLayer)
PEMLARK_BLEND_MODE_CONTROLS(PixelLayer)
PEMLARK_BLEND_MODE_CONTROLS(VectorLayer)
PEMLARK_BLEND_MODE_CONTROLS(TextLayer)
PEMLARK_BLEND_MODE_CONTROLS(PathLayer)
PEMLARK_BLEND_MODE_CONTROLS(SymbolLayer)
PEMLARK_BLEND_MODE_CONTROLS(GroupLayer)
PEMLARK_BLEND_MODE_CONTROLS(StandardAnimationLayer)
#undef PEMLARK_OPACITY_CONTROLS
#undef PEMLARK_BLEND_MODE_CONTROLS

}  // namespace pemlark
