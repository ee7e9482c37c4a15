// Merging a layer into the one below it and merging all visible layers of a
// drawing into one, keeping vector artwork as vectors wherever every layer involved allows it.
#include "engine/editor/commands/Merge.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/VisualLayerHierarchyResolver.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/Conversion.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/TransformDiffEdits.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/VectorFill.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/model/project/Project.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Any other blend mode makes the result depend on what lies beneath the layer, which plain shapes
// in a merged layer cannot express, so such a layer has to go the pixel way.
bool mergeBlendsAsVector(BlendMode mode) { return mode == BlendMode::normal || mode == BlendMode::passthrough; }

// The stored opacity is one value, while keyframes on this channel can change it over time. A
// group with opacity 1 and such keyframes must therefore still be refused.
bool mergeHasOpacityKeyframes(const BaseLayer& layer) {
    return layer.keyframes && layer.keyframes->get(KeyframeChannel::channel("op"));
}

bool mergeHasEffects(const BaseLayer& layer) { return layer.effects && !layer.effects->empty(); }

// The group conditions shared by the group tests; effects only when checked.
bool mergeGroupQualifies(const GroupLayer& group, bool checkEffects) {
    // A group's opacity, clipping and effects act on its children as one composed picture. Once
    // the children leave the group nothing carries those settings on, so a group qualifies only
    // while they have no influence. Opacity must be exactly 1; 0.99 already fails.
    return group.opacity == 1 && !mergeHasOpacityKeyframes(group) && mergeBlendsAsVector(group.blendMode) &&
           !(checkEffects && mergeHasEffects(group)) && !group.maskingData.clipping;
}

// The layer's placement in world space: the parent-to-world matrix of the set times its stored
// transform as a matrix.
AffineTransform mergeWorldTransform(BaseLayer& layer, RenderDataSet& renderData) {
    // A layer without a stored transform counts as untransformed, so the result is then just the
    // parent's matrix. The parent matrix stands on the left because the layer's own transform
    // applies to a point first.
    const Transform* transform = storedTransformOf(layer);
    return layer.getParentToWorld(renderData) * (transform ? transform->getAffineTransform() : AffineTransform::identity);
}

// The placement a new layer gets beside another one: that layer's parent-to-world matrix times
// the new layer's own transform (a new layer has no render data yet).
AffineTransform mergeNewLayerWorldTransform(const BaseLayer& placedBeside, BaseLayer& layer, RenderDataSet& renderData) {
    const Transform* transform = storedTransformOf(layer);
    return placedBeside.getParentToWorld(renderData) *
           (transform ? transform->getAffineTransform() : AffineTransform::identity);
}

// The shapes a source gives a vector merge, in its own space.
std::vector<VectorLayerShape> mergeShapesOf(const PathOrVectorLayer& source, RenderDataSet& renderData) {
    // A vector layer hands out a copy of its shape list, so callers may transform the shapes
    // without changing the source layer.
    if (const auto* vector = std::get_if<std::shared_ptr<VectorLayer>>(&source)) return (*vector)->shapes;
    const PathLayer& path = *std::get<std::shared_ptr<PathLayer>>(source);
    // Path, fill and stroke come from the render data, while join, cap and alignment are read from
    // the layer itself below. A new property on path shapes has to be added on the matching side,
    // or it is lost in the merge.
    VectorLayerShape shape = renderData.withRenderData<PathLayer::RenderData>(path.id(), [](PathLayer::RenderData& d) {
        VectorLayerShape s;
        s.path = d.path;
        s.fill = d.fill;
        s.strokeColor = d.strokeColor;
        s.strokeWidth = d.strokeWidth;
        return s;
    });
    shape.joinStyle = path.joinStyle;
    shape.capStyle = path.capStyle;
    shape.strokeAlignment = path.strokeAlignment;
    return {std::move(shape)};
}

// Both alternatives derive from the base layer, so code that needs just visibility or matrices
// need not care which one it holds. The reference stays valid only as long as the variant or
// another owner keeps the layer alive.
const BaseLayer& mergeSourceLayer(const PathOrVectorLayer& source) {
    return std::visit([](const auto& layer) -> const BaseLayer& { return *layer; }, source);
}

