/*
 * Holds the state of a drag over collection views and the interfaces through which an owner steers
 * it. The drag delegate supplies DragData for a cell, and CollectionDragSession keeps the dragged
 * items with the current target and intent. The drop delegate answers with an intent or a proposal
 * and carries out the drop through a CollectionViewProDropCoordinator. That coordinator borrows
 * the session and the DropCoordinator by reference, so both must outlive it. Links to collection
 * views, drop delegates and drag sessions are weak and must be locked at each use.
 */
#pragma once
// What a collection view records of a drag that starts on it: the dragged items and their
// identifiers, the items that move with them, and where the drop would go (target cell, intent,
// section, placeholder). The owner's drag and drop delegates, the drop proposals they answer
// with, and the coordinator through which the owner carries out the drop. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "engine/toolkit/collection/IndexPath.hpp"
#include "platform/graphics/Geometry.hpp"

#include <any>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace ui {
class View;
}
class CollectionViewPro;
class CollectionViewProCell;

// What the owner attaches to a dragged item.
class DragData {
public:
    DragData() = default;
    explicit DragData(std::any value) : data(std::move(value)) {}
    // Read it with an any_cast naming the exact stored type; a default-constructed DragData holds
    // no value.
    std::any data;
};

// A dragged cell as it was when the item was made: the index path and size are copies, so later
// layout changes do not alter them.
class CollectionDragItem final : public DragItem {
public:
    CollectionDragItem(GUID id, PMIndexPath sourceIndexPath, graphics::Size cellSize, bool isMainDragItem,
                       std::shared_ptr<DragData> data)
        : id(std::move(id)), sourceIndexPath(sourceIndexPath), cellSize(cellSize), isMainDragItem(isMainDragItem),
          data(std::move(data)) {}
    GUID id;
    // A position goes stale once items are inserted or removed; the id does not, and
    // CollectionDragSession::holds matches by id.
    PMIndexPath sourceIndexPath;
    graphics::Size cellSize;
    bool isMainDragItem = false;
    // Shared ownership: a change to the object is seen by whoever else holds it.
    std::shared_ptr<DragData> data;
};

// Has no value for a refusal, so a coordinator, which stores this type, cannot describe a
// forbidden drop.
enum class CollectionViewDropIntent : int64_t { insertAt = 0, insertAfter = 1, insertInto = 2 };
// The first three values match CollectionViewDropIntent number for number, so keep the two in
// step. forbidden has no counterpart there and must be dealt with before converting.
enum class CollectionViewDropProposalIntent : int64_t { insertAt = 0, insertAfter = 1, insertInto = 2, forbidden = 3 };

class CollectionViewDropProposal {
public:
    virtual ~CollectionViewDropProposal() = default;
    // location: relative to a cell, 0 to 1 on each axis from its top-left corner.
    [[nodiscard]] virtual CollectionViewDropProposalIntent intent(graphics::Point location) const = 0;
};

class CollectionViewInsertAtProposal final : public CollectionViewDropProposal {
public:
    enum class Axis : int64_t { vertical = 0, horizontal = 1 };
    explicit CollectionViewInsertAtProposal(Axis axis) : axis(axis) {}
    Axis axis;
    [[nodiscard]] CollectionViewDropProposalIntent intent(graphics::Point location) const override;
};

// Ignores the location: each point of the cell gives the same answer.
class CollectionViewInsertIntoProposal final : public CollectionViewDropProposal {
public:
    [[nodiscard]] CollectionViewDropProposalIntent intent(graphics::Point) const override {
        return CollectionViewDropProposalIntent::insertInto;
    }
};

// Refuses at each point, the same value a session's currentDropIntent starts with.
class CollectionViewForbiddenProposal final : public CollectionViewDropProposal {
public:
    [[nodiscard]] CollectionViewDropProposalIntent intent(graphics::Point) const override {
        return CollectionViewDropProposalIntent::forbidden;
    }
};

class CollectionViewProDropDelegate;

// One drag from its items to its drop. It cannot be copied, because the fade animation owns its
// source uniquely; pass it by reference or pointer. Until something sets them, the intent is
// forbidden, the section 0 and the placeholder off.
class CollectionDragSession {
public:
    // Fills dragItems but not draggedIds: whoever creates the session must add the identifiers
    // too, or holds answers false for the dragged items.
    CollectionDragSession(std::vector<std::shared_ptr<CollectionDragItem>> items, CollectionFadeAnimation fadeAnimation,
                          std::weak_ptr<DragSession> dragSession)
        : dragItems(std::move(items)), fadeAnimation(std::move(fadeAnimation)), dragSession(std::move(dragSession)) {}

