// Symbols made from layers or from a drawing, their undo, and pointing a symbol
// at another clip.
#include "engine/editor/commands/Symbols.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/SymbolRecords.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Turns layers or one drawing of the current clip into a new clip shown there by a symbol layer,
// and points existing symbols at other clips. Both create commands share one course: open an edit
// group, make the clip or find it again, record the source clip's changes or replay them, then
// move the content objects across and close the group. Which path a run takes depends on what the
// action record already holds, so the same function serves first run and redo. The undo functions
// carry the objects back before they undo the recorded edits, and leave the new clip registered
// but marked deleted. Handlers for both directions are registered by action type at the end.
constexpr std::string_view CREATE_SYMBOL_KEY = "action.createSymbol";

// The name of a new layer numbered 1.
std::string firstLayerName() { return localized("layer") + " 1"; }

// The clips of the project that are not scenes and not pending deletion, plus one.
int64_t nextSymbolNumber(const Project& project, ProjectResources& resources) {
    // Clips waiting for deletion are left out, so undone symbols do not use up numbers. With 5
    // registered clips, 1 of them marked deleted, and 2 scenes, the result is 4 - 2 + 1 = 3. The
    // count reads the registered handles, so a new clip has to be named before its own handle is
    // added, or it would count itself.
    const auto deleted = resources.deletedResourceIds.value();
    int64_t clips = 0;
    for (const AnimationClipHandle& handle : resources.animations.value())
        if (!deleted.contains(handle.id)) ++clips;
    return clips - static_cast<int64_t>(project.scenes().size()) + 1;
}

// The number is a count and not a reserved index: after a symbol clip is deleted, a later one can
// get a number that is already in use. Names are therefore no key; clips are told apart by their
// ids.
std::string numberedSymbolName(const Project& project, ProjectResources& resources) {
    return localized("symbol") + " " + std::to_string(nextSymbolNumber(project, resources));
}

// An origin of (10, 20) with a size of (100, 40) gives (60, 40).
Float2 centreOf(const Rect& r) { return r.origin + r.size * 0.5f; }

// Moves a layer object from one clip's storage to the other's, with the change marks of both.
void transferLayer(const GUID& id, AnimationClip& from, AnimationClip& to) {
    // An id can be moved once per command: a second transfer of it finds nothing in the source
    // clip and ends in the fatal error, so callers must not list a layer twice.
    std::shared_ptr<BaseLayer> layer = from.layers.remove(id);
    if (!layer) fatalError("AnimationEditor symbols: a layer to move is missing from its clip");
    // Read before the pointer is moved into the other clip, because the removal mark below still
    // needs the type and the local pointer is empty by then.
    const LayerType type = layer->type();
    to.layers.add(std::move(layer));
    to.markLayerAsAdded(id);
    from.markLayerAsRemoved(id, type);
}

// Moves a drawing object from one clip to the other, with the change marks of both.
void transferDrawing(const GUID& id, AnimationClip& from, AnimationClip& to) {
    // The drawing object goes across as it is, with its layerId and frame range unchanged; a
    // caller that needs other values sets them itself. As with layers, an id that is not in the
    // source clip is fatal.
    std::shared_ptr<AnimationDrawing> drawing = from.drawings.remove(id);
    if (!drawing) fatalError("AnimationEditor symbols: a drawing to move is missing from its clip");
    to.drawings.add(std::move(drawing));
    to.markDrawingAsAdded(id);
    from.markDrawingAsRemoved(id);
}

// The layer's id followed by the ids of its effects.
void collectLayerWithEffects(const BaseLayer& layer, std::vector<GUID>& ids) {
    // Effects are layers of their own in the clip's storage, referred to by id. Moving just the
    // owner would leave them behind in the old clip, where the owner's ids no longer resolve.
    ids.push_back(layer.id());
    if (layer.effects) ids.insert(ids.end(), layer.effects->begin(), layer.effects->end());
}

// Records the clip data on the edit before its first change.
void snapshotClipData(GenericEdit& edit, const AnimationClip& clip) {
    // Just the first call stores anything; later calls on the same edit leave the snapshot alone.
    // Callers can thus ask for it ahead of each change, even inside a loop, and the record still
    // holds the data from before the first one.
    if (!edit.modifiedClipData)
        edit.modifiedClipData = GenericEdit::EditData::encoding(AnimationClipCoding::encodeData(clip.data));
}

// The edit starts empty and is filled piece by piece by the command. It lives inside the symbol
// action, whose undo and redo run it explicitly.
std::shared_ptr<GenericEdit> makeSymbolEdit() {
    return std::make_shared<GenericEdit>(std::string(CREATE_SYMBOL_KEY), MergeId::none(), std::nullopt);
}

