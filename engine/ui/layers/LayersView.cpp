/*
 * Shows layer rows in a collection view with an optional toolbar, and turns taps, swipes and
 * selection changes into requests to the host. The host is the source of the rows: mReloadRows
 * holds one reading while a reload runs, and mLoadedRows is the reading the cells show. Selection
 * travels both ways, from the rows to the collection in refreshSelection and from the user to the
 * host through the collection's callbacks, with a flag that keeps the first from setting off the
 * second. Thumbnail bookkeeping is opened before a scroll or reload and closed after it.
 */
#include "engine/ui/layers/LayersView.hpp"

#include "engine/canvas/EditHistory.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <cstdio>
#include <numbers>
#include <utility>

namespace pemlark {

std::string LayersViewMoveItem::description() const {
    return "MoveItem: layer " + layer.text() + ", from: " + (fromParent ? fromParent->text() : "nil") +
           " into: " + (intoParent ? intoParent->text() : "nil") + " insertAt " + std::to_string(toIndex);
}

// --- Neutral answers -------------------------------------------------------------------------

void LayerRowActions::select(const GUID&, bool) {}
void LayerRowActions::deselect(const GUID&) {}
void LayerRowActions::rename(const GUID&, const std::string&) {}
void LayerRowActions::duplicate(const GUID&, const std::optional<GUID>&) {}
void LayerRowActions::remove(const GUID&, const std::optional<GUID>&) {}
void LayerRowActions::move(const std::vector<LayersViewMoveItem>&) {}
void LayerRowActions::setLocked(const GUID&, bool) {}
void LayerRowActions::setCollapsed(const GUID&, bool) {}
void LayerRowActions::presentActions(LayersView&, LayerCell&, const GUID&) {}
void LayerPropertyRowActions::selectProperty(LayersView&, const GUID&, const std::optional<KeyframeTrack>&, bool) {}
void LayerPropertyRowActions::deselectProperty(const GUID&, const std::optional<KeyframeTrack>&) {}
void LayerPropertyRowActions::hideProperty(const GUID&, const KeyframeTrack&) {}

// --- Host ------------------------------------------------------------------------------------

LayerRows LayersView::rows() const { return *rowsNow(); }

// What the cells show, read from the host on first use and then kept until a reload replaces it.
// Code that maps a cell's position to a row uses this reading, since a fresh one may already have
// a different order.
std::shared_ptr<const LayerRows> LayersView::loadedRows() const {
    if (!mLoadedRows) mLoadedRows = rowsNow();
    return mLoadedRows;
}

// During a reload this is the one held reading; otherwise each call asks the host again, and two
// calls in a row may differ. Callers keep the returned pointer for as long as they use its rows. A
// host without a rows function yields an empty value.
std::shared_ptr<const LayerRows> LayersView::rowsNow() const {
    if (mReloadRows) return mReloadRows;
    return std::make_shared<const LayerRows>(mHost.rows ? mHost.rows() : LayerRows{});
}

// The closures hold weak references, so the list keeps neither editor, engine nor presenter alive,
// and a call gives null once its object is gone. Only these three members are set here.
LayersView::Host LayersView::Host::ofEditor(std::weak_ptr<AnimationEditor> editor, std::weak_ptr<ScreensEngine> engine,
                                            std::weak_ptr<ui::ViewController> presenter) {
    Host host;
    host.presenter = [presenter] { return presenter.lock(); };
    host.engine = [engine] { return engine.lock(); };
    host.animationEditor = [editor] { return editor.lock(); };
    return host;
}

std::shared_ptr<ScreensEngine> LayersView::engine() const { return mHost.engine ? mHost.engine() : nullptr; }

std::shared_ptr<AnimationEditor> LayersView::animationEditor() const {
    return mHost.animationEditor ? mHost.animationEditor() : nullptr;
}

// --- Construction ----------------------------------------------------------------------------

std::shared_ptr<LayersView> LayersView::create(const Options& options) {
    // Setup is a second step because it calls shared_from_this, which needs an owning shared_ptr
    // and would fail in the constructor.
    auto list = std::make_shared<LayersView>(Passkey{}, options);
    list->setUp();
    return list;
}

LayersView::LayersView(Passkey, const Options& options)
    : mOptions(options), mDragAndDrop(std::make_shared<LayersDragAndDrop>(*this)) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
}

