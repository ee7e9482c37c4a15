#pragma once
// The undo record of a clip's frame-rate change: the clip and its rate before and after. Rate
// changes in one open group merge into the first, which keeps its old rate. Main thread.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace pemlark {

class ChangeFPSAction final : public UndoableAction, public RedoableAction {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.change_fps";
    static constexpr float MIN_FPS = 1;
    static constexpr float MAX_FPS = 60;

    ChangeFPSAction(AnimationClipHandle clip, float newFPS, float oldFPS)
        : clip(std::move(clip)), newFPS(newFPS), oldFPS(oldFPS) {}
    // The record of the frame-rate control: the entered rate kept within 1 to 60.
    static std::shared_ptr<ChangeFPSAction> make(AnimationClipHandle clip, float entered, float oldFPS) {
        return std::make_shared<ChangeFPSAction>(std::move(clip), std::clamp(entered, MIN_FPS, MAX_FPS), oldFPS);
    }

    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(EditorActionType::changeFPS); }
    [[nodiscard]] MergeId mergeId() const override {
        return MergeId::type(static_cast<int64_t>(EditorActionType::changeFPS));
    }
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    // The later rate replaces this record's new rate; the old rate stays.
    bool merge(UndoableAction& next) override {
        if (const auto* later = dynamic_cast<const ChangeFPSAction*>(&next)) newFPS = later->newFPS;
        return true;
    }

    AnimationClipHandle clip;
    float newFPS;
    float oldFPS;
};

}  // namespace pemlark