// A new clip of the current clip's frame rate and size, cached, with its hidden background (and
// an empty frame-by-frame layer above it when asked).
std::shared_ptr<AnimationClip> makeSymbolClip(AnimationEditor& editor, bool withAnimationLayer) {
    // The clip goes into the engine's clip cache here but not into the project's resources; the
    // callers add its handle there once the clip has its name. With the animation layer asked for,
    // the layer order holds the background at index 0 and the frame-by-frame layer at index 1,
    // which the drawing command relies on.
    const AnimationClip& source = *editor.currentClip();
    auto clip = AnimationClipManager::makeClip(GUID(), std::nullopt, source.data.fps, source.resolution, true,
                                               withAnimationLayer);
    editor.engine()->animationClips()->add(clip);
    return clip;
}

// The background layer a new clip is made with.
BackgroundLayer& backgroundOf(AnimationClip& clip) {
    // Has to be called before the clip's layers are changed: the first background found is
    // returned, and a clip without one is fatal. The reference is valid as long as the layer stays
    // in storage.
    for (const auto& [id, layer] : clip.layers)
        if (const auto background = layerAs<BackgroundLayer>(layer)) return *background;
    fatalError("AnimationEditor symbols: a new clip without its background");
}

// Shown behind the content everywhere, and left out where the clip is shown as a symbol.
void showBehindContent(BackgroundLayer& background) {
    background.includeInSymbols = false;
    background.infinite = true;
    background.visible = true;
}

// Pauses the editor, waits for the GPU and opens the command's edit group; the history, if any.
std::shared_ptr<HistoryManager> beginSymbolCommand(AnimationEditor& editor) {
    // Content objects are about to change clips, so the editor is paused and pending GPU work
    // finished first. Each call must be matched by finishSymbolCommand; a plain return in between
    // would leave the editor inactive and the edit group open. That is why the commands do their
    // early returns before calling this.
    editor.setEditorActive(false);
    editor.canvas()->flush();
    auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName(CREATE_SYMBOL_KEY);
        history->resetMergeData();
    }
    return history;
}

// Records the command, closes its group and makes the editor active again.
void finishSymbolCommand(AnimationEditor& editor, AnimationClip& newClip,
                         const std::shared_ptr<HistoryManager>& history,
                         const std::shared_ptr<UndoableAction>& action) {
    // The record is appended before the group is closed, so that it belongs to this command's
    // group. Without a history the command still takes effect and is simply not undoable.
    newClip.setLastModifiedDate(Date::now());
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    if (history) {
        history->appendAction(action);
        history->endEdits();
    }
    editor.setEditorActive(true);
}

// The clip a redo finds again: no longer marked deleted, and loaded.
std::shared_ptr<AnimationClip> symbolClipForRedo(AnimationEditor& editor, ProjectResources& resources,
                                                 const AnimationClipHandle& handle) {
    // Besides making the clip a live one again, this protects it from the record's disposal, which
    // drops the new clip when its id is among the deleted resource ids.
    resources.unmarkAsDeleted(handle);
    auto clip = editor.engine()->animationClips()->get(handle, editor.project()->id());
    if (!clip) fatalError("AnimationEditor symbols: the symbol's clip for redo cannot be loaded");
    return clip;
}

// The clip an undo needs; its record was filled by the command's first run.
std::shared_ptr<AnimationClip> symbolClipForUndo(AnimationEditor& editor,
                                                 const std::optional<AnimationClipHandle>& handle,
                                                 bool recordFilled) {
    // The undo functions dereference the handle and the recorded edits without further checks, so
    // a record that lacks one of them is stopped here. The deletion mark needs no lifting, since
    // it is set when the undo finishes.
    if (!handle || !recordFilled) fatalError("AnimationEditor symbols: undo of a record that was never filled");
    auto clip = editor.engine()->animationClips()->get(*handle, editor.project()->id());
    if (!clip) fatalError("AnimationEditor symbols: the symbol's clip for undo cannot be loaded");
    return clip;
}

// The new clip stays registered, marked deleted, so that a redo finds it again.
void finishSymbolUndo(AnimationEditor& editor, AnimationClip& newClip) {
    // The mark also decides the clip's fate later: if the record is disposed of while undone, the
    // clip goes with it, whereas after a redo it is kept.
    editor.project()->resources()->markAsDeleted(newClip.getHandle());
    newClip.setLastModifiedDate(Date::now());
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
}