void LayersView::setUp() {
    const auto self = std::static_pointer_cast<LayersView>(shared_from_this());
    if (mOptions.showToolbar) buildToolbar();
    auto layout = std::make_unique<CollectionFlowLayout>();
    layout->delegate = self;
    mCollectionView = CollectionViewPro::make(bounds(), std::move(layout), std::make_unique<CollectionMoveToPreviousAnimation>());
    mCollectionView->registerCell<LayerCell>(CELL_IDENTIFIER);
    mCollectionView->dataSource = self;
    mCollectionView->delegate = self;
    if (mOptions.dragAndDropEnabled) {
        mCollectionView->dragDelegate = mDragAndDrop;
        mCollectionView->dropDelegate = mDragAndDrop;
    }
    addSubview(mCollectionView);
    // The toolbar was added before the collection view and would otherwise lie beneath it.
    if (mToolbar && mOptions.addToolbarToView) bringSubviewToFront(*mToolbar->view());
}

void LayersView::buildToolbar() {
    std::weak_ptr<LayersView> weakSelf = std::static_pointer_cast<LayersView>(shared_from_this());
    const bool hasTitle = mOptions.title.has_value();
    auto left = ToolbarItemGroup::make([hasTitle] { return !hasTitle; },
                                       {mOptions.leftToolbarItem ? mOptions.leftToolbarItem : ToolbarItem::space(0)});
    ToolbarItem::ButtonOptions add;
    add.if_ = &ToolbarItem::True;
    // The list owns the toolbar, and the toolbar's add item holds this closure: a strong reference
    // here would keep the list alive for good.
    add.popover = [weakSelf]() -> std::optional<ToolbarItem::PopoverContent> {
        const auto self = weakSelf.lock();
        return self ? self->newLayerPopover() : std::nullopt;
    };
    auto addItem = ToolbarItem::image(Icon::general_add.image(), std::move(add))->withAccessibilityId("layers.add");
    std::vector<std::shared_ptr<ToolbarItemGroup>> groups;
    if (mOptions.showAddButtonOnLeft) {
        groups = {ToolbarItemGroup::make({}, {addItem, ToolbarItem::flexibleSpace()}), left};
    } else {
        groups = {left, ToolbarItemGroup::make({}, {ToolbarItem::flexibleSpace(), addItem})};
    }
    mToolbar = Toolbar::make(Toolbar::Direction::horizontal);
    mToolbar->layoutMargins = {};
    mToolbar->setGroups(std::move(groups));
    if (mOptions.addToolbarToView) addSubview(mToolbar->view());
    mToolbar->setTitle(mOptions.title);
    mToolbar->setTitleFont(theme::sized(theme::fontPrimarySemibold(), 20));
    mToolbar->setTitleColor(theme::colors().foreground_90);
    mToolbar->view()->setBackgroundColor(ui::Color::clear());
    mToolbar->layoutMargins.right = mOptions.toolbarRightInset;
}

//  top:    | toolbar (toolbarHeight) |      bottom: | rows                    |
//          | rows                    |              | toolbar (toolbarHeight) |
void LayersView::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Size size = bounds().size;
    const bool placed = mToolbar && mOptions.addToolbarToView;
    // A toolbar kept out of the view takes no space here. With a size of 300 by 500 and a
    // toolbarHeight of 44 at the bottom, the toolbar starts at y = 456 and the rows fill 0 to 456;
    // at the top the rows start at 44 and have the same height.
    const double h = placed ? mOptions.toolbarHeight : 0;
    const bool top = mOptions.toolbarPosition == ToolbarPosition::top;
    if (placed)
        mToolbar->view()->setFrame({{0, top ? 0 : size.height - h}, {size.width, h}});
    const graphics::Rect rows{{0, top ? h : 0}, {size.width, std::max(0.0, size.height - h)}};
    bool changed = false;
    if (mCollectionView->frame() != rows) {
        mCollectionView->setFrame(rows);
        changed = true;
    }
    if (const auto scroll = mCollectionView->scrollView(); scroll && scroll->frame() != mCollectionView->bounds()) {
        scroll->setFrame(mCollectionView->bounds());
        changed = true;
    }
    // Row widths come from the list's bounds, so a changed frame needs a reload. Without the test,
    // each layout pass would reload the collection.
    if (changed) mCollectionView->reloadData(false);
}

