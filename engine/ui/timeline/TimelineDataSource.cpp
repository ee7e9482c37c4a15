/*
 * Answers the collection view from the timeline's state at the moment of each call: a section
 * index is resolved to a layer through the screen, and the layer's type then decides the item
 * count, the item ids and the cell. These three answers have to agree, because a cell asked of a
 * type that counts no items stops the program. Scrolls and reloads open a thumbnail pass before
 * they start and close it when they are done. Taps and selection changes are handed on, and the
 * class itself stores only its reference to the screen.
 */
#include "engine/ui/timeline/TimelineDataSource.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

// None once the editor is gone.
std::shared_ptr<ThumbnailManager> rowsThumbnailManager(const TimelineViewController& timeline) {
    // The result is also null when there is no screens engine, and the two functions that open and
    // close a pass then do nothing.
    const auto screens = timeline.editor() ? timeline.screensEngine() : nullptr;
    return screens ? screens->thumbnailManager() : nullptr;
}

// Has to match the switch in collectionViewProCellForItemAt: a type that gets a count here needs a
// case there. A standard layer with 12 drawings gives 12 items; one without drawings gives an
// empty section.
int64_t timelineItemCount(const BaseLayer& layer) {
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

// The background row's colour: its keyframed colour at frame 0, else its colour; none for another
// layer.
std::optional<RGBColor> backgroundRowColor(const AnimationEditor& e, const GUID& layerId) {
    const auto background = layerAs<BackgroundLayer>(e.currentClip()->layers[layerId]);
    if (!background) return std::nullopt;
    if (background->keyframes)
        if (const auto keyed = background->keyframes->getTweenedKeyframe<RGBColor>(KeyframeChannel::channel("co"), 0))
            return keyed;
    return background->color;
}

}  // namespace

// Sections and hierarchy nodes share their indices, which is why a section can be passed to
// layerAtRow unchanged.
int64_t TimelineDataSource::numberOfSections(CollectionViewPro&) { return int64_t(mScreen.layerHierarchy()->nodes().size()); }

int64_t TimelineDataSource::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t section) {
    // A row whose layer cannot be found keeps its section but has no items.
    const auto layer = mScreen.layerAtRow(section);
    return layer ? timelineItemCount(*layer) : 0;
}

// A single-item row uses its layer's own id as the item id, so a group's bar can be found by the
// group's id, as snapFrames does in the drag code. A drawing uses its own id. A missing row or an
// item out of range gives a default GUID.
GUID TimelineDataSource::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    const auto layer = mScreen.layerAtRow(indexPath.section);
    if (!layer) return GUID();
    if (layer->type() != LayerType::standard) return layer->id();
    const auto& drawings = static_cast<const StandardAnimationLayer&>(*layer).drawings;
    // Tested while the index is still signed: an item of -1 cast to size_t would become a huge
    // index.
    if (indexPath.item < 0 || indexPath.item >= int64_t(drawings.size())) return GUID();
    return drawings[size_t(indexPath.item)];
}

