// The bone tool's taps, its bone actions, the deletion of a bone and the layer bindings.
#include "engine/tools/bone/BoneTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Picking.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/bone/BoneGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <functional>
#include <string>
#include <utility>

namespace pemlark {
namespace {

constexpr float TAP_RADIUS = 40;  // screen points from the nearest bone

// Handed to onRig as the way to read the present subject, so it is built from the selection of the
// moment and not from the rig the menu was opened on. With no bone effect selected it builds the
// subject from a null pointer.
BoneGizmo::MenuSubject rigSubject(BoneTool& tool) { return BoneGizmo::MenuSubject::of(tool.selectedBoneEffect().get()); }

// A row that acts only while the tool's selected rig and its bones are those the menu was opened
// on: after another rig is chosen, or an undo or another door adds or takes a bone, its index
// would name another bone.
std::function<void()> onRig(BoneTool& tool, const BoneGizmo::MenuSubject& subject, std::function<void()> body) {
    // The tool goes in as a weak pointer, so an open menu does not keep it alive. The body ignores
    // the tool it is given, because the lambdas passed in have already captured what they need.
    return SubjectMenus<BoneGizmo::MenuSubject>::row<BoneTool>(tool.weak_from_this(), subject, &rigSubject,
                                                               [body = std::move(body)](BoneTool&) { body(); });
}

// The layer's bone effect: the selected effect when it is one of the layer's bone effects, else
// its first bone effect.
std::shared_ptr<BoneEffect> boneEffectOf(const BaseLayer& layer, const LayerResolver& resolver,
                                         const std::optional<GUID>& selectedEffect) {
    // A layer without an effect list has no rig to find; the loops below dereference the list.
    if (!layer.effects) return nullptr;
    // The selected effect counts only if this layer lists it. With bone effects A and B on the
    // layer, a selected B gives B, while a selected effect of another layer is passed over and the
    // second loop gives A.
    if (selectedEffect)
        for (const GUID& id : *layer.effects)
            if (id == *selectedEffect)
                if (auto e = std::dynamic_pointer_cast<BoneEffect>(resolver.getLayer(id))) return e;
    for (const GUID& id : *layer.effects)
        if (auto e = std::dynamic_pointer_cast<BoneEffect>(resolver.getLayer(id))) return e;
    // The list holds no effect that resolves to a bone effect.
    return nullptr;
}

}  // namespace

// Bones are stored as one property value, so a caller copies the effect's vector, changes the copy
// and hands it over here. Writing into effect.bones directly would leave the edit call no old
// value to tell from the new one. The edit and its name share one history group; without a history
// the edit is still made.
void BoneTool::recordBones(BoneEffect& effect, std::vector<Bone> bones, std::string_view name) {
    Editor& e = editor();
    const std::shared_ptr<HistoryManager> history = e.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(name);
    }
    (void)edit(e, name, effect, boneEffectProperties().bones, std::move(bones));
    // The date is set after the edit and before the group is closed, as in the other bone edits of
    // this tool.
    effect.lastModifiedDate = Date::now();
    if (history) history->endEdits();
}

