// The bone effect's inspector groups on a real project's Editor with the bone tool: which groups
// show with and without a selected bone and a feedback loop, the bone's controls and their undo
// steps, the rotation limits at ±60°, independent rotation keeping the bone in place, the IK
// target choices, the warning's first four names, the bindings entry only for group and
// animation-layer targets, and the groups drawn in both themes.
#include "InspectorGroupsTestSupport.hpp"
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/tools/bone/BoneTool.hpp"
#include "engine/ui/inspector/BoneInspectorControls.hpp"
#include "engine/ui/inspector/EffectInspectorControls.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

// Every bone gets the same position and the same third pose value, so bones in these tests differ
// by name, parent and rotation alone. The parent is an index into the rig's bone list, and -1
// marks a root.
Bone bone(std::string name, int64_t parent, float rotation = 0) {
    Bone b;
    b.name = std::move(name);
    b.parentIndex = parent;
    b.bindPose = BonePose{{0, 0}, rotation, 50};
    return b;
}

using inspectortest::controlIds;
using inspectortest::controlWithId;

// Each test starts from the same rig: a chain of four bones, B0 to B3, on a group layer. Tests
// change the bones directly to set up a case and go through the controls' handlers to check an
// edit.
class BoneInspectorControls : public test::EditorEditsFixture {
protected:
    // The base set-up has to run first, because the layer is added to the project it prepares and
    // the rig is changed afterwards.
    void SetUp() override {
        EditorEditsFixture::SetUp();
        group = addLayer<GroupLayer>("group");
        // The link is written on both sides: the effect names its target layer, and the layer
        // lists the effect.
        bones->effectTargetId = group->id();
        group->effects = std::vector<GUID>{bones->id()};
        // Each bone's parent is the one before it. Only B0 is rotated, by 0.5, so a bone further
        // down has a parent rotation to make up for even while its own rotation is 0.
        bones->bones = {bone("B0", -1, 0.5f), bone("B1", 0), bone("B2", 1), bone("B3", 2)};
    }
    // The tool is switched before the index is set, since the index belongs to the bone tool. An
    // index of -1 stands for no selected bone.
    BoneTool& selectBone(int64_t index) {
        ed().setSelectedTool(ToolType::bone);
        BoneTool& tool = ed().toolOf<BoneTool>(ToolType::bone);
        tool.setSelectedBoneIndex(index);
        return tool;
    }
    // Builds the groups afresh from the present state of the tool and the rig. The call must
    // return true even when it adds nothing, as with the brush tool, so an empty list alone
    // doesn't mean that the effect was refused.
    std::vector<InspectorControlGroup> groups() {
        std::vector<InspectorControlGroup> out;
        EXPECT_TRUE(addEffectInspectorControls(LayerType::boneEffect, bones->id(), editor().editor(), out));
        return out;
    }

    std::shared_ptr<GroupLayer> group;
};

