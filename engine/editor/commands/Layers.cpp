// Adding layers to the timeline, a group or a drawing, and deleting layers with
// everything that exists only through them.
#include "engine/editor/commands/Layers.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// Zero and negative values are caught before the cast, which would turn -1 into a huge number.
// Values beyond the count become the count, meaning append.
size_t layersClampedIndex(int64_t index, size_t count) {
    if (index <= 0) return 0;
    return std::min(static_cast<size_t>(index), count);
}

// One edit level on the history when there is one.
struct LayersEditLevel {
    // Shared ownership keeps the history alive until the destructor has closed the level. When
    // null, both constructor and destructor do nothing.
    std::shared_ptr<HistoryManager> history;
    LayersEditLevel(std::shared_ptr<HistoryManager> h, std::string_view name) : history(std::move(h)) {
        if (!history) return;
        (void)history->beginEdits();
        history->setEditName(name);
    }
    // Closes the level on whichever return path the function takes, which is why the commands
    // below can return early.
    ~LayersEditLevel() {
        if (history) history->endEdits();
    }
    // A copy would end the same level a second time.
    LayersEditLevel(const LayersEditLevel&) = delete;
    LayersEditLevel& operator=(const LayersEditLevel&) = delete;
};

// The drawing of the layer covering the frame: in the layer's order, stopping at the first that
// starts after it.
std::shared_ptr<AnimationDrawing> layersDrawingAt(const AnimationClip& clip, const StandardAnimationLayer& layer,
                                                  int64_t frame) {
    // Stopping early relies on the drawings being listed by rising start. With drawings on frames
    // 0 to 9 and 20 to 29, frame 12 passes the first, stops at the second and yields null. Ids the
    // clip cannot resolve are skipped.
    for (const GUID& id : layer.drawings) {
        const auto drawing = clip.getDrawing(id);
        if (!drawing) continue;
        if (drawing->start > frame) return nullptr;
        if (drawing->end >= frame) return drawing;
    }
    return nullptr;
}

// Erases every occurrence of the id, and leaves the list as it is when there is none.
void layersRemoveAll(std::vector<GUID>& list, const GUID& id) { std::erase(list, id); }

// The parent of a layer on the way up to the bone effects that may bind it: the layer it is an
// effect of, else its group, else the animation layer showing its drawing.
std::shared_ptr<BaseLayer> layersBindingParent(const AnimationClip& clip, const BaseLayer& layer) {
    // A link whose layer is no longer in the clip does not end the search; the next kind of link
    // is tried.
    if (layer.effectTargetId)
        if (auto target = clip.layers[*layer.effectTargetId]) return target;
    if (layer.parentGroupId)
        if (auto group = clip.layers[*layer.parentGroupId]) return group;
    if (layer.drawingId)
        if (const auto drawing = clip.getDrawing(*layer.drawingId); drawing && drawing->layerId)
            return clip.layers[*drawing->layerId];
    return nullptr;
}

}  // namespace

