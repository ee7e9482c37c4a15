/*
 * Shows a project's scenes as a list in a panel where they can be opened, added, renamed,
 * duplicated, deleted and reordered. The project's own scene list is the source of the rows, which
 * carry scene ids, so duplicating, deleting and dropping change the project first and then call
 * reloadScenes to redraw rows, selection and panel height. Swiping a row and secondary-clicking it
 * lead to the same actions. A rename travels through the row: the controller hands it a callback,
 * the row edits its own field, and the end of editing brings the text back to commitRename.
 * Opening or adding a scene goes to the editor's delegate and closes the panel.
 */
#include "engine/ui/library/ScenesViewController.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationPlaybackEngine.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <any>
#include <cctype>
#include <utility>

namespace pemlark {
namespace {

// A scene row's name field; the add button in the list's corner.
constexpr double SCENE_NAME_INSET = 20;
constexpr double SCENE_NAME_HEIGHT = 22;
constexpr double SCENES_ADD_INSET = 6;

// Null while the editor has no engine or no project, so callers test the result before they touch
// the clip.
std::shared_ptr<AnimationClip> loadScene(AnimationEditor& editor, const GUID& scene) {
    if (!editor.engine() || !editor.project()) return nullptr;
    return editor.engine()->animationClips()->get(AnimationClipHandle{scene}, editor.project()->id(), nullptr);
}

// Position of a scene in the project's order, or none when the id is not in that list. Callers
// here use it as a membership test: the clip being edited need not be one of the scenes.
std::optional<size_t> sceneIndex(const Project& project, const GUID& scene) {
    const std::vector<AnimationClipHandle>& scenes = project.scenes();
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].id == scene) return i;
    return std::nullopt;
}

// An empty string counts as blank too, because all_of holds for an empty range. The parameter is
// unsigned char because isspace is undefined for negative values, which the bytes of non-ASCII
// UTF-8 text would be where char is signed.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

// --- SceneCell ------------------------------------------------------------------------------------

SceneCell::SceneCell(graphics::Rect frame) : CollectionViewProCell(frame) {}

// Builds the row's content. It calls shared_from_this, so the cell must already be owned by a
// shared_ptr, which rules out doing this work in the constructor.
void SceneCell::setUp() {
    CollectionViewProCell::setUp();
    layer().setCornerRadius(8);
    auto field = TextField::make();
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    field->setFont(theme::fontPrimary());
    field->setTextAlignment(ui::TextAlignment::left);
    field->setTextColor(theme::colors().foreground_90);
    // The name is a text field that takes no input until startRename, so that ordinary clicks on
    // the text are meant for the row.
    field->setUserInteractionEnabled(false);
    // Weak, because the cell holds the field and the recogniser whose handlers capture it; a
    // strong pointer would form a cycle and keep the cell alive.
    const std::weak_ptr<SceneCell> weak = std::static_pointer_cast<SceneCell>(shared_from_this());
    field->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->onInputChanged();
    });
    addSubview(field);
    ui::LayoutConstraint::activate({field->leftAnchor().constraint(leftAnchor(), SCENE_NAME_INSET),
                                    field->rightAnchor().constraint(rightAnchor(), -SCENE_NAME_INSET),
                                    field->centerYAnchor().constraint(centerYAnchor()),
                                    field->heightAnchor().constraintEqualToConstant(SCENE_NAME_HEIGHT)});
    mLabel = field;
    auto secondary = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& r) {
        if (const auto self = weak.lock(); self && r.state() == ui::GestureRecognizer::State::ended && self->onSecondaryClick)
            self->onSecondaryClick(*self);
    });
    // Limits the recogniser to the secondary button, so a primary click stays a tap on the row,
    // which opens the scene.
    secondary->setButtonMaskRequired(ui::EVENT_BUTTON_MASK_SECONDARY);
    addGestureRecognizer(secondary);
    // Gives the row its unselected colours. It has to follow the assignment of mLabel, since
    // setSelected reaches the text through label().
    setSelected(false, false);
}

// Begins editing the name in place. The field accepts input from here until onInputChanged
// switches it off again, and onName receives the text once editing ends.
void SceneCell::startRename(std::function<void(const std::string&)> onName) {
    const auto field = label();
    if (!field) return;
    onNameChanged = std::move(onName);
    field->setUserInteractionEnabled(true);
    field->becomeFirstResponder();
}

