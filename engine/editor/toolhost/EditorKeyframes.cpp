// Editor: the keyframe record and the edits of keyframed properties, which decide whether a
// change goes to the plain value, to the keyframe at the frame or to a new keyframe.
#include "engine/editor/toolhost/EditorKeyframes.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/keyframes/KeyframeLookup.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

// --- The channel operations -------------------------------------------------------------------

namespace {

// Valid indexes run from 0 to count - 1, so an empty channel accepts none. Inserts do not come
// through here, since their index may equal the count to append.
void keyframeIndexInChannel(int64_t index, const KeyframeChannelData& channel, std::string_view what) {
    precondition(index >= 0 && index < channel.count(), what);
}

}  // namespace

// Has to run before the operation is applied, because the old value and easing are read from the
// channel as it stands. Each kind fills just the fields that its own apply and revert use.
KeyframeOperationData KeyframeOperationData::record(const KeyframeOperation& op, const KeyframeChannelData& channel) {
    KeyframeOperationData data;
    data.kind = op.kind;
    data.index = op.index;
    switch (op.kind) {
        case Kind::edit:
            keyframeIndexInChannel(op.index, channel, "EditKeyframeAction: a value edit outside the channel");
            data.value = op.value;
            data.oldValue = channel.getValue(op.index);
            break;
        case Kind::editEasing:
            keyframeIndexInChannel(op.index, channel, "EditKeyframeAction: an easing edit outside the channel");
            data.easing = op.easing;
            data.oldEasing = channel.easingCurves[size_t(op.index)];
            break;
        case Kind::insert:
            data.value = op.value;
            data.easing = op.easing;
            data.localFrame = op.localFrame;
            break;
        // A removal saves the frame, the easing and the value, which together are all that revert
        // needs to insert the keyframe again.
        case Kind::remove:
            keyframeIndexInChannel(op.index, channel, "EditKeyframeAction: a removal outside the channel");
            data.localFrame = channel.localFrames[size_t(op.index)];
            data.oldEasing = channel.easingCurves[size_t(op.index)];
            data.oldValue = channel.getValue(op.index);
            break;
    }
    return data;
}

// Dereferences the optional fields without a check and relies on record() having filled them for
// this kind.
void KeyframeOperationData::apply(KeyframeChannelData& channel) const {
    switch (kind) {
        case Kind::edit: channel.setValue(index, *value); break;
        case Kind::editEasing:
            keyframeIndexInChannel(index, channel, "EditKeyframeAction: an easing change outside the channel");
            channel.easingCurves[size_t(index)] = *easing;
            break;
        case Kind::insert: channel.insertKeyframe(localFrame, *easing, *value, index); break;
        case Kind::remove: channel.removeKeyframe(index); break;
    }
}

// The exact inverse of apply, and right only on the channel as apply left it, since keyframes are
// found by index. Inserting frame 5 at index 1 into 0, 10 gives 0, 5, 10; reverting removes index
// 1 and leaves 0, 10.
void KeyframeOperationData::revert(KeyframeChannelData& channel) const {
    switch (kind) {
        case Kind::edit: channel.setValue(index, *oldValue); break;
        case Kind::editEasing:
            keyframeIndexInChannel(index, channel, "EditKeyframeAction: an easing change outside the channel");
            channel.easingCurves[size_t(index)] = *oldEasing;
            break;
        case Kind::insert: channel.removeKeyframe(index); break;
        case Kind::remove: channel.insertKeyframe(localFrame, *oldEasing, *oldValue, index); break;
    }
}

// Only value edits of one index merge; easing edits, inserts and removals stay separate.
bool KeyframeOperationData::mergeValueEdit(const KeyframeOperationData& later) {
    if (kind != Kind::edit || later.kind != Kind::edit || index != later.index) return false;
    // oldValue is kept from the first edit: 1 to 2 followed by 2 to 5 becomes 1 to 5, and one undo
    // returns to 1.
    value = later.value;
    return true;
}

