#pragma once
// The program's own list and grid: one scroll view and one cell view per item, items keyed by
// GUID. A layout turns the data source's items into frames; a reload diffs the new frames
// against the previous ones by identifier and animates insertions, deletions and moves. Only
// items whose frames meet the visible area grown by a padding, plus the selected items, have
// live cells; the rest go back to bounded pools per reuse identifier. It keeps a primary and a
// secondary selection, scrolls to items and auto-scrolls during drags, and drags items within
// and between collection views through its drag and drop controller. Made with make(); the view
// tree keeps it alive. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Pool.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionLayout.hpp"
#include "engine/toolkit/collection/CollectionLayoutState.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "engine/toolkit/collection/IndexPath.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "engine/toolkit/views/SynchronizedScrollView.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace ui {
class Animator;
class GestureRecognizer;
}  // namespace ui
class CollectionDragSession;
class CollectionLayout;
class CollectionViewPro;
class CollectionViewProAnimation;
class CollectionViewProCell;
class CollectionViewProDragDelegate;
class CollectionViewProDropDelegate;
class CollectionViewProSupplementaryCell;
class DragAndDropController;
class TapGestureRecognizer;
enum class CollectionViewDropProposalIntent : int64_t;
struct ForwardedCollectionDragSession;

class CollectionViewProDataSource {
public:
    virtual ~CollectionViewProDataSource() = default;
    virtual int64_t numberOfSections(CollectionViewPro& collectionView);
    virtual int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) = 0;
    // The default draws a new identifier on every call: such items never keep their identity.
    virtual GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath);
    // Dequeues (dequeueReusableCell) and fills a cell.
    virtual std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                                 PMIndexPath indexPath) = 0;
    virtual void collectionViewProRefreshCell(CollectionViewPro& collectionView, CollectionViewProCell& cell);
};

// Each default does nothing (swipe actions: none).
class CollectionViewProDelegate {
public:
    virtual ~CollectionViewProDelegate() = default;
    virtual void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell);
    virtual void collectionViewProDidSelect(CollectionViewPro& collectionView, CollectionViewProCell& cell,
                                            bool secondary);
    virtual void collectionViewProDidDeselect(CollectionViewPro& collectionView, CollectionViewProCell& cell);
    virtual std::shared_ptr<SwipeActionsConfiguration> collectionViewProSwipeActionsFor(
        CollectionViewPro& collectionView, SwipeDirection direction, PMIndexPath indexPath);
    // A background tap, in the scroll view's coordinates.
    virtual void collectionViewProDidTapScrollView(CollectionViewPro& collectionView, graphics::Point location);
    // Around every layout pass and scroll callback.
    virtual void collectionViewProWillScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView);
    virtual void collectionViewProDidScroll(CollectionViewPro& collectionView, ui::ScrollView& scrollView);
    // Around every reload that has a data source.
    virtual void collectionViewProWillReloadData(CollectionViewPro& collectionView);
    virtual void collectionViewProDidReloadData(CollectionViewPro& collectionView);
};

class CollectionViewPro : public ui::View, public ui::ScrollViewDelegate, public DragDelegate, public DropDelegate {
    struct Passkey {};

public:
    struct AutoScrollMargin {
        double x = 80, y = 80;
    };
    struct Options {
        double animationDuration = 0.2;           // seconds
        double animationDurationDuringDrag = 0.4;  // seconds
        double dragItemAlphaForValidDrop = 1.0;
        double dragItemAlphaForForbiddenDrop = 1.0;
        bool dropIntoAnimationShouldReduceSizeToZero = true;
        bool dropWithAnimation = true;
        bool resetsScrollOffsetAfterContentSizeChange = false;
        double visibilityAreaPadding = 100.0;  // points
        int64_t maxPooledCellsPerType = 100;    // fixed per identifier when it is registered
        AutoScrollMargin dragAutoScrollMargin;
        double dragAutoScrollSpeedFactor = 1.0;
    };
    struct CellAtLocation {
        std::shared_ptr<CollectionViewProCell> cell;
        graphics::Point locationInCell;
    };
    enum class ScrollAlignment : uint8_t { auto_, topEdge };
    using CellFactory = std::function<std::shared_ptr<CollectionViewProCell>()>;
    using SupplementaryCellFactory = std::function<std::shared_ptr<CollectionViewProSupplementaryCell>()>;

