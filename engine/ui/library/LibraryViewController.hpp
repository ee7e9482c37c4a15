#pragma once
// The asset library screen: a title (a back button inside a folder), the main toolbar, a search
// bar and the grid of the library's entries, with a selection toolbar at the bottom in selection
// mode. Its client (the delegate) decides the mode through the item type it picks (projects for
// the start screen), the title and whether the library may be edited, and receives the pick.
// Every change of what it shows runs one reload: the items are rebuilt from the engine's
// managers, the title, toolbars and insets follow the state, and the grid diffs itself against
// the new items. Views below 660 points wide take the mobile size class. The screen keeps the
// state; its header, toolbars, grid roles, imports, new items, selection actions and export are
// parts it owns. Made with its plain constructor, then inject; main thread only.
#include "engine/core/Preferences.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/layout/LayoutConstraints.hpp"
#include "engine/ui/library/AssetLibrary.hpp"
#include "engine/ui/library/LibraryDataSource.hpp"
#include "engine/ui/library/LibraryDragAndDrop.hpp"
#include "engine/ui/library/LibraryExport.hpp"
#include "engine/ui/library/LibraryHeader.hpp"
#include "engine/ui/library/LibraryImport.hpp"
#include "engine/ui/library/LibraryNewItems.hpp"
#include "engine/ui/library/LibrarySearch.hpp"
#include "engine/ui/library/LibrarySelectionActions.hpp"
#include "engine/ui/library/LibraryToolbars.hpp"
#include "engine/ui/library/LibraryCell.hpp"
#include "engine/ui/library/LibraryCellActions.hpp"
#include "platform/ui/controls/SearchBar.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

class AnimationEditor;
class LibraryViewController;

class LibraryViewControllerDelegate {
public:
    virtual ~LibraryViewControllerDelegate() = default;
    // The root level's title; none: the localised "library".
    virtual std::optional<std::string> getTitle(LibraryViewController& library) = 0;
    virtual std::shared_ptr<AnimationEditor> getEditor(LibraryViewController& library) = 0;
    virtual std::shared_ptr<ui::ViewController> getViewController() = 0;
    virtual bool allowsEditing(LibraryViewController& library) = 0;
    // The item type the client picks (LibraryItemType): it decides the mode.
    virtual std::optional<int64_t> getResourceTypeForSelection(LibraryViewController& library) = 0;
    virtual void exportItems(LibraryViewController& library, const std::vector<LibraryResourceHandle>& resources,
                             const std::vector<GUID>& folders) = 0;
    virtual void didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) = 0;
    virtual void libraryDidDisappear(LibraryViewController& library) = 0;
};

class LibraryViewController final : public ui::ViewController {
public:
    LibraryViewController();
    ~LibraryViewController() override;

    // Before the view loads. No project: the mode follows the delegate (projects for none).
    void inject(std::shared_ptr<Project> project, std::shared_ptr<ScreensEngine> engine,
                std::optional<AnimationClipHandle> markerClip, std::optional<GUID> projectId,
                std::optional<std::unordered_set<LayerType>> effectTargetLayerTypes, bool ignoreTopSafeArea,
                std::optional<graphics::Rect> initialViewFrame, const std::shared_ptr<LibraryViewControllerDelegate>& delegate);

    // What the client sets before the view loads: the cells' layout, the photo picker opened at
    // once, videos imported as their sound, and the brush-texture tab, which the tab selector
    // changes.
    struct Options {
        LibraryCell::CellLayoutMode cellLayoutMode = LibraryCell::CellLayoutMode::grid;
        bool immediateImportFromPhotos = false;
        bool importVideosAsAudioFiles = false;
        std::optional<Preferences::LibraryTab> brushTextureTab;
    };
    void setOptions(const Options& options) { mOptions = options; }
    [[nodiscard]] const Options& options() const { return mOptions; }

