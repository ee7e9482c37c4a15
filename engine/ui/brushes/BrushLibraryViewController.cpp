/*
 * Ties the two library panes to the brush tool's state. The selected collection and brush live in
 * that state: a tap or an import takes a copy, changes one field, writes it back and reloads, and
 * the panes' contents and highlights follow from it. viewDidLoad needs engine, editor and brush
 * tool to be set beforehand, and it builds the toolbar before the panes, whose constraints refer
 * to it. Engine and editor are locked at each use, and the callbacks stored elsewhere hold the
 * screen weakly.
 */
#include "engine/ui/brushes/BrushLibraryViewController.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/tools/brush/BrushToolForScreens.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushCell.hpp"
#include "engine/ui/brushes/BrushCollectionCell.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/brushes/BrushLibraryActions.hpp"
#include "engine/ui/brushes/BrushLibraryDragAndDrop.hpp"
#include "engine/ui/brushes/BrushLibraryItems.hpp"
#include "engine/ui/brushes/BrushLibraryPanes.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {

const std::vector<std::string>& BrushLibraryViewController::importTypeIdentifiers() {
    // A function-local static is built on the first call and lives until the process ends, so the
    // returned reference stays valid.
    static const std::vector<std::string> types{"com.vantorel.pemlark.brush", "com.vantorel.pemlark.brush-collection",
                                                "com.adobe.photoshopbrushes"};
    return types;
}

// Nothing is set up here: self() needs a shared_ptr that already owns the object, and there is
// none during construction. That work waits for viewDidLoad.
BrushLibraryViewController::BrushLibraryViewController() = default;

BrushLibraryViewController::~BrushLibraryViewController() {
    // An empty pass lets go of the thumbnails only this screen's cells held.
    const auto screens = mThumbnailEngine.lock();
    // mThumbnailEngine is filled in viewDidLoad, so a screen that was never loaded has no pass to
    // run.
    if (!screens || !screens->thumbnailManager()) return;
    screens->thumbnailManager()->brushThumbnails.beginDefiningActiveThumbnails();
    screens->thumbnailManager()->endDefiningActiveBrushThumbnails();
}

// Valid only while a shared_ptr owns the screen, so not in the constructor or destructor. The
// static cast merely restores the type that shared_from_this loses.
std::shared_ptr<BrushLibraryViewController> BrushLibraryViewController::self() {
    return std::static_pointer_cast<BrushLibraryViewController>(shared_from_this());
}

// The tool is looked up in the editor on each call instead of being kept, with brushToolType
// choosing which one. Null means that the editor is gone or has no such tool.
std::shared_ptr<BrushToolForScreens> BrushLibraryViewController::brushTool() const {
    const auto e = editor.lock();
    return e ? brushToolOf(*e, brushToolType) : nullptr;
}

// The result is a copy. Changing it has no effect until it is passed to setToolState, and a copy
// kept for long can overwrite newer state when written back.
std::optional<BrushToolState> BrushLibraryViewController::toolState() const {
    const auto tool = brushTool();
    if (!tool) return std::nullopt;
    return tool->state();
}

// Without a tool the state is dropped silently.
void BrushLibraryViewController::setToolState(BrushToolState state) {
    if (const auto tool = brushTool()) tool->setState(std::move(state));
}

std::vector<BrushCollectionHandle> BrushLibraryViewController::collections() const {
    const auto screens = engine.lock();
    // The list comes from the engine alone, but the editor is required too. Both panes are then
    // empty once the editor is gone, since the brushes list depends on the editor's tool state.
    if (!screens || !editor.lock()) return {};
    return screens->brushManager()->brushLibrary().collections;
}

std::vector<BrushSettingsHandle> BrushLibraryViewController::selectedCollectionBrushes() const {
    const auto screens = engine.lock();
    const std::optional<BrushToolState> state = toolState();
    if (!screens || !state) return {};
    // The collection is captured and read anew on each call, so the result reflects moves made
    // since the last one. An unavailable collection gives an empty list.
    return brushes::brushesOf(*screens->resourceManager(), state->selectedBrushCollection.id());
}

void BrushLibraryViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const auto screens = engine.lock();
    const auto e = editor.lock();
    // The screen cannot work without these three, so a missing one ends the program here instead
    // of showing empty panes.
    if (!screens || !e || !brushTool()) fatalError("BrushLibraryViewController: loaded without engine, editor or brush tool");
    // Kept for the destructor, which uses it to let go of the thumbnails.
    mThumbnailEngine = screens;
    // Both helpers must exist before buildPanes, which assigns them to the panes. They take the
    // screen as a weak_ptr, so owning them here forms no cycle.
    mPanes = std::make_shared<BrushLibraryPanes>(self());
    mDragAndDrop = std::make_shared<BrushLibraryDragAndDrop>(self());
    updatePreferredContentSize();
    const std::weak_ptr<BrushLibraryViewController> weak = self();
    // The handler captures a weak pointer, so the observation does not keep the screen alive. The
    // preferred height follows the editor's view and has to be worked out again when the window
    // changes size.
    mObservations.add(e->notifications().on(std::string(WINDOW_SIZE_CHANGED_NOTIFICATION), [weak] {
        if (const auto s = weak.lock()) s->updatePreferredContentSize();
    }));
    buildToolbar();
    buildPanes();
    // Comes last, because reload returns at once while the panes are missing.
    reload(false);
}

void BrushLibraryViewController::buildToolbar() {
    const std::weak_ptr<BrushLibraryViewController> weak = self();
    ToolbarItem::ButtonOptions add;
    add.if_ = &ToolbarItem::True;
    // The menu is made when this callback runs, not while the toolbar is built, so it can reflect
    // the library at that moment. With the screen gone there is no popover.
    add.popover = [weak]() -> std::optional<ToolbarItem::PopoverContent> {
        const auto s = weak.lock();
        if (!s) return std::nullopt;
        Popover::Options options;
        options.popoverLayoutMargins = {brushes::ADD_MENU_MARGIN, brushes::ADD_MENU_MARGIN, brushes::ADD_MENU_MARGIN,
                                        brushes::ADD_MENU_MARGIN};
        options.permittedArrowDirections = {PopoverArrowDirection::up};
        return ToolbarItem::PopoverContent{s, brushes::makeAddMenu(*s), options};
    };
    auto addItem = ToolbarItem::image(Icon::general_add.image(), std::move(add));
    addItem->accessibilityId = "brush_library/add";
    // The identifier goes on the item and also on its button, which is checked first because it
    // may be absent.
    if (addItem->type.button) addItem->type.button->setAccessibilityIdentifier(*addItem->accessibilityId);
    mToolbar = Toolbar::make(Toolbar::Direction::horizontal);
    mToolbar->layoutMargins = {};
    mToolbar->view()->setBackgroundColor(ui::Color::clear());
    mToolbar->setGroups({ToolbarItemGroup::make(&ToolbarItem::True, {ToolbarItem::flexibleSpace(), addItem})});
    // buildPanes positions the bar with constraints, which automatically translated ones would
    // conflict with.
    mToolbar->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(mToolbar->view());
    mToolbar->setTitle(localized("brushes"));
    mToolbar->refresh();
}