    // Without a layout: a flow layout with its defaults; without an animation: move-to-previous.
    static std::shared_ptr<CollectionViewPro> make(graphics::Rect frame, std::unique_ptr<CollectionLayout> layout = nullptr,
                                                   std::unique_ptr<CollectionViewProAnimation> animation = nullptr);
    CollectionViewPro(Passkey, graphics::Rect frame, std::unique_ptr<CollectionLayout> layout,
                      std::unique_ptr<CollectionViewProAnimation> animation);
    ~CollectionViewPro() override;

    std::weak_ptr<CollectionViewProDataSource> dataSource;
    std::weak_ptr<CollectionViewProDelegate> delegate;
    Options options;
    // Kept free around the content by the layout; not applied to the scroll view.
    ui::EdgeInsets contentInset;

    [[nodiscard]] std::shared_ptr<SynchronizedScrollView> scrollView() const { return mScrollView.lock(); }
    [[nodiscard]] CollectionLayout& layout() const { return *mLayout; }
    [[nodiscard]] const CollectionViewProAnimation& animation() const { return *mAnimation; }
    [[nodiscard]] bool bounceHorizontal() const;
    void setBounceHorizontal(bool bounce);
    [[nodiscard]] bool bounceVertical() const;
    void setBounceVertical(bool bounce);
    [[nodiscard]] bool hasCells() const { return !mCells.empty(); }

    // Registration. A class registers through its default frame constructor.
    template <class Cell>
    void registerCell(const std::string& reuseIdentifier);
    template <class Cell>
    void registerSupplementaryCell(const std::string& reuseIdentifier);
    // Replaces the identifier's pool (dropping what it held) with one of capacity maxPooledCellsPerType.
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    void registerSupplementaryCell(const std::string& reuseIdentifier, SupplementaryCellFactory factory);
    // A pooled or new cell for the index path, told it is not selected. The identifier must be registered.
    std::shared_ptr<CollectionViewProCell> dequeueReusableCell(const std::string& reuseIdentifier, PMIndexPath indexPath);
    std::shared_ptr<CollectionViewProSupplementaryCell> dequeueReusableSupplementaryCell(
        const std::string& reuseIdentifier);

    // Lookup.
    [[nodiscard]] std::shared_ptr<CollectionViewProCell> cell(const GUID& id) const;
    [[nodiscard]] std::shared_ptr<CollectionViewProSupplementaryCell> supplementaryCell(const GUID& id) const;
    // The live cell under the point (in view's coordinates), the one drawn on top where cells
    // overlap: highest z position, then the later subview.
    [[nodiscard]] std::optional<CellAtLocation> findCell(graphics::Point location, const ui::View& view) const;
    [[nodiscard]] std::optional<graphics::Rect> cellAttributesFrame(const GUID& id) const;
    // Live cells and supplementary views in identifier order.
    [[nodiscard]] const std::map<GUID, std::shared_ptr<CollectionViewProCell>>& cells() const { return mCells; }
    [[nodiscard]] const std::map<GUID, std::shared_ptr<CollectionViewProSupplementaryCell>>& supplementaryCells() const {
        return mSupplementaryCells;
    }
    [[nodiscard]] const Pool<std::shared_ptr<CollectionViewProCell>>* cellPool(const std::string& reuseIdentifier) const;
    [[nodiscard]] const LayoutState& layoutState() const { return mLayoutState; }
    [[nodiscard]] const LayoutState& oldLayoutState() const { return mOldLayoutState; }
    [[nodiscard]] bool hasRunningAnimation(const GUID& id) const { return mRunningAnimations.contains(id); }
    [[nodiscard]] size_t runningAnimationCount() const { return mRunningAnimations.size(); }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& backgroundTapRec() const { return mBackgroundTapRec; }

    // Reload and diffing. A reload asked for while one is applied (a cell or delegate reloading
    // from inside it) runs once that one has ended, so that each applies its whole diff.
    void reloadData(bool animated);
    // The last reload's updates (kept for inspection).
    [[nodiscard]] const LayoutUpdates& lastUpdates() const { return mUpdates; }

