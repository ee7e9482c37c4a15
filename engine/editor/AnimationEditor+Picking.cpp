// AnimationEditor: the layer under a screen point, by geometric hit tests and, where layers
// overlap, an id render pass; the result is lifted to the group level the user works at.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"

#include <algorithm>

namespace pemlark {

// Finds the layer under a screen point in three stages driven by pickLayer. Geometric hit tests
// give a candidate and tell whether a second layer lies under the point; if so, layer ids are
// rendered into a texture and the most frequent id near the point wins. The winner is then lifted
// through its groups to a level that suits the current selection. Hit tests work in world space,
// the id pass in canvas pixels, so the screen point is converted differently for each.
Float2 AnimationEditor::screenToWorld(Float2 screenPoint) {
    // The right-hand factor applies first: world to canvas, then canvas to screen. The inverse of
    // the whole product takes the point back in one step.
    const AffineTransform worldToScreen = mCanvas->canvasToScreen() * mCanvas->worldToCanvas();
    return worldToScreen.inverted() * screenPoint;
}

// Returns the topmost hit and whether another layer was hit below it. Timeline layers and their
// contents are walked from the back of their lists, which is the top. With firstHitOnly the search
// ends at the first hit and the flag stays false, whatever lies beneath.
std::pair<std::shared_ptr<BaseLayer>, bool> AnimationEditor::hitTestLayers(std::optional<LayerType> type,
                                                                          bool firstHitOnly, Float2 screenPoint) {
    const Float2 w = screenToWorld(screenPoint);
    std::optional<std::unordered_set<GUID>> toolLayers;
    if (const auto& tool = mEditor->activeTool()) toolLayers = tool->getLayersForRenderOverride();
    RenderDataSet& set = currentRenderData();
    BoundsQueryContext context(*mCurrentClip, set, mProject->id());
    context.parentClipIds = {mCurrentClip->id()};
    context.projectResources = projectResources().get();
    context.services = &mServices;

    const std::vector<GUID> layers = flatten(mCurrentClip->data.animationLayerOrder, *mCurrentClip, true);
    std::shared_ptr<BaseLayer> held;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const auto timeline = std::dynamic_pointer_cast<StandardAnimationLayer>(mCurrentClip->layers[*it]);
        if (!timeline || timeline->locked || !timeline->visible) continue;
        // Only the drawing exposed at the current frame can be hit; a timeline layer with a gap
        // there contributes nothing.
        const auto drawing = exposedDrawing(*timeline, currentFrame());
        if (!drawing) continue;
        const std::vector<GUID> content = flatten(drawing->layers, *mCurrentClip, true);
        for (auto c = content.rbegin(); c != content.rend(); ++c) {
            const auto layer = mCurrentClip->layers[*c];
            if (!layer || (type && layer->type() != *type) || !layer->visible || layer->locked) continue;
            // Layers the active tool draws itself are tested by the tool, and it takes the screen
            // point. The others are tested in world space.
            const bool hit = toolLayers && toolLayers->contains(layer->id())
                                 ? mEditor->activeTool()->isPointInsideLayerWithRenderOverride(layer->id(), screenPoint)
                                 : layer->isPointInside(w, context);
            if (!hit) continue;
            if (firstHitOnly) return {layer, false};
            // The second hit settles the question, so the walk stops here and still returns the
            // upper layer.
            if (held) return {held, true};
            held = layer;
        }
    }
    if (held) return {held, false};
    // Groups in the clip's order are tried only when no drawing content was hit. This pass goes
    // from the front of the list and does not look at the type filter.
    for (const GUID& id : layers) {
        const auto layer = mCurrentClip->layers[id];
        if (!layer || layer->type() != LayerType::group || layer->locked || !layer->visible) continue;
        if (layer->isPointInside(w, context)) return {layer, false};
    }
    return {nullptr, false};
}

// Returns the first direct child in list order that contains the point. Locked or hidden children
// count too, and nested groups are tested as a whole, not entered.
std::optional<GUID> AnimationEditor::childLayer(const GroupLayer& group, Float2 screenPoint) {
    const Float2 w = screenToWorld(screenPoint);
    BoundsQueryContext context(*mCurrentClip, currentRenderData(), mProject->id());
    context.parentClipIds = {mCurrentClip->id()};
    context.projectResources = projectResources().get();
    context.services = &mServices;
    for (const GUID& id : group.children)
        if (const auto layer = mCurrentClip->layers[id]; layer && layer->isPointInside(w, context)) return id;
    return std::nullopt;
}