// Runs when editing ends, not at each keystroke. The text is copied before the callback is called,
// since commitRename may write the old name back into the field.
void SceneCell::onInputChanged() {
    const auto field = label();
    if (!field) return;
    const std::string text = field->text();
    if (onNameChanged) onNameChanged(text);
    field->setUserInteractionEnabled(false);
}

// Sets both background and text colour on each call, so a row that loses its selection, or is
// reused, keeps nothing of the selected look.
void SceneCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    setBackgroundColor(selected ? theme::colors().accent_2 : ui::Color::clear());
    if (const auto field = label())
        field->setTextColor(selected ? theme::colors().selectedForeground_90 : theme::colors().foreground_70);
}

// --- ScenesViewController ---------------------------------------------------------------------------

std::shared_ptr<ScenesViewController> ScenesViewController::self() {
    // The cast is valid because the object is itself a ScenesViewController. The controller has to
    // be owned by a shared_ptr before this is called.
    return std::static_pointer_cast<ScenesViewController>(shared_from_this());
}

// Builds the panel, connects the list to this controller and fills it. The editor must be set
// before the view loads: the edit history and the refresh observer are taken from it only here,
// and nothing attaches them later.
void ScenesViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("scenes");
    root->setBackgroundColor(theme::colors().background_2);
    root->layer().setCornerRadius(8);

    auto title = std::make_shared<ui::Label>(graphics::Rect{{20, 20}, {100, 21}});
    title->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    title->setTextAlignment(ui::TextAlignment::left);
    title->setTextColor(theme::colors().foreground);
    title->setText(localized("scenes"));
    root->addSubview(title);

    auto add = Button::make(ui::ButtonType::system);
    add->setAccessibilityIdentifier("scenes/add");
    add->setTranslatesAutoresizingMaskIntoConstraints(false);
    add->setImage(Icon::general_add.image());
    add->setTintColor(theme::colors().foreground_80);
    root->addSubview(add);

    auto layout = std::make_unique<CollectionFlowLayout>();
    layout->contentWidth = WIDTH;
    layout->itemSize = graphics::Size{WIDTH, ROW_HEIGHT};
    auto grid = CollectionViewPro::make({}, std::move(layout), std::make_unique<CollectionFadeAnimation>());
    grid->setAccessibilityIdentifier("scenes/list");
    grid->setTranslatesAutoresizingMaskIntoConstraints(false);
    grid->setBounceHorizontal(false);
    root->addSubview(grid);
    ui::LayoutConstraint::activate({add->topAnchor().constraint(root->topAnchor(), SCENES_ADD_INSET),
                                    add->rightAnchor().constraint(root->rightAnchor(), -SCENES_ADD_INSET),
                                    add->widthAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
                                    add->heightAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
                                    grid->leftAnchor().constraint(root->leftAnchor()),
                                    grid->rightAnchor().constraint(root->rightAnchor()),
                                    grid->bottomAnchor().constraint(root->bottomAnchor()),
                                    grid->topAnchor().constraint(root->topAnchor(), LIST_TOP)});

    // The controller plays four roles for the list. Each pointer is cast to its own interface,
    // while the closures below capture only a weak pointer, so that a button or observer owned by
    // the controller does not keep it alive.
    const std::shared_ptr<ScenesViewController> me = self();
    grid->dataSource = std::static_pointer_cast<CollectionViewProDataSource>(me);
    grid->delegate = std::static_pointer_cast<CollectionViewProDelegate>(me);
    grid->dragDelegate = std::static_pointer_cast<CollectionViewProDragDelegate>(me);
    grid->dropDelegate = std::static_pointer_cast<CollectionViewProDropDelegate>(me);
    if (const auto e = editor.lock())
        if (const auto history = e->history()) grid->dragAndDropOptions().history = history->editHistory();
    // The name must match the one used in collectionViewProCellForItemAt, and the type the one it
    // casts to without a check. Registration comes before the first reload, which may already ask
    // for cells.
    grid->registerCell<SceneCell>("cell");
    const std::weak_ptr<ScenesViewController> weak = me;
    add->onPress = [weak] {
        if (const auto s = weak.lock()) s->addScene();
    };
    // Stored before reloadScenes runs at the end of this method: without it collectionView() has
    // nothing to return and the first fill would be skipped.
    mCollectionView = grid;
    mAddButton = add;
    // An undo or redo can bring back or take away a scene the list shows.
    if (const auto e = editor.lock())
        if (const std::shared_ptr<Editor>& host = e->editor())
            mObservations.add(host->notifications().on<RefreshFlags>(
                std::string(EditorNotifications::DID_REFRESH), [weak](RefreshFlags flags) {
                    // Refreshes that do not carry the undo or redo flag are ignored here;
                    // duplicating, deleting and dropping reload the list themselves.
                    if (const auto s = weak.lock(); s && flags.contains(RefreshFlags::undoOrRedo)) s->reloadScenes();
                }));
    reloadScenes();
}