// The union of the layers' bounds at the current frame, each in its parent's space.
Rect boundsInParentSpace(AnimationEditor& editor, ProjectResources* resources, const std::vector<GUID>& layers,
                         bool useVisualBounds) {
    // Bounds are asked for in world space together with the inverse of the parent's world
    // transform. A layer without a parent transform passes no inverse. Ids that are not in the
    // clip are skipped. The layers must still be in the current clip, so this runs before the
    // content is moved.
    AnimationClip& clip = *editor.currentClip();
    RenderDataSet& renderData = editor.currentRenderData();
    BoundsQueryContext context(clip, renderData, editor.project()->id());
    context.parentClipIds = {clip.id()};
    context.projectResources = resources;
    context.services = &editor.renderDataServices();
    context.useVisualBounds = useVisualBounds;
    Rect bounds;
    for (const GUID& id : layers) {
        const auto layer = clip.layers[id];
        if (!layer) continue;
        std::optional<AffineTransform> worldToParent;
        if (const auto parentToWorld = layer->getParentToWorld(renderData)) worldToParent = parentToWorld->inverted();
        if (const auto b = layer->calculateBoundsInWorldSpace(context, worldToParent)) bounds = bounds.unionWith(*b);
    }
    return bounds;
}

// The symbol of the new clip, named as a new layer, with its pivot and position at the centre.
std::shared_ptr<SymbolLayer> makeSymbol(const AnimationClipHandle& clip, const Rect& contentBounds) {
    // Position and pivot get the same point, so the offset between them is zero and the content is
    // drawn where it was. For content centred at (60, 40) both become (60, 40), and later rotation
    // or scaling turns around that centre.
    auto symbol = std::make_shared<SymbolLayer>(clip);
    symbol->name = firstLayerName();
    const Float2 centre = centreOf(contentBounds);
    symbol->transform.position = centre;
    symbol->transform.pivot = centre;
    return symbol;
}

}  // namespace

// --- Symbols from layers --------------------------------------------------------------------

