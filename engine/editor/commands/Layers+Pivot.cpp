// The pivot of a transformable layer moved to the centre of its content, the
// position corrected with it, for the layer and on request for its containing groups.
#include "engine/editor/commands/Layers.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/TransformDiffEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"

#include <cmath>

namespace pemlark {

namespace {

// A key in one of these channels keeps the pivot where it is: the adjustment rewrites the stored
// transform only and would leave the keyed values uncorrected.
constexpr const char* PIVOT_BLOCKING_CHANNELS[] = {"pos", "x", "y", "rot", "sX", "sY"};

// A channel that exists but holds no keys does not count as animated.
bool pivotTransformIsAnimated(const BaseLayer& layer) {
    if (!layer.keyframes) return false;
    for (const char* name : PIVOT_BLOCKING_CHANNELS)
        if (const KeyframeChannelData* data = layer.keyframes->get(KeyframeChannel::channel(name)))
            if (data->count() > 0) return true;
    return false;
}

}  // namespace

// Returns false, before a history level is opened, when the layer is missing, has no stored
// transform, has automatic pivots switched off or is animated in a blocking channel. In that case
// the containing groups are not visited either. Bounds supplied by the action are used as they
// are; otherwise they are measured with the given render data or the editor's current one.
bool autoAdjustPivot(AnimationEditor& editor, const AutoAdjustPivotAction& action, bool autoUpdateParentGroups,
                     RenderDataSet* renderData) {
    const std::shared_ptr<BaseLayer> layer = editor.currentClip()->layers[action.layer];
    if (!layer) return false;
    const Transform* stored = storedTransformOf(*layer);
    if (!stored || !stored->autoUpdatePivot || pivotTransformIsAnimated(*layer)) return false;

    const auto history = editor.history();
    if (history) (void)history->beginEdits();

    Rect bounds;
    if (action.contentBounds) {
        bounds = *action.contentBounds;
    } else {
        BoundsQueryContext context(*editor.currentClip(), renderData ? *renderData : editor.currentRenderData(),
                                   editor.project()->id());
        context.parentClipIds = {editor.currentClip()->id()};
        context.projectResources = editor.projectResources().get();
        context.services = &editor.renderDataServices();
        bounds = layer->calculateBounds(context);
        // Where bones carry the layer as a whole, its local bounds are the box round its turned
        // rectangle; the middle of the rectangle itself is the layer's own.
        if (const auto* transformable = dynamic_cast<const TransformableLayer*>(layer.get()))
            if (const std::optional<SkinnedFrame> skinned = transformable->getSkinnedFrame(context)) bounds = skinned->bounds;
    }

    // A copy, because stored points into the layer that the edit below overwrites, and the old
    // value is still needed for the edit.
    const Transform old = *stored;
    const Float2 centre = bounds.origin + bounds.size * 0.5f;
    // A pivot that was never set counts as the origin.
    const Float2 oldPivot = old.pivot.value_or(Float2{});
    const Float2 shift = centre - oldPivot;
    const float c = std::cos(old.rotation);
    const float s = std::sin(old.rotation);
    Transform adjusted = old;
    // Moving the pivot alone would make a scaled or turned layer jump, so the position takes the
    // same shift after scale and rotation. With no rotation and a scale of 2 by 1, a shift of (10,
    // 5) adds (20, 5); with a quarter turn and scale 1, a shift of (10, 0) adds (0, 10).
    adjusted.position.x += old.scale.x * c * shift.x - old.scale.y * s * shift.y;
    adjusted.position.y += old.scale.x * s * shift.x + old.scale.y * c * shift.y;
    adjusted.pivot = centre;

    // The whole transform is written as one value, so position and pivot change together.
    edit<Transform>(*editor.editor(),
        AutoAdjustPivotAction::localizationKey, *layer, [](const BaseLayer& l) { return *storedTransformOf(l); },
        [](BaseLayer& l, const Transform& t) { *storedTransformOf(l) = t; }, "trfm", adjusted, old);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);

    if (autoUpdateParentGroups) {
        std::optional<GUID> parent = layer->parentGroupId;
        // Climbs from the inner group outwards. Each call gets false and handles one group only;
        // with true each would climb as well and repeat the outer ones. A group that declines does
        // not end the climb.
        while (parent) {
            (void)autoAdjustPivot(editor, AutoAdjustPivotAction{*parent, std::nullopt}, false, nullptr);
            const auto group = editor.currentClip()->layers[*parent];
            if (!group) break;
            parent = group->parentGroupId;
        }
    }
    if (history) history->endEdits();
    return true;
}

}  // namespace pemlark