// Brings the list in line with the project: rows first, then the selection of the current clip,
// then the scroll offset and the panel's height. Without a view it does nothing; without a project
// it reloads to zero rows and leaves the panel's size as it was.
void ScenesViewController::reloadScenes() {
    const auto grid = collectionView();
    if (!grid) return;
    grid->reloadData(true);
    const auto e = editor.lock();
    if (!e || !e->project()) return;
    const double count = double(e->project()->scenes().size());
    // The panel grows by one row per scene under the header space of LIST_TOP, up to MAX_HEIGHT;
    // beyond that the list scrolls.
    const double height = std::min(ROW_HEIGHT * count + LIST_TOP, MAX_HEIGHT);
    if (const auto& current = e->currentClip(); current && sceneIndex(*e->project(), current->id())) {
        grid->selectCell(current->id(), false);
        // Into view within the height the list is about to take, not the one it has now (none
        // before its first layout, one row less after a scene came back): an offset taken from
        // those would keep the top rows out of sight once the list has grown.
        const std::optional<graphics::Rect> frame = grid->cellAttributesFrame(current->id());
        if (const auto scroll = grid->scrollView(); frame && scroll) {
            // Height left for rows once the header is taken off. For example, with 200 shown, an
            // offset of 0 and a row from 220 to 264, the bottom edge is past 200, so y becomes 264
            // - 200 = 64 and the row ends exactly at the lower edge.
            const double shown = height - LIST_TOP;
            const graphics::Point offset = scroll->contentOffset();
            double y = offset.y;
            if (frame->maxY() > y + shown) y = frame->maxY() - shown;
            // Checked after the bottom edge, so for a row taller than the shown height the top
            // edge wins.
            if (frame->minY() < y) y = frame->minY();
            // Keeps the offset from falling below the scroll view's own minimum, which would leave
            // a gap above the first row.
            y = std::max(y, scroll->minimumContentOffset().y);
            if (y != offset.y) scroll->setContentOffset({offset.x, y}, true);
        }
    }
    setPreferredContentSize({WIDTH, height});
}

// Zero rows when the editor or its project is gone. The section is ignored, as the list has a
// single run of scenes.
int64_t ScenesViewController::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) {
    const auto e = editor.lock();
    return e && e->project() ? int64_t(e->project()->scenes().size()) : 0;
}

// The scene's id becomes the cell's id, which selection, opening, dragging and renaming all rely
// on.
GUID ScenesViewController::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    const auto e = editor.lock();
    if (e && e->project() && indexPath.item >= 0 && size_t(indexPath.item) < e->project()->scenes().size())
        return e->project()->scenes()[size_t(indexPath.item)].id;
    // For a row outside the list a fresh id is returned, so that it cannot match an existing
    // scene.
    return GUID(newUUIDString());
}