    // Selection.
    [[nodiscard]] const std::optional<GUID>& primarySelection() const { return mPrimarySelection; }
    [[nodiscard]] const std::unordered_set<GUID>& secondarySelection() const { return mSecondarySelection; }
    void selectCell(const GUID& id, bool secondary);
    void deselectCell(const GUID& id);
    void deselectAllCells();
    void resetSecondarySelection();
    void setSecondarySelection(const std::unordered_set<GUID>& wanted);
    // Laid-out items whose frames overlap rect (content coordinates; touching edges count).
    void secondarySelectCells(graphics::Rect rect, bool deselectOther);
    [[nodiscard]] std::shared_ptr<CollectionViewProCell> getPrimarySelectedCell() const;

    // Scrolling.
    void scrollTo(const GUID& id, bool ignoreIfPartiallyVisible, ScrollAlignment alignment, bool animated);
    void trackForAutoScroll(ui::GestureRecognizer& rec, bool verticalScrollEnabled);
    void endAutoScroll();
    [[nodiscard]] bool isAutoScrolling() const;
    // The speed at a location in the collection view's coordinates, points per tick.
    [[nodiscard]] graphics::Point autoScrollVelocity(graphics::Point location) const;
    std::weak_ptr<CollectionViewPro> collectionViewForAutoScroll;

    // Called by cells when their tap recogniser ends.
    void cellWasTapped(CollectionViewProCell& cell);

    void layoutSubviews() override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // The live-cell window: selected items and items whose frames meet the visible area grown by
    // visibilityAreaPadding (with updates: also moved and deleted items whose old frames do), in
    // layout order.
    [[nodiscard]] std::vector<GUID> visibleItemIds(const LayoutState& state, const LayoutUpdates* updates = nullptr) const;
    void updateVisibleCells(const std::vector<GUID>& ids);
    // Frame, alpha (isOpaque off below 1), z position 0 when asked, layout marked.
    static void applyAttributes(const LayoutAttribs& attributes, ui::View& view, bool resetsZPosition);

private:
    friend class CollectionLayout;
    template <class T>
    using Pools = std::map<std::string, std::unique_ptr<Pool<std::shared_ptr<T>>>>;

    void setUp();
    [[nodiscard]] ui::ScrollView& requireScrollView() const;
    void windowPass(ui::ScrollView& scrollView);
    void handleBackgroundTap(ui::GestureRecognizer& rec);
    void computeLayoutState();
    // One reload: the new layout, its diff from the last one applied to the cells.
    void applyReload(bool animated);
    void pool(const std::shared_ptr<CollectionViewProCell>& cell);
    void stopRunningAnimation(const GUID& id);
    void runAnimation(const GUID& id, double duration, std::function<void()> animations,
                      std::function<void()> completion = {});
    [[nodiscard]] double updateDuration() const;
    [[nodiscard]] const CollectionViewProAnimation& animationFor(const GUID& id) const;
    void deselectOne(const GUID& id);
    std::shared_ptr<CollectionViewProCell> findSelectedCell(const GUID& id);
    void markSelected(const GUID& id, bool secondary);
    void tick(bool verticalScrollEnabled);

public:
    // Drag and drop.
    std::weak_ptr<CollectionViewProDragDelegate> dragDelegate;
    std::weak_ptr<CollectionViewProDropDelegate> dropDelegate;
    [[nodiscard]] DragAndDropController& dragController() const { return *mDragController; }
    [[nodiscard]] DragAndDropController::Options& dragAndDropOptions() { return mDragController->options; }
    [[nodiscard]] CollectionDragSession* dragSession() const { return mDragSession.get(); }
    // A drag that started on another collection view and hovers over this one: its session and view.
    [[nodiscard]] CollectionDragSession* forwardedSession() const;
    [[nodiscard]] std::shared_ptr<CollectionViewPro> forwardedSourceView() const;
    [[nodiscard]] bool hasDragSession() const { return mDragSession || forwardedSession(); }
    [[nodiscard]] bool hasDragSessionAndDragHasBegun() const;
    [[nodiscard]] bool isDraggedOrAssociated(const GUID& id) const;
    // Held by the own drag: dragged while the controller drags or drops, or associated.
    [[nodiscard]] bool isDraggedItem(const GUID& id) const;
    void cancelOngoingDrag();
    [[nodiscard]] const std::unordered_set<GUID>& idsOfDroppedCellsWithInsertAtAnimation() const {
        return mIdsOfDroppedCellsWithInsertAtAnimation;
    }

