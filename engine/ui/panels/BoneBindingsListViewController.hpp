#pragma once
// Which layers the bone tool's selected bone moves: a page the bone effect's inspector pushes,
// listing the layer the effect is attached to and the layers below it. A tap binds a row's layer
// to the bone or unbinds it, the reset button unbinds every layer, each one undoable step. While
// a bone is selected the page keeps the bone tool binding layers; it closes itself when the tool,
// the effect, the panel's properties side or the tool's mode change. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/model/values/Bone.hpp"
#include "engine/toolkit/inspector/Refreshable.hpp"
#include "engine/ui/Forward.hpp"
#include "engine/ui/layers/LayerRowActions.hpp"
#include "engine/ui/layers/LayerRows.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <optional>
#include <unordered_map>

namespace pemlark {

class AnimationEditor;
class ScreensEngine;

namespace ui {
class Label;
class TextView;
}  // namespace ui
class BoneBindingsListViewController;
class BoneEffect;
class BoneToolForPanels;
class ScreensEngine;
class Button;
class LayerPanelsHost;

// The effect's target as the only root while a bone is selected; a group's children, and a
// frame-by-frame layer's drawing layers at the current frame, below it.
class BoneBindingsLayerHierarchyResolver final : public Hierarchy {
public:
    BoneBindingsLayerHierarchyResolver(std::weak_ptr<AnimationEditor> editor,
                                       std::weak_ptr<BoneBindingsListViewController> panel,
                                       std::shared_ptr<BoneEffect> effect)
        : mEditor(std::move(editor)), mPanel(std::move(panel)), mEffect(std::move(effect)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override;
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override;
    [[nodiscard]] bool isCollapsed(const GUID& id) const override;

private:
    std::weak_ptr<AnimationEditor> mEditor;
    std::weak_ptr<BoneBindingsListViewController> mPanel;
    std::shared_ptr<BoneEffect> mEffect;
};

class BoneBindingsListViewController final : public ui::ViewController,
                                             public LayerRowActions,
                                             public LayerCellConfigurationDelegate,
                                             public InspectorAwareViewController,
                                             public Refreshable {
public:
    BoneBindingsListViewController();
    ~BoneBindingsListViewController() override;

    std::weak_ptr<AnimationEditor> editor;
    // Set where the panel is made, with the editor.
    std::weak_ptr<ScreensEngine> engine;
    std::optional<GUID> boneEffectId;
    // The editor screen's rows and panel state; unset: the screen of the editor's Editor.
    std::weak_ptr<LayerPanelsHost> host;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void refresh() override { reloadData(false); }
    void reloadData(bool animated);
    void toggleBinding(const GUID& layer);
    void resetBindings();

    [[nodiscard]] std::shared_ptr<LayersView> layersView() const { return mList.lock(); }
    [[nodiscard]] std::shared_ptr<ui::TextView> instructionsLabel() const { return mInstructions.lock(); }
    [[nodiscard]] std::shared_ptr<ui::Label> boneLabel() const { return mBoneLabel.lock(); }
    [[nodiscard]] std::shared_ptr<Button> resetButton() const { return mResetButton.lock(); }
    [[nodiscard]] const std::shared_ptr<FlattenedHierarchy>& hierarchy() const { return mHierarchy; }
    [[nodiscard]] const std::unordered_map<GUID, BoneIndexBindSet>& boneBindSets() const { return mBoneBindSets; }
    [[nodiscard]] bool isGroupCollapsed(const GUID& id) const;

    // InspectorAwareViewController: a refresh while the inspector is hidden closes the page.
    [[nodiscard]] bool dismissesWhenInspectorIsHidden() const override { return true; }

    // The clip's layers as rows; no selection, nothing takes children.
    [[nodiscard]] LayerRows rows() const;
    // A tap binds the row's layer to the bone or unbinds it.
    void select(const GUID& row, bool secondary) override;
    void setCollapsed(const GUID& row, bool collapsed) override;
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override;

private:
    [[nodiscard]] std::shared_ptr<BoneEffect> boneEffect() const;
    [[nodiscard]] std::shared_ptr<BoneToolForPanels> boneTool() const;
    // The tool's bone when it lies within the effect's bones.
    [[nodiscard]] std::optional<int64_t> selectedBone(const BoneEffect& effect) const;
    [[nodiscard]] LayerPanelsHost* panelsHost() const;
    void recordBones(BoneEffect& effect, std::vector<Bone> bones);

    std::optional<BoneToolState::EditMode> mInitialBoneToolMode;
    std::weak_ptr<LayersView> mList;
    std::weak_ptr<ui::TextView> mInstructions;
    std::weak_ptr<ui::Label> mBoneLabel;
    std::weak_ptr<Button> mResetButton;
    std::shared_ptr<FlattenedHierarchy> mHierarchy;
    std::unordered_map<GUID, BoneIndexBindSet> mBoneBindSets;
    std::unordered_map<GUID, bool> mGroupIsCollapsed;
    bool mDidPerformInitialLayout = false;
};

}  // namespace pemlark
