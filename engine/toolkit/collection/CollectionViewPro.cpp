/*
 * Builds the collection view, hands out cells and keeps the live ones in step with the scroll
 * position. make() constructs the object, then setUp() wires the scroll view, layout, drag
 * controller and tap recogniser. Layout passes and scroll callbacks share windowPass(), which
 * passes the identifiers from visibleItemIds() to updateVisibleCells(). That method asks the data
 * source for missing cells and pools those no longer wanted. mLayoutState says where items are and
 * mCells which have a view, so an item can be in the first and not in the second. A cell type must
 * be registered before it is dequeued.
 */
#include "engine/toolkit/collection/CollectionViewPro.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro+Private.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/Timer.hpp"

#include <algorithm>

namespace pemlark {

int64_t CollectionViewProDataSource::numberOfSections(CollectionViewPro&) { return 1; }
GUID CollectionViewProDataSource::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath) { return GUID(); }
void CollectionViewProDataSource::collectionViewProRefreshCell(CollectionViewPro&, CollectionViewProCell&) {}

void CollectionViewProDelegate::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell&) {}
void CollectionViewProDelegate::collectionViewProDidSelect(CollectionViewPro&, CollectionViewProCell&, bool) {}
void CollectionViewProDelegate::collectionViewProDidDeselect(CollectionViewPro&, CollectionViewProCell&) {}
std::shared_ptr<SwipeActionsConfiguration> CollectionViewProDelegate::collectionViewProSwipeActionsFor(
    CollectionViewPro&, SwipeDirection, PMIndexPath) {
    return nullptr;
}
void CollectionViewProDelegate::collectionViewProDidTapScrollView(CollectionViewPro&, graphics::Point) {}
void CollectionViewProDelegate::collectionViewProWillScroll(CollectionViewPro&, ui::ScrollView&) {}
void CollectionViewProDelegate::collectionViewProDidScroll(CollectionViewPro&, ui::ScrollView&) {}
void CollectionViewProDelegate::collectionViewProWillReloadData(CollectionViewPro&) {}
void CollectionViewProDelegate::collectionViewProDidReloadData(CollectionViewPro&) {}

// The two members that are reset go back to holding no value, which differs from a count of zero
// or an empty frame.
void CollectionLayout::Layout::reset() {
    itemAttributes.clear();
    supplementaryAttributes.clear();
    sectionFrames.clear();
    itemsPerSection.reset();
    contentSize = {};
    dropPlaceholderFrame.reset();
}

// Calling this on a layout without a view ends the program. With a view, the result is null while
// that view has no drag session of its own.
CollectionDragSession* CollectionLayout::dragSession() const {
    auto view = collectionView();
    if (!view) fatalError("CollectionLayout::dragSession: no collection view");
    return view->dragSession();
}
graphics::Size CollectionLayout::sizeForItem(PMIndexPath) { return {}; }
void CollectionLayout::registerSupplementaryCells() {}
// Dequeuing has no sensible default, so a layout that is asked for supplementary cells has to
// override this; the base version ends the program.
std::shared_ptr<CollectionViewProSupplementaryCell> CollectionLayout::supplementaryCell(const SupplementaryAttributesPtr&) {
    fatalError("Abstract function");
}
// By default no two attributes count as equal, not even an object compared with itself. A layout
// that can tell them apart overrides this.
bool CollectionLayout::areEqual(const SupplementaryItemLayoutAttributes&, const SupplementaryItemLayoutAttributes&) {
    return false;
}
void CollectionLayout::performLayout(Layout&) {}

// Public so that std::make_shared can reach it, while the private Passkey restricts construction
// to code that can name that type. It wires nothing up, because shared_from_this() does not work
// until a shared_ptr owns the object.
CollectionViewPro::CollectionViewPro(Passkey, graphics::Rect frame, std::unique_ptr<CollectionLayout> layout,
                                     std::unique_ptr<CollectionViewProAnimation> animation)
    : ui::View(frame), mLayout(std::move(layout)), mAnimation(std::move(animation)),
      mDragController(std::make_shared<DragAndDropController>()) {}

CollectionViewPro::~CollectionViewPro() = default;

std::shared_ptr<CollectionViewPro> CollectionViewPro::make(graphics::Rect frame, std::unique_ptr<CollectionLayout> layout,
                                                           std::unique_ptr<CollectionViewProAnimation> animation) {
    if (!layout) layout = std::make_unique<CollectionFlowLayout>();
    if (!animation) animation = std::make_unique<CollectionMoveToPreviousAnimation>();
    auto view = std::make_shared<CollectionViewPro>(Passkey{}, frame, std::move(layout), std::move(animation));
    // Has to follow make_shared: setUp() takes a shared pointer to the view at once.
    view->setUp();
    return view;
}

