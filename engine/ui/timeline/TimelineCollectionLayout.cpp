/*
 * Turns the layer hierarchy, the clip and any running drag into plain input for
 * timeline::layoutTimeline, then copies the result into the collection view's layout. Each
 * hierarchy node becomes one row, and each drawing or whole-layer band becomes an item with
 * zero-based columns. Keyframe bands travel as supplementary attributes that carry their layer id,
 * which supplementaryCell later reads back to set up the cell. Registration has to come before the
 * first dequeue, and a layout pass needs both the timeline and its view alive.
 */
#include "engine/ui/timeline/TimelineCollectionLayout.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/ui/timeline/LayerKeyframesView.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

void TimelineCollectionLayout::registerSupplementaryCells() {
    // The key must match the one dequeued in supplementaryCell. Without a collection view nothing
    // is registered.
    if (const auto view = collectionView()) view->registerSupplementaryCell<LayerKeyframesView>("keyframes");
}

std::shared_ptr<CollectionViewProSupplementaryCell> TimelineCollectionLayout::supplementaryCell(
    const SupplementaryAttributesPtr& attributes) {
    const auto view = collectionView();
    if (!view) fatalError("TimelineCollectionLayout::supplementaryCell: no collection view");
    // The cast is unchecked and relies on "keyframes" being registered with LayerKeyframesView;
    // registering another class under that key would make it undefined behaviour.
    auto cell = std::static_pointer_cast<LayerKeyframesView>(view->dequeueReusableSupplementaryCell("keyframes"));
    cell->timeline = mTimeline;
    // Attributes of another kind leave the cell's layerId as it was.
    if (const auto* a = dynamic_cast<const KeyframesViewAttributes*>(attributes.get())) cell->layerId = a->layerId;
    return cell;
}

double TimelineCollectionLayout::contentWidth(int64_t lastFrame) const {
    const auto timeline = mTimeline.lock();
    const auto view = collectionView();
    // A missing view counts as zero width and inset, and a missing timeline falls back to the
    // default frame width, so this can be called before either exists, unlike makeInput.
    return timeline::contentWidth(lastFrame, view ? view->frame().size.width : 0,
                                  timeline ? timeline->singleFrameWidth() : TimelineMetrics::DEFAULT_FRAME_WIDTH,
                                  view ? view->contentInset.left : 0);
}

std::pair<int64_t, int64_t> TimelineCollectionLayout::frameRange(int64_t item, const BaseLayer& layer,
                                                                 const AnimationClip& clip, int64_t lastVisibleFrame) {
    // Frames count from 1 and columns from 0, so a last visible frame of 24 gives column 23. An
    // empty clip's 0 is held at column 0 instead of becoming -1.
    const int64_t lastColumn = std::max(lastVisibleFrame - 1, int64_t(0));
    switch (layer.type()) {
        case LayerType::standard: {
            const auto& drawings = static_cast<const StandardAnimationLayer&>(layer).drawings;
            if (item < 0 || item >= int64_t(drawings.size())) return {0, 0};
            const AnimationDrawing* drawing = clip.drawings.get(drawings[size_t(item)]);
            // A drawing id that the clip cannot resolve still yields a range, so makeInput keeps
            // one item per entry and item indexes stay in step with the layer's list.
            if (!drawing) return {0, 0};
            return {drawing->start - 1, drawing->end - 1};
        }
        case LayerType::group: {
            const auto& group = static_cast<const GroupLayer&>(layer);
            // A group without a start begins at column 0, and one without an end runs to the last
            // visible column. With start 5, no end and 24 visible frames the result is {4, 23}.
            const int64_t s = std::max(group.startFrame.value_or(1) - 1, int64_t(0));
            const int64_t e = group.endFrame ? std::max(*group.endFrame - 1, int64_t(0)) : lastColumn;
            return {s, e};
        }
        case LayerType::camera:
        case LayerType::transform:
        case LayerType::background:
        case LayerType::video: return {0, lastColumn};
        // makeInput gives such layers a count of 0 and so never gets here. A new layer kind with
        // items needs a case in both switches.
        default: fatalError("TimelineCollectionLayout::frameRange: a layer kind without items");
    }
}

