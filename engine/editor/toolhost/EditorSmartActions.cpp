// Editor: keyframes of smart bone actions, which live in the bone effect and drive a target layer.
#include "engine/editor/toolhost/EditorSmartActions.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditSmartActionKeyframeAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {
namespace {

// The target's keyframes in the action, or null.
const KeyframeData* smartActionTargetKeyframes(const BoneEffect& effect, int64_t actionIndex, const GUID& target) {
    // The action index is not checked here, so callers must have done that. The pointer leads into
    // the effect's own map; look it up again after an edit that may change the map.
    const auto& keyframes = effect.actions[size_t(actionIndex)].keyframes;
    const auto found = keyframes.find(target);
    return found == keyframes.end() ? nullptr : &found->second;
}

}  // namespace

EditSmartActionKeyframeAction::EditSmartActionKeyframeAction(std::string localizationKey,
                                                             SmartActionHandle smartActionHandle, GUID targetLayerId,
                                                             KeyframeChannel channel, MergeId mergeId,
                                                             OperationData operation)
    : mLocalizationKey(std::move(localizationKey)), mSmartActionHandle(std::move(smartActionHandle)),
      mTargetLayerId(std::move(targetLayerId)), mChannel(std::move(channel)), mMergeId(mergeId),
      mOperation(std::move(operation)) {}

// The record holds ids and an index instead of pointers, so the channel is looked up anew for
// every redo and undo. A missing effect, action or channel is fatal, as the operation would have
// nothing to work on.
KeyframeChannelData& EditSmartActionKeyframeAction::channelIn(BaseLayer& layer) const {
    auto* effect = layerAs<BoneEffect>(&layer);
    if (!effect) fatalError("EditSmartActionKeyframeAction: the layer is not a bone effect");
    const int64_t index = mSmartActionHandle.actionIndex;
    precondition(index >= 0 && index < int64_t(effect->actions.size()),
                 "EditSmartActionKeyframeAction: the action index is out of range");
    auto& keyframes = effect->actions[size_t(index)].keyframes;
    const auto found = keyframes.find(mTargetLayerId);
    KeyframeChannelData* data = found == keyframes.end() ? nullptr : found->second.get(mChannel);
    if (!data) fatalError("EditSmartActionKeyframeAction: the action has no channel " + mChannel.stringValue());
    return *data;
}

// The layer is only the target whose id selects the keyframes; the data that changes lies in the
// bone effect.
void EditSmartActionKeyframeAction::edit(std::string_view name, BaseLayer& layer, BoneEffect& boneEffect,
                                         const SmartActionHandle& smartActionHandle, const KeyframeChannel& channel,
                                         const Operation& operation, Editor& editor) {
    const int64_t actionIndex = smartActionHandle.actionIndex;
    precondition(actionIndex >= 0 && actionIndex < int64_t(boneEffect.actions.size()),
                 "EditSmartActionKeyframeAction.edit: the action index is out of range");
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, name);
    const BoneEffectProperties& properties = boneEffectProperties();
    const GUID& target = layer.id();
    // The target's entry and then its channel are created by edits of their own before the
    // keyframe is touched. The order matters, because the channel is looked up inside the entry
    // and the operation below needs both.
    if (!smartActionTargetKeyframes(boneEffect, actionIndex, target))
        pemlark::edit(editor, name, boneEffect, properties.actionKeyframes(actionIndex, target),
                    std::optional<KeyframeData>(KeyframeData{}));
    if (!smartActionTargetKeyframes(boneEffect, actionIndex, target)->get(channel))
        pemlark::edit(editor, name, boneEffect, properties.actionKeyframeChannel(actionIndex, target, channel),
                    std::optional<KeyframeChannelData>(KeyframeChannelData{}));
    // Repeated changes to the same keyframe of the same channel give the same id, which lets a
    // drag become one step. Another target, effect, action, channel or keyframe index goes into
    // the hash as a different value.
    const MergeId mergeId = LayerEditHasher{}
                                .field(target.text())
                                .field(boneEffect.id().text())
                                .field(actionIndex)
                                .field(channel.stringValue())
                                .field(operation.index)
                                .mergeId();
    // The operation is recorded against the channel as it is before the change, so this must come
    // before the redo below.
    auto action = std::make_shared<EditSmartActionKeyframeAction>(
        std::string(name), smartActionHandle, target, channel, mergeId,
        OperationData::record(operation, *smartActionTargetKeyframes(boneEffect, actionIndex, target)->get(channel)));
    // The first application runs through redo, so doing and redoing an edit share one path.
    action->redo(boneEffect);
    layerDidChange(editor, boneEffect.id());
    // Without a history the change has been applied but is not recorded, and there is no open edit
    // to end.
    if (!history) return;
    history->addLayerEdit(action);
    // An insert or removal shifts the keyframes behind it, so the same index can mean another
    // keyframe afterwards. Ending the merge here keeps later value edits apart from it.
    if (operation.kind == Operation::Kind::insert || operation.kind == Operation::Kind::remove)
        history->resetMergeData();
    history->endEdits();
}

