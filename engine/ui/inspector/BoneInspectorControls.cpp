/*
 * Builds the inspector groups of one rig for the bone tool and turns changes made in them into
 * edits of that rig. The groups are appended in a fixed order: feedback warning, selected bone,
 * constraints, rig entries. The readers and handlers of bone values capture a weak editor and the
 * layer id, and look up the rig and the selected bone again at each call, so they act on the
 * selection of that moment. Bone changes go through editSelectedBone, which writes a changed copy
 * of the whole bone list; the skinning mode belongs to the rig and is written directly. Which
 * controls exist is decided when the groups are built.
 */
#include "engine/ui/inspector/BoneInspectorControls.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/tools/bone/BoneToolForPanels.hpp"
#include "engine/ui/inspector/BoneInspectorScreens.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {
namespace bone_inspector {
namespace {

using WeakEditor = std::weak_ptr<Editor>;

// In radians. Used with both signs as the starting range when rotation limits are switched on.
constexpr float ROTATION_LIMIT = 1.0471976f;  // 60°
constexpr size_t SHOWN_TARGETS = 4;

// Null while another tool is selected, which makes selectedBone return none and addControls append
// nothing.
std::shared_ptr<BoneToolForPanels> activeBoneTool(const Editor& editor) {
    if (editor.selectedTool() != ToolType::bone) return nullptr;
    return boneToolOf(editor);
}

// Looks the rig up by id at each call instead of keeping a pointer, so callers get the layer the
// resolver holds now. Null without a resolver, and callers must check for it.
std::shared_ptr<BoneEffect> boneEffectOf(const Editor& editor, const GUID& id) {
    return editor.layerResolver() ? layerAs<BoneEffect>(editor.layerResolver()->getLayer(id)) : nullptr;
}

// The editor, the rig and the bone the bone tool has selected in it, or none.
struct SelectedBone {
    // Both are shared pointers, so the editor and the rig stay alive while a caller works with the
    // result.
    std::shared_ptr<Editor> editor;
    std::shared_ptr<BoneEffect> effect;
    size_t index = 0;
    // Reads straight from the rig's list, so the reference must not be kept past a change of the
    // bones. The index was checked by selectedBone.
    [[nodiscard]] const Bone& bone() const { return effect->bones[index]; }
};

// The one place where the selection is checked, and both the readers and editSelectedBone rely on
// it. A result means that the editor lives, the bone tool is active, the id names a rig and the
// index lies within its bones.
std::optional<SelectedBone> selectedBone(const WeakEditor& weak, const GUID& id) {
    const auto editor = weak.lock();
    if (!editor) return std::nullopt;
    const auto tool = activeBoneTool(*editor);
    const auto effect = boneEffectOf(*editor, id);
    if (!tool || !effect) return std::nullopt;
    const int64_t i = tool->selectedBoneIndex();
    // The tool's index is signed and kept apart from the rig's list, so it is checked at both
    // ends: with 3 bones, 0 to 2 pass, while -1 and 3 give none. The sizes are compared as int64_t
    // so that a negative index is not turned into a huge unsigned one.
    if (i < 0 || i >= int64_t(effect->bones.size())) return std::nullopt;
    return SelectedBone{editor, effect, size_t(i)};
}

// One undoable edit of the selected bone: its copy changed by change, written as the rig's bones.
void editSelectedBone(const WeakEditor& weak, const GUID& id, std::string_view action,
                      const std::function<void(Bone&, size_t, const BoneEffect&)>& change) {
    const std::optional<SelectedBone> s = selectedBone(weak, id);
    if (!s) return;
    // The change works on a copy and the rig itself is untouched until edit receives the new list.
    // That is why change also gets the rig: flipIndependentRotation reads the bones there as they
    // were before the edit.
    std::vector<Bone> bones = s->effect->bones;
    // Called before this function returns, so callers may capture locals by reference in change.
    change(bones[s->index], s->index, *s->effect);
    (void)edit(*s->editor, action, *s->effect, boneEffectProperties().bones, std::move(bones));
}

// A value of the selected bone, or the fallback without one.
template <class V>
std::function<V()> boneValue(const WeakEditor& weak, const GUID& id, V fallback, std::function<V(const Bone&)> read) {
    // The bone is looked up each time the reader is called, so a control follows a changed
    // selection and gives the fallback once nothing is selected. The fallback is captured by value
    // and lives as long as the reader.
    return [weak, id, fallback, read = std::move(read)] {
        const std::optional<SelectedBone> s = selectedBone(weak, id);
        return s ? read(s->bone()) : fallback;
    };
}

// Flags the effect as changed; the canvas is asked to render anew only when render is true.
void refreshEffect(const WeakEditor& weak, bool render) {
    const auto editor = weak.lock();
    if (!editor) return;
    editor->setNeedsRefresh(RefreshFlags::changeEffect);
    if (render) editor->setNeedsRender();
}

// Null when the editor's view controller does not implement BoneInspectorScreens. The pointer is
// not owned, so callers use it at once while they hold the editor and do not store it.
BoneInspectorScreens* screensOf(Editor& editor) {
    return dynamic_cast<BoneInspectorScreens*>(editor.viewController().get());
}

// The layer's text in the id keeps the same control of two rigs apart.
GUID controlId(std::string_view prefix, const GUID& layerId) { return GUID(std::string(prefix) + layerId.text()); }
// Adds the bone's index, so the same control has a different id for each bone of a rig: prefix
// "bone_name_" and bone 2 give "bone_name_", the layer's text, then "_2".
GUID boneControlId(std::string_view prefix, const GUID& layerId, size_t bone) {
    return GUID(std::string(prefix) + layerId.text() + "_" + std::to_string(bone));
}

// Builds a toggle whose state is read from the selected bone. The bone index given here goes into
// the id alone; reading and changing use the current selection.
ToggleControl boneToggle(const WeakEditor& weak, const GUID& id, size_t bone, std::string_view prefix,
                         const char* labelKey, std::function<bool(const Bone&)> read,
                         std::function<void(Bone&, size_t, const BoneEffect&)> change, const char* action) {
    ToggleControl t;
    t.id = boneControlId(prefix, id, bone);
    t.label = localized(labelKey);
    t.current = boneValue<bool>(weak, id, false, std::move(read));
    // The new state passed by the toggle is ignored: change flips what the bone holds, so it must
    // work out the direction from the bone itself. The action is kept as a bare pointer, so it has
    // to outlive the control, as a string literal does.
    t.onChange = [weak, id, change = std::move(change), action](bool) { editSelectedBone(weak, id, action, change); };
    t.disabledIf = [] { return false; };
    return t;
}

// The stored rotation of a bone changed so that it keeps its rotation in skinning space when it
// stops (or starts) adding its parent's.
void flipIndependentRotation(Bone& edited, size_t index, const BoneEffect& effect) {
    std::vector<float> accumulated;
    accumulated.reserve(index + 1);
    for (size_t i = 0; i <= index; ++i) {
        const Bone& b = effect.bones[i];
        const int64_t p = b.parentIndex;
        // One pass is enough because a parent counts only when it comes before its child in the
        // list. A parent index of -1, or one at or after the bone itself, adds nothing.
        const bool parentKnown = p >= 0 && p < int64_t(accumulated.size());
        accumulated.push_back(b.bindPose.rotation +
                              (!b.constraints.independentRotation && parentKnown ? accumulated[size_t(p)] : 0.0f));
    }
    const int64_t p = edited.parentIndex;
    // The same rule as in the loop: without an earlier parent the share is 0, so only the flag
    // changes and the rotation stays as stored.
    const float a = p >= 0 && p < int64_t(index) ? accumulated[size_t(p)] : 0.0f;
    // The flag tells what the stored value means, so the rotation and the flag have to change
    // together.
    if (edited.constraints.independentRotation) {
        edited.bindPose.rotation -= a;
        edited.constraints.independentRotation = false;
    } else {
        edited.bindPose.rotation += a;
        edited.constraints.independentRotation = true;
    }
}

// The button opens the guide and the field lists the affected targets. Neither needs a selected
// bone, since the warning concerns the whole rig.
InspectorControlGroup warningsGroup(const WeakEditor& weak, const GUID& id) {
    ButtonControl warning;
    warning.id = controlId("bones_ik_feedback_loop_warning_", id);
    warning.label = localized("alert.bones.ik_feedback_loop_warning");
    warning.backgroundColor = ui::Color(theme::warning_yellow.r(), theme::warning_yellow.g(), theme::warning_yellow.b(), 1);
    warning.tintColor = ui::Color(0.1, 0.1, 0.1, 1);
    warning.font = theme::fontPrimarySemibold();
    warning.onPress = [weak] {
        const auto editor = weak.lock();
        if (!editor) return;
        if (BoneInspectorScreens* screens = screensOf(*editor)) screens->presentIKFeedbackLoopGuide();
    };
    InputControl<std::string> targets;
    targets.id = controlId("affected_ik_target_", id);
    targets.label = localized("alert.bones.ik_feedback_loop_affected_ik_target");
    // Works the names out anew from the rig at each reading, so they follow later edits of the IK
    // targets.
    targets.value = [weak, id] {
        const auto editor = weak.lock();
        const auto effect = editor ? boneEffectOf(*editor, id) : nullptr;
        return effect ? ikFeedbackLoopTargetNames(*effect) : std::string();
    };
    return InspectorControlGroup(localized("property_group.warnings"), nullptr, 0, {}, {warning, targets});
}

InspectorControlGroup boneGroup(const WeakEditor& weak, const GUID& id, size_t bone) {
    InputControl<std::string> name;
    name.id = boneControlId("bone_name_", id, bone);
    name.label = localized("property.name");
    name.value = boneValue<std::string>(weak, id, "", [](const Bone& b) { return b.name; });
    name.onValueChange = [weak, id](const std::string& text) {
        // text is captured by reference, which holds because editSelectedBone runs the change
        // before it returns.
        editSelectedBone(weak, id, "action.edit_bone_name", [&text](Bone& b, size_t, const BoneEffect&) { b.name = text; });
    };
    SliderControl strength;
    strength.id = boneControlId("bone_strength_", id, bone);
    strength.label = localized("property.bone_strength");
    strength.min = 0;
    strength.max = 5;
    AbsoluteFloatFormatOptions twoDecimals;
    twoDecimals.decimals = 2;
    strength.format = std::make_shared<AbsoluteFloatFormat>(twoDecimals);
    strength.current = boneValue<float>(weak, id, 0, [](const Bone& b) { return b.strength; });
    strength.onChange = [weak, id](const ContinuousValue<float>& v) {
        // The number is copied out of v, so the change does not depend on the slider's value
        // object.
        const float value = v.currentValue;
        editSelectedBone(weak, id, "action.edit_bone_strength",
                         [value](Bone& b, size_t, const BoneEffect&) { b.strength = value; });
    };
    strength.disabledIf = [] { return false; };
    return InspectorControlGroup(localized("property_group.bone"), nullptr, 0, {}, {name, strength});
}

// The IK target choices of the selected bone: none, then every other bone by name.
std::vector<DropdownControl::Group> ikTargetOptions(const WeakEditor& weak, const GUID& id) {
    DropdownControl::Group g;
    // -1 is the stored index for no target. Each item carries an int64_t, and the dropdown's
    // change handler casts to exactly that type; an item holding a plain int would be read as no
    // target.
    g.items.push_back(DropdownControl::Item{localized("property.bone_ik_target_none"), nullptr, nullptr, int64_t{-1}});
    const std::optional<SelectedBone> s = selectedBone(weak, id);
    // The selected bone is left out so that it cannot be chosen as its own target, but the items
    // keep their index in the full list: with three bones and bone 1 selected, the choices carry
    // -1, 0 and 2.
    if (s)
        for (size_t i = 0; i < s->effect->bones.size(); ++i)
            if (i != s->index)
                g.items.push_back(DropdownControl::Item{s->effect->bones[i].name, nullptr, nullptr, int64_t(i)});
    return {g};
}

// hasLimits tells whether the bone had rotation limits at building and decides whether the two
// bound fields are added.
InspectorControlGroup constraintsGroup(const WeakEditor& weak, const GUID& id, size_t bone, bool hasLimits) {
    std::vector<AnyInspectorControl> controls;
    ToggleControl limits = boneToggle(
        weak, id, bone, "bone_rotation_limits_enabled_", "property.bone_rotation_limits",
        [](const Bone& b) { return b.constraints.rotationLimits.has_value(); },
        [](Bone& b, size_t, const BoneEffect&) {
            // Switching off drops the bounds, so switching on again starts from -60° to 60° and
            // not from the earlier range.
            if (b.constraints.rotationLimits) b.constraints.rotationLimits.reset();
            else b.constraints.rotationLimits = Bone::Constraints::RotationLimits{-ROTATION_LIMIT, ROTATION_LIMIT};
        },
        "action.edit_bone_property");
    // The limits toggle also refreshes the effect and renders the canvas anew.
    limits.onChange = [weak, change = limits.onChange](bool on) {
        change(on);
        refreshEffect(weak, true);
    };
    controls.push_back(std::move(limits));
    if (hasLimits) {
        DualInputControl<float> range;
        range.id = boneControlId("bone_rotation_limits_", id, bone);
        range.leftLabel = localized("property.bone_min_rotation");
        range.rightLabel = localized("property.bone_max_rotation");
        // The limits may have gone since the field was built, or the selection may have moved to a
        // bone without them; the field then reads 0.
        range.leftValue = boneValue<float>(weak, id, 0, [](const Bone& b) {
            return b.constraints.rotationLimits ? b.constraints.rotationLimits->minRotation : 0.0f;
        });
        range.rightValue = boneValue<float>(weak, id, 0, [](const Bone& b) {
            return b.constraints.rotationLimits ? b.constraints.rotationLimits->maxRotation : 0.0f;
        });
        // Makes the handler for one bound: true for the lower, false for the upper.
        const auto setBound = [weak, id](bool lower) {
            return [weak, id, lower](const float& v) {
                editSelectedBone(weak, id, "action.edit_bone_constraints", [&](Bone& b, size_t, const BoneEffect&) {
                    // A bound is not allowed to bring limits into being; only the toggle creates
                    // them.
                    if (!b.constraints.rotationLimits) return;
                    (lower ? b.constraints.rotationLimits->minRotation : b.constraints.rotationLimits->maxRotation) = v;
                });
            };
        };
        range.onLeftValueChange = setBound(true);
        range.onRightValueChange = setBound(false);
        range.leftFormat = std::make_shared<AngleFloatFormat>(AngleFloatFormat::Unit::degrees, 0);
        range.rightFormat = std::make_shared<AngleFloatFormat>(AngleFloatFormat::Unit::degrees, 0);
        controls.push_back(range);
    }
    controls.push_back(boneToggle(
        weak, id, bone, "bone_indep_rot_", "property.bone_independent_rotation",
        [](const Bone& b) { return b.constraints.independentRotation; }, &flipIndependentRotation,
        "action.edit_bone_constraints"));

    DropdownControl target;
    // This id carries no bone index, so the dropdown is the same control for all bones of the rig;
    // dynamicId supplies the selected bone's index instead.
    target.id = controlId("bone_ik_trg_", id);
    target.dynamicId = [weak, id]() -> std::optional<GUID> {
        const std::optional<SelectedBone> s = selectedBone(weak, id);
        return s ? std::optional<GUID>(GUID(std::to_string(s->index))) : std::nullopt;
    };
    target.label = localized("property.bone_ik_target");
    target.current = [weak, id] {
        const std::optional<SelectedBone> s = selectedBone(weak, id);
        const int64_t t = s ? s->bone().constraints.ikTargetBoneIndex : -1;
        // Checks the stored target against the current list, since it is a plain index: -1 and an
        // index past the end both show the text for none.
        if (s && t >= 0 && t < int64_t(s->effect->bones.size())) return s->effect->bones[size_t(t)].name;
        return localized("property.bone_ik_target_none");
    };
    target.dynamicOptions = [weak, id] { return ikTargetOptions(weak, id); };
    target.onChange = [weak, id](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        const int64_t* chosen = std::any_cast<int64_t>(&item.data);
        // An item without an int64_t counts as the choice of no target and stores -1.
        const int64_t index = chosen ? *chosen : -1;
        editSelectedBone(weak, id, "action.edit_bone_ik_target",
                         [index](Bone& b, size_t, const BoneEffect&) { b.constraints.ikTargetBoneIndex = index; });
        refreshEffect(weak, false);
    };
    target.disabledIf = [] { return false; };
    controls.push_back(target);

    controls.push_back(boneToggle(
        weak, id, bone, "bone_ignored_by_ik_", "property.bone_ignored_by_ik",
        [](const Bone& b) { return b.constraints.ignoredByIK; },
        [](Bone& b, size_t, const BoneEffect&) { b.constraints.ignoredByIK = !b.constraints.ignoredByIK; },
        "action.edit_bone_constraints"));

    SliderControl stretching;
    stretching.id = boneControlId("bone_max_ik_stretching_", id, bone);
    stretching.label = localized("property.bone_max_ik_stretching");
    stretching.min = 1;
    stretching.max = 5;
    stretching.format = std::make_shared<PercentageFloatFormat>(1);
    // The fallback is 1, not 0, so that without a selected bone the slider still reads a value
    // within its range of 1 to 5.
    stretching.current = boneValue<float>(weak, id, 1, [](const Bone& b) { return b.constraints.maxIKStretching; });
    stretching.onChange = [weak, id](const ContinuousValue<float>& v) {
        const float value = v.currentValue;
        editSelectedBone(weak, id, "action.edit_bone_constraints",
                         [value](Bone& b, size_t, const BoneEffect&) { b.constraints.maxIKStretching = value; });
    };
    stretching.disabledIf = [] { return false; };
    controls.push_back(stretching);
    return InspectorControlGroup(localized("property_group.bone_constraints"), nullptr, 0, {}, std::move(controls));
}

// The skinning modes offered, built once and shared.
const std::vector<DropdownControl::Group>& skinningModes() {
    // Filled at the first call and kept until the program ends, so the descriptions remain those
    // of that call. Each item carries the mode itself, which the change handler casts back.
    static const std::vector<DropdownControl::Group> groups = [] {
        DropdownControl::Group g;
        for (InOutPathControlSkinningMode mode : {InOutPathControlSkinningMode::legacySmooth,
                                                  InOutPathControlSkinningMode::localized,
                                                  InOutPathControlSkinningMode::smooth})
            g.items.push_back(DropdownControl::Item{description(mode), nullptr, nullptr, mode});
        return std::vector<DropdownControl::Group>{g};
    }();
    return groups;
}

// Entries that concern the rig as a whole, so they are there without a selected bone too.
void appendRigGroups(const WeakEditor& weak, const GUID& id, const Editor& editor, const BoneEffect& effect,
                     std::vector<InspectorControlGroup>& groups) {
    // Makes the function that creates a page, with bindings choosing between the two. The editor
    // and its screen are looked up when the page is asked for; without either the result is null.
    const auto page = [weak, id](bool bindings) {
        return [weak, id, bindings]() -> std::shared_ptr<ui::ViewController> {
            const auto e = weak.lock();
            BoneInspectorScreens* screens = e ? screensOf(*e) : nullptr;
            if (!screens) return nullptr;
            return bindings ? screens->makeBoneBindingsScreen(e->animationEditor(), id)
                            : screens->makeBoneHierarchyScreen(e->animationEditor(), id);
        };
    };
    SubInspectorControl hierarchy;
    hierarchy.id = controlId("bone_edit_hierarchy_", id);
    hierarchy.label = localized("editor.edit_bone_hierarchy");
    hierarchy.createSubInspector = page(false);
    groups.push_back(InspectorControlGroup(std::nullopt, nullptr, 0, {}, {hierarchy}));

    // Null when the rig has no target, when the editor has no resolver or when the target is not
    // found; the bindings entry is then left out.
    const auto target = effect.effectTargetId && editor.layerResolver()
                            ? editor.layerResolver()->getLayer(*effect.effectTargetId)
                            : nullptr;
    // Bindings are offered for group and standard layers only. This is tested while building, so a
    // later change of target shows once the groups are built again.
    if (target && (target->type() == LayerType::group || target->type() == LayerType::standard)) {
        SubInspectorControl bindings;
        bindings.id = controlId("bone_edit_bindings_", id);
        bindings.label = localized("editor.edit_bone_bindings");
        bindings.createSubInspector = page(true);
        groups.push_back(InspectorControlGroup(std::nullopt, nullptr, 0, {}, {bindings}));
    }

    DropdownControl mode;
    mode.id = controlId("bone_inout_skinning_mode_", id);
    mode.label = localized("property.bone_io_handle_skinning_mode");
    mode.options = skinningModes();
    mode.current = [weak, id] {
        const auto e = weak.lock();
        const auto fx = e ? boneEffectOf(*e, id) : nullptr;
        return fx ? description(fx->inOutControlSkinningMode) : std::string();
    };
    mode.onChange = [weak, id](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        const auto* m = std::any_cast<InOutPathControlSkinningMode>(&item.data);
        const auto e = weak.lock();
        const auto fx = e ? boneEffectOf(*e, id) : nullptr;
        // m is null when the item holds another type than the mode. A rig in fx implies that e was
        // locked, so e needs no test of its own.
        if (m && fx)
            (void)edit(*e, "action.edit_path_control_skinning_mode", *fx, boneEffectProperties().inOutControlSkinningMode,
                          *m);
    };
    mode.disabledIf = [] { return false; };
    groups.push_back(InspectorControlGroup(std::nullopt, nullptr, 0, {}, {mode}));
}

std::string targetNames(const BoneEffect& effect) {
    const std::vector<int64_t> targets = effect.containsIKChainFeedbackLoops().affectedIKTargetBoneIndices;
    std::string out;
    for (size_t i = 0; i < targets.size() && i < SHOWN_TARGETS; ++i) {
        if (i > 0) out += ", ";
        const int64_t t = targets[i];
        if (t >= 0 && t < int64_t(effect.bones.size())) out += effect.bones[size_t(t)].name;
    }
    // Tests the full count, not the number of names written: four targets named A to D give "A, B,
    // C, D", and a fifth turns that into "A, B, C, D, …".
    if (targets.size() > SHOWN_TARGETS) out += ", \u2026";
    return out;
}

void addControls(const GUID& layerId, const std::shared_ptr<Editor>& editor, std::vector<InspectorControlGroup>& groups) {
    // The editor is tested first because activeBoneTool takes it by reference.
    if (!editor || !activeBoneTool(*editor)) return;
    const auto effect = boneEffectOf(*editor, layerId);
    if (!effect) return;
    const WeakEditor weak = editor;
    // Tested once here; the warning comes and goes as the groups are built again.
    if (!effect->containsIKChainFeedbackLoops().affectedIKTargetBoneIndices.empty())
        groups.push_back(warningsGroup(weak, layerId));
    // Without a selected bone both groups are left out and the rig's entries still follow. The
    // index and the presence of limits are fixed here for the controls' ids and the bound fields.
    if (const std::optional<SelectedBone> s = selectedBone(weak, layerId)) {
        groups.push_back(boneGroup(weak, layerId, s->index));
        groups.push_back(constraintsGroup(weak, layerId, s->index, s->bone().constraints.rotationLimits.has_value()));
    }
    appendRigGroups(weak, layerId, *editor, *effect, groups);
}

}  // namespace
}  // namespace bone_inspector

// Gives the rest of the program access to targetNames, which is local to this file. warningsGroup
// calls it under this name too, through the header's declaration, as targetNames is defined after
// it.
std::string ikFeedbackLoopTargetNames(const BoneEffect& effect) { return bone_inspector::targetNames(effect); }

// Adds to the end of groups and leaves what the caller already put there.
void addBoneEffectInspectorControls(const GUID& layerId, const std::shared_ptr<Editor>& editor,
                                    std::vector<InspectorControlGroup>& groups) {
    bone_inspector::addControls(layerId, editor, groups);
}

}  // namespace pemlark
