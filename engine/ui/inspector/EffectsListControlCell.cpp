/*
 * Shows one layer's effects as a draggable list inside an inspector row and turns what the user
 * does to a row into editor commands. Data flows in through configure or refresh, which rebuild
 * the flattened hierarchy from the layer's effect ids and then reload the list, which calls back
 * for its rows and for the look of a row. Changes flow out through select, rename, move and the
 * rest, which fetch their editor again on every call and return quietly when it is gone. Rename
 * and move bracket their property edit in the history, so that each is recorded as one named step.
 */
#include "engine/ui/inspector/EffectsListControlCell.hpp"

#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/inspector/EffectActionsPresenter.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/library/EffectsLibrary.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

// A null editor, an editor without a resolver and an unknown id all end in null, so a non-null
// result also proves that the editor passed in was there. Rename and move rely on this when they
// dereference the editor after checking only the layer.
std::shared_ptr<BaseLayer> resolve(const std::shared_ptr<Editor>& editor, const GUID& id) {
    const auto& resolver = editor ? editor->layerResolver() : nullptr;
    return resolver ? resolver->getLayer(id) : nullptr;
}

// The host layer's effect ids, last first: flattened bottom to top, the list shows them in stored
// order (first effect on top), and the list's drops count their places over this reversed order,
// as the reordering expects. Nothing for a gone editor or layer.
class EffectsHierarchy final : public Hierarchy {
public:
    // Keeps the id and a weak editor rather than the layer itself, so getRootIds reads the effect
    // list as it stands at the time of the call and the hierarchy does not keep the document
    // alive.
    EffectsHierarchy(std::weak_ptr<Editor> editor, GUID layerId) : mEditor(std::move(editor)), mLayerId(std::move(layerId)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override {
        const auto layer = resolve(mEditor.lock(), mLayerId);
        if (!layer || !layer->effects) return {};
        return std::vector<GUID>(layer->effects->rbegin(), layer->effects->rend());
    }
    // Effects do not nest, so the tree is one level deep and has nothing to collapse.
    [[nodiscard]] std::vector<GUID> getChildren(const GUID&) const override { return {}; }
    [[nodiscard]] bool isCollapsed(const GUID&) const override { return false; }

private:
    std::weak_ptr<Editor> mEditor;
    GUID mLayerId;
};

}  // namespace

// Three effects at 40 points each give 3 * 40 + 4 = 124. The padding is counted once, and
// layoutSubviews takes the same amount off the top, so the list gets exactly the height of its
// rows.
double EffectsListControl::cellHeight() const {
    const auto layer = resolve(editor.lock(), layerId);
    if (!layer) return 0;
    if (!layer->effects) return PADDING;
    return ROW_HEIGHT * double(layer->effects->size()) + PADDING;
}