std::shared_ptr<CollectionViewPro> CollectionViewPro::sharedSelf() {
    return std::static_pointer_cast<CollectionViewPro>(shared_from_this());
}

void CollectionViewPro::setUp() {
    auto self = sharedSelf();
    // The layout gets its view before it is asked to register supplementary cells, since that call
    // passes it no view to register them with.
    mLayout->setCollectionView(self);
    mLayout->registerSupplementaryCells();

    auto scroll = SynchronizedScrollView::make(bounds());
    scroll->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    scroll->setAlwaysBounceVertical(true);
    scroll->setDelaysContentTouches(false);
    scroll->showsVerticalScrollIndicator = false;
    scroll->showsHorizontalScrollIndicator = false;
    scroll->scrollsToTop = false;
    scroll->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
    addSubview(scroll);
    // The member is weak and the subview list is the owner, so the scroll view has to stay in the
    // tree for as long as this view is used.
    mScrollView = scroll;

    mDragController->dragDelegate = std::static_pointer_cast<DragDelegate>(self);
    mDragController->dropDelegate = std::static_pointer_cast<DropDelegate>(self);

    // The view owns the recogniser and the recogniser owns this closure, so a strong capture would
    // be a cycle that is never freed.
    std::weak_ptr<CollectionViewPro> weak = self;
    mBackgroundTapRec = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& r) {
        if (auto view = weak.lock()) view->handleBackgroundTap(r);
    });
    // Touches still reach the cells while this recogniser follows them.
    mBackgroundTapRec->setCancelsTouchesInView(false);
    addGestureRecognizer(mBackgroundTapRec);
}

// The reference does not keep the scroll view alive, so use it at once and do not store it. A
// missing scroll view ends the program; code that can cope with null uses scrollView().
ui::ScrollView& CollectionViewPro::requireScrollView() const {
    auto scroll = mScrollView.lock();
    if (!scroll) fatalError("CollectionViewPro: no scroll view");
    return *scroll;
}

bool CollectionViewPro::bounceHorizontal() const { return requireScrollView().alwaysBounceHorizontal(); }
void CollectionViewPro::setBounceHorizontal(bool bounce) { requireScrollView().setAlwaysBounceHorizontal(bounce); }
bool CollectionViewPro::bounceVertical() const { return requireScrollView().alwaysBounceVertical(); }
void CollectionViewPro::setBounceVertical(bool bounce) { requireScrollView().setAlwaysBounceVertical(bounce); }

void CollectionViewPro::registerCell(const std::string& reuseIdentifier, CellFactory factory) {
    // The factory is copied here and moved into the pool on the next statement; in the other order
    // the map would store a moved-from function.
    mRegisteredCellTypes.insert_or_assign(reuseIdentifier, factory);
    mCellPool.insert_or_assign(reuseIdentifier, std::make_unique<Pool<std::shared_ptr<CollectionViewProCell>>>(
                                                    options.maxPooledCellsPerType, std::move(factory)));
}

void CollectionViewPro::registerSupplementaryCell(const std::string& reuseIdentifier, SupplementaryCellFactory factory) {
    mRegisteredSupplementaryCellTypes.insert_or_assign(reuseIdentifier, factory);
    mSupplementaryCellPool.insert_or_assign(
        reuseIdentifier, std::make_unique<Pool<std::shared_ptr<CollectionViewProSupplementaryCell>>>(
                             options.maxPooledCellsPerType, std::move(factory)));
}

std::shared_ptr<CollectionViewProCell> CollectionViewPro::dequeueReusableCell(const std::string& reuseIdentifier,
                                                                              PMIndexPath indexPath) {
    const auto it = mCellPool.find(reuseIdentifier);
    if (it == mCellPool.end()) fatalError("No cell type is registered for the identifier " + reuseIdentifier + "!");
    auto cell = it->second->get();
    // Without a data source a reused cell keeps the identifier of its previous item.
    // updateVisibleCells() later sets the identifier from the layout in any case.
    if (auto source = dataSource.lock()) cell->id = source->collectionViewProIdForItemAt(*this, indexPath);
    cell->cellType = reuseIdentifier;
    cell->indexPath = indexPath;
    // A pooled cell may still show the selection of the item it served before.
    cell->setSelected(false, false);
    // Cells join the drag controller only while a drag delegate is set; updateVisibleCells() takes
    // them out again when it pools them.
    if (dragDelegate.lock()) mDragController->add(cell);
    return cell;
}

std::shared_ptr<CollectionViewProSupplementaryCell> CollectionViewPro::dequeueReusableSupplementaryCell(
    const std::string& reuseIdentifier) {
    const auto it = mSupplementaryCellPool.find(reuseIdentifier);
    if (it == mSupplementaryCellPool.end())
        fatalError("No cell type is registered for the identifier " + reuseIdentifier + "!");
    auto cell = it->second->get();
    cell->cellType = reuseIdentifier;
    return cell;
}