// A tap is taken by the first case that fits: with no rig selected it selects the layer's rig, in
// binding mode it chooses a layer, and otherwise it chooses a bone. A tap on the bone that was
// already selected opens that bone's menu.
void BoneTool::handleTap(Float2 location) {
    Editor& e = editor();
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    if (!effect) {
        const std::shared_ptr<BaseLayer> layer = selectedLayer();
        const auto ae = e.animationEditor();
        if (!layer || !ae || !e.layerResolver()) return;
        // This tap only selects the rig. A bone is chosen by the next tap, once selectedBoneEffect
        // finds the effect.
        if (const auto found = boneEffectOf(*layer, *e.layerResolver(), ae->editState().selectedEffect))
            selectEffectIfChanged(e, found->id());
        return;
    }
    // Poses are in skinning space and the tap is in screen points, so without this transform the
    // two can't be compared.
    const std::optional<AffineTransform> toScreen = skinningToScreen(*effect);
    if (!toScreen) return;
    const std::optional<BoneEffect::RenderData> data = boneRenderData(*effect);
    if (!data) return;
    // This has to come before the picking of bones: a tap meant for a layer would otherwise change
    // the selected bone, or clear it.
    if (mBindingContext && mBindingContext->selectBindingsOnCanvas) {
        handleBindingTap(*effect, location);
        return;
    }
    const AffineTransform toSkinning = toScreen->inverted();
    // The reach of the handles is 20 screen points, turned into skinning units because the picking
    // is done there. At two screen points to a unit it is 10 units. The empty filter at the end
    // makes every bone a candidate.
    const BonePick pick = pickBone(toSkinning * location, data->currentPose, toSkinning.transformedLength(20.0f),
                                   mState.positionEditingEnabled, mState.scaleEditingEnabled, {});
    // pickBone sets no limit on the distance to a bone's body, so the limit is applied here. It is
    // measured on the screen, which keeps the reach at 40 points at any zoom.
    if (pick.index >= 0 && distance(location, *toScreen * pick.closestPoint) < TAP_RADIUS) {
        // Read before the setter overwrites it; otherwise each tap on a bone would look like a
        // second tap and open the menu.
        const int64_t previous = mSelectedBoneIndex;
        setSelectedBoneIndex(pick.index);
        // The selection has been set by now, so the menu is built for the picked bone. It stays
        // shut while the history has an edit context open.
        const std::shared_ptr<HistoryManager> history = e.history();
        if (pick.index == previous && !(history && history->currentEditContext()))
            showBoneActions(*toScreen * pick.closestPoint);
    } else {
        // A tap away from the bones clears the selection; -1 stands for no bone throughout the
        // tool.
        setSelectedBoneIndex(-1);
    }
}

// Builds the menu for the selected bone, or gives null when there is no rig or the index is
// outside its bones. The index is captured by value, so the rows keep to the bone the menu was
// opened on even if the selection moves within the rig.
std::shared_ptr<ActionsPopover> BoneTool::makeBoneActions() {
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    const int64_t index = mSelectedBoneIndex;
    if (!effect || index < 0 || index >= int64_t(effect->bones.size())) return nullptr;
    auto menu = std::make_shared<ActionsPopover>();
    const BoneGizmo::MenuSubject subject = rigSubject(*this);
    // Remembered together with its rig, so that refresh can close the menu once another rig, or a
    // changed one, is selected.
    mGizmo->menus().remember(menu, subject);
    menu->options.actionHeight = 38;
    menu->options.width = 250;
    menu->options.tintColor = canvasMenuTint();
    menu->options.accessibilityId = "editor/gizmos/bone/actions";
    std::vector<ActionsPopover::Action> group;
    // The handles come or go with the flag: the canvas draws them at its next display update, as
    // no canvas input follows the popover's press.
    const auto toggle = [this](bool BoneToolState::*flag) {
        // A changed copy goes through setState, which compares it with the old state and stores
        // it. setState itself asks for a render only when the edit mode changes, hence the request
        // below.
        BoneToolState s = mState;
        s.*flag = !(s.*flag);
        setState(s);
        if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
    };
    // This row and the next change the tool's state and name no bone, so they are not wrapped in
    // onRig. Their titles are fixed as the menu is built, from the flag's value at that time.
    group.push_back({mState.positionEditingEnabled ? "tools.bone.disable_position_edit" : "tools.bone.enable_position_edit",
                     Icon::tool_controls_bone_position_editing.image(),
                     [toggle] { toggle(&BoneToolState::positionEditingEnabled); }});
    group.push_back({mState.scaleEditingEnabled ? "tools.bone.disable_scale_edit" : "tools.bone.enable_scale_edit",
                     Icon::tool_controls_bone_scale_editing.image(),
                     [toggle] { toggle(&BoneToolState::scaleEditingEnabled); }});
    const std::shared_ptr<LayerResolver>& resolver = editor().layerResolver();
    // Null when there is no resolver or the effect has no target; the binding rows are then left
    // out.
    const std::shared_ptr<BaseLayer> target =
        resolver && effect->effectTargetId ? resolver->getLayer(*effect->effectTargetId) : nullptr;
    // Binding is offered for rigs on a group or a standard layer and for no other type of target.
    if (target && (target->type() == LayerType::group || target->type() == LayerType::standard)) {
        group.push_back({"tools.bone.edit_bone_binding", Icon::tool_controls_bone_edit_binding.image(),
                         onRig(*this, subject, [this, index] { editBoneBinding(index); })});
        // There is something to reset only when the bone has layers bound to it.
        if (!effect->bones[size_t(index)].boundLayers.empty())
            group.push_back({"tools.bone.reset_bone_binding", Icon::tool_controls_bone_edit_binding.image(),
                             onRig(*this, subject, [this, index] { resetBoneBinding(index); })});
    }
    // The index is tested again in deleteBone, so the row does nothing if the bone no longer
    // exists.
    group.push_back({"editor.delete", Icon::layer_controls_delete.image(),
                     onRig(*this, subject, [this, index] { deleteBone(index); })});
    menu->addGroupIfNotEmpty(std::move(group));
    return menu;
}

