// The primary and secondary selection: kept across reloads, every selected item has a live
// cell, and cells and the delegate hear every change.
#include "engine/toolkit/collection/CollectionViewPro+Private.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"

#include <vector>

namespace pemlark {

// Tries the cheapest source first. The caller must already have recorded the id in a selection:
// visibleItemIds() lists selected items wherever they lie, so the window update can create a cell
// far off screen. A reload is the last resort, and the result can still be null, for instance
// without a data source.
std::shared_ptr<CollectionViewProCell> CollectionViewPro::findSelectedCell(const GUID& id) {
    if (auto c = cell(id)) return c;
    updateVisibleCells(visibleItemIds(mLayoutState));
    if (auto c = cell(id)) return c;
    reloadData(true);
    return cell(id);
}

void CollectionViewPro::markSelected(const GUID& id, bool secondary) {
    auto c = findSelectedCell(id);
    // Without a cell the id stays in the selection, but neither a cell nor the delegate is told.
    if (!c) return;
    c->setSelected(true, secondary);
    if (auto d = delegate.lock()) d->collectionViewProDidSelect(*this, *c, secondary);
}

void CollectionViewPro::deselectOne(const GUID& given) {
    // A copy: the caller's id may be the selection's own, which is reset below.
    const GUID id = given;
    mSecondarySelection.erase(id);
    if (mPrimarySelection && *mPrimarySelection == id) mPrimarySelection.reset();
    // Both selections are updated before the callbacks, so a delegate that reads them here sees
    // the new state.
    if (auto c = cell(id)) {
        c->setSelected(false, false);
        if (auto d = delegate.lock()) d->collectionViewProDidDeselect(*this, *c);
    }
}

void CollectionViewPro::selectCell(const GUID& id, bool secondary) {
    // An id that is not laid out cannot be selected. Asked for as primary, it clears the current
    // primary; asked for as secondary, it changes nothing.
    if (!mLayoutState.find(id)) {
        if (!secondary && mPrimarySelection) deselectOne(GUID(*mPrimarySelection));
        return;
    }
    if (!secondary) {
        if (mPrimarySelection && *mPrimarySelection == id) return;
        // The old primary leaves before the new one is stored, so the delegate hears the
        // deselection first.
        if (mPrimarySelection) deselectOne(GUID(*mPrimarySelection));
        mPrimarySelection = id;
        mSecondarySelection.erase(id);
    } else {
        mSecondarySelection.insert(id);
    }
    markSelected(id, secondary);
}

void CollectionViewPro::deselectCell(const GUID& id) { deselectOne(id); }

void CollectionViewPro::deselectAllCells() {
    if (mPrimarySelection) deselectOne(GUID(*mPrimarySelection));
    resetSecondarySelection();
}

void CollectionViewPro::resetSecondarySelection() {
    // Iterates over a copy, because deselectOne() erases from the set and would invalidate the
    // loop's iterator.
    const std::vector<GUID> ids(mSecondarySelection.begin(), mSecondarySelection.end());
    for (const GUID& id : ids) deselectOne(id);
}

// Applies just the difference. Going from {A, B} to {B, C} deselects A, leaves B without a
// callback and selects C, provided C is laid out.
void CollectionViewPro::setSecondarySelection(const std::unordered_set<GUID>& wanted) {
    std::vector<GUID> leaving;
    for (const GUID& id : mSecondarySelection)
        if (!wanted.contains(id)) leaving.push_back(id);
    for (const GUID& id : leaving) deselectOne(id);
    for (const GUID& id : wanted) {
        if (mSecondarySelection.contains(id) || !mLayoutState.find(id)) continue;
        mSecondarySelection.insert(id);
        markSelected(id, true);
    }
}

void CollectionViewPro::secondarySelectCells(graphics::Rect rect, bool deselectOther) {
    // Hits come from layout frames, not live cells, so items off screen are selected too. They are
    // gathered before anything is marked, since markSelected() can reload and the attributes must
    // not change under this loop.
    std::unordered_set<GUID> hit;
    for (const auto& [id, a] : mLayoutState.attributes)
        if (overlaps(a.frame, rect) && !(mPrimarySelection && *mPrimarySelection == id)) hit.insert(id);
    if (deselectOther) {
        std::vector<GUID> leaving;
        for (const GUID& id : mSecondarySelection)
            if (!hit.contains(id)) leaving.push_back(id);
        for (const GUID& id : leaving) deselectOne(id);
    }
    for (const GUID& id : hit) {
        if (mSecondarySelection.contains(id)) continue;
        mSecondarySelection.insert(id);
        markSelected(id, true);
    }
}

// Null when nothing is selected, and also when the selected item has no live cell at the moment.
std::shared_ptr<CollectionViewProCell> CollectionViewPro::getPrimarySelectedCell() const {
    return mPrimarySelection ? cell(*mPrimarySelection) : nullptr;
}

}  // namespace pemlark
