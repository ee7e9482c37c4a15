#include "engine/ui/layers/LayersView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/canvas/EditHistory.hpp"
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
#include "platform/ui/ViewController.hpp"

#include <algorithm>
#include <cstdio>
#include <numbers>

namespace pemlark {

std::string LayersViewMoveItem::description() const {
    return "MoveItem: layer " + layer.text() + ", from: " + (fromParent ? fromParent->text() : "nil") +
           " into: " + (intoParent ? intoParent->text() : "nil") + " insertAt " + std::to_string(toIndex);
}

// --- Neutral answers -------------------------------------------------------------------------

std::shared_ptr<BaseLayer> LayersViewDelegate::getLayer(LayersView&, const GUID&) { return nullptr; }
bool LayersViewDelegate::canLayerBeParent(LayersView&, const GUID&) { return false; }
std::optional<GUID> LayersViewDelegate::getSelectedLayerId(LayersView&) { return std::nullopt; }
std::optional<std::unordered_set<GUID>> LayersViewDelegate::getSecondarySelection(LayersView&) { return std::nullopt; }
std::shared_ptr<ActionsPopover> LayersViewDelegate::getNewLayerActionsPopover(LayersView&) { return nullptr; }
std::shared_ptr<ScreensEngine> LayersViewDelegate::getEngine(LayersView&) { return nullptr; }
std::shared_ptr<AnimationEditor> LayersViewDelegate::getAnimationEditor(LayersView&) { return nullptr; }
std::vector<KeyframeTrack> LayersViewDelegate::getVisiblePropertyIds(const GUID&, LayersView&) { return {}; }
std::unordered_set<KeyframeTrack> LayersViewDelegate::getSelectedProperties(const GUID&, LayersView&) { return {}; }
std::optional<std::string> LayersViewDelegate::getNameForProperty(const GUID&, const KeyframeTrack&, LayersView&) {
    return std::nullopt;
}
void LayersViewDelegate::layersViewSelectLayer(LayersView&, const GUID&, bool) {}
void LayersViewDelegate::layersViewDeselectLayer(LayersView&, const GUID&) {}
void LayersViewDelegate::layersViewRename(LayersView&, const GUID&, const std::string&) {}
void LayersViewDelegate::layersViewDuplicate(LayersView&, const GUID&, const std::optional<GUID>&) {}
void LayersViewDelegate::layersViewDelete(LayersView&, const GUID&, const std::optional<GUID>&) {}
void LayersViewDelegate::layersViewMove(LayersView&, const std::vector<LayersViewMoveItem>&) {}
void LayersViewDelegate::layersViewUpdateLayerLocked(LayersView&, const GUID&, bool) {}
void LayersViewDelegate::layersViewUpdateLayerCollapsed(LayersView&, const GUID&, bool) {}
void LayersViewDelegate::layersViewHide(LayersView&, const KeyframeTrack&, const GUID&) {}
void LayersViewDelegate::layersViewSelect(LayersView&, const std::optional<KeyframeTrack>&, const GUID&, bool) {}
void LayersViewDelegate::layersViewDeselect(LayersView&, const std::optional<KeyframeTrack>&, const GUID&) {}
void LayersViewDelegate::presentLayerActions(LayersView&, LayerCell&, const GUID&) {}

// --- Construction ----------------------------------------------------------------------------

std::shared_ptr<LayersView> LayersView::create(const Options& options) {
    auto list = std::make_shared<LayersView>(Passkey{}, options);
    list->setUp();
    return list;
}

LayersView::LayersView(Passkey, const Options& options) : mOptions(options) {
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
        mCollectionView->dragDelegate = self;
        mCollectionView->dropDelegate = self;
    }
    addSubview(mCollectionView);
    if (mToolbar && mOptions.addToolbarToView) bringSubviewToFront(*mToolbar->view());
}

void LayersView::buildToolbar() {
    std::weak_ptr<LayersView> weakSelf = std::static_pointer_cast<LayersView>(shared_from_this());
    const bool hasTitle = mOptions.title.has_value();
    auto left = ToolbarItemGroup::make([hasTitle] { return !hasTitle; },
                                       {mOptions.leftToolbarItem ? mOptions.leftToolbarItem : ToolbarItem::space(0)});
    ToolbarItem::ButtonOptions add;
    add.if_ = &ToolbarItem::True;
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
    if (changed) mCollectionView->reloadData(false);
}

