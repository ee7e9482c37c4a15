// The collection view as its drag and drop controller's delegates: what a long press drags, the
// collection session, drop targets and intents while hovering (with hand-over to another
// collection view), and the drop through the owner's coordinator.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/toolkit/animation/ViewAnimator.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro+Private.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"

#include <algorithm>
#include <cstdlib>

namespace pemlark {

// Runs a drag from lift to drop for a view that can be source, target or both, with one
// CollectionDragSession as the shared state. The controller's calls build on each other: the lift
// creates mDragSession, beginning the drag or hovering without a session is fatal, and the finish
// releases it. Hovering writes intent, target cell and section into the session and reloads; the
// drop reads the same values back. When the pointer moves to another collection view, the source
// still owns the session and the other view reaches it through the weak references in
// mForwardedDragSession.
std::optional<std::unordered_set<GUID>>
CollectionViewProDragDelegate::collectionViewProAssociatedCellIdsForDraggedCellWith(CollectionViewPro&, const GUID&) {
    return std::nullopt;
}
// These notifications do nothing by default, so an owner overrides just those it needs. The cancel
// hook takes a pointer because dragDelegateDidCancelDragWith passes on whatever mDragSession
// holds, which may be null.
void CollectionViewProDragDelegate::collectionViewProWillBeginLiftWith(CollectionViewPro&, CollectionDragSession&) {}
void CollectionViewProDragDelegate::collectionViewProDidCancelDragWith(CollectionViewPro&, CollectionDragSession*) {}
void CollectionViewProDragDelegate::collectionViewProWillBeginDragWith(CollectionViewPro&, CollectionDragSession&) {}
void CollectionViewProDragDelegate::collectionViewProDidFinishDragSession(CollectionViewPro&) {}

// Null means no hand-over: handleHover then leaves the controller's drop delegate as it is.
std::shared_ptr<CollectionViewPro> CollectionViewProDropDelegate::collectionViewProOtherDropDelegateForDragLocation(
    CollectionViewPro&, graphics::Point, ui::View&) {
    return nullptr;
}
// No value means the owner leaves the decision to handleHover, which then tests cells, the
// placeholder and the sections in turn.
std::optional<CollectionViewDropProposalIntent> CollectionViewProDropDelegate::collectionViewProDropIntentForHoverAt(
    CollectionViewPro&, graphics::Point, CollectionDragSession&) {
    return std::nullopt;
}
// Asked just for hovers over a cell, when the owner gave no intent for the location itself.
// handleHover also accepts null from an override and reads it as the forbidden intent.
std::shared_ptr<CollectionViewDropProposal> CollectionViewProDropDelegate::collectionViewProDropProposalFor(
    CollectionViewPro&, CollectionViewProCell&, CollectionDragSession&) {
    return std::make_shared<CollectionViewForbiddenProposal>();
}

// The location is a fraction of the cell's size, not points. The first half along the axis inserts
// before the cell, the rest after it, and exactly 0.5 counts as after. In a cell 200 wide, x = 80
// gives 0.4 and insertAt, x = 100 gives 0.5 and insertAfter.
CollectionViewDropProposalIntent CollectionViewInsertAtProposal::intent(graphics::Point location) const {
    const double v = axis == Axis::horizontal ? location.x : location.y;
    return v < 0.5 ? CollectionViewDropProposalIntent::insertAt : CollectionViewDropProposalIntent::insertAfter;
}

// Null also when the source view has already released its session, even though
// mForwardedDragSession is still set. The raw pointer owns nothing, so it must not be kept beyond
// the current call.
CollectionDragSession* CollectionViewPro::forwardedSession() const {
    if (!mForwardedDragSession) return nullptr;
    return mForwardedDragSession->dragSession.lock().get();
}

std::shared_ptr<CollectionViewPro> CollectionViewPro::forwardedSourceView() const {
    return mForwardedDragSession ? mForwardedDragSession->collectionView.lock() : nullptr;
}

// The view's own session wins over a forwarded one. Between the lift and
// dragDelegateDidBeginDragWith a session exists but this still returns false.
bool CollectionViewPro::hasDragSessionAndDragHasBegun() const {
    if (mDragSession) return mDragSession->hasBegunDrag;
    if (auto* s = forwardedSession()) return s->hasBegunDrag;
    return false;
}

// Counts drags that came from another view too, unlike isDraggedItem, which looks at mDragSession
// alone.
bool CollectionViewPro::isDraggedOrAssociated(const GUID& id) const {
    const CollectionDragSession* s = mDragSession ? mDragSession.get() : forwardedSession();
    return s && s->holds(id);
}

// Ends the drag by cancelling its recogniser and leaves mDragSession untouched; the session is
// released in dragDelegateWillFinish. Does nothing in a view that merely received a forwarded
// drag.
void CollectionViewPro::cancelOngoingDrag() {
    if (!mDragSession) return;
    auto controllerSession = mDragSession->dragSession.lock();
    if (!controllerSession) return;
    // The recogniser on the window takes precedence; the one that started the lift is used as long
    // as there is none on the window.
    auto& rec = controllerSession->gestureRecOnWindow ? controllerSession->gestureRecOnWindow
                                                      : controllerSession->gestureRecThatInitiatedLift;
    if (rec) cancelRecognizer(*rec);
}

// A released data source counts as zero sections. The const_cast is needed because the data source
// takes a non-const view.
int64_t CollectionViewPro::numberOfSections() const {
    auto source = dataSource.lock();
    return source ? source->numberOfSections(const_cast<CollectionViewPro&>(*this)) : 0;
}

// Pressing a selected cell drags the whole selection, pressing any other cell drags that cell
// alone. The result is null when the view is not a cell, the drag delegate is gone or the owner
// supplies data for none of the cells.
std::shared_ptr<DragConfiguration> CollectionViewPro::dragDelegateDragConfigurationForDragOn(DragAndDropController&,
                                                                                            ui::View& view,
                                                                                            graphics::Point location) {
    auto* pressed = dynamic_cast<CollectionViewProCell*>(&view);
    if (!pressed) return nullptr;
    std::vector<std::shared_ptr<CollectionViewProCell>> cellsToDrag;
    // Skips null cells and repeats, since the primary selection may be among the secondary ids as
    // well. The linear search keeps the order in which cells were added.
    const auto addOnce = [&](const std::shared_ptr<CollectionViewProCell>& c) {
        if (c && std::find(cellsToDrag.begin(), cellsToDrag.end(), c) == cellsToDrag.end()) cellsToDrag.push_back(c);
    };
    const bool selected = (mPrimarySelection && *mPrimarySelection == pressed->id) ||
                          mSecondarySelection.contains(pressed->id);
    if (selected) {
        if (mPrimarySelection) addOnce(cell(*mPrimarySelection));
        std::vector<std::shared_ptr<CollectionViewProCell>> secondary;
        for (const GUID& id : mSecondarySelection)
            if (auto c = cell(id)) secondary.push_back(c);
        // Orders by index path, so the result does not depend on how the set iterates.
        std::sort(secondary.begin(), secondary.end(), [](const auto& a, const auto& b) { return a->indexPath < b->indexPath; });
        for (const auto& c : secondary) addOnce(c);
    } else {
        addOnce(std::static_pointer_cast<CollectionViewProCell>(pressed->shared_from_this()));
    }
    auto owner = dragDelegate.lock();
    if (!owner) return nullptr;
    auto configuration = std::make_shared<DragConfiguration>();
    std::vector<std::shared_ptr<CollectionDragItem>> items;
    for (const auto& c : cellsToDrag) {
        // The location arrives in the pressed view's coordinates and is converted for each cell,
        // so for the other cells of a selection it can lie outside their bounds.
        const graphics::Point inCell = c->convertFromView(location, &view);
        auto data = owner->collectionViewProDragDataFor(*this, *c, inCell);
        // By returning no data the owner keeps a single cell out of the drag; the remaining cells
        // still go.
        if (!data) continue;
        items.push_back(std::make_shared<CollectionDragItem>(c->id, c->indexPath, c->bounds().size, c.get() == pressed,
                                                             std::move(data)));
        configuration->views.push_back(c);
    }
    if (items.empty()) return nullptr;
    // Farthest from the pressed cell first, with section distance before item distance, so the
    // pressed cell at distance zero comes last. Pressing item 5 with items 2, 5 and 6 of one
    // section selected gives distances 3, 0 and 1, hence the order 2, 6, 5. Equal distances keep
    // their collected order because the sort is stable.
    const PMIndexPath v = pressed->indexPath;
    std::stable_sort(items.begin(), items.end(), [v](const auto& a, const auto& b) {
        const int64_t sa = std::abs(a->sourceIndexPath.section - v.section), sb = std::abs(b->sourceIndexPath.section - v.section);
        if (sa != sb) return sa > sb;
        return std::abs(a->sourceIndexPath.item - v.item) > std::abs(b->sourceIndexPath.item - v.item);
    });
    for (auto& i : items) configuration->dragItems.push_back(i);
    return configuration;
}

// Creates the collection session that all later drag steps rely on. Items that are not
// CollectionDragItem are left out.
void CollectionViewPro::dragDelegateWillBeginLiftWith(DragAndDropController&, DragSession& session) {
    std::vector<std::shared_ptr<CollectionDragItem>> items;
    for (const auto& i : session.dragItems)
        if (auto c = std::dynamic_pointer_cast<CollectionDragItem>(i)) items.push_back(c);
    auto controllerSession = mDragController->dragSession();
    auto s = std::make_shared<CollectionDragSession>(std::move(items), CollectionFadeAnimation(mAnimation->copy()),
                                                     controllerSession);
    mDragSession = s;
    // applyReload sets this size instead of the layout's own for as long as mDragSession exists,
    // so the scrollable area stays constant while items move.
    s->contentSizeBeforeDrag = requireScrollView().contentSize();
    for (const auto& i : s->dragItems) s->draggedIds.insert(i->id);
    if (auto owner = dragDelegate.lock()) {
        for (const auto& i : s->dragItems)
            if (auto ids = owner->collectionViewProAssociatedCellIdsForDraggedCellWith(*this, i->id)) {
                // The set stays unset until the owner returns one for some dragged item; the
                // answers for several items are then merged.
                if (!s->associatedIds) s->associatedIds.emplace();
                s->associatedIds->insert(ids->begin(), ids->end());
            }
        // An id counts as dragged or associated, not both. isDraggedItem accepts associated ids in
        // any controller state but dragged ids just in some, so an id in both sets would lose that
        // distinction.
        if (s->associatedIds)
            for (const GUID& id : s->draggedIds) s->associatedIds->erase(id);
        // Called last, so the owner sees the session with its ids complete.
        owner->collectionViewProWillBeginLiftWith(*this, *s);
    }
}

void CollectionViewPro::dragDelegateWillBeginDragWith(DragAndDropController&, DragSession&) {
    if (!mDragSession) fatalError("CollectionViewPro::willBeginDrag: no collection drag session");
    if (auto owner = dragDelegate.lock()) owner->collectionViewProWillBeginDragWith(*this, *mDragSession);
    // Panning stays off until dragDelegateWillFinish turns it on again, so the drag movement does
    // not pan the content as well.
    requireScrollView().panGestureRecognizer()->setEnabled(false);
}

void CollectionViewPro::dragDelegateDidBeginDragWith(DragAndDropController&, DragSession& session) {
    if (!mDragSession) fatalError("CollectionViewPro::didBeginDrag: no collection drag session");
    // Set before the reload at the end, so that hasDragSessionAndDragHasBegun already answers true
    // while the layout runs.
    mDragSession->hasBegunDrag = true;
    if (!mDragSession->dragItems.empty()) mDragSession->dropPlaceholderSize = mDragSession->dragItems.front()->cellSize;
    // Auto-scroll goes to the view named in collectionViewForAutoScroll if there is one, otherwise
    // to this view. handleHover looks it up the same way when it moves auto-scroll between views.
    if (session.gestureRecOnWindow) {
        auto target = collectionViewForAutoScroll.lock();
        (target ? *target : *this).trackForAutoScroll(*session.gestureRecOnWindow, true);
    }
    reloadData(true);
}

// The previews belong to the controller of the view where the drag started. A view that received
// the drag therefore goes through the forwarded source, and its own controller's session is just
// the fallback.
void CollectionViewPro::setPreviewAlpha(double alpha) {
    auto controllerSession = mDragController->dragSession();
    CollectionViewPro* source = this;
    if (auto from = forwardedSourceView()) source = from.get();
    if (auto s = source->mDragController->dragSession()) controllerSession = s;
    if (!controllerSession) return;
    for (auto& p : controllerSession->dragPreviews) p.view->setAlpha(alpha);
    // With a single dragged item the badge stays hidden whatever the alpha.
    if (auto badge = controllerSession->counterView()) badge->setAlpha(controllerSession->counter() == 1 ? 0 : alpha);
}

// Keeps intent, placeholder flag and preview alpha in step. handleHover adjusts the placeholder
// flag afterwards when the owner chose the intent.
void CollectionViewPro::setIntent(CollectionDragSession& session, CollectionViewDropProposalIntent intent) {
    session.showDropPlaceholder =
        intent == CollectionViewDropProposalIntent::insertAt || intent == CollectionViewDropProposalIntent::insertAfter;
    session.currentDropIntent = intent;
    setPreviewAlpha(intent == CollectionViewDropProposalIntent::forbidden ? options.dragItemAlphaForForbiddenDrop
                                                                           : options.dragItemAlphaForValidDrop);
}

// Finds the last item of the section that has a cell right now, which handleHover uses to tell an
// occupied section from an empty one. Null for a section outside the current layout.
std::shared_ptr<CollectionViewProCell> CollectionViewPro::lastLiveCell(int64_t section) const {
    if (section < 0 || static_cast<size_t>(section) >= mLayoutState.sectionLengths.size()) return nullptr;
    // Starts from the larger of the laid-out and the current count, in case the data source has
    // changed since the last layout. The search begins at the count itself, so three items are
    // tried as 3, 2, 1, 0, and indexes without an id are passed over.
    int64_t k = mLayoutState.sectionLengths[static_cast<size_t>(section)];
    if (auto source = dataSource.lock())
        k = std::max(k, source->collectionViewProNumberOfItemsInSection(const_cast<CollectionViewPro&>(*this), section));
    for (; k >= 0; --k)
        if (const GUID* id = mLayoutState.idAt({k, section}))
            if (auto c = cell(*id)) return c;
    return nullptr;
}

// Needs mDragSession, so for a forwarded drag it must be called on the source view. The ids are
// copied because the session may be gone when the animation completes, and the weak reference lets
// the view go before then.
void CollectionViewPro::addRestoreCompletion(const std::shared_ptr<ViewAnimatorGroup>& group) {
    if (!mDragSession) return;
    std::weak_ptr<CollectionViewPro> weak = sharedSelf();
    const std::unordered_set<GUID> ids = mDragSession->draggedIds;
    group->addCompletion([weak, ids] {
        auto view = weak.lock();
        if (!view) return;
        for (const GUID& id : ids)
            if (auto c = view->cell(id)) c->setAlpha(1);
        view->reloadData(true);
    });
}

// The source is locked before the reset, because the reference to it lives in the value being
// cleared. Pass false when the source reloads on its own, as dragDelegateWillFinish does.
void CollectionViewPro::clearForwardedSession(bool reloadSource) {
    if (!mForwardedDragSession) return;
    auto source = mForwardedDragSession->collectionView.lock();
    mForwardedDragSession.reset();
    if (reloadSource && source && source.get() != this) source->reloadData(true);
}

// Leaves the session in place, since dragDelegateWillFinish releases it. Here the dragged cells
// are just scheduled to get their alpha back once the drop animation completes.
void CollectionViewPro::dragDelegateDidCancelDragWith(DragAndDropController&, DragSession* session) {
    if (auto owner = dragDelegate.lock()) owner->collectionViewProDidCancelDragWith(*this, mDragSession.get());
    if (mDragSession && session) addRestoreCompletion(session->dropAnimatorGroup);
}

void CollectionViewPro::dragDelegateDidUpdateDragLocation(DragAndDropController& controller, graphics::Point location,
                                                          ui::View& window, DragSession& session) {
    handleHover(controller, location, window, session);
}

// First settles which view receives the hover, then derives intent, target and section, then
// reloads. The location is in window coordinates. If another view is the drop delegate by then, it
// gets the whole call and this view does nothing more.
void CollectionViewPro::handleHover(DragAndDropController& controller, graphics::Point location, ui::View& window,
                                    DragSession& session) {
    auto drop = dropDelegate.lock();
    if (!drop) return;
    if (!mBackgroundTapRec) fatalError("CollectionViewPro::hover: no background recogniser");
    cancelRecognizer(*mBackgroundTapRec);
    CollectionDragSession* S = mDragSession ? mDragSession.get() : forwardedSession();
    auto self = sharedSelf();
    // A view that received the drag does not ask its owner to pass it on again, so the nested call
    // below cannot hand over further.
    if (!mForwardedDragSession) {
        if (auto T = drop->collectionViewProOtherDropDelegateForDragLocation(*this, location, window)) {
            // The pointer is back over this view: auto-scroll returns here and the other view
            // forgets the session and reloads. Its session is reset directly, because
            // clearForwardedSession(true) would reload this view, which the end of this hover does
            // anyway.
            if (T == self) {
                auto current = std::dynamic_pointer_cast<CollectionViewPro>(controller.dropDelegate.lock());
                if (current && current != self) {
                    if (auto rec = current->mAutoScrollContext ? current->mAutoScrollContext->rec.lock() : nullptr) {
                        auto target = collectionViewForAutoScroll.lock();
                        (target ? *target : *this).trackForAutoScroll(*rec, true);
                        current->endAutoScroll();
                    }
                    current->mForwardedDragSession.reset();
                    current->reloadData(true);
                }
                controller.dropDelegate = std::static_pointer_cast<DropDelegate>(self);
            } else {
                controller.dropDelegate = std::static_pointer_cast<DropDelegate>(T);
                reloadData(true);  // this view's placeholder goes
                // Both references are held weakly, so this view must keep mDragSession alive until
                // the drag finishes. The source's own mForwardedDragSession stays empty, so this
                // runs again on later hovers over T with the same values.
                T->mForwardedDragSession = ForwardedCollectionDragSession{self, mDragSession};
                auto own = collectionViewForAutoScroll.lock();
                CollectionViewPro& scroller = own ? *own : *this;
                // The recogniser is locked into a local first, so it can still be passed to T
                // after endAutoScroll.
                if (auto rec = scroller.mAutoScrollContext ? scroller.mAutoScrollContext->rec.lock() : nullptr) {
                    scroller.endAutoScroll();
                    T->trackForAutoScroll(*rec, true);
                }
            }
        }
    }
    // Read again because the block above may have changed the drop delegate.
    auto current = std::dynamic_pointer_cast<CollectionViewPro>(controller.dropDelegate.lock());
    if (current && current != self) {
        current->handleHover(controller, location, window, session);
        return;
    }
    ui::ScrollView& scroll = requireScrollView();
    // Scroll view coordinates are also what the section frames and the placeholder frame are
    // compared in below.
    const graphics::Point P = scroll.convertFromView(location, &window);
    const bool inside = containsPoint(scroll.bounds(), P);
    // Checked after the hand-over, since a view that just relays the hover does not use S.
    if (!S) fatalError("CollectionViewPro::hover: no collection drag session");
    // An intent from the owner skips hit testing. Inside the bounds, target and section keep their
    // values from earlier hovers. Outside, insertAfter means the end of the last section without a
    // target cell, and insertAt means the first item, if it has a cell.
    if (auto intent = drop->collectionViewProDropIntentForHoverAt(*this, P, *S)) {
        setIntent(*S, *intent);
        if (!inside) {
            if (*intent == CollectionViewDropProposalIntent::insertAfter) {
                S->currentDropTarget = nullptr;
                S->currentDropSection = std::max<int64_t>(numberOfSections() - 1, 0);
            } else if (*intent == CollectionViewDropProposalIntent::insertAt) {
                if (auto source = dataSource.lock())
                    if (auto c = cell(source->collectionViewProIdForItemAt(*this, {0, 0}))) {
                        S->currentDropTarget = c;
                        S->currentDropSection = 0;
                    }
            }
        }
        // Overrides setIntent's choice: without a target cell there is no placeholder, so
        // insertAfter outside the bounds, which has just cleared the target, shows none.
        S->showDropPlaceholder = *intent != CollectionViewDropProposalIntent::insertInto && S->currentDropTarget != nullptr;
    } else if (inside) {
        if (auto hit = findCell(location, window)) {
            const graphics::Size b = hit->cell->bounds().size;
            // Turns the hit point into a fraction: (50, 75) in a 200 by 100 cell gives (0.25,
            // 0.75). A cell without area gives (0, 0), which avoids a division by zero.
            const graphics::Point rel = b.width > 0 && b.height > 0
                                            ? graphics::Point{hit->locationInCell.x / b.width, hit->locationInCell.y / b.height}
                                            : graphics::Point{0, 0};
            auto proposal = drop->collectionViewProDropProposalFor(*this, *hit->cell, *S);
            setIntent(*S, proposal ? proposal->intent(rel) : CollectionViewDropProposalIntent::forbidden);
            S->currentDropTarget = hit->cell;
            S->currentDropSection = hit->cell->indexPath.section;
        } else if (containsPoint(S->dropPlaceholderFrame, P)) {
            // over the placeholder itself: nothing changes
        } else {
            // Free space inside the view belongs to the first section whose frame holds the point,
            // otherwise to the last one. With three sections and no match n becomes 2, with no
            // sections 0.
            int64_t n = -1;
            for (size_t i = 0; i < mLayoutState.sectionFrames.size(); ++i)
                if (containsPoint(mLayoutState.sectionFrames[i], P)) {
                    n = static_cast<int64_t>(i);
                    break;
                }
            if (n < 0) n = std::max<int64_t>(numberOfSections() - 1, 0);
            S->currentDropTarget = nullptr;
            // Appends to a section that has cells and inserts into one that has none. The fields
            // are set one by one because setIntent would switch the placeholder on for both
            // intents.
            S->currentDropIntent = lastLiveCell(n) ? CollectionViewDropProposalIntent::insertAfter
                                                   : CollectionViewDropProposalIntent::insertAt;
            S->showDropPlaceholder = false;
            S->currentDropSection = n;
            setPreviewAlpha(options.dragItemAlphaForValidDrop);
        }
    } else {
        // Outside the view without an intent from the owner nothing can be dropped. The section
        // keeps its old value, which a forbidden drop does not read.
        S->showDropPlaceholder = false;
        S->currentDropIntent = CollectionViewDropProposalIntent::forbidden;
        S->currentDropTarget = nullptr;
    }
    reloadData(true);
}

void CollectionViewPro::dropDelegatePerformDropWith(DragAndDropController&, DropCoordinator& coordinator) {
    auto drop = dropDelegate.lock();
    CollectionDragSession* S = mDragSession ? mDragSession.get() : forwardedSession();
    if (!drop || !S) return;
    if (S->currentDropIntent == CollectionViewDropProposalIntent::forbidden) {
        // A refused drop is undone by the view where the drag began, because it holds the
        // mDragSession that addRestoreCompletion needs and its owner has to hear of the cancel.
        // The completion is added before the cancel animation is requested.
        auto source = forwardedSourceView();
        CollectionViewPro& owner = source ? *source : *this;
        if (auto d = owner.dragDelegate.lock()) d->collectionViewProDidCancelDragWith(owner, S);
        owner.addRestoreCompletion(coordinator.dropAnimatorGroup);
        coordinator.dropWithCancelAnimation();
        clearForwardedSession(true);
    } else {
        std::optional<GUID> target;
        if (S->currentDropTarget) target = S->currentDropTarget->id;
        // The cast goes by numeric value, so both enums must give the shared intents the same
        // values; forbidden has been dealt with above. Without a target id, the section alone
        // tells the owner where to insert.
        CollectionViewProDropCoordinator c(*S, S->currentDropSection, target,
                                           static_cast<CollectionViewDropIntent>(S->currentDropIntent), sharedSelf(),
                                           coordinator);
        drop->collectionViewProPerformDropWith(*this, c);
        clearForwardedSession(true);
    }
    reloadData(options.dropWithAnimation);
}

void CollectionViewPro::dragDelegateWillFinish(DragAndDropController& controller, DragSession&) {
    // Released before the reloads below, so that they use the normal content size and durations
    // again.
    mDragSession.reset();
    clearForwardedSession(true);
    // The receiving view forgets the session without triggering a reload here, since this view
    // reloads a few lines further down.
    if (auto other = std::dynamic_pointer_cast<CollectionViewPro>(controller.dropDelegate.lock());
        other && other.get() != this)
        other->clearForwardedSession(false);
    controller.dropDelegate = std::static_pointer_cast<DropDelegate>(sharedSelf());
    requireScrollView().panGestureRecognizer()->setEnabled(true);
    reloadData(options.dropWithAnimation);
    // Cleared after the reload, because applyReload reads these ids to place dropped cells without
    // an insertion animation.
    mIdsOfDroppedCellsWithInsertAtAnimation.clear();
    if (auto owner = dragDelegate.lock()) owner->collectionViewProDidFinishDragSession(*this);
}

// The flag keeps dropAutomatic from starting a second drop.
void CollectionViewProDropCoordinator::drop(graphics::Rect rect, const ui::View& view) {
    dropCoordinator.drop(rect, view);
    didInitiateDrop = true;
}

// Shrinks around the centre, not the origin: a frame at (10, 20) of 100 by 40 becomes an empty one
// at (60, 40). If the collection view is gone, the full size is kept.
void CollectionViewProDropCoordinator::dropIntoCellWithFrame(graphics::Rect frame, const ui::View& view) {
    graphics::Size size = frame.size;
    if (auto v = collectionView.lock(); v && v->options.dropIntoAnimationShouldReduceSizeToZero) size = {};
    const graphics::Point c{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    drop({{c.x - size.width / 2, c.y - size.height / 2}, size}, view);
}

void CollectionViewProDropCoordinator::dropIntoHoveringCell() {
    if (auto target = dragSession.currentDropTarget)
        dropIntoCellWithFrame(target->bounds(), *target);
    else
        dropCoordinator.dropWithCancelAnimation();
    // Needed for the cancel path, which calls dropCoordinator directly and so bypasses the flag
    // set in drop.
    didInitiateDrop = true;
}

// Prefers the visible placeholder, then the first dragged item's frame in the current layout, and
// falls back to the cancel animation when neither exists.
void CollectionViewProDropCoordinator::dropToPlaceholder() {
    auto view = collectionView.lock();
    if (!view) fatalError("CollectionViewProDropCoordinator::dropToPlaceholder: no collection view");
    ui::ScrollView& scroll = view->requireScrollView();
    const graphics::Rect ph = dragSession.dropPlaceholderFrame;
    if (dragSession.showDropPlaceholder && (ph.size.width != 0 || ph.size.height != 0)) {
        // Tells the next reload to put these cells in place at once, as the drop animation already
        // brings them there.
        view->mIdsOfDroppedCellsWithInsertAtAnimation = dragSession.draggedIds;
        dropCoordinator.drop(ph, scroll);
    } else if (!dragSession.dragItems.empty() && view->mLayoutState.find(dragSession.dragItems.front()->id)) {
        dropCoordinator.drop(view->mLayoutState.find(dragSession.dragItems.front()->id)->frame, scroll);
    } else {
        dropCoordinator.dropWithCancelAnimation();
    }
    didInitiateDrop = true;
}

// Completes a drop for which the owner chose no animation itself; once one of the other methods
// has run, it does nothing.
void CollectionViewProDropCoordinator::dropAutomatic() {
    if (didInitiateDrop) return;
    if (dropIntent == CollectionViewDropIntent::insertInto)
        dropIntoHoveringCell();
    else
        dropToPlaceholder();
}

}  // namespace pemlark
