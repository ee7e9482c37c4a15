#pragma once
// The bone tool: edits the bones of the selected bone effect in its target layer's local space
// (skinning space). A tap selects the nearest bone or offers its actions, a drag creates a bone
// (add-bones mode) or moves, lengthens or turns one (transform mode: keyframes while effects
// are rendered, else the bind pose), and binding mode binds layers to a bone. Adding bones
// hides effects, transforming bones shows them. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/bone/BoneToolForPanels.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class ActionsPopover;
class PanGestureRecognizer;
class TapGestureRecognizer;
class UniversalGestureRecognizerDelegate;

class BoneTool final : public BaseTool, public BoneToolForPanels, public std::enable_shared_from_this<BoneTool> {
public:
    // What a drag of the picked bone changes.
    enum class EditableChannel { position, rotation, scale };
    // The result of a bone pick, in skinning space.
    struct BonePick {
        int64_t index = -1;
        EditableChannel channel = EditableChannel::position;
        BonePose pose{{0, 0}, 0, 1};
        Float2 closestPoint{0, 0};
        bool operator==(const BonePick&) const = default;
    };
    // The handles of a bone of the pose: at the fraction min(tau / length, 0.1) from its root
    // (position) and from its tip (scale); both at the root for a bone of length 0.
    struct BoneHandles {
        Float2 position;
        Float2 scale;
    };
    [[nodiscard]] static BoneHandles boneHandles(const BonePose& pose, float tau);
    // The bone under p: a position or scale handle (when its editing is on) within tau of p and
    // nearer than the best handle so far, else the body nearest so far. Ties keep the lower
    // index; a later body nearer than an earlier handle still wins.
    [[nodiscard]] static BonePick pickBone(Float2 p, const std::vector<BonePose>& poses, float tau,
                                           bool positionEditingEnabled, bool scaleEditingEnabled,
                                           const std::function<bool(int64_t)>& isCandidate);
    // The name of a new bone: "B" and the first number from count + 1 no bone carries.
    [[nodiscard]] static std::string newBoneName(const std::vector<Bone>& bones);

    BoneTool(std::weak_ptr<Editor> editor, BoneToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::bone; }
    [[nodiscard]] BoneToolForPanels* boneToolForPanels() override { return this; }
    [[nodiscard]] const BoneToolState& state() const override { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState; a new edit mode
    // renders the canvas anew.
    void setState(BoneToolState state) override;
    // A rig without bones starts in the add-bones mode (the tool's other options kept).
    void effectWasSelected(const BaseLayer& effect) override;
    void saveState(EditorState& state) const override { state.boneToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.boneToolState); }
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override { return false; }
    [[nodiscard]] bool supportsEffects() const override { return mState.editMode != BoneToolState::EditMode::addBones; }
    // Adding bones becomes transforming them.
    bool leaveModeHidingEffects() override;
    // Adds the tap and the one-finger pan recognisers to the canvas view (made once; the pan
    // keeps one gesture in one history group).
    void startEditing(Canvas& canvas) override;
    // Cancels a running pan, removes the recognisers and ends binding mode.
    void endEditing(Canvas& canvas) override;
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& tapRec() const { return mTapRec; }
    [[nodiscard]] const std::shared_ptr<BoneGizmo>& gizmo() const { return mGizmo; }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& dragRec() const { return mDragRec; }
    // Keeps the binding context only while it names the selected effect and one of its bones,
    // clears an effect selected on a layer that is not selected, and after an undo in add-bones
    // mode returns the selection from a bone that no longer exists.
    void refresh(RefreshFlags flags) override;
    // An undo or redo of a selection that followed its bone to another index sets that index.
    void registerUndoCallbacks(HistoryManager& history) override;

    // -1: no bone. A new bone becomes the selection: the previous one is remembered and the
    // project's selected keyframe channels are cleared; every write refreshes the tool state and
    // the effect and renders the canvas anew.
    [[nodiscard]] int64_t selectedBoneIndex() const override { return mSelectedBoneIndex; }
    [[nodiscard]] int64_t previouslySelectedBoneIndex() const { return mPreviouslySelectedBoneIndex; }
    void setSelectedBoneIndex(int64_t index) override;
    // Set: the tool binds layers to that bone. Every write refreshes the tool state and renders
    // the canvas anew.
    [[nodiscard]] const std::optional<BoneLayerBindingContext>& boneLayerBindingContext() const override {
        return mBindingContext;
    }
    void setBoneLayerBindingContext(std::optional<BoneLayerBindingContext> context) override;

