/*
 * Drives the library screen: inject supplies its inputs, viewDidLoad builds the header, toolbars
 * and grid, and reload brings them in line with the current state. Changes to the tab, search
 * text, selection mode, open folder or grid size are written to members or stored settings first
 * and then shown by a reload. reload works out the mode, rebuilds mLibrary from the previous one
 * and the inputs, and refreshes the views once they exist. Folder changes go to the project
 * manager's library in project mode and through the editor in clip mode. The object must be owned
 * by a shared_ptr, because self() relies on it.
 */
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "engine/ui/library/LibraryViewController+Private.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/NamedResource.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/Theme+Style.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/foundation/BundleInfo.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/extensions/ViewExtensions.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/help/HelpPopover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

using SizeClass = MobileConstraintsManager::SizeClass;

// Below this view width the mobile size class applies.
constexpr double MOBILE_WIDTH = 660;
constexpr double TOOLBAR_HEIGHT = theme::TOOLBAR_HEIGHT;
// Distance from the screen's top anchor to the grid. It is also taken off the height of the grid's
// first frame, so a view 768 high starts with a grid of 618.
constexpr double GRID_TOP = 150;
// Grid content insets: top, left, bottom, right.
constexpr ui::EdgeInsets GRID_INSETS{20, 30, 50, 30};
// Replaces the left and right grid insets in marker mode, whatever the cell layout.
constexpr double MARKER_SIDE_INSET = 15;
// The mode a reload shows: the injected project's and the client's.
LibraryMode currentLibraryMode(LibraryViewController& screen) {
    // The delegate may be absent; the mode is then chosen without a resource type for the
    // selection.
    const auto d = screen.delegate();
    return updatedLibraryMode(screen.libraryMode(), screen.project() != nullptr, d != nullptr,
                              d ? d->getResourceTypeForSelection(screen) : std::nullopt);
}

// The size class of the view's width, then a reload.
void applySizeClass(LibraryViewController& screen) {
    const double width = screen.view()->bounds().size.width;
    updateWindowedSafeAreaInset(screen, 0.5f);
    // The bound is exclusive: a width of 659 is mobile, 660 is the default class.
    screen.header().setSizeClass(width < MOBILE_WIDTH ? SizeClass::mobile : SizeClass::default_);
    screen.reload();
}

// Must follow a reload, since it takes the first entry of the rebuilt library and asks the grid
// for that entry's frame. An empty library or an entry without a frame leaves the scroll position
// alone.
void scrollToFirstEntry(const LibraryViewController& screen) {
    const auto grid = screen.collectionView();
    const AssetLibrary& library = screen.library();
    if (!grid || library.assets.empty()) return;
    const std::optional<graphics::Rect> frame = grid->cellAttributesFrame(library.assets.front().id());
    if (!frame) return;
    if (const auto scroll = grid->scrollView()) scroll->scrollRectToVisible(*frame, false);
}

}  // namespace

// The adapters receive a plain reference because no shared_ptr owns the screen yet. Their
// constructors therefore must not call self().
LibraryViewController::LibraryViewController()
    : mDataSource(std::make_shared<LibraryDataSource>(*this)),
      mDragAndDrop(std::make_shared<LibraryDragAndDrop>(*this)),
      mImport(std::make_shared<LibraryImport>(*this)),
      mCellActions(std::make_shared<LibraryCellActions>(*this)),
      mExport(std::make_shared<LibraryExport>(*this)),
      mNewItems(std::make_shared<LibraryNewItems>(*this)),
      mSelectionActions(std::make_shared<LibrarySelectionActions>(*this)),
      mToolbars(std::make_shared<LibraryToolbars>(*this)),
      mHeader(std::make_shared<LibraryHeader>(*this)) {}

// Without an engine, as when inject was not called, there are no thumbnails to let go.
LibraryViewController::~LibraryViewController() {
    // The cells' thumbnails are let go: an empty definition of both kinds.
    if (!mInputs.engine) return;
    if (const std::shared_ptr<ThumbnailManager>& thumbnails = mInputs.engine->thumbnailManager()) {
        thumbnails->clipThumbnails.beginDefiningActiveThumbnails();
        thumbnails->brushTextureThumbnails.beginDefiningActiveThumbnails();
        thumbnails->endDefiningActiveClipThumbnails();
        thumbnails->endDefiningActiveBrushTextureThumbnails();
    }
}

