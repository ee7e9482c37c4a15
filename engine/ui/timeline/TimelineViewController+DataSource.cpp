// The rows' sections, items and cells, and the bracketing of scrolls and reloads that tells the
// thumbnail manager which drawing and waveform thumbnails are on screen.
#include "engine/ui/timeline/TimelineViewController.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

// None once the editor is gone.
std::shared_ptr<ThumbnailManager> managerOf(const TimelineViewController& timeline) {
    // The screens engine is asked for only while the editor is alive. Callers must test the
    // result, as either the engine or its manager may be missing.
    const auto screens = timeline.editor.expired() ? nullptr : timeline.screensEngine();
    return screens ? screens->thumbnailManager() : nullptr;
}

// Must agree with collectionViewProCellForItemAt: a kind that reports items here needs a case
// there, or its first cell ends in fatalError. A standard layer has one item per drawing, so none
// when empty; the other listed kinds have one item for the whole row, and unlisted kinds have an
// empty row.
int64_t itemCount(const BaseLayer& layer) {
    switch (layer.type()) {
        case LayerType::standard: return int64_t(static_cast<const StandardAnimationLayer&>(layer).drawings.size());
        case LayerType::group:
        case LayerType::background:
        case LayerType::video:
        case LayerType::camera:
        case LayerType::transform: return 1;
        default: return 0;
    }
}

}  // namespace

// One section per node of the layer hierarchy, so a section number is a row number and layerAtRow
// can resolve it.
int64_t TimelineViewController::numberOfSections(CollectionViewPro&) { return int64_t(layerHierarchy->nodes().size()); }

// A row that no longer resolves to a layer counts as empty instead of failing.
int64_t TimelineViewController::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t section) {
    const auto layer = layerAtRow(section);
    return layer ? itemCount(*layer) : 0;
}

// Gives an item its identity independent of its position. A standard layer's items use their
// drawing ids and the single item of other kinds uses the layer id. With three drawings, item 2
// gives the third id and item 3 an empty GUID.
GUID TimelineViewController::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    const auto layer = layerAtRow(indexPath.section);
    if (!layer) return GUID();
    if (layer->type() != LayerType::standard) return layer->id();
    const auto& drawings = static_cast<const StandardAnimationLayer&>(*layer).drawings;
    if (indexPath.item < 0 || indexPath.item >= int64_t(drawings.size())) return GUID();
    return drawings[size_t(indexPath.item)];
}

std::shared_ptr<CollectionViewProCell> TimelineViewController::collectionViewProCellForItemAt(CollectionViewPro& rows,
                                                                                             PMIndexPath indexPath) {
    const auto e = editor.lock();
    const auto layer = layerAtRow(indexPath.section);
    // A cell must be returned even when the editor or the row is gone, so a frame cell is handed
    // out without being set up.
    if (!e || !layer) return rows.dequeueReusableCell("frameCell", indexPath);
    const std::weak_ptr<TimelineViewController> weak = self();
    switch (layer->type()) {
        case LayerType::standard: {
            auto cell = std::static_pointer_cast<AnimationDrawingCell>(rows.dequeueReusableCell("frameCell", indexPath));
            // Dequeued cells are reused, so each field is assigned on every pass. Skipping one,
            // such as the audio flag, would leave the value from the cell's previous row.
            cell->clip = e->currentClip();
            cell->timeline = weak;
            cell->isAudioClip = static_cast<const StandardAnimationLayer&>(*layer).isAudioLayer;
            return cell;
        }
        case LayerType::group: {
            auto cell = std::static_pointer_cast<GroupTimelineLayerCell>(rows.dequeueReusableCell("groupCell", indexPath));
            cell->clip = e->currentClip();
            cell->setTimeline(weak);
            return cell;
        }
        case LayerType::background: {
            auto cell = std::static_pointer_cast<AnimationBackgroundCell>(rows.dequeueReusableCell("backgroundCell", indexPath));
            // The closure keeps the layer's id and not the layer, so it reads the colour current
            // at the time of the call and gives none once the layer has left the clip.
            const GUID id = layer->id();
            cell->getColor = [weak, id]() -> std::optional<RGBColor> {
                const auto t = weak.lock();
                return t ? t->backgroundColorForRow(id) : std::nullopt;
            };
            return cell;
        }
        case LayerType::video: return rows.dequeueReusableCell("videoCell", indexPath);
        case LayerType::camera:
        case LayerType::transform: {
            auto cell = std::static_pointer_cast<PatternedTimelineLayerCell>(rows.dequeueReusableCell("patternCell", indexPath));
            // Camera and transform rows share one reusable cell kind, so the pattern must be set
            // each time or a recycled cell would show the other kind's.
            const ui::Color& pattern = layer->type() == LayerType::camera ? Pattern::camera_layer_pattern()
                                                                          : Pattern::transform_layer_pattern();
            cell->setPattern(pattern, &pattern);
            return cell;
        }
        // Unreachable while itemCount reports 0 for these kinds. Reaching it means the two
        // switches disagree.
        default: fatalError("TimelineViewController: a cell asked of a layer kind without items");
    }
}

std::optional<RGBColor> TimelineViewController::backgroundColorForRow(const GUID& layerId) const {
    const auto e = editor.lock();
    if (!e) return std::nullopt;
    // The cast gives null both for an id not found and for a layer of another kind, so one test
    // covers both.
    const auto background = std::dynamic_pointer_cast<BackgroundLayer>(e->currentClip()->layers[layerId]);
    if (!background) return std::nullopt;
    // A keyed colour, taken at frame 0 whatever the playhead's position, wins over the layer's
    // own. Without keyframes, or without a value on that channel, the plain colour is used.
    if (background->keyframes)
        if (const auto keyed = background->keyframes->getTweenedKeyframe<RGBColor>(KeyframeChannel::channel("co"), 0))
            return keyed;
    return background->color;
}

// Opens one pass for drawings and one for audio. Cells shown during the scroll register their
// thumbnails in them, and collectionViewProDidScroll must close both.
void TimelineViewController::collectionViewProWillScroll(CollectionViewPro&, ui::ScrollView&) {
    if (const auto manager = managerOf(*this)) {
        manager->drawingThumbnails.beginDefiningActiveThumbnails();
        manager->audioThumbnails.beginDefiningActiveThumbnails();
    }
}

void TimelineViewController::collectionViewProDidScroll(CollectionViewPro&, ui::ScrollView&) {
    if (const auto manager = managerOf(*this)) {
        manager->endDefiningActiveDrawingThumbnails();
        manager->endDefiningActiveAudioThumbnails();
    }
    // Outside the manager test, so the selection is raised even when there are no thumbnails to
    // manage.
    bringSelectionToFront();
}

// A reload's cells define the thumbnails they show inside the passes it opens and closes, as a
// scroll's do; a close without an open would release every thumbnail the timeline shows.
void TimelineViewController::collectionViewProWillReloadData(CollectionViewPro&) {
    if (const auto manager = managerOf(*this)) {
        manager->drawingThumbnails.beginDefiningActiveThumbnails();
        manager->audioThumbnails.beginDefiningActiveThumbnails();
    }
}

// Closes the two passes opened by collectionViewProWillReloadData. Unlike the end of a scroll, it
// leaves the selection's place in front alone.
void TimelineViewController::collectionViewProDidReloadData(CollectionViewPro&) {
    if (const auto manager = managerOf(*this)) {
        manager->endDefiningActiveDrawingThumbnails();
        manager->endDefiningActiveAudioThumbnails();
    }
}

}  // namespace pemlark