std::shared_ptr<CollectionViewProCell> TimelineDataSource::collectionViewProCellForItemAt(CollectionViewPro& rows,
                                                                                             PMIndexPath indexPath) {
    const auto e = mScreen.editor();
    const auto layer = mScreen.layerAtRow(indexPath.section);
    // Without an editor or a layer there is nothing to configure, but the view still gets a cell,
    // a frame cell left as it was dequeued.
    if (!e || !layer) return rows.dequeueReusableCell("frameCell", indexPath);
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    switch (layer->type()) {
        case LayerType::standard: {
            // The cast is unchecked, so the class registered under this identifier has to be the
            // one named here; the same holds for the other identifiers below. Dequeued cells are
            // reused, so every field is set each time, isAudioClip also when it is false, or the
            // value of an earlier row would remain.
            auto cell = std::static_pointer_cast<AnimationDrawingCell>(rows.dequeueReusableCell("frameCell", indexPath));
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
            const GUID id = layer->id();
            // The closure holds only a weak timeline and a copy of the id. It looks the colour up
            // at each call, so it follows later edits, and it yields none once the timeline, its
            // editor or the layer is gone.
            cell->getColor = [weak, id]() -> std::optional<RGBColor> {
                const auto t = weak.lock();
                const auto ed = t ? t->editor() : nullptr;
                return ed ? backgroundRowColor(*ed, id) : std::nullopt;
            };
            return cell;
        }
        case LayerType::video: return rows.dequeueReusableCell("videoCell", indexPath);
        case LayerType::camera:
        case LayerType::transform: {
            auto cell = std::static_pointer_cast<PatternedTimelineLayerCell>(rows.dequeueReusableCell("patternCell", indexPath));
            const ui::Color& pattern = layer->type() == LayerType::camera ? Pattern::camera_layer_pattern()
                                                                          : Pattern::transform_layer_pattern();
            cell->setPattern(pattern, &pattern);
            return cell;
        }
        // The types that end up here count zero items in timelineItemCount, so this is reached
        // only if the two switches disagree or the row's layer changed after it was counted.
        default: fatalError("TimelineDataSource: a cell asked of a layer kind without items");
    }
}

// Drawing and audio thumbnails are tracked apart, so a pass has to be opened for both here and
// closed for both in endThumbnailDefinition.
void TimelineDataSource::beginThumbnailDefinition() const {
    if (const auto manager = rowsThumbnailManager(mScreen)) {
        manager->drawingThumbnails.beginDefiningActiveThumbnails();
        manager->audioThumbnails.beginDefiningActiveThumbnails();
    }
}

void TimelineDataSource::endThumbnailDefinition() const {
    if (const auto manager = rowsThumbnailManager(mScreen)) {
        manager->endDefiningActiveDrawingThumbnails();
        manager->endDefiningActiveAudioThumbnails();
    }
}

void TimelineDataSource::collectionViewProWillScroll(CollectionViewPro&, ui::ScrollView&) { beginThumbnailDefinition(); }

void TimelineDataSource::collectionViewProDidScroll(CollectionViewPro&, ui::ScrollView&) {
    // Closes the pass that collectionViewProWillScroll opened, once the scroll's new cells have
    // had their chance to define thumbnails.
    endThumbnailDefinition();
    mScreen.bringSelectionToFront();
}

// A reload's cells define the thumbnails they show inside the passes it opens and closes, as a
// scroll's do; a close without an open would release every thumbnail the timeline shows.
void TimelineDataSource::collectionViewProWillReloadData(CollectionViewPro&) { beginThumbnailDefinition(); }

void TimelineDataSource::collectionViewProDidReloadData(CollectionViewPro&) { endThumbnailDefinition(); }

void TimelineDataSource::collectionViewProDidTap(CollectionViewPro& rows, CollectionViewProCell& cell) {
    mScreen.taps().tapCell(rows, cell);
}

void TimelineDataSource::collectionViewProDidTapScrollView(CollectionViewPro& rows, graphics::Point location) {
    mScreen.taps().tapScrollView(rows, location);
}

// A selection that is not secondary changes nothing here.
void TimelineDataSource::collectionViewProDidSelect(CollectionViewPro&, CollectionViewProCell& cell, bool secondary) {
    if (secondary) mScreen.taps().addToSecondarySelection(cell.id);
}

void TimelineDataSource::collectionViewProDidDeselect(CollectionViewPro&, CollectionViewProCell& cell) {
    const auto e = mScreen.editor();
    // The membership test keeps out cells that were not part of the secondary selection, so their
    // deselection does not reach the taps.
    if (e && e->editState().secondarySelectedAnimationDrawings.contains(cell.id))
        mScreen.taps().removeDrawingFromSecondarySelection(cell.id);
}

}  // namespace pemlark