// Creates the layer, gives it defaults by type, lets the caller configure it, enters it in its
// group, drawing or the timeline, and only then adds it to the clip and selects it. A group takes
// precedence over a drawing when the action names both. Returns the new id, or nothing for types
// it does not make and for a target that cannot be found.
std::optional<GUID> addLayer(AnimationEditor& editor, const AddLayerAction& action) {
    // Symbols and videos show a clip and are made with it, never by id alone.
    if (isEffect(action.layerType) || action.layerType == LayerType::symbol || action.layerType == LayerType::video)
        return std::nullopt;
    AnimationClip& clip = *editor.currentClip();
    const bool isCamera = action.layerType == LayerType::camera;
    // A camera ignores the requested group and index. The largest int64 is later clamped to the
    // length of the list, which puts the camera last.
    const std::optional<GUID> groupId = isCamera ? std::nullopt : action.groupId;
    const int64_t insertionIndex = isCamera ? std::numeric_limits<int64_t>::max() : action.insertionIndex;
    // The target is looked up before anything is made, so that a refusal leaves nothing behind
    // (a camera would otherwise already be the clip's camera).
    std::shared_ptr<GroupLayer> group;
    std::shared_ptr<AnimationDrawing> drawing;
    if (groupId) {
        group = layerAs<GroupLayer>(clip.layers[*groupId]);
        if (!group) return std::nullopt;
    } else if (action.drawingId) {
        drawing = clip.getDrawing(*action.drawingId);
        if (!drawing) return std::nullopt;
    }

    const auto history = editor.history();
    // Opened after the refusals, so a refused call leaves no empty step in the history.
    LayersEditLevel level(history, AddLayerAction::LOCALIZATION_KEY);
    const std::shared_ptr<BaseLayer> layer = getLayerClass(action.layerType).create(GUID());
    if (const auto camera = layerAs<CameraLayer>(layer)) {
        camera->resolution = clip.resolution;
        // Position and pivot share the middle of the picture, (960, 540) for 1920 by 1080, so the
        // pivot sits exactly on that point.
        const Float2 centre{float(clip.resolution.width) * 0.5f, float(clip.resolution.height) * 0.5f};
        camera->transform.position = centre;
        camera->transform.pivot = centre;
        // The clip data goes to the history before the camera's id is written into it.
        if (history) history->registerClipDataChange(clip.data);
        clip.data.cameraLayer = layer->id();
    }

    const Int2 pixelSize = editor.editor()->options().pixelLayerSize;
    switch (layer->type()) {
        case LayerType::group:
            // The test looks at the action's drawing only, so a group added to a group by id alone
            // is centred too.
            if (!action.drawingId) {
                auto& g = static_cast<GroupLayer&>(*layer);
                const Float2 centre{float(pixelSize.x) * 0.5f, float(pixelSize.y) * 0.5f};
                g.transform.position = centre;
                g.transform.pivot = centre;
            }
            break;
        case LayerType::transform: {
            const float w = float(pixelSize.x), h = float(pixelSize.y);
            const float m = std::isnan(w) ? h : std::isnan(h) ? w : std::min(w, h);
            // The box is a square around the layer's origin. For a pixel size of 1000 by 500 its
            // side is 200, running from -100 to 100 on both axes.
            const float s = 0.4f * m;
            static_cast<TransformLayer&>(*layer).contentBounds = Rect{{-s / 2, -s / 2}, {s, s}};
            break;
        }
        default: break;
    }
    // Runs after the defaults, so the caller can override them, and before the naming below, so a
    // name set here is kept. The layer is not in the clip yet, and its drawing and group ids are
    // filled in afterwards.
    if (action.configureNewLayer) action.configureNewLayer(*layer);

    size_t n = 0;
    if (group) {
        // The edit needs both the old and the new list, so the insertion is made in a copy and the
        // group's own list is left for the edit to replace.
        std::vector<GUID> children = group->children;
        children.insert(children.begin() + std::ptrdiff_t(layersClampedIndex(insertionIndex, children.size())),
                        layer->id());
        n = children.size();
        pemlark::edit(*editor.editor(), "", *group, groupLayerProperties().children, std::move(children), group->children);
        // The layer belongs to the same drawing as its group; for a group on the timeline this id
        // is empty.
        layer->drawingId = group->drawingId;
        layer->parentGroupId = group->id();
    } else if (drawing) {
        // With a history the change is registered there; without one the clip has to be told
        // directly. The branches for added and removed layers follow the same pattern.
        if (history) history->registerModifiedDrawing(*drawing, clip);
        else clip.markDrawingAsUpdated(drawing->id());
        layer->drawingId = drawing->id();
        drawing->layers.insert(
            drawing->layers.begin() + std::ptrdiff_t(layersClampedIndex(insertionIndex, drawing->layers.size())),
            layer->id());
        drawing->lastModifiedDate = Date::now();
        n = drawing->layers.size();
    } else {
        if (history) history->registerClipDataChange(clip.data);
        auto& order = clip.data.animationLayerOrder;
        order.insert(order.begin() + std::ptrdiff_t(layersClampedIndex(insertionIndex, order.size())), layer->id());
        // On the timeline the number is one less than the length of the list but at least 1: the
        // first layer gets 1, and a list grown to three entries gives 2. In groups and drawings
        // the full count is used.
        n = std::max<size_t>(order.size() - 1, 1);
    }
    // The number is a count and not an identifier, so names can repeat: with one of three layers
    // deleted, the next one added to that drawing is numbered 3 again.
    if (layer->name.empty())
        layer->name = localized(layer->type() == LayerType::path ? "shape" : "layer") + " " + std::to_string(n);

    // The container already lists the id; from here on a lookup in the clip finds the layer, which
    // has to be so before it is registered and selected.
    clip.layers.add(layer);
    if (history) history->registerAddedLayer(layer, clip, false);
    else clip.markLayerAsAdded(layer->id());
    editor.mutableEditState().selectedChannelsOrGroups.clear();
    // A layer added to a drawing by id becomes the editor's selected layer; in other cases the
    // selection goes through selectLayer.
    if (action.selectNewLayer) {
        if (!action.drawingId) selectLayer(editor, layer->id(), true);
        else editor.editor()->setSelectedLayer(layer->id());
    }
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
    return layer->id();
}