// A missing channel is fatal and not created here, as the records hold indexes that mean nothing
// in a new, empty channel. ensureChannel() has to come first.
KeyframeChannelData& requireKeyframeChannel(BaseLayer& layer, const KeyframeChannel& channel) {
    KeyframeChannelData* data = layer.keyframes ? layer.keyframes->get(channel) : nullptr;
    if (!data) fatalError("EditKeyframeAction: the layer has no channel " + channel.stringValue());
    return *data;
}

// --- The keyframe record -----------------------------------------------------------------------

EditKeyframeAction::EditKeyframeAction(std::string localizationKey, GUID layerId, KeyframeChannel channel,
                                       MergeId mergeId, OperationData operation)
    : mLocalizationKey(std::move(localizationKey)), mLayerId(std::move(layerId)), mChannel(std::move(channel)),
      mMergeId(mergeId), mOperation(std::move(operation)) {}

// Creates the channel through a recorded edit of its own, ahead of the keyframe record. Redo
// therefore has the channel before the keyframe goes in, and undo takes the keyframe out before
// the channel disappears.
void EditKeyframeAction::ensureChannel(std::string_view name, BaseLayer& layer, const KeyframeChannel& channel,
                                       Editor& editor) {
    const BaseLayerProperties& properties = baseLayerProperties();
    // A layer without keyframes gets a whole set holding one empty channel; otherwise only the
    // missing channel is added and the others are left alone.
    if (!layer.keyframes) {
        KeyframeData data;
        data.data.emplace(channel, KeyframeChannelData{});
        pemlark::edit(editor, name, layer, properties.keyframes, std::optional<KeyframeData>(std::move(data)));
    } else if (!layer.keyframes->get(channel)) {
        pemlark::edit(editor, name, layer, properties.keyframeChannel(channel),
                    std::optional<KeyframeChannelData>(KeyframeChannelData{}));
    }
}

void EditKeyframeAction::edit(std::string_view name, BaseLayer& layer, const KeyframeChannel& channel,
                              const Operation& operation, Editor& editor) {
    // Null when there is no history. The edit is still made then, but not recorded.
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, name);
    ensureChannel(name, layer, channel, editor);
    // The index is part of the id, so dragging one keyframe's value can merge while edits of two
    // keyframes in the same channel get different ids.
    const MergeId mergeId =
        LayerEditHasher{}.field(layer.id().text()).field(channel.stringValue()).field(operation.index).mergeId();
    auto action = std::make_shared<EditKeyframeAction>(std::string(name), layer.id(), channel, mergeId,
                                                       OperationData::record(operation,
                                                                             requireKeyframeChannel(layer, channel)));
    // The first application takes the same path as a later redo, after the record has captured the
    // old content.
    action->redo(layer);
    layerDidChange(editor, layer.id());
    if (!history) return;
    history->addLayerEdit(action);
    // An insert or removal shifts the indexes behind it. After index 1 is removed, the former
    // index 2 answers to 1, and a value edit there must not merge with an earlier one made for the
    // removed keyframe.
    if (operation.kind == Operation::Kind::insert || operation.kind == Operation::Kind::remove)
        history->resetMergeData();
    history->endEdits();
}

// The channel is looked up each time and never kept, because undoing and redoing other edits can
// replace the layer's keyframes.
void EditKeyframeAction::redo(BaseLayer& layer) {
    mOperation.apply(requireKeyframeChannel(layer, mChannel));
    touchLayer(layer);
}

void EditKeyframeAction::undo(BaseLayer& layer) {
    mOperation.revert(requireKeyframeChannel(layer, mChannel));
    touchLayer(layer);
}

// Absorbs the later record when layer and index agree and both are value edits. The channel is not
// compared here; it enters through the merge id.
bool EditKeyframeAction::merge(UndoableAction& next) {
    auto* later = dynamic_cast<EditKeyframeAction*>(&next);
    // This call must not return, as the pointer is used on the next line.
    if (!later) layerEditMergeOfWrongClass("EditKeyframeAction");
    return later->mLayerId == mLayerId && mOperation.mergeValueEdit(later->mOperation);
}

// --- Keyframed properties ----------------------------------------------------------------------

