#pragma once
// The clip's transform hierarchy, which layers follow which: a popover of the timeline with two
// linked lists, every layer not yet in the hierarchy on the left and the hierarchy as a tree on
// the right. Dragging a row from left to right adds it, within the right list re-parents it, and
// back to the left takes it out, each drag one undoable step. A tip fills the right while the
// hierarchy is empty. It reloads only on its first layout and after its own moves. Main thread
// only.
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/layers/LayerRows.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>

namespace pemlark {

class AnimationEditor;
class ScreensEngine;

// Every layer of the clip, groups and hidden groups opened, leaving out background layers and
// the layers already in the transform hierarchy; flat.
class HierarchyForAllLayers final : public Hierarchy {
public:
    explicit HierarchyForAllLayers(std::weak_ptr<AnimationEditor> editor) : mEditor(std::move(editor)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override;
    [[nodiscard]] std::vector<GUID> getChildren(const GUID&) const override { return {}; }
    [[nodiscard]] bool isCollapsed(const GUID&) const override { return false; }

private:
    std::weak_ptr<AnimationEditor> mEditor;
};

class TransformHierarchyViewController final : public ui::ViewController,
                                               public LayerCellConfigurationDelegate {
public:
    // While a panel is open the timeline leaves its hierarchy button alone.
    static bool isOpen;
    ~TransformHierarchyViewController() override;

    std::weak_ptr<AnimationEditor> editor;
    // Set where the panel is made, with the editor.
    std::weak_ptr<ScreensEngine> engine;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void reloadData(bool animated);

    [[nodiscard]] std::shared_ptr<LayersView> allLayersView() const { return mAllLayers.lock(); }
    [[nodiscard]] std::shared_ptr<LayersView> hierarchyLayersView() const { return mHierarchy.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> instructionsView() const { return mInstructions.lock(); }

    // The rows of the left list (every layer outside the hierarchy, flat) or of the right one
    // (the hierarchy, every row taking children).
    [[nodiscard]] LayerRows rows(bool left) const;
    // A drop into the right list adds or re-parents the layers, into the left one takes them
    // out; one undo step.
    void moveLayers(const std::vector<LayersViewMoveItem>& items, bool left);
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override;

private:
    [[nodiscard]] bool isLeft(const LayersView& list) const { return &list == mAllLayers.lock().get(); }

    // The drops of one of the two lists.
    class ListActions final : public LayerRowActions {
    public:
        ListActions(std::weak_ptr<TransformHierarchyViewController> owner, bool left)
            : mOwner(std::move(owner)), mLeft(left) {}
        void move(const std::vector<LayersViewMoveItem>& items) override;

    private:
        std::weak_ptr<TransformHierarchyViewController> mOwner;
        bool mLeft;
    };

    std::shared_ptr<ListActions> mLeftActions, mRightActions;
    std::weak_ptr<ui::View> mInstructions;
    std::weak_ptr<LayersView> mAllLayers, mHierarchy;
    bool mDidPerformInitialLayout = false;
};

}  // namespace pemlark
