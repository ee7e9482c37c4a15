#pragma once
// The popover in which the artist picks the brush of one brush-like tool (brush, eraser or
// smudge): the brush library's collections in a narrow left pane, the selected collection's
// brushes in the right one, a "+" menu (new brush, new collection, import), the Edit button and
// the menus of the selected collection and brush. The screen keeps no selection of its own: the
// selection is the tool's state, every change goes through the tool. Its panes' data source and
// delegate, its drag and drop, and its menus are adapters of their own. The creator sets engine,
// editor and brushToolType before the view loads; a screen loaded without them is a programming
// error, while an engine or editor gone later leaves the panes empty and the actions inert.
// Main thread only.
#include "engine/brush/DeleteConfirmationPresenter.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/io/import/ImportResult.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class BrushLibraryDragAndDrop;
class BrushLibraryPanes;
class BrushToolForScreens;
class Button;
class CollectionViewPro;
class Editor;
class ScreensEngine;
class Toolbar;

class BrushLibraryViewController final : public ui::ViewController,
                                         public DeleteConfirmationPresenter,
                                         public ui::DocumentPickerDelegate {
public:
    // The popover's width, and its height as the editor's view height less this inset.
    static constexpr double PREFERRED_WIDTH = 405;
    static constexpr double EDITOR_HEIGHT_INSET = 140;
    // The top bar's height below the safe area's top; the Edit button's height and its inset
    // from the sides and the bottom; the collections pane's width and left inset, its row height;
    // the brushes pane's right inset.
    static constexpr double TOOLBAR_HEIGHT = theme::TOOLBAR_HEIGHT;
    static constexpr double EDIT_BUTTON_HEIGHT = 50, EDIT_BUTTON_INSET = 7;
    static constexpr double COLLECTIONS_WIDTH = 149, COLLECTIONS_LEFT = 1, COLLECTION_ROW_HEIGHT = 40;
    static constexpr double BRUSHES_RIGHT_INSET = 5;
    static constexpr Int2 DEFAULT_BRUSH_CELL_SIZE{250, 80};
    // Posted on the editor's notifications when its window changes size.
    static constexpr std::string_view WINDOW_SIZE_CHANGED_NOTIFICATION = "com.vantorel.pemlark.editor.windowSizeChanged";
    static constexpr std::string_view COLLECTION_CELL = "collectionCell";
    static constexpr std::string_view BRUSH_CELL = "brushCell";
    // The file types the import picker offers, in order.
    static const std::vector<std::string>& importTypeIdentifiers();

    BrushLibraryViewController();
    ~BrushLibraryViewController() override;

    std::weak_ptr<ScreensEngine> engine;
    std::weak_ptr<Editor> editor;
    ToolType brushToolType = ToolType::brush;
    Int2 brushCellSize = DEFAULT_BRUSH_CELL_SIZE;

    [[nodiscard]] const std::shared_ptr<Toolbar>& toolbar() const { return mToolbar; }
    [[nodiscard]] std::shared_ptr<CollectionViewPro> collectionSelectionView() const { return mCollectionSelectionView.lock(); }
    [[nodiscard]] std::shared_ptr<CollectionViewPro> brushSelectionView() const { return mBrushSelectionView.lock(); }
    [[nodiscard]] std::shared_ptr<Button> editButton() const { return mEditButton.lock(); }
    [[nodiscard]] const std::shared_ptr<BrushLibraryPanes>& panes() const { return mPanes; }
    [[nodiscard]] const std::shared_ptr<BrushLibraryDragAndDrop>& dragAndDrop() const { return mDragAndDrop; }

    // The tool served and its selection; none once the editor or the tool is gone.
    [[nodiscard]] std::shared_ptr<BrushToolForScreens> brushTool() const;
    [[nodiscard]] std::optional<BrushToolState> toolState() const;
    // Stores the state through the tool (nothing without one).
    void setToolState(BrushToolState state);
    // The collections of the library in order; none without an engine.
    [[nodiscard]] std::vector<BrushCollectionHandle> collections() const;
    // The selected collection's brushes; none without an engine or when it cannot be read.
    [[nodiscard]] std::vector<BrushSettingsHandle> selectedCollectionBrushes() const;

    // Both panes reloaded, then their selection set to the tool's collection and brush.
    void reload(bool animated);
    // Each pane scrolled the least that shows its selected item; false while the panes have no
    // size yet.
    bool scrollToSelection();
    void updatePreferredContentSize();
    // A tap on a pane's cell: another item is selected through the tool, the selected one opens
    // its menu. An unavailable item does nothing.
    void didTapCollection(const GUID& id, const std::shared_ptr<ui::View>& cell);
    void didTapBrush(const GUID& id, const std::shared_ptr<ui::View>& cell);

    // The one place that presents the brush editor on the selected brush, full screen over the
    // editor's view; the brush editor closes through dismissBrushEditor.
    void openBrushEditor();
    // While the brush editor opened here is presented, the panes reloaded first (its edited
    // name, badge and thumbnail shown); then the dismissal.
    void dismissBrushEditor(bool animated, std::function<void()> completion = {});
    // The import's document picker: a brush, a brush collection or a brush pack, one file.
    void presentImportPicker();
    // The picked files' import; the first result naming a collection of the library selects it.
    void importPickedFiles(const std::vector<std::filesystem::path>& urls);
    void onImportCompleted(const std::optional<ImportResult>& result, const std::optional<Error>& error);

    // DeleteConfirmationPresenter
    void presentDeleteWarning(std::string itemText, std::string elementName, std::function<void()> onConfirm) override;
    // ui::DocumentPickerDelegate
    void documentPickerDidPickDocuments(ui::DocumentPickerViewController& picker,
                                        const std::vector<std::filesystem::path>& urls) override;

    // The brush-thumbnail definition the panes open around their passes.
    void beginThumbnailDefinition();
    void endThumbnailDefinition();

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    [[nodiscard]] std::shared_ptr<BrushLibraryViewController> self();
    void buildToolbar();
    void buildPanes();

    std::shared_ptr<Toolbar> mToolbar;
    std::weak_ptr<CollectionViewPro> mCollectionSelectionView;
    std::weak_ptr<CollectionViewPro> mBrushSelectionView;
    std::weak_ptr<Button> mEditButton;
    AutoremovedObservers mObservations;
    std::shared_ptr<BrushLibraryPanes> mPanes;
    std::shared_ptr<BrushLibraryDragAndDrop> mDragAndDrop;
    bool mScrollToSelectionPending = false;
    std::weak_ptr<ui::ViewController> mPresentedBrushEditor;
    // The thumbnail manager of the teardown's empty pass.
    std::weak_ptr<ScreensEngine> mThumbnailEngine;
};

}  // namespace pemlark