std::shared_ptr<CreateSymbolFromLayersAction> createSymbolFromLayers(
    AnimationEditor& editor, const std::shared_ptr<CreateSymbolFromLayersAction>& action) {
    // Returns the record untouched, before a clip is made or an edit group opened.
    if (action->layers.empty()) return action;
    AnimationClip& clip = *editor.currentClip();
    const auto resources = editor.projectResources();

    // The layer tree top first, each group before its children: walked backwards, render order.
    FlattenedHierarchy tree(std::make_shared<AnimationLayerVisualHierarchyResolver>(editor.weak_from_this()), nullptr,
                            FlattenedHierarchy::Order::bottomToTop, true);

    const auto history = beginSymbolCommand(editor);

    // Three views of the selection are used below: the chosen layers themselves for bounds and
    // placement, the flattened list with the contents of groups for moving objects in order, and
    // the same ids as a set for quick membership tests.
    const std::vector<GUID> selected(action->layers.begin(), action->layers.end());
    const std::vector<GUID> flattened = flatten(selected, clip, false);
    const std::unordered_set<GUID> moved(flattened.begin(), flattened.end());
    // Runs over the flattened ids, so a camera or background inside a selected group is noticed as
    // well. The flags have to be known before the new clip is set up, because a moved background
    // replaces its default one.
    for (const GUID& id : moved) {
        const auto layer = clip.layers[id];
        if (!layer) continue;
        if (layer->type() == LayerType::camera) action->movedCameraLayerId = id;
        else if (layer->type() == LayerType::background) action->movedBackgroundLayer = true;
    }

    std::shared_ptr<AnimationClip> newClip;
    if (!action->newClipHandle) {
        newClip = makeSymbolClip(editor, false);
        action->newClipHandle = newClip->getHandle();
        // A single selected layer passes its name on to the clip; several, or one that cannot be
        // found, lead to a numbered name.
        const auto only = action->layers.size() == 1 ? clip.layers[*action->layers.begin()] : nullptr;
        newClip->setName(only ? only->name : numberedSymbolName(*editor.project(), *resources));
        BackgroundLayer& background = backgroundOf(*newClip);
        if (action->movedBackgroundLayer) {
            // The moved background takes this one's place. The order is emptied too, since the
            // moved layers are appended to it below and it must not keep the id of a removed
            // layer.
            newClip->layers.remove(background.id());
            newClip->data.animationLayerOrder.clear();
        } else {
            showBehindContent(background);
        }
        // Comes after the naming, because the number in the name is taken from the clips
        // registered so far.
        resources->add(*action->newClipHandle);
    } else {
        newClip = symbolClipForRedo(editor, *resources, *action->newClipHandle);
    }

    // The snapshots replay the structure, but the layer and drawing objects are not moved by them;
    // the transfer at the end runs for a redo as well as for a first run.
    if (action->originalClipEdit && action->newClipEdit) {
        // A redo replays what the first run recorded.
        redoGenericEdit(editor, *action->originalClipEdit);
        redoGenericEditBody(editor, *action->newClipEdit, *newClip);
    } else {
        // Both edits are stored on the record at once, so the next run of this action takes the
        // redo branch. The first covers the current clip, the second just the data of the new one.
        action->originalClipEdit = makeSymbolEdit();
        action->newClipEdit = makeSymbolEdit();
        GenericEdit& original = *action->originalClipEdit;

        // The selection's bounds in its parents' space, and how long its content runs.
        const Rect bounds = boundsInParentSpace(editor, resources.get(), selected, false);
        // Starts at 1 so that a selection without visible content still gives the symbol's drawing
        // one frame. Layers ending at frames 12 and 30 give 30, and the drawing then spans 1 to
        // 30.
        int64_t lastFrame = 1;
        for (const GUID& id : action->layers)
            if (const auto layer = clip.layers[id])
                lastFrame = std::max(lastFrame, clip.getLastFrames(*layer, editor.engine()->resourceManager().get())
                                                    .lastGloballyVisibleFrame);

        // Taken before layers are entered in the new clip's order and hierarchy, so that an undo
        // leaves the clip's data as empty as it was made.
        if (!action->newClipEdit->modifiedClipData)
            action->newClipEdit->modifiedClipData =
                GenericEdit::EditData::encoding(AnimationClipCoding::encodeData(newClip->data));

        // The selection leaves the layer tree; the host takes the place of the top-most one.
        const std::unordered_map<GUID, GUID> parents = clip.data.transformHierarchy.getParentMap();
        // The parents meant here are those of the transform hierarchy, which is separate from
        // group membership. The map is read before layers leave the hierarchy further down.
        std::optional<GUID> commonParent;
        bool parentsDisagree = false;
        size_t hostIndex = 0;
        std::optional<GUID> hostGroup;
        const auto& nodes = tree.nodes();
        // Going backwards visits the lowest selected layer first, so the values left over after
        // the loop belong to the top-most one. Each index is taken after the lower layers were
        // removed and thus fits the shortened list. With the order A, B, C, D and B and D
        // selected, B is found at 1, then D at 2 in A, C, D; the host goes to index 2 and gives A,
        // C, host.
        for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
            if (!action->layers.contains(node->id)) continue;
            const GUID& id = node->id;
            size_t index = 0;
            if (!node->parentId) {
                snapshotClipData(original, clip);
                auto& order = clip.data.animationLayerOrder;
                const auto at = std::find(order.begin(), order.end(), id);
                if (at == order.end())
                    fatalError("AnimationEditor.createSymbolFromLayers: a top-level layer not in the order");
                index = static_cast<size_t>(at - order.begin());
                order.erase(at);
            } else {
                const auto group = layerAs<GroupLayer>(clip.layers[*node->parentId]);
                if (!group) fatalError("AnimationEditor.createSymbolFromLayers: a layer's parent is not a group");
                // Recorded before its child list is changed, so that the snapshot still holds the
                // removed child.
                original.recordModifiedLayer(group, clip);
                const auto at = std::find(group->children.begin(), group->children.end(), id);
                if (at == group->children.end())
                    fatalError("AnimationEditor.createSymbolFromLayers: a layer missing from its group");
                index = static_cast<size_t>(at - group->children.begin());
                group->children.erase(at);
                group->lastModifiedDate = Date::now();
                // It becomes a top-level layer of the new clip; the snapshot brings its group back.
                if (const auto layer = clip.layers[id]) {
                    // The snapshot comes before the reset, since it is what gives the layer its
                    // group back on undo.
                    original.recordModifiedLayer(layer, clip);
                    layer->parentGroupId.reset();
                }
            }
            if (const auto parent = parents.find(id); parent != parents.end()) {
                // Layers without a transform parent are passed over and do not count as
                // disagreeing. Parents P, none and P give P; P and Q set the flag, and the host
                // then gets no parent.
                if (!commonParent || *commonParent == parent->second) commonParent = parent->second;
                else parentsDisagree = true;
            }
            // The visiting order is render order, so the new clip stacks the layers as they were
            // stacked here: B and D from the example above become B, D.
            newClip->data.animationLayerOrder.push_back(id);
            if (action->movedCameraLayerId) newClip->data.cameraLayer = action->movedCameraLayerId;
            hostIndex = index;
            hostGroup = node->parentId;
        }

        // The symbol, placed so that the picture stays where it is.
        const auto symbol = makeSymbol(*action->newClipHandle, bounds);
        // The symbol is stored in the clip but not entered in the layer order: it is content of
        // the host's drawing, and the host is what appears in the layer tree.
        clip.layers.add(symbol);

        auto host = std::make_shared<StandardAnimationLayer>(GUID());
        host->name = newClip->name();
        // Kept on the record so that a redo, which does not build a host itself, can select the
        // same layer at the end.
        action->symbolLayerId = host->id();
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), host->id(), 1, std::max<int64_t>(lastFrame, 1));
        drawing->add(*symbol);
        host->drawings = {drawing->id()};
        clip.drawings.add(drawing);
        clip.layers.add(host);
        if (!hostGroup) {
            snapshotClipData(original, clip);
            // The clamp keeps the insertion inside the list should the index be larger than what
            // is left of it.
            auto& order = clip.data.animationLayerOrder;
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(hostIndex, order.size())), host->id());
        } else {
            const auto group = layerAs<GroupLayer>(clip.layers[*hostGroup]);
            if (!group) fatalError("AnimationEditor.createSymbolFromLayers: the host's group is missing");
            original.recordModifiedLayer(group, clip);
            group->children.insert(group->children.begin() +
                                       static_cast<std::ptrdiff_t>(std::min(hostIndex, group->children.size())),
                                   host->id());
            group->lastModifiedDate = Date::now();
            // Membership is kept on both sides, in the group's children and in the layer's
            // parentGroupId, and the two have to agree.
            host->parentGroupId = group->id();
        }
        // The additions are recorded after the symbol, drawing and host have got their final
        // values, including the host's group.
        original.recordAddedLayer(symbol, clip, false);
        original.recordAddedDrawing(*drawing, clip);
        original.recordAddedLayer(host, clip, false);

        // The transform hierarchy: the moved subtrees leave; their staying children hang under
        // the host when the selection had one transform parent that stays.
        snapshotClipData(original, clip);
        TransformHierarchy& hierarchy = clip.data.transformHierarchy;
        // A copy, because the removals below empty the very entries from which the new clip's
        // hierarchy is built afterwards.
        const TransformHierarchy before = hierarchy;
        std::vector<GUID> orphans;
        // The children of a moved layer are noted before its entry is removed, since the removal
        // takes the list away. Some of those noted are moved layers themselves; they are filtered
        // out when the rest is attached to the host.
        for (const GUID& id : moved) {
            if (const auto list = hierarchy.children.find(id); list != hierarchy.children.end())
                orphans.insert(orphans.end(), list->second.begin(), list->second.end());
            hierarchy.removeBoneAndAllOfItsChildren(id);
        }
        if (commonParent && !parentsDisagree && !moved.contains(*commonParent)) {
            // The host is added first because the staying children then name it as their parent. A
            // parent that is moved itself cannot serve, as it is no longer in this clip's
            // hierarchy.
            hierarchy.add(host->id(), &*commonParent, 0);
            const GUID hostId = host->id();
            for (const GUID& orphan : orphans)
                if (!moved.contains(orphan)) hierarchy.add(orphan, &hostId, 0);
        }
        // The camera reference was handed to the new clip in the loop above; kept here, it would
        // name a layer that is about to leave.
        if (action->movedCameraLayerId) clip.data.cameraLayer.reset();
        TransformHierarchy& newHierarchy = newClip->data.transformHierarchy;
        for (const GUID& root : before.roots)
            if (moved.contains(root)) newHierarchy.roots.push_back(root);
        // Keeps the links whose two ends both move. If P has the children A and S and only P and A
        // move, the new clip gets P with A, while S is dealt with as a staying child above. A
        // moved parent without moved children is entered with an empty list.
        for (const auto& [parent, list] : before.children) {
            if (!moved.contains(parent)) continue;
            std::vector<GUID> kept;
            for (const GUID& child : list)
                if (moved.contains(child)) kept.push_back(child);
            newHierarchy.children.insert_or_assign(parent, std::move(kept));
        }

        // A moved background leaves a default one behind, at the bottom.
        if (action->movedBackgroundLayer) {
            // Done after the host was placed, so that this insertion at index 0 cannot shift the
            // host's index. With the order K, A and both selected, K being the background, the
            // host is put in at 0 and the new background before it.
            auto background = std::make_shared<BackgroundLayer>(GUID());
            snapshotClipData(original, clip);
            clip.data.animationLayerOrder.insert(clip.data.animationLayerOrder.begin(), background->id());
            clip.layers.add(background);
            original.recordAddedLayer(background, clip, false);
        }
    }

    // The content moves as objects: ids, keyframes and texture ownerships stay.
    std::vector<GUID> toMove;
    // Layers are looked up afresh, because the replayed edits of a redo have run since the list
    // was made. An id that is no longer in the clip is passed over.
    for (const GUID& id : flattened) {
        const auto layer = clip.layers[id];
        if (!layer) continue;
        collectLayerWithEffects(*layer, toMove);
        if (const auto timeline = layerAs<StandardAnimationLayer>(layer)) {
            // The contents of the drawings are gathered while the drawings are still in this clip;
            // once transferred, getDrawing here would not find them and their layers would stay
            // behind.
            for (const GUID& drawingId : timeline->drawings)
                if (const auto drawing = clip.getDrawing(drawingId))
                    for (const GUID& content : flatten(drawing->layers, clip, false))
                        if (const auto contentLayer = clip.layers[content])
                            collectLayerWithEffects(*contentLayer, toMove);
            for (const GUID& drawingId : timeline->drawings) transferDrawing(drawingId, clip, *newClip);
        }
        for (const GUID& m : toMove) transferLayer(m, clip, *newClip);
        // Emptied for each layer, since moving the same ids again on the next pass would be fatal.
        toMove.clear();
    }

    if (action->symbolLayerId) selectLayer(editor, *action->symbolLayerId, true);
    finishSymbolCommand(editor, *newClip, history, action);
    return action;
}