std::shared_ptr<CollectionViewProCell> ScenesViewController::collectionViewProCellForItemAt(CollectionViewPro& grid,
                                                                                           PMIndexPath indexPath) {
    auto cell = std::static_pointer_cast<SceneCell>(grid.dequeueReusableCell("cell", indexPath));
    const auto e = editor.lock();
    if (e && e->project() && indexPath.item >= 0 && size_t(indexPath.item) < e->project()->scenes().size())
        if (const auto clip = loadScene(*e, e->project()->scenes()[size_t(indexPath.item)].id))
            if (const auto field = cell->label()) field->setText(clip->name());
    const std::weak_ptr<ScenesViewController> weak = self();
    // Set each time a cell is handed out, replacing whatever a reused cell held. The handler gets
    // the cell itself, so the row is read at the moment of the click and not fixed here.
    cell->onSecondaryClick = [weak](SceneCell& c) {
        if (const auto s = weak.lock()) s->showSceneMenu(c);
    };
    return cell;
}

// The cell's id is the scene's id, so no lookup by row is needed. The panel closes even if the
// editor is gone.
void ScenesViewController::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) {
    if (const auto e = editor.lock())
        if (const auto d = e->delegate()) d->edit(AnimationClipHandle{cell.id}, false, 1, Transform(), std::nullopt);
    dismiss(true);
}

void ScenesViewController::addScene() {
    const auto e = editor.lock();
    if (!e) return;
    const std::shared_ptr<AddAnimationClipAction> action =
        addClip(*e, std::make_shared<AddAnimationClipAction>(std::nullopt, std::nullopt));
    // The action carries the new clip's handle back. If no clip was made, the panel stays open and
    // the editor keeps its current clip.
    if (!action || !action->newClipHandle) return;
    if (const auto d = e->delegate()) d->edit(*action->newClipHandle, false, std::nullopt, Transform(), std::nullopt);
    dismiss(true);
}

// --- Swipe actions ----------------------------------------------------------------------------------

std::shared_ptr<SwipeActionsConfiguration> ScenesViewController::collectionViewProSwipeActionsFor(
    CollectionViewPro&, SwipeDirection direction, PMIndexPath indexPath) {
    // Swiping right offers nothing, and neither does a row outside the list. makeSceneMenu depends
    // on this null to know that there is no menu to show.
    const auto e = editor.lock();
    if (direction == SwipeDirection::right || !e || !e->project() || indexPath.item < 0 ||
        size_t(indexPath.item) >= e->project()->scenes().size())
        return nullptr;
    // The handlers keep the scene's id, not its row: rows can shift between opening the actions
    // and choosing one, and the id still names the same scene.
    const GUID scene = e->project()->scenes()[size_t(indexPath.item)].id;
    const std::weak_ptr<ScenesViewController> weak = self();
    const auto action = [](const char* key, ui::Color background, SwipeAction::Handler handler) {
        auto a = std::make_shared<SwipeAction>(localized(key), std::move(handler));
        a->font = theme::fontPrimarySemibold();
        a->backgroundColor = background;
        return a;
    };
    auto configuration = std::make_shared<SwipeActionsConfiguration>(std::vector<std::shared_ptr<SwipeAction>>{
        action("editor.rename", theme::colors().foreground.withAlphaComponent(0.3),
               [weak, scene](SwipeAction&, std::function<void()> completion) {
                   if (const auto s = weak.lock()) s->renameScene(scene);
                   // The completion may be empty, as it is when the action is run from the row
                   // menu, hence the test in each handler.
                   if (completion) completion();
               }),
        action("editor.duplicate", theme::colors().accent_2,
               [weak, scene](SwipeAction&, std::function<void()> completion) {
                   if (const auto s = weak.lock()) s->duplicateScene(scene);
                   if (completion) completion();
               }),
        action("editor.delete", theme::colors().destructive,
               [weak, scene](SwipeAction&, std::function<void()> completion) {
                   // Called before the deletion, unlike in the two actions above, so the swipe is
                   // finished while its row still exists; deleteScene then reloads the list or
                   // closes the panel.
                   if (completion) completion();
                   if (const auto s = weak.lock()) s->deleteScene(scene);
               }),
    });
    configuration->cornerRadius = 4;
    configuration->immediateMode = false;
    return configuration;
}