std::optional<ToolbarItem::PopoverContent> LayersView::newLayerPopover() {
    const auto d = delegate.lock();
    if (!d) return std::nullopt;
    const auto popover = d->getNewLayerActionsPopover(*this);
    if (!popover) return std::nullopt;
    Popover::Options options;
    options.parentSafeAreaOverride = popover->options.parentSafeAreaOverride;
    return ToolbarItem::PopoverContent{d->getPresentingViewController(), popover, options};
}

// --- Reload, selection, rows -----------------------------------------------------------------

std::optional<GUID> LayersView::nodeId(int64_t index) {
    const auto d = delegate.lock();
    if (!d) return std::nullopt;
    const auto h = d->getLayerHierarchy(*this);
    if (!h || index < 0 || index >= int64_t(h->nodes().size())) return std::nullopt;
    return h->nodes()[size_t(index)].id;
}

void LayersView::reloadData(bool animated) {
    mCollectionView->reloadData(animated);
    // A reload made before the list was placed lays its rows out again with the list's size.
    mCollectionView->setNeedsLayout();
    refreshSelection();
    if (const auto d = delegate.lock()) {
        const auto h = d->getLayerHierarchy(*this);
        if (h)
            for (const FlatHierarchyNode& node : h->nodes())
                if (const auto cell = std::dynamic_pointer_cast<LayerCell>(mCollectionView->cell(node.id)))
                    refreshCell(*cell);
    }
    if (mToolbar) mToolbar->refresh();
}

void LayersView::refreshSelection() {
    mIsRefreshingSelection = true;
    const auto d = delegate.lock();
    const std::optional<GUID> primary = d ? d->getSelectedLayerId(*this) : std::nullopt;
    if (primary && mCollectionView->primarySelection() != primary) mCollectionView->selectCell(*primary, false);
    else if (!primary && mCollectionView->primarySelection())
        mCollectionView->deselectCell(*mCollectionView->primarySelection());
    const auto secondary = d ? d->getSecondarySelection(*this) : std::nullopt;
    const std::unordered_set<GUID> current = mCollectionView->secondarySelection();
    for (const GUID& id : current)
        if (!secondary || !secondary->contains(id)) mCollectionView->deselectCell(id);
    if (secondary)
        for (const GUID& id : *secondary)
            if (!mCollectionView->secondarySelection().contains(id)) mCollectionView->selectCell(id, true);
    mIsRefreshingSelection = false;
}

void LayersView::refreshCell(LayerCell& cell) {
    const auto d = delegate.lock();
    if (!d) return;
    const auto h = d->getLayerHierarchy(*this);
    const int64_t index = cell.indexPath.item;
    if (!h || index < 0 || index >= int64_t(h->nodes().size())) return;
    const FlatHierarchyNode& node = h->nodes()[size_t(index)];
    cell.setHierarchyDepth(node.depth);
    const bool collapsed = h->isCollapsed(node.id);
    cell.disclosureArrow()->set(!collapsed, false, false);
    if (const auto c = cellConfigurationDelegate.lock()) c->configure(*this, cell, node.id);
}

void LayersView::refreshCellWithId(const GUID& id) {
    if (const auto cell = std::dynamic_pointer_cast<LayerCell>(mCollectionView->cell(id))) refreshCell(*cell);
}

void LayersView::setDragAndDropHistory(const std::shared_ptr<EditHistory>& history) {
    mCollectionView->dragAndDropOptions().history = history;
}

bool LayersView::hasActiveDrag() const { return mCollectionView->hasDragSessionAndDragHasBegun(); }

int64_t LayersView::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) {
    const auto d = delegate.lock();
    const auto h = d ? d->getLayerHierarchy(*this) : nullptr;
    return h ? int64_t(h->nodes().size()) : 0;
}

GUID LayersView::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    if (auto id = nodeId(indexPath.item)) return *id;
    return GUID();
}