void EditSmartActionKeyframeAction::redo(BaseLayer& layer) {
    mOperation.apply(channelIn(layer));
    touchLayer(layer);
}

void EditSmartActionKeyframeAction::undo(BaseLayer& layer) {
    mOperation.revert(channelIn(layer));
    touchLayer(layer);
}

bool EditSmartActionKeyframeAction::merge(UndoableAction& next) {
    auto* later = dynamic_cast<EditSmartActionKeyframeAction*>(&next);
    if (!later) layerEditMergeOfWrongClass("EditSmartActionKeyframeAction");
    // The action and target are compared first, so mergeValueEdit is not reached for an edit of
    // something else.
    return later->mSmartActionHandle == mSmartActionHandle && later->mTargetLayerId == mTargetLayerId &&
           mOperation.mergeValueEdit(later->mOperation);
}

void editSmartActionKeyframes(Editor& editor, std::string_view name, BaseLayer& layer, const SmartActionHandle& handle,
                                      int64_t localFrame, const KeyframeChannel& channel,
                                      const KeyframeSingleValue& newValue) {
    const auto effect = layerAs<BoneEffect>(editor.layerResolver()->getLayer(handle.boneEffect));
    // A missing bone effect or an index out of range ends the call quietly, before an edit is
    // begun that would need ending.
    if (!effect || handle.actionIndex < 0 || handle.actionIndex >= int64_t(effect->actions.size())) return;
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, name);

    const KeyframeData* keyframes = smartActionTargetKeyframes(*effect, handle.actionIndex, layer.id());
    const KeyframeChannelData* data = keyframes ? keyframes->get(channel) : nullptr;
    // A copy, because the edits below change the channel while the later check for a first
    // keyframe still needs the frames as they were.
    const std::vector<int64_t> frames = data ? data->localFrames : std::vector<int64_t>{};
    int64_t index = int64_t(frames.size());
    bool found = false;
    // Finds the first keyframe at or after the frame, relying on ascending order. With frames 0,
    // 10 and 20, frame 10 is found at index 1, frame 15 goes in at index 2 and frame 30 is
    // appended at index 3.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] == localFrame) found = true;
        if (frames[i] >= localFrame) {
            index = int64_t(i);
            break;
        }
    }
    if (found) {
        // An existing keyframe gets the new value only; no easing is passed for it.
        EditSmartActionKeyframeAction::edit(name, layer, *effect, handle, channel,
                                            KeyframeOperation::edit(index, newValue), editor);
    } else {
        const EasingCurve easing = editor.engine()->preferences()->defaultEasingCurve();
        EditSmartActionKeyframeAction::edit(name, layer, *effect, handle, channel,
                                            KeyframeOperation::insert(index, localFrame, easing, newValue), editor);
        // The first keyframe away from frame 0 gets a frame-0 keyframe of the same value.
        if (frames.empty() && localFrame != 0)
            EditSmartActionKeyframeAction::edit(name, layer, *effect, handle, channel,
                                                KeyframeOperation::insert(0, 0, easing, newValue), editor);
        // Needed only here, since changing the value of an existing keyframe adds none.
        editor.setNeedsRefresh(RefreshFlags::modifyAnimation);
    }

    editor.setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    if (const auto animationEditor = editor.animationEditor())
        if (const auto& clip = animationEditor->currentClip()) {
            // Both layers are reported: the bone effect because it holds the keyframes, the target
            // because they drive it.
            clip->markLayerAsUpdated(effect->id());
            clip->refreshFlags.layersUpdatedSinceLastRefresh.insert(layer.id());
        }
    // Ends the edit begun in this function. The nested edits end their own, so the value and an
    // added frame-0 keyframe stay inside this outer one.
    if (history) history->endEdits();
}

}  // namespace pemlark
