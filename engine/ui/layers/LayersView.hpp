#pragma once
// The one reusable list of a layer or bone tree: the layers panel, the timeline's layer column,
// the effects list and the bone, binding and transform panels all show one, differing only in
// their options and in their host. Rows are the host's LayerRows, one LayerCell each, under an
// optional toolbar with a title and an add button. Rows have swipe actions, a primary and a
// secondary selection, property rows and drag and drop (LayersDragAndDrop). The list
// owns no model: it reads the rows from its host and hands every request to the host's actions.
// Made with create(); the view tree keeps it alive. Main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/layers/LayersDragAndDrop.hpp"
#include "engine/ui/layers/LayerRows.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class ViewController;
}
class ActionsPopover;
class AnimationEditor;
class EditHistory;
class ScreensEngine;

class LayersView final : public ui::View,
                         public CollectionViewProDataSource,
                         public CollectionViewProDelegate,
                         public CollectionFlowLayoutDelegate {
    struct Passkey {};

public:
    enum class ToolbarPosition : uint8_t { top = 0, bottom = 1 };
    struct Options {
        double rowHeight = theme::LAYER_ROW_HEIGHT;
        double propertyHeight = theme::PROPERTY_ROW_HEIGHT;  // one property row
        std::optional<std::string> title;  // also hides the left toolbar group
        double toolbarHeight = 44;
        bool showToolbar = true;
        bool showAddButtonOnLeft = false;
        std::shared_ptr<ToolbarItem> leftToolbarItem;  // none: a zero-width space
        ToolbarPosition toolbarPosition = ToolbarPosition::top;
        double toolbarRightInset = 0;
        bool addToolbarToView = true;  // false: the host places toolbar()
        bool needsRenderedLayerThumbnail = false;
        bool dragAndDropEnabled = true;
    };
    // The payload of a dragged row.
    struct DragAndDropInfo {
        bool needsReopen = false;  // its arrow shows closed while it is dragged
        std::optional<GUID> parentLayer;
        GUID layer;
    };
    static constexpr const char* CELL_IDENTIFIER = "cell";

    static std::shared_ptr<LayersView> create(const Options& options);
    explicit LayersView(Passkey, const Options& options);

    // What the list shows and where its requests go. The actions and cells are held weakly; an
    // empty member answers nothing.
    struct Host {
        // Asked once per reload, and at each selection, swipe, row refresh and drop.
        std::function<LayerRows()> rows;
        std::weak_ptr<LayerRowActions> actions;
        std::weak_ptr<LayerPropertyRowActions> propertyActions;
        std::weak_ptr<LayerCellConfigurationDelegate> cells;
        std::function<std::shared_ptr<ActionsPopover>()> newLayerActions;  // the add button's popover
        std::function<std::shared_ptr<ui::ViewController>()> presenter;
        // The rendered thumbnails and the thumbnail background.
        std::function<std::shared_ptr<ScreensEngine>()> engine;
        std::function<std::shared_ptr<AnimationEditor>()> animationEditor;
        // A host of the editor's panels: their engine and editor, the presenter.
        static Host ofEditor(std::weak_ptr<AnimationEditor> editor, std::weak_ptr<ScreensEngine> engine,
                             std::weak_ptr<ui::ViewController> presenter);
    };
    void setHost(Host host) { mHost = std::move(host); }
    [[nodiscard]] const Host& host() const { return mHost; }
    // The host's rows now; no rows without a host.
    [[nodiscard]] LayerRows rows() const;
    // The rows of the latest reload, which the rows and their cells show until the next one.
    [[nodiscard]] std::shared_ptr<const LayerRows> loadedRows() const;
    // The rows held for a reload while it runs, else the host's rows now.
    [[nodiscard]] std::shared_ptr<const LayerRows> rowsNow() const;
    [[nodiscard]] std::shared_ptr<LayerRowActions> actions() const { return mHost.actions.lock(); }
    [[nodiscard]] std::shared_ptr<LayerPropertyRowActions> propertyActions() const {
        return mHost.propertyActions.lock();
    }
    [[nodiscard]] std::shared_ptr<ScreensEngine> engine() const;
    [[nodiscard]] std::shared_ptr<AnimationEditor> animationEditor() const;
    std::weak_ptr<LayersView> otherLayersViewDropTarget;
    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& toolbar() const { return mToolbar; }
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollectionView; }
    [[nodiscard]] LayersDragAndDrop& dragAndDrop() const { return *mDragAndDrop; }
    [[nodiscard]] bool isRefreshingSelection() const { return mIsRefreshingSelection; }

    void reloadData(bool animated);
    void refreshCell(LayerCell& cell);
    void refreshCellWithId(const GUID& id);
    // Each drag of the list becomes one edit group of the history.
    void setDragAndDropHistory(const std::shared_ptr<EditHistory>& history);
    [[nodiscard]] bool hasActiveDrag() const;
    // The right swipe: the row in or out of the selection.
    void toggleSelection(int64_t index);
    // A property row was selected: its layer row becomes primary first.
    void selectProperty(const KeyframeTrack& track, bool deselectOthers, LayerCell& cell);
    // The add button's popover; none without a host or a popover.
    [[nodiscard]] std::optional<ToolbarItem::PopoverContent> newLayerPopover();

    struct SelectedIndex {
        bool primary = false;
        PMIndexPath path;
    };
    [[nodiscard]] std::vector<SelectedIndex> selectedIndices(bool includingPrimary);

    // Data source and delegate of the collection view.
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& view, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& view, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& view,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProDidTap(CollectionViewPro& view, CollectionViewProCell& cell) override;
    void collectionViewProDidSelect(CollectionViewPro& view, CollectionViewProCell& cell, bool secondary) override;
    void collectionViewProDidDeselect(CollectionViewPro& view, CollectionViewProCell& cell) override;
    std::shared_ptr<SwipeActionsConfiguration> collectionViewProSwipeActionsFor(CollectionViewPro& view,
                                                                                SwipeDirection direction,
                                                                                PMIndexPath indexPath) override;
    void collectionViewProWillScroll(CollectionViewPro& view, ui::ScrollView& scrollView) override;
    void collectionViewProDidScroll(CollectionViewPro& view, ui::ScrollView& scrollView) override;
    void collectionViewProWillReloadData(CollectionViewPro& view) override;
    void collectionViewProDidReloadData(CollectionViewPro& view) override;
    double contentWidth(CollectionFlowLayout& layout) override;
    graphics::Size sizeForItem(PMIndexPath indexPath) override;

    void layoutSubviews() override;

private:
    void setUp();
    void buildToolbar();
    void refreshSelection();
    void refreshRenderedThumbnailsWill();
    void refreshRenderedThumbnailsDid();
    [[nodiscard]] std::optional<GUID> nodeId(int64_t index);

    Options mOptions;
    Host mHost;
    // The rows of one reload, read by its counts, ids and heights.
    std::shared_ptr<const LayerRows> mReloadRows;
    mutable std::shared_ptr<const LayerRows> mLoadedRows;
    bool mRowsHeldForCollectionReload = false;
    std::shared_ptr<Toolbar> mToolbar;
    std::shared_ptr<CollectionViewPro> mCollectionView;
    std::shared_ptr<LayersDragAndDrop> mDragAndDrop;
    bool mIsRefreshingSelection = false;
};

}  // namespace pemlark