std::optional<ToolbarItem::PopoverContent> LayersView::newLayerPopover() {
    if (!mHost.newLayerActions) return std::nullopt;
    const auto popover = mHost.newLayerActions();
    if (!popover) return std::nullopt;
    Popover::Options options;
    options.parentSafeAreaOverride = popover->options.parentSafeAreaOverride;
    return ToolbarItem::PopoverContent{mHost.presenter ? mHost.presenter() : nullptr, popover, options};
}

// --- Reload, selection, rows -----------------------------------------------------------------

std::optional<GUID> LayersView::nodeId(int64_t index) {
    const auto all = loadedRows();
    const LayerRow* row = all->at(index);
    return row ? std::optional(row->id) : std::nullopt;
}

void LayersView::reloadData(bool animated) {
    // One reading of the rows serves the whole reload; a reload within it reads its own.
    std::shared_ptr<const LayerRows> outer = std::exchange(mReloadRows, nullptr);
    // The held reading was set aside first, so rowsNow asks the host here and does not answer with
    // the rows of an outer reload. That outer reading is put back further down.
    mReloadRows = rowsNow();
    mLoadedRows = mReloadRows;
    const auto all = mReloadRows;
    // mReloadRows is already set, so the collection's own reload callbacks neither replace nor
    // release it, and the selection and cell refresh below work from the same rows.
    mCollectionView->reloadData(animated);
    // A reload made before the list was placed lays its rows out again with the list's size.
    mCollectionView->setNeedsLayout();
    refreshSelection();
    for (const LayerRow& row : all->rows)
        if (const auto cell = std::dynamic_pointer_cast<LayerCell>(mCollectionView->cell(row.id))) refreshCell(*cell);
    mReloadRows = std::move(outer);
    if (mToolbar) mToolbar->refresh();
}

void LayersView::refreshSelection() {
    // The collection reports selections made here to the delegate methods as well. The flag stops
    // them from going back to the host as new requests.
    mIsRefreshingSelection = true;
    const auto all = rowsNow();
    const std::optional<GUID>& primary = all->primary;
    if (primary && mCollectionView->primarySelection() != primary) mCollectionView->selectCell(*primary, false);
    else if (!primary && mCollectionView->primarySelection())
        mCollectionView->deselectCell(*mCollectionView->primarySelection());
    const auto& secondary = all->secondary;
    // A copy, because deselecting changes the set being walked. If the rows hold {B, C} and the
    // collection {C, D}, the first loop drops D and the second adds B. Rows without a secondary
    // selection clear the collection's.
    const std::unordered_set<GUID> current = mCollectionView->secondarySelection();
    for (const GUID& id : current)
        if (!secondary || !secondary->contains(id)) mCollectionView->deselectCell(id);
    if (secondary)
        for (const GUID& id : *secondary)
            if (!mCollectionView->secondarySelection().contains(id)) mCollectionView->selectCell(id, true);
    mIsRefreshingSelection = false;
}

void LayersView::refreshCell(LayerCell& cell) {
    if (!mHost.rows) return;
    const auto all = loadedRows();
    // The row is found by the cell's position in the loaded rows, not by its id. Depth and arrow
    // are set here; the rest is left to the host's cell delegate, which is held weakly and may be
    // gone.
    const LayerRow* row = all->at(cell.indexPath.item);
    if (!row) return;
    cell.setHierarchyDepth(row->depth);
    cell.disclosureArrow()->set(row->expanded, false, false);
    if (const auto c = mHost.cells.lock()) c->configure(*this, cell, row->id);
}

void LayersView::refreshCellWithId(const GUID& id) {
    if (const auto cell = std::dynamic_pointer_cast<LayerCell>(mCollectionView->cell(id))) refreshCell(*cell);
}