void BrushLibraryViewController::buildPanes() {
    const std::shared_ptr<ui::View>& root = view();
    // Builds what both panes have in common; the cell types are registered by the caller because
    // they differ.
    const auto makePane = [this](double width, graphics::Size itemSize, std::string id) {
        auto layout = std::make_unique<CollectionFlowLayout>();
        layout->contentWidth = width;
        layout->itemSize = itemSize;
        // This frame, one item high, is a starting value. The constraints below give the pane its
        // real size.
        auto pane = CollectionViewPro::make({{0, 0}, {width, itemSize.height}}, std::move(layout),
                                            std::make_unique<CollectionFadeAnimation>());
        // Both panes share the same two helper objects, which tell them apart by comparing
        // addresses with collectionSelectionView().
        pane->dataSource = mPanes;
        pane->delegate = mPanes;
        pane->dragDelegate = mDragAndDrop;
        pane->dropDelegate = mDragAndDrop;
        // Library moves are not undo steps.
        pane->dragAndDropOptions().doesNotGenerateHistoryEdits = true;
        pane->setAccessibilityIdentifier(std::move(id));
        pane->setTranslatesAutoresizingMaskIntoConstraints(false);
        return pane;
    };
    auto collectionsPane = makePane(COLLECTIONS_WIDTH, {COLLECTIONS_WIDTH, COLLECTION_ROW_HEIGHT}, "brush_library/collections");
    // The name has to match the one BrushLibraryPanes dequeues with, and the class has to be the
    // one it casts to without a check.
    collectionsPane->registerCell<BrushCollectionCell>(std::string(COLLECTION_CELL));
    auto brushesPane = makePane(double(brushCellSize.x), {double(brushCellSize.x), double(brushCellSize.y)},
                                "brush_library/brushes");
    brushesPane->registerCell<BrushCell>(std::string(BRUSH_CELL));
    root->addSubview(collectionsPane);
    root->addSubview(brushesPane);
    // Must be set before the first reload. Until then a helper would take the collections pane for
    // the brushes pane and answer from the wrong list.
    mCollectionSelectionView = collectionsPane;
    mBrushSelectionView = brushesPane;

    auto edit = Button::make(ui::ButtonType::system);
    edit->setTitleText(localized("brush.edit"));
    styleCTAButton(*edit);
    edit->setAccessibilityIdentifier("brush_library/edit");
    edit->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::weak_ptr<BrushLibraryViewController> weak = self();
    // The button belongs to the screen's view, so a strong capture here would keep the screen
    // alive through its own button.
    edit->addAction(ui::CONTROL_EVENT_TOUCH_UP_INSIDE, [weak](ui::Control&) {
        if (const auto s = weak.lock()) s->openBrushEditor();
    });
    root->addSubview(edit);
    mEditButton = edit;

    const std::shared_ptr<ui::LayoutGuide>& safe = root->safeAreaLayoutGuide();
    const std::shared_ptr<ui::View>& bar = mToolbar->view();
    // The bar starts at the root's top edge and ends TOOLBAR_HEIGHT below the safe area's top, so
    // it also fills the strip above the safe area. Vertically the panes take what is left between
    // bar and edit button. The collections pane has a fixed width, and the brushes pane gets the
    // rest. Insets from a right or bottom edge are negative because positive constants point right
    // and down.
    ui::LayoutConstraint::activate({
        bar->topAnchor().constraint(root->topAnchor()),
        bar->bottomAnchor().constraint(safe->topAnchor(), TOOLBAR_HEIGHT),
        bar->leftAnchor().constraint(safe->leftAnchor()),
        bar->rightAnchor().constraint(safe->rightAnchor()),
        edit->leftAnchor().constraint(safe->leftAnchor(), EDIT_BUTTON_INSET),
        edit->rightAnchor().constraint(safe->rightAnchor(), -EDIT_BUTTON_INSET),
        edit->heightAnchor().constraintEqualToConstant(EDIT_BUTTON_HEIGHT),
        edit->bottomAnchor().constraint(safe->bottomAnchor(), -EDIT_BUTTON_INSET),
        collectionsPane->leftAnchor().constraint(safe->leftAnchor(), COLLECTIONS_LEFT),
        collectionsPane->topAnchor().constraint(bar->bottomAnchor()),
        collectionsPane->bottomAnchor().constraint(edit->topAnchor(), -EDIT_BUTTON_INSET),
        collectionsPane->widthAnchor().constraintEqualToConstant(COLLECTIONS_WIDTH),
        brushesPane->leftAnchor().constraint(collectionsPane->rightAnchor()),
        brushesPane->rightAnchor().constraint(safe->rightAnchor(), -BRUSHES_RIGHT_INSET),
        brushesPane->topAnchor().constraint(collectionsPane->topAnchor()),
        brushesPane->bottomAnchor().constraint(collectionsPane->bottomAnchor()),
    });
}

void BrushLibraryViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (mToolbar) mToolbar->refresh();
    // Tried again on each layout until it succeeds. The flag then stays off, so later layouts do
    // not undo the user's own scrolling.
    if (mScrollToSelectionPending) mScrollToSelectionPending = !scrollToSelection();
}

void BrushLibraryViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Reloading comes before scrolling so that the item frames are looked up in the current lists.
    reload(false);
    // Panes not laid out yet scroll once they have their sizes.
    mScrollToSelectionPending = !scrollToSelection();
    if (const auto e = editor.lock()) e->setNeedsRefresh(RefreshFlags::changeToolState);
}

void BrushLibraryViewController::reload(bool animated) {
    const auto collectionsPane = collectionSelectionView();
    const auto brushesPane = brushSelectionView();
    if (!collectionsPane || !brushesPane) return;
    // Both panes are reloaded before either selection is set, so the ids are looked for among the
    // new cells. No scrolling happens here; viewDidAppear and the layout pass take care of that.
    collectionsPane->reloadData(animated);
    brushesPane->reloadData(animated);
    const std::optional<BrushToolState> state = toolState();
    if (!state) return;
    collectionsPane->selectCell(state->selectedBrushCollection.id(), false);
    // The two selections are independent: a tap on another collection keeps the selected brush,
    // which then need not be among the brushes shown.
    brushesPane->selectCell(state->selectedBrush.id(), false);
}

// False means "not yet" and makes the caller try again after a layout. Missing state or panes
// return true, since waiting for a layout would not help there.
bool BrushLibraryViewController::scrollToSelection() {
    const std::optional<BrushToolState> state = toolState();
    const auto collectionsPane = collectionSelectionView();
    const auto brushesPane = brushSelectionView();
    if (!state || !collectionsPane || !brushesPane) return true;
    // A pane lower than one row or tile has not got its real size, and an offset worked out from
    // it would be wrong.
    if (collectionsPane->bounds().size.height < COLLECTION_ROW_HEIGHT || brushesPane->bounds().size.height < brushCellSize.y)
        return false;
    // The least vertical scroll that shows the item's whole frame.
    const auto scroll = [](const std::shared_ptr<CollectionViewPro>& pane, const GUID& id) {
        const std::optional<graphics::Rect> frame = pane ? pane->cellAttributesFrame(id) : std::nullopt;
        const auto scrollView = pane ? pane->scrollView() : nullptr;
        if (!frame || !scrollView) return;
        const graphics::Rect visible = scrollView->bounds();
        double y = visible.origin.y;
        // If the item ends below the visible part, its bottom edge is aligned: with y 100 and
        // height 300 visible, an item at 380 that is 50 high ends at 430, past 400, so y becomes
        // 130.
        if (frame->origin.y + frame->size.height > y + visible.size.height)
            y = frame->origin.y + frame->size.height - visible.size.height;
        // Checked second so that the top edge wins. An item at 60 moves y from 100 to 60. An item
        // at 500 that is 400 high, in a pane of 300, first gives 600 and then 500, showing its
        // start.
        if (frame->origin.y < y) y = frame->origin.y;
        // An item already in full view causes no scroll, and the horizontal offset is kept.
        if (y != visible.origin.y) scrollView->setContentOffset({visible.origin.x, y}, false);
    };
    scroll(collectionsPane, state->selectedBrushCollection.id());
    scroll(brushesPane, state->selectedBrush.id());
    return true;
}

void BrushLibraryViewController::updatePreferredContentSize() {
    const auto e = editor.lock();
    // Choosing between the pointer and nullptr makes a temporary shared_ptr, which the const
    // reference keeps alive until the function returns.
    const std::shared_ptr<EditorScreen>& screen = e ? e->viewController() : nullptr;
    if (!screen) return;
    setPreferredContentSize({PREFERRED_WIDTH, screen->view()->bounds().size.height - EDITOR_HEIGHT_INSET});
}