// A null menu is accepted and shows nothing, so the results of makeBoneActions and
// makeBindingActions can be passed straight in. The location is in the canvas view's coordinates.
void BoneTool::presentActions(const std::shared_ptr<ActionsPopover>& menu, Float2 location) {
    Editor& e = editor();
    Canvas* c = canvas();
    if (!menu || !c || !e.viewController()) return;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = c->view();
    // An empty rectangle at the location makes the popover point at that spot and not at the whole
    // canvas.
    popover->sourceRect = graphics::Rect{{location.x, location.y}, {0, 0}};
    // The default arrow order: down, up, left, right, none.
    present(*e.viewController(), popover, true);
}

void BoneTool::showBoneActions(Float2 location) { presentActions(makeBoneActions(), location); }

// Other bones refer to bones by index, so taking one out means renumbering parents, IK targets and
// keyframe channels in the same history group. With parents -1, 0, 1, 2 and bone 1 deleted, bone 2
// becomes a root and bone 3's parent goes from 2 to 1. The remaining parents are -1, -1, 1.
void BoneTool::deleteBone(int64_t index) {
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    if (!effect || index < 0 || index >= int64_t(effect->bones.size())) return;
    Editor& e = editor();
    const std::shared_ptr<HistoryManager> history = e.history();
    if (history) {
        (void)history->beginEdits();
        // The name is set on the group, so the bones and the keyframes are undone together as one
        // deletion.
        history->setEditName("action.delete_bone");
    }
    // Taken before the bones change, since the children's places in skinning space come from the
    // hierarchy that still holds the deleted bone. Without this data no bone is deleted, and the
    // group is still closed below.
    const std::optional<BoneEffect::RenderData> data = boneRenderData(*effect);
    if (data) {
        const std::vector<Bone>& inSkinningSpace = data->skinningData.bindPose;
        std::vector<Bone> bones = effect->bones;
        // The list keeps its length during this loop, so j means the same bone in the copy and in
        // the skinning-space list. Parent and IK indices are likewise compared in the old
        // numbering.
        for (int64_t j = 0; j < int64_t(bones.size()); ++j) {
            if (j == index) continue;
            Bone& b = bones[size_t(j)];
            // Parents behind the deleted bone move up one place with the erase; those before it
            // keep their index.
            if (b.parentIndex > index) {
                --b.parentIndex;
            } else if (b.parentIndex == index) {
                // A root bone now: its stored pose is where it stands in skinning space.
                b.parentIndex = -1;
                // The stored pose was relative to the deleted parent. Kept as it was, it would now
                // be read in skinning space and the bone would jump.
                if (j < int64_t(inSkinningSpace.size())) b.bindPose = inSkinningSpace[size_t(j)].bindPose;
            }
            // The same renumbering through a reference into the copy. A bone that aimed at the
            // deleted one gets -1 and is not handed on to another target.
            int64_t& ik = b.constraints.ikTargetBoneIndex;
            if (ik > index) --ik;
            else if (ik == index) ik = -1;
        }
        // Erased last, after the indices that refer to the list have been put right.
        bones.erase(bones.begin() + index);
        (void)edit(e, std::string_view{}, *effect, boneEffectProperties().bones, std::move(bones));
        effect->lastModifiedDate = Date::now();
        // Keyframe channels are named by bone index, so they must move along with the bones. After
        // bone 1 is deleted, the channels of bone 2 have to become those of bone 1, or they would
        // drive the wrong bone.
        if (effect->keyframes) {
            KeyframeData keyframes = *effect->keyframes;
            KeyframeData::Names names;
            for (const std::string_view n : BoneEffect::Channels::ALL_BONE_CHANNEL_NAMES()) names.emplace(n);
            // The work is done on a copy, and the copy is recorded only when the call reports a
            // change. A rig whose bones have no such channels gets no keyframe edit.
            if (keyframes.removeIndexChannels1DAndShiftOthers(names, index))
                (void)edit(e, std::string_view{}, *effect, baseLayerProperties().keyframes,
                             std::optional<KeyframeData>(std::move(keyframes)));
        }
    }
    // Closes the group on both paths, with or without render data; an unbalanced group would take
    // in the edits that follow.
    if (history) history->endEdits();
}