std::shared_ptr<CollectionViewProCell> LayersView::collectionViewProCellForItemAt(CollectionViewPro& view,
                                                                                 PMIndexPath indexPath) {
    auto cell = std::static_pointer_cast<LayerCell>(view.dequeueReusableCell(CELL_IDENTIFIER, indexPath));
    cell->layersView = std::static_pointer_cast<LayersView>(shared_from_this());
    cell->setContainerHeight(mOptions.rowHeight);
    if (const auto id = nodeId(indexPath.item)) cell->setAccessibilityIdentifier("layers.row." + id->text());
    refreshCell(*cell);
    return cell;
}

double LayersView::contentWidth(CollectionFlowLayout&) { return bounds().size.width; }

graphics::Size LayersView::sizeForItem(PMIndexPath indexPath) {
    const auto d = delegate.lock();
    const auto id = nodeId(indexPath.item);
    if (!d || !id) return {0, 0};
    const double rows = double(d->getVisiblePropertyIds(*id, *this).size());
    return {bounds().size.width, mOptions.rowHeight + rows * mOptions.propertyHeight};
}

void LayersView::collectionViewProDidTap(CollectionViewPro& view, CollectionViewProCell& cell) {
    const auto d = delegate.lock();
    if (!d) return;
    // The eye toggles on its own: the row neither selects nor opens its menu.
    if (const auto at = cell.getTapLocation(); at && static_cast<LayerCell&>(cell).isOnQuickAction(*at)) return;
    d->layersViewSelect(*this, std::nullopt, cell.id, true);
    if (view.primarySelection() == cell.id) {
        if (const auto id = nodeId(cell.indexPath.item)) d->presentLayerActions(*this, static_cast<LayerCell&>(cell), *id);
        return;
    }
    if (!view.primarySelection()) view.resetSecondarySelection();
    view.selectCell(cell.id, false);
}

void LayersView::collectionViewProDidSelect(CollectionViewPro&, CollectionViewProCell& cell, bool secondary) {
    if (mIsRefreshingSelection) return;
    if (const auto d = delegate.lock()) d->layersViewSelectLayer(*this, cell.id, secondary);
}

void LayersView::collectionViewProDidDeselect(CollectionViewPro&, CollectionViewProCell& cell) {
    if (mIsRefreshingSelection) return;
    if (const auto d = delegate.lock()) d->layersViewDeselectLayer(*this, cell.id);
}

std::shared_ptr<SwipeActionsConfiguration> LayersView::collectionViewProSwipeActionsFor(CollectionViewPro& view,
                                                                                        SwipeDirection direction,
                                                                                        PMIndexPath indexPath) {
    const auto d = delegate.lock();
    if (!d || !d->allowsSwipeActions()) return nullptr;
    const auto id = nodeId(indexPath.item);
    if (!id) return nullptr;
    if (const auto cell = std::dynamic_pointer_cast<LayerCell>(view.cell(*id)); cell && cell->isEditingName())
        return nullptr;
    std::weak_ptr<LayersView> weakSelf = std::static_pointer_cast<LayersView>(shared_from_this());
    const int64_t index = indexPath.item;

    if (direction == SwipeDirection::right) {
        const bool primary = d->getSelectedLayerId(*this) == id;
        if (primary && view.secondarySelection().empty() && !d->allowsEmptySelection()) return nullptr;
        auto action = std::make_shared<SwipeAction>(std::string(), [weakSelf, index](SwipeAction&, std::function<void()>) {
            if (const auto self = weakSelf.lock()) self->toggleSelection(index);
        });
        action->backgroundColor = theme::colors().background_3;
        return SwipeActionsConfiguration::immediate(std::move(action));
    }

    const auto layer = d->getLayer(*this, *id);
    if (layer && layer->type() == LayerType::background) return nullptr;
    const auto& c = theme::colors();
    const auto parent = [weakSelf, id = *id]() -> std::optional<GUID> {
        const auto self = weakSelf.lock();
        const auto dd = self ? self->delegate.lock() : nullptr;
        const auto h = dd ? dd->getLayerHierarchy(*self) : nullptr;
        return h ? h->getParentNode(id) : std::nullopt;
    };
    std::vector<std::shared_ptr<SwipeAction>> actions;
    if (d->canLockLayers()) {
        const bool locked = !layer || layer->locked;
        auto lock = std::make_shared<SwipeAction>(
            layer && layer->locked ? "Unlock" : "Lock", [weakSelf, id = *id, locked](SwipeAction&, std::function<void()> done) {
                if (const auto self = weakSelf.lock())
                    if (const auto dd = self->delegate.lock()) {
                        dd->layersViewUpdateLayerLocked(*self, id, !locked);
                        self->refreshCellWithId(id);
                    }
                done();
            });
        lock->backgroundColor = c.foreground_30;
        actions.push_back(std::move(lock));
    }
    if (d->canDuplicateLayers()) {
        auto duplicate = std::make_shared<SwipeAction>("Duplicate", [weakSelf, id = *id, parent](SwipeAction&, std::function<void()> done) {
            if (const auto self = weakSelf.lock())
                if (const auto dd = self->delegate.lock()) dd->layersViewDuplicate(*self, id, parent());
            done();
        });
        duplicate->backgroundColor = c.accent_2;
        actions.push_back(std::move(duplicate));
    }
    auto remove = std::make_shared<SwipeAction>("Delete", [weakSelf, id = *id, parent](SwipeAction&, std::function<void()> done) {
        if (const auto self = weakSelf.lock())
            if (const auto dd = self->delegate.lock()) dd->layersViewDelete(*self, id, parent());
        done();
    });
    remove->backgroundColor = c.destructive;
    actions.push_back(std::move(remove));
    for (const auto& a : actions) a->font = theme::sized(theme::fontPrimarySemibold(), 12);
    auto configuration = std::make_shared<SwipeActionsConfiguration>(std::move(actions));
    configuration->cornerRadius = 4;
    return configuration;
}