    // The project's selected effect when it is a bone effect.
    [[nodiscard]] std::shared_ptr<BoneEffect> selectedBoneEffect() const;
    // The pose the tool works on: the animated one of the current render data while effects are
    // rendered, else the bind pose at the effect's local frame. None without an animation editor.
    [[nodiscard]] std::optional<BoneEffect::RenderData> boneRenderData(const BoneEffect& effect);
    // Skinning space to the canvas view (points), through the target's local-to-world transform;
    // none without a resolvable target or a canvas.
    [[nodiscard]] std::optional<AffineTransform> skinningToScreen(const BoneEffect& effect);

    // A tap in the canvas view: selects a bone effect of the selected layer when none is
    // selected; in binding mode chooses a layer; else selects the bone within 40 points (a
    // second tap on it offers its actions) or clears the selection.
    void handleTap(Float2 location);
    // One event of a drag in the canvas view; false when it is not handled (the gesture is then
    // cancelled).
    bool handlePan(ContinuousInputState state, Float2 location);
    // Removes bone i as one "action.delete_bone" step: its children become roots where they
    // stand, later parents and IK targets move down one, its pose channels go and later ones
    // shift. The selection stays.
    void deleteBone(int64_t index);
    // Binding mode for the bone: taps choose layers, only that bone is drawn.
    void editBoneBinding(int64_t boneIndex);
    // The bone's bound layers emptied, as one "action.effect_bones" step; binding mode ends.
    void resetBoneBinding(int64_t boneIndex);
    // The layer bound to the bone, or unbound when it was; one "action.effect_bones" step;
    // binding mode ends.
    void toggleLayerBinding(int64_t boneIndex, const GUID& layerId);
    // The bone actions of the selected bone (position and scale editing, binding, delete); none
    // without a selected bone.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeBoneActions();
    void showBoneActions(Float2 location);
    // The bind and unbind actions for a layer chosen in binding mode, and cancel.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeBindingActions(const BaseLayer& layer);
    // A binding tap that hit the layer (none: empty canvas): a second tap on the chosen layer
    // offers its actions; a layer outside the target clears the choice; else it is chosen and
    // its name posted.
    void chooseBindingLayer(BoneEffect& effect, const BaseLayer* picked, Float2 location);

private:
    void renderAnew(RefreshFlags flags);
    void recordBones(BoneEffect& effect, std::vector<Bone> bones, std::string_view name);
    void handleBindingTap(BoneEffect& effect, Float2 location);
    void presentActions(const std::shared_ptr<ActionsPopover>& menu, Float2 location);
    void panTransform(ContinuousInputState state, BoneEffect& effect, const BoneEffect::RenderData& data, Float2 p,
                      const AffineTransform& toScreen);
    void panAddBones(ContinuousInputState state, BoneEffect& effect, const BoneEffect::RenderData& data, Float2 p,
                     Float2 location, const AffineTransform& toScreen);

    void handleDrag(PanGestureRecognizer& recognizer);

    void removeGizmo();

    BoneToolState mState;
    std::shared_ptr<BoneGizmo> mGizmo;
    std::shared_ptr<TapGestureRecognizer> mTapRec;
    std::shared_ptr<PanGestureRecognizer> mDragRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mTapDelegate, mDragDelegate;
    BonePose mInitialEditBonePose{{0, 0}, 0, 1};
    Float2 mInitialDragTouchPositionInSkinningSpace{0, 0};
    Float2 mInitialClosestPointOnBoneInSkinningSpace{0, 0};
    EditableChannel mEditingChannel = EditableChannel::position;
    int64_t mSelectedBoneIndex = -1;
    int64_t mPreviouslySelectedBoneIndex = -1;
    std::optional<BoneLayerBindingContext> mBindingContext;
};

}  // namespace pemlark