// --- Layer binding ---------------------------------------------------------------------------

void BoneTool::editBoneBinding(int64_t boneIndex) {
    // Starts binding mode, in which taps go to handleBindingTap and handlePan refuses drags.
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    if (!effect) return;
    // The index is not tested here. refresh drops a context whose bone does not exist, and
    // makeBindingActions tests the index before it reads the bone.
    setBoneLayerBindingContext(BoneLayerBindingContext{effect->id(), boneIndex, std::nullopt, true, true});
}

// Unbinds all layers of one bone as a single edit. Binding mode is left even when the bone was not
// found and nothing was recorded.
void BoneTool::resetBoneBinding(int64_t boneIndex) {
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    if (effect && boneIndex >= 0 && boneIndex < int64_t(effect->bones.size())) {
        std::vector<Bone> bones = effect->bones;
        bones[size_t(boneIndex)].boundLayers.clear();
        recordBones(*effect, std::move(bones), "action.effect_bones");
    }
    setBoneLayerBindingContext(std::nullopt);
}

// Binds the layer if it was unbound and unbinds it if it was bound, so one call serves both kinds
// of row.
void BoneTool::toggleLayerBinding(int64_t boneIndex, const GUID& layerId) {
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    if (effect && boneIndex >= 0 && boneIndex < int64_t(effect->bones.size())) {
        std::vector<Bone> bones = effect->bones;
        auto& bound = bones[size_t(boneIndex)].boundLayers;
        // erase returns how many entries it took out. A result of 0 means the layer was not bound,
        // and it is inserted.
        if (!bound.erase(layerId)) bound.insert(layerId);
        recordBones(*effect, std::move(bones), "action.effect_bones");
    }
    // Each toggle ends binding mode; binding another layer starts again from the bone's menu.
    setBoneLayerBindingContext(std::nullopt);
}