void undoCreateSymbolFromLayers(AnimationEditor& editor, CreateSymbolFromLayersAction& action) {
    const auto newClip =
        symbolClipForUndo(editor, action.newClipHandle, action.originalClipEdit && action.newClipEdit);
    AnimationClip& clip = *editor.currentClip();

    // Ids are gathered first because each transfer removes an entry from the storage being walked.
    // The clip's own default background stays in it; when the background was moved, there is no
    // default one and everything goes back.
    std::vector<GUID> layers;
    for (const auto& [id, layer] : newClip->layers)
        if (action.movedBackgroundLayer || layer->type() != LayerType::background) layers.push_back(id);
    for (const GUID& id : layers) transferLayer(id, *newClip, clip);
    std::vector<GUID> drawings;
    for (const auto& [id, drawing] : newClip->drawings) drawings.push_back(id);
    for (const GUID& id : drawings) transferDrawing(id, *newClip, clip);

    // Comes after the transfers, because this edit holds snapshots of moved layers that were
    // recorded as layers of the current clip. It brings back groups, order and hierarchy, while
    // the second edit resets the new clip's data.
    undoGenericEdit(editor, *action.originalClipEdit);
    undoGenericEditBody(editor, *action.newClipEdit, *newClip);
    if (!layers.empty()) selectLayer(editor, layers.back(), true);
    finishSymbolUndo(editor, *newClip);
}