// The vector and path children of a group, in child order.
std::vector<PathOrVectorLayer> mergeVectorChildren(const GroupLayer& group, AnimationClip& clip) {
    std::vector<PathOrVectorLayer> out;
    for (const GUID& id : group.children) {
        const auto child = clip.layers[id];
        // Children of other types, such as placeholders, are left out without notice. Callers test
        // the group first, so nothing that draws is expected to be dropped here.
        if (auto vector = layerAs<VectorLayer>(child)) out.emplace_back(std::move(vector));
        else if (auto path = layerAs<PathLayer>(child)) out.emplace_back(std::move(path));
    }
    return out;
}

// The layers drawn into one pixel layer as the clip draws its content layers: in list order
// (bottom first), clipping-mask runs resolved, each layer with its effects.
RasterizeRenderStep mergeRenderStep(std::vector<GUID> layers) {
    // The list is moved into the closure, so the step owns its ids and does not depend on the
    // caller's vector when it runs.
    return [layers = std::move(layers)](LayerRenderContext& context, RenderQueue& queue) {
        LayerRenderUtils::renderMasked(layers, context, nullptr, queue);
    };
}

// An item of the merge of all visible layers.
using VectorGroupOrPathOrVectorLayer = std::variant<std::shared_ptr<GroupLayer>, PathOrVectorLayer>;

}  // namespace

// --- Tests -------------------------------------------------------------------------------------

bool isMergeableVectorGroup(const AnimationEditor& editor, const GroupLayer& group) {
    // This is the looser group test: the children stay layers in a group, so their type matters
    // but not whether their look can be reduced to shapes. Only direct children are checked, so a
    // nested group fails it. An empty group passes, because all_of is true for an empty range.
    if (!mergeGroupQualifies(group, true)) return false;
    return std::all_of(group.children.begin(), group.children.end(), [&editor](const GUID& id) {
        const auto child = editor.currentClip()->layers[id];
        if (!child) return false;
        const LayerType type = child->type();
        return type == LayerType::vector || type == LayerType::path || type == LayerType::placeholder;
    });
}

// The stricter test, for a group that is to be dissolved into the shapes of one vector layer: the
// children must be convertible as well. Note the inverted flag: ignoringEffects true means that
// the group's effects are not looked at.
bool canConvertToVectorLayer(const AnimationEditor& editor, const GroupLayer& vectorGroup, bool ignoringEffects) {
    return mergeGroupQualifies(vectorGroup, !ignoringEffects) && canConvertToVectorShapes(editor, vectorGroup.children);
}

// The answer depends on the pair and its order. Path over group and group over path give false, as
// does any pair with another layer type, and mergeDown then draws both into pixels. Each pair that
// yields true here needs a matching branch in mergeDown, otherwise it ends up as pixels too.
bool canMergeDownAsVectors(const AnimationEditor& editor, const BaseLayer& upper, const BaseLayer& lower) {
    const auto* upperVector = layerAs<VectorLayer>(&upper);
    const auto* upperPath = layerAs<PathLayer>(&upper);
    const auto* upperGroup = layerAs<GroupLayer>(&upper);
    const auto* lowerVector = layerAs<VectorLayer>(&lower);
    const auto* lowerPath = layerAs<PathLayer>(&lower);
    const auto* lowerGroup = layerAs<GroupLayer>(&lower);
    // A vector layer that receives content keeps it only when it draws its shapes as they are.
    if (upperVector) {
        // The upper vector layer survives in the path and group cases and the lower one in the
        // vector case, but both sides must qualify whichever of them is kept.
        if (!upperVector->isMergeableAsVector()) return false;
        if (lowerVector) return lowerVector->isMergeableAsVector();
        if (lowerPath) return lowerPath->isMergeableAsVector();
        if (lowerGroup) return canConvertToVectorLayer(editor, *lowerGroup, false);
        return false;
    }
    if (upperPath) {
        // Two paths that can be auto-merged give false on purpose: mergeDown tests for that pair
        // before it looks at this result, and unites their outlines instead of collecting two
        // shapes.
        if (lowerPath)
            return !canAutoMergeLayer(*upperPath, *lowerPath) && upperPath->isMergeableAsVector() &&
                   lowerPath->isMergeableAsVector();
        if (lowerVector) return upperPath->isMergeableAsVector() && lowerVector->isMergeableAsVector();
        return false;
    }
    if (upperGroup) {
        if (lowerVector)
            return canConvertToVectorLayer(editor, *upperGroup, false) && lowerVector->isMergeableAsVector();
        // Group over group only moves children from one group to the other, so the looser test is
        // enough. Above, where the group is dissolved into a vector layer, the stricter one is
        // needed.
        if (lowerGroup)
            return isMergeableVectorGroup(editor, *upperGroup) && isMergeableVectorGroup(editor, *lowerGroup);
    }
    return false;
}