// Finds the drawing of the selected animation layer at the current frame, creates one if the frame
// is empty, and hands over to the general addLayer with that drawing's id. Returns nothing when no
// animation layer is selected, the edit is refused or there is still no drawing.
std::optional<GUID> addLayer(AnimationEditor& editor, const AddLayerInDrawingAction& action) {
    const std::optional<GUID> selected = editor.editState().selectedAnimationLayer;
    if (!selected) return std::nullopt;
    const auto animationLayer = editor.currentClip()->layers[*selected];
    if (!animationLayer) return std::nullopt;
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()))
        if (const auto refusal = disallowedEditInfo(editor, selected, std::nullopt, true)) {
            showDisallowedLayerEditAlert(editor, *refusal);
            return std::nullopt;
        }

    // Spans the creation of the drawing and the nested level opened by the other addLayer, so both
    // end up in one step.
    LayersEditLevel level(editor.history(), AddLayerInDrawingAction::LOCALIZATION_KEY);
    const auto standard = layerAs<StandardAnimationLayer>(animationLayer);
    // Only a standard animation layer holds drawings. For other types the request ends with the
    // attempt to create a drawing, and no layer is added.
    if (!standard) {
        tryEditorCreateDrawing(editor, nullptr);
        return std::nullopt;
    }
    auto drawing = layersDrawingAt(*editor.currentClip(), *standard, editor.currentFrame());
    if (!drawing) {
        tryEditorCreateDrawing(editor, nullptr);
        // The result of the creation is not taken from the call but looked up again, and it may
        // still be missing.
        drawing = layersDrawingAt(*editor.currentClip(), *standard, editor.currentFrame());
        if (!drawing) return std::nullopt;
    }
    return addLayer(editor, AddLayerAction{action.layerType, action.configureNewLayer, drawing->id(), action.groupId,
                                           action.insertionIndex, action.selectNewLayer});
}

// Appends the drawings of a standard animation layer and their flattened content to the two lists;
// other types add nothing. Ids may be appended twice, which the caller sorts out. The vector for
// the layers must not be one the caller is iterating, since it can reallocate.
void collectDeletedDrawings(const AnimationEditor& editor, const BaseLayer& layer, std::vector<GUID>& layers,
                            std::vector<std::shared_ptr<AnimationDrawing>>& drawings) {
    const auto* standard = layerAs<StandardAnimationLayer>(&layer);
    if (!standard) return;
    for (const GUID& id : standard->drawings) {
        const auto drawing = editor.currentClip()->getDrawing(id);
        if (!drawing) continue;
        drawings.push_back(drawing);
        const auto content = flatten(drawing->layers, *editor.currentClip(), false);
        layers.insert(layers.end(), content.begin(), content.end());
    }
}

