/*
 * Edits the clip's transform hierarchy through two lists side by side: layers outside the
 * hierarchy on the left, the hierarchy itself on the right. viewDidLoad builds both lists and
 * links them as drop targets for each other, and each gets its rows from rows() through a weak
 * pointer to the page. A drag arrives at the ListActions of one side, which pass it with their
 * side to moveLayers; that edits the clip and reloads both lists. The clip holds the only copy of
 * the hierarchy, so each reload reads it afresh.
 */
#include "engine/ui/panels/TransformHierarchyViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/Hierarchy.hpp"
#include "engine/editor/commands/HierarchyRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <unordered_set>

namespace pemlark {

namespace {

// The empty hierarchy's icon above the centre and its tip across half the width; the two lists
// below the panel's header, the list of all layers on the left.
constexpr double TRANSFORM_ICON_RAISE = 50;
constexpr double TRANSFORM_ICON_SIZE = 40;
constexpr double TRANSFORM_TIP_HEIGHT = 100;
// The tip's container is 250 points wide, so the text wraps at 125.
constexpr double TRANSFORM_TIP_WIDTH_RATIO = 0.5;
// This top and the width below appear again as plain numbers in the tip container's frame in
// viewDidLoad; change them together, or the tip no longer lies behind the right list.
constexpr double TRANSFORM_LISTS_TOP = 88;
constexpr double TRANSFORM_ALL_LAYERS_WIDTH = 150;
}  // namespace

// One flag shared by all instances: set when the view loads, not at construction, and cleared by
// the destructor.
bool TransformHierarchyViewController::isOpen = false;

// Computes the difference between the clip's layers and the hierarchy. With layers A, B and C, B
// as a root and C as its child, only A is returned. The result follows the order that flatten
// gives.
std::vector<GUID> HierarchyForAllLayers::getRootIds() const {
    const auto e = mEditor.lock();
    if (!e) return {};
    const AnimationClip& clip = *e->currentClip();
    const TransformHierarchy& hierarchy = clip.data.transformHierarchy;
    // A set, so that the test for each layer below does not search the whole hierarchy again.
    std::unordered_set<GUID> inHierarchy(hierarchy.roots.begin(), hierarchy.roots.end());
    // Only the children are added, not the map's keys: a parent counts as placed by being a root
    // or the child of another layer.
    for (const auto& [_, children] : hierarchy.children) inHierarchy.insert(children.begin(), children.end());
    std::vector<GUID> ids;
    for (const GUID& id : flatten(clip.data.animationLayerOrder, clip, false)) {
        const auto layer = clip.layers[id];
        // Ids without a layer in the clip are skipped, and so is the background, which therefore
        // never shows up as a layer that could be dragged into the hierarchy.
        if (!layer || layer->type() == LayerType::background || inHierarchy.contains(id)) continue;
        ids.push_back(id);
    }
    return ids;
}

TransformHierarchyViewController::~TransformHierarchyViewController() {
    // Cleared before the refresh is requested, so that whatever reads the flag during the refresh
    // already sees the page as closed.
    isOpen = false;
    if (const auto e = editor.lock())
        if (const auto host = e->editor()) {
            host->setNeedsRefresh(RefreshFlags::changeUILayout);
            host->setNeedsRefresh(RefreshFlags::changeTimelineLayout);
        }
}

void TransformHierarchyViewController::viewDidLoad() {
    isOpen = true;
    // The fixed frames below are laid out for this size: the tip container starts at (150, 88) and
    // measures 250 by 412, so it ends exactly at (400, 500).
    setPreferredContentSize({400, 500});
    const auto& root = view();
    const auto& c = theme::colors();
    root->setBackgroundColor(c.panelBackground);
    using ui::LayoutConstraint;

    auto title = std::make_shared<ui::Label>();
    title->setFrame({{20, 20}, {300, 21}});
    title->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    title->setTextColor(c.foreground);
    title->setText(localized("transform_hierarchy"));
    root->addSubview(title);
    for (const auto& [x, key] : {std::pair{20.0, "transform_hierarchy.all_layers"}, {170.0, "transform_hierarchy.hierarchy"}}) {
        auto caption = std::make_shared<ui::Label>();
        caption->setFrame({{x, 59}, {100, 18}});
        caption->setFont(theme::sized(theme::fontPrimary(), 15));
        caption->setTextColor(c.foreground_70);
        caption->setText(localized(key));
        root->addSubview(caption);
    }
    // Added to the root before the lists, so the right list lies above it and can still take drops
    // while the tip is showing.
    auto tipContainer = std::make_shared<ui::View>(graphics::Rect{{150, 88}, {250, 412}});
    tipContainer->layer().setCornerRadius(14);
    tipContainer->layer().setMaskedCorners(ui::CORNER_MAX_X_MAX_Y);
    tipContainer->setBackgroundColor(c.background_2);
    tipContainer->setClipsToBounds(true);
    root->addSubview(tipContainer);
    auto instructions = std::make_shared<ui::View>();
    instructions->setAccessibilityIdentifier("transformHierarchy.tip");
    tipContainer->addSubview(instructions);
    ui::fill(tipContainer, instructions);
    mInstructions = instructions;
    auto icon = std::make_shared<ui::ImageView>(Icon::features_transform_hierarchy.image());
    icon->setTintColor(c.foreground_30);
    instructions->addSubview(icon);
    auto tip = std::make_shared<ui::Label>();
    // Zero lifts the limit on the number of lines, so the localized text can wrap within the tip's
    // width.
    tip->setNumberOfLines(0);
    tip->setFont(theme::sized(theme::fontPrimary(), 14));
    tip->setTextColor(c.foreground_30);
    tip->setTextAlignment(ui::TextAlignment::center);
    tip->setText(localized("transform_hierarchy.empty_hierarchy_tip"));
    instructions->addSubview(tip);
    LayoutConstraint::activate({icon->centerXAnchor().constraint(instructions->centerXAnchor()),
                                icon->centerYAnchor().constraint(instructions->centerYAnchor(), -TRANSFORM_ICON_RAISE),
                                icon->widthAnchor().constraintEqualToConstant(TRANSFORM_ICON_SIZE),
                                icon->heightAnchor().constraintEqualToConstant(TRANSFORM_ICON_SIZE),
                                tip->centerXAnchor().constraint(instructions->centerXAnchor()),
                                tip->centerYAnchor().constraint(instructions->centerYAnchor()),
                                tip->heightAnchor().constraintEqualToConstant(TRANSFORM_TIP_HEIGHT),
                                tip->widthAnchor().constraint(instructions->widthAnchor(), TRANSFORM_TIP_WIDTH_RATIO)});

    LayersView::Options options;
    options.showToolbar = false;
    const auto e = editor.lock();
    const auto history = e ? e->history() : nullptr;
    const auto self = std::dynamic_pointer_cast<TransformHierarchyViewController>(shared_from_this());
    const std::weak_ptr<TransformHierarchyViewController> weak = self;
    // Both lists share this page, so each gets its own actions object that remembers its side. The
    // page keeps the two in members, and they refer back to it weakly, which avoids a cycle.
    mLeftActions = std::make_shared<ListActions>(weak, true);
    mRightActions = std::make_shared<ListActions>(weak, false);
    // Captures by reference, which works because it is called only within viewDidLoad. The rows
    // closure inside it outlives this method and therefore copies the weak page and the side.
    const auto makeList = [&](const char* label, const char* id, bool left) {
        auto list = LayersView::create(options);
        root->addSubview(list);
        list->setDragAndDropHistory(history ? history->editHistory() : nullptr);
        LayersView::Host host = LayersView::Host::ofEditor(editor, engine, self);
        host.rows = [weak, left] {
            const auto page = weak.lock();
            // A list that asks for rows after the page is gone gets an empty set.
            return page ? page->rows(left) : LayerRows{};
        };
        host.actions = left ? mLeftActions : mRightActions;
        host.cells = self;
        list->setHost(std::move(host));
        list->collectionView()->setAccessibilityLabel(label);
        list->collectionView()->setAccessibilityIdentifier(id);
        list->collectionView()->dragAndDropOptions().longPressDuration = 0.2;
        return list;
    };
    auto left = makeList("all layers", "transformHierarchy.allLayers", true);
    auto right = makeList("hierarchy", "transformHierarchy.hierarchy", false);
    // Only the left list carries numbers; the right one hangs from its top and right edges, so a
    // change to the constants moves both.
    LayoutConstraint::activate({left->leftAnchor().constraint(root->leftAnchor()),
                                left->topAnchor().constraint(root->topAnchor(), TRANSFORM_LISTS_TOP),
                                left->widthAnchor().constraintEqualToConstant(TRANSFORM_ALL_LAYERS_WIDTH),
                                left->bottomAnchor().constraint(root->bottomAnchor()),
                                right->leftAnchor().constraint(left->rightAnchor()),
                                right->rightAnchor().constraint(root->rightAnchor()),
                                right->topAnchor().constraint(left->topAnchor()),
                                right->bottomAnchor().constraint(root->bottomAnchor())});
    // The link is needed in both directions: layers are dragged into the hierarchy from the left
    // and taken out of it from the right.
    left->otherLayersViewDropTarget = right;
    right->otherLayersViewDropTarget = left;
    mAllLayers = left;
    mHierarchy = right;
}

void TransformHierarchyViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (mDidPerformInitialLayout) return;
    // Set before the reload, so a layout pass caused by it does not load the lists again.
    mDidPerformInitialLayout = true;
    reloadData(false);
}

