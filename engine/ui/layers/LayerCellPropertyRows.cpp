/*
 * Answers the property list's questions from the rows the layer list has loaded, and passes its
 * requests on. Nothing is cached: each call locks the list and looks the row up by the cell's
 * current id, so a cell reused for another layer needs no reset here. When the list is gone,
 * queries return an empty or default answer and requests are dropped.
 */
#include "engine/ui/layers/LayerCellPropertyRows.hpp"

#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayerRows.hpp"
#include "engine/ui/layers/LayersView.hpp"

namespace pemlark {

// The result points into rows, so the caller must keep them alive while using it. Null means that
// either the layer or the track is not there.
const LayerPropertyRow* LayerCellPropertyRows::propertyRow(const LayerRows& rows, const KeyframeTrack& track) const {
    if (const LayerRow* row = rows.row(mCell.id))
        for (const LayerPropertyRow& property : row->properties)
            if (property.track == track) return &property;
    return nullptr;
}

// The tracks keep the order of the row's properties, and a layer without a loaded row gives an
// empty list.
std::vector<KeyframeTrack> LayerCellPropertyRows::getVisiblePropertyIds(LayerPropertyListView&) {
    const auto list = mCell.layersView.lock();
    std::vector<KeyframeTrack> tracks;
    if (!list) return tracks;
    const auto rows = list->loadedRows();
    if (const LayerRow* row = rows->row(mCell.id))
        for (const LayerPropertyRow& property : row->properties) tracks.push_back(property.track);
    return tracks;
}

double LayerCellPropertyRows::getPropertyCellHeight(LayerPropertyListView&) {
    const auto list = mCell.layersView.lock();
    return list ? list->options().propertyHeight : LayerPropertyListView::DEFAULT_ROW_HEIGHT;
}

std::unordered_set<KeyframeTrack> LayerCellPropertyRows::getSelectedProperties(LayerPropertyListView&) {
    const auto list = mCell.layersView.lock();
    std::unordered_set<KeyframeTrack> selected;
    if (!list) return selected;
    const auto rows = list->loadedRows();
    if (const LayerRow* row = rows->row(mCell.id))
        for (const LayerPropertyRow& property : row->properties)
            if (property.selected) selected.insert(property.track);
    return selected;
}

std::optional<std::string> LayerCellPropertyRows::getNameForProperty(LayerPropertyListView&, const KeyframeTrack& property) {
    const auto list = mCell.layersView.lock();
    if (!list) return std::nullopt;
    // Held in a local for as long as the found property is read.
    const auto rows = list->loadedRows();
    const LayerPropertyRow* row = propertyRow(*rows, property);
    // No name comes back both for an unknown track and for a property that has none itself.
    return row ? row->name : std::nullopt;
}

void LayerCellPropertyRows::hideProperty(const KeyframeTrack& property, LayerPropertyListView&) {
    const auto list = mCell.layersView.lock();
    if (const auto p = list ? list->propertyActions() : nullptr) p->hideProperty(mCell.id, property);
}

// Unlike hiding and deselecting, which go to the property actions, selection goes through the list
// itself, along with this cell.
void LayerCellPropertyRows::selectProperty(const KeyframeTrack& property, bool deselectOthers, LayerPropertyListView&) {
    if (const auto list = mCell.layersView.lock()) list->selectProperty(property, deselectOthers, mCell);
}

void LayerCellPropertyRows::deselectProperty(const KeyframeTrack& property, LayerPropertyListView&) {
    const auto list = mCell.layersView.lock();
    if (const auto p = list ? list->propertyActions() : nullptr) p->deselectProperty(mCell.id, property);
}

}  // namespace pemlark
