#pragma once
// The undo record of a change of the crop tool's chosen rectangle: the rectangle before and after.
// Consecutive records merge into the first, which keeps its old rectangle and takes the last new
// one, so one drag is one step. Internal to the tool: it takes its records out of the history when
// it stops or applies the crop. Undone and redone through the callbacks the crop tool registers
// for type 10. Owns nothing.
#include "engine/editor/commands/Crop.hpp"
#include "engine/editor/history/UndoableAction.hpp"

#include <string>
#include <string_view>

namespace pemlark {

class CropToolEditAction final : public UndoableAction, public RedoableAction {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.crop_region";

    CropToolEditAction(Crop oldCrop, Crop newCrop) : oldCrop(oldCrop), newCrop(newCrop) {}

    [[nodiscard]] int64_t type() const override { return int64_t(EditorActionType::tempCropRegionEdit); }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::type(int64_t(EditorActionType::tempCropRegionEdit)); }
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    // Takes the later record's new rectangle; always succeeds.
    bool merge(UndoableAction& next) override;

    Crop oldCrop;
    Crop newCrop;
};

}  // namespace pemlark