// Works in the list's bottom-to-top order, where the drop indices are counted. For stored effects
// A, B, C the working order is C, B, A; moving A to index 0 leaves C, B, then gives A, C, B, which
// is returned reversed as B, C, A.
std::vector<GUID> reorderedEffects(const std::vector<GUID>& effects, const std::vector<LayersViewMoveItem>& items) {
    std::vector<GUID> order(effects.rbegin(), effects.rend());
    // All moved ids are taken out before one is put back, so every target index counts places in a
    // list that no longer holds the dragged effects. The pointers refer into items, which must
    // stay unchanged until the insertions are done.
    std::vector<const LayersViewMoveItem*> moved;
    for (const LayersViewMoveItem& item : items) {
        const auto at = std::find(order.begin(), order.end(), item.layer);
        // An id that is no effect of this layer never becomes one.
        if (at == order.end()) continue;
        order.erase(at);
        moved.push_back(&item);
    }
    for (const LayersViewMoveItem* item : moved) {
        // The upper bound is the size and not the last index, because inserting at the end is a
        // valid drop. It is taken again for each item since the list grows with every insertion.
        const auto index = std::clamp<int64_t>(item->toIndex, 0, int64_t(order.size()));
        order.insert(order.begin() + index, item->layer);
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// Creates the list once and wires it to this cell. The callbacks capture the cell weakly, because
// the list that keeps them lives inside the cell and a strong capture would keep both alive. Each
// callback therefore has an answer for a cell that is gone: no rows or null.
void EffectsListControlCell::build() {
    InspectorControlCell::build();
    // An empty hierarchy stands in until the first configure, so rows has an object to pass on
    // even if the list asks before a control is set.
    mHierarchy = std::make_shared<FlattenedHierarchy>();
    LayersView::Options options;
    options.rowHeight = EffectsListControl::ROW_HEIGHT;
    options.propertyHeight = theme::PROPERTY_ROW_HEIGHT;
    options.title = std::nullopt;
    options.toolbarHeight = 44;
    options.showToolbar = false;
    options.showAddButtonOnLeft = false;
    options.toolbarPosition = LayersView::ToolbarPosition::top;
    options.toolbarRightInset = 0;
    options.addToolbarToView = true;
    options.needsRenderedLayerThumbnail = false;
    options.dragAndDropEnabled = true;
    auto list = LayersView::create(options);
    // The list is placed by the frame set in layoutSubviews, not by constraints.
    list->setTranslatesAutoresizingMaskIntoConstraints(true);
    const auto self = std::static_pointer_cast<EffectsListControlCell>(shared_from_this());
    const std::weak_ptr<EffectsListControlCell> weak = self;
    LayersView::Host host;
    host.rows = [weak] {
        const auto cell = weak.lock();
        return cell ? cell->rows() : LayerRows{};
    };
    host.actions = self;
    host.cells = self;
    host.presenter = [weak]() -> std::shared_ptr<ui::ViewController> {
        const auto cell = weak.lock();
        return cell ? cell->inspector.lock() : nullptr;
    };
    host.engine = [weak]() -> std::shared_ptr<ScreensEngine> {
        const auto cell = weak.lock();
        const auto d = cell ? cell->inspectorDelegate() : nullptr;
        return d ? d->getEngine() : nullptr;
    };
    host.animationEditor = [weak]() -> std::shared_ptr<AnimationEditor> {
        const auto cell = weak.lock();
        const auto e = cell ? cell->editor() : nullptr;
        return e ? e->animationEditor() : nullptr;
    };
    list->setHost(std::move(host));
    list->collectionView()->setAccessibilityIdentifier("inspector.effects_list");
    addSubview(list);
    // Only a weak reference is kept here; the view tree owns the list, which is why the other
    // methods check effectList before using it.
    mEffectList = list;
}

void EffectsListControlCell::layoutSubviews() {
    InspectorControlCell::layoutSubviews();
    const auto list = effectList();
    if (!list) return;
    const graphics::Rect b = bounds();
    // For a cell 320 wide and 124 high the list is 302 by 120 at (9, 4). The clamps keep the size
    // from going negative while the cell is still smaller than its insets.
    list->setFrame(graphics::Rect{{b.minX() + SIDE_INSET, b.minY() + EffectsListControl::PADDING},
                                  {std::max(0.0, b.width() - 2 * SIDE_INSET),
                                   std::max(0.0, b.height() - EffectsListControl::PADDING)}});
    // The drag history is handed over again on every layout, so the list picks up an editor that
    // became available after build.
    if (const auto e = editor()) {
        const auto history = e->history();
        list->setDragAndDropHistory(history ? history->editHistory() : nullptr);
    }
}

void EffectsListControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<EffectsListControl>(any);
    // The hierarchy has to be replaced before the reload, since the reload asks for rows and those
    // are made from mHierarchy.
    rebuildHierarchy();
    if (const auto list = effectList()) list->reloadData(false);
}

void EffectsListControlCell::refresh() {
    InspectorControlCell::refresh();
    rebuildHierarchy();
    if (const auto list = effectList()) list->reloadData(false);
}

// A cell without a list does not block scrolling.
bool EffectsListControlCell::allowsScrolling() const {
    const auto list = effectList();
    return !list || !list->hasActiveDrag();
}

// Makes a new flattened hierarchy with a new state each time. Nothing is lost by dropping the old
// state, as effects have no children to collapse. Without a control the tree stays null.
void EffectsListControlCell::rebuildHierarchy() {
    std::shared_ptr<const Hierarchy> tree;
    if (mControl) tree = std::make_shared<EffectsHierarchy>(mControl->editor, mControl->layerId);
    mHierarchy = std::make_shared<FlattenedHierarchy>(std::move(tree), std::make_shared<FlattenedHierarchyState>(),
                                                      FlattenedHierarchy::Order::bottomToTop, true);
}

// The editor the control was made with, which the selection and the edits go through; the one from
// editor() serves the layer lookup in rows, the row's look and the action popover.
std::shared_ptr<Editor> EffectsListControlCell::controlEditor() const {
    return mControl ? mControl->editor.lock() : nullptr;
}

LayerRows EffectsListControlCell::rows() const {
    const auto e = editor();
    LayerRowsQuery query;
    query.layers = e ? e->layerResolver().get() : nullptr;
    const auto control = controlEditor();
    const auto animationEditor = control ? control->animationEditor() : nullptr;
    if (animationEditor) {
        query.primary = animationEditor->editState().selectedEffect;
        query.secondary = animationEditor->editState().secondarySelectedEffects;
    } else if (control) {
        // An editor without an animation editor yields an explicitly empty secondary selection,
        // while without an editor the query keeps its default.
        query.secondary = std::unordered_set<GUID>{};
    }
    query.abilities = {.lock = false, .duplicate = false, .swipe = true, .emptySelection = true};
    return makeLayerRows(mHierarchy, query);
}

void EffectsListControlCell::select(const GUID& id, bool secondary) {
    const auto e = controlEditor();
    if (!e) return;
    // The two kinds of selection need different things: a secondary one is stored through the
    // animation editor and stops without a refresh when there is none, a primary one goes through
    // the editor itself.
    if (secondary) {
        const auto animationEditor = e->animationEditor();
        if (!animationEditor) return;
        addToSecondarySelection(*animationEditor, SecondarySelectionList::effects, id);
    } else {
        selectEffect(*e, id);
    }
    e->setNeedsRefresh(RefreshFlags::changeSelection);
    e->setNeedsRefresh(RefreshFlags::changeEffect);
    e->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
}

void EffectsListControlCell::deselect(const GUID& id) {
    const auto e = controlEditor();
    if (!e) return;
    if (const auto animationEditor = e->animationEditor()) deselectEffect(*animationEditor, id);
    e->setNeedsRefresh(RefreshFlags::changeEffect);
}

void EffectsListControlCell::rename(const GUID& id, const std::string& name) {
    const auto e = controlEditor();
    const auto effect = resolve(e, id);
    if (!effect) return;
    const auto history = e->history();
    // The edit is made with or without a history; the history only adds the bracket and the step's
    // name, and both ends of the bracket depend on the same pointer so they stay paired.
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.rename_effect");
    }
    (void)edit(*e, "action.rename_effect", *effect, baseLayerProperties().name, name);
    if (history) history->endEdits();
}

