/*
 * Carries values between a layer's properties and the inspector's dropdowns, toggles and clip
 * picker. Readers and writers alike resolve the layer from the host and the id on every call and
 * keep nothing in between, so a layer that no longer resolves yields a fallback when read and no
 * edit when written. Property writes go through edit with a property descriptor, while a clip
 * change goes through a command on the animation editor. Enum choices arrive inside a std::any, so
 * the type stored by the option list and the type read here must match exactly.
 */
#include "engine/ui/properties/LayerPropertyPickers.hpp"

#include "engine/core/EditorState.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationPlaybackEngine.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Symbols.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"
#include "engine/model/layers/text/TextLayer+Properties.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/render/TextDescriptor.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"
#include "engine/tools/path/PathToolForPanels.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "platform/foundation/Fatal.hpp"

#include <any>
#include <memory>
#include <optional>

namespace pemlark {
namespace {

// The item's value of an option list that always carries one.
template <class V>
const V& optionValue(const DropdownControl::Item& item) {
    // The pointer form of any_cast gives null instead of throwing when the any is empty or holds
    // another type, even an integer equal to the enum's value. The reference returned below points
    // into the item and lives only as long as it does.
    const V* value = std::any_cast<V>(&item.data);
    precondition(value != nullptr, "a layer property option without its value");
    return *value;
}

// The description overload is chosen at compile time from what the property's getter returns, so a
// property of a new enum needs its own overload before it can be shown this way.
template <class L, class V>
std::string enumValueText(const WeakLayerPropertiesHost& host, const GUID& layerId, const LayerProperty<L, V>& property) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    return r ? description(property.get(*r.layer)) : std::string();
}

// Writes the chosen value as one step, then into the path tool's default style when given.
template <class L, class V>
void applyOptionChoice(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId,
                 std::string_view name, const LayerProperty<L, V>& property,
                 void (*intoPathStyle)(PathToolState::PathStyle&, V) = nullptr) {
    // The layer is resolved before the item is read, so an item of the wrong type stops the
    // program only while the layer still exists.
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    if (!r) return;
    const V value = optionValue<V>(item);
    edit(*r.editor, name, *r.layer, property, value);
    if (!intoPathStyle) return;
    const auto tool = pathToolOf(*r.editor);
    if (!tool) return;
    // The state is copied, changed in its default style alone and handed back whole, so the tool's
    // other settings survive. This happens outside the edit above, which covers just the layer's
    // property.
    PathToolState state = tool->state();
    intoPathStyle(state.defaultPathStyle, value);
    tool->setState(std::move(state));
}

}  // namespace

// A symbol has an enabled switch beside its mode, while a group stores an optional mode; both are
// folded into one DummyLoopMode. A symbol with enabled false and mode boomerang therefore reads as
// none, and as boomerang again once enabled.
std::string loopModeText(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<BaseLayer> r = resolveAnyLayer(host, layerId);
    if (const auto* symbol = layerAs<SymbolLayer>(r.layer.get()))
        return description(symbol->loop.enabled ? dummyLoopMode(symbol->loop.mode) : DummyLoopMode::none);
    if (const auto* group = layerAs<GroupLayer>(r.layer.get())) return description(dummyLoopMode(group->loopMode));
    return description(DummyLoopMode::normal);
}

void applyLoopMode(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId) {
    const auto* choice = std::any_cast<DummyLoopMode>(&item.data);
    if (!choice) return;
    // An empty mode means looping is off, which the two layer kinds below store in different ways.
    const std::optional<LoopMode> mode = loopMode(*choice);
    const ResolvedLayer<BaseLayer> r = resolveAnyLayer(host, layerId);
    if (!r) return;
    if (auto* symbol = layerAs<SymbolLayer>(r.layer.get())) {
        // The whole Loop is one property, so a copy is changed and written back. With a boomerang
        // loop, choosing none writes enabled = false and leaves boomerang in place; choosing
        // normal writes enabled = true with normal.
        Loop loop = symbol->loop;
        loop.enabled = mode.has_value();
        if (mode) loop.mode = *mode;
        edit(*r.editor, LOOP_MODE_EDIT_NAME, *symbol, symbolLayerProperties().loop, loop);
    } else if (auto* group = layerAs<GroupLayer>(r.layer.get())) {
        // A group has no separate switch: the empty optional is itself the stored value, so going
        // from boomerang to none leaves no trace of boomerang in the layer.
        edit(*r.editor, LOOP_MODE_EDIT_NAME, *group, groupLayerProperties().loopMode, mode);
    }
}

std::string strokeAlignmentText(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return enumValueText(host, layerId, pathLayerProperties().strokeAlignment);
}
std::string capStyleText(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return enumValueText(host, layerId, pathLayerProperties().capStyle);
}
std::string joinStyleText(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return enumValueText(host, layerId, pathLayerProperties().joinStyle);
}
std::string textAlignmentText(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return enumValueText(host, layerId, textLayerProperties().alignment);
}