    // What the list is built from: the injected engine, project, marker clip and effect
    // targets, the mode and the search text.
    [[nodiscard]] const LibraryInputs& inputs() const { return mInputs; }
    [[nodiscard]] LibraryMode libraryMode() const { return mInputs.mode; }
    [[nodiscard]] const AssetLibrary& library() const { return mLibrary; }
    [[nodiscard]] bool inSelectionMode() const { return mInSelectionMode; }
    [[nodiscard]] MobileConstraintsManager::SizeClass sizeClass() const { return mHeader->sizeClass(); }
    [[nodiscard]] std::shared_ptr<LibraryViewControllerDelegate> delegate() const { return mDelegate.lock(); }
    [[nodiscard]] const std::shared_ptr<ScreensEngine>& engine() const { return mInputs.engine; }
    [[nodiscard]] const std::shared_ptr<Project>& project() const { return mInputs.project; }
    // The grid's data source, layout delegate and delegate, and what its cells report to.
    [[nodiscard]] LibraryDataSource& dataSource() const { return *mDataSource; }
    [[nodiscard]] const std::shared_ptr<LibraryCellActions>& cellActions() const { return mCellActions; }
    // The grid's drag and drop of entries into and out of folders.
    [[nodiscard]] const std::shared_ptr<LibraryDragAndDrop>& dragAndDrop() const { return mDragAndDrop; }
    // Files picked or dropped from outside, imported into the mode's library.
    [[nodiscard]] const std::shared_ptr<LibraryImport>& importer() const { return mImport; }
    [[nodiscard]] std::shared_ptr<LibraryViewController> self();
    [[nodiscard]] bool allowsEditing();
    // Selection mode on or off, the grid's selection kept.
    void setInSelectionMode(bool on) { mInSelectionMode = on; }

    // The views, once loaded.
    [[nodiscard]] std::shared_ptr<CollectionViewPro> collectionView() const { return mCollectionView.lock(); }
    // The title, search bar and tab selector.
    [[nodiscard]] LibraryHeader& header() const { return *mHeader; }
    // The selector's choice: the clip tab in the preferences, the texture tab on the screen;
    // the selection is cleared and the library reloads.
    void onTabChanged(Preferences::LibraryTab tab);
    // The main and the selection toolbar, and the menus they open.
    [[nodiscard]] LibraryToolbars& toolbars() const { return *mToolbars; }

    // Rebuilds the items and brings the screen in line with them.
    void reload();
    void toggleSelectionMode();
    // Selection mode off, the primary selection deselected, the secondary one cleared.
    void leaveSelectionMode();

    // Folders.
    void openFolder(const GUID& id);
    void closeCurrentFolder();
    std::optional<GUID> createFolder();
    void moveItems(const std::vector<AssetEntry>& entries, const std::optional<GUID>& toFolder);

    // New projects and clips through the configuration screen.
    [[nodiscard]] LibraryNewItems& newItems() const { return *mNewItems; }

    // The selection toolbar's actions; in selection mode Delete, F2 and Escape act as its delete
    // and rename (when enabled) and as done.
    [[nodiscard]] LibrarySelectionActions& selectionActions() const { return *mSelectionActions; }
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands() override;

    // The selection's export.
    [[nodiscard]] LibraryExport& exporter() const { return *mExport; }

    // The list narrowed to the entries whose names hold the text, case folded (empty: every
    // entry), then reloaded.
    void setSearchString(const std::string& text);

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    Options mOptions;
    // The rebuild's inputs but the brush-texture tab (an option) and the editor's project.
    LibraryInputs mInputs;
    std::weak_ptr<LibraryViewControllerDelegate> mDelegate;
    std::weak_ptr<CollectionViewPro> mCollectionView;
    CollectionFlowLayout* mCollectionFlowLayout = nullptr;  // owned by the grid
    AssetLibrary mLibrary;
    bool mInSelectionMode = false;
    bool mIgnoreTopSafeArea = false;
    std::optional<graphics::Rect> mInitialViewFrame;
    // The grid's size (none without a grid) at the last layout pass; unset before the first.
    std::optional<std::optional<graphics::Size>> mLaidOutGridSize;
    std::shared_ptr<LibraryDataSource> mDataSource;
    std::shared_ptr<LibraryDragAndDrop> mDragAndDrop;
    std::shared_ptr<LibraryImport> mImport;
    std::shared_ptr<LibraryCellActions> mCellActions;
    std::shared_ptr<LibraryExport> mExport;
    std::shared_ptr<LibraryNewItems> mNewItems;
    std::shared_ptr<LibrarySelectionActions> mSelectionActions;
    std::shared_ptr<LibraryToolbars> mToolbars;
    std::shared_ptr<LibraryHeader> mHeader;
};

}  // namespace pemlark