    std::any localData;
    std::vector<std::shared_ptr<CollectionDragItem>> dragItems;
    std::unordered_set<GUID> draggedIds;
    // No set and an empty set mean the same to holds.
    std::optional<std::unordered_set<GUID>> associatedIds;
    CollectionFadeAnimation fadeAnimation;
    std::weak_ptr<CollectionViewProDropDelegate> dropDelegate;
    // A strong reference, unlike the weak ones around it: the cell stays alive until this is reset
    // or replaced.
    std::shared_ptr<CollectionViewProCell> currentDropTarget;
    CollectionViewDropProposalIntent currentDropIntent = CollectionViewDropProposalIntent::forbidden;
    int64_t currentDropSection = 0;
    // The size and frame below start at their defaults, so set them along with this flag.
    bool showDropPlaceholder = false;
    graphics::Size dropPlaceholderSize;
    graphics::Rect dropPlaceholderFrame;
    graphics::Size contentSizeBeforeDrag;
    bool hasBegunDrag = false;
    std::weak_ptr<DragSession> dragSession;

    [[nodiscard]] bool holds(const GUID& id) const {
        // With A dragged and B and C associated, the answer is true for A, B and C and false for
        // D. The optional is tested before it is read, so without associated items draggedIds
        // alone decides.
        return draggedIds.contains(id) || (associatedIds && associatedIds->contains(id));
    }
};

// Describes a single drop: the destination and intent are const, and with its reference members it
// cannot be reassigned, so another drop needs another coordinator.
class CollectionViewProDropCoordinator {
public:
    CollectionViewProDropCoordinator(CollectionDragSession& session, int64_t destinationSection,
                                     std::optional<GUID> destinationCellId, CollectionViewDropIntent intent,
                                     const std::shared_ptr<CollectionViewPro>& view, DropCoordinator& dropCoordinator)
        : dragSession(session), destinationSection(destinationSection),
          destinationCellId(std::move(destinationCellId)), dropIntent(intent), collectionView(view),
          dropCoordinator(dropCoordinator) {}

    // Borrowed, not owned: changes made through it reach the caller's session.
    CollectionDragSession& dragSession;
    const int64_t destinationSection;
    // May be empty, so test it before reading.
    const std::optional<GUID> destinationCellId;
    const CollectionViewDropIntent dropIntent;
    bool didInitiateDrop = false;
    // Built from a shared_ptr but kept weakly, so the coordinator does not keep the collection
    // view alive.
    std::weak_ptr<CollectionViewPro> collectionView;
    DropCoordinator& dropCoordinator;

    void drop(graphics::Rect rect, const ui::View& view);
    void dropIntoCellWithFrame(graphics::Rect frame, const ui::View& view);
    void dropAutomatic();
    void dropIntoHoveringCell();
    void dropToPlaceholder();
};

// Only collectionViewProDragDataFor is pure virtual; an owner overrides the others as needed.
class CollectionViewProDragDelegate {
public:
    virtual ~CollectionViewProDragDelegate() = default;
    // None: the cell is not dragged.
    virtual std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& collectionView,
                                                                   CollectionViewProCell& cell,
                                                                   graphics::Point locationInCell) = 0;
    // The answer has the same type as the session's associatedIds, with no set as a valid reply.
    virtual std::optional<std::unordered_set<GUID>> collectionViewProAssociatedCellIdsForDraggedCellWith(
        CollectionViewPro& collectionView, const GUID& id);
    virtual void collectionViewProWillBeginLiftWith(CollectionViewPro& collectionView, CollectionDragSession& session);
    // The session is a pointer here, where the begin calls pass a reference, so an override must
    // allow for null.
    virtual void collectionViewProDidCancelDragWith(CollectionViewPro& collectionView, CollectionDragSession* session);
    virtual void collectionViewProWillBeginDragWith(CollectionViewPro& collectionView, CollectionDragSession& session);
    // Receives no session: whatever an owner needs at this point it must have kept from an earlier
    // call.
    virtual void collectionViewProDidFinishDragSession(CollectionViewPro& collectionView);
};

// Only collectionViewProPerformDropWith must be implemented. The other calls can be overridden to
// redirect a drag or to choose its intent.
class CollectionViewProDropDelegate {
public:
    virtual ~CollectionViewProDropDelegate() = default;
    virtual std::shared_ptr<CollectionViewPro> collectionViewProOtherDropDelegateForDragLocation(
        CollectionViewPro& collectionView, graphics::Point location, ui::View& view);
    // An empty optional gives no intent at all, which is different from forbidden, an explicit
    // refusal.
    virtual std::optional<CollectionViewDropProposalIntent> collectionViewProDropIntentForHoverAt(
        CollectionViewPro& collectionView, graphics::Point location, CollectionDragSession& session);
    // Default: forbidden.
    virtual std::shared_ptr<CollectionViewDropProposal> collectionViewProDropProposalFor(
        CollectionViewPro& collectionView, CollectionViewProCell& cell, CollectionDragSession& session);
    // Do not store the coordinator: it arrives by reference and itself borrows the session and the
    // DropCoordinator.
    virtual void collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                                  CollectionViewProDropCoordinator& coordinator) = 0;
};

// A drag that started on another collection view hovering over this one.
struct ForwardedCollectionDragSession {
    // Both are weak, so the other view or its session may go while the drag hovers here; lock and
    // check each one.
    std::weak_ptr<CollectionViewPro> collectionView;
    std::weak_ptr<CollectionDragSession> dragSession;
};

}  // namespace pemlark