void LayersView::setDragAndDropHistory(const std::shared_ptr<EditHistory>& history) {
    mCollectionView->dragAndDropOptions().history = history;
}

bool LayersView::hasActiveDrag() const { return mCollectionView->hasDragSessionAndDragHasBegun(); }

int64_t LayersView::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) { return loadedRows()->count(); }

GUID LayersView::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    if (auto id = nodeId(indexPath.item)) return *id;
    return GUID();
}

std::shared_ptr<CollectionViewProCell> LayersView::collectionViewProCellForItemAt(CollectionViewPro& view,
                                                                                 PMIndexPath indexPath) {
    // The static cast relies on setUp registering LayerCell for this identifier. A reused cell may
    // have served another row, so its height and content are set each time.
    auto cell = std::static_pointer_cast<LayerCell>(view.dequeueReusableCell(CELL_IDENTIFIER, indexPath));
    cell->layersView = std::static_pointer_cast<LayersView>(shared_from_this());
    cell->setContainerHeight(mOptions.rowHeight);
    if (const auto id = nodeId(indexPath.item)) cell->setAccessibilityIdentifier("layers.row." + id->text());
    refreshCell(*cell);
    return cell;
}

double LayersView::contentWidth(CollectionFlowLayout&) { return bounds().size.width; }

graphics::Size LayersView::sizeForItem(PMIndexPath indexPath) {
    const auto all = rowsNow();
    const LayerRow* row = all->at(indexPath.item);
    if (!row) return {0, 0};
    const double properties = double(row->properties.size());
    // A rowHeight of 48 and three property rows of 24 give 48 + 3 * 24 = 120. A position outside
    // the rows gets a zero size.
    return {bounds().size.width, mOptions.rowHeight + properties * mOptions.propertyHeight};
}

void LayersView::collectionViewProDidTap(CollectionViewPro& view, CollectionViewProCell& cell) {
    if (!mHost.rows) return;
    // The eye toggles on its own: the row neither selects nor opens its menu.
    if (const auto at = cell.getTapLocation(); at && static_cast<LayerCell&>(cell).quickAction().contains(*at)) return;
    // A tap that gets this far first picks the layer row itself, in place of a property, even when
    // the row is already primary.
    if (const auto p = propertyActions()) p->selectProperty(*this, cell.id, std::nullopt, true);
    // A tap on the primary row asks for its menu and leaves the selection alone. Another row
    // becomes primary through the collection, whose callback tells the host.
    if (view.primarySelection() == cell.id) {
        if (const auto id = nodeId(cell.indexPath.item))
            if (const auto a = actions()) a->presentActions(*this, static_cast<LayerCell&>(cell), *id);
        return;
    }
    // Secondary rows left without a primary are dropped, so that the tap ends with this row alone.
    if (!view.primarySelection()) view.resetSecondarySelection();
    view.selectCell(cell.id, false);
}

void LayersView::collectionViewProDidSelect(CollectionViewPro&, CollectionViewProCell& cell, bool secondary) {
    if (mIsRefreshingSelection) return;
    if (const auto a = actions()) a->select(cell.id, secondary);
}

void LayersView::collectionViewProDidDeselect(CollectionViewPro&, CollectionViewProCell& cell) {
    if (mIsRefreshingSelection) return;
    if (const auto a = actions()) a->deselect(cell.id);
}

