// The layer under a screen point, by geometric hit tests and, where layers
// overlap, an id render pass; the result is lifted to the group level the user works at.
#include "engine/editor/commands/Picking.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"

#include <algorithm>

namespace pemlark {

Float2 screenToWorld(AnimationEditor& editor, Float2 screenPoint) {
    // The right-hand transform applies first. If worldToCanvas doubles and canvasToScreen adds 10,
    // world 5 becomes canvas 10 and screen 20, and the inverse takes screen 20 back to 5.
    const AffineTransform worldToScreen = editor.canvas()->canvasToScreen() * editor.canvas()->worldToCanvas();
    return worldToScreen.inverted() * screenPoint;
}

// Walks from front to back: timeline layers in reverse of their bottom-first order, and within
// each the content of the drawing exposed at the current frame, again in reverse. The first hit is
// therefore the topmost one.
std::pair<std::shared_ptr<BaseLayer>, bool> hitTestLayers(AnimationEditor& editor, std::optional<LayerType> type,
                                                          bool firstHitOnly, Float2 screenPoint) {
    const Float2 w = screenToWorld(editor, screenPoint);
    std::optional<std::unordered_set<GUID>> toolLayers;
    // The active tool may be drawing some layers itself. For those the tool decides about the hit,
    // since the stored geometry need not match what is on screen.
    if (const auto& tool = editor.editor()->activeTool()) toolLayers = tool->getLayersForRenderOverride();
    RenderDataSet& set = editor.currentRenderData();
    BoundsQueryContext context(*editor.currentClip(), set, editor.project()->id());
    context.parentClipIds = {editor.currentClip()->id()};
    context.projectResources = editor.projectResources().get();
    context.services = &editor.renderDataServices();

    const std::vector<GUID> layers = flatten(editor.currentClip()->data.animationLayerOrder, *editor.currentClip(),
                                             true);
    std::shared_ptr<BaseLayer> held;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        // Groups in the flattened list fail this cast and are passed over here; they get their
        // turn after the content layers.
        const auto timeline = layerAs<StandardAnimationLayer>(editor.currentClip()->layers[*it]);
        if (!timeline || timeline->locked || !timeline->visible) continue;
        const auto drawing = exposedDrawing(editor, *timeline, editor.currentFrame());
        if (!drawing) continue;
        const std::vector<GUID> content = flatten(drawing->layers, *editor.currentClip(), true);
        for (auto c = content.rbegin(); c != content.rend(); ++c) {
            const auto layer = editor.currentClip()->layers[*c];
            if (!layer || (type && layer->type() != *type) || !layer->visible || layer->locked) continue;
            // The two tests take different coordinates: the tool gets the screen point, the
            // layer's own test the world point.
            const bool hit = toolLayers && toolLayers->contains(layer->id())
                                 ? editor.editor()->activeTool()->isPointInsideLayerWithRenderOverride(layer->id(),
                                                                                                       screenPoint)
                                 : isPointInsideWithEffects(context, *layer, w);
            if (!hit) continue;
            // Here the returned false only means that no further layer was looked for.
            if (firstHitOnly) return {layer, false};
            // A second hit settles the answer, so the walk ends here. The layer returned is still
            // the first, topmost one.
            if (held) return {held, true};
            held = layer;
        }
    }
    if (held) return {held, false};
    // Groups are tried only when no content layer was hit, so content always wins over a group
    // lying at the same point.
    for (const GUID& id : layers) {
        const auto layer = editor.currentClip()->layers[id];
        if (!layer || layer->type() != LayerType::group || layer->locked || !layer->visible) continue;
        if (isPointInsideWithEffects(context, *layer, w)) return {layer, false};
    }
    return {nullptr, false};
}

// The first hit in the order of the group's children wins and later children go untested; no hit
// gives none.
std::optional<GUID> childLayer(AnimationEditor& editor, const GroupLayer& group, Float2 screenPoint) {
    const Float2 w = screenToWorld(editor, screenPoint);
    BoundsQueryContext context(*editor.currentClip(), editor.currentRenderData(), editor.project()->id());
    context.parentClipIds = {editor.currentClip()->id()};
    context.projectResources = editor.projectResources().get();
    context.services = &editor.renderDataServices();
    for (const GUID& id : group.children)
        if (const auto layer = editor.currentClip()->layers[id]; layer && isPointInsideWithEffects(context, *layer, w))
            return id;
    return std::nullopt;
}