    std::shared_ptr<DragConfiguration> dragDelegateDragConfigurationForDragOn(DragAndDropController& controller,
                                                                             ui::View& view,
                                                                             graphics::Point locationInView) override;
    void dragDelegateWillBeginLiftWith(DragAndDropController& controller, DragSession& session) override;
    void dragDelegateWillBeginDragWith(DragAndDropController& controller, DragSession& session) override;
    void dragDelegateDidBeginDragWith(DragAndDropController& controller, DragSession& session) override;
    void dragDelegateDidCancelDragWith(DragAndDropController& controller, DragSession* session) override;
    void dragDelegateDidUpdateDragLocation(DragAndDropController& controller, graphics::Point location,
                                           ui::View& window, DragSession& session) override;
    void dragDelegateWillFinish(DragAndDropController& controller, DragSession& session) override;
    void dropDelegatePerformDropWith(DragAndDropController& controller, DropCoordinator& coordinator) override;

private:
    friend class CollectionViewProDropCoordinator;
    void setIntent(CollectionDragSession& session, CollectionViewDropProposalIntent intent);
    void setPreviewAlpha(double alpha);
    [[nodiscard]] std::shared_ptr<CollectionViewProCell> lastLiveCell(int64_t section) const;
    void addRestoreCompletion(const std::shared_ptr<ViewAnimatorGroup>& group);
    void clearForwardedSession(bool reloadSource);
    [[nodiscard]] int64_t numberOfSections() const;
    [[nodiscard]] std::shared_ptr<CollectionViewPro> sharedSelf();
    void handleHover(DragAndDropController& controller, graphics::Point location, ui::View& window,
                     DragSession& session);

private:
    std::weak_ptr<SynchronizedScrollView> mScrollView;
    std::map<std::string, CellFactory> mRegisteredCellTypes;
    std::map<std::string, SupplementaryCellFactory> mRegisteredSupplementaryCellTypes;
    std::map<GUID, std::shared_ptr<CollectionViewProCell>> mCells;
    std::map<GUID, std::shared_ptr<CollectionViewProSupplementaryCell>> mSupplementaryCells;
    Pools<CollectionViewProCell> mCellPool;
    Pools<CollectionViewProSupplementaryCell> mSupplementaryCellPool;
    std::unique_ptr<CollectionLayout> mLayout;
    std::unique_ptr<CollectionViewProAnimation> mAnimation;
    std::optional<GUID> mPrimarySelection;
    std::unordered_set<GUID> mSecondarySelection;
    std::unordered_map<GUID, std::shared_ptr<ui::Animator>> mRunningAnimations;
    LayoutState mLayoutState, mOldLayoutState;
    CollectionLayout::Layout mCollectionLayoutData;
    LayoutUpdates mUpdates;
    bool mReloading = false;
    std::optional<bool> mPendingReload;  // animated, when a reload was asked for during one
    std::shared_ptr<CollectionDragSession> mDragSession;
    std::optional<ForwardedCollectionDragSession> mForwardedDragSession;
    std::shared_ptr<DragAndDropController> mDragController;
    std::unordered_set<GUID> mIdsOfDroppedCellsWithInsertAtAnimation;
    std::shared_ptr<TapGestureRecognizer> mBackgroundTapRec;
    struct AutoScrollContext;
    std::unique_ptr<AutoScrollContext> mAutoScrollContext;
};

// Keeps the offset within the content: at least 0, at most the content size less the bounds'
// size, per axis (content insets are not counted).
void clampContentOffsetToContentSize(ui::ScrollView& scrollView);

template <class Cell>
void CollectionViewPro::registerCell(const std::string& reuseIdentifier) {
    static_assert(std::is_base_of_v<CollectionViewProCell, Cell>,
                  "The cell type registered is not a subclass of CollectionViewProCell.");
    registerCell(reuseIdentifier, [] {
        auto c = std::make_shared<Cell>(graphics::Rect{});
        c->setUp();
        return c;
    });
}

template <class Cell>
void CollectionViewPro::registerSupplementaryCell(const std::string& reuseIdentifier) {
    static_assert(std::is_base_of_v<CollectionViewProSupplementaryCell, Cell>,
                  "The cell type registered is not a subclass of CollectionViewProSupplementaryCell.");
    registerSupplementaryCell(reuseIdentifier, [] {
        auto c = std::make_shared<Cell>(graphics::Rect{});
        c->setUp();
        return c;
    });
}

}  // namespace pemlark
