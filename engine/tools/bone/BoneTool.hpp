#pragma once
// The bone tool in its least form: its saved state, the selected bone and the layer-binding
// context the bone panels set; adding bones hides effects, transforming bones shows them. Its
// gestures and gizmos build on this class. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

class BoneTool final : public BaseTool {
public:
    // The bone whose layers the tool binds, and how the canvas shows them.
    struct BoneLayerBindingContext {
        GUID boneEffectId;
        int64_t boneIndex = -1;
        std::optional<GUID> selectedLayer;
        bool onlyDrawSelectedLayer = false;
        bool selectBindingsOnCanvas = false;
        bool operator==(const BoneLayerBindingContext&) const = default;
    };

    BoneTool(std::weak_ptr<Editor> editor, BoneToolState state);
    [[nodiscard]] ToolType type() const override { return ToolType::bone; }
    [[nodiscard]] const BoneToolState& state() const { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(BoneToolState state);
    void saveState(EditorState& state) const override { state.boneToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.boneToolState); }
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override { return false; }
    [[nodiscard]] bool supportsEffects() const override { return mState.editMode != BoneToolState::EditMode::addBones; }
    // Adding bones becomes transforming them.
    bool leaveModeHidingEffects() override;

    // -1: no bone. A new bone becomes the selection: the previous one is remembered and the
    // project's selected keyframe channels are cleared; every write refreshes the tool state and
    // the effect and renders the canvas anew.
    [[nodiscard]] int64_t selectedBoneIndex() const { return mSelectedBoneIndex; }
    [[nodiscard]] int64_t previouslySelectedBoneIndex() const { return mPreviouslySelectedBoneIndex; }
    void setSelectedBoneIndex(int64_t index);
    // Set: the tool binds layers to that bone. Every write refreshes the tool state and renders
    // the canvas anew.
    [[nodiscard]] const std::optional<BoneLayerBindingContext>& boneLayerBindingContext() const {
        return mBindingContext;
    }
    void setBoneLayerBindingContext(std::optional<BoneLayerBindingContext> context);

private:
    void renderAnew(RefreshFlags flags);

    BoneToolState mState;
    int64_t mSelectedBoneIndex = -1;
    int64_t mPreviouslySelectedBoneIndex = -1;
    std::optional<BoneLayerBindingContext> mBindingContext;
};

}  // namespace pemlark
