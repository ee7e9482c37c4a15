#pragma once
// The bones of one bone effect as a tree: a page the effect's inspector pushes. A tap picks the
// bone the bone tool works on; dragging rows re-parents or reorders bones as one undoable step.
// Rows are the bones' indices in decimal. The page reads the clip and the bone tool afresh at
// every reload and keeps no model of its own. Main thread only.
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/toolkit/inspector/Refreshable.hpp"
#include "engine/ui/layers/LayersViewDelegate.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class BoneEffect;
class BoneToolForPanels;
struct Bone;

// The bones' tree: a bone whose parent index is negative or past the bones is a root; children
// in ascending index order. Never collapsed.
class BoneHierarchyResolver final : public Hierarchy {
public:
    explicit BoneHierarchyResolver(const std::vector<Bone>& bones);
    [[nodiscard]] std::vector<GUID> getRootIds() const override { return mRoots; }
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override;
    [[nodiscard]] bool isCollapsed(const GUID&) const override { return false; }

private:
    std::vector<GUID> mRoots;
    std::unordered_map<GUID, std::vector<GUID>> mChildren;
};

class BoneHierarchyViewController final : public ui::ViewController,
                                          public LayersViewDelegate,
                                          public LayerCellConfigurationDelegate,
                                          public Refreshable {
public:
    std::weak_ptr<AnimationEditor> editor;
    // Set where the panel is made, with the editor.
    std::weak_ptr<ScreensEngine> engine;
    std::optional<GUID> boneEffectId;
    [[nodiscard]] std::shared_ptr<LayersView> hierarchyLayersView() const { return mList.lock(); }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void refresh() override;

    std::shared_ptr<FlattenedHierarchy> getLayerHierarchy(LayersView& list) override;
    bool canLayerBeParent(LayersView& list, const GUID& id) override;
    std::optional<GUID> getSelectedLayerId(LayersView& list) override;
    std::shared_ptr<ui::ViewController> getPresentingViewController() override;
    std::shared_ptr<ScreensEngine> getEngine(LayersView& list) override;
    std::shared_ptr<AnimationEditor> getAnimationEditor(LayersView&) override { return editor.lock(); }
    bool canLockLayers() override { return false; }
    bool canDuplicateLayers() override { return true; }
    bool allowsSwipeActions() override { return false; }
    bool allowsEmptySelection() override { return false; }
    void layersViewSelectLayer(LayersView& list, const GUID& id, bool secondary) override;
    void layersViewMove(LayersView& list, const std::vector<LayersViewMoveItem>& items) override;
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override;

private:
    [[nodiscard]] std::shared_ptr<BoneEffect> boneEffect() const;
    [[nodiscard]] std::shared_ptr<BoneToolForPanels> selectedBoneTool() const;

    std::weak_ptr<LayersView> mList;
    bool mDidPerformInitialLayout = false;
};

}  // namespace pemlark