// --- Merge steps -------------------------------------------------------------------------------

void mergeDownVectorPaths(AnimationEditor& editor, const std::vector<PathOrVectorLayer>& sources, VectorLayer& target,
                          bool insertAtStart, const AffineTransform& targetTransform,
                          RenderDataSet* renderData) {
    // Callers such as mergeDown may already have edits open. The begin and end calls nest, so each
    // begin here needs its own end on the way out.
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(MergeDownLayerAction::localizationKey);
    }
    RenderDataSet& set = renderData ? *renderData : editor.renderData();
    // Computed once, before any shape is added, so every source is mapped against the same target
    // placement.
    const AffineTransform worldToTarget = targetTransform.inverted();
    // Counting up keeps the sources in order in front of the old shapes. With shapes A and B going
    // into a target holding C, A goes in at 0 and B at 1, giving A, B, C; inserting both at 0
    // would give B, A, C. The counter starts again at 0 with each call.
    int64_t insertAt = 0;
    for (const PathOrVectorLayer& source : sources) {
        const BaseLayer& layer = mergeSourceLayer(source);
        if (!layer.visible) continue;
        // Takes a point from the source's space to the world and from there into the target's
        // space. With a source shifted by 100 and a target shifted by 30, x = 5 becomes 105 in the
        // world and 75 in the target, so the artwork does not move on the canvas.
        const AffineTransform map = worldToTarget * layer.getLocalToWorld(set);
        for (VectorLayerShape& shape : mergeShapesOf(source, set)) {
            shape.path.transformInPlace(map);
            // The width is a separate number that transforming the path does not touch. Without
            // this step a scaled outline would keep its old stroke width. Shapes with no stroke
            // keep their value.
            if (shape.strokeWidth > 0) shape.strokeWidth = map.transformedLength(shape.strokeWidth);
            editArray(*editor.editor(), std::string_view{}, target, vectorLayerProperties().shapes,
                                       insertAtStart ? EditArrayOperation<VectorLayerShape>::insert(insertAt++, std::move(shape))
                                             : EditArrayOperation<VectorLayerShape>::append(std::move(shape)));
        }
    }
    if (history) history->endEdits();
}

// Dissolves each visible group into the target. Every group is a call of its own, so with
// insertAtStart the shapes of a later group land in front of those of an earlier one; callers
// passing several groups have to order them accordingly. Hidden children are skipped one level
// down, in mergeDownVectorPaths.
void mergeVectorLayers(AnimationEditor& editor, const std::vector<std::shared_ptr<GroupLayer>>& groups,
                       VectorLayer& target,
                       bool insertAtStart, const AffineTransform& targetTransform,
                       RenderDataSet* renderData) {
    for (const auto& group : groups) {
        if (!group || !group->visible) continue;
        mergeDownVectorPaths(editor, mergeVectorChildren(*group, *editor.currentClip()), target, insertAtStart,
                             targetTransform, renderData);
    }
}