namespace {

struct KeyframeSlot {
    bool exists = false;  // a keyframe is on the frame, at index
    int64_t index = 0;    // else where one goes
};

// Needs the frames in ascending order, as it stops at the first later one. With 0, 10, 20, frame
// 10 is found at index 1, frame 15 would go to index 2 and frame 25 to index 3.
KeyframeSlot keyframeSlotFor(const std::vector<int64_t>& frames, int64_t frame) {
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] == frame) return {true, int64_t(i)};
        if (frames[i] > frame) return {false, int64_t(i)};
    }
    return {false, int64_t(frames.size())};
}

// Returns a reference into the live channel, which an edit can change or replace; callers copy it
// before they write. The static empty list gives the reference something to point at when there is
// no channel.
const std::vector<int64_t>& keyframeFramesOf(const BaseLayer& layer, const KeyframeChannel& channel) {
    static const std::vector<int64_t> none;
    const KeyframeChannelData* data = layer.keyframes ? layer.keyframes->get(channel) : nullptr;
    return data ? data->localFrames : none;
}

// Edits the keyframe on the frame or inserts one (with the frame-0 rule); the index found.
int64_t keyframeWrite(Editor& editor, std::string_view name, BaseLayer& layer, const KeyframeChannel& channel,
                      int64_t frame, const KeyframePropertyRef* property, const KeyframeSingleValue& newValue,
                      const std::vector<int64_t>& frames) {
    const KeyframeSlot slot = keyframeSlotFor(frames, frame);
    // Only the value changes; the keyframe keeps its easing.
    if (slot.exists) {
        EditKeyframeAction::edit(name, layer, channel, KeyframeOperation::edit(slot.index, newValue), editor);
        layerDidChange(editor, layer);
        return slot.index;
    }
    // Judged from the frames read before the insert, since afterwards the channel is no longer
    // empty.
    const bool hadNone = frames.empty();
    const auto preferences = editor.engine()->preferences();
    const EasingCurve easing = preferences->defaultEasingCurve();
    EditKeyframeAction::edit(name, layer, channel, KeyframeOperation::insert(slot.index, frame, easing, newValue),
                             editor);
    // A first keyframe at a later frame gets a companion at frame 0 holding the property's own
    // value. With the first keyframe at frame 24, the property then moves from its former value to
    // the new one instead of being constant. Without a property there is no value to read, and the
    // rule is skipped.
    if (preferences->addKeyframeOnFirstFrame() && hadNone && frame != 0 && property) {
        const KeyframeOperation atZero = KeyframeOperation::insert(0, 0, easing, property->getValue(layer));
        EditKeyframeAction::edit(name, layer, channel, atZero, editor);
    }
    editor.setNeedsRefresh(RefreshFlags::modifyAnimation);
    layerDidChange(editor, layer);
    return slot.index;
}

void keyframeEndGroup(const std::shared_ptr<HistoryManager>& history) {
    if (history) history->endEdits();
}

// The channels the test picks dropped, as one undoable edit of the keyframes; none: no edit.
template <class Picks>
void removeKeyframeChannelsWhere(Editor& editor, BaseLayer& layer, Picks&& picks) {
    if (!layer.keyframes) return;
    // Works on a copy, so that the edit can record the old keyframes whole and undo brings back
    // all dropped channels together.
    KeyframeData keyframes = *layer.keyframes;
    const auto removed = std::erase_if(keyframes.data, [&](const auto& entry) { return picks(entry.first); });
    if (removed == 0) return;
    (void)pemlark::edit(editor, std::string_view{}, layer, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(keyframes)));
}

}  // namespace