// Builds the menu for a layer chosen in binding mode. The bone comes from the binding context and
// not from the selected index. Null is returned when the rig, the clip, the context or the bone is
// missing.
std::shared_ptr<ActionsPopover> BoneTool::makeBindingActions(const BaseLayer& layer) {
    const std::shared_ptr<BoneEffect> effect = selectedBoneEffect();
    const auto ae = editor().animationEditor();
    if (!effect || !ae || !ae->currentClip() || !mBindingContext) return nullptr;
    const int64_t index = mBindingContext->boneIndex;
    if (index < 0 || index >= int64_t(effect->bones.size())) return nullptr;
    // A reference into the effect's own bones, used only while the menu is built. The rows capture
    // ids by value, because an edit replaces the vector behind this reference.
    const auto& bound = effect->bones[size_t(index)].boundLayers;
    const AnimationClip& clip = *ae->currentClip();
    const std::shared_ptr<LayerResolver>& resolver = editor().layerResolver();
    const std::shared_ptr<BaseLayer> target =
        resolver && effect->effectTargetId ? resolver->getLayer(*effect->effectTargetId) : nullptr;
    auto menu = std::make_shared<ActionsPopover>();
    const BoneGizmo::MenuSubject subject = rigSubject(*this);
    mGizmo->menus().remember(menu, subject);
    menu->options.actionHeight = 38;
    menu->options.tintColor = canvasMenuTint();
    menu->options.accessibilityId = "editor/gizmos/bone/actions";
    std::vector<ActionsPopover::Action> group;
    bool withAnimationLayer = false;
    // The animation layer gets a row of its own unless the rig's target is itself a drawing layer
    // of the clip. It must also differ from the tapped layer, or both rows would toggle the same
    // id.
    if (!(target && clip.findAnimationLayerOfDrawingLayer(*target))) {
        const std::optional<GUID> a = clip.findAnimationLayerOfAnyLayer(layer.id());
        if (a && *a != layer.id()) {
            withAnimationLayer = true;
            const GUID id = *a;
            group.push_back({bound.contains(id) ? "tools.bone.unbind_animation_layer_from_bone"
                                                : "tools.bone.bind_animation_layer_to_bone",
                             Icon::tool_controls_bone_edit_binding.image(),
                             onRig(*this, subject, [this, index, id] { toggleLayerBinding(index, id); })});
        }
    }
    const bool isBound = bound.contains(layer.id());
    // With two rows the titles say which kind of layer they mean; a single row uses the plain
    // wording.
    const char* title = withAnimationLayer
                            ? (isBound ? "tools.bone.unbind_drawing_layer_from_bone" : "tools.bone.bind_drawing_layer_to_bone")
                            : (isBound ? "tools.bone.unbind_from_bone" : "tools.bone.bind_to_bone");
    const GUID id = layer.id();
    group.push_back({title, Icon::tool_controls_bone_edit_binding.image(),
                     onRig(*this, subject, [this, index, id] { toggleLayerBinding(index, id); })});
    // Cancel touches no bone, so it works without onRig, whatever rig is selected by then.
    group.push_back({"alert.cancel", Icon::tool_controls_cancel.image(), [this] { setBoneLayerBindingContext(std::nullopt); }});
    menu->options.width = withAnimationLayer ? 320 : 220;
    menu->addGroupIfNotEmpty(std::move(group));
    return menu;
}

// Finds the layer under the tap and leaves the decision to chooseBindingLayer, which also takes
// null for a tap that hit no layer.
void BoneTool::handleBindingTap(BoneEffect& effect, Float2 location) {
    Editor& e = editor();
    const auto ae = e.animationEditor();
    if (!ae || !ae->currentClip() || !mBindingContext) return;
    const std::shared_ptr<BaseLayer> picked = pickLayer(*ae, location, std::nullopt);
    chooseBindingLayer(effect, picked.get(), location);
}

// Choosing takes two taps. The first on a layer the rig is bound to marks it and posts its name,
// and the second on the same layer opens the menu. A tap on nothing, or on a layer the rig is not
// bound to, clears the mark but stays in binding mode.
void BoneTool::chooseBindingLayer(BoneEffect& effect, const BaseLayer* picked, Float2 location) {
    Editor& e = editor();
    const auto ae = e.animationEditor();
    if (!ae || !ae->currentClip() || !mBindingContext) return;
    const AnimationClip& clip = *ae->currentClip();
    // A copy is changed and handed to the setter, which also asks for the refresh and redraw that
    // a change in place would miss.
    BoneLayerBindingContext context = *mBindingContext;
    // The second tap on the marked layer. The bone index is tested because an edit may have
    // shortened the list since the context was made.
    if (picked && context.selectedLayer == picked->id() && context.boneIndex >= 0 &&
        context.boneIndex < int64_t(effect.bones.size())) {
        presentActions(makeBindingActions(*picked), location);
        if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
        return;
    }
    // The question here is whether the rig as a whole is bound to the layer, not whether this one
    // bone is.
    if (picked && !effect.isBoundToLayer(picked->id(), clip)) {
        context.selectedLayer.reset();
        setBoneLayerBindingContext(context);
        return;
    }
    // A tap on no layer ends up here too and clears the mark.
    context.selectedLayer = picked ? std::optional<GUID>(picked->id()) : std::nullopt;
    setBoneLayerBindingContext(context);
    if (picked) {
        std::string label = picked->name;
        // Groups are told apart in the message by a localized prefix before their name.
        if (picked->type() == LayerType::group) label = localized("layer.group.short") + " - " + label;
        e.notifications().post(EDITOR_MESSAGE_NOTIFICATION, label);
    }
}

}  // namespace pemlark