// Has two modes. With move set, the children themselves change groups and targetTransform and
// renderData play no part. Otherwise the originals stay where they are and adjusted copies join
// the target. Both modes skip hidden groups but do not test the visibility of the children.
void mergeVectorGroups(AnimationEditor& editor, const std::vector<std::shared_ptr<GroupLayer>>& groups,
                       GroupLayer& target,
                       const AffineTransform& targetTransform, bool move, RenderDataSet* renderData) {
    AnimationClip& clip = *editor.currentClip();
    const auto history = editor.history();
    RenderDataSet& set = renderData ? *renderData : editor.renderData();
    for (const auto& group : groups) {
        if (!group || !group->visible) continue;
        if (move) {
            MoveLayerAction action;
            // All moves are collected before the first one happens, so neither child list changes
            // while it is being read. With three children in the target and two in the group, the
            // new indices are 3 and 4, behind what the target already holds.
            const int64_t base = int64_t(target.children.size());
            for (size_t i = 0; i < group->children.size(); ++i)
                action.items.push_back({group->children[i], group->id(), target.id(), base + int64_t(i)});
            moveLayer(editor, action);
            continue;
        }
        std::vector<GUID> copies;
        for (const GUID& id : group->children) {
            const auto child = clip.layers[id];
            if (!child || (child->type() != LayerType::vector && child->type() != LayerType::path)) continue;
            // Worked out on the original, which still sits under its old parent; a fresh copy has
            // no render data to measure from. An empty result means there is nothing to adjust.
            const auto update = transformUpdateForNewParent(child, set, targetTransform);
            DuplicationResult result = pemlark::duplicateLayer(*child, clip, DuplicateOptions{true});
            result.apply(history.get(), clip, *editor.project(), false, std::nullopt, {});
            const auto copy = clip.layers[result.id];
            if (!copy) continue;
            // The correction goes to all keyframes of the copy, so an animated layer keeps its
            // whole motion in place under the new parent and not just the current frame.
            if (update)
                applyTransformEditsToAllKeyframes(update->transformDiff, *copy, update->oldTransform.position,
                                                  *editor.editor());
            copies.push_back(copy->id());
        }
        for (const GUID& id : copies) {
            const auto copy = clip.layers[id];
            // The link between group and child is stored on both sides: the copy names its parent
            // here, and the target's child list gets the ids below. Changing one without the other
            // would leave the two in disagreement.
            edit(*editor.editor(), std::string_view{}, *copy, baseLayerProperties().parentGroupId,
                                  std::optional<GUID>(target.id()));
            edit(*editor.editor(), std::string_view{}, *copy, baseLayerProperties().drawingId, target.drawingId);
        }
        if (copies.empty()) continue;
        // The list is extended as a copy and written back in a single edit, so the copies follow
        // the existing children in the order in which they were made.
        std::vector<GUID> children = target.children;
        children.insert(children.end(), copies.begin(), copies.end());
        edit(*editor.editor(), std::string_view{}, target, groupLayerProperties().children, std::move(children));
    }
}

// Unites two outlines into the lower path layer and removes the upper one. Only the lower layer's
// path is rewritten, so its fill and stroke apply to the whole result.
void mergeDownPathIntoPath(AnimationEditor& editor, PathLayer& upper, PathLayer& lower) {
    RenderDataSet& set = editor.renderData();
    const auto worldOf = [&set](PathLayer& layer) {
        const Transform transform =
            set.withRenderData<PathLayer::RenderData>(layer.id(), [](PathLayer::RenderData& d) { return d.transform; });
        return layer.getParentToWorld(set) * transform.getAffineTransform();
    };
    // The union has to be computed in one space, and the lower layer's is chosen because the
    // result is stored there. That is why the lower shape below gets the identity matrix and the
    // upper one this matrix.
    const AffineTransform upperToLower = worldOf(lower).inverted() * worldOf(upper);
    const auto lowerShape = PathLayer::toShapeOrLine(AffineTransform::identity, lower.fill, lower.strokeColor,
                                                     lower.strokeWidth, lower.path, std::nullopt);
    const auto upperShape =
        PathLayer::toShapeOrLine(upperToLower, upper.fill, upper.strokeColor, upper.strokeWidth, upper.path, std::nullopt);
    const auto joined = PathLayer::union_(lowerShape, upperShape);
    // Leaves before any edit is opened, so a failed union changes neither layer and needs no
    // closing call.
    if (!joined) return;

    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(MergeDownLayerAction::localizationKey);
    }
    edit(*editor.editor(), std::string_view{}, lower, pathLayerProperties().path, PathLayer::pathOf(*joined));
    // Follows the path edit because the pivot has to be adjusted to the united outline, not to the
    // old one.
    autoAdjustPivot(editor, AutoAdjustPivotAction{lower.id(), std::nullopt}, true);
    deleteLayer(editor, DeleteLayerAction{{upper.id()}});
    if (history) history->endEdits();
}

