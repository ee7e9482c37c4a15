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
constexpr double TOOLBAR_HEIGHT = 50;
constexpr double GRID_TOP = 150;
// Grid content insets: top, left, bottom, right.
constexpr ui::EdgeInsets GRID_INSETS{20, 30, 50, 30};
constexpr double MARKER_SIDE_INSET = 15;
// The large title's side inset (narrower when picking a marker's clip), its row and the search
// bar's; the search bar and the tab selector reach past the title's inset by the outset.
constexpr double LIBRARY_TITLE_INSET = 30;
constexpr double LIBRARY_MARKER_TITLE_INSET = 18;
constexpr double LIBRARY_TITLE_TOP = 48;
constexpr double LIBRARY_TITLE_HEIGHT = 41;
constexpr double LIBRARY_SEARCH_OUTSET = 10;
constexpr double LIBRARY_SEARCH_TOP = 102;
constexpr double LIBRARY_SEARCH_HEIGHT = 36;
// The tab selector: its row, its width on a phone and the bounds of its width elsewhere, and the
// gaps to the title and the back button.
constexpr double LIBRARY_TABS_TOP = 57;
constexpr double LIBRARY_TABS_MOBILE_WIDTH = 343;
constexpr double LIBRARY_TABS_MAX_WIDTH = 140;
constexpr double LIBRARY_TABS_MIN_WIDTH = 100;
constexpr double LIBRARY_TABS_TITLE_GAP = 14;
constexpr double LIBRARY_TABS_BACK_GAP = 16;

}  // namespace

LibraryViewController::LibraryViewController()
    : mDataSource(std::make_shared<LibraryDataSource>(*this)),
      mDragAndDrop(std::make_shared<LibraryDragAndDrop>(*this)),
      mImport(std::make_shared<LibraryImport>(*this)),
      mCellActions(std::make_shared<LibraryCellActions>(*this)),
      mSearch(std::make_shared<LibrarySearch>(*this)),
      mExport(std::make_shared<LibraryExport>(*this)),
      mNewItems(std::make_shared<LibraryNewItems>(*this)),
      mSelectionActions(std::make_shared<LibrarySelectionActions>(*this)),
      mToolbars(std::make_shared<LibraryToolbars>(*this)) {}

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

std::shared_ptr<LibraryViewController> LibraryViewController::self() {
    return std::static_pointer_cast<LibraryViewController>(shared_from_this());
}

bool LibraryViewController::hasSelectionMode() {
    return mInputs.mode == LibraryMode::brushTexture || allowsEditing();
}

bool LibraryViewController::allowsEditing() {
    const auto d = delegate();
    return d && d->allowsEditing(*this);
}

std::shared_ptr<ui::View> LibraryViewController::loadView() {
    graphics::Rect frame{{0, 0}, {1024, 768}};
    if (mInitialViewFrame) frame = *mInitialViewFrame;
    else if (const auto window = getWindow()) frame = window->bounds();
    return std::make_shared<KeyboardOffsetView>(frame);
}

void LibraryViewController::updateLibraryMode() {
    const auto d = delegate();
    mInputs.mode = updatedLibraryMode(mInputs.mode, mInputs.project != nullptr, d != nullptr,
                                      d ? d->getResourceTypeForSelection(*this) : std::nullopt);
}

void LibraryViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    updateWindowedSafeAreaInset(*this, 0.5f);
    updateLibraryMode();
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("library");
    root->setBackgroundColor(theme::colors().background_3);
    const double inset = mInputs.mode == LibraryMode::marker ? LIBRARY_MARKER_TITLE_INSET : LIBRARY_TITLE_INSET;
    const double sides = inset - LIBRARY_SEARCH_OUTSET;
    const std::shared_ptr<ui::LayoutGuide>& safeArea = root->safeAreaLayoutGuide();
    const ui::LayoutYAxisAnchor top = mIgnoreTopSafeArea ? root->topAnchor() : safeArea->topAnchor();

    auto title = std::make_shared<ui::Label>();
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(title);
    title->setFont(theme::sized(theme::fontPrimaryBold(), 34));
    title->setTextAlignment(ui::TextAlignment::left);
    title->setTextColor(theme::colors().foreground);
    title->setNumberOfLines(1);
    title->setContentHuggingPriority(250, ui::LayoutAxis::horizontal);
    title->setContentCompressionResistancePriority(1000, ui::LayoutAxis::horizontal);
    title->setAccessibilityIdentifier("library/title");
    ui::LayoutConstraint::activate({title->heightAnchor().constraintEqualToConstant(LIBRARY_TITLE_HEIGHT),
                                    title->leftAnchor().constraint(safeArea->leftAnchor(), inset),
                                    title->topAnchor().constraint(top, LIBRARY_TITLE_TOP)});
    mTitleLabel = title;

    auto back = Button::make(ui::ButtonType::system);
    back->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(back);
    styleLargeTitleLabel(*back);
    back->setAccessibilityIdentifier("library/back");
    const std::weak_ptr<LibraryViewController> weak = self();
    back->onPress = [weak] {
        if (const auto s = weak.lock()) s->closeCurrentFolder();
    };
    ui::LayoutConstraint::activate({back->heightAnchor().constraintEqualToConstant(LIBRARY_TITLE_HEIGHT),
                                    back->leftAnchor().constraint(safeArea->leftAnchor(), inset),
                                    back->topAnchor().constraint(top, LIBRARY_TITLE_TOP),
                                    back->widthAnchor().constraint(title->widthAnchor())});
    mTitleLabelButton = back;

    mToolbars->build();
    const std::shared_ptr<ui::View> bar = mToolbars->toolbar()->view();
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bar);
    ui::LayoutConstraint::activate({bar->leftAnchor().constraint(root->leftAnchor()),
                                    bar->rightAnchor().constraint(root->rightAnchor()),
                                    bar->heightAnchor().constraintEqualToConstant(TOOLBAR_HEIGHT),
                                    bar->topAnchor().constraint(top)});
    bar->setFrame({{0, 0}, {root->bounds().size.width, TOOLBAR_HEIGHT}});
    bar->layoutIfNeeded();

    auto search = ui::SearchBar::make();
    search->setTranslatesAutoresizingMaskIntoConstraints(false);
    search->setDelegate(mSearch);
    search->searchTextField()->setBackgroundColor(theme::colors().background_4);
    search->searchTextField()->layer().setCornerRadius(4);
    search->setAccessibilityIdentifier("library/search");
    root->addSubview(search);
    ui::LayoutConstraint::activate({search->leftAnchor().constraint(root->leftAnchor(), sides),
                                    search->rightAnchor().constraint(root->rightAnchor(), -sides),
                                    search->heightAnchor().constraintEqualToConstant(LIBRARY_SEARCH_HEIGHT),
                                    search->topAnchor().constraint(top, LIBRARY_SEARCH_TOP)});
    mSearchBar = search;

    // The tab selector: the segments of the mode (none in the other modes).
    std::vector<TabSelector::Segment> segments;
    using Tab = Preferences::LibraryTab;
    if (mInputs.mode == LibraryMode::brushTexture)
        segments = {{localized("library.mode.shape_texture"), Tab::shapeTextures},
                    {localized("library.mode.grain_texture"), Tab::grainTextures}};
    else if (mInputs.mode == LibraryMode::clip)
        segments = {{localized("library.mode.animation_clips"), Tab::animationClips},
                    {localized("library.mode.videos"), Tab::videos},
                    {localized("library.mode.audio_clips"), Tab::audioClips}};
    auto tabs = TabSelector::create(std::move(segments));
    tabs->setAccessibilityIdentifier("library/tabs");
    tabs->onValueChanged = [weak](const Tab& tab) {
        if (const auto s = weak.lock()) s->onTabChanged(tab);
    };
    root->addSubview(tabs);
    ui::LayoutConstraint::activate({tabs->topAnchor().constraint(safeArea->topAnchor(), LIBRARY_TABS_TOP),
                                    tabs->heightAnchor().constraintEqualToConstant(theme::SEGMENTED_CONTROL_HEIGHT)});
    mMobileConstraints.add(tabs->centerXAnchor().constraint(root->centerXAnchor()),
                           tabs->rightAnchor().constraint(root->rightAnchor(), -inset));
    mMobileConstraints.add(tabs->widthAnchor().constraintEqualToConstant(LIBRARY_TABS_MOBILE_WIDTH),
                           tabs->leftAnchor().constraintGreaterThanOrEqual(title->rightAnchor(), LIBRARY_TABS_TITLE_GAP));
    mMobileConstraints.add(tabs->leftAnchor().constraintGreaterThanOrEqual(root->leftAnchor(), sides),
                           setPriority(tabs->widthAnchor().constraintLessThanOrEqualToConstant(LIBRARY_TABS_MAX_WIDTH), 1000));
    mMobileConstraints.add(tabs->rightAnchor().constraintLessThanOrEqual(root->rightAnchor(), -sides),
                           tabs->widthAnchor().constraintGreaterThanOrEqualToConstant(LIBRARY_TABS_MIN_WIDTH));
    mMobileConstraints.add(setPriority(tabs->leftAnchor().constraint(root->leftAnchor(), sides), 250), nullptr);
    mMobileConstraints.add(setPriority(tabs->rightAnchor().constraint(root->rightAnchor(), -sides), 250), nullptr);
    mTabSelector = tabs;

    // The back button ends at the tab selector while it shows, else at the title's end.
    mTitleRightWithVisibleSelector = back->rightAnchor().constraint(tabs->leftAnchor(), -LIBRARY_TABS_BACK_GAP);
    mTitleRightWithHiddenSelector = back->rightAnchor().constraint(title->rightAnchor());

    setUpGrid();

    const std::shared_ptr<ui::View> selection = mToolbars->selectionToolbar()->view();
    selection->setTranslatesAutoresizingMaskIntoConstraints(false);
    selection->setFrame(
        {{0, root->bounds().size.height - TOOLBAR_HEIGHT}, {root->bounds().size.width, TOOLBAR_HEIGHT}});
    root->addSubview(selection);
    ui::LayoutConstraint::activate({selection->leftAnchor().constraint(root->leftAnchor()),
                                    selection->rightAnchor().constraint(root->rightAnchor()),
                                    selection->bottomAnchor().constraint(safeArea->bottomAnchor()),
                                    selection->heightAnchor().constraintEqualToConstant(TOOLBAR_HEIGHT)});
    const std::shared_ptr<ui::View>& extension = mToolbars->selectionToolbarExtension();
    root->addSubview(extension);
    ui::LayoutConstraint::activate({extension->topAnchor().constraint(selection->bottomAnchor()),
                                    extension->leftAnchor().constraint(selection->leftAnchor()),
                                    extension->rightAnchor().constraint(selection->rightAnchor()),
                                    extension->bottomAnchor().constraint(root->bottomAnchor())});

    auto drop = std::make_shared<ui::DropInteraction>(mImport);
    drop->allowsSimultaneousDropSessions = true;
    root->addInteraction(drop);

    updateSizeClass();
    if (mOptions.immediateImportFromPhotos) mImport->presentPhotosPicker(false);
}

