#pragma once
// The bones of one bone effect as a tree: a page the effect's inspector pushes. A tap picks the
// bone the bone tool works on; dragging rows re-parents or reorders bones as one undoable step.
// Rows are the bones' indices in decimal. The page reads the clip and the bone tool afresh at
// every reload and keeps no model of its own. Main thread only.
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/toolkit/inspector/Refreshable.hpp"
#include "engine/ui/Forward.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/layers/LayerRows.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class AnimationEditor;
class BoneEffect;
class BoneTool;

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
                                          public LayerRowActions,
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

    // The effect's bones as rows, the tool's bone primary; every bone takes children.
    [[nodiscard]] LayerRows rows() const;
    void select(const GUID& row, bool secondary) override;
    void move(const std::vector<LayersViewMoveItem>& items) override;
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override;

private:
    [[nodiscard]] std::shared_ptr<BoneEffect> boneEffect() const;
    [[nodiscard]] std::shared_ptr<BoneToolForPanels> selectedBoneTool() const;

    std::weak_ptr<LayersView> mList;
    bool mDidPerformInitialLayout = false;
};

}  // namespace pemlark