// Builds the row menu from the swipe actions, so an action added there appears here as well. It
// asks for the left direction because that is the one that has actions.
std::shared_ptr<ActionsPopover> ScenesViewController::makeSceneMenu(PMIndexPath indexPath) {
    const auto grid = collectionView();
    const auto configuration = grid ? collectionViewProSwipeActionsFor(*grid, SwipeDirection::left, indexPath) : nullptr;
    if (!configuration) return nullptr;
    std::vector<ActionsPopover::Action> actions;
    // Each menu entry holds its swipe action by shared pointer, which keeps the handler alive
    // after the configuration goes out of scope.
    for (const std::shared_ptr<SwipeAction>& swipe : configuration->actions)
        actions.push_back({swipe->title.value_or(""), swipe->image, [swipe] {
                               if (swipe->handler) swipe->handler(*swipe, {});
                           }});
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.accessibilityId = "scenes/row_menu";
    menu->addGroupIfNotEmpty(std::move(actions));
    return menu;
}

// Presents the menu from the clicked row, above or below it. It is remembered in mSceneMenu only
// if it was really presented.
void ScenesViewController::showSceneMenu(SceneCell& cell) {
    const auto menu = makeSceneMenu(cell.indexPath);
    if (!menu) return;
    const std::shared_ptr<ui::View> source = cell.shared_from_this();
    if (pemlark::present(*this, menu, source, source->bounds(), {PopoverArrowDirection::up, PopoverArrowDirection::down}, true))
        mSceneMenu = menu;
}

// Starts editing in the scene's row. If the list has no cell for the scene, nothing happens.
void ScenesViewController::renameScene(const GUID& scene) {
    const auto grid = collectionView();
    if (!grid || !editor.lock()) return;
    const auto cell = std::dynamic_pointer_cast<SceneCell>(grid->cell(scene));
    if (!cell) return;
    const std::weak_ptr<ScenesViewController> weak = self();
    const std::weak_ptr<SceneCell> weakCell = cell;
    // The closure is stored inside the cell, so it holds the cell weakly to avoid a cycle. It also
    // keeps the scene's id, so the name goes to the scene the rename began with, whatever the cell
    // shows by then.
    cell->startRename([weak, weakCell, scene](const std::string& text) {
        const auto s = weak.lock();
        const auto c = weakCell.lock();
        if (s && c) s->commitRename(scene, *c, text);
    });
}

// Receives the text when editing ends. A scene that can no longer be loaded is left alone. The
// list is not reloaded, because the field already shows the accepted or restored name.
void ScenesViewController::commitRename(const GUID& scene, SceneCell& cell, const std::string& text) {
    const auto e = editor.lock();
    if (!e) return;
    const std::shared_ptr<AnimationClip> clip = loadScene(*e, scene);
    if (!clip) return;
    // A blank name is refused and the old one shown again; any other is kept as typed.
    if (!isBlank(text)) clip->setName(text);
    else if (const auto field = cell.label()) field->setText(clip->name());
    // The callback serves one rename: later ends of editing find none and change nothing until
    // startRename sets a new one.
    cell.onNameChanged = nullptr;
    if (const std::shared_ptr<Editor>& host = e->editor()) {
        host->setNeedsRefresh(RefreshFlags::changeUILayout);
        host->setNeedsRefresh(RefreshFlags::changeTimelineLayout);
    }
}

// The list is reloaded whether or not a copy was made, so it shows what the project now holds. The
// panel stays open.
void ScenesViewController::duplicateScene(const GUID& scene) {
    if (const auto e = editor.lock()) {
        auto action = std::make_shared<DuplicateAnimationClipAction>(AnimationClipHandle{scene}, false);
        (void)duplicateAnimationClip(*e, action);
    }
    reloadScenes();
}

void ScenesViewController::deleteScene(const GUID& scene) {
    const auto e = editor.lock();
    if (!e) return;
    // Worked out before the deletion, which may change the editor's current clip; asked
    // afterwards, the comparison could miss that the scene on show was the one deleted.
    const bool shown = e->currentClip() && e->currentClip()->id() == scene;
    (void)deleteClip(*e, std::make_shared<DeleteAnimationClipAction>(AnimationClipHandle{scene}));
    // Deleting the scene being edited closes the panel; deleting another keeps it open with the
    // row gone.
    if (shown) dismiss(true);
    else reloadScenes();
}

// --- Reorder ----------------------------------------------------------------------------------------