void LibraryViewController::setUpGrid() {
    const std::shared_ptr<ui::View>& root = view();
    const graphics::Size size = root->bounds().size;
    auto offsetView = std::make_shared<KeyboardScrollOffsetView>(root->bounds());
    offsetView->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    root->addSubview(offsetView);

    auto layout = std::make_unique<CollectionFlowLayout>();
    layout->delegate = mDataSource;
    layout->hiddenCellMode = CollectionFlowLayout::ReduceOpacity{0.4};
    layout->showDropPlaceholders = false;
    layout->usesPerItemRowSpacing = false;
    mCollectionFlowLayout = layout.get();
    auto grid = CollectionViewPro::make({{0, 180}, {size.width, size.height - GRID_TOP}}, std::move(layout),
                                        std::make_unique<CollectionFadeAnimation>());
    grid->setAccessibilityIdentifier("library/grid");
    grid->registerCell<LibraryCell>("cell");
    grid->dataSource = mDataSource;
    grid->delegate = mDataSource;
    offsetView->addSubview(grid);
    offsetView->scrollView = grid->scrollView();
    ui::LayoutConstraint::activate({grid->topAnchor().constraint(
                                        (mIgnoreTopSafeArea ? root->topAnchor() : root->safeAreaLayoutGuide()->topAnchor()),
                                        GRID_TOP),
                                    grid->leftAnchor().constraint(root->leftAnchor()),
                                    grid->rightAnchor().constraint(root->rightAnchor()),
                                    grid->bottomAnchor().constraint(root->bottomAnchor())});
    mCollectionView = grid;
}

// --- Reload -------------------------------------------------------------------------------------