// Checks permissions for the whole set, lets the running tool finish, releases bone bindings and
// then deletes layer by layer. Each pass gathers what goes along, unlinks the layer from its
// container, records the removals and only then takes the objects out of the clip.
void deleteLayer(AnimationEditor& editor, const DeleteLayerAction& action) {
    if (action.layers.empty()) return;
    AnimationClip& clip = *editor.currentClip();
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()))
        for (const GUID& id : action.layers) {
            // All layers are checked before the first is touched, so one refusal cancels the
            // entire deletion. An id that is not in the clip has nothing to refuse.
            const auto layer = clip.layers[id];
            if (!layer) continue;
            const auto refusal = layer->drawingId ? disallowedEditInfo(editor, std::nullopt, id, false)
                                                  : disallowedEditInfo(editor, id, std::nullopt, false);
            if (refusal) {
                showDisallowedLayerEditAlert(editor, *refusal);
                return;
            }
        }

    // The running tool commits its pending work first; no merge-down may start from it.
    setLayerAutoMergeEnabled(*editor.editor(), false);
    if (editor.editor()->active() && editor.editor()->selectedTool())
        if (const auto tool = editor.editor()->getTool(*editor.editor()->selectedTool());
            tool && tool->shouldEditorFlushBeforeLayerDeletion()) {
            // Switching off and on again makes the tool finish its work while merging is disabled,
            // and before the deletion's own history level is opened.
            editor.editor()->setActive(false);
            editor.editor()->setActive(true);
        }
    const auto history = editor.history();
    LayersEditLevel level(history, DeleteLayerAction::LOCALIZATION_KEY);
    if (history) history->markRequiresEditorFlush();
    // No return lies between the two calls, so merging cannot stay disabled after a deletion.
    setLayerAutoMergeEnabled(*editor.editor(), true);

    // Runs while the layers are still in the clip, because the climb to the effect follows their
    // links. The count spares clips without bone effects the search.
    if (clip.layers.typeCounts()[size_t(LayerType::boneEffect)] > 0)
        for (const GUID& id : action.layers) {
            auto current = clip.layers[id];
            if (!current) continue;
            // Ends the climb if the links ever form a circle.
            std::unordered_set<GUID> visited;
            std::shared_ptr<BoneEffect> effect;
            // Looks for the nearest bone effect, first on the layer itself and then on one parent
            // after another.
            while (current && !effect && visited.insert(current->id()).second) {
                for (const GUID& effectId : current->effects.value_or(std::vector<GUID>{}))
                    if ((effect = layerAs<BoneEffect>(clip.layers[effectId]))) break;
                if (!effect) current = layersBindingParent(clip, *current);
            }
            if (!effect) continue;
            const bool bound = std::any_of(effect->bones.begin(), effect->bones.end(),
                                           [&](const Bone& bone) { return bone.boundLayers.contains(id); });
            // Without a binding there is nothing to change, and no edit is made.
            if (!bound) continue;
            // The ids are erased from a copy, so the edit receives the old bones beside the new
            // ones.
            std::vector<Bone> bones = effect->bones;
            for (Bone& bone : bones) bone.boundLayers.erase(id);
            pemlark::edit(*editor.editor(), "", *effect, boneEffectProperties().bones, std::move(bones), effect->bones);
        }

    // Gives the edit that removals are recorded in, or null when there is no history, while an
    // undo or redo is running, or without an edit context. On null the loop below marks the clip
    // directly instead.
    const auto recordEdit = [&]() -> std::shared_ptr<GenericEdit> {
        if (!history || history->duringUndoRedo()) return nullptr;
        history->ensureGenericEdit();
        return history->currentEditContext() ? history->currentEditContext()->genericEdit : nullptr;
    };
    // The hierarchy resolvers get a weak reference and so do not keep the editor alive.
    std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    for (const GUID& id : action.layers) {
        const auto layer = clip.layers[id];
        // An id may already be gone, for instance when a group containing it was deleted in an
        // earlier pass. The background is skipped, not refused, so the rest of the set is still
        // deleted.
        if (!layer || layer->type() == LayerType::background) continue;

        std::shared_ptr<AnimationDrawing> drawing;
        std::shared_ptr<const Hierarchy> resolver;
        if (layer->drawingId) {
            drawing = clip.getDrawing(*layer->drawingId);
            // A content layer of a drawing the clip lacks ends the pass; what went before stays deleted.
            if (!drawing) break;
            resolver = std::make_shared<DrawingLayerHierarchyResolver>(weakSelf, drawing);
        } else {
            resolver = std::make_shared<AnimationLayerVisualHierarchyResolver>(weakSelf);
        }
        FlattenedHierarchy hierarchy(resolver, nullptr, FlattenedHierarchy::Order::bottomToTop, true);

        // Collects what disappears with the layer: a group's descendants, and the content of the
        // drawings of each animation layer among them or of the layer itself.
        std::vector<GUID> along;
        std::vector<std::shared_ptr<AnimationDrawing>> drawings;
        if (const auto group = layerAs<GroupLayer>(layer)) {
            along = flatten(group->children, clip, false);
            // The loop needs a copy because collectDeletedDrawings appends to the list it was
            // taken from.
            const std::vector<GUID> descendants = along;
            for (const GUID& d : descendants)
                if (const auto descendant = clip.layers[d])
                    collectDeletedDrawings(editor, *descendant, along, drawings);
        }
        collectDeletedDrawings(editor, *layer, along, drawings);

        // Read before the unlinking below, while the layer is still in its place.
        const std::optional<GUID> parentId = hierarchy.getParentNode(id);
        const auto parent = parentId ? layerAs<GroupLayer>(clip.layers[*parentId]) : nullptr;
        // The empty iterator stands in when there is no parent; the condition below tests the
        // parent first and so does not compare it.
        const auto inParent = parent ? std::find(parent->children.begin(), parent->children.end(), id)
                                     : std::vector<GUID>::iterator{};
        if (parent && inParent != parent->children.end()) {
            editArray(*editor.editor(), "", *parent, groupLayerProperties().children,
                                       EditArrayOperation<GUID>::remove(inParent - parent->children.begin()));
        } else if (drawing) {
            if (history) history->registerModifiedDrawing(*drawing, clip);
            else clip.markDrawingAsUpdated(drawing->id());
            // Only the layer asked for is taken out of a list. What goes along keeps its links,
            // since its containers are removed with it.
            layersRemoveAll(drawing->layers, id);
            drawing->lastModifiedDate = Date::now();
        } else {
            if (history) history->registerClipDataChange(clip.data);
            layersRemoveAll(clip.data.animationLayerOrder, id);
            // The clip must not go on naming a camera that no longer exists.
            if (clip.data.cameraLayer == id) clip.data.cameraLayer.reset();
        }

        // The layer comes first and seen already holds its id, so repeated ids in the collected
        // list are entered once. Effects are appended to this same list, which is why the loop for
        // them fixes its count beforehand.
        std::vector<std::shared_ptr<BaseLayer>> removed{layer};
        std::unordered_set<GUID> seen{id};
        for (const GUID& a : along)
            if (const auto l = clip.layers[a]; l && seen.insert(a).second) removed.push_back(l);
        // The effects still attached to a removed layer exist only through it; effects handed to
        // another layer (their target changed) stay.
        for (size_t i = 0, count = removed.size(); i < count; ++i)
            for (const GUID& effectId : removed[i]->effects.value_or(std::vector<GUID>{}))
                if (const auto effect = clip.layers[effectId];
                    effect && effect->effectTargetId == removed[i]->id() && seen.insert(effectId).second)
                    removed.push_back(effect);
        const auto edit = recordEdit();
        // Recording comes before removal, so the edit still meets the layers and drawings in the
        // clip.
        for (const auto& l : removed) {
            if (edit) edit->recordRemovedLayer(l, clip, false);
            else clip.markLayerAsRemoved(l->id(), l->type());
        }
        for (const auto& d : drawings) {
            if (edit) edit->recordRemovedDrawing(*d, clip);
            else clip.markDrawingAsRemoved(d->id());
        }
        // The sets keep the removed layers' entries: a removed effect's entry is what makes their
        // next update evaluate everything.
        for (const auto& l : removed) clip.layers.remove(l->id());
        for (const auto& d : drawings) clip.drawings.remove(d->id());
        // Needed here as well, because removing bones changes the clip data even when the layer
        // sat in a group or drawing and its timeline order was not touched.
        if (history) history->registerClipDataChange(clip.data);
        for (const auto& l : removed) clip.data.transformHierarchy.removeBoneAndAllOfItsChildren(l->id());

        // View state kept under the layer's id goes with it, and the editor must not keep a
        // selected layer that was deleted.
        ProjectEditState& state = editor.mutableEditState();
        state.hiddenChannelsOrGroupsPerAnimationLayer.erase(id);
        state.expandedChannelGroupsPerAnimationLayer.erase(id);
        if (editor.editor()->selectedLayer() == id) editor.editor()->setSelectedLayer(std::nullopt);
    }
    // Also after a pass that ended early: what it deleted must leave the screen.
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