// Builds the swipe of one row, or gives null for none. A swipe to the right toggles the selection
// at once, the other way opens buttons. The closures capture the id or the position and a weak
// list, not the row, since the rows read here may be gone when they run.
std::shared_ptr<SwipeActionsConfiguration> LayersView::collectionViewProSwipeActionsFor(CollectionViewPro& view,
                                                                                        SwipeDirection direction,
                                                                                        PMIndexPath indexPath) {
    if (!mHost.rows) return nullptr;
    const auto all = rowsNow();
    if (!all->abilities.swipe) return nullptr;
    const LayerRow* row = all->at(indexPath.item);
    if (!row) return nullptr;
    const GUID id = row->id;
    if (const auto cell = std::dynamic_pointer_cast<LayerCell>(view.cell(id)); cell && cell->nameField().isEditing())
        return nullptr;
    std::weak_ptr<LayersView> weakSelf = std::static_pointer_cast<LayersView>(shared_from_this());
    const int64_t index = indexPath.item;

    if (direction == SwipeDirection::right) {
        const bool primary = all->primary == id;
        // The sole selected row gets no toggle where the list must keep a selection. With another
        // row selected as well it does, since toggleSelection can then hand the primary role on.
        if (primary && view.secondarySelection().empty() && !all->abilities.emptySelection) return nullptr;
        auto action = std::make_shared<SwipeAction>(std::string(), [weakSelf, index](SwipeAction&, std::function<void()>) {
            if (const auto self = weakSelf.lock()) self->toggleSelection(index);
        });
        action->backgroundColor = theme::colors().background_3;
        return SwipeActionsConfiguration::immediate(std::move(action));
    }

    // The background row can be toggled by the swipe above but offers no buttons, Delete included.
    if (row->kind == LayerType::background) return nullptr;
    const auto& c = theme::colors();
    // The parent is looked up when a button is used, since the row may have moved after the swipe
    // was opened.
    const auto parent = [weakSelf, id]() -> std::optional<GUID> {
        const auto self = weakSelf.lock();
        const auto now = self ? self->rowsNow() : nullptr;
        return now && now->tree ? now->tree->getParentNode(id) : std::nullopt;
    };
    std::vector<std::shared_ptr<SwipeAction>> actions;
    if (all->abilities.lock) {
        const bool isLayer = row->kind.has_value();
        const bool locked = !isLayer || row->locked;
        // The state is captured with the button: a layer that is unlocked now will ask for
        // setLocked(id, true). The cell is filled again only after the host has been asked.
        auto lock = std::make_shared<SwipeAction>(
            isLayer && row->locked ? "Unlock" : "Lock", [weakSelf, id, locked](SwipeAction&, std::function<void()> done) {
                if (const auto self = weakSelf.lock())
                    if (const auto a = self->actions()) {
                        a->setLocked(id, !locked);
                        self->refreshCellWithId(id);
                    }
                done();
            });
        lock->backgroundColor = c.foreground_30;
        actions.push_back(std::move(lock));
    }
    if (all->abilities.duplicate) {
        auto duplicate = std::make_shared<SwipeAction>("Duplicate", [weakSelf, id, parent](SwipeAction&, std::function<void()> done) {
            if (const auto self = weakSelf.lock())
                if (const auto a = self->actions()) a->duplicate(id, parent());
            done();
        });
        duplicate->backgroundColor = c.accent_2;
        actions.push_back(std::move(duplicate));
    }
    auto remove = std::make_shared<SwipeAction>("Delete", [weakSelf, id, parent](SwipeAction&, std::function<void()> done) {
        if (const auto self = weakSelf.lock())
            if (const auto a = self->actions()) a->remove(id, parent());
        done();
    });
    remove->backgroundColor = c.destructive;
    actions.push_back(std::move(remove));
    for (const auto& a : actions) a->font = theme::sized(theme::fontPrimarySemibold(), 12);
    auto configuration = std::make_shared<SwipeActionsConfiguration>(std::move(actions));
    configuration->cornerRadius = 4;
    return configuration;
}

// The secondary ids come from the collection, the primary from the rows, and an id without an
// index in the tree is left out. The secondary ones arrive in the set's own order, so a caller
// that needs list order has to sort them.
std::vector<LayersView::SelectedIndex> LayersView::selectedIndices(bool includingPrimary) {
    std::vector<SelectedIndex> out;
    const auto all = rowsNow();
    const auto& h = all->tree;
    if (!h) return out;
    for (const GUID& id : mCollectionView->secondarySelection())
        if (const auto index = h->getIndex(id)) out.push_back({false, {*index, 0}});
    if (includingPrimary)
        if (const auto& primary = all->primary)
            if (const auto index = h->getIndex(*primary)) out.push_back({true, {*index, 0}});
    return out;
}