// The parent is ignored because the rows have none in a flat list.
void EffectsListControlCell::remove(const GUID& id, const std::optional<GUID>&) {
    const auto e = controlEditor();
    if (const auto animationEditor = e ? e->animationEditor() : nullptr) deleteEffect(*animationEditor, id);
}

void EffectsListControlCell::move(const std::vector<LayersViewMoveItem>& items) {
    const auto e = controlEditor();
    const auto host = mControl ? resolve(e, mControl->layerId) : nullptr;
    if (!host || !host->effects) return;
    // The whole order is computed before the history is opened and written as one property value,
    // so a drop of several effects is a single edit. It is an optional because the layer's effect
    // list is one.
    const std::optional<std::vector<GUID>> order = reorderedEffects(*host->effects, items);
    const auto history = e->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.change_effect_order");
    }
    (void)edit(*e, "action.change_effect_order", *host, baseLayerProperties().effects, order);
    if (history) history->endEdits();
}

void EffectsListControlCell::presentActions(LayersView&, LayerCell& cell, const GUID& id) {
    const auto e = editor();
    const auto effect = resolve(e, id);
    // The popover needs the layer the effect applies to, so an effect without a target shows none,
    // as does a view controller that is not an EffectActionsPresenter.
    if (!effect || !effect->effectTargetId) return;
    auto* presenter = dynamic_cast<EffectActionsPresenter*>(e->viewController().get());
    if (!presenter) return;
    // The row is the name cell: Rename edits its name, which this list's rename then records.
    presenter->presentEffectActionsPopover(effect, *effect->effectTargetId,
                                           std::static_pointer_cast<ui::View>(cell.shared_from_this()), &cell);
}

// Fills one row from its effect; an id that no longer resolves leaves the cell as it was.
void EffectsListControlCell::configure(LayersView&, LayerCell& cell, const GUID& id) {
    const auto e = editor();
    const auto effect = resolve(e, id);
    if (!effect) return;
    cell.setName(effect->name);
    cell.nameField().setAutoAdjustFontSizeToFit(true);
    cell.set(false, false, true, false);
    cell.primaryThumbnail().set(LayerCell::Thumbnail::Style::typeIndicator);
    cell.setCornerRadius(8);
    cell.primaryThumbnail().set(EffectsLibrary::icon(effect->type()));
    // The switch's callbacks outlive this call, so they hold the editor weakly and the id by
    // value, and look the effect up when used. The state shown is thus the current visibility, not
    // the one at the time the row was filled.
    const std::weak_ptr<Editor> weakEditor = e;
    cell.setQuickAction(LayerCell::QuickActionToggle{
        Icon::layer_controls_visibility_on.image(), Icon::layer_controls_visibility_off.image(),
        [weakEditor, id](bool visible) {
            const auto editor = weakEditor.lock();
            if (const auto animationEditor = editor ? editor->animationEditor() : nullptr)
                changeLayerVisibility(*animationEditor, ChangeLayerVisibilityAction{id, visible});
        },
        [weakEditor, id] {
            const auto l = resolve(weakEditor.lock(), id);
            return l && l->visible;
        }});
    cell.updateQuickActionVisibility();
    // Both cases set the icons, so a cell filled again for an unlocked effect loses the lock it
    // may have shown before.
    if (effect->locked)
        cell.setQuickLookIcons(std::vector<LayerCell::QuickLookIcon>{{Icon::layer_controls_lock_closed.image(), true}});
    else
        cell.setQuickLookIcons(std::nullopt);
}

}  // namespace pemlark