void BrushLibraryViewController::didTapCollection(const GUID& id, const std::shared_ptr<ui::View>& cell) {
    const auto screens = engine.lock();
    std::optional<BrushToolState> state = toolState();
    // Having no name marks an unavailable collection; a tap on it neither selects it nor opens a
    // menu.
    if (!screens || !state || !brushes::collectionItem(*screens->resourceManager(), id).name) return;
    // The first tap on a collection selects it, and a tap on the one already selected opens its
    // menu. The comparison uses the tool state, not the pane's highlight.
    if (state->selectedBrushCollection.id() != id) {
        state->selectedBrushCollection = BrushCollectionHandle(id);
        setToolState(*state);
    } else {
        brushes::presentMenu(*this, brushes::makeCollectionMenu(*this), cell);
    }
    if (const auto pane = collectionSelectionView()) pane->selectCell(id, false);
    // Needed after a change of collection, since the brushes pane still shows the previous one's
    // tiles.
    reload(false);
}

void BrushLibraryViewController::didTapBrush(const GUID& id, const std::shared_ptr<ui::View>& cell) {
    const auto screens = engine.lock();
    std::optional<BrushToolState> state = toolState();
    if (!screens || !state || !brushes::brushItem(*screens->resourceManager(), id).name) return;
    // Works like a collection tap: select first, menu on the second tap. Just the brush changes,
    // and the selected collection stays as it is.
    if (state->selectedBrush.id() != id) {
        state->selectedBrush = BrushSettingsHandle(id);
        setToolState(*state);
        // A new brush affects the tool itself, so the tool is asked to refresh if it is on the
        // canvas. Choosing a collection needs no such step.
        if (const auto tool = brushTool()) tool->refreshIfOnCanvas(RefreshFlags::changeToolState);
    } else {
        brushes::presentMenu(*this, brushes::makeBrushMenu(*this), cell);
    }
    if (const auto pane = brushSelectionView()) pane->selectCell(id, false);
    reload(false);
}

void BrushLibraryViewController::openBrushEditor() {
    const std::shared_ptr<ScreensEngine> e = engine.lock();
    const std::optional<BrushToolState> state = toolState();
    if (!e || !state) return;
    // Over the editor's view, in the editor's pixel format; the window's bounds without an editor.
    std::optional<graphics::Rect> frame;
    // These defaults apply unless the editor supplies its own values. The frame also stays unset
    // if the editor's view has not been loaded.
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
    if (const std::shared_ptr<Editor> ed = editor.lock()) {
        pixelFormat = ed->options().pixelFormat;
        if (const std::shared_ptr<EditorScreen>& screen = ed->viewController(); screen && screen->isViewLoaded())
            frame = screen->view()->bounds();
    }
    const auto brushEditor = BrushEditorViewController::make(e, state->selectedBrush, pixelFormat, frame);
    const std::weak_ptr<BrushLibraryViewController> weak = self();
    const std::weak_ptr<BrushEditorViewController> weakEditor = brushEditor;
    // This callback is stored in the brush editor, so capturing that editor strongly would make it
    // own itself. If the library screen is gone, the editor dismisses itself instead.
    brushEditor->dismissThroughPresenter = [weak, weakEditor](bool animated) {
        if (const auto s = weak.lock()) s->dismissBrushEditor(animated);
        else if (const auto ed = weakEditor.lock()) ed->dismiss(animated);
    };
    // Remembered so that dismissBrushEditor can tell whether the editor is still being presented.
    mPresentedBrushEditor = brushEditor;
    present(brushEditor, true);
}

void BrushLibraryViewController::dismissBrushEditor(bool animated, std::function<void()> completion) {
    const std::shared_ptr<ui::ViewController> brushEditor = mPresentedBrushEditor.lock();
    // The panes are reloaded before the dismissal starts, so they show the brush's current name
    // and mode when they come back into view.
    if (brushEditor && brushEditor->presentingViewController()) reload(false);
    dismiss(animated, std::move(completion));
}

