// Transform edits of the eight transformable kinds: the per-channel choice between keyframe and
// static value for a change at one frame, the diff over every keyframe, and the dispatcher.
#include "engine/editor/toolhost/TransformEdits.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/TransformDiffEdits.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/camera/CameraLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer+Properties.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {

namespace {

constexpr std::string_view N = LAYER_TRANSFORM_EDIT_NAME;

// Declared without a body: only the layer classes specialized below can be used, and any other
// fails at link time instead of picking a wrong property.
template <class L>
const LayerProperty<L, Transform>& transformProperty();
template <>
const LayerProperty<PixelLayer, Transform>& transformProperty() {
    return pixelLayerProperties().transform;
}
template <>
const LayerProperty<VectorLayer, Transform>& transformProperty() {
    return vectorLayerProperties().transform;
}
template <>
const LayerProperty<TextLayer, Transform>& transformProperty() {
    return textLayerProperties().transform;
}
template <>
const LayerProperty<PathLayer, Transform>& transformProperty() {
    return pathLayerProperties().transform;
}
template <>
const LayerProperty<SymbolLayer, Transform>& transformProperty() {
    return symbolLayerProperties().transform;
}
template <>
const LayerProperty<GroupLayer, Transform>& transformProperty() {
    return groupLayerProperties().transform;
}
template <>
const LayerProperty<CameraLayer, Transform>& transformProperty() {
    return cameraLayerProperties().transform;
}
template <>
const LayerProperty<TransformLayer, Transform>& transformProperty() {
    return transformLayerProperties().transform;
}

// The layer's reference of a transform channel; every transformable kind has all six.
KeyframePropertyRefPtr transformRef(const BaseLayer& layer, const KeyframeChannel& channel) {
    // A missing reference ends the program with the channel's name, so callers use the result
    // without a null test.
    KeyframePropertyRefPtr ref = layer.getKeyframePropertyRef(channel);
    if (!ref) fatalError("TransformEdits: the layer has no reference of channel " + channel.stringValue());
    return ref;
}

const KeyframeChannelData* transformChannel(const BaseLayer& layer, const KeyframeChannel& channel) {
    return layer.keyframes ? layer.keyframes->get(channel) : nullptr;
}

bool hasKeyframes(const BaseLayer& layer, const KeyframeChannel& channel) {
    // A channel that exists but is empty counts as having no keyframes.
    const KeyframeChannelData* data = transformChannel(layer, channel);
    return data && data->count() > 0;
}

// Whether a change of the position goes to "pos" rather than to "x" and "y".
bool usesPositionChannel(const BaseLayer& layer, bool autoAdd) {
    // Existing "pos" keyframes win even while auto-adding is off.
    if (hasKeyframes(layer, TransformChannels::POSITION())) return true;
    if (!autoAdd) return false;
    // With auto-adding on, a layer without any keyframes starts out with the combined channel.
    if (!layer.keyframes || layer.keyframes->data.empty()) return true;
    // An "x" or "y" channel, even an empty one, keeps the position split. A layer with only
    // rotation keyframes has neither, so its position goes to "pos".
    return !layer.keyframes->get(TransformChannels::X()) && !layer.keyframes->get(TransformChannels::Y());
}

// Must be paired with endGroup on the same history. Without a history both do nothing, and the
// edits between them still run.
void beginGroup(const std::shared_ptr<HistoryManager>& history) {
    if (!history) return;
    history->beginEdits();
    history->setEditName(N);
}

void endGroup(const std::shared_ptr<HistoryManager>& history) {
    if (history) history->endEdits();
}

void editFloatChannel(Editor& editor, BaseLayer& layer, int64_t frame, bool autoAdd, const KeyframeChannel& channel,
                      std::optional<float> value) {
    // An absent value means that this part of the transform did not change, so its channel is left
    // alone.
    if (value) editKeyframe(editor, N, layer, frame, autoAdd, transformRef(layer, channel), KeyframeSingleValue{*value});
}

int64_t currentLocalFrameOf(const Editor& editor) {
    const auto animationEditor = editor.animationEditor();
    return animationEditor ? animationEditor->currentLocalFrame().value_or(0) : 0;
}

}  // namespace