// Decides where the value goes. A channel that already has keyframes takes it as a keyframe even
// when autoAddKeyframe is false: with one at frame 0, an edit at frame 12 inserts a second. Only
// an empty or missing channel without autoAddKeyframe changes the plain value.
void editKeyframe(Editor& editor, std::string_view name, BaseLayer& layer, int64_t frame, bool autoAddKeyframe,
                          const std::shared_ptr<const KeyframePropertyRef>& property,
                          const KeyframeSingleValue& newValue) {
    // Opens an outer group around the edits below, which open and close groups of their own; every
    // path has to reach the closing call at the end.
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, name);
    const KeyframeChannel& channel = property->channel();
    // A copy, because writing the keyframe changes the channel's own list while this one is still
    // in use.
    const std::vector<int64_t> frames = keyframeFramesOf(layer, channel);
    if (!frames.empty() || autoAddKeyframe) {
        keyframeWrite(editor, name, layer, channel, frame, property.get(), newValue, frames);
        layerDidChange(editor, layer);
    } else {
        if (!property->appliesTo(layer)) fatalError("Editor.editKeyframe: the layer is not of the property's kind");
        // Read before the new value is set, since it is what undo will write back.
        KeyframeSingleValue old = property->getValue(layer);
        property->setValue(layer, newValue);
        touchLayer(layer);
        // The record holds the layer's id and a shared property, not the layer itself. Undo and
        // redo are handed the layer, so its kind is checked again each time.
        auto action = std::make_shared<EditAction<KeyframeSingleValue>>(
            std::string(name), layer.id(), std::move(old), newValue,
            [property](BaseLayer& l, const KeyframeSingleValue& v) {
                if (!property->appliesTo(l)) fatalError("Editor.editKeyframe: the layer is not of the property's kind");
                property->setValue(l, v);
            },
            layerEditMergeId(layer.id(), channel.stringValue()));
        layerDidChange(editor, layer);
        if (history) history->addLayerEdit(action);
    }
    keyframeEndGroup(history);
}

// Never touches the plain value: with no keyframe on the frame one is inserted, even into an empty
// channel.
int64_t editOnlyKeyframes(Editor& editor, std::string_view name, BaseLayer& layer, int64_t localFrame,
                                  const KeyframeChannel& channel,
                                  const std::shared_ptr<const KeyframePropertyRef>& property,
                                  const KeyframeSingleValue& newValue, const KeyframeChannelData* existingKeyframes) {
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, name);
    // Frames passed in decide whether the write edits or inserts, so they must match the layer's
    // channel at this moment.
    const std::vector<int64_t> frames =
        existingKeyframes ? existingKeyframes->localFrames : keyframeFramesOf(layer, channel);
    const int64_t index = keyframeWrite(editor, name, layer, channel, localFrame, property.get(), newValue, frames);
    keyframeEndGroup(history);
    return index;
}

void editAllKeyframes(Editor& editor, std::string_view name, BaseLayer& layer, int64_t currentFrame, bool autoAddKeyframe,
                              const std::shared_ptr<const KeyframePropertyRef>& property,
                              const std::function<KeyframeSingleValue(const KeyframeSingleValue&)>& editValue) {
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, name);
    const KeyframeChannelData* data = layer.keyframes ? layer.keyframes->get(property->channel()) : nullptr;
    if (data && data->count() > 0) {
        const KeyframeChannelData before = *data;  // read before the first edit
        // Each frame comes from the channel itself, so every pass finds its keyframe and edits it
        // in place; nothing is inserted and the indexes hold.
        for (int64_t i = 0; i < before.count(); ++i)
            pemlark::editKeyframe(editor, name, layer, before.localFrames[size_t(i)], autoAddKeyframe, property,
                         editValue(*before.getValue(i)));
    } else {
        // Without keyframes the change is computed from the property's own value and made once, at
        // the current frame.
        pemlark::editKeyframe(editor, name, layer, currentFrame, autoAddKeyframe, property, editValue(property->getValue(layer)));
    }
    keyframeEndGroup(history);
}

void removeKeyframes(Editor& editor, BaseLayer& layer, const KeyframeChannel& channel, int64_t firstLocalFrame,
                             int64_t lastLocalFrame) {
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, "action.delete_keyframe");
    if (const KeyframeChannelData* data = layer.keyframes ? layer.keyframes->get(channel) : nullptr) {
        if (const auto range = findIndexRangeOfKeyframesWithin({firstLocalFrame, lastLocalFrame}, data->localFrames)) {
            // Goes from last to first so that a removal does not shift the indexes still to come.
            // For 1 to 2, removing 1 first would move the second target to index 1, and index 2
            // would then hit another keyframe or none.
            for (int64_t i = range->second; i >= range->first; --i)
                EditKeyframeAction::edit("Remove Keyframes", layer, channel, KeyframeOperation::remove(i), editor);
            editor.setNeedsRefresh(RefreshFlags::modifyAnimation);
        }
    }
    layerDidChange(editor, layer);
    keyframeEndGroup(history);
}