// Call it before the view loads: loadView reads the initial frame and viewDidLoad the safe area
// choice, and neither is read again here. It only stores the values; a later call shows nothing
// until the next reload.
void LibraryViewController::inject(std::shared_ptr<Project> project, std::shared_ptr<ScreensEngine> engine,
                                   std::optional<AnimationClipHandle> markerClip, std::optional<GUID> projectId,
                                   std::optional<std::unordered_set<LayerType>> effectTargetLayerTypes,
                                   bool ignoreTopSafeArea, std::optional<graphics::Rect> initialViewFrame,
                                   const std::shared_ptr<LibraryViewControllerDelegate>& delegate) {
    mInputs.project = std::move(project);
    mInputs.engine = std::move(engine);
    mInputs.markerClip = std::move(markerClip);
    mInputs.projectId = std::move(projectId);
    mInputs.effectTargetLayerTypes = std::move(effectTargetLayerTypes);
    mIgnoreTopSafeArea = ignoreTopSafeArea;
    mInitialViewFrame = initialViewFrame;
    mDelegate = delegate;
}

// Fails when no shared_ptr owns the screen, so it is not for use in the constructor or destructor.
std::shared_ptr<LibraryViewController> LibraryViewController::self() {
    return std::static_pointer_cast<LibraryViewController>(shared_from_this());
}

// A screen without a delegate does not allow editing, which also turns drag and drop off.
bool LibraryViewController::allowsEditing() {
    const auto d = delegate();
    return d && d->allowsEditing(*this);
}

std::shared_ptr<ui::View> LibraryViewController::loadView() {
    // The frame comes from inject if given, else from the window's bounds, and 1024 by 768 serves
    // when there is neither.
    graphics::Rect frame{{0, 0}, {1024, 768}};
    if (mInitialViewFrame) frame = *mInitialViewFrame;
    else if (const auto window = getWindow()) frame = window->bounds();
    return std::make_shared<KeyboardOffsetView>(frame);
}

void LibraryViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    updateWindowedSafeAreaInset(*this, 0.5f);
    // Set before the header and toolbars are built, so anything that asks for the mode during the
    // build gets the current one.
    mInputs.mode = currentLibraryMode(*this);
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("library");
    root->setBackgroundColor(theme::colors().background_3);
    const std::shared_ptr<ui::LayoutGuide>& safeArea = root->safeAreaLayoutGuide();
    const ui::LayoutYAxisAnchor top = mIgnoreTopSafeArea ? root->topAnchor() : safeArea->topAnchor();

    mHeader->addTitle(*root, top);
    mToolbars->build();
    const std::shared_ptr<ui::View> bar = mToolbars->toolbar()->view();
    // Otherwise the autoresizing mask would add constraints of its own that conflict with those
    // activated below.
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bar);
    ui::LayoutConstraint::activate({bar->leftAnchor().constraint(root->leftAnchor()),
                                    bar->rightAnchor().constraint(root->rightAnchor()),
                                    bar->heightAnchor().constraintEqualToConstant(TOOLBAR_HEIGHT),
                                    bar->topAnchor().constraint(top)});
    // The constraints take effect only in a later layout pass. The frame and the forced layout
    // give the bar its size now, before the search field and tabs are added.
    bar->setFrame({{0, 0}, {root->bounds().size.width, TOOLBAR_HEIGHT}});
    bar->layoutIfNeeded();
    mHeader->addSearchAndTabs(*root, top);

    // The grid, in a view that keeps it clear of the keyboard.
    {
        const graphics::Size size = root->bounds().size;
        auto offsetView = std::make_shared<KeyboardScrollOffsetView>(root->bounds());
        offsetView->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
        root->addSubview(offsetView);

        auto layout = std::make_unique<CollectionFlowLayout>();
        layout->delegate = mDataSource;
        layout->hiddenCellMode = CollectionFlowLayout::ReduceOpacity{0.4};
        layout->showDropPlaceholders = false;
        layout->usesPerItemRowSpacing = false;
        // Taken before the layout is moved into the grid. The pointer does not own it and is valid
        // only while the grid keeps this layout.
        mCollectionFlowLayout = layout.get();
        // The frame is only a starting size; the constraints below place the grid GRID_TOP under
        // the top anchor.
        auto grid = CollectionViewPro::make({{0, 180}, {size.width, size.height - GRID_TOP}}, std::move(layout),
                                            std::make_unique<CollectionFadeAnimation>());
        grid->setAccessibilityIdentifier("library/grid");
        grid->registerCell<LibraryCell>("cell");
        grid->dataSource = mDataSource;
        grid->delegate = mDataSource;
        offsetView->addSubview(grid);
        // Gives the keyboard offset view the scroll view it has to keep clear of the keyboard.
        offsetView->scrollView = grid->scrollView();
        ui::LayoutConstraint::activate({grid->topAnchor().constraint(top, GRID_TOP),
                                        grid->leftAnchor().constraint(root->leftAnchor()),
                                        grid->rightAnchor().constraint(root->rightAnchor()),
                                        grid->bottomAnchor().constraint(root->bottomAnchor())});
        mCollectionView = grid;
    }

    const std::shared_ptr<ui::View> selection = mToolbars->selectionToolbar()->view();
    selection->setTranslatesAutoresizingMaskIntoConstraints(false);
    selection->setFrame(
        {{0, root->bounds().size.height - TOOLBAR_HEIGHT}, {root->bounds().size.width, TOOLBAR_HEIGHT}});
    // Added after the grid, so that it lies above the cells that scroll beneath it.
    root->addSubview(selection);
    ui::LayoutConstraint::activate({selection->leftAnchor().constraint(root->leftAnchor()),
                                    selection->rightAnchor().constraint(root->rightAnchor()),
                                    selection->bottomAnchor().constraint(safeArea->bottomAnchor()),
                                    selection->heightAnchor().constraintEqualToConstant(TOOLBAR_HEIGHT)});
    // Fills the strip from the toolbar, which ends at the safe area, down to the view's edge.
    // Where there is no bottom inset its height is zero.
    const std::shared_ptr<ui::View>& extension = mToolbars->selectionToolbarExtension();
    root->addSubview(extension);
    ui::LayoutConstraint::activate({extension->topAnchor().constraint(selection->bottomAnchor()),
                                    extension->leftAnchor().constraint(selection->leftAnchor()),
                                    extension->rightAnchor().constraint(selection->rightAnchor()),
                                    extension->bottomAnchor().constraint(root->bottomAnchor())});

    // Drops on the root view go to the import adapter. This is separate from the grid's own drop
    // delegate, which moves entries between folders.
    auto drop = std::make_shared<ui::DropInteraction>(mImport);
    drop->allowsSimultaneousDropSessions = true;
    root->addInteraction(drop);

    // Comes after all the views are in place, because its reload touches the header, both toolbars
    // and the grid.
    applySizeClass(*this);
    if (mOptions.immediateImportFromPhotos) mImport->presentPhotosPicker(false);
}

// --- Reload -------------------------------------------------------------------------------------

void LibraryViewController::reload() {
    // Worked out anew each time, since the delegate's resource type can change between reloads.
    mInputs.mode = currentLibraryMode(*this);
    if (mInputs.engine) {
        // A copy, so that the tab and the editor's project count for this rebuild only and mInputs
        // keeps what was injected.
        LibraryInputs inputs = mInputs;
        inputs.brushTextureTab = mOptions.brushTextureTab;
        if (const auto d = delegate())
            if (const auto editor = d->getEditor(*this)) inputs.editorProject = editor->project();
        // The editor's project takes precedence; the injected one stands in when there is no
        // delegate, editor or project in it.
        if (!inputs.editorProject) inputs.editorProject = mInputs.project;
        mLibrary = rebuildLibrary(mLibrary, inputs);
    }
    // Before the view loads only the model is rebuilt. A search text set early is therefore kept
    // and shown later, without touching views that do not exist yet.
    if (!isViewLoaded()) return;
    mHeader->updateTitle();
    mDragAndDrop->update();
    const auto grid = collectionView();
    if (grid) {
        // List layout starts from zero insets. Marker mode then overrides only the sides: a list
        // gets 0, 15, 0, 15 and a grid 20, 15, 50, 15 for top, left, bottom, right.
        ui::EdgeInsets insets = mOptions.cellLayoutMode == LibraryCell::CellLayoutMode::list ? ui::EdgeInsets{} : GRID_INSETS;
        if (mInputs.mode == LibraryMode::marker) insets.left = insets.right = MARKER_SIDE_INSET;
        grid->contentInset = insets;
    }
    if (mCollectionFlowLayout) mCollectionFlowLayout->usesPerItemRowSpacing = mInputs.mode == LibraryMode::effects;
    mToolbars->refresh();
    mHeader->updateTabs();
    // Last, so that the cells are laid out with the insets and row spacing set above.
    if (grid) grid->reloadData(false);
}