// Returns nothing for an empty map. Only a strictly higher count replaces the winner, so with
// counts 12, 30 and 30 the one of the two 30s met first is kept, and the map's order does not fix
// which that is.
std::optional<GUID> AnimationEditor::mostFrequentLayerId(const std::unordered_map<GUID, int64_t>& counts) {
    std::optional<GUID> winner;
    int64_t best = 0;
    for (const auto& [id, count] : counts)
        if (!winner || count > best) {
            winner = id;
            best = count;
        }
    return winner;
}

// Replaces each standard layer by the contents of its drawing at the frame and lists each group
// after its children. For [A, G] with G holding B and C the result is A, B, C, G. Without an
// editor, or with nothing to expand, the ids come back untouched.
std::vector<GUID> AnimationEditor::selectableLayers(const std::vector<GUID>& ids, int64_t frame,
                                                    const AnimationEditor* editor) {
    if (!editor) return ids;
    const AnimationClip& clip = *editor->currentClip();
    const auto expands = [&clip](const GUID& id) {
        const auto layer = clip.layers[id];
        return layer && (layer->type() == LayerType::group || layer->type() == LayerType::standard);
    };
    if (std::none_of(ids.begin(), ids.end(), expands)) return ids;

    std::vector<GUID> result;
    std::vector<GUID> work(ids.rbegin(), ids.rend());  // the back is the front of the work list
    std::vector<size_t> marks;
    std::unordered_set<GUID> onPath;  // groups being expanded: a group inside itself ends there
    while (!work.empty()) {
        // Copied by value, since the pops and inserts below would invalidate a reference into the
        // work list.
        const GUID id = work.back();
        const auto layer = clip.layers[id];
        if (!layer) {
            work.pop_back();
            continue;
        }
        if (layer->type() == LayerType::standard) {
            // The standard layer itself never enters the result; without an exposed drawing it
            // simply vanishes.
            work.pop_back();
            if (const auto drawing = editor->exposedDrawing(static_cast<const StandardAnimationLayer&>(*layer), frame))
                work.insert(work.end(), drawing->layers.rbegin(), drawing->layers.rend());
        } else if (layer->type() == LayerType::group) {
            // A mark is the work list's size when a group was expanded, with the group on top. For
            // [A, G], G is opened at size 1 and its children raise the size to 3; once they are
            // used up the size is 1 again, so G is closed and listed.
            if (!marks.empty() && marks.back() == work.size()) {
                marks.pop_back();
                onPath.erase(id);
                work.pop_back();
                result.push_back(id);
            } else if (onPath.contains(id)) {
                work.pop_back();
            } else {
                marks.push_back(work.size());
                onPath.insert(id);
                const auto& children = static_cast<const GroupLayer&>(*layer).children;
                work.insert(work.end(), children.rbegin(), children.rend());
            }
        } else {
            work.pop_back();
            result.push_back(id);
        }
    }
    return result;
}

// Counts, per layer id, the pixels it covers around the point in a canvas-sized id render. An
// empty canvas gives no counts, and pickLayer then keeps its geometric candidate.
std::unordered_map<GUID, int64_t> AnimationEditor::countLayerIdsAround(Float2 screenPoint) {
    std::unordered_map<GUID, int64_t> counts;
    const Int2 size = mCanvas->size();
    if (size.x == 0 || size.y == 0) return counts;
    ResourceManager& manager = *mEngine->resourceManager();
    const std::shared_ptr<Texture> texture =
        getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));

    const double rate = mServices.audioOutputSettings.samplingRate;
    AnimationRenderContext animation(double(currentFrame()), 0, RenderMode::editing, {mCurrentClip->id()},
                                     mCurrentClip, rate);
    animation.audioStartFrame = audioStartSample(double(currentFrame()), rate, mCurrentClip->data.fps);
    animation.services = &mServices;
    SelectionIDRenderContext ids;
    LayerRenderContext context =
        makeClipLayerRenderContext(mCanvas->viewMat(), size, TexturePixelFormat::bgra8, mEditor->layerResolver().get(),
                                   &currentRenderData(), mProject->id(), &animation, mServices);
    // Must be set before the clip is rendered: the list read from ids further down is what turns
    // pixel values back into layer ids.
    context.selectionRenderContext = &ids;

    RenderQueue queue;
    queue.push(ClearNode{});
    mCurrentClip->render(queue, context);
    mEngine->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing, false);

    // The texture has the canvas's size, so only the canvas-to-screen step is inverted and the
    // point stays in canvas pixels.
    const Float2 canvasPoint = mCanvas->canvasToScreen().inverted() * screenPoint;
    const auto window = [](float p, int64_t extent) {
        // Near the left or top edge the start is held at 0 and the window shifts instead of
        // shrinking. For a point beyond the far edge the length becomes 0 and no pixels are read.
        const int64_t x0 = std::max<int64_t>(saturatingSampleCount(p) - PICK_WINDOW_SIZE / 2, 0);
        const int64_t x1 = std::min<int64_t>(x0 + PICK_WINDOW_SIZE, extent - 1);
        return std::pair{x0, std::max<int64_t>(x1 - x0, 0)};
    };
    const auto [x0, w] = window(canvasPoint.x, size.x);
    const auto [y0, h] = window(canvasPoint.y, size.y);
    if (w > 0 && h > 0) {
        const std::vector<std::byte> pixels = Texture::getPixelData(*texture, IntRect{{x0, y0}, {w, h}}, 0);
        const std::vector<GUID>& listed = ids.ids();
        for (size_t p = 0; p + 3 < pixels.size(); p += 4) {
            // Zero alpha marks pixels on which no layer was drawn; without this test they would
            // count for index 0.
            if (pixels[p + 3] == std::byte{0}) continue;
            // The index is spread over three bytes, lowest first: bytes 2, 1, 0 give 2 + 256 =
            // 258. An index beyond the list is ignored.
            const size_t index = size_t(pixels[p]) + 256 * size_t(pixels[p + 1]) + 65536 * size_t(pixels[p + 2]);
            if (index < listed.size()) ++counts[listed[index]];
        }
    }
    // Returned only after the pixels have been read, since the manager may hand the texture out
    // again.
    manager.release(*texture);
    return counts;
}