// --- Symbol from a drawing ------------------------------------------------------------------

std::shared_ptr<CreateSymbolFromDrawingAction> createSymbolFromDrawing(
    AnimationEditor& editor, const std::shared_ptr<CreateSymbolFromDrawingAction>& action) {
    // A missing drawing, one without a layer, or one whose layer is not frame-by-frame ends the
    // command before anything has changed.
    AnimationClip& clip = *editor.currentClip();
    const auto drawing = clip.getDrawing(action->drawing);
    if (!drawing || !drawing->layerId) return action;
    const auto timeline = layerAs<StandardAnimationLayer>(clip.layers[*drawing->layerId]);
    if (!timeline) return action;
    const auto resources = editor.projectResources();

    const auto history = beginSymbolCommand(editor);

    std::shared_ptr<AnimationClip> newClip;
    if (!action->newClipHandle) {
        // Unlike the command for layers, this one asks for a frame-by-frame layer, which is to
        // receive the drawing.
        newClip = makeSymbolClip(editor, true);
        action->newClipHandle = newClip->getHandle();
        newClip->setName(numberedSymbolName(*editor.project(), *resources));
        showBehindContent(backgroundOf(*newClip));
        resources->add(*action->newClipHandle);
    } else {
        newClip = symbolClipForRedo(editor, *resources, *action->newClipHandle);
    }

    // The list is made while the drawing and its layers are still in the current clip, and serves
    // the transfer at the end in both a first run and a redo.
    const std::vector<GUID> content = flatten(drawing->layers, clip, false);
    if (newClip->data.animationLayerOrder.size() < 2)
        fatalError("AnimationEditor.createSymbolFromDrawing: the symbol's clip lacks its frame-by-frame layer");
    // Index 0 is the background and index 1 the layer above it. The size check comes first because
    // the order is indexed without a check of its own.
    const auto receiver =
        layerAs<StandardAnimationLayer>(newClip->layers[newClip->data.animationLayerOrder[1]]);
    if (!receiver)
        fatalError("AnimationEditor.createSymbolFromDrawing: the symbol's second layer is not frame-by-frame");

    if (!action->originalClipEdit) {
        action->originalClipEdit = makeSymbolEdit();
        GenericEdit& original = *action->originalClipEdit;
        const auto symbol =
            makeSymbol(*action->newClipHandle, boundsInParentSpace(editor, resources.get(), drawing->layers, true));
        clip.layers.add(symbol);

        // Takes over the frame range before the original is retimed, so the symbol is seen on
        // exactly the frames the drawing had.
        auto replacement = std::make_shared<AnimationDrawing>(GUID(), drawing->layerId, drawing->start, drawing->end);
        replacement->add(*symbol);
        clip.drawings.add(replacement);
        original.recordAddedLayer(symbol, clip, false);
        original.recordAddedDrawing(*replacement, clip);
        // Must come before the changes below, so that an undo restores the old range and layer.
        original.recordModifiedDrawing(*drawing, clip);

        // The drawing is shifted to begin at frame 1 with its length kept: a range of 10 to 14 has
        // a difference of 4 and becomes 1 to 5.
        const int64_t length = drawing->end - drawing->start;
        drawing->start = 1;
        drawing->end = length + 1;
        drawing->layerId = receiver->id();

        original.recordModifiedLayer(timeline, clip);
        // The id is exchanged in place, so the other drawings of the layer keep their order.
        if (const auto at = std::find(timeline->drawings.begin(), timeline->drawings.end(), drawing->id());
            at != timeline->drawings.end())
            *at = replacement->id();
    } else {
        redoGenericEdit(editor, *action->originalClipEdit);
    }

    // The drawing (the redo's retimed copy) and its content move as objects.
    transferDrawing(action->drawing, clip, *newClip);
    // The drawing's list of layers is not touched, so its ids resolve again as soon as the objects
    // are in the new clip. Effects follow their layer one by one, and a missing layer or effect is
    // fatal here.
    for (const GUID& id : content) {
        const auto layer = clip.layers[id];
        if (!layer) fatalError("AnimationEditor.createSymbolFromDrawing: a content layer is missing");
        const std::vector<GUID> effects = layer->effects.value_or(std::vector<GUID>{});
        transferLayer(id, clip, *newClip);
        for (const GUID& effect : effects) transferLayer(effect, clip, *newClip);
    }
    // Set by hand on first run and redo alike, as this command keeps no edit for the new clip; the
    // undo clears the list in the same way.
    receiver->drawings = {action->drawing};
    finishSymbolCommand(editor, *newClip, history, action);
    return action;
}