void pasteKeyframeValues(Editor& editor, BaseLayer& layer, const KeyframeChannel& channel,
                                 const KeyframeChannelData& keyframes, int64_t pasteAt) {
    const auto property = layer.getKeyframePropertyRef(channel);
    // Checked before the group is opened, so a paste that does not fit the layer leaves the
    // history alone.
    if (!property || property->getValueType() != keyframes.valueType() || keyframes.localFrames.empty()) return;
    const std::shared_ptr<HistoryManager> history = beginLayerEdit(editor, "action.paste_keyframes");
    const auto preferences = editor.engine()->preferences();
    for (int64_t i = 0; i < keyframes.count(); ++i) {
        // The copied frames are offsets from the paste position: 0 and 5 pasted at 20 land on 20
        // and 25. A keyframe already on such a frame is overwritten, and the rest of the channel
        // stays.
        const int64_t frame = keyframes.localFrames[size_t(i)] + pasteAt;
        const std::optional<KeyframeSingleValue> value = keyframes.getValue(i);
        precondition(value.has_value() && i < int64_t(keyframes.easingCurves.size()),
                     "Editor.pasteKeyframeValues: fewer values or easing curves than frames");
        // The frame-0 rule is off during the write. A keyframe added at 0 would push the one just
        // written from index 0 to 1, and the easing edit below would reach the wrong one. The
        // preference is put back in the same pass.
        const bool addOnFirstFrame = preferences->addKeyframeOnFirstFrame();
        preferences->setAddKeyframeOnFirstFrame(false);
        const std::shared_ptr<HistoryManager> nested = beginLayerEdit(editor, "");
        // Read anew in each pass, since the previous one may have inserted a keyframe.
        const std::vector<int64_t> frames = keyframeFramesOf(layer, channel);
        const int64_t index = keyframeWrite(editor, "", layer, channel, frame, property.get(), *value, frames);
        keyframeEndGroup(nested);
        preferences->setAddKeyframeOnFirstFrame(addOnFirstFrame);
        // The write gives a new keyframe the default easing and leaves an existing one's easing
        // alone, so the copied curve is set as a second step in both cases.
        EditKeyframeAction::edit("", layer, channel,
                                 KeyframeOperation::editEasing(index, keyframes.easingCurves[size_t(i)]), editor);
    }
    keyframeEndGroup(history);
}

// Matches by kind and name and ignores the rest of the channel, so all such channels go in one
// edit. A channel of another kind with the same name stays.
void removePathPointKeyframeChannels(Editor& editor, BaseLayer& layer) {
    removeKeyframeChannelsWhere(editor, layer, [](const KeyframeChannel& channel) {
        return channel.kind == KeyframeChannel::Kind::indexChannel2 && (channel.name == "cp" || channel.name == "cr");
    });
}

// Drops the one channel that compares equal; when the layer does not have it, no edit is recorded.
void removeKeyframeChannel(Editor& editor, BaseLayer& layer, const KeyframeChannel& channel) {
    removeKeyframeChannelsWhere(editor, layer, [&](const KeyframeChannel& c) { return c == channel; });
}

// The preference counts only while the clip's timeline is in keyframe mode. Without an animation
// editor or preferences the answer is false, and an edit of a property without keyframes then
// changes its plain value.
bool shouldAutoAddKeyframes(const Editor& editor) {
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor) return false;
    const auto preferences = editor.engine()->preferences();
    return preferences && preferences->autoAddKeyframes() &&
           animationEditor->perClipEditState().timelineMode == TimelineMode::keyframes;
}

}  // namespace pemlark