std::optional<GUID> mostFrequentLayerId(const std::unordered_map<GUID, int64_t>& counts) {
    std::optional<GUID> winner;
    int64_t best = 0;
    for (const auto& [id, count] : counts)
        if (!winner || count > best) {
            winner = id;
            best = count;
        }
    return winner;
}

// Draws the whole clip into a canvas-sized texture with layer ids in place of colours, reads back
// a small window around the point and counts how many pixels belong to each id.
std::unordered_map<GUID, int64_t> countLayerIdsAround(AnimationEditor& editor, Float2 screenPoint) {
    std::unordered_map<GUID, int64_t> counts;
    const Int2 size = editor.canvas()->size();
    if (size.x == 0 || size.y == 0) return counts;
    ResourceManager& manager = *editor.engine()->resourceManager();
    // The captured texture is handed back by the release at the end. A return added between the
    // two would have to release it as well.
    const std::shared_ptr<Texture> texture =
        getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));

    const double rate = editor.renderDataServices().audioOutputSettings.samplingRate;
    AnimationRenderContext animation(double(editor.currentFrame()), 0, RenderMode::editing,
                                     {editor.currentClip()->id()}, editor.currentClip(), rate);
    animation.audioStartFrame = audioStartSample(double(editor.currentFrame()), rate, editor.currentClip()->data.fps);
    animation.services = &editor.renderDataServices();
    SelectionIDRenderContext ids;
    LayerRenderContext context = makeClipLayerRenderContext(
        editor.canvas()->viewMat(), size, TexturePixelFormat::bgra8, editor.editor()->layerResolver().get(),
        &editor.currentRenderData(), editor.project()->id(), &animation, editor.renderDataServices());
    // The context points at ids, which must live through the rendering. Its list is read
    // afterwards to turn pixel values back into layer ids.
    context.selectionRenderContext = &ids;

    RenderQueue queue;
    queue.push(ClearNode{});
    editor.currentClip()->render(queue, context);
    editor.engine()->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear),
                                        RenderMode::editing, false);

    // The texture has the size of the canvas, so the point is needed in canvas coordinates, not in
    // world coordinates.
    const Float2 canvasPoint = editor.canvas()->canvasToScreen().inverted() * screenPoint;
    // Start and length of the window on one axis, kept inside the texture. With an extent of 100,
    // point 50 gives start 40 and length 20. Point 5 gives start 0 and still length 20, so the
    // window shifts instead of shrinking. Point 200 gives length 0.
    const auto window = [](float p, int64_t extent) {
        const int64_t x0 = std::max<int64_t>(saturatingSampleCount(p) - PICK_WINDOW_SIZE / 2, 0);
        const int64_t x1 = std::min<int64_t>(x0 + PICK_WINDOW_SIZE, extent - 1);
        return std::pair{x0, std::max<int64_t>(x1 - x0, 0)};
    };
    const auto [x0, w] = window(canvasPoint.x, size.x);
    const auto [y0, h] = window(canvasPoint.y, size.y);
    // A point far off the canvas leaves an empty window: nothing is read and the counts stay
    // empty.
    if (w > 0 && h > 0) {
        const std::vector<std::byte> pixels = Texture::getPixelData(*texture, IntRect{{x0, y0}, {w, h}}, 0);
        const std::vector<GUID>& listed = ids.ids();
        for (size_t p = 0; p + 3 < pixels.size(); p += 4) {
            // Zero alpha marks a pixel that no layer has drawn on.
            if (pixels[p + 3] == std::byte{0}) continue;
            // The first three bytes are the digits of an index in base 256, lowest first: bytes 2,
            // 1, 0 give 2 + 256 = 258.
            const size_t index = size_t(pixels[p]) + 256 * size_t(pixels[p + 1]) + 65536 * size_t(pixels[p + 2]);
            // A value beyond the list is dropped instead of being used as an index.
            if (index < listed.size()) ++counts[listed[index]];
        }
    }
    manager.release(*texture);
    return counts;
}