std::shared_ptr<DragData> ScenesViewController::collectionViewProDragDataFor(CollectionViewPro&,
                                                                           CollectionViewProCell& cell, graphics::Point) {
    // The payload is the scene's id. collectionViewProPerformDropWith reads it back as exactly a
    // GUID, so the two types must change together.
    return std::make_shared<DragData>(std::any(cell.id));
}

void ScenesViewController::collectionViewProWillBeginDragWith(CollectionViewPro&, CollectionDragSession&) {
    // Set for the length of a drag. Both ways out, the cancel below and the end of the drop, must
    // clear it, or the panel would stay modal.
    isModalInPresentation = true;
}

void ScenesViewController::collectionViewProDidCancelDragWith(CollectionViewPro&, CollectionDragSession*) {
    isModalInPresentation = false;
}

std::shared_ptr<CollectionViewDropProposal> ScenesViewController::collectionViewProDropProposalFor(
    CollectionViewPro&, CollectionViewProCell&, CollectionDragSession&) {
    // Every row gives the same answer: a scene is dropped between rows along the vertical axis,
    // not into another scene.
    return std::make_shared<CollectionViewInsertAtProposal>(CollectionViewInsertAtProposal::Axis::vertical);
}

// Selects the current clip again after a drag, provided it is one of the project's scenes; the
// order and the scroll position are not touched here.
void ScenesViewController::collectionViewProDidFinishDragSession(CollectionViewPro& grid) {
    const auto e = editor.lock();
    if (!e || !e->project()) return;
    if (const auto& current = e->currentClip(); current && sceneIndex(*e->project(), current->id()))
        grid.selectCell(current->id(), false);
}

// Moves the dragged scene in a copy of the project's order and writes the whole order back in one
// call. A drag without a scene id changes nothing in the project, but the steps after it still run
// to end the drop.
void ScenesViewController::collectionViewProPerformDropWith(CollectionViewPro& grid,
                                                           CollectionViewProDropCoordinator& coordinator) {
    const std::vector<std::shared_ptr<CollectionDragItem>>& items = coordinator.dragSession.dragItems;
    const std::shared_ptr<CollectionDragItem> first = items.empty() ? nullptr : items.front();
    // The pointer form of any_cast gives null for another type instead of throwing, so a payload
    // that is not a GUID skips the reorder.
    const GUID* dragged = first && first->data ? std::any_cast<GUID>(&first->data->data) : nullptr;
    if (dragged) {
        const auto e = editor.lock();
        if (e && e->project()) {
            std::vector<AnimationClipHandle> scenes = e->project()->scenes();
            const int64_t source = first->sourceIndexPath.item;
            // The source row must still hold the dragged scene: otherwise the list moved under
            // the drag and nothing changes.
            if (source >= 0 && size_t(source) < scenes.size() && scenes[size_t(source)].id == *dragged) {
                // Copied before the erase, which would leave a reference to this element pointing
                // at its neighbour or past the end.
                const AnimationClipHandle moved = scenes[size_t(source)];
                scenes.erase(scenes.begin() + source);
                // Stays empty when there is no target cell, and the scene then goes to the end.
                // With A B C D, dragging A onto C gives destination 2: B C D remains and A goes in
                // at 2, making B C A D. Dragging D onto B gives 1: A B C becomes A D B C.
                std::optional<size_t> destination;
                if (coordinator.destinationCellId)
                    if (const auto cell = grid.cell(*coordinator.destinationCellId); cell && cell->indexPath.item >= 0)
                        destination = size_t(cell->indexPath.item);
                // Counted before the removal: a scene dragged down lands after the row it was
                // dropped on, one dragged up before it.
                if (destination) scenes.insert(scenes.begin() + int64_t(std::min(*destination, scenes.size())), moved);
                else scenes.push_back(moved);
                e->project()->setScenes(std::move(scenes));
            }
        }
        // Also runs when the order was left alone, so the rows return to what the project holds.
        reloadScenes();
    }
    // If the drop has not been started yet, it is started here, after the reload, so the dragged
    // item lands in a list that already has the new order.
    if (!coordinator.didInitiateDrop) {
        if (coordinator.dropIntent == CollectionViewDropIntent::insertInto) coordinator.dropIntoHoveringCell();
        else coordinator.dropToPlaceholder();
    }
    isModalInPresentation = false;
}

}  // namespace pemlark
