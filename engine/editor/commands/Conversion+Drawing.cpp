// A drawing broken up into animation layers of their own, one per content layer
// (content groups becoming timeline groups), as one undoable step.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Conversion.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <limits>

namespace pemlark {
namespace {

constexpr std::string_view CONVERT_DRAWING = "action.convert_drawing_to_animation_layers";

// The blend mode field of the kinds that have one; null for the others.
BlendMode* drawingConversionBlendModeOf(BaseLayer& layer) {
    // The pointer goes to the layer's own field, so one lookup serves both reading and writing.
    // The converted layer's mode is found through LayerWithBlendMode instead; a kind that has that
    // base but no line here would pass its mode on and also keep it, blending twice.
    if (auto* l = layerAs<GroupLayer>(&layer)) return &l->blendMode;
    if (auto* l = layerAs<PathLayer>(&layer)) return &l->blendMode;
    if (auto* l = layerAs<PixelLayer>(&layer)) return &l->blendMode;
    if (auto* l = layerAs<StandardAnimationLayer>(&layer)) return &l->blendMode;
    if (auto* l = layerAs<SymbolLayer>(&layer)) return &l->blendMode;
    if (auto* l = layerAs<TextLayer>(&layer)) return &l->blendMode;
    if (auto* l = layerAs<VectorLayer>(&layer)) return &l->blendMode;
    return nullptr;
}

// One layer still to convert: where its animation layer goes.
struct DrawingConversionEntry {
    // The layer being converted; group is the timeline group that receives the result (none: the
    // root) and index the position among that group's children.
    GUID id;
    std::optional<GUID> group;
    int64_t index = 0;
};

}  // namespace

// Effects, parent group and drawing id are left out on purpose: effects have to be moved with
// their target ids, and the other two depend on where the new layer is put.
void copyConvertedBaseProperties(const BaseLayer& from, BaseLayer& to) {
    to.name = from.name;
    to.visible = from.visible;
    to.locked = from.locked;
    to.maskingData = from.maskingData;
    to.fillReference = from.fillReference;
    to.keyframes = from.keyframes;
}

// The returned function shares ownership of source, so it can run after the caller has let go of
// it. It casts without a check and must only be paired with an add whose layerType is group.
std::function<void(BaseLayer&)> convertedGroupConfiguration(std::shared_ptr<GroupLayer> source) {
    return [source = std::move(source)](BaseLayer& layer) {
        auto& group = static_cast<GroupLayer&>(layer);
        copyConvertedBaseProperties(*source, group);
        GroupLayer::duplicateGroupSpecificProperties(*source, group);
    };
}

// Links the new layer and its drawing in both directions. The drawing gets its layer id only when
// the function runs, because the layer does not exist before addLayer makes it. To be paired only
// with LayerType::standard, since the cast is unchecked.
std::function<void(BaseLayer&)> convertedDrawingLayerConfiguration(
    std::shared_ptr<BaseLayer> source, std::shared_ptr<AnimationDrawing> drawing) {
    return [source = std::move(source), drawing = std::move(drawing)](BaseLayer& layer) {
        auto& standard = static_cast<StandardAnimationLayer&>(layer);
        copyConvertedBaseProperties(*source, standard);
        // The keyframes stay with the content layer, which moves into the drawing with them.
        standard.keyframes.reset();
        // A source without a blend mode leaves the new layer's mode as it was created.
        if (const auto* withBlendMode = dynamic_cast<const LayerWithBlendMode*>(source.get()))
            standard.blendMode = withBlendMode->getBlendMode();
        drawing->layerId = standard.id();
        standard.drawings.push_back(drawing->id());
    };
}

// A plain function, so that its address can be given to edit as the setter; layers without a blend
// mode are left unchanged.
void blendModeEditSetter(BaseLayer& layer, BlendMode mode) {
    if (BlendMode* field = drawingConversionBlendModeOf(layer)) *field = mode;
}

// Works in phases: check and read places, convert the layers from a stack, rebind bones, then
// empty and delete the old groups and the drawing. Bones wait for the complete id map, and the
// deletions wait until the new layers hold the content.
void convertDrawingToAnimationLayers(AnimationEditor& editor, const GUID& drawingId) {
    AnimationClip& clip = *editor.currentClip();
    const auto drawing = clip.getDrawing(drawingId);
    if (!drawing || !drawing->layerId || !drawing->containsMultipleDrawingLayers(clip)) return;
    const GUID sourceId = *drawing->layerId;
    // Has to come before the override below is switched on, since with it on this check is
    // skipped. Refusing here leaves the clip and the history untouched.
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()))
        if (const auto refusal = disallowedEditInfo(editor, sourceId, std::nullopt, false)) {
            showDisallowedLayerEditAlert(editor, *refusal);
            return;
        }

    const bool wasActive = editor.editor()->active();
    if (wasActive) setActiveFlag(*editor.editor(), false);
    // The earlier value is kept rather than assumed false, so a caller that had already lifted the
    // locks still has them lifted afterwards.
    const bool allowedAll = allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor());
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor(), true);
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(CONVERT_DRAWING);
    }

    FlattenedHierarchy hierarchy(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()),
                                 nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    // Parents and place are read before any layer is added, because additions shift the sibling
    // indices. The map is a local copy, so the iterator taken from it stays valid while the clip's
    // transform hierarchy changes.
    const auto parents = clip.data.transformHierarchy.getParentMap();
    const auto place = hierarchy.getIndexDescription(sourceId);
    const std::optional<GUID> visualParent = place ? place->parent : std::nullopt;
    const int64_t siblingIndex = place ? place->siblingIndex : 0;
    const auto transformParent = parents.find(sourceId);

    // A stack: the last entry is converted first.
    std::vector<DrawingConversionEntry> work;
    // With the source at sibling index 2 and three content layers, the indices are 3, 4 and 5.
    // Pushing from the end makes the layer for 3 come off first, so each insertion finds the ones
    // below it already in place.
    for (size_t d = drawing->layers.size(); d-- > 0;)
        work.push_back({drawing->layers[d], visualParent, siblingIndex + 1 + int64_t(d)});
    std::unordered_map<GUID, GUID> converted;
    std::vector<std::shared_ptr<GroupLayer>> contentGroups;
    std::vector<std::shared_ptr<BoneEffect>> boneEffects;
    bool hierarchyChanged = false;

    while (!work.empty()) {
        // Taken by value, because pop_back destroys the stacked entry.
        const DrawingConversionEntry entry = work.back();
        work.pop_back();
        const auto content = clip.layers[entry.id];
        if (!content) continue;

        AddLayerAction add;
        add.groupId = entry.group;
        add.insertionIndex = entry.index;
        std::optional<GUID> newId;
        if (const auto group = layerAs<GroupLayer>(content)) {
            add.layerType = LayerType::group;
            add.configureNewLayer = convertedGroupConfiguration(group);
            newId = addLayer(editor, add);
            if (!newId) continue;
            // The children go on top of the stack and are converted before the group's next
            // sibling. Their indices start at 0 because the new group is their parent.
            for (size_t c = group->children.size(); c-- > 0;) work.push_back({group->children[c], newId, int64_t(c)});
            contentGroups.push_back(group);
        } else {
            // The new drawing covers the same frames as the old one. It enters the clip only once
            // addLayer has succeeded, so a failed add leaves no stray drawing behind.
            auto newDrawing = std::make_shared<AnimationDrawing>(GUID(), std::nullopt, drawing->start, drawing->end);
            add.layerType = LayerType::standard;
            add.configureNewLayer = convertedDrawingLayerConfiguration(content, newDrawing);
            newId = addLayer(editor, add);
            if (!newId) continue;
            const BaseLayerProperties& base = baseLayerProperties();
            // The animation layer now carries these properties, so the content layer is set back
            // to neutral values; otherwise a mask, for example, would apply at both levels. The
            // parent group is cleared because the layer now sits directly in its drawing.
            edit(*editor.editor(), "", *content, base.visible, true);
            edit(*editor.editor(), "", *content, base.locked, false);
            edit(*editor.editor(), "", *content, base.maskingData, LayerMaskingData{});
            edit(*editor.editor(), "", *content, base.fillReference, false);
            edit(*editor.editor(), "", *content, base.parentGroupId, std::optional<GUID>());
            // The same reasoning for blending: a multiply layer becomes a normal one inside a
            // multiply animation layer. The old value is passed along explicitly.
            if (BlendMode* blendMode = drawingConversionBlendModeOf(*content))
                edit<BlendMode>(*editor.editor(),
                    "", *content, [](const BaseLayer& l) { return *drawingConversionBlendModeOf(const_cast<BaseLayer&>(l)); },
                    &blendModeEditSetter, PropertyId(content->id().text() + "blndMd"),
                    BlendMode::normal, *blendMode);
            edit(*editor.editor(), "", *content, base.drawingId, std::optional<GUID>(newDrawing->id()));
            newDrawing->layers.push_back(content->id());
            clip.drawings.add(newDrawing);
            if (history) history->registerAddedDrawing(*newDrawing, clip);
            else clip.markDrawingAsAdded(newDrawing->id());
        }
        converted[content->id()] = *newId;

        // Only layers landing at the root take over the source's transform parent; those inside a
        // timeline group are not entered. The clip data is registered before the change.
        if (transformParent != parents.end() && !visualParent && !entry.group) {
            if (history) history->registerClipDataChange(clip.data);
            clip.data.transformHierarchy.add(*newId, &transformParent->second, std::numeric_limits<size_t>::max());
            hierarchyChanged = true;
        }

        const auto newLayer = clip.layers[*newId];
        if (content->effects && newLayer) {
            // A copy, since the content layer's own list is cleared below. Each effect's target
            // and both layers' lists must change together, or an effect would point at a layer
            // that no longer lists it.
            const std::vector<GUID> effects = *content->effects;
            for (const GUID& effectId : effects) {
                const auto effect = clip.layers[effectId];
                if (!effect) continue;
                edit(*editor.editor(), "", *effect, baseLayerProperties().effectTargetId, std::optional<GUID>(*newId));
                if (auto bones = layerAs<BoneEffect>(effect)) boneEffects.push_back(std::move(bones));
            }
            edit(*editor.editor(), "", *newLayer, baseLayerProperties().effects,
                                  std::optional<std::vector<GUID>>(effects));
            edit(*editor.editor(), "", *content, baseLayerProperties().effects, std::optional<std::vector<GUID>>());
        }
    }

    // Runs after the loop because a bone may be bound to a layer converted later than the effect's
    // own. If only A became X, a bone bound to A and B ends up bound to X and B.
    for (const auto& effect : boneEffects) {
        std::vector<Bone> bones = effect->bones;
        bool bound = false;
        for (Bone& bone : bones) {
            if (bone.boundLayers.empty()) continue;
            bound = true;
            std::unordered_set<GUID> rebound;
            for (const GUID& id : bone.boundLayers) {
                const auto it = converted.find(id);
                rebound.insert(it == converted.end() ? id : it->second);
            }
            bone.boundLayers = std::move(rebound);
        }
        // Effects without any bound layer get no edit.
        if (bound) edit(*editor.editor(), "", *effect, boneEffectProperties().bones, std::move(bones), effect->bones);
    }
    // Emptied first, so that deleting a group leaves the layers its new group now holds.
    for (const auto& group : contentGroups)
        edit(*editor.editor(), "", *group, groupLayerProperties().children, std::vector<GUID>{}, group->children);

    // Registered while the layer list is still full. The list is then cleared because the content
    // layers belong to the new drawings by the time this drawing is deleted.
    if (history) history->registerModifiedDrawing(*drawing, clip);
    else clip.markDrawingAsUpdated(drawing->id());
    drawing->layers.clear();
    DeleteLayerAction deleteGroups;
    // Only the content groups are deleted; the other content layers live on inside the new
    // drawings.
    for (const auto& group : contentGroups) deleteGroups.layers.insert(group->id());
    deleteLayer(editor, deleteGroups);
    // The drawings after this one keep their frames.
    const bool magnetic = editor.editState().magneticTimeline;
    editor.mutableEditState().magneticTimeline = false;
    deleteDrawing(editor, DeleteDrawingAction{{drawing->id()}});
    editor.mutableEditState().magneticTimeline = magnetic;

    if (hierarchyChanged) {
        clip.refreshFlags.allAreDirty = true;
        editor.editor()->setNeedsRefresh(RefreshFlags::changeTransformHierarchy);
        editor.editor()->setNeedsRefresh(RefreshFlags::all);
    }
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    selectLayer(editor, sourceId, true);
    // Closes the group opened by beginEdits, after the deletions and the selection. An early
    // return added between the two would leave the group open, the locks lifted and the editor
    // inactive.
    if (history) history->endEdits();
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor(), allowedAll);
    editor.setEditorActive(wasActive);
}

}  // namespace pemlark
