/*
 * Works out the frame and alpha an inserted cell starts from and a deleted cell ends at. Both
 * directions of the move-to-previous animation share nearestPrevious with the two layout states
 * swapped. The fade borrows another animation's result, or takes the item's own frame, and sets
 * alpha to 0. Results depend only on the arguments and the fade's source, so no order of calls is
 * needed.
 */
#include "engine/toolkit/collection/CollectionAnimation.hpp"

#include "platform/foundation/Fatal.hpp"

#include <span>

namespace pemlark {
namespace {

// A frame at y 100 with height 40 goes to y 60, directly above its old place.
graphics::Rect movedUp(graphics::Rect r) {
    r.origin.y -= r.size.height;
    return r;
}

// The frame, in `found`, of the nearest item before `start` (walked in `walked`) that `found`
// also lays out; the item's own frame moved up by its height when there is none.
LayoutAttribs nearestPrevious(PMIndexPath start, graphics::Rect ownFrame, const LayoutState& walked,
                              const LayoutState& found) {
    const std::span<const int64_t> lengths(walked.sectionLengths);
    PMIndexPath p = start;
    // Each pass moves p strictly backwards, so the loop ends at a match or at the front. With
    // section lengths 3, 0, 2 and a start at item 0 of section 2, the empty section 1 is skipped
    // and p becomes item 2 of section 0.
    for (;;) {
        if (p.item > 0) {
            p = {p.item - 1, p.section};
        } else {
            if (p.section <= 0) return {movedUp(ownFrame), 1};
            int64_t s = p.section - 1;
            while (s >= 0 && (static_cast<size_t>(s) >= lengths.size() || lengths[static_cast<size_t>(s)] <= 0)) --s;
            if (s < 0) return {movedUp(ownFrame), 1};
            p = {lengths[static_cast<size_t>(s)] - 1, s};
        }
        // An item missing from the other layout is passed over. Two neighbours inserted together
        // therefore both start from the same older item.
        if (const GUID* id = walked.idAt(p))
            if (const ItemAttributes* a = found.find(*id)) return {a->frame, 1};
    }
}

}  // namespace

LayoutAttribs CollectionMoveToPreviousAnimation::initialAttributesFor(const InsertionUpdate& insertion,
                                                                      const LayoutState& oldLayoutState,
                                                                      const LayoutState& newLayoutState) const {
    // The neighbour is chosen by the new order, but its frame comes from the old layout, where it
    // stands as the animation begins.
    return nearestPrevious(insertion.newAttributes.indexPath, insertion.newAttributes.frame, newLayoutState,
                           oldLayoutState);
}

LayoutAttribs CollectionMoveToPreviousAnimation::finalAttributesFor(const DeletionUpdate& deletion,
                                                                    const LayoutState& oldLayoutState,
                                                                    const LayoutState& newLayoutState) const {
    // The mirror case: the neighbour comes from the old order, and its frame from the new layout,
    // where it will end up.
    return nearestPrevious(deletion.oldAttributes.indexPath, deletion.oldAttributes.frame, oldLayoutState,
                           newLayoutState);
}

std::unique_ptr<CollectionViewProAnimation> CollectionMoveToPreviousAnimation::copy() const {
    return std::make_unique<CollectionMoveToPreviousAnimation>();
}

LayoutAttribs CollectionFadeAnimation::initialAttributesFor(const InsertionUpdate& insertion,
                                                            const LayoutState& oldLayoutState,
                                                            const LayoutState& newLayoutState) const {
    if (source) {
        LayoutAttribs a = source->initialAttributesFor(insertion, oldLayoutState, newLayoutState);
        // Only the alpha is replaced; the position stays what the source chose.
        a.alpha = 0;
        return a;
    }
    const ItemAttributes* a = newLayoutState.find(insertion.id);
    // Without a source the item must be in the new layout, as no other frame is known for it;
    // absence is fatal.
    if (!a) fatalError("CollectionFadeAnimation: inserted item not in the new layout state");
    return {a->frame, 0};
}

LayoutAttribs CollectionFadeAnimation::finalAttributesFor(const DeletionUpdate& deletion,
                                                          const LayoutState& oldLayoutState,
                                                          const LayoutState& newLayoutState) const {
    if (source) {
        LayoutAttribs a = source->finalAttributesFor(deletion, oldLayoutState, newLayoutState);
        a.alpha = 0;
        return a;
    }
    // Looked up in the old layout, so the cell fades where it already stands.
    const ItemAttributes* a = oldLayoutState.find(deletion.id);
    if (!a) fatalError("CollectionFadeAnimation: deleted item not in the old layout state");
    return {a->frame, 0};
}

std::unique_ptr<CollectionViewProAnimation> CollectionFadeAnimation::copy() const {
    // The source is owned uniquely, so it is copied in turn rather than shared; a null source
    // stays null.
    return std::make_unique<CollectionFadeAnimation>(source ? source->copy() : nullptr);
}

}  // namespace pemlark
