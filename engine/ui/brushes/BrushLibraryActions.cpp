/*
 * Builds the library's menus and carries out their entries. A menu is composed from the selection
 * at the time it is made, but each entry looks up the engine, editor and tool state again when
 * chosen. Entries that change the selection follow one path: edit a copy of the tool state, store
 * it with setToolState, then reload the screen. Deleting and resetting finish in callbacks, which
 * lock the screen afresh because it may have closed meanwhile.
 */
#include "engine/ui/brushes/BrushLibraryActions.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/brush/BrushToolForScreens.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushCell.hpp"
#include "engine/ui/brushes/BrushCollectionCell.hpp"
#include "engine/ui/brushes/BrushLibraryItems.hpp"
#include "engine/ui/brushes/BrushLibraryViewController.hpp"
#include "engine/ui/brushes/BrushSharing.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <functional>
#include <string>
#include <utility>

namespace pemlark::brushes {
namespace {

// Handed to the brush manager as the collection's name as it stands, without passing through
// localized().
constexpr std::string_view NEW_COLLECTION_NAME = "Unnamed";

using Handler = std::function<void(BrushLibraryViewController&)>;

// The title and image are resolved now, while the handler runs on selection. It gets the screen by
// reference, kept alive by the locked pointer for the length of the call.
ActionsPopover::Action action(BrushLibraryViewController& screen, std::string_view key, const Icon& icon, Handler handler) {
    const std::weak_ptr<BrushLibraryViewController> weak =
        std::static_pointer_cast<BrushLibraryViewController>(screen.shared_from_this());
    return {localized(key), icon.image(), [weak, handler = std::move(handler)] {
                if (const auto s = weak.lock()) handler(*s);
            }};
}

// With no actions no group is added, so the result is a valid menu without entries, not a null
// pointer.
std::shared_ptr<ActionsPopover> menuWith(std::vector<ActionsPopover::Action> actions, std::string id) {
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = MENU_ACTION_HEIGHT;
    menu->options.width = MENU_WIDTH;
    menu->options.tintColor = theme::colors().foreground.withAlphaComponent(MENU_TINT_ALPHA);
    menu->options.accessibilityId = std::move(id);
    menu->addGroupIfNotEmpty(std::move(actions));
    return menu;
}

// The engine, editor, tool state and resources an action needs; none once any is gone.
struct Context {
    std::shared_ptr<ScreensEngine> engine;
    std::shared_ptr<Editor> editor;
    // A copy: changes to it have no effect on the tool until they are passed to setToolState.
    BrushToolState state;
};

// Takes strong references to the engine and editor, so neither can vanish halfway through an
// action. Keep a Context local to the call; closures that outlive it should capture weak pointers
// or ids instead.
std::optional<Context> contextOf(BrushLibraryViewController& screen) {
    auto engine = screen.engine.lock();
    auto editor = screen.editor.lock();
    std::optional<BrushToolState> state = screen.toolState();
    if (!engine || !editor || !state) return std::nullopt;
    return Context{std::move(engine), std::move(editor), std::move(*state)};
}

// An item without a name counts as unavailable. This catches a selection whose id is still in the
// tool state although the library can no longer supply the collection.
bool collectionAvailable(const Context& c, const GUID& id) {
    return collectionItem(*c.engine->resourceManager(), id).name.has_value();
}

bool brushAvailable(const Context& c, const GUID& id) {
    return brushItem(*c.engine->resourceManager(), id).name.has_value();
}

}  // namespace

// Needs no context, so these three entries appear whatever is selected. Creating a brush or
// collection checks its own context when chosen.
std::shared_ptr<ActionsPopover> makeAddMenu(BrushLibraryViewController& screen) {
    return menuWith({action(screen, "brush.new_brush", Icon::tools_brush, createBrush),
                     action(screen, "brush.new_collection", Icon::layers_group, createCollection),
                     action(screen, "import", Icon::actions_import,
                            [](BrushLibraryViewController& s) { s.presentImportPicker(); })},
                    "brush_library/add_menu");
}

std::shared_ptr<ActionsPopover> makeCollectionMenu(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    // An unavailable selection gives an empty menu under the same accessibility id, so the caller
    // needs no null check.
    if (!c || !collectionAvailable(*c, c->state.selectedBrushCollection.id())) return menuWith({}, "brush_library/collection_menu");
    std::vector<ActionsPopover::Action> actions{
        action(screen, "editor.rename", Icon::actions_rename, beginRenamingSelectedCollection),
        action(screen, "share", Icon::actions_export, shareSelectedCollection),
        action(screen, "editor.duplicate", Icon::actions_duplicate, duplicateSelectedCollection)};
    // Deletion is offered only where the brush manager permits it, giving four entries, otherwise
    // three.
    if (BrushManager::canDeleteCollection(c->state.selectedBrushCollection.id()))
        actions.push_back(action(screen, "editor.delete", Icon::layer_controls_delete, deleteSelectedCollection));
    return menuWith(std::move(actions), "brush_library/collection_menu");
}

std::shared_ptr<ActionsPopover> makeBrushMenu(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    if (!c || !brushAvailable(*c, c->state.selectedBrush.id())) return menuWith({}, "brush_library/brush_menu");
    std::vector<ActionsPopover::Action> actions{
        action(screen, "editor.edit", Icon::actions_settings, [](BrushLibraryViewController& s) { s.openBrushEditor(); }),
        action(screen, "editor.rename", Icon::actions_rename, beginRenamingSelectedBrush),
        action(screen, "share", Icon::actions_export, shareSelectedBrush),
        action(screen, "editor.duplicate", Icon::actions_duplicate, duplicateSelectedBrush),
        action(screen, "editor.reset", Icon::features_undo, confirmResetSelectedBrush)};
    // As for collections, deletion depends on the brush manager: six entries with it, five
    // without.
    if (BrushManager::canDeleteBrush(c->state.selectedBrush.id()))
        actions.push_back(action(screen, "editor.delete", Icon::layer_controls_delete, deleteSelectedBrush));
    return menuWith(std::move(actions), "brush_library/brush_menu");
}

void presentMenu(BrushLibraryViewController& screen, const std::shared_ptr<ActionsPopover>& menu,
                 const std::shared_ptr<ui::View>& cell) {
    (void)present(screen, menu, cell, std::nullopt, {PopoverArrowDirection::left}, true);
}

void createBrush(BrushLibraryViewController& screen) {
    std::optional<Context> c = contextOf(screen);
    if (!c) return;
    const std::optional<BrushSettingsHandle> brush = c->engine->brushManager()->addBrush(
        *c->engine->resourceManager(), c->state.selectedBrushCollection, std::nullopt, std::nullopt, 0, true);
    // On failure nothing has been written yet, so the former brush stays selected and no reload is
    // made.
    if (!brush) return;
    c->state.selectedBrush = *brush;
    // Stored before the reload, so anything the reload reads from the tool already names the new
    // brush.
    screen.setToolState(c->state);
    screen.reload(true);
}

void createCollection(BrushLibraryViewController& screen) {
    std::optional<Context> c = contextOf(screen);
    if (!c) return;
    // The returned handle goes straight into the state copy; unlike brush creation, there is no
    // empty result to handle here.
    c->state.selectedBrushCollection = c->engine->brushManager()->addBrushCollection(
        GUID(), std::string(NEW_COLLECTION_NAME), *c->engine->resourceManager());
    screen.setToolState(c->state);
    screen.reload(true);
    // Must come last. Renaming reads the selected id back from the tool and looks for that
    // collection's cell in the pane, so both the stored state and the reload have to be in place.
    // If no cell is found, the collection simply keeps its initial name.
    beginRenamingSelectedCollection(screen);
}

void beginRenamingSelectedCollection(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    const auto pane = screen.collectionSelectionView();
    if (!c || !pane) return;
    const GUID id = c->state.selectedBrushCollection.id();
    // The cast gives null both when the pane has no cell for this id and when the cell is of
    // another type; either way renaming does not start.
    const auto cell = std::dynamic_pointer_cast<BrushCollectionCell>(pane->cell(id));
    if (!cell || !collectionAvailable(*c, id)) return;
    const std::weak_ptr<ScreensEngine> weakEngine = c->engine;
    // Captures the id by value, so selecting another collection while typing does not redirect the
    // rename. Assigning replaces any earlier handler, so the cell cannot go on renaming an item it
    // was set up for before. The engine is held weakly because the cell may keep this closure for
    // long.
    cell->onNameEdited = [weakEngine, id](const std::string& name) {
        if (const auto engine = weakEngine.lock()) (void)engine->brushManager()->renameCollection(id, name, *engine->resourceManager());
    };
    // The label is made interactive first and then asked for focus; the edit handler is already in
    // place by the time typing can start.
    cell->label()->setUserInteractionEnabled(true);
    (void)cell->label()->becomeFirstResponder();
}

void beginRenamingSelectedBrush(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    const auto pane = screen.brushSelectionView();
    if (!c || !pane) return;
    const GUID id = c->state.selectedBrush.id();
    // The brush counterpart of the collection rename: the cell must exist in the pane and have the
    // expected type, and the brush must still have a name.
    const auto cell = std::dynamic_pointer_cast<BrushCell>(pane->cell(id));
    if (!cell || !brushAvailable(*c, id)) return;
    const std::weak_ptr<ScreensEngine> weakEngine = c->engine;
    // Bound to the brush selected when editing began, not to whatever is selected when the name is
    // committed.
    cell->onNameEdited = [weakEngine, id](const std::string& name) {
        if (const auto engine = weakEngine.lock()) (void)engine->brushManager()->renameBrush(id, name, *engine->resourceManager());
    };
    cell->label()->setUserInteractionEnabled(true);
    (void)cell->label()->becomeFirstResponder();
}

void duplicateSelectedCollection(BrushLibraryViewController& screen) {
    std::optional<Context> c = contextOf(screen);
    if (!c) return;
    const std::optional<GUID> copy = c->engine->brushManager()->duplicateBrushCollection(
        c->state.selectedBrushCollection.id(), *c->engine->resourceManager());
    // Without a copy the original stays selected and the screen is left as it is.
    if (!copy) return;
    // The manager returns a bare id, which is wrapped in a handle before it can serve as the
    // selection.
    c->state.selectedBrushCollection = BrushCollectionHandle(*copy);
    screen.setToolState(c->state);
    screen.reload(true);
}

void duplicateSelectedBrush(BrushLibraryViewController& screen) {
    std::optional<Context> c = contextOf(screen);
    const auto pane = screen.brushSelectionView();
    if (!c || !pane) return;
    // The cell is needed for its position, not its looks: the manager wants an index for the copy.
    // Duplicating a collection takes no index and so works without a cell.
    const auto cell = pane->cell(c->state.selectedBrush.id());
    if (!cell) return;
    // With the selected brush at item 3, the manager is given 3, so the copy takes item 3 and the
    // original moves to 4.
    const std::optional<GUID> copy = c->engine->brushManager()->duplicateBrush(
        c->state.selectedBrush.id(), c->state.selectedBrushCollection, cell->indexPath.item, *c->engine->resourceManager());
    if (!copy) return;
    c->state.selectedBrush = BrushSettingsHandle(*copy);
    screen.setToolState(c->state);
    // The tool now holds a different brush, so it is refreshed after the new state is stored and
    // not before.
    if (const auto tool = screen.brushTool()) tool->refreshIfOnCanvas(RefreshFlags::changeToolState);
    screen.reload(true);
}

void deleteSelectedCollection(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    if (!c || !collectionAvailable(*c, c->state.selectedBrushCollection.id())) return;
    const std::weak_ptr<BrushLibraryViewController> weak =
        std::static_pointer_cast<BrushLibraryViewController>(screen.shared_from_this());
    // The manager gets the screen as well as a completion. The selection is left alone until that
    // completion runs, so if it never does, the selection stays unchanged.
    c->engine->brushManager()->deleteBrushCollection(
        c->state.selectedBrushCollection.id(), screen, c->engine->resourceManager(), [weak] {
            const auto s = weak.lock();
            if (!s) return;
            const std::vector<BrushCollectionHandle> collections = s->collections();
            // Read again here instead of reusing the outer context, whose state dates from before
            // the deletion and could overwrite later changes.
            std::optional<BrushToolState> state = s->toolState();
            // The first remaining collection becomes the selection: if A and C are left after B is
            // deleted, A is chosen. With none left, the stored state is not touched.
            if (state && !collections.empty()) {
                state->selectedBrushCollection = collections.front();
                s->setToolState(*state);
            }
            // Runs after the collection is stored. In the reverse order, writing this older copy
            // of the state would undo the brush picked here.
            if (const auto tool = s->brushTool()) tool->selectExistingBrush();
            s->reload(true);
        });
}

void deleteSelectedBrush(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    if (!c || !brushAvailable(*c, c->state.selectedBrush.id())) return;
    const std::weak_ptr<BrushLibraryViewController> weak =
        std::static_pointer_cast<BrushLibraryViewController>(screen.shared_from_this());
    // The collection handle goes along with the brush id, so the manager knows which collection
    // the brush is removed from.
    c->engine->brushManager()->deleteBrush(c->state.selectedBrush.id(), c->state.selectedBrushCollection, screen,
                                           c->engine->resourceManager(), [weak] {
                                               const auto s = weak.lock();
                                               if (!s) return;
                                               // The selected collection stays as it is; only a new
                                               // brush has to be chosen, and that is left to the
                                               // tool, before the reload.
                                               if (const auto tool = s->brushTool()) tool->selectExistingBrush();
                                               s->reload(true);
                                           });
}

void confirmResetSelectedBrush(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    if (!c) return;
    // Only the id is kept for the alert's button. The alert may stay open a while, so the engine
    // and editor are looked up again on confirmation.
    const GUID brush = c->state.selectedBrush.id();
    const std::weak_ptr<BrushLibraryViewController> weak =
        std::static_pointer_cast<BrushLibraryViewController>(screen.shared_from_this());
    auto alert = ui::AlertController::make(localized("alert.brush.reset.title"),
                                           localized("alert.brush.reset.message"), ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.brush.reset.confirm"), ui::AlertActionStyle::destructive,
                      [weak, brush](const ui::AlertAction&) {
                          const auto s = weak.lock();
                          // A missing screen makes both of these null, so the single test below
                          // also covers the screen and s can be used after it.
                          const auto engine = s ? s->engine.lock() : nullptr;
                          const auto editor = s ? s->editor.lock() : nullptr;
                          if (!engine || !editor) return;
                          // The brush keeps its id through the reset, so the selection needs no
                          // rewriting. The editor is still told that the tool state changed,
                          // because the selected brush's settings may now differ.
                          engine->brushManager()->resetBrush(brush, *engine->resourceManager());
                          editor->setNeedsRefresh(RefreshFlags::changeToolState);
                          s->reload(false);
                      }});
    // The empty handler means that cancelling leaves the brush and the selection untouched.
    alert->addAction({localized("alert.cancel"), ui::AlertActionStyle::cancel, {}});
    Alert::presentOrNotify(alert, screen, true);
}

void shareSelectedCollection(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    if (!c) return;
    // The engine is passed as a shared pointer, so sharing can hold on to it after this call ends.
    // The context guarantees an editor to take the presenting controller from.
    shareBrushCollection(c->engine, c->state.selectedBrushCollection.id(), c->editor->viewController());
}

void shareSelectedBrush(BrushLibraryViewController& screen) {
    const std::optional<Context> c = contextOf(screen);
    if (!c) return;
    // Follows the same path as sharing a collection, with the selected brush's id; without a
    // context nothing is presented.
    shareBrush(c->engine, c->state.selectedBrush.id(), c->editor->viewController());
}

}  // namespace pemlark::brushes
