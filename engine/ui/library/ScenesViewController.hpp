#pragma once
// The open project's scenes, listed in their stored order: a tap shows a scene, the add button
// makes a new one, a left swipe renames, duplicates or deletes one, and a drag reorders them.
// Adding, duplicating and deleting are undoable clip commands; renaming and reordering change the
// project directly. An undo or redo while the list shows reloads it. Every operation does nothing
// once the editor has gone. Main thread only.
#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <functional>
#include <memory>
#include <string>

namespace pemlark {

class ActionsPopover;
class AnimationEditor;
class Button;
class TextField;

class SceneCell final : public CollectionViewProCell {
public:
    explicit SceneCell(graphics::Rect frame = {});
    // Once owned by its collection view.
    void setUp();

    // Set while a rename is in progress.
    std::function<void(const std::string&)> onNameChanged;
    [[nodiscard]] std::shared_ptr<TextField> label() const { return mLabel.lock(); }
    // The label becomes editable and first responder.
    void startRename(std::function<void(const std::string&)> onName);
    // The end of the label's editing: its text to onNameChanged, the label no longer editable.
    void onInputChanged();

    void setSelected(bool selected, bool secondary) override;
    [[nodiscard]] bool supportsSwipeActions() const override { return true; }
    // A right click on the row.
    std::function<void(SceneCell&)> onSecondaryClick;

private:
    std::weak_ptr<TextField> mLabel;
};

class ScenesViewController final : public ui::ViewController,
                                   public CollectionViewProDataSource,
                                   public CollectionViewProDelegate,
                                   public CollectionViewProDragDelegate,
                                   public CollectionViewProDropDelegate {
public:
    static constexpr double WIDTH = 320, ROW_HEIGHT = 50, LIST_TOP = 62, MAX_HEIGHT = 500;

    // Set before the view loads.
    std::weak_ptr<AnimationEditor> editor;

    [[nodiscard]] std::shared_ptr<CollectionViewPro> collectionView() const { return mCollectionView.lock(); }
    [[nodiscard]] std::shared_ptr<Button> addButton() const { return mAddButton.lock(); }

    // The list again, the shown scene selected and scrolled to, the height following the count.
    void reloadScenes();
    void addScene();
    void renameScene(const GUID& scene);
    void duplicateScene(const GUID& scene);
    void deleteScene(const GUID& scene);
    // The row's swipe actions (rename, duplicate, delete) as a menu over the row, as a right
    // click opens it; none outside the scenes.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeSceneMenu(PMIndexPath indexPath);
    void showSceneMenu(SceneCell& cell);
    // The menu shown last, while it lives.
    [[nodiscard]] std::shared_ptr<ActionsPopover> sceneMenu() const { return mSceneMenu.lock(); }

    // CollectionViewProDataSource
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    // CollectionViewProDelegate
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    std::shared_ptr<SwipeActionsConfiguration> collectionViewProSwipeActionsFor(CollectionViewPro& collectionView,
                                                                               SwipeDirection direction,
                                                                               PMIndexPath indexPath) override;
    // CollectionViewProDragDelegate
    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& collectionView, CollectionViewProCell& cell,
                                                           graphics::Point locationInCell) override;
    void collectionViewProWillBeginDragWith(CollectionViewPro& collectionView, CollectionDragSession& session) override;
    void collectionViewProDidCancelDragWith(CollectionViewPro& collectionView, CollectionDragSession* session) override;
    // The shown scene marked again: while its row was dragged it had no place to be selected in.
    void collectionViewProDidFinishDragSession(CollectionViewPro& collectionView) override;
    // CollectionViewProDropDelegate
    std::shared_ptr<CollectionViewDropProposal> collectionViewProDropProposalFor(CollectionViewPro& collectionView,
                                                                                 CollectionViewProCell& cell,
                                                                                 CollectionDragSession& session) override;
    void collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                          CollectionViewProDropCoordinator& coordinator) override;

protected:
    void viewDidLoad() override;

private:
    [[nodiscard]] std::shared_ptr<ScenesViewController> self();
    void commitRename(const GUID& scene, SceneCell& cell, const std::string& text);

    std::weak_ptr<CollectionViewPro> mCollectionView;
    std::weak_ptr<ActionsPopover> mSceneMenu;
    std::weak_ptr<Button> mAddButton;
    AutoremovedObservers mObservations;
};

}  // namespace pemlark