// Entering and leaving both end with an empty selection. The flag changes before the reload, so
// the refreshed toolbars find the new mode.
void LibraryViewController::toggleSelectionMode() {
    mInSelectionMode = !mInSelectionMode;
    const auto grid = collectionView();
    if (grid) {
        if (!mInSelectionMode) {
            if (const auto primary = grid->primarySelection()) grid->deselectCell(*primary);
            grid->resetSecondarySelection();
        }
        if (const auto primary = grid->primarySelection()) grid->deselectCell(*primary);
        grid->resetSecondarySelection();
    }
    reload();
}

void LibraryViewController::onTabChanged(Preferences::LibraryTab tab) {
    if (mInputs.mode == LibraryMode::clip) {
        // In clip mode the tab is kept in the engine's preferences and so outlasts this screen. In
        // other modes it stays in mOptions, and reload copies it into the inputs.
        if (mInputs.engine) mInputs.engine->preferences()->setLibraryTab(tab);
    } else {
        mOptions.brushTextureTab = tab;
    }
    if (const auto grid = collectionView()) {
        // The selected ids belong to the tab being left, so neither selection may carry over to
        // the new one.
        if (const auto primary = grid->primarySelection()) grid->deselectCell(*primary);
        grid->resetSecondarySelection();
    }
    reload();
}

void LibraryViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const std::weak_ptr<LibraryViewController> weak = self();
    // Put off to a later turn of the main queue, because the reload changes insets and cells and
    // would otherwise do so in the middle of a layout pass. The weak pointer lets the screen go
    // away in the meantime.
    dispatch::Queue::main().async([weak] {
        const auto s = weak.lock();
        if (!s) return;
        const auto grid = s->collectionView();
        const std::optional<graphics::Size> size = grid ? std::optional(grid->frame().size) : std::nullopt;
        // Stops a loop: the reload can cause another layout pass, which finds the same grid size
        // and ends here. A rotation changes the size and passes through once.
        if (s->mLaidOutGridSize && *s->mLaidOutGridSize == size) return;
        s->mLaidOutGridSize = size;
        applySizeClass(*s);
    });
}

void LibraryViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // Picks up changes made to the project or its library while the screen was out of sight.
    reload();
}

void LibraryViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    if (const auto d = delegate()) d->libraryDidDisappear(*this);
}

// Unlike toggleSelectionMode it does not reload, so the caller must. The start of a drag relies on
// this to save the selection, leave the mode and then reload once.
void LibraryViewController::leaveSelectionMode() {
    mInSelectionMode = false;
    if (const auto grid = collectionView()) {
        if (const auto primary = grid->primarySelection()) grid->deselectCell(*primary);
        grid->resetSecondarySelection();
    }
}

// --- Folders ------------------------------------------------------------------------------------

void LibraryViewController::openFolder(const GUID& id) {
    // Two stacks are kept in step: the one in mLibrary and the stored one of the project library
    // or the open project. In other modes only mLibrary's changes.
    mLibrary.openFolders.open(id);
    if (mInputs.engine && mInputs.mode == LibraryMode::project) mInputs.engine->projectManager()->library().folderStack.open(id);
    else if (mInputs.mode == LibraryMode::clip && mInputs.project) mInputs.project->resources()->folderStack.open(id);
    reload();
    scrollToFirstEntry(*this);
}

