// AnimationEditor: the pivot of a transformable layer moved to the centre of its content, the
// position corrected with it, for the layer and on request for its containing groups.
#include "engine/editor/AnimationEditor.hpp"

#include "engine/editor/EditAction+Kinds.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/model/CameraLayer.hpp"
#include "engine/model/GroupLayer.hpp"
#include "engine/model/LayerRenderContext.hpp"
#include "engine/model/PathLayer.hpp"
#include "engine/model/PixelLayer.hpp"
#include "engine/model/SymbolLayer.hpp"
#include "engine/model/TextLayer.hpp"
#include "engine/model/Transform+Keyframes.hpp"
#include "engine/model/TransformLayer.hpp"
#include "engine/model/VectorLayer.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

namespace {

template <class L>
Transform* autoPivotTransformAs(BaseLayer& layer) {
    // A layer whose class does not match its type() gives null here, which callers treat as not
    // transformable.
    auto* typed = dynamic_cast<L*>(&layer);
    return typed ? &typed->transform : nullptr;
}

// The stored transform of a transformable kind; null for every other kind.
Transform* autoPivotTransformOf(BaseLayer& layer) {
    switch (layer.type()) {
        case LayerType::pixel: return autoPivotTransformAs<PixelLayer>(layer);
        case LayerType::vector: return autoPivotTransformAs<VectorLayer>(layer);
        case LayerType::text: return autoPivotTransformAs<TextLayer>(layer);
        case LayerType::path: return autoPivotTransformAs<PathLayer>(layer);
        case LayerType::symbol: return autoPivotTransformAs<SymbolLayer>(layer);
        case LayerType::group: return autoPivotTransformAs<GroupLayer>(layer);
        case LayerType::camera: return autoPivotTransformAs<CameraLayer>(layer);
        case LayerType::transform: return autoPivotTransformAs<TransformLayer>(layer);
        default: return nullptr;
    }
}

// One channel with at least one frame is enough to block. A channel whose data holds no frames
// does not count, nor does a layer without keyframe data.
bool autoPivotBlockedByKeyframes(const BaseLayer& layer) {
    if (!layer.keyframes) return false;
    for (const std::string_view name : TransformChannels::KEYFRAMED_CHANNELS) {
        const KeyframeChannelData* data = layer.keyframes->get(KeyframeChannel::channel(std::string(name)));
        if (data && !data->localFrames.empty()) return true;
    }
    return false;
}

}  // namespace

bool AnimationEditor::autoAdjustPivot(const AutoAdjustPivotAction& action, bool autoUpdateParentGroups,
                                      RenderDataSet* renderData) {
    const std::shared_ptr<BaseLayer> layer = mCurrentClip->layers[action.layer];
    Transform* transform = layer ? autoPivotTransformOf(*layer) : nullptr;
    // The null test of transform must come first: a missing layer also leaves transform null, so
    // the later conditions can dereference both. Nothing has been opened in the history yet, so
    // this return needs no endEdits.
    if (!transform || !transform->autoUpdatePivot || autoPivotBlockedByKeyframes(*layer)) return false;
    const std::shared_ptr<HistoryManager> history = this->history();
    if (history) history->beginEdits();

    Rect bounds;
    // Bounds handed in by the caller are used as they stand; otherwise the layer is measured
    // against the given render data, or the current one when there is none.
    if (action.contentBounds) {
        bounds = *action.contentBounds;
    } else {
        BoundsQueryContext context(*mCurrentClip, renderData ? *renderData : currentRenderData(), mProject->id());
        context.parentClipIds = {mCurrentClip->id()};
        context.projectResources = projectResources().get();
        context.services = &mServices;
        bounds = layer->calculateBounds(context);
    }
    const Float2 centre{bounds.origin.x + bounds.size.x * 0.5f, bounds.origin.y + bounds.size.y * 0.5f};
    // A pivot that was never set counts as (0, 0).
    const Float2 shift = centre - transform->pivot.value_or(Float2{});
    const AffineTransform m = transform->getAffineTransform();
    Transform moved = *transform;
    // The pivot's move goes through the linear part of the old transform before it is added to the
    // position, so the content stays where it was. With a = d = 2 and b = c = 0, a pivot going
    // from (0, 0) to (10, 5) takes position (100, 100) to (120, 110).
    moved.position = {transform->position.x + m.a * shift.x + m.b * shift.y,
                      transform->position.y + m.c * shift.x + m.d * shift.y};
    moved.pivot = centre;
    // Both callbacks look the transform up from the layer they are given instead of capturing the
    // pointer above, so they do not depend on this call's locals.
    mEditor->edit<Transform>(
        AutoAdjustPivotAction::localizationKey, *layer,
        [](const BaseLayer& l) { return *autoPivotTransformOf(const_cast<BaseLayer&>(l)); },
        [](BaseLayer& l, const Transform& t) {
            Transform* target = autoPivotTransformOf(l);
            if (!target) fatalError("AnimationEditor.autoAdjustPivot: the layer of the record is not transformable");
            *target = t;
        },
        PropertyId("trfm"), moved);

    // Climbs from the nearest group outwards, after the layer's own edit. The inner call gets
    // false because this loop does the climbing, and no bounds because those of the action belong
    // to the layer. Its result is ignored: a group that is keyframed or has automatic pivots off
    // is left as it is, and the climb goes on to its parent. A parent id without a layer ends it.
    if (autoUpdateParentGroups) {
        std::optional<GUID> parent = layer->parentGroupId;
        while (parent) {
            autoAdjustPivot({*parent, std::nullopt}, false, nullptr);
            const std::shared_ptr<BaseLayer> group = mCurrentClip->layers[*parent];
            parent = group ? group->parentGroupId : std::nullopt;
        }
    }
    if (history) history->endEdits();
    return true;
}

}  // namespace pemlark