std::shared_ptr<BaseLayer> AnimationEditor::pickLayer(Float2 screenPoint, const std::optional<GUID>& currentSelection) {
    auto [candidate, several] = hitTestLayers(std::nullopt, false, screenPoint);
    if (!candidate) return nullptr;
    if (several) {
        // The vote may name a hidden or locked layer or one no longer in the clip; the geometric
        // candidate then stands.
        if (const std::optional<GUID> winner = mostFrequentLayerId(countLayerIdsAround(screenPoint)))
            if (const auto layer = mCurrentClip->layers[*winner]; layer && layer->visible && !layer->locked)
                candidate = layer;
    }

    const std::vector<GUID> roots = selectableLayers(mCurrentClip->data.animationLayerOrder, currentFrame(), this);
    FlattenedHierarchy hierarchy(
        {}, std::make_shared<SelectionHierarchyResolver>(weak_from_this(), currentFrame(), roots),
        FlattenedHierarchyOrder::bottomToTop, true);
    hierarchy.refresh();
    const auto selectedNode = currentSelection ? hierarchy.getIndexDescription(*currentSelection) : std::nullopt;
    const auto candidateNode = hierarchy.getIndexDescription(candidate->id());
    // Without a selection, or when either layer is not in the hierarchy, there is no level to
    // match and the candidate is returned as it is.
    if (!selectedNode || !candidateNode) return candidate;

    const auto groupOf = [this](const std::optional<FlattenedNode>& n) {
        return n ? std::dynamic_pointer_cast<GroupLayer>(mCurrentClip->layers[n->id]) : nullptr;
    };
    const int64_t dS = selectedNode->node.depth;
    const int64_t dP = candidateNode->node.depth;
    const auto ancestor =
        hierarchy.nearestCommonAncestor(*selectedNode, candidate->id(), candidateNode->flattenedIndex);
    if (ancestor && groupOf(ancestor)) {
        const int64_t dA = ancestor->depth;
        // The selection sits directly in the shared group or is that group. A deeper candidate is
        // raised to the selection's depth: with dA 1, dS 2 and dP 4, the node at depth 2 above the
        // candidate is taken if it is a group, otherwise the candidate.
        if (dS == dA + 1 || ancestor->id == *currentSelection) {
            if (dS < dP) {
                if (const auto lifted = groupOf(hierarchy.find(candidate->id(), dS))) return lifted;
            }
            return candidate;
        }
        if (dA >= dS - 1) return candidate;
        // Here the selection lies at least two levels below the shared group. With dA 1 and dS 4
        // the candidate is looked up at depth 2, so the user leaves the selected branch for the
        // neighbouring group as a whole.
        if (const auto lifted = groupOf(hierarchy.find(candidate->id(), dA + 1))) return lifted;
        return candidate;
    }
    // With no shared group the walk goes up to the root and each group found replaces the last, so
    // the outermost one wins. Parents that are not groups are passed over without ending the walk.
    std::shared_ptr<BaseLayer> outermost;
    for (auto n = candidateNode->node.parentId ? hierarchy.node(*candidateNode->node.parentId) : std::nullopt; n;
         n = n->parentId ? hierarchy.node(*n->parentId) : std::nullopt)
        if (const auto group = groupOf(n)) outermost = group;
    return outermost ? outermost : candidate;
}

}  // namespace pemlark
