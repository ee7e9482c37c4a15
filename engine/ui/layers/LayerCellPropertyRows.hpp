#pragma once
// The property rows under a layer row, as its property list asks for them: the tracks, names and
// selection of the row's properties from its list's rows, and the requests through the list's
// property row actions. Owned by its cell, which outlives it; the property list holds it
// weakly. Main thread only.
#include "engine/ui/layers/LayerPropertyListView.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

class LayerCell;
struct LayerPropertyRow;
struct LayerRows;

class LayerCellPropertyRows final : public LayerPropertyListViewDelegate {
public:
    explicit LayerCellPropertyRows(LayerCell& cell) : mCell(cell) {}

    std::vector<KeyframeTrack> getVisiblePropertyIds(LayerPropertyListView& list) override;
    double getPropertyCellHeight(LayerPropertyListView& list) override;
    std::unordered_set<KeyframeTrack> getSelectedProperties(LayerPropertyListView& list) override;
    std::optional<std::string> getNameForProperty(LayerPropertyListView& list, const KeyframeTrack& property) override;
    void hideProperty(const KeyframeTrack& property, LayerPropertyListView& list) override;
    void selectProperty(const KeyframeTrack& property, bool deselectOthers, LayerPropertyListView& list) override;
    void deselectProperty(const KeyframeTrack& property, LayerPropertyListView& list) override;

private:
    [[nodiscard]] const LayerPropertyRow* propertyRow(const LayerRows& rows, const KeyframeTrack& track) const;

    LayerCell& mCell;
};

}  // namespace pemlark