// --- Commands ----------------------------------------------------------------------------------

void mergeDown(AnimationEditor& editor, const MergeDownLayerAction& action) {
    // Runs before edits are opened, so a refusal can return directly. Every exit after beginEdits
    // has to go through close, or the history would be left with an open edit.
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()))
        if (const auto info = disallowedEditInfo(editor, std::nullopt, action.layer, true)) {
            showDisallowedLayerEditAlert(editor, *info);
            return;
        }
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(MergeDownLayerAction::localizationKey);
    }
    const auto close = [&history] {
        if (history) history->endEdits();
    };
    flushWithoutRendering(*editor.editor());

    AnimationClip& clip = *editor.currentClip();
    const auto resolver = std::make_shared<VisualLayerHierarchyResolver>(std::weak_ptr<Editor>(editor.editor()));
    FlattenedHierarchy hierarchy(resolver, nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    const auto description = hierarchy.getIndexDescription(action.layer);
    // Siblings are counted from the bottom, so index 0 has nothing below it to merge into. For
    // siblings A, B, C, merging C gives index 2 and picks B at index 1 as the lower layer.
    if (!description || description->siblingIndex <= 0) return close();
    const std::optional<GUID>& parentId = description->parent;
    const std::vector<GUID> siblings = parentId ? resolver->getChildren(*parentId) : resolver->getRootIds();
    if (description->siblingIndex > int64_t(siblings.size())) return close();
    const auto upper = clip.layers[action.layer];
    const auto lower = clip.layers[siblings[size_t(description->siblingIndex - 1)]];
    if (!upper || !lower) return close();
    // A hidden lower layer would lose what it holds (hidden sources add nothing), a locked one
    // would keep its content beside the merged copy: both refuse the merge like the layer itself.
    if (!allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()))
        if (const auto info = disallowedEditInfo(editor, std::nullopt, lower->id(), true)) {
            showDisallowedLayerEditAlert(editor, *info);
            return close();
        }

    RenderDataSet& set = editor.renderData();
    const auto remove = [&editor](std::unordered_set<GUID> ids) {
        deleteLayer(editor, DeleteLayerAction{std::move(ids)});
    };
    // Also serves as the success flag: as long as it is empty after the vector branches, the pixel
    // fallback runs. That covers unsuitable pairs as well as a new vector layer that could not be
    // added.
    std::optional<GUID> selected;
    const bool asVectors = canMergeDownAsVectors(editor, *upper, *lower);
    const auto upperVector = layerAs<VectorLayer>(upper);
    const auto lowerVector = layerAs<VectorLayer>(lower);
    const auto upperPath = layerAs<PathLayer>(upper);
    const auto lowerPath = layerAs<PathLayer>(lower);
    const auto upperGroup = layerAs<GroupLayer>(upper);
    const auto lowerGroup = layerAs<GroupLayer>(lower);

    // Tested without asVectors, which is false for exactly this pair.
    if (upperPath && lowerPath && canAutoMergeLayer(*upperPath, *lowerPath)) {
        mergeDownPathIntoPath(editor, *upperPath, *lowerPath);
        selected = lower->id();
    } else if (asVectors && upperVector && lowerVector) {
        mergeDownVectorPaths(editor, {upperVector}, *lowerVector, false, mergeWorldTransform(*lowerVector, set));
        remove({upper->id()});
        selected = lower->id();
    } else if (asVectors && upperVector && lowerPath) {
        // Here the upper layer survives and takes in what lies below it. The shapes therefore go
        // to the start of its list, where they are drawn first and stay underneath.
        mergeDownVectorPaths(editor, {lowerPath}, *upperVector, true, mergeWorldTransform(*upperVector, set));
        remove({lower->id()});
        selected = upper->id();
    } else if (asVectors && upperVector && lowerGroup) {
        mergeVectorLayers(editor, {lowerGroup}, *upperVector, true, mergeWorldTransform(*upperVector, set));
        remove({lower->id()});
        selected = upper->id();
    } else if (asVectors && upperPath && lowerVector) {
        mergeDownVectorPaths(editor, {upperPath}, *lowerVector, false, mergeWorldTransform(*lowerVector, set));
        remove({upper->id()});
        selected = lower->id();
    } else if (asVectors && upperPath && lowerPath) {
        // A path layer holds a single path, so neither of the two can take in the other. A new
        // vector layer receives both, lower one first, and the sources are removed only after
        // their shapes have been taken over.
        AddLayerInDrawingAction add;
        add.layerType = LayerType::vector;
        add.configureNewLayer = [name = lower->name](BaseLayer& layer) { layer.name = name; };
        add.groupId = lower->parentGroupId;
        add.insertionIndex = description->siblingIndex;
        add.selectNewLayer = false;
        const auto made = addLayer(editor, add);
        if (const auto layer = made ? layerAs<VectorLayer>(clip.layers[*made]) : nullptr) {
            mergeDownVectorPaths(editor, {lowerPath, upperPath}, *layer, false,
                                 mergeNewLayerWorldTransform(*lower, *layer, set));
            remove({upper->id(), lower->id()});
            selected = layer->id();
        }
    } else if (asVectors && upperGroup && lowerVector) {
        mergeVectorLayers(editor, {upperGroup}, *lowerVector, false, mergeWorldTransform(*lowerVector, set));
        remove({upper->id()});
        selected = lower->id();
    } else if (asVectors && upperGroup && lowerGroup) {
        // The children must have left the upper group before it is deleted in the next step.
        mergeVectorGroups(editor, {upperGroup}, *lowerGroup, mergeWorldTransform(*lowerGroup, set), true);
        remove({upper->id()});
        selected = lower->id();
    }

    if (!selected) {
        const bool ontoPixels = lower->type() == LayerType::pixel;
        // The lower id comes first in the list so that the upper layer is drawn over it. Both
        // sources are deleted only once the pixel layer exists; if it could not be made, they
        // remain.
        const auto made = rasterizeLayerCore(editor, *lower, parentId, description->siblingIndex, false, ontoPixels,
                                             mergeRenderStep({lower->id(), upper->id()}));
        if (!made) return close();
        remove({upper->id(), lower->id()});
        selected = made->id();
    }
    editor.editor()->setSelectedLayer(selected);
    renderWholeCanvas(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    close();
}