void BrushLibraryViewController::presentImportPicker() {
    auto picker = ui::DocumentPickerViewController::forOpening(importTypeIdentifiers(), true);
    // importPickedFiles imports the first file alone, so picking several is switched off.
    picker->allowsMultipleSelection = false;
    picker->setDelegate(std::static_pointer_cast<ui::DocumentPickerDelegate>(self()));
    present(picker, true);
}

void BrushLibraryViewController::documentPickerDidPickDocuments(ui::DocumentPickerViewController&,
                                                                const std::vector<std::filesystem::path>& urls) {
    importPickedFiles(urls);
}

void BrushLibraryViewController::importPickedFiles(const std::vector<std::filesystem::path>& urls) {
    const auto screens = engine.lock();
    const auto e = editor.lock();
    const auto animationEditor = e ? e->animationEditor() : nullptr;
    // The picked copies are removed here too, as no import will run to do it. An empty list ends
    // here as well, which makes front() below valid.
    if (!screens || !animationEditor || urls.empty()) return ui::removePickedCopies(urls);
    const std::weak_ptr<BrushLibraryViewController> weak = self();
    // One file is imported, but the callback captures the whole list so that all the copies can be
    // removed afterwards.
    Import::importFiles({urls.front()}, screens, animationEditor, self(), nullptr, ImportOptions{},
                        [weak, urls](std::vector<AssetImportResult> results) {
                            // The picker's copies are read.
                            ui::removePickedCopies(urls);
                            // Checked after the clean-up, so the copies are removed even if the
                            // screen has closed during the import.
                            const auto s = weak.lock();
                            if (!s || results.empty()) return;
                            AssetImportResult& first = results.front();
                            std::optional<ImportResult> result;
                            // On an error the result stays empty, so onImportCompleted gets either
                            // a result or an error. Missing notes become an empty list.
                            if (!first.error) result = ImportResult{first.id, first.notes.value_or(std::vector<ImportNote>{})};
                            s->onImportCompleted(result, first.error);
                        });
}

void BrushLibraryViewController::onImportCompleted(const std::optional<ImportResult>& result,
                                                   const std::optional<Error>& error) {
    // Notes are handled ahead of the error check; a failed import has no result and passes none.
    Import::handleImportNotes(result ? std::optional(result->notes) : std::nullopt, this);
    if (error) {
        Import::handleImportError(*error, this);
        return;
    }
    const auto screens = engine.lock();
    std::optional<BrushToolState> state = toolState();
    if (!screens || !state || !result || !result->id) return;
    const BrushCollectionHandle collection(*result->id);
    // The imported id need not belong to a collection. If the manager knows no collection under
    // it, the current selection is kept.
    if (!screens->brushManager()->brushCollectionExists(collection)) return;
    // The imported collection becomes the selected one, so the reload fills the brushes pane from
    // it. The selected brush is left alone.
    state->selectedBrushCollection = collection;
    setToolState(*state);
    reload(false);
}

// Nothing is deleted here: the deletion is the caller's onConfirm, which is handed to the alert.
void BrushLibraryViewController::presentDeleteWarning(std::string itemText, std::string elementName,
                                                      std::function<void()> onConfirm) {
    (void)Alert::deleteWarning(itemText, std::move(elementName), this, std::move(onConfirm));
}

// Has to be followed by endThumbnailDefinition. The panes call the two around scrolls and reloads,
// and without a thumbnail manager both do nothing.
void BrushLibraryViewController::beginThumbnailDefinition() {
    const auto screens = engine.lock();
    if (screens && screens->thumbnailManager()) screens->thumbnailManager()->brushThumbnails.beginDefiningActiveThumbnails();
}

// Closes the pass opened above. The destructor runs the same pair with nothing in between, through
// its own engine pointer.
void BrushLibraryViewController::endThumbnailDefinition() {
    const auto screens = engine.lock();
    if (screens && screens->thumbnailManager()) screens->thumbnailManager()->endDefiningActiveBrushThumbnails();
}

}  // namespace pemlark