std::vector<LayersView::SelectedIndex> LayersView::selectedIndices(bool includingPrimary) {
    std::vector<SelectedIndex> out;
    const auto d = delegate.lock();
    const auto h = d ? d->getLayerHierarchy(*this) : nullptr;
    if (!h) return out;
    for (const GUID& id : mCollectionView->secondarySelection())
        if (const auto index = h->getIndex(id)) out.push_back({false, {*index, 0}});
    if (includingPrimary)
        if (const auto primary = d->getSelectedLayerId(*this))
            if (const auto index = h->getIndex(*primary)) out.push_back({true, {*index, 0}});
    return out;
}

void LayersView::toggleSelection(int64_t index) {
    const auto d = delegate.lock();
    const auto id = nodeId(index);
    if (!d || !id) return;
    CollectionViewPro& view = *mCollectionView;
    if (view.primarySelection() == id) {
        if (view.secondarySelection().empty()) {
            if (d->allowsEmptySelection()) view.deselectCell(*id);
            else std::printf("Attempting to deselect the only selected layer is not allowed!\n");
            return;
        }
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
    if (mCollectionView->primarySelection() != cell.id) mCollectionView->selectCell(cell.id, false);
    if (const auto d = delegate.lock()) d->layersViewSelect(*this, track, cell.id, deselectOthers);
}

// --- Rendered thumbnails ---------------------------------------------------------------------

void LayersView::refreshRenderedThumbnailsWill() {
    if (!mOptions.needsRenderedLayerThumbnail) return;
    const auto d = delegate.lock();
    const auto engine = d && d->getAnimationEditor(*this) ? d->getEngine(*this) : nullptr;
    if (engine && engine->thumbnailManager()) engine->thumbnailManager()->layerThumbnails.beginDefiningActiveThumbnails();
}

void LayersView::refreshRenderedThumbnailsDid() {
    if (!mOptions.needsRenderedLayerThumbnail) return;
    const auto d = delegate.lock();
    const auto engine = d && d->getAnimationEditor(*this) ? d->getEngine(*this) : nullptr;
    if (engine && engine->thumbnailManager()) engine->thumbnailManager()->endDefiningActiveLayerThumbnails();
}

void LayersView::collectionViewProWillScroll(CollectionViewPro&, ui::ScrollView&) { refreshRenderedThumbnailsWill(); }
void LayersView::collectionViewProDidScroll(CollectionViewPro&, ui::ScrollView&) { refreshRenderedThumbnailsDid(); }
void LayersView::collectionViewProWillReloadData(CollectionViewPro&) { refreshRenderedThumbnailsWill(); }
void LayersView::collectionViewProDidReloadData(CollectionViewPro&) { refreshRenderedThumbnailsDid(); }

}  // namespace pemlark
