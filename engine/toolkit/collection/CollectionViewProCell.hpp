#pragma once
// The base classes of the views a collection view shows: item cells, which carry the identity
// the collection view gives them, report taps, may reveal swipe actions and get fixed hooks;
// and supplementary views (titles, backgrounds, separators), which carry their attributes. A
// cell is made by its registered factory and set up once shared (setUp). Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/collection/CollectionLayoutState.hpp"
#include "engine/toolkit/collection/IndexPath.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

namespace ui {
class ViewController;
}
class CollectionViewPro;
class TapGestureRecognizer;

class CollectionViewProCell : public ui::View, public SwipeControllerDelegate {
public:
    explicit CollectionViewProCell(graphics::Rect frame = {});
    // Installs the tap recogniser and the swipe controller the class asks for.
    void setUp();

    GUID id{std::string()};
    PMIndexPath indexPath;
    std::string cellType;
    std::weak_ptr<CollectionViewPro> collectionView;
    [[nodiscard]] const std::shared_ptr<SwipeController>& swipeController() const { return mSwipeController; }
    [[nodiscard]] std::shared_ptr<TapGestureRecognizer> tapRec() const { return mTapRec.lock(); }

    [[nodiscard]] virtual bool handlesTaps() const { return true; }
    [[nodiscard]] virtual bool supportsSwipeActions() const { return false; }
    // The collection view tells the cell its selection: (true, secondary) when selected,
    // (false, false) when deselected or dequeued.
    virtual void setSelected(bool selected, bool secondary);
    // After the data source refreshed the content.
    virtual void refresh();
    // On every layout pass and scroll of the collection view.
    virtual void onCollectionViewDidScroll();
    // Before the cell goes back to its pool; the base closes revealed swipe actions and the page
    // opened from the row.
    virtual void cellWillBePooledForReuse();

    // A page, sheet, popover or menu opened from the row the cell shows, while it lives. It
    // belongs to that row: pooling the cell (the row gone, or scrolled away, and the cell free for
    // another row) closes it, and the row's owner drops what it reports once the cell no longer
    // presents it. A popover pointing at the cell is its opened page.
    void setOpenedPage(const std::shared_ptr<ui::ViewController>& page) { mOpenedPage = page; }
    [[nodiscard]] std::shared_ptr<ui::ViewController> openedPage() const { return mOpenedPage.lock(); }
    [[nodiscard]] bool presents(const ui::ViewController& page) const { return mOpenedPage.lock().get() == &page; }
    // The last tap in the cell's coordinates; none without a tap recogniser.
    [[nodiscard]] std::optional<graphics::Point> getTapLocation() const;
    // The keyboard's modifiers (ui::KeyModifierFlags) of the last tap; none without a recogniser.
    [[nodiscard]] uint32_t tapModifierFlags() const;
    void tapped();

    std::shared_ptr<SwipeActionsConfiguration> swipeControllerSwipeActionsFor(SwipeController& controller,
                                                                              SwipeDirection direction) override;
    void swipeControllerDidBeginSwipeWith(SwipeController& controller, SwipeDirection direction) override;
    void swipeControllerDidFinishSwipeWith(SwipeController& controller,
                                           std::optional<SwipeDirection> direction) override;

protected:
    // Revealed actions close at once when the cell leaves its superview.
    void didMoveToSuperview() override;

private:
    void closeRevealedActions();
    std::shared_ptr<SwipeController> mSwipeController;
    std::weak_ptr<TapGestureRecognizer> mTapRec;
    std::weak_ptr<ui::ViewController> mOpenedPage;
};

class CollectionViewProSupplementaryCell : public ui::View {
public:
    explicit CollectionViewProSupplementaryCell(graphics::Rect frame = {}) : ui::View(frame) {}
    // Once shared; the base does nothing.
    virtual void setUp() {}

    std::string cellType;
    std::optional<GUID> id;
    [[nodiscard]] const SupplementaryAttributesPtr& attributes() const { return mAttributes; }
    // Stores the attributes and calls attributesDidChange, also for the same value.
    void setAttributes(SupplementaryAttributesPtr attributes);

    virtual void refresh() {}
    virtual void attributesDidChange() {}

private:
    SupplementaryAttributesPtr mAttributes;
};

}  // namespace pemlark
