#pragma once
// The undo record of one change of a layer's keyframes in one channel: a keyframe's value or
// easing, an inserted or a removed keyframe, addressed by its index in the channel. Its static
// edit makes the channel first when it is missing (as an undoable edit of its own), then applies
// and records the change. The same channel operations serve the smart-action keyframe record.
// Main thread.
#include "engine/core/EasingCurve.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

// What a keyframe edit asks for (index: the keyframe's position in the channel).
struct KeyframeOperation {
    enum class Kind : uint8_t { edit = 0, editEasing = 1, insert = 2, remove = 3 };
    Kind kind = Kind::edit;
    int64_t index = 0;
    std::optional<KeyframeSingleValue> value;  // edit and insert
    std::optional<EasingCurve> easing;         // editEasing and insert
    int64_t localFrame = 0;                    // insert

    static KeyframeOperation edit(int64_t index, KeyframeSingleValue value) {
        return {Kind::edit, index, std::move(value), std::nullopt, 0};
    }
    static KeyframeOperation editEasing(int64_t index, EasingCurve easing) {
        return {Kind::editEasing, index, std::nullopt, easing, 0};
    }
    static KeyframeOperation insert(int64_t index, int64_t localFrame, EasingCurve easingCurve,
                                    KeyframeSingleValue value) {
        return {Kind::insert, index, std::move(value), easingCurve, localFrame};
    }
    static KeyframeOperation remove(int64_t index) { return {Kind::remove, index, std::nullopt, std::nullopt, 0}; }
};

// What a keyframe record keeps: the operation with what reverts it.
struct KeyframeOperationData {
    using Kind = KeyframeOperation::Kind;
    Kind kind = Kind::edit;
    int64_t index = 0;
    std::optional<KeyframeSingleValue> value;     // edit, insert
    std::optional<KeyframeSingleValue> oldValue;  // edit, remove
    std::optional<EasingCurve> easing;            // editEasing, insert
    std::optional<EasingCurve> oldEasing;         // editEasing, remove
    int64_t localFrame = 0;                       // insert; remove: the old frame

    // The operation on the channel as it is now; an index outside it (but for an insert) ends
    // the program.
    static KeyframeOperationData record(const KeyframeOperation& operation, const KeyframeChannelData& channel);
    // Applies (or reverts) the operation: an index past the end changes nothing, an easing change
    // outside the channel ends the program.
    void apply(KeyframeChannelData& channel) const;
    void revert(KeyframeChannelData& channel) const;
    // Both value edits of one index: this takes the later value and keeps its old one.
    bool mergeValueEdit(const KeyframeOperationData& later);
};

class EditKeyframeAction final : public AnyLayerEditAction {
public:
    using Operation = KeyframeOperation;
    using OperationData = KeyframeOperationData;

    EditKeyframeAction(std::string localizationKey, GUID layerId, KeyframeChannel channel, MergeId mergeId,
                       OperationData operation);

    // Applies the operation to the layer's channel and records it, making the channel first when
    // it is missing.
    static void edit(std::string_view name, BaseLayer& layer, const KeyframeChannel& channel,
                     const Operation& operation, Editor& editor);
    // Makes sure the layer holds the channel, through undoable value edits.
    static void ensureChannel(std::string_view name, BaseLayer& layer, const KeyframeChannel& channel, Editor& editor);

    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(EditorActionType::editKeyframe); }
    [[nodiscard]] MergeId mergeId() const override { return mMergeId; }
    [[nodiscard]] std::string localizationKey() const override { return mLocalizationKey; }
    [[nodiscard]] const GUID& layerId() const override { return mLayerId; }
    [[nodiscard]] const KeyframeChannel& channel() const { return mChannel; }
    [[nodiscard]] const OperationData& operation() const { return mOperation; }

    void undo(BaseLayer& layer) override;
    void redo(BaseLayer& layer) override;
    bool merge(UndoableAction& next) override;

private:
    std::string mLocalizationKey;
    GUID mLayerId;
    KeyframeChannel mChannel;
    MergeId mMergeId;
    OperationData mOperation;
};

// The channel's keyframes; a missing channel ends the program.
[[nodiscard]] KeyframeChannelData& requireKeyframeChannel(BaseLayer& layer, const KeyframeChannel& channel);

}  // namespace pemlark