// Both lists are always reloaded together, because a layer that leaves one belongs in the other.
// The tip shows only while the hierarchy has no roots.
void TransformHierarchyViewController::reloadData(bool animated) {
    const auto e = editor.lock();
    if (!e) return;
    if (const auto tip = mInstructions.lock()) tip->setHidden(!e->currentClip()->data.transformHierarchy.roots.empty());
    if (const auto left = mAllLayers.lock()) left->reloadData(animated);
    if (const auto right = mHierarchy.lock()) right->reloadData(animated);
}

// Without an editor the tree is a dummy and the query has no layers, so the list still gets valid
// rows to show.
LayerRows TransformHierarchyViewController::rows(bool left) const {
    const auto e = editor.lock();
    std::shared_ptr<const Hierarchy> tree;
    if (!e) tree = std::make_shared<DummyHierarchy>();
    else if (left) tree = std::make_shared<HierarchyForAllLayers>(e);
    else tree = std::make_shared<AnimationLayerTransformHierarchyResolver>(e);
    LayerRowsQuery query;
    // A plain pointer into the current clip, meant for use during this call only; do not keep the
    // query beyond it.
    query.layers = e ? &e->currentClip()->layers : nullptr;
    // Only the hierarchy accepts a drop onto any row as a new child; the left list leaves the
    // query's default in place.
    if (!left) query.canHaveChildren = [](const GUID&, const BaseLayer*) { return true; };
    query.abilities = {.lock = false, .duplicate = true, .swipe = false, .emptySelection = false};
    return makeLayerRows(
        std::make_shared<FlattenedHierarchy>(tree, nullptr, FlattenedHierarchy::Order::bottomToTop, true), query);
}

