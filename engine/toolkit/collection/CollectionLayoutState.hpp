#pragma once
// What a collection view knows of one layout pass, keyed by item identifier, and the updates
// between two such states: items only in the new state are insertions, items only in the old
// one deletions, items in both whose index path, frame or alpha changed moves; supplementary
// views are compared by their own identifiers through the layout's equality.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/collection/IndexPath.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

// A frame and an alpha: what an update animation gives a cell to start from or end at.
struct LayoutAttribs {
    graphics::Rect frame;
    double alpha = 1;
    bool operator==(const LayoutAttribs&) const = default;
};

// One laid-out item.
struct ItemAttributes {
    PMIndexPath indexPath;
    graphics::Rect frame;
    double alpha = 1;
    bool operator==(const ItemAttributes&) const = default;
    [[nodiscard]] LayoutAttribs attribs() const { return {frame, alpha}; }
};

// The attributes of a supplementary view (a section title, a separator ...); layouts derive
// their kinds from it. Shared as immutable values.
struct SupplementaryItemLayoutAttributes {
    GUID id{std::string()};
    graphics::Rect frame;
    double alpha = 1;
    virtual ~SupplementaryItemLayoutAttributes() = default;
    [[nodiscard]] LayoutAttribs attribs() const { return {frame, alpha}; }
};
using SupplementaryAttributesPtr = std::shared_ptr<const SupplementaryItemLayoutAttributes>;

struct LayoutState {
    std::unordered_map<GUID, ItemAttributes> attributes;
    std::unordered_map<GUID, SupplementaryAttributesPtr> supplementaryAttributes;
    std::unordered_map<PMIndexPath, GUID> indexToId;
    std::vector<int64_t> sectionLengths;
    std::vector<graphics::Rect> sectionFrames;
    graphics::Size contentSize;
    std::optional<graphics::Rect> dropPlaceholderFrame;

    // Empties the collections, keeping their storage.
    void reset();
    [[nodiscard]] const ItemAttributes* find(const GUID& id) const;
    [[nodiscard]] const GUID* idAt(PMIndexPath indexPath) const;
};

struct InsertionUpdate {
    GUID id;
    ItemAttributes newAttributes;
};
struct DeletionUpdate {
    GUID id;
    ItemAttributes oldAttributes;
};
struct MoveUpdate {
    GUID id;
    ItemAttributes oldAttributes, newAttributes;
};
struct SupplementaryInsertionUpdate {
    GUID id;
    SupplementaryAttributesPtr newAttributes;
};
struct SupplementaryDeletionUpdate {
    GUID id;
    SupplementaryAttributesPtr oldAttributes;
};
struct SupplementaryMoveUpdate {
    GUID id;
    SupplementaryAttributesPtr oldAttributes, newAttributes;
};

struct LayoutUpdates {
    std::vector<InsertionUpdate> insertions;
    std::vector<DeletionUpdate> deletions;
    std::vector<MoveUpdate> moves;
    std::vector<SupplementaryInsertionUpdate> supplementaryInsertions;
    std::vector<SupplementaryDeletionUpdate> supplementaryDeletions;
    std::vector<SupplementaryMoveUpdate> supplementaryMoves;
};

// One pass over each state's dictionaries; areEqual says whether a supplementary view showing
// the first attributes needs no update for the second. The order within a list is the
// dictionaries' order.
using SupplementaryEquality =
    std::function<bool(const SupplementaryItemLayoutAttributes&, const SupplementaryItemLayoutAttributes&)>;
[[nodiscard]] LayoutUpdates computeUpdates(const LayoutState& from, const LayoutState& to,
                                           const SupplementaryEquality& areEqual);

}  // namespace pemlark
