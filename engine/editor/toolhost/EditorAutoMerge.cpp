// Editor: the automatic merge of a freshly drawn path layer into a matching neighbour.
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/Editor+Private.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace pemlark {
namespace {

bool autoMergeFillIsVisible(const Fill& fill) {
    if (const RGBAColor* c = fill.asColor()) return c->a > 0;
    const GradientFill* g = fill.asGradient();
    return std::any_of(g->gradient.colors.begin(), g->gradient.colors.end(),
                       [](const GradientColor& stop) { return stop.color.a > 0; });
}

// Both conditions matter: a width of 0 hides an opaque stroke colour, and a transparent colour
// hides a wide stroke.
bool autoMergeStrokeIsVisible(const PathLayer& layer) {
    return layer.strokeWidth > 0 && autoMergeFillIsVisible(layer.strokeColor);
}

bool autoMergeHasKeyframesOrEffects(const PathLayer& layer) {
    return (layer.keyframes && layer.keyframes->hasNonEmptyKeyframes()) || (layer.effects && !layer.effects->empty());
}

}  // namespace

// Decides whether two path layers can become one without changing the picture's styling. The test
// is symmetric, so it does not matter which of the two is the upper one.
bool canAutoMergeLayer(const PathLayer& layer, const PathLayer& other) {
    if (autoMergeHasKeyframesOrEffects(layer) || autoMergeHasKeyframesOrEffects(other)) return false;
    const bool fillA = autoMergeFillIsVisible(layer.fill), fillB = autoMergeFillIsVisible(other.fill);
    const bool strokeA = autoMergeStrokeIsVisible(layer), strokeB = autoMergeStrokeIsVisible(other);
    // A layer that shows both fill and stroke is refused even if the other has the same style, so
    // from here on each layer shows at most one of them.
    if ((fillA && strokeA) || (fillB && strokeB)) return false;
    if (fillA && fillB && !(layer.fill == other.fill)) return false;
    // Invisible strokes may differ. One visible stroke is enough to demand equal settings, and
    // equal colour and width make the other stroke visible too. A fill-only layer therefore never
    // pairs with a stroke-only one: widths 0 and 4 fail here.
    if ((strokeA || strokeB) &&
        !(layer.strokeColor == other.strokeColor && layer.strokeWidth == other.strokeWidth &&
          layer.strokeAlignment == other.strokeAlignment && layer.joinStyle == other.joinStyle))
        return false;
    return layer.opacity >= 1 && other.opacity >= 1 && layer.blendMode == BlendMode::normal &&
           other.blendMode == BlendMode::normal && !layer.maskingData.clipping && !other.maskingData.clipping;
}

const std::optional<GUID>& layerToBeAutoMerged(const Editor& editor) { return internalsOf(editor).layerToBeAutoMerged; }

void setLayerToBeAutoMerged(Editor& editor, std::optional<GUID> id) {
    internalsOf(editor).layerToBeAutoMerged = std::move(id);
}

bool layerAutoMergeEnabled(const Editor& editor) { return internalsOf(editor).layerAutoMergeEnabled; }

void setLayerAutoMergeEnabled(Editor& editor, bool enabled) { internalsOf(editor).layerAutoMergeEnabled = enabled; }

void performPendingAutoMerge(Editor& editor) {
    // When the editor is inactive or merging is disabled, the id stays pending for a later call.
    if (!internalsOf(editor).layerToBeAutoMerged || !editor.active() || !internalsOf(editor).layerAutoMergeEnabled) return;
    const GUID id = *internalsOf(editor).layerToBeAutoMerged;
    // The id is copied and cleared before the merge, so a nested call during mergeDown() finds
    // nothing pending. It is also dropped when there is no animation editor.
    internalsOf(editor).layerToBeAutoMerged.reset();
    if (const auto animationEditor = editor.animationEditor())
        mergeDown(*animationEditor, MergeDownLayerAction{id});
}

// Merges the layer into the sibling siblingOffset places away in its group or drawing, if
// canAutoMergeLayer() agrees; otherwise nothing changes. An offset of -1 means the entry just
// before it in the list.
void autoMergeLayer(Editor& editor, const PathLayer& layer, int64_t siblingOffset) {
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor) return;
    AnimationClip& clip = *animationEditor->currentClip();
    // The argument serves only for its id; the styles and the merge use the layer the current clip
    // holds under that id.
    const auto self = layerAs<PathLayer>(clip.layers[layer.id()]);
    if (!self) return;

    const std::vector<GUID>* siblings = nullptr;
    // Declared outside the branch so that the group stays alive while siblings points into its
    // children.
    std::shared_ptr<GroupLayer> parent;
    // The parent group takes precedence. If its id does not resolve to a group, the drawing is not
    // tried and the merge is given up.
    if (self->parentGroupId) {
        parent = layerAs<GroupLayer>(clip.layers[*self->parentGroupId]);
        if (parent) siblings = &parent->children;
    } else if (self->drawingId) {
        if (const auto drawing = clip.getDrawing(*self->drawingId)) siblings = &drawing->layers;
    }
    if (!siblings) return;
    const auto at = std::find(siblings->begin(), siblings->end(), self->id());
    if (at == siblings->end()) return;
    const int64_t index = at - siblings->begin();
    int64_t target = 0;
    // An overflowing index is a broken invariant of the caller.
    if (__builtin_add_overflow(index, siblingOffset, &target)) std::abort();
    // With three siblings, index 2 and offset 1 give 3, and index 0 with offset -1 gives -1; both
    // are past the ends and mean there is no neighbour.
    if (target < 0 || target >= int64_t(siblings->size())) return;
    const auto sibling = layerAs<PathLayer>(clip.layers[(*siblings)[size_t(target)]]);
    if (!sibling || !canAutoMergeLayer(*self, *sibling)) return;
    mergeDownPathIntoPath(*animationEditor, *self, *sibling);
}