void LayersView::toggleSelection(int64_t index) {
    if (!mHost.rows) return;
    const bool emptySelection = rowsNow()->abilities.emptySelection;
    const auto id = nodeId(index);
    if (!id) return;
    CollectionViewPro& view = *mCollectionView;
    if (view.primarySelection() == id) {
        // The last selected row may go only where the list allows an empty selection. The swipe
        // tests this too, but the selection can have changed since it was built.
        if (view.secondarySelection().empty()) {
            if (emptySelection) view.deselectCell(*id);
            else std::printf("Attempting to deselect the only selected layer is not allowed!\n");
            return;
        }
        // Another selected row has to take over as primary before this one goes. With the primary
        // at 4 and secondary rows at 7 and 2, sorting puts 2 first, so the uppermost takes over.
        // If none of them is in the tree, nothing changes.
        std::vector<SelectedIndex> others = selectedIndices(false);
        if (others.empty()) return;
        std::sort(others.begin(), others.end(), [](const SelectedIndex& a, const SelectedIndex& b) {
            return a.path.section < b.path.section || (a.path.section == b.path.section && a.path.item < b.path.item);
        });
        if (const auto next = nodeId(others.front().path.item)) view.selectCell(*next, false);
        // Selecting the new primary may have deselected the row already.
        if (view.primarySelection() == id || view.secondarySelection().contains(*id)) view.deselectCell(*id);
        return;
    }
    if (!view.primarySelection()) {
        view.selectCell(*id, false);
        return;
    }
    if (view.secondarySelection().contains(*id)) view.deselectCell(*id);
    else view.selectCell(*id, true);
}

void LayersView::selectProperty(const KeyframeTrack& track, bool deselectOthers, LayerCell& cell) {
    // The row becomes primary first, so that the property request concerns the layer that is then
    // selected.
    if (mCollectionView->primarySelection() != cell.id) mCollectionView->selectCell(cell.id, false);
    if (const auto p = propertyActions()) p->selectProperty(*this, cell.id, track, deselectOthers);
}

// --- Rendered thumbnails ---------------------------------------------------------------------

void LayersView::refreshRenderedThumbnailsWill() {
    if (!mOptions.needsRenderedLayerThumbnail) return;
    // The begin and end methods test the same conditions, so that an end matches its begin.
    // Without an editor the engine is not asked for.
    const auto engine = animationEditor() ? this->engine() : nullptr;
    if (engine && engine->thumbnailManager()) engine->thumbnailManager()->layerThumbnails.beginDefiningActiveThumbnails();
}

void LayersView::refreshRenderedThumbnailsDid() {
    if (!mOptions.needsRenderedLayerThumbnail) return;
    const auto engine = animationEditor() ? this->engine() : nullptr;
    if (engine && engine->thumbnailManager()) engine->thumbnailManager()->endDefiningActiveLayerThumbnails();
}

void LayersView::collectionViewProWillScroll(CollectionViewPro&, ui::ScrollView&) { refreshRenderedThumbnailsWill(); }
void LayersView::collectionViewProDidScroll(CollectionViewPro&, ui::ScrollView&) { refreshRenderedThumbnailsDid(); }
// The collection's reload reads its counts, ids and heights from one reading of the rows, which
// its cells keep showing until the next reload.
void LayersView::collectionViewProWillReloadData(CollectionViewPro&) {
    // A reload started by LayersView::reloadData already holds its rows, and the flag stays false.
    // One started by the collection itself takes a reading here and marks it as its own.
    if (!mReloadRows) {
        // The reloads of a drag in progress only move its placeholder: the rows stay.
        mReloadRows = hasActiveDrag() && mLoadedRows ? mLoadedRows : rowsNow();
        mLoadedRows = mReloadRows;
        mRowsHeldForCollectionReload = true;
    }
    refreshRenderedThumbnailsWill();
}

void LayersView::collectionViewProDidReloadData(CollectionViewPro&) {
    // Only a reading taken in collectionViewProWillReloadData is released. One held by
    // LayersView::reloadData has to outlive this call, because refreshSelection still reads it
    // afterwards.
    if (mRowsHeldForCollectionReload) {
        mReloadRows.reset();
        mRowsHeldForCollectionReload = false;
    }
    refreshRenderedThumbnailsDid();
}

}  // namespace pemlark