TEST_F(BoneInspectorControls, TheGroupsFollowTheToolTheBoneAndTheLoops) {
    // Another tool: nothing.
    ed().setSelectedTool(ToolType::brush);
    EXPECT_TRUE(groups().empty());

    // The bone tool without a selected bone: the rig's entries only.
    selectBone(-1);
    // The comparison is of whole lists, so it fixes the order of the entries as well as which ones
    // are there.
    EXPECT_EQ(controlIds(groups()), (std::vector<std::string>{"bone_edit_hierarchy_bones", "bone_edit_bindings_bones",
                                                       "bone_inout_skinning_mode_bones"}));

    // A selected bone: its group and its constraints before them; the limits' fields only while
    // it has limits.
    selectBone(2);
    // Ids ending in _2 carry the selected bone's index. The IK target's id has no index, nor do
    // the three entries for the whole rig.
    EXPECT_EQ(controlIds(groups()),
              (std::vector<std::string>{"bone_name_bones_2", "bone_strength_bones_2", "bone_rotation_limits_enabled_bones_2",
                                        "bone_indep_rot_bones_2", "bone_ik_trg_bones", "bone_ignored_by_ik_bones_2",
                                        "bone_max_ik_stretching_bones_2", "bone_edit_hierarchy_bones",
                                        "bone_edit_bindings_bones", "bone_inout_skinning_mode_bones"}));
    const auto titled = groups();
    EXPECT_EQ(titled[0].title, localized("property_group.bone"));
    EXPECT_EQ(titled[1].title, localized("property_group.bone_constraints"));
    // The third group holds the rig's own entries and is told apart by having no title.
    EXPECT_FALSE(titled[2].title);

    // A chain that reaches for its own bone: the warning comes first.
    bones->bones[3].constraints.ikTargetBoneIndex = 3;
    // B3 now targets index 3, which is itself, while B2 is still the selected bone. The warning is
    // thus about the whole rig and doesn't need the looping bone to be selected.
    const auto warned = groups();
    EXPECT_EQ(warned.front().title, localized("property_group.warnings"));
    EXPECT_EQ(controlIds({warned.front()}),
              (std::vector<std::string>{"bones_ik_feedback_loop_warning_bones", "affected_ik_target_bones"}));
    EXPECT_EQ(controlWithId<InputControl<std::string>>(warned, "affected_ik_target_bones").value(), "B3");
    // Without a change handler the list of names can be read but not edited.
    EXPECT_FALSE(controlWithId<InputControl<std::string>>(warned, "affected_ik_target_bones").onValueChange);

    // A rig on a path layer has no bindings entry.
    bones->effectTargetId = path->id();
    // The group still lists the rig among its effects, so changing the effect's target id is
    // enough to drop the entry.
    const auto onPath = controlIds(groups());
    EXPECT_EQ(std::count(onPath.begin(), onPath.end(), "bone_edit_bindings_bones"), 0);
}

TEST_F(BoneInspectorControls, TheWarningNamesTheFirstFourTargets) {
    // This rig is a local object outside the project, because the function needs nothing but the
    // bones.
    BoneEffect rig(GUID("rig"));
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        rig.bones.push_back(bone(name, -1));
        // The bone has already been added, so size minus one is its own index: A gets 0, B gets 1,
        // and so on. Each bone targets itself, the shortest possible loop.
        rig.bones.back().constraints.ikTargetBoneIndex = int64_t(rig.bones.size() - 1);
    }
    // Five names are one too many, so the fifth gives way to an ellipsis. With exactly four, as
    // checked next, no ellipsis follows.
    EXPECT_EQ(ikFeedbackLoopTargetNames(rig), "A, B, C, D, \u2026");
    rig.bones.pop_back();
    EXPECT_EQ(ikFeedbackLoopTargetNames(rig), "A, B, C, D");
    // A target of -1 means none, so A is no longer in a loop and the others keep their order.
    rig.bones[0].constraints.ikTargetBoneIndex = -1;
    EXPECT_EQ(ikFeedbackLoopTargetNames(rig), "B, C, D");
}