void LibraryViewController::closeCurrentFolder() {
    if (!mLibrary.openFolders.openFolders.empty()) mLibrary.openFolders.openFolders.pop_back();
    // Points at the stored stack that openFolder would have pushed to, and stays null in modes
    // that store none.
    FolderStack* stored = nullptr;
    if (mInputs.engine && mInputs.mode == LibraryMode::project) stored = &mInputs.engine->projectManager()->library().folderStack;
    else if (mInputs.mode == LibraryMode::clip && mInputs.project) stored = &mInputs.project->resources()->folderStack;
    // Checked apart from mLibrary's stack, because the two may differ in depth and pop_back on an
    // empty vector is undefined. At the top level nothing is popped.
    if (stored && !stored->openFolders.empty()) stored->openFolders.pop_back();
    reload();
    scrollToFirstEntry(*this);
}

std::optional<GUID> LibraryViewController::createFolder() {
    if (!mInputs.engine) return std::nullopt;
    std::optional<GUID> parent;
    // The new folder goes inside the innermost open one, or to the top level when none is open.
    if (!mLibrary.openFolders.openFolders.empty()) parent = mLibrary.openFolders.openFolders.back();
    std::optional<GUID> id;
    if (mInputs.mode == LibraryMode::project) {
        const std::shared_ptr<ProjectManager>& projects = mInputs.engine->projectManager();
        // The id is written through the captured reference and read below, so this relies on
        // update running the function before it returns.
        projects->library().folders.update([&](Folders& folders) { id = folders.createFolder(std::nullopt, parent); });
        projects->library().saveProjectsLibraryMetadata();
    } else if (mInputs.mode == LibraryMode::clip) {
        const auto d = delegate();
        const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr;
        if (!editor) return std::nullopt;
        // Clip mode goes through the editor, and without one no folder is made. The same holds for
        // moveItems.
        id = createLibraryFolder(*editor, parent);
    }
    if (!id) return std::nullopt;
    // Needed before the selection, since the grid has no cell for the new folder until it has
    // reloaded.
    reload();
    if (const auto grid = collectionView()) {
        grid->selectCell(*id, false);
        // The cell can be missing, for instance when it is scrolled out of view. The folder is
        // then selected, but its name field does not get the keyboard.
        if (const auto cell = std::dynamic_pointer_cast<LibraryCell>(grid->cell(*id))) cell->nameInput()->becomeFirstResponder();
    }
    return id;
}

// An empty toFolder means the top level. Without an engine, in clip mode without an editor, and in
// modes other than project and clip, it returns early and neither the selection nor the grid
// changes.
void LibraryViewController::moveItems(const std::vector<AssetEntry>& entries, const std::optional<GUID>& toFolder) {
    if (!mInputs.engine) return;
    std::vector<GUID> ids;
    for (const AssetEntry& e : entries) ids.push_back(e.id());
    if (mInputs.mode == LibraryMode::project) {
        const std::shared_ptr<ProjectManager>& projects = mInputs.engine->projectManager();
        projects->library().folders.update([&](Folders& folders) { folders.move(ids, toFolder); });
        // Saved right after the change, so the metadata on disk follows each move.
        projects->library().saveProjectsLibraryMetadata();
    } else if (mInputs.mode == LibraryMode::clip) {
        const auto d = delegate();
        const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr;
        if (!editor) return;
        moveLibraryItems(*editor, ids, toFolder);
    } else {
        return;
    }
    // Only the secondary selection is dropped after a move; this method leaves the primary one as
    // it is.
    if (const auto grid = collectionView()) grid->resetSecondarySelection();
    reload();
}

// --- The grid -----------------------------------------------------------------------------------

std::vector<ui::KeyCommand> LibraryViewController::keyCommands() { return mSelectionActions->keyCommands(); }

// --- Search ---------------------------------------------------------------------------------

void LibraryViewController::setSearchString(const std::string& text) {
    // Kept in mInputs, so later reloads for other reasons go on filtering by the same text.
    mInputs.searchString = text;
    reload();
}

}  // namespace pemlark