void LibraryViewController::reload() {
    updateLibraryMode();
    if (mInputs.engine) {
        LibraryInputs inputs = mInputs;
        inputs.brushTextureTab = mOptions.brushTextureTab;
        if (const auto d = delegate())
            if (const auto editor = d->getEditor(*this)) inputs.editorProject = editor->project();
        if (!inputs.editorProject) inputs.editorProject = mInputs.project;
        mLibrary = rebuildLibrary(mLibrary, inputs);
    }
    if (!isViewLoaded()) return;
    updateTitle();
    mDragAndDrop->update();
    const auto grid = collectionView();
    if (grid) {
        ui::EdgeInsets insets = mOptions.cellLayoutMode == LibraryCell::CellLayoutMode::list ? ui::EdgeInsets{} : GRID_INSETS;
        if (mInputs.mode == LibraryMode::marker) insets.left = insets.right = MARKER_SIDE_INSET;
        grid->contentInset = insets;
    }
    if (mCollectionFlowLayout) mCollectionFlowLayout->usesPerItemRowSpacing = mInputs.mode == LibraryMode::effects;
    mToolbars->refresh();

    // The tab selector: set and hidden by a clip, video or audio pick; else showing the tab in
    // the tabbed modes (never on the start screen).
    const auto d = delegate();
    const std::optional<int64_t> type = d ? d->getResourceTypeForSelection(*this) : std::nullopt;
    using Tab = Preferences::LibraryTab;
    if (const auto tabs = tabSelector()) {
        bool visible = false;
        if (type == LibraryItemType::animationClip || type == LibraryItemType::audioClip ||
            type == LibraryItemType::videoClip) {
            tabs->select(type == LibraryItemType::animationClip ? Tab::animationClips
                         : type == LibraryItemType::audioClip   ? Tab::audioClips
                                                                : Tab::videos);
        } else if (mInputs.mode == LibraryMode::project || mInputs.mode == LibraryMode::brushTexture ||
                   mInputs.mode == LibraryMode::clip) {
            // The tab the list follows: without a texture tab a brush-texture library lists grains,
            // so its selector shows grains too.
            const Tab stored = mInputs.engine ? mInputs.engine->preferences()->libraryTab() : Tab::animationClips;
            const Tab fallback = mInputs.mode == LibraryMode::brushTexture ? Tab::grainTextures : stored;
            tabs->select(mOptions.brushTextureTab.value_or(fallback));
            visible = mInputs.mode != LibraryMode::project;
        }
        tabs->setNeedsLayout();
        tabs->setHidden(!visible);
        if (visible) tabs->refresh();
        mTabSelectorVisible = visible;
    }
    mTitleRightWithVisibleSelector->setActive(mTabSelectorVisible);
    mTitleRightWithHiddenSelector->setActive(!mTabSelectorVisible);

    if (grid) grid->reloadData(false);
}

void LibraryViewController::updateTitle() {
    const auto label = titleLabel();
    const auto back = titleLabelButton();
    if (!label || !back) return;
    const Folder* open = mLibrary.openFolders.currentFolder(mLibrary.folders);
    if (!open) {
        const auto d = delegate();
        std::optional<std::string> title = d ? d->getTitle(*this) : std::nullopt;
        label->setText(title.value_or(localized("library")));
        label->setHidden(false);
        back->setHidden(true);
        return;
    }
    ui::Animator::performWithoutAnimation([&] {
        back->setTitle("\u2039 " + open->name);
        back->layoutIfNeeded();
    });
    label->setHidden(true);
    back->setHidden(false);
}

void LibraryViewController::scrollToFirstItem() {
    const auto grid = collectionView();
    if (!grid || mLibrary.assets.empty()) return;
    const std::optional<graphics::Rect> frame = grid->cellAttributesFrame(mLibrary.assets.front().id());
    if (!frame) return;
    if (const auto scroll = grid->scrollView()) scroll->scrollRectToVisible(*frame, false);
}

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

void LibraryViewController::updateSizeClass() {
    const double width = view()->bounds().size.width;
    updateWindowedSafeAreaInset(*this, 0.5f);
    mMobileConstraints.setSizeClass(width < MOBILE_WIDTH ? SizeClass::mobile : SizeClass::default_);
    if (const auto tabs = tabSelector()) {
        const bool mobile = sizeClass() == SizeClass::mobile;
        tabs->setCompactMode(mobile);
        tabs->segmentedControlRoot()->setHidden(mobile);
        if (tabs->compactButton()) tabs->compactButton()->setHidden(!mobile);
    }
    reload();
}

void LibraryViewController::onTabChanged(Preferences::LibraryTab tab) {
    if (mInputs.mode == LibraryMode::clip) {
        if (mInputs.engine) mInputs.engine->preferences()->setLibraryTab(tab);
    } else {
        mOptions.brushTextureTab = tab;
    }
    if (const auto grid = collectionView()) {
        if (const auto primary = grid->primarySelection()) grid->deselectCell(*primary);
        grid->resetSecondarySelection();
    }
    reload();
}

void LibraryViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const std::weak_ptr<LibraryViewController> weak = self();
    dispatch::Queue::main().async([weak] {
        const auto s = weak.lock();
        if (!s) return;
        const auto grid = s->collectionView();
        const std::optional<graphics::Size> size = grid ? std::optional(grid->frame().size) : std::nullopt;
        if (s->mDidPerformInitialLayout && size == s->mPreviousCollectionViewSize) return;
        s->mDidPerformInitialLayout = true;
        s->mPreviousCollectionViewSize = size;
        s->updateSizeClass();
    });
}

void LibraryViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    reload();
}

void LibraryViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    if (const auto d = delegate()) d->libraryDidDisappear(*this);
}

void LibraryViewController::leaveSelectionMode() {
    mInSelectionMode = false;
    if (const auto grid = collectionView()) {
        if (const auto primary = grid->primarySelection()) grid->deselectCell(*primary);
        grid->resetSecondarySelection();
    }
}

// --- Folders ------------------------------------------------------------------------------------

void LibraryViewController::openFolder(const GUID& id) {
    mLibrary.openFolders.open(id);
    if (mInputs.engine && mInputs.mode == LibraryMode::project) mInputs.engine->projectManager()->folderStack.open(id);
    else if (mInputs.mode == LibraryMode::clip && mInputs.project) mInputs.project->resources()->folderStack.open(id);
    reload();
    scrollToFirstItem();
}

void LibraryViewController::closeCurrentFolder() {
    if (!mLibrary.openFolders.openFolders.empty()) mLibrary.openFolders.openFolders.pop_back();
    FolderStack* stored = nullptr;
    if (mInputs.engine && mInputs.mode == LibraryMode::project) stored = &mInputs.engine->projectManager()->folderStack;
    else if (mInputs.mode == LibraryMode::clip && mInputs.project) stored = &mInputs.project->resources()->folderStack;
    if (stored && !stored->openFolders.empty()) stored->openFolders.pop_back();
    reload();
    scrollToFirstItem();
}

std::optional<GUID> LibraryViewController::createFolder() {
    if (!mInputs.engine) return std::nullopt;
    std::optional<GUID> parent;
    if (!mLibrary.openFolders.openFolders.empty()) parent = mLibrary.openFolders.openFolders.back();
    std::optional<GUID> id;
    if (mInputs.mode == LibraryMode::project) {
        const std::shared_ptr<ProjectManager>& projects = mInputs.engine->projectManager();
        projects->folders.update([&](Folders& folders) { id = folders.createFolder(std::nullopt, parent); });
        projects->saveProjectsLibraryMetadata();
    } else if (mInputs.mode == LibraryMode::clip) {
        const auto d = delegate();
        const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr;
        if (!editor) return std::nullopt;
        id = createLibraryFolder(*editor, parent);
    }
    if (!id) return std::nullopt;
    reload();
    if (const auto grid = collectionView()) {
        grid->selectCell(*id, false);
        if (const auto cell = std::dynamic_pointer_cast<LibraryCell>(grid->cell(*id))) cell->nameInput()->becomeFirstResponder();
    }
    return id;
}

void LibraryViewController::moveItems(const std::vector<AssetEntry>& entries, const std::optional<GUID>& toFolder) {
    if (!mInputs.engine) return;
    std::vector<GUID> ids;
    for (const AssetEntry& e : entries) ids.push_back(e.id());
    if (mInputs.mode == LibraryMode::project) {
        const std::shared_ptr<ProjectManager>& projects = mInputs.engine->projectManager();
        projects->folders.update([&](Folders& folders) { folders.move(ids, toFolder); });
        projects->saveProjectsLibraryMetadata();
    } else if (mInputs.mode == LibraryMode::clip) {
        const auto d = delegate();
        const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(*this) : nullptr;
        if (!editor) return;
        moveLibraryItems(*editor, ids, toFolder);
    } else {
        return;
    }
    if (const auto grid = collectionView()) grid->resetSecondarySelection();
    reload();
}

// --- The grid -----------------------------------------------------------------------------------

const AssetEntry* LibraryViewController::entryAt(int64_t item) const {
    if (item < 0 || item >= int64_t(mLibrary.assets.size())) return nullptr;
    return &mLibrary.assets[size_t(item)];
}

std::vector<ui::KeyCommand> LibraryViewController::keyCommands() { return mSelectionActions->keyCommands(); }

// --- Search ---------------------------------------------------------------------------------

void LibraryViewController::setSearchString(const std::string& text) {
    mInputs.searchString = text;
    reload();
}

}  // namespace pemlark