// Works in two stages: first find the layer actually hit, then decide whether that layer or one of
// the groups around it is the result, depending on where the current selection lies in the tree.
std::shared_ptr<BaseLayer> pickLayer(AnimationEditor& editor, Float2 screenPoint,
                                     const std::optional<GUID>& currentSelection) {
    auto [candidate, several] = hitTestLayers(editor, std::nullopt, false, screenPoint);
    if (!candidate) return nullptr;
    // The id pass costs a full render and a read-back, so it runs only when hit tests found more
    // than one layer. Its winner must still be visible and unlocked; otherwise the geometric
    // candidate stays.
    if (several) {
        if (const std::optional<GUID> winner = mostFrequentLayerId(countLayerIdsAround(editor, screenPoint)))
            if (const auto layer = editor.currentClip()->layers[*winner]; layer && layer->visible && !layer->locked)
                candidate = layer;
    }

    const std::vector<GUID> roots = selectableLayers(editor.currentClip()->data.animationLayerOrder,
                                                     editor.currentFrame(), &editor);
    FlattenedHierarchy hierarchy(
        std::make_shared<SelectionHierarchyResolver>(editor.weak_from_this(), editor.currentFrame(), roots), nullptr,
        FlattenedHierarchy::Order::bottomToTop, true);
    const auto selectedNode = currentSelection ? hierarchy.getIndexDescription(*currentSelection) : std::nullopt;
    const auto candidateNode = hierarchy.getIndexDescription(candidate->id());
    // Without a selection, or when either layer is missing from the hierarchy, there is no level
    // to compare and the hit layer is returned as it is.
    if (!selectedNode || !candidateNode) return candidate;

    const auto groupOf = [&editor](const std::optional<GUID>& id) {
        return id ? layerAs<GroupLayer>(editor.currentClip()->layers[*id]) : nullptr;
    };
    const auto depthOf = [&hierarchy](const FlattenedHierarchy::FlattenedIndexDescription& d) {
        return hierarchy.nodes()[size_t(d.flattenedIndex)].depth;
    };
    // A tap on the selection keeps it, at whatever depth it lies: the user works at its level.
    if (selectedNode->node == candidateNode->node) return candidate;
    const int64_t dS = depthOf(*selectedNode);
    const int64_t dP = depthOf(*candidateNode);
    const auto ancestor = hierarchy.findLowestCommonParent(*selectedNode, *candidateNode);
    if (ancestor && groupOf(ancestor->node)) {
        const int64_t dA = depthOf(*ancestor);
        // The selection is a direct child of the shared group, or is that group itself. With the
        // shared group at depth 1, the selection at 2 and the hit layer at 4, the result is the
        // group at depth 2 that holds the hit layer, a sibling of the selection. A hit layer
        // already at depth 2 is returned itself.
        if (dS == dA + 1 || ancestor->node == *currentSelection) {
            if (dS < dP) {
                if (const auto lifted = groupOf(hierarchy.find(candidate->id(), dS))) return lifted;
            }
            return candidate;
        }
        if (dA >= dS - 1) return candidate;
        // The selection lies deeper inside the shared group, so the hit layer is raised to the
        // branch directly below that group: with the shared group at depth 0 and the hit layer at
        // 4, to depth 1. If no group stands there, the hit layer itself is returned.
        if (const auto lifted = groupOf(hierarchy.find(candidate->id(), dA + 1))) return lifted;
        return candidate;
    }
    // No group is shared, so the walk goes up to the root and each group found replaces the one
    // before, leaving the outermost. Parents that are not groups are stepped over without ending
    // the walk.
    std::shared_ptr<BaseLayer> outermost;
    for (auto n = candidateNode->parent; n; n = hierarchy.getParentNode(*n))
        if (const auto group = groupOf(n)) outermost = group;
    return outermost ? outermost : candidate;
}

}  // namespace pemlark
