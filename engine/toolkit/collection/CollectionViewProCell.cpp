/*
 * Installs a cell's tap recogniser and swipe controller, passes taps on to the collection view and
 * clears what a row left open when the cell is pooled. The collection view, its delegate and the
 * tap recogniser are held weakly, so a call that finds one of them gone does nothing or returns an
 * empty answer. setUp has to run once a shared_ptr owns the cell, because it calls
 * shared_from_this.
 */
#include "engine/toolkit/collection/CollectionViewProCell.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/navigation/PageClosing.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"

#include <utility>

namespace pemlark {

CollectionViewProCell::CollectionViewProCell(graphics::Rect frame) : ui::View(frame) {}

void CollectionViewProCell::setUp() {
    if (handlesTaps()) {
        // The handler holds the cell weakly: the cell keeps its recogniser alive, so a strong
        // capture would make a cycle that frees neither.
        std::weak_ptr<CollectionViewProCell> weak =
            std::static_pointer_cast<CollectionViewProCell>(shared_from_this());
        auto tap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& r) {
            if (auto self = weak.lock(); self && r.state() == ui::GestureRecognizer::State::ended) self->tapped();
        });
        addGestureRecognizer(tap);
        mTapRec = tap;
    }
    if (supportsSwipeActions()) {
        mSwipeController = SwipeController::make(shared_from_this());
        mSwipeController->delegate = std::static_pointer_cast<CollectionViewProCell>(shared_from_this());
    }
}

void CollectionViewProCell::tapped() {
    if (auto view = collectionView.lock()) view->cellWasTapped(*this);
}

void CollectionViewProCell::setSelected(bool, bool) {}
void CollectionViewProCell::refresh() {}
void CollectionViewProCell::onCollectionViewDidScroll() {}

void CollectionViewProCell::closeRevealedActions() {
    // Other controller states are left as they are, and a cell without swipe actions has no
    // controller.
    if (mSwipeController && mSwipeController->state() == SwipeController::State::actions)
        mSwipeController->resetImmediately();
}

// mOpenedPage is emptied before the page closes, so presents() already answers false for it and a
// late report isn't taken for the next row's.
void CollectionViewProCell::cellWillBePooledForReuse() {
    closeRevealedActions();
    // Pooling runs inside the collection's reload or layout pass: the page closes after it.
    closePageSoon(std::exchange(mOpenedPage, {}));
}

void CollectionViewProCell::didMoveToSuperview() {
    if (!superview()) closeRevealedActions();
}

std::optional<graphics::Point> CollectionViewProCell::getTapLocation() const {
    auto tap = mTapRec.lock();
    if (!tap) return std::nullopt;
    return tap->location(this);
}

uint32_t CollectionViewProCell::tapModifierFlags() const {
    const auto tap = mTapRec.lock();
    return tap ? tap->modifierFlags() : 0;
}

std::shared_ptr<SwipeActionsConfiguration> CollectionViewProCell::swipeControllerSwipeActionsFor(
    SwipeController&, SwipeDirection direction) {
    auto view = collectionView.lock();
    if (!view) return nullptr;
    auto d = view->delegate.lock();
    if (!d) return nullptr;
    return d->collectionViewProSwipeActionsFor(*view, direction, indexPath);
}

// The list's pan is off while a swipe runs; swipeControllerDidFinishSwipeWith turns it back on,
// whatever the direction.
void CollectionViewProCell::swipeControllerDidBeginSwipeWith(SwipeController&, SwipeDirection) {
    if (auto view = collectionView.lock())
        if (auto scroll = view->scrollView()) scroll->panGestureRecognizer()->setEnabled(false);
}

void CollectionViewProCell::swipeControllerDidFinishSwipeWith(SwipeController&, std::optional<SwipeDirection>) {
    if (auto view = collectionView.lock())
        if (auto scroll = view->scrollView()) scroll->panGestureRecognizer()->setEnabled(true);
}

void CollectionViewProSupplementaryCell::setAttributes(SupplementaryAttributesPtr attributes) {
    mAttributes = std::move(attributes);
    attributesDidChange();
}

}  // namespace pemlark
