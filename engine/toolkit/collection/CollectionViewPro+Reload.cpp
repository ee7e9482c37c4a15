// Building the layout state, the diff and the reload that brings the views in line.
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro+Private.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"

#include <optional>
#include <utility>

namespace pemlark {

// Rebuilds the layout from the data source and applies the difference to the live views.
// reloadData merges nested requests, and applyReload does one pass: it keeps the previous layout
// state, computes a new one, diffs them, then handles insertions, deletions and moves before
// refreshing the cells. Animations are tracked by id in mRunningAnimations, and an id's old
// animation is stopped before a new one starts. While this view owns a drag session, the session
// changes the durations, the content size and the animation of dragged items.
bool CollectionViewPro::isDraggedItem(const GUID& id) const {
    if (!mDragSession) return false;
    return (isHeldByDragState(mDragController->state()) && mDragSession->draggedIds.contains(id)) ||
           (mDragSession->associatedIds && mDragSession->associatedIds->contains(id));
}

// Depends on this view's own session, so a view that received a forwarded drag keeps the normal
// duration. Item moves choose their duration separately in applyReload.
double CollectionViewPro::updateDuration() const {
    return mDragSession ? options.animationDurationDuringDrag : options.animationDuration;
}

// isDraggedItem is true just while mDragSession is set, which makes the dereference valid. The
// reference into the session must not outlive it.
const CollectionViewProAnimation& CollectionViewPro::animationFor(const GUID& id) const {
    if (isDraggedItem(id)) return mDragSession->fadeAnimation;
    return *mAnimation;
}

// Expects mLayoutState to be freshly reset, because section frames are appended rather than
// replaced. Without a data source the state stays as it is.
void CollectionViewPro::computeLayoutState() {
    auto source = dataSource.lock();
    if (!source) return;
    mCollectionLayoutData.reset();
    mLayout->performLayout(mCollectionLayoutData);
    LayoutState& state = mLayoutState;
    // Counts supplied by the layout are taken as they are; otherwise the data source is asked
    // section by section, and a negative section count is fatal.
    if (mCollectionLayoutData.itemsPerSection) {
        state.sectionLengths = *mCollectionLayoutData.itemsPerSection;
    } else {
        const int64_t n = source->numberOfSections(*this);
        if (n < 0) fatalError("CollectionViewPro: negative number of sections");
        for (int64_t s = 0; s < n; ++s)
            state.sectionLengths.push_back(source->collectionViewProNumberOfItemsInSection(*this, s));
    }
    state.attributes.reserve(mCollectionLayoutData.itemAttributes.size());
    state.indexToId.reserve(mCollectionLayoutData.itemAttributes.size());
    for (const ItemAttributes& a : mCollectionLayoutData.itemAttributes) {
        GUID id = source->collectionViewProIdForItemAt(*this, a.indexPath);
        // The id is copied into the first map and moved into the second, so these two lines must
        // keep their order. If two index paths share an id, both lead to it but just the later
        // attributes remain.
        state.indexToId.insert_or_assign(a.indexPath, id);
        state.attributes.insert_or_assign(std::move(id), a);
    }
    for (const SupplementaryAttributesPtr& a : mCollectionLayoutData.supplementaryAttributes)
        state.supplementaryAttributes.insert_or_assign(a->id, a);
    state.sectionFrames.insert(state.sectionFrames.end(), mCollectionLayoutData.sectionFrames.begin(),
                               mCollectionLayoutData.sectionFrames.end());
    state.contentSize = mCollectionLayoutData.contentSize;
    state.dropPlaceholderFrame = mCollectionLayoutData.dropPlaceholderFrame;
}

void CollectionViewPro::stopRunningAnimation(const GUID& id) {
    const auto it = mRunningAnimations.find(id);
    if (it == mRunningAnimations.end()) return;
    // This copy keeps the animator alive after its entry is erased. Erasing first means that
    // runAnimation's completion finds no entry for the id if finishing triggers it.
    auto animator = it->second;
    mRunningAnimations.erase(it);
    if (animator->state() == ui::AnimatingState::active) {
        animator->stopAnimation(false);
        animator->finishAnimation(ui::AnimatingPosition::end);
    }
}

void CollectionViewPro::runAnimation(const GUID& id, double duration, std::function<void()> animations,
                                     std::function<void()> completion) {
    auto animator = ui::Animator::make(duration, ui::AnimationCurve::easeInOut, std::move(animations));
    std::weak_ptr<CollectionViewPro> weak = sharedSelf();
    // Held weakly, because a strong reference in the animator's own completion would keep the
    // animator alive through itself.
    std::weak_ptr<ui::Animator> weakAnimator = animator;
    animator->addCompletion([weak, weakAnimator, id, completion = std::move(completion)](ui::AnimatingPosition) {
        if (completion) completion();
        if (auto view = weak.lock()) {
            const auto it = view->mRunningAnimations.find(id);
            // A newer animation may have taken over the id by now, so the entry is erased just
            // when it is still this animator's.
            if (it != view->mRunningAnimations.end() && it->second == weakAnimator.lock()) view->mRunningAnimations.erase(it);
        }
    });
    mRunningAnimations.insert_or_assign(id, animator);
    animator->startAnimation();
}

// Callbacks may ask for a reload in the middle of a pass. Such calls return at once and merge into
// one further pass, animated if one of them wanted it: false followed by true gives a single
// animated pass. A nested caller must therefore not expect the views to be up to date on return.
void CollectionViewPro::reloadData(bool animated) {
    if (mReloading) {
        mPendingReload = mPendingReload.value_or(false) || animated;
        return;
    }
    mReloading = true;
    // Taking the pending request also clears it, so the loop ends after the first pass in which
    // nobody asked again.
    for (std::optional<bool> next = animated; next; next = std::exchange(mPendingReload, std::nullopt)) applyReload(*next);
    mReloading = false;
}

void CollectionViewPro::applyReload(bool animated) {
    auto source = dataSource.lock();
    if (!source) return;
    // Holds the view for the whole pass, while the animation blocks below capture the weak
    // reference and do not prolong its life.
    auto self = sharedSelf();
    std::weak_ptr<CollectionViewPro> weak = self;
    if (auto d = delegate.lock()) d->collectionViewProWillReloadData(*this);

    // After the swap mLayoutState holds the state from before the previous pass, so it has to be
    // reset before being filled again.
    std::swap(mOldLayoutState, mLayoutState);
    mLayoutState.reset();
    computeLayoutState();
    mUpdates = computeUpdates(mOldLayoutState, mLayoutState,
                              [this](const auto& a, const auto& b) { return mLayout->areEqual(a, b); });
    const LayoutUpdates& u = mUpdates;

    ui::ScrollView& scroll = requireScrollView();
    // Read before the size changes, so that with the option set the same offset can be put back
    // and then clamped to the new size.
    const graphics::Point offset = scroll.contentOffset();
    const graphics::Size sizeBefore = scroll.contentSize();
    scroll.setContentSize(mDragSession ? mDragSession->contentSizeBeforeDrag : mLayoutState.contentSize);
    if (options.resetsScrollOffsetAfterContentSizeChange && !(scroll.contentSize() == sizeBefore)) {
        scroll.setContentOffset(offset);
        clampContentOffsetToContentSize(scroll);
    }

    // Has to precede the loops below, which look cells up by id and skip insertions and moves that
    // have none.
    updateVisibleCells(visibleItemIds(mLayoutState, &u));
    // A drag handed over from another collection view keeps this view's placeholder too, so that
    // hovering over it and dropping to it use where it stands here.
    if (CollectionDragSession* s = mDragSession ? mDragSession.get() : forwardedSession();
        s && mLayoutState.dropPlaceholderFrame)
        s->dropPlaceholderFrame = *mLayoutState.dropPlaceholderFrame;

    const double D = updateDuration();
    // Minus one marks a section that the new layout lacks. That is fatal for an insertion, but
    // normal for a deletion, whose section may have vanished with it, so the deletion loop turns
    // it into 0.
    const auto lengthOf = [this](int64_t section) -> int64_t {
        if (section < 0 || static_cast<size_t>(section) >= mLayoutState.sectionLengths.size()) return -1;
        return mLayoutState.sectionLengths[static_cast<size_t>(section)];
    };

    for (const InsertionUpdate& ins : u.insertions) {
        auto c = cell(ins.id);
        if (!c) continue;
        // Cells that were just dropped go straight to their final place, even in an animated
        // reload.
        if (!animated || mIdsOfDroppedCellsWithInsertAtAnimation.contains(ins.id)) {
            stopRunningAnimation(ins.id);
            applyAttributes(ins.newAttributes.attribs(), *c, true);
            continue;
        }
        scroll.sendSubviewToBack(*c);
        const int64_t L = lengthOf(ins.newAttributes.indexPath.section);
        if (L < 0) fatalError("CollectionViewPro::reloadData: inserted item in a missing section");
        // Puts entering cells below those at z 0, and later items lower than earlier ones: in a
        // section of 5, item 2 gets -12 and item 4 gets -14. The completion sets z back to 0.
        c->layer().setZPosition(static_cast<double>(-(2 * L) - ins.newAttributes.indexPath.item));
        // The starting attributes must take effect at once, as the animation that follows runs
        // from them to the target.
        ui::Animator::performWithoutAnimation([&] {
            applyAttributes(animationFor(ins.id).initialAttributesFor(ins, mOldLayoutState, mLayoutState), *c, false);
            c->layoutIfNeeded();
        });
        stopRunningAnimation(ins.id);
        const LayoutAttribs target = ins.newAttributes.attribs();
        runAnimation(
            ins.id, D,
            [weak, c, target] {
                if (weak.lock()) applyAttributes(target, *c, false);
            },
            [c] { c->layer().setZPosition(0); });
    }

    // Supplementary views come from the layout and appear at their final attributes, even in an
    // animated reload.
    for (const SupplementaryInsertionUpdate& ins : u.supplementaryInsertions) {
        auto v = mLayout->supplementaryCell(ins.newAttributes);
        mSupplementaryCells.insert_or_assign(ins.id, v);
        v->id = ins.id;
        v->setAttributes(ins.newAttributes);
        scroll.addSubview(v);
        scroll.sendSubviewToBack(*v);
        stopRunningAnimation(ins.id);
        ui::Animator::performWithoutAnimation([&] { applyAttributes(ins.newAttributes->attribs(), *v, true); });
    }

    const bool unregister = dragDelegate.lock() != nullptr;
    for (const DeletionUpdate& del : u.deletions) {
        const auto it = mCells.find(del.id);
        if (it == mCells.end()) continue;
        auto c = it->second;
        // Leaves mCells before its animation runs, so the refresh loop at the end no longer
        // touches a cell on its way out.
        mCells.erase(it);
        if (unregister) mDragController->remove(*c);
        if (const auto& swipe = c->swipeController()) swipe->resetImmediately();
        // Hides a dragged cell at its old frame, so it is not seen there while the preview is
        // being dragged. addRestoreCompletion sets the alpha of live dragged cells back to 1.
        if (mDragSession && mDragSession->draggedIds.contains(del.id)) {
            ui::Animator::performWithoutAnimation([&] {
                c->setTransform(graphics::AffineTransform::identity);
                c->setFrame(del.oldAttributes.frame);
                c->setAlpha(0);
                c->setOpaque(false);
                c->setNeedsLayout();
            });
        }
        if (animated) {
            const LayoutAttribs target = animationFor(del.id).finalAttributesFor(del, mOldLayoutState, mLayoutState);
            const int64_t L = std::max<int64_t>(lengthOf(del.oldAttributes.indexPath.section), 0);
            c->layer().setZPosition(static_cast<double>(-(2 * L) - del.oldAttributes.indexPath.item));
            stopRunningAnimation(del.id);
            runAnimation(
                del.id, D,
                [weak, c, target] {
                    if (weak.lock()) applyAttributes(target, *c, false);
                },
                [weak, c] {
                    // Pooling waits for the end of the animation, since a cell reused earlier
                    // would still be fading or moving. If the collection view is gone by then, the
                    // cell is still removed but not pooled.
                    c->cellWillBePooledForReuse();
                    c->removeFromSuperview();
                    if (auto view = weak.lock()) view->pool(c);
                });
        } else {
            stopRunningAnimation(del.id);
            c->cellWillBePooledForReuse();
            c->removeFromSuperview();
            pool(c);
        }
    }

    for (const SupplementaryDeletionUpdate& del : u.supplementaryDeletions) {
        const auto it = mSupplementaryCells.find(del.id);
        if (it == mSupplementaryCells.end()) continue;
        auto v = it->second;
        mSupplementaryCells.erase(it);
        v->removeFromSuperview();
        // A view whose type has no pool is simply let go.
        if (const auto p = mSupplementaryCellPool.find(v->cellType); p != mSupplementaryCellPool.end())
            p->second->reuse(v);
    }

    for (const MoveUpdate& move : u.moves) {
        auto c = cell(move.id);
        if (!c) continue;
        // Set at once although the frame may still be animating, so a hover that hits the cell
        // meanwhile reads its new section.
        c->indexPath = move.newAttributes.indexPath;
        double M = options.animationDuration;
        // Dragged items get duration 0 and so take the branch without animation; the others make
        // room at the drag's own speed.
        if (mDragSession) M = isDraggedItem(move.id) ? 0 : options.animationDurationDuringDrag;
        if (const auto& swipe = c->swipeController()) swipe->resetImmediately();
        const LayoutAttribs target = move.newAttributes.attribs();
        stopRunningAnimation(move.id);
        if (animated && M != 0) {
            runAnimation(move.id, M, [weak, c, target] {
                if (weak.lock()) applyAttributes(target, *c, true);
            });
        } else {
            applyAttributes(target, *c, true);
        }
    }

    for (const SupplementaryMoveUpdate& move : u.supplementaryMoves) {
        auto v = supplementaryCell(move.id);
        if (!v) continue;
        v->setAttributes(move.newAttributes);
        const LayoutAttribs target = move.newAttributes->attribs();
        stopRunningAnimation(move.id);
        if (animated) {
            runAnimation(move.id, D, [weak, v, target] {
                if (weak.lock()) applyAttributes(target, *v, true);
            });
        } else {
            applyAttributes(target, *v, true);
        }
    }

    // Runs for unchanged cells too, because content can change without any layout difference. A
    // reload requested from this callback is postponed, so it does not alter mCells during the
    // loop.
    for (const auto& [id, c] : mCells) {
        source->collectionViewProRefreshCell(*this, *c);
        c->refresh();
    }
    for (const auto& [id, v] : mSupplementaryCells) v->refresh();

    // Cells may have been created in this pass, so the selection is applied again. An id that is
    // both primary and secondary ends up with the secondary form, which is set last.
    if (mPrimarySelection)
        if (auto c = cell(*mPrimarySelection)) c->setSelected(true, false);
    for (const GUID& id : mSecondarySelection)
        if (auto c = cell(id)) c->setSelected(true, true);

    // mReloading is still set here, so a reload requested by the delegate becomes another pass.
    if (auto d = delegate.lock()) d->collectionViewProDidReloadData(*this);
}

}  // namespace pemlark