// Applies a change at one frame, with every part of it inside one edit group. Each part chooses
// its own destination, so a layer may take a keyframe for its rotation and a property edit for its
// pivot in the same step.
template <class L>
void applyTransformEdits(const TransformChange& change, L& layer, Editor& editor, int64_t localFrame) {
    // Handles can be stored only in a "pos" keyframe, since "x" and "y" take plain floats, so a
    // change that brings handles turns auto-adding on. The flag then holds for the other channels
    // of this change too.
    const bool autoAdd = shouldAutoAddKeyframes(editor) || change.newPositionInOutControls.has_value();
    const std::shared_ptr<HistoryManager> history = editor.history();
    beginGroup(history);
    // This also guards the split route: the separate x and y values are read only when newPosition
    // is set.
    if (change.newPosition) {
        if (usesPositionChannel(layer, autoAdd)) {
            const KeyframeChannel pos = TransformChannels::POSITION();
            // The handles start at zero and stay so when the change brings none and the layer has
            // no tweened point at this frame.
            PathControlPoint point{*change.newPosition, {}, {}};
            if (change.newPositionInOutControls) {
                point.inControl = change.newPositionInOutControls->inControl;
                point.outControl = change.newPositionInOutControls->outControl;
            } else if (layer.keyframes) {
                // Moving a point keeps its handles.
                if (const auto tweened = layer.keyframes->template getTweenedKeyframe<PathControlPoint>(pos, localFrame)) {
                    point.inControl = tweened->inControl;
                    point.outControl = tweened->outControl;
                }
            }
            // No autoAdd is passed: usesPositionChannel has already decided that the position
            // belongs in a keyframe.
            editOnlyKeyframes(editor, N, layer, localFrame, pos, transformRef(layer, pos), KeyframeSingleValue{point});
        } else {
            // Reached when the position is split or when nothing asks for a "pos" keyframe. Each
            // axis is edited by itself, so a change of x alone leaves "y" untouched.
            editFloatChannel(editor, layer, localFrame, autoAdd, TransformChannels::X(), change.newPositionX);
            editFloatChannel(editor, layer, localFrame, autoAdd, TransformChannels::Y(), change.newPositionY);
        }
    }
    editFloatChannel(editor, layer, localFrame, autoAdd, TransformChannels::ROTATION(), change.newRotation);
    editFloatChannel(editor, layer, localFrame, autoAdd, TransformChannels::SX(), change.newScaleX);
    editFloatChannel(editor, layer, localFrame, autoAdd, TransformChannels::SY(), change.newScaleY);
    if (change.newPivot) {
        // The pivot is edited as a member of the stored transform, not through a channel, so it
        // does not depend on localFrame. Narrowing the property to that member keeps the rest of
        // the transform out of the edit.
        const LayerProperty<L, Transform>& transform = transformProperty<L>();
        edit(editor, N, layer, transform.template then<&Transform::pivot>("pivot"), std::optional<Float2>(*change.newPivot));
        // A pivot placed by hand is no longer re-derived from the content.
        edit(editor, N, layer, transform.template then<&Transform::autoUpdatePivot>("autoUpdatePivot"), false);
    }
    endGroup(history);
}

namespace {

template <class L>
void applyTransformEditsAs(const TransformChange& change, BaseLayer& layer, const TransformApplyOptions& options,
                           Editor& editor) {
    // The kind has selected L; the cast confirms that the object's class agrees before it is used
    // as one.
    auto* typedLayer = layerAs<L>(&layer);
    if (!typedLayer) fatalError("TransformEdits: a layer whose class does not match its kind");
    L& typed = *typedLayer;
    // The route over all keyframes needs the flag, the diff and the old transform together; if one
    // is absent, the edit falls through to the single frame. This route works from the diff and
    // ignores the change. Its anchor is the position before the edit, so a motion path turns and
    // scales around the place where the layer was.
    if (options.applyEditToAllTransformKeyframes && options.diff && options.oldTransform) {
        applyTransformEditsToAllKeyframes(*options.diff, typed, options.oldTransform->position, editor);
        return;
    }
    // An explicit frame wins over the playhead, and an explicit 0 counts, because the test is for
    // presence and not for value.
    applyTransformEdits(change, typed, editor, options.localFrame ? *options.localFrame : currentLocalFrameOf(editor));
}

}  // namespace

// Turns the runtime kind of the layer into its static class, applies the edit, then lets the
// parent group's pivot follow and asks for a render.
void applyToTransformableLayer(const TransformChange& change, BaseLayer& layer, Editor& editor,
                               const TransformApplyOptions& options) {
    // L appears in no parameter and cannot be deduced, hence the explicit operator() calls below.
    const auto apply = [&]<class L>() { applyTransformEditsAs<L>(change, layer, options, editor); };
    switch (layer.type()) {
        case LayerType::pixel: apply.template operator()<PixelLayer>(); break;
        case LayerType::vector: apply.template operator()<VectorLayer>(); break;
        case LayerType::text: apply.template operator()<TextLayer>(); break;
        case LayerType::path: apply.template operator()<PathLayer>(); break;
        case LayerType::symbol: apply.template operator()<SymbolLayer>(); break;
        case LayerType::group: apply.template operator()<GroupLayer>(); break;
        case LayerType::camera: apply.template operator()<CameraLayer>(); break;
        case LayerType::transform: apply.template operator()<TransformLayer>(); break;
        default: fatalError("LayerProtocols.hpp: a transform edit of a layer that is not a TransformableLayer");
    }
    // During a gesture the parent group follows once, when it ends.
    const std::optional<ContinuousInputState>& inputState = options.inputState;
    // A missing input state counts as a finished, one-off edit, so the pivot is adjusted at once.
    // With a state, only one that contains ended gets through.
    if (options.autoAdjustParentPivots && (!inputState || inputState->contains(ContinuousInputState::ended)) &&
        layer.parentGroupId) {
        if (const auto animationEditor = editor.animationEditor())
            autoAdjustPivot(*animationEditor, {*layer.parentGroupId, std::nullopt}, true, nullptr);
    }
    // Comes last, so the requested render follows both the edit and the pivot adjustment.
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
}

// The template's body lives in this file, so other files can link only against the instances
// listed here. A further transformable kind needs a line in this list, a transformProperty
// specialization and a case in the switch above.
#define PEMLARK_TRANSFORM_EDITS_INSTANCE(L) \
    template void applyTransformEdits<L>(const TransformChange&, L&, Editor&, int64_t);
PEMLARK_TRANSFORM_EDITS_INSTANCE(PixelLayer)
PEMLARK_TRANSFORM_EDITS_INSTANCE(VectorLayer)
PEMLARK_TRANSFORM_EDITS_INSTANCE(TextLayer)
PEMLARK_TRANSFORM_EDITS_INSTANCE(PathLayer)
PEMLARK_TRANSFORM_EDITS_INSTANCE(SymbolLayer)
PEMLARK_TRANSFORM_EDITS_INSTANCE(GroupLayer)
PEMLARK_TRANSFORM_EDITS_INSTANCE(CameraLayer)
PEMLARK_TRANSFORM_EDITS_INSTANCE(TransformLayer)
#undef PEMLARK_TRANSFORM_EDITS_INSTANCE

}  // namespace pemlark