// All dragged layers go into one action, so they are applied by a single edit. Each move records
// the side whose list reported it.
void TransformHierarchyViewController::moveLayers(const std::vector<LayersViewMoveItem>& items, bool left) {
    const auto e = editor.lock();
    if (!e) return;
    EditTransformHierarchyAction action;
    for (const auto& item : items)
        action.moves.push_back({item.layer, item.fromParent, item.intoParent, item.toIndex, left});
    editTransformHierarchy(*e, action);
    reloadData(true);
}

void TransformHierarchyViewController::ListActions::move(const std::vector<LayersViewMoveItem>& items) {
    // A drop that ends after the page has gone is ignored.
    if (const auto owner = mOwner.lock()) owner->moveLayers(items, mLeft);
}

void TransformHierarchyViewController::configure(LayersView& list, LayerCell& cell, const GUID& id) {
    const auto e = editor.lock();
    const auto layer = e ? e->currentClip()->layers[id] : nullptr;
    // An id can outlast its layer between a deletion and the next reload; the cell is then left as
    // it is.
    if (!layer) return;
    cell.setName(layer->name);
    cell.setBackgroundColor(theme::colors().transformLayerCellBackground);
    cell.defaultCellColor = theme::colors().transformLayerCell;
    // The same layer looks different on each side, so the cell is chosen by the list that asks:
    // only rows of the hierarchy carry the arrow icon.
    if (isLeft(list)) {
        cell.set(false, false, false, false);
    } else {
        cell.set(false, false, true, false);
        cell.primaryThumbnail().set(LayerCell::Thumbnail::Style::icon);
        cell.primaryThumbnail().button()->setImage(Icon::layer_controls_transform_hierarchy_arrow.image());
    }
    cell.setQuickAction(std::nullopt);
    cell.setQuickLookIcons(std::nullopt);
    // This page has no selection of its own, so a cell is drawn unselected whatever layer the
    // editor has selected.
    cell.setSelected(false, false);
}

}  // namespace pemlark