TEST_F(BoneInspectorControls, EachEditOfTheBoneIsOneNamedStep) {
    selectBone(1);
    // These controls are used for nearly the whole test, and the references taken below point into
    // this list, so it must stay alive. The handlers act on the rig as it is when they are called.
    const auto gs = groups();
    const size_t before = steps();

    controlWithId<InputControl<std::string>>(gs, "bone_name_bones_1").onValueChange("Forearm");
    EXPECT_EQ(bones->bones[1].name, "Forearm");
    EXPECT_EQ(history().undoStack().back().localizationKey.value_or(""), "action.edit_bone_name");

    const SliderControl& strength = controlWithId<SliderControl>(gs, "bone_strength_bones_1");
    EXPECT_EQ(strength.min, 0);
    EXPECT_EQ(strength.max, 5);
    EXPECT_EQ(strength.format->format(1.234f), "1.23");
    // Three changes between begin and end leave only the last value, 2.5, and add one step. With
    // the rename before it, that makes two steps since the count was taken.
    begin();
    for (float v : {1.5f, 2.0f, 2.5f}) strength.onChange({v, ContinuousInputState::changed});
    end();
    EXPECT_EQ(bones->bones[1].strength, 2.5f);
    EXPECT_EQ(steps(), before + 2) << "the drag is one step";

    // Limits on: ±60°, shown as −60 and 60; off: none.
    const ToggleControl& limits = controlWithId<ToggleControl>(gs, "bone_rotation_limits_enabled_bones_1");
    EXPECT_FALSE(limits.current());
    limits.onChange(true);
    ASSERT_TRUE(bones->bones[1].constraints.rotationLimits);
    // The limits are stored in radians: 60 × π / 180 is about 1.0471976. The controls turn them
    // into degrees only for display.
    EXPECT_EQ(bones->bones[1].constraints.rotationLimits->minRotation, -1.0471976f);
    EXPECT_EQ(bones->bones[1].constraints.rotationLimits->maxRotation, 1.0471976f);
    // The groups are built again because the range row exists only while the bone has limits, so
    // the earlier list doesn't contain it.
    const auto withLimits = groups();
    const auto& range = controlWithId<DualInputControl<float>>(withLimits, "bone_rotation_limits_bones_1");
    EXPECT_EQ(range.leftFormat->format(range.leftValue()), "-60°");
    EXPECT_EQ(range.rightFormat->format(range.rightValue()), "60°");
    range.onLeftValueChange(-0.5f);
    EXPECT_EQ(bones->bones[1].constraints.rotationLimits->minRotation, -0.5f);
    EXPECT_EQ(history().undoStack().back().localizationKey.value_or(""), "action.edit_bone_constraints");
    limits.onChange(false);
    EXPECT_FALSE(bones->bones[1].constraints.rotationLimits);

    const SliderControl& stretching = controlWithId<SliderControl>(gs, "bone_max_ik_stretching_bones_1");
    EXPECT_EQ(stretching.min, 1);
    EXPECT_EQ(stretching.max, 5);
    EXPECT_EQ(stretching.format->format(1.5f), "150%");
    // A single change that arrives as already ended makes an undo step of its own, with no begin
    // and end around it.
    stretching.onChange({2, ContinuousInputState::ended});
    EXPECT_EQ(bones->bones[1].constraints.maxIKStretching, 2);
    controlWithId<ToggleControl>(gs, "bone_ignored_by_ik_bones_1").onChange(true);
    EXPECT_TRUE(bones->bones[1].constraints.ignoredByIK);

    // Undo walks the steps back one by one.
    undo();
    EXPECT_FALSE(bones->bones[1].constraints.ignoredByIK);
    undo();
    EXPECT_EQ(bones->bones[1].constraints.maxIKStretching, 1);
    // Three steps touched the limits: on, the new minimum, and off. Undoing all three goes back to
    // before they were first switched on, so the bone has none again.
    for (int i = 0; i < 3; ++i) undo();
    EXPECT_FALSE(bones->bones[1].constraints.rotationLimits);
    undo();
    EXPECT_EQ(bones->bones[1].strength, 1);
    undo();
    EXPECT_EQ(bones->bones[1].name, "B1");
}

TEST_F(BoneInspectorControls, IndependentRotationKeepsTheBoneInPlace) {
    selectBone(1);
    const auto gs = groups();
    const ToggleControl& independent = controlWithId<ToggleControl>(gs, "bone_indep_rot_bones_1");
    // Set directly, so this is no edit through a control. Switching on adds the parent's 0.5 to
    // give 0.75, and switching off takes it away again, back to 0.25.
    bones->bones[1].bindPose.rotation = 0.25f;
    independent.onChange(true);
    EXPECT_TRUE(bones->bones[1].constraints.independentRotation);
    EXPECT_FLOAT_EQ(bones->bones[1].bindPose.rotation, 0.75f) << "raised by the parent's 0.5";
    independent.onChange(false);
    EXPECT_FALSE(bones->bones[1].constraints.independentRotation);
    EXPECT_FLOAT_EQ(bones->bones[1].bindPose.rotation, 0.25f);
    // Down the chain the parent's own accumulated rotation counts.
    selectBone(2);
    // B2's own rotation is 0, so the result is just the sum of the rotations above it. The
    // temporary list lives until the end of the statement, long enough for the handler to run.
    controlWithId<ToggleControl>(groups(), "bone_indep_rot_bones_2").onChange(true);
    EXPECT_FLOAT_EQ(bones->bones[2].bindPose.rotation, 0.75f) << "0.5 of B0 and 0.25 of B1";
}