// Finds or makes the path layer that is to receive a vector fill, and returns its id with the id
// of the group around it, if there is one. The cases are tried in order: no reference layer, a
// placeholder, a group in a drawing, then a place next to or at an index beside the reference.
VectorFillTarget addVectorFillTarget(Editor& editor, bool createGroup, int64_t index, bool relative,
                                                     const std::optional<GUID>& layerId, bool collapsed,
                                                     const std::function<void(BaseLayer&)>& configure) {
    // The cast relies on this being used only for layers created as LayerType::group.
    const auto configureGroup = [collapsed](BaseLayer& layer) {
        auto& group = static_cast<GroupLayer&>(layer);
        group.collapsed = collapsed;
        group.name.clear();
    };
    // A new group placed as given, then the path layer inside it.
    const auto pathInNewGroup = [&](const AddContentLayerPlacement& placement) -> VectorFillTarget {
        const std::optional<GUID> group = addContentLayer(editor, LayerType::group, placement, configureGroup);
        // Without the group no path is added and both ids come back empty.
        if (!group) return {};
        AddContentLayerPlacement inside;
        inside.intoGroup = true;
        inside.referenceLayerId = group;
        return {addContentLayer(editor, LayerType::path, inside, configure), group};
    };
    // An explicit layerId wins over the selected layer.
    const std::optional<GUID> reference = layerId ? layerId : editor.selectedLayer();
    if (!reference) {
        if (createGroup) return pathInNewGroup({});
        return {addContentLayer(editor, LayerType::path, {}, configure), std::nullopt};
    }
    const auto animationEditor = editor.animationEditor();
    const std::shared_ptr<BaseLayer> layer = editor.layerResolver() ? editor.layerResolver()->getLayer(*reference) : nullptr;
    // Stays empty unless the parent is really a group in the current clip. Once it is set,
    // createGroup has no effect below, so no group is nested just for the fill.
    std::optional<GUID> enclosing;
    if (layer && layer->parentGroupId && animationEditor)
        if (const auto parent = animationEditor->currentClip()->layers[*layer->parentGroupId];
            parent && parent->type() == LayerType::group)
            enclosing = parent->id();

    if (layer && layer->type() == LayerType::placeholder) {
        const auto& placeholder = static_cast<const PlaceholderLayer&>(*layer);
        if (!enclosing && createGroup) {
            // The group is created under the placeholder's id, as ReplacePlaceholderAction
            // requires, and so takes over its place. It has to be in the clip before the path can
            // be added into it by that id.
            const std::shared_ptr<BaseLayer> group = getLayerClass(LayerType::group).create(placeholder.id());
            configureGroup(*group);
            replacePlaceholder(editor, std::make_shared<ReplacePlaceholderAction>(placeholder, group));
            AddContentLayerPlacement inside;
            inside.intoGroup = true;
            inside.referenceLayerId = group->id();
            return {addContentLayer(editor, LayerType::path, inside, configure), group->id()};
        }
        const std::shared_ptr<BaseLayer> path = getLayerClass(LayerType::path).create(placeholder.id());
        if (configure) configure(*path);
        replacePlaceholder(editor, std::make_shared<ReplacePlaceholderAction>(placeholder, path));
        return {path->id(), enclosing};
    }
    // A group that belongs to a drawing receives the path directly and is returned as the group,
    // whatever createGroup says.
    if (layer && layer->type() == LayerType::group && layer->drawingId) {
        AddContentLayerPlacement inside;
        inside.intoGroup = true;
        inside.referenceLayerId = reference;
        return {addContentLayer(editor, LayerType::path, inside, configure), layer->id()};
    }
    AddContentLayerPlacement next;
    next.referenceLayerId = reference;
    next.relativeToReference = relative;
    // The same number is either a distance from the reference or an index, depending on relative.
    if (relative) next.offset = index;
    else next.index = index;
    // Here the placement applies to the new group, and the path goes inside it.
    if (!enclosing && createGroup) return pathInNewGroup(next);
    return {addContentLayer(editor, LayerType::path, next, configure), enclosing};
}

}  // namespace pemlark