// Chooses one target by preference and selection. It deletes the selected animation layers if the
// preference says so; otherwise an unlocked selected effect comes first, then the selected drawing
// layers. With nothing suitable selected it does nothing.
void quickLayerDelete(AnimationEditor& editor) {
    const ProjectEditState& state = editor.editState();
    const auto preferences = editor.engine()->preferences();
    // Without preferences the drawing layer is the target.
    const auto behaviour =
        preferences ? preferences->quickDeleteBehaviour() : Preferences::QuickDeleteBehaviour::drawingLayer;
    if (behaviour == Preferences::QuickDeleteBehaviour::animationLayer) {
        DeleteLayerAction action{state.secondarySelectedAnimationLayers};
        // The main selection is kept apart from the secondary one, so it has to be added. The set
        // absorbs it if it is in both.
        if (state.selectedAnimationLayer) action.layers.insert(*state.selectedAnimationLayer);
        deleteLayer(editor, action);
        return;
    }
    // A locked or missing effect is not deleted; the choice passes on to the selected drawing
    // layer.
    if (state.selectedEffect)
        if (const auto effect = editor.currentClip()->layers[*state.selectedEffect]; effect && !effect->locked) {
            deleteEffect(editor, *state.selectedEffect);
            return;
        }
    if (!state.selectedDrawingLayer) return;
    const auto layer = editor.currentClip()->layers[*state.selectedDrawingLayer];
    // An audio clip is left alone by the quick deletion of drawing layers.
    if (!layer || layer->type() == LayerType::audioClip) return;
    // With a selection area the area's content is cleared instead, which is not a deletion.
    if (selection(*editor.editor())) return clearLayer(editor, ClearLayerAction{layer->id()});
    DeleteLayerAction action{state.secondarySelectedDrawingLayers};
    action.layers.insert(*state.selectedDrawingLayer);
    deleteLayer(editor, action);
}

// Adds an empty standard layer at the end of the timeline without going through addLayer, so it
// gets no history step and no default name. That is why the clip is marked as changed by hand
// here.
void benchmark_addAnimationLayer(AnimationEditor& editor) {
    auto layer = std::make_shared<StandardAnimationLayer>(GUID());
    editor.currentClip()->layers.add(layer);
    editor.currentClip()->data.animationLayerOrder.push_back(layer->id());
    editor.currentClip()->markLayerAsAdded(layer->id());
    markClipModified(editor, *editor.currentClip());
    selectLayer(editor, layer->id(), true);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer | RefreshFlags::modifyAnimation);
}

}  // namespace pemlark