TEST_F(BoneInspectorControls, TheIKTargetOffersEveryOtherBone) {
    selectBone(2);
    const auto gs = groups();
    const DropdownControl& target = controlWithId<DropdownControl>(gs, "bone_ik_trg_bones");
    EXPECT_EQ(target.current(), localized("property.bone_ik_target_none"));
    ASSERT_TRUE(target.dynamicId);
    // The id is the selected bone's index as text.
    EXPECT_EQ(target.dynamicId(), GUID("2"));
    const auto options = target.dynamicOptions();
    ASSERT_EQ(options.size(), 1u);
    std::vector<std::string> titles;
    for (const auto& item : options.front().items) titles.push_back(item.title);
    // B2 is left out because it is the selected bone. The leading "none" entry moves B0 and B1 one
    // place down, so a position in this list is not in general a bone index.
    EXPECT_EQ(titles, (std::vector<std::string>{localized("property.bone_ik_target_none"), "B0", "B1", "B3"}));
    target.onChange(options.front().items[3], {});
    EXPECT_EQ(bones->bones[2].constraints.ikTargetBoneIndex, 3);
    EXPECT_EQ(target.current(), "B3");
    EXPECT_EQ(history().undoStack().back().localizationKey.value_or(""), "action.edit_bone_ik_target");
    // The item carries text instead of a number, so even the digits of a real index count as no
    // target. The choice still makes a step, which the undo below takes back.
    target.onChange(DropdownControl::Item{"odd", nullptr, nullptr, std::string("3")}, {});
    EXPECT_EQ(bones->bones[2].constraints.ikTargetBoneIndex, -1) << "a choice that is no index is none";
    undo();
    EXPECT_EQ(bones->bones[2].constraints.ikTargetBoneIndex, 3);

    // The skinning mode.
    const DropdownControl& mode = controlWithId<DropdownControl>(gs, "bone_inout_skinning_mode_bones");
    ASSERT_TRUE(mode.options);
    ASSERT_EQ(mode.options->front().items.size(), 3u);
    mode.onChange(mode.options->front().items[1], {});
    EXPECT_EQ(bones->inOutControlSkinningMode, InOutPathControlSkinningMode::localized);
    EXPECT_EQ(mode.current(), description(InOutPathControlSkinningMode::localized));

    // Once the bone tool lets go of the bone, readers give their defaults and edits do nothing.
    selectBone(-1);
    // B2 still stores 3 as its target, yet the control shows none, because it looks up the tool's
    // selected bone on each read.
    EXPECT_EQ(target.current(), localized("property.bone_ik_target_none"));
    const size_t before = steps();
    // This item is B0, a valid choice, so only the missing selection can keep the step count
    // unchanged.
    target.onChange(options.front().items[1], {});
    EXPECT_EQ(steps(), before);
}

TEST_F(BoneInspectorControls, SelectingARigWithoutBonesStartsAddingBones) {
    bones->bones.clear();
    // Starting from another tool makes the switch to the bone tool visible.
    ed().setSelectedTool(ToolType::brush);
    selectEffect(ed(), bones->id());
    EXPECT_EQ(ed().selectedTool(), ToolType::bone);
    EXPECT_EQ(ed().toolOf<BoneTool>(ToolType::bone).state().editMode, BoneToolState::EditMode::addBones);
}

TEST_F(BoneInspectorControls, TheGroupsAreDrawnInBothThemes) {
    selectBone(3);
    // The loop and the limits are both set so that the warning and the range row, which show only
    // in those states, are drawn too.
    bones->bones[3].constraints.ikTargetBoneIndex = 3;
    bones->bones[3].constraints.rotationLimits = Bone::Constraints::RotationLimits{-1.0471976f, 1.0471976f};
    inspectortest::expectGroupsDrawnInBothThemes(
        {380, 1000}, clock, editor().editor(), "bone-inspector", [&] { return groups(); },
        {"bones_ik_feedback_loop_warning_bones", "bone_name_bones_3", "bone_rotation_limits_bones_3", "bone_ik_trg_bones",
         "bone_edit_hierarchy_bones"});
}

}  // namespace
}  // namespace pemlark