// Unlike a dequeue, an unregistered identifier gives null here and does not end the program.
const Pool<std::shared_ptr<CollectionViewProCell>>* CollectionViewPro::cellPool(const std::string& reuseIdentifier) const {
    const auto it = mCellPool.find(reuseIdentifier);
    return it == mCellPool.end() ? nullptr : it->second.get();
}

// Null means that the item has no live cell, not that it does not exist; cellAttributesFrame()
// also answers for items that are laid out off screen.
std::shared_ptr<CollectionViewProCell> CollectionViewPro::cell(const GUID& id) const {
    const auto it = mCells.find(id);
    return it == mCells.end() ? nullptr : it->second;
}

std::shared_ptr<CollectionViewProSupplementaryCell> CollectionViewPro::supplementaryCell(const GUID& id) const {
    const auto it = mSupplementaryCells.find(id);
    return it == mSupplementaryCells.end() ? nullptr : it->second;
}

std::optional<CollectionViewPro::CellAtLocation> CollectionViewPro::findCell(graphics::Point location,
                                                                             const ui::View& view) const {
    std::optional<CellAtLocation> best;
    double bestZ = 0;
    size_t bestOrder = 0;
    for (const auto& [id, c] : mCells) {
        // The point is converted into each cell's own space and tested against its bounds, which
        // also yields the location handed back with the cell.
        const graphics::Point p = c->convertFromView(location, &view);
        if (!containsPoint(c->bounds(), p)) continue;
        const double z = c->layer().zPosition();
        size_t order = 0;
        if (auto parent = c->superview()) {
            const auto& subviews = parent->subviews();
            order = static_cast<size_t>(std::find(subviews.begin(), subviews.end(), c) - subviews.begin());
        }
        // The cells are walked in identifier order, which says nothing about drawing, so the top
        // one is worked out. Of two cells at z 0 with subview indices 3 and 5, index 5 wins, but a
        // cell at z 1 with index 0 beats both. The index is meaningful only between cells of the
        // same parent.
        if (!best || z > bestZ || (z == bestZ && order > bestOrder)) {
            best = CellAtLocation{c, p};
            bestZ = z;
            bestOrder = order;
        }
    }
    return best;
}

std::optional<graphics::Rect> CollectionViewPro::cellAttributesFrame(const GUID& id) const {
    if (const ItemAttributes* a = mLayoutState.find(id)) return a->frame;
    return std::nullopt;
}

void CollectionViewPro::applyAttributes(const LayoutAttribs& attributes, ui::View& view, bool resetsZPosition) {
    // The transform is cleared before the frame is set, because a frame describes the transformed
    // rectangle: a scale left over from an animation would otherwise give the view the wrong
    // bounds.
    view.setTransform(graphics::AffineTransform::identity);
    view.setFrame(attributes.frame);
    if (view.alpha() != attributes.alpha) view.setAlpha(attributes.alpha);
    if (attributes.alpha != 1) view.setOpaque(false);
    if (resetsZPosition) view.layer().setZPosition(0);
    view.setNeedsLayout();
}

std::vector<GUID> CollectionViewPro::visibleItemIds(const LayoutState& state, const LayoutUpdates* updates) const {
    const ui::ScrollView& scroll = requireScrollView();
    const double pad = options.visibilityAreaPadding;
    // With offset 500, height 800 and padding 100, the area runs from 400 to 1400, so cells exist
    // shortly before they scroll into sight.
    const graphics::Rect area{{scroll.contentOffset().x - pad, scroll.contentOffset().y - pad},
                              {scroll.bounds().size.width + 2 * pad, scroll.bounds().size.height + 2 * pad}};
    std::vector<std::pair<PMIndexPath, GUID>> found;
    for (const auto& [id, a] : state.attributes)
        if ((mPrimarySelection && *mPrimarySelection == id) || mSecondarySelection.contains(id) ||
            intersects(a.frame, area))
            found.emplace_back(a.indexPath, id);
    // The attributes are not relied on to come in layout order, so the result is sorted by index
    // path.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GUID> ids;
    ids.reserve(found.size());
    for (auto& f : found) ids.push_back(std::move(f.second));
    // These are appended after the sorted part, and a moved item may then appear twice.
    // updateVisibleCells() copes with both cases: it skips ids that are live, makes no cell for
    // ids missing from the layout, and keeps a deleted item's existing cell because its id is
    // wanted.
    if (updates) {
        for (const MoveUpdate& m : updates->moves)
            if (intersects(m.oldAttributes.frame, area)) ids.push_back(m.id);
        for (const DeletionUpdate& d : updates->deletions)
            if (intersects(d.oldAttributes.frame, area)) ids.push_back(d.id);
    }
    return ids;
}