void undoCreateSymbolFromDrawing(AnimationEditor& editor, CreateSymbolFromDrawingAction& action) {
    const auto newClip = symbolClipForUndo(editor, action.newClipHandle, action.originalClipEdit != nullptr);
    AnimationClip& clip = *editor.currentClip();

    // The drawing returns still retimed and assigned to the receiver; its old range and layer come
    // back with the recorded edit further down.
    transferDrawing(action.drawing, *newClip, clip);
    std::vector<GUID> layers;
    // The frame-by-frame layer and the background are the new clip's own and stay, so that a redo
    // finds the receiver at index 1 again. The remaining layers, effects included, are the
    // drawing's content.
    for (const auto& [id, layer] : newClip->layers)
        if (layer->type() != LayerType::standard && layer->type() != LayerType::background) layers.push_back(id);
    for (const GUID& id : layers) transferLayer(id, *newClip, clip);
    if (newClip->data.animationLayerOrder.size() < 2)
        fatalError("AnimationEditor: the symbol's clip lacks its frame-by-frame layer");
    const auto receiver =
        layerAs<StandardAnimationLayer>(newClip->layers[newClip->data.animationLayerOrder[1]]);
    if (!receiver) fatalError("AnimationEditor: the symbol's second layer is not frame-by-frame");
    // The drawing has left this clip, so the receiver must not go on listing it.
    receiver->drawings.clear();

    undoGenericEdit(editor, *action.originalClipEdit);
    finishSymbolUndo(editor, *newClip);
}

