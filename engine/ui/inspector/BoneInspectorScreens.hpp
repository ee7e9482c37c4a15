#pragma once
// What the bone effect's inspector asks of the editor screen: the bone hierarchy and bone
// bindings pages of one rig (pushed by the inspector as sub-pages), and the quick guide on
// inverse-kinematics feedback loops. The editor screen implements it; the inspector finds it as
// the screen of its editor. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class ViewController;
}
class AnimationEditor;

class BoneInspectorScreens {
public:
    virtual ~BoneInspectorScreens() = default;
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> makeBoneHierarchyScreen(
        const std::weak_ptr<AnimationEditor>& editor, const GUID& boneEffectId) = 0;
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> makeBoneBindingsScreen(
        const std::weak_ptr<AnimationEditor>& editor, const GUID& boneEffectId) = 0;
    virtual void presentIKFeedbackLoopGuide() = 0;
};

}  // namespace pemlark
