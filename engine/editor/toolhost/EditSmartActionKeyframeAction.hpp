#pragma once
// The undo record of one change of the keyframes a smart bone action drives on a target layer:
// the counterpart of the keyframe record with the channel reached through the bone effect
// (actions[actionIndex].keyframes[target].data[channel]). Its layer is the bone effect. Main
// thread.
#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/project/ProjectEditState.hpp"

namespace pemlark {

class EditSmartActionKeyframeAction final : public AnyLayerEditAction {
public:
    using Operation = KeyframeOperation;
    using OperationData = KeyframeOperationData;

    EditSmartActionKeyframeAction(std::string localizationKey, SmartActionHandle smartActionHandle,
                                  GUID targetLayerId, KeyframeChannel channel, MergeId mergeId,
                                  OperationData operation);

    // Applies and records one operation on the target layer's channel in the action, making the
    // target's entry and the channel first when missing; the action index must be in range.
    static void edit(std::string_view name, BaseLayer& layer, BoneEffect& boneEffect,
                     const SmartActionHandle& smartActionHandle, const KeyframeChannel& channel,
                     const Operation& operation, Editor& editor);

    [[nodiscard]] int64_t type() const override {
        return static_cast<int64_t>(EditorActionType::editSmartActionKeyframe);
    }
    [[nodiscard]] MergeId mergeId() const override { return mMergeId; }
    [[nodiscard]] std::string localizationKey() const override { return mLocalizationKey; }
    // The bone effect.
    [[nodiscard]] const GUID& layerId() const override { return mSmartActionHandle.boneEffect; }
    [[nodiscard]] const SmartActionHandle& smartActionHandle() const { return mSmartActionHandle; }
    [[nodiscard]] const GUID& targetLayerId() const { return mTargetLayerId; }
    void setTargetLayerId(GUID id) { mTargetLayerId = std::move(id); }
    [[nodiscard]] const KeyframeChannel& channel() const { return mChannel; }
    [[nodiscard]] const OperationData& operation() const { return mOperation; }

    // Given the bone effect (any other layer ends the program).
    void undo(BaseLayer& layer) override;
    void redo(BaseLayer& layer) override;
    bool merge(UndoableAction& next) override;

private:
    [[nodiscard]] KeyframeChannelData& channelIn(BaseLayer& layer) const;

    std::string mLocalizationKey;
    SmartActionHandle mSmartActionHandle;
    GUID mTargetLayerId;
    KeyframeChannel mChannel;
    MergeId mMergeId;
    OperationData mOperation;
};

}  // namespace pemlark