void applyStrokeAlignment(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId) {
    // The leading plus turns the lambda into a plain function pointer. Without it the compiler
    // could not deduce V from that argument, since deduction does not consider a lambda's
    // conversions. V is deduced from the property too, and both must agree.
    applyOptionChoice(host, item, layerId, STROKE_ALIGNMENT_EDIT_NAME, pathLayerProperties().strokeAlignment,
                +[](PathToolState::PathStyle& s, StrokeAlignment v) { s.strokeAlignment = v; });
}
void applyCapStyle(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId) {
    applyOptionChoice(host, item, layerId, CAP_STYLE_EDIT_NAME, pathLayerProperties().capStyle,
                +[](PathToolState::PathStyle& s, LineCapStyle v) { s.capStyle = v; });
}
void applyJoinStyle(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId) {
    applyOptionChoice(host, item, layerId, JOIN_STYLE_EDIT_NAME, pathLayerProperties().joinStyle,
                +[](PathToolState::PathStyle& s, LineJoinStyle v) { s.joinStyle = v; });
}
// No style callback is passed, so the choice stays on the text layer and the path tool is left
// alone.
void applyTextAlignment(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId) {
    applyOptionChoice(host, item, layerId, TEXT_ALIGNMENT_EDIT_NAME, textLayerProperties().alignment);
}

template <class L>
bool layerFlag(const WeakLayerPropertiesHost& host, const GUID& layerId, const LayerProperty<L, bool>& property) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    // The layer is tested first, so the getter never runs on a missing one. A caller cannot tell
    // an unset flag from a layer that is gone.
    return r && property.get(*r.layer);
}

template <class L>
void applyLayerFlag(const WeakLayerPropertiesHost& host, bool value, const GUID& layerId, std::string_view actionName,
                    const LayerProperty<L, bool>& property, const std::function<void()>& completion) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    if (!r) return;
    edit(*r.editor, actionName, *r.layer, property, value);
    // Reached only when the layer resolved, so completion does not signal that every toggle was
    // handled. The test matters because calling an empty std::function throws.
    if (completion) completion();
}

// The template bodies live in this source file, so callers elsewhere link only against the classes
// instantiated here. Another layer class needs its own pair of lines, one for reading and one for
// writing.
template bool layerFlag(const WeakLayerPropertiesHost&, const GUID&, const LayerProperty<StandardAnimationLayer, bool>&);
template bool layerFlag(const WeakLayerPropertiesHost&, const GUID&, const LayerProperty<CameraLayer, bool>&);
template bool layerFlag(const WeakLayerPropertiesHost&, const GUID&, const LayerProperty<SymbolLayer, bool>&);
template void applyLayerFlag(const WeakLayerPropertiesHost&, bool, const GUID&, std::string_view,
                             const LayerProperty<StandardAnimationLayer, bool>&, const std::function<void()>&);
template void applyLayerFlag(const WeakLayerPropertiesHost&, bool, const GUID&, std::string_view,
                             const LayerProperty<CameraLayer, bool>&, const std::function<void()>&);
template void applyLayerFlag(const WeakLayerPropertiesHost&, bool, const GUID&, std::string_view,
                             const LayerProperty<SymbolLayer, bool>&, const std::function<void()>&);

// The clip handle is looked up together with the id of the open project, so the editor, project,
// engine, clip manager and clip must all be present; the first one missing leads to the fallback
// name.
std::string symbolClipName(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<SymbolLayer> r = resolveLayer<SymbolLayer>(host, layerId);
    const auto animationEditor = r ? r.editor->animationEditor() : nullptr;
    if (animationEditor && animationEditor->project() && r.editor->engine())
        if (const auto& clips = r.editor->engine()->animationClips())
            if (const auto clip = clips->get(r.layer->clip, animationEditor->project()->id())) return clip->name();
    return localized("default_name.unknown");
}

void applySymbolClip(const WeakLayerPropertiesHost& host, const LibraryResourceHandle& picked, const GUID& layerId) {
    if (picked.kind != LibraryResourceHandle::Kind::animation) return;
    const ResolvedLayer<SymbolLayer> r = resolveLayer<SymbolLayer>(host, layerId);
    const auto animationEditor = r ? r.editor->animationEditor() : nullptr;
    if (!animationEditor) return;
    // The command takes the layer's id, not the resolved layer. The refresh is requested after it,
    // so that the replacement is in place when the panel is rebuilt.
    replaceSymbolClip(*animationEditor, ReplaceSymbolClipAction{layerId, AnimationClipHandle{picked.id}});
    // The panel is built anew for the clip now shown: its marker row comes or goes with the clip.
    r.editor->setNeedsRefresh(RefreshFlags::replaceLayer);
}

}  // namespace pemlark
