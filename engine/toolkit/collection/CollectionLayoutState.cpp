/*
 * Answers lookups in a finished layout pass and works out what changed between two passes. Items
 * are matched by identifier, not by position, so an item that only shifted is a move and not a
 * deletion with an insertion. Supplementary views go through the same matching, but the caller's
 * areEqual decides whether one has changed.
 */
#include "engine/toolkit/collection/CollectionLayoutState.hpp"

#include "engine/toolkit/collection/IndexPath.hpp"

#include <string>

namespace pemlark {

// Steps back across a section border to the last item of the section before: with lengths 3 and 2,
// item 0 of section 1 leads to item 2 of section 0.
PMIndexPath PMIndexPath::previous(std::span<const int64_t> sectionLengths) const {
    if (item > 0) return {item - 1, section};
    if (section == 0) return invalid;
    return {sectionLengths[static_cast<size_t>(section - 1)] - 1, section - 1};
}

// Prints the section first, although the braces in this code take the item first: {2, 0} reads as
// [0, 2].
std::string PMIndexPath::description() const {
    return "[" + std::to_string(section) + ", " + std::to_string(item) + "]";
}

void LayoutState::reset() {
    attributes.clear();
    supplementaryAttributes.clear();
    indexToId.clear();
    sectionLengths.clear();
    sectionFrames.clear();
    contentSize = {};
    dropPlaceholderFrame.reset();
}

// The pointer refers into the map and is good only until the entry is removed, as reset does.
const ItemAttributes* LayoutState::find(const GUID& id) const {
    const auto it = attributes.find(id);
    return it == attributes.end() ? nullptr : &it->second;
}

const GUID* LayoutState::idAt(PMIndexPath indexPath) const {
    const auto it = indexToId.find(indexPath);
    return it == indexToId.end() ? nullptr : &it->second;
}

LayoutUpdates computeUpdates(const LayoutState& from, const LayoutState& to, const SupplementaryEquality& areEqual) {
    LayoutUpdates u;
    for (const auto& [id, old] : from.attributes) {
        if (const ItemAttributes* now = to.find(id)) {
            // The index path counts too, so an item can be a move with its frame unchanged.
            if (!(old.indexPath == now->indexPath && old.frame == now->frame && old.alpha == now->alpha))
                u.moves.push_back({id, old, *now});
        } else {
            u.deletions.push_back({id, old});
        }
    }
    for (const auto& [id, now] : to.attributes)
        if (!from.attributes.contains(id)) u.insertions.push_back({id, now});
    for (const auto& [id, old] : from.supplementaryAttributes) {
        const auto it = to.supplementaryAttributes.find(id);
        if (it == to.supplementaryAttributes.end())
            u.supplementaryDeletions.push_back({id, old});
        else if (!areEqual(*old, *it->second))
            u.supplementaryMoves.push_back({id, old, it->second});
    }
    for (const auto& [id, now] : to.supplementaryAttributes)
        if (!from.supplementaryAttributes.contains(id)) u.supplementaryInsertions.push_back({id, now});
    return u;
}

}  // namespace pemlark
