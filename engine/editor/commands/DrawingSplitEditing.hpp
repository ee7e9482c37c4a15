#pragma once
// The animation editor as the layers copied into the second part of a split drawing see it:
// the keyframe split and the Editor's undoable edits, on the editor's current clip and project.
// Main thread; made for one split.
#include "engine/editor/Forward.hpp"
#include "engine/model/layers/DrawingSplitEditor.hpp"

namespace pemlark {

class DrawingSplitEditing final : public DrawingSplitEditor {
public:
    explicit DrawingSplitEditing(AnimationEditor& editor) : mEditor(editor) {}

    void splitKeyframes(BaseLayer& layer, int64_t offset, const std::optional<KeyframeChannel>& except) override;
    void editInteger(std::string_view name, BaseLayer& layer, const PropertyPath& path,
                     std::function<int64_t(const BaseLayer&)> get, std::function<void(BaseLayer&, const int64_t&)> set,
                     int64_t newValue) override;
    void editKeyframe(std::string_view name, BaseLayer& layer, int64_t frame, bool autoAddKeyframe,
                      const std::shared_ptr<const KeyframePropertyRef>& property,
                      const KeyframeSingleValue& newValue) override;
    void removeKeyframeChannel(BaseLayer& layer, const KeyframeChannel& channel) override;
    [[nodiscard]] const AnimationClip& currentClip() const override;
    [[nodiscard]] const RenderDataServices& renderDataServices() const override;
    [[nodiscard]] GUID projectId() const override;

private:
    AnimationEditor& mEditor;  // outlives the split
};

}  // namespace pemlark