timeline::TimelineLayoutInput TimelineCollectionLayout::makeInput() const {
    timeline::TimelineLayoutInput in;
    const auto timeline = mTimeline.lock();
    const auto view = collectionView();
    if (!timeline || !view) fatalError("TimelineCollectionLayout: the timeline and its collection view must be alive");
    in.frameWidth = timeline->singleFrameWidth();
    in.leftInset = view->contentInset.left;
    in.viewWidth = view->frame().size.width;
    const auto editor = timeline->editor();
    const std::shared_ptr<AnimationClip> clip = editor ? editor->currentClip() : nullptr;
    // Without a clip the last frames keep their defaults and the rows below get no items.
    if (clip) {
        const AnimationClip::LastLayerContentFrames last = clip->getLastFrames(editor->engine()->resourceManager().get());
        in.lastVisibleFrame = last.lastGloballyVisibleFrame;
        in.lastAnyFrame = last.lastPotentiallyHiddenFrame;
    }
    for (const FlatHierarchyNode& node : timeline->layerHierarchy()->nodes()) {
        timeline::TimelineLayoutRow row;
        row.layerId = node.id;
        // A node whose layer is not found still adds a row with its id, so row positions keep
        // matching the hierarchy.
        const std::shared_ptr<BaseLayer> layer = clip ? clip->layers[node.id] : nullptr;
        if (layer) {
            row.hasLayer = true;
            row.propertyRows = timeline->keyframeState() ? timeline->keyframeState()->propertyRowCount(node.id) : 0;
            int64_t count = 0;
            switch (layer->type()) {
                case LayerType::standard:
                    count = int64_t(static_cast<const StandardAnimationLayer&>(*layer).drawings.size());
                    break;
                case LayerType::group:
                case LayerType::camera:
                case LayerType::transform:
                case LayerType::background:
                case LayerType::video: count = 1; break;
                default: break;
            }
            for (int64_t i = 0; i < count; ++i) {
                const auto [s, e] = frameRange(i, *layer, *clip, in.lastVisibleFrame);
                // Drawings use their own id, while single-item layers reuse the layer's id. The
                // drag moves below are also keyed by id.
                const GUID id = layer->type() == LayerType::standard
                                    ? static_cast<const StandardAnimationLayer&>(*layer).drawings[size_t(i)]
                                    : layer->id();
                row.items.push_back({id, s, e});
            }
        }
        in.rows.push_back(std::move(row));
    }
    if (const CollectionDragSession* session = view->dragSession()) {
        // The pointer form of any_cast returns null for a drag carrying another type, where the
        // value form would throw. The type must match exactly, and the shared pointer inside is
        // tested as well.
        if (const auto* data = std::any_cast<std::shared_ptr<DrawingsMoveData>>(&session->localData); data && *data) {
            timeline::TimelineDragPlacement drag;
            // Only whether a move has a target layer is passed on, not which one; the position
            // comes from the layer index and the frame.
            for (const auto& [id, move] : (*data)->moves)
                drag.moves[id] = {move.toLayer.has_value(), move.toLayerIndex, move.toFrame};
            drag.dragItemIds = (*data)->dragItemIds;
            drag.isIdentityMove = (*data)->isIdentityMove;
            drag.forbidden = session->currentDropIntent == CollectionViewDropProposalIntent::forbidden;
            in.drag = std::move(drag);
        }
    }
    return in;
}

void TimelineCollectionLayout::performLayout(Layout& layout) {
    const timeline::TimelineLayoutResult result = timeline::layoutTimeline(makeInput());
    layout.sectionFrames = result.sectionFrames;
    layout.itemsPerSection = result.itemsPerSection;
    layout.itemAttributes.reserve(result.items.size());
    for (const timeline::TimelineLayoutItem& item : result.items)
        layout.itemAttributes.push_back({item.indexPath, item.frame, item.alpha});
    for (const timeline::TimelineKeyframesViewFrame& band : result.keyframeViews) {
        auto a = std::make_shared<KeyframesViewAttributes>();
        // Derived from the layer id, so a band keeps the same id from one layout to the next and
        // differs from its layer's: "A" becomes "Akeyframes".
        a->id = GUID(band.layerId.text() + "keyframes");
        a->layerId = band.layerId;
        a->frame = band.frame;
        layout.supplementaryAttributes.push_back(std::move(a));
    }
    layout.contentSize = result.contentSize;
}

}  // namespace pemlark