// Adds one merged layer beside the given layer and, unlike mergeDown, deletes none of the sources.
// The given layer decides the place, name and settings of the result, while the content comes from
// the whole drawing.
void mergeAllVisibleLayers(AnimationEditor& editor, const MergeAllVisibleLayersAction& action) {
    AnimationClip& clip = *editor.currentClip();
    const auto anchor = clip.layers[action.layer];
    if (!anchor) return;
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(MergeAllVisibleLayersAction::localizationKey);
    }
    const auto close = [&history] {
        if (history) history->endEdits();
    };
    flushWithoutRendering(*editor.editor());

    const auto resolver = std::make_shared<VisualLayerHierarchyResolver>(std::weak_ptr<Editor>(editor.editor()));
    FlattenedHierarchy hierarchy(resolver, nullptr, FlattenedHierarchy::Order::bottomToTop, true);
    const auto description = hierarchy.getIndexDescription(anchor->id());
    if (!description) return close();
    const std::optional<GUID>& parentId = description->parent;

    // Content is gathered from the root layers, not from the siblings of the given layer, which
    // may itself sit inside a group.
    const std::vector<GUID> roots = resolver->getRootIds();
    std::vector<VectorGroupOrPathOrVectorLayer> items;
    std::vector<std::shared_ptr<GroupLayer>> groups;
    // These flags pick one of three results. Items that can all become shapes give a vector layer.
    // Groups alone, at least one of them not convertible, give a group. Everything else gives
    // pixels.
    bool raster = false, unconvertibleGroup = false, looseItems = false;
    for (const GUID& id : roots) {
        const auto layer = clip.layers[id];
        // Skipped layers do not influence the choice, so a hidden pixel layer does not force a
        // pixel result. If every root is skipped, no flag is set and an empty vector layer is
        // added.
        if (!layer || layer->type() == LayerType::placeholder || !layer->visible) continue;
        if (auto vector = layerAs<VectorLayer>(layer); vector && vector->isMergeableAsVector()) {
            items.emplace_back(PathOrVectorLayer(std::move(vector)));
            looseItems = true;
        } else if (auto path = layerAs<PathLayer>(layer); path && path->isMergeableAsVector()) {
            items.emplace_back(PathOrVectorLayer(std::move(path)));
            looseItems = true;
        } else if (auto group = layerAs<GroupLayer>(layer);
                   group && isMergeableVectorGroup(editor, *group)) {
            if (!canConvertToVectorLayer(editor, *group, false)) unconvertibleGroup = true;
            groups.push_back(group);
            items.emplace_back(std::move(group));
        } else {
            raster = true;
            break;
        }
    }
    // A group result takes in only the children of groups, so a loose path or vector layer would
    // have no way into it. One unconvertible group plus one loose path therefore becomes pixels.
    if (unconvertibleGroup && looseItems) raster = true;

    RenderDataSet& set = editor.renderData();
    std::optional<GUID> made;
    if (!raster) {
        const bool asGroup = unconvertibleGroup;
        AddLayerInDrawingAction add;
        add.layerType = asGroup ? LayerType::group : LayerType::vector;
        // The drawing id matters beyond the new layer itself: mergeVectorGroups passes the
        // target's id on to every copy it puts into the group.
        add.configureNewLayer = [source = anchor, asGroup](BaseLayer& layer) {
            layer.name = source->name;
            layer.drawingId = source->drawingId;
            layer.visible = source->visible;
            layer.locked = source->locked;
            layer.maskingData = source->maskingData;
            if (asGroup)
                if (auto* group = layerAs<GroupLayer>(&layer)) group->collapsed = true;
        };
        add.groupId = parentId;
        add.insertionIndex = description->siblingIndex;
        add.selectNewLayer = true;
        made = addLayer(editor, add);
        const auto layer = made ? clip.layers[*made] : nullptr;
        if (!layer) return close();
        const AffineTransform target = mergeNewLayerWorldTransform(*anchor, *layer, set);
        if (const auto vector = layerAs<VectorLayer>(layer)) {
            for (const VectorGroupOrPathOrVectorLayer& item : items) {
                if (const auto* source = std::get_if<PathOrVectorLayer>(&item)) {
                    mergeDownVectorPaths(editor, {*source}, *vector, false, target, &set);
                } else if (const auto& group = std::get<std::shared_ptr<GroupLayer>>(item); group->visible) {
                    if (history) (void)history->beginEdits();
                    mergeDownVectorPaths(editor, mergeVectorChildren(*group, clip), *vector, false, target, &set);
                    if (history) history->endEdits();
                }
            }
        } else if (const auto group = layerAs<GroupLayer>(layer)) {
            mergeVectorGroups(editor, {groups.rbegin(), groups.rend()}, *group, target, false, &set);
        }
    } else {
        // The full root list is drawn instead of the collected items, because collecting stops at
        // the first layer that cannot stay a vector and may have missed those above it.
        const auto layer = rasterizeLayerCore(editor, *anchor, parentId, description->siblingIndex, false, false,
                                              mergeRenderStep(roots));
        if (!layer) return close();
        made = layer->id();
    }
    editor.editor()->setSelectedLayer(made);
    renderWholeCanvas(editor);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    close();
}

}  // namespace pemlark