// --- Replacing a symbol's clip --------------------------------------------------------------

void replaceSymbolClip(AnimationEditor& editor, const ReplaceSymbolClipAction& action) {
    const auto symbol = layerAs<SymbolLayer>(editor.currentClip()->layers[action.layer]);
    if (!symbol) return;
    const auto history = editor.history();
    // Groups the pivot change and the clip change, so that they are undone together.
    if (history) {
        history->beginEdits();
        history->setEditName(ReplaceSymbolClipAction::LOCALIZATION_KEY);
    }
    const auto clips = editor.engine()->animationClips();
    const auto oldClip = clips->get(symbol->clip, editor.project()->id());
    const auto newClip = clips->get(action.newClipHandle, editor.project()->id());
    // If either clip cannot be loaded, the pivot stays and just the clip reference is changed.
    if (oldClip && newClip) {
        const auto boundsAtFirstFrame = [&](AnimationClip& c) {
            BoundsQueryContext context(c, editor.currentRenderData(), editor.project()->id());
            context.parentClipIds = {c.id()};
            context.projectResources = editor.projectResources().get();
            context.services = &editor.renderDataServices();
            return c.calculateBounds(1, context, editor.renderDataServices());
        };
        const Rect oldBounds = boundsAtFirstFrame(*oldClip);
        const std::optional<Float2> oldPivot = symbol->transform.pivot;
        // The pivot keeps its relative place in the content; an unset one counts as (0, 0). With
        // old bounds from (0, 0) sized (100, 50), a pivot of (50, 25) is (0.5, 0.5); new bounds
        // from (10, 10) sized (200, 100) put it at (110, 60). When no relative place can be
        // computed, the pivot is left alone.
        if (const auto relative = oldBounds.absoluteToRelative(oldPivot.value_or(Float2{0, 0}))) {
            const Rect newBounds = boundsAtFirstFrame(*newClip);
            const std::optional<Float2> pivot = newBounds.origin + newBounds.size * *relative;
            pemlark::edit<std::optional<Float2>>(*editor.editor(),
                "action.layer_transform", *symbol,
                [](const BaseLayer& l) { return static_cast<const SymbolLayer&>(l).transform.pivot; },
                [](BaseLayer& l, const std::optional<Float2>& v) { static_cast<SymbolLayer&>(l).transform.pivot = v; },
                "transform.pivot", pivot, oldPivot);
        }
    }
    pemlark::edit<AnimationClipHandle>(*editor.editor(),
        ReplaceSymbolClipAction::LOCALIZATION_KEY, *symbol,
        [](const BaseLayer& l) { return static_cast<const SymbolLayer&>(l).clip; },
        [](BaseLayer& l, const AnimationClipHandle& v) { static_cast<SymbolLayer&>(l).clip = v; }, "clip",
        action.newClipHandle, symbol->clip);
    if (history) history->endEdits();
}

// --- Undo registrations ---------------------------------------------------------------------

void registerSymbolHandlers(AnimationEditor& editor) {
    const auto history = editor.history();
    if (!history) return;
    const auto registerRecord = [&]<class Action>(EditorActionType type, void (*undo)(AnimationEditor&, Action&),
                                                  std::shared_ptr<Action> (*redo)(AnimationEditor&,
                                                                                  const std::shared_ptr<Action>&)) {
        // The handlers are stored in the history, so they hold the editor weakly: a strong pointer
        // could keep it alive through its own history. Once the editor is gone they do nothing but
        // pass the record on.
        std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
        // Each type is registered twice, once for undo and once for redo. Both hand back the same
        // record under its other interface, so what the first run stored is there for the next
        // step in either direction.
        history->register_(int64_t(type),
                           HistoryManager::wrapU<Action>([weakSelf, undo](const std::shared_ptr<Action>& action) {
                               if (const auto self = weakSelf.lock()) undo(*self, *action);
                               return std::static_pointer_cast<RedoableAction>(action);
                           }));
        history->register_(int64_t(type),
                           HistoryManager::wrapR<Action>([weakSelf, redo](const std::shared_ptr<Action>& action) {
                               if (const auto self = weakSelf.lock()) redo(*self, action);
                               return std::static_pointer_cast<UndoableAction>(action);
                           }));
    };
    registerRecord(EditorActionType::createSymbolFromLayers, &undoCreateSymbolFromLayers, &createSymbolFromLayers);
    registerRecord(EditorActionType::createSymbolFromDrawing, &undoCreateSymbolFromDrawing, &createSymbolFromDrawing);
}

}  // namespace pemlark