void CollectionViewPro::pool(const std::shared_ptr<CollectionViewProCell>& cell) {
    const auto it = mCellPool.find(cell->cellType);
    // A cell whose type has no pool is simply released.
    if (it != mCellPool.end()) it->second->reuse(cell);
}

// Adds missing cells first, then lays them out and refreshes them, and finally pools the unwanted
// ones. Without a data source nothing changes, not even the removals.
void CollectionViewPro::updateVisibleCells(const std::vector<GUID>& ids) {
    auto source = dataSource.lock();
    if (!source) return;
    ui::ScrollView& scroll = requireScrollView();
    const std::unordered_set<GUID> wanted(ids.begin(), ids.end());
    // The new cells placed first and laid out together: a layout pass solves the whole window, so
    // one per cell would solve it once for every cell. Inside a pass of the window (a reload from
    // a layoutSubviews), that pass lays them out before it ends: a nested one would solve the
    // window once more.
    std::vector<std::shared_ptr<CollectionViewProCell>> added;
    for (const GUID& id : ids) {
        // Cells already live are left as they are: this method neither moves nor refreshes them.
        if (mCells.contains(id)) continue;
        const ItemAttributes* a = mLayoutState.find(id);
        if (!a) continue;
        auto c = source->collectionViewProCellForItemAt(*this, a->indexPath);
        mCells.insert_or_assign(id, c);
        // Identity and position come from the layout state, whatever the data source put in the
        // cell.
        c->id = id;
        c->collectionView = std::static_pointer_cast<CollectionViewPro>(shared_from_this());
        c->indexPath = a->indexPath;
        scroll.addSubview(c);
        // A reused cell still has its old frame. Without this guard, a call from inside an
        // animation block would show it gliding in from there.
        ui::Animator::performWithoutAnimation([&] { applyAttributes(a->attribs(), *c, true); });
        added.push_back(std::move(c));
    }
    if (!added.empty() && !inUnanimatedLayoutPass())
        ui::Animator::performWithoutAnimation([&] { added.front()->layoutIfNeeded(); });
    // Refreshing waits until the layout above, so where that pass has run, the data source and the
    // cell work with final sizes.
    for (const auto& c : added) {
        source->collectionViewProRefreshCell(*this, *c);
        c->refresh();
    }
    const bool unregister = dragDelegate.lock() != nullptr;
    for (auto it = mCells.begin(); it != mCells.end();) {
        // A cell in a running animation stays although it is not wanted, so that the animation can
        // finish; a later call pools it.
        if (wanted.contains(it->first) || mRunningAnimations.contains(it->first)) {
            ++it;
            continue;
        }
        // The local pointer keeps the cell alive once the map entry is gone. It leaves its
        // superview and gets its notice before it enters the pool, from which it could be handed
        // out again.
        auto c = it->second;
        it = mCells.erase(it);
        c->removeFromSuperview();
        c->cellWillBePooledForReuse();
        pool(c);
        if (unregister) mDragController->remove(*c);
    }
}

void CollectionViewPro::windowPass(ui::ScrollView& scrollView) {
    auto d = delegate.lock();
    if (d) d->collectionViewProWillScroll(*this, scrollView);
    updateVisibleCells(visibleItemIds(mLayoutState));
    for (const auto& [id, c] : mCells) c->onCollectionViewDidScroll();
    // The delegate is read again because the callbacks in between may have replaced or cleared it.
    if ((d = delegate.lock())) d->collectionViewProDidScroll(*this, scrollView);
}

// Runs the same window update as a scroll, since a change of size can expose items while the
// offset stays the same.
void CollectionViewPro::layoutSubviews() {
    ui::View::layoutSubviews();
    windowPass(requireScrollView());
}

void CollectionViewPro::scrollViewDidScroll(ui::ScrollView& scrollView) {
    (void)requireScrollView();
    windowPass(scrollView);
}

void CollectionViewPro::cellWasTapped(CollectionViewProCell& cell) {
    // A tap on a cell whose swipe is open or still moving is not reported as a tap on the item.
    if (const auto& swipe = cell.swipeController(); swipe && !swipe->isIdle()) return;
    if (auto d = delegate.lock()) d->collectionViewProDidTap(*this, cell);
}

void CollectionViewPro::handleBackgroundTap(ui::GestureRecognizer& rec) {
    // The recogniser may call back in other states too; only a completed tap is passed on.
    if (rec.state() != ui::GestureRecognizer::State::ended) return;
    const graphics::Point p = rec.location(&requireScrollView());
    if (auto d = delegate.lock()) d->collectionViewProDidTapScrollView(*this, p);
}

}  // namespace pemlark
