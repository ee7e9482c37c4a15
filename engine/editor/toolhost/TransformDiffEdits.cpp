/*
 * Applies one transform difference across all of a layer's transform keyframes, and separately
 * computes the transform a layer needs to stay in place under another parent. For the difference,
 * the public function opens an edit group, picks the channels whose part of the diff is not
 * neutral and sends each through a local helper that opens a nested group of its own. Position
 * takes one of two routes, as a motion path or as plain floats. The parent computation edits
 * nothing and only returns its result. Both rely on the lookup of the stored transform, whose null
 * marks a layer that cannot be transformed.
 */
#include "engine/editor/toolhost/TransformDiffEdits.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "platform/foundation/Fatal.hpp"

#include <functional>
#include <optional>

namespace pemlark {

namespace {

// The cast is unchecked: the caller must have picked L from the layer's type().
template <class L>
Transform* diffEditsTransformAs(BaseLayer& layer) {
    return &static_cast<L&>(layer).transform;
}

using FloatMap = std::function<float(float)>;

// Runs the map over every value of one float channel, inside an edit group of its own. The frame
// and autoAdd matter to editAllKeyframes when the channel has no keyframes to map.
void diffEditsFloatChannel(Editor& editor, BaseLayer& layer, const char* channel, int64_t frame, bool autoAdd,
                           const FloatMap& map) {
    const auto ref = layer.getKeyframePropertyRef(KeyframeChannel::channel(channel));
    if (!ref) fatalError("applyTransformEditsToAllKeyframes: the layer has no transform channel " + std::string(channel));
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(TRANSFORM_DIFF_EDIT_NAME);
    }
    editAllKeyframes(editor, TRANSFORM_DIFF_EDIT_NAME, layer, frame, autoAdd, ref,
                            [&map](const KeyframeSingleValue& v) -> KeyframeSingleValue {
                                // A value that is not a float goes back unchanged.
                                const float* f = v.as<float>();
                                return f ? KeyframeSingleValue{map(*f)} : v;
                            });
    if (history) history->endEdits();
}

// Moves every point of the "pos" channel by one matrix that scales about the anchor, then turns
// about it, then shifts. With anchor (10, 0), scale 2, no rotation and an offset of (5, 0), a
// point at (12, 0) goes to 14 and then to (19, 0).
void diffEditsMotionPath(Editor& editor, BaseLayer& layer, const TransformDiff& diff, Float2 anchor, bool autoAdd) {
    const AffineTransform r = AffineTransform::forRotation(diff.dRotation, anchor);
    const AffineTransform s = AffineTransform::forScale({diff.dScaleX, diff.dScaleY}, anchor);
    AffineTransform m = r * s;
    // Added to the finished product, so the offset itself is neither turned nor scaled.
    m.tx += diff.dPositionX;
    m.ty += diff.dPositionY;
    const KeyframeChannel channel = KeyframeChannel::channel("pos");
    const auto ref = layer.getKeyframePropertyRef(channel);
    if (!ref) fatalError("applyTransformEditsToAllKeyframes: the layer has no position channel");
    // A copy, because the loop edits this same channel while it walks the frames. The dereference
    // counts on the caller having found the channel first.
    const KeyframeChannelData before = *layer.keyframes->get(channel);
    const auto history = editor.history();
    for (int64_t i = 0; i < before.count(); ++i) {
        // The value is a copy: the point is read from it while it lives.
        const std::optional<KeyframeSingleValue> value = before.getValue(i);
        const PathControlPoint* point = value ? value->as<PathControlPoint>() : nullptr;
        if (!point) continue;
        PathControlPoint moved;
        moved.position = m * point->position;
        // Controls are offsets from their point. Each is made absolute, mapped, and turned back
        // into an offset from the moved point; mapping the bare offset would add the translation
        // to it. In the example above, a control of (1, 0) maps from 13 to 21, and 21 - 19 leaves
        // (2, 0).
        moved.inControl = m * (point->position + point->inControl) - moved.position;
        moved.outControl = m * (point->position + point->outControl) - moved.position;
        if (history) {
            (void)history->beginEdits();
            history->setEditName(TRANSFORM_DIFF_EDIT_NAME);
        }
        // Writes back at the frame the point came from, so the timing of the path stays as it was.
        editKeyframe(editor, TRANSFORM_DIFF_EDIT_NAME, layer, before.localFrames[size_t(i)], autoAdd, ref,
                            KeyframeSingleValue{moved});
        if (history) history->endEdits();
    }
}

}  // namespace

// Callers use the null of the default case as the test for a layer that cannot be transformed. A
// new transformable kind needs its case here.
Transform* storedTransformOf(BaseLayer& layer) {
    switch (layer.type()) {
        case LayerType::camera: return diffEditsTransformAs<CameraLayer>(layer);
        case LayerType::group: return diffEditsTransformAs<GroupLayer>(layer);
        case LayerType::path: return diffEditsTransformAs<PathLayer>(layer);
        case LayerType::pixel: return diffEditsTransformAs<PixelLayer>(layer);
        case LayerType::symbol: return diffEditsTransformAs<SymbolLayer>(layer);
        case LayerType::text: return diffEditsTransformAs<TextLayer>(layer);
        case LayerType::transform: return diffEditsTransformAs<TransformLayer>(layer);
        case LayerType::vector: return diffEditsTransformAs<VectorLayer>(layer);
        default: return nullptr;
    }
}

// Dropping const is harmless here: the other overload only takes an address, and the result is
// const again.
const Transform* storedTransformOf(const BaseLayer& layer) { return storedTransformOf(const_cast<BaseLayer&>(layer)); }

void applyTransformEditsToAllKeyframes(const TransformDiff& diff, BaseLayer& layer, Float2 rotationAndScaleAnchor,
                                       Editor& editor) {
    // Checked before the group opens, so that the stored transform can be dereferenced further
    // down.
    if (!storedTransformOf(layer)) fatalError("applyTransformEditsToAllKeyframes: the layer is not transformable");
    const bool autoAdd = shouldAutoAddKeyframes(editor);
    // Frame 0 stands in when there is no animation editor or it has no current local frame.
    int64_t frame = 0;
    if (const auto animationEditor = editor.animationEditor()) frame = animationEditor->currentLocalFrame().value_or(0);
    const auto history = editor.history();
    if (history) (void)history->beginEdits();

    // Each part of the diff is skipped at its neutral value, 0 for offsets and rotation and 1 for
    // scales, so an unchanged channel gets no edit.
    if (diff.dPositionX != 0 || diff.dPositionY != 0) {
        const KeyframeChannelData* pos =
            layer.keyframes ? layer.keyframes->get(KeyframeChannel::channel("pos")) : nullptr;
        // Only a "pos" channel that holds position keyframes is treated as a motion path.
        // Otherwise the offset goes to "x" and "y", and the anchor plays no part.
        if (pos && pos->count() > 0 && pos->valueType() == KeyframeValueType::position) {
            diffEditsMotionPath(editor, layer, diff, rotationAndScaleAnchor, autoAdd);
        } else {
            if (diff.dPositionX != 0)
                diffEditsFloatChannel(editor, layer, "x", frame, autoAdd, [d = diff.dPositionX](float v) { return v + d; });
            if (diff.dPositionY != 0)
                diffEditsFloatChannel(editor, layer, "y", frame, autoAdd, [d = diff.dPositionY](float v) { return v + d; });
        }
    }
    if (diff.dRotation != 0)
        diffEditsFloatChannel(editor, layer, "rot", frame, autoAdd, [d = diff.dRotation](float v) { return v + d; });
    // Scales combine by multiplication: a keyframe of 0.5 with a factor of 3 becomes 1.5.
    if (diff.dScaleX != 1)
        diffEditsFloatChannel(editor, layer, "sX", frame, autoAdd, [d = diff.dScaleX](float v) { return v * d; });
    if (diff.dScaleY != 1)
        diffEditsFloatChannel(editor, layer, "sY", frame, autoAdd, [d = diff.dScaleY](float v) { return v * d; });
    if (diff.pivot) {
        // Read before the edit, which receives it as the value being replaced.
        const std::optional<Float2> oldPivot = storedTransformOf(layer)->pivot;
        edit<std::optional<Float2>>(editor,
            TRANSFORM_DIFF_EDIT_NAME, layer,
            [](const BaseLayer& l) { return storedTransformOf(l)->pivot; },
            [](BaseLayer& l, const std::optional<Float2>& v) { storedTransformOf(l)->pivot = v; }, "transform.pivot",
            diff.pivot, oldPivot);
    }
    if (history) history->endEdits();
}

// Expresses the layer's present world matrix in the new parent's space and decomposes it. The
// layer itself is not changed; the caller gets the change, the diff and the old transform to
// apply.
std::optional<TransformUpdateAfterLayerHierarchyChange> transformUpdateForNewParent(
    const std::shared_ptr<BaseLayer>& layer, RenderDataSet& renderData, const AffineTransform& parentToWorld) {
    const auto* transformable = dynamic_cast<const TransformableLayer*>(layer.get());
    const Transform* stored = storedTransformOf(*layer);
    if (!transformable || !stored) return std::nullopt;
    const Transform old = transformable->getCurrentTransform(renderData);
    const AffineTransform world = layer->getLocalToWorld(renderData);
    const Float2 pivot = stored->pivot.value_or(Float2{});
    AffineTransform local = parentToWorld.inverted() * world;
    // The position of a transform is where its pivot lands, not where the local origin lands. If
    // the local matrix is a shift by (50, 20) and the pivot is (10, 0), the position becomes (60,
    // 20).
    const Float2 placedPivot = local * pivot;
    local.tx = placedPivot.x;
    local.ty = placedPivot.y;
    Transform placed = local.decompose();
    // A matrix carries no pivot, so the stored one, or zero if none is stored, is put back before
    // the comparison with the old transform.
    placed.pivot = pivot;
    return TransformUpdateAfterLayerHierarchyChange{layer, placed.getChange(old), placed.getDiff(old), old};
}

}  // namespace pemlark
