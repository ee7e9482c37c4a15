/*
 * Answers part of what the gizmo asks of its delegate and holds the measuring and flipping maths
 * that sub-tools share. A sub-tool reaches the editor, the canvas and the temporary pivot through
 * its owning tool, looked up on each call, so without a tool these calls return null or do
 * nothing. Bounds and skinned frames are measured in a context built afresh from the current clip.
 * A flip reads the sub-tool's transform and bounds, computes the mirrored transform without side
 * effects and hands it back as a temporary one.
 */
#include "engine/tools/transform/TransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/TransformHierarchy.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include <cmath>
#include <utility>

namespace pemlark {

namespace {

// Every id of the clip's transform hierarchy, roots and children.
std::unordered_set<GUID> hierarchyIds(const TransformHierarchy& hierarchy) {
    // The set drops repeats, as a root with children is met twice: root A with children B and C
    // gives A, B, C.
    std::unordered_set<GUID> ids(hierarchy.roots.begin(), hierarchy.roots.end());
    for (const auto& [parent, children] : hierarchy.children) {
        ids.insert(parent);
        ids.insert(children.begin(), children.end());
    }
    return ids;
}

// What the sub-tools measure a layer in: the current clip with its transform hierarchy.
std::optional<BoundsQueryContext> contentBoundsContext(Editor& editor, RenderDataSet& renderData) {
    const std::shared_ptr<AnimationEditor> ae = editor.animationEditor();
    if (!ae || !ae->currentClip()) return std::nullopt;
    const AnimationClip& clip = *ae->currentClip();
    BoundsQueryContext context(clip, renderData, ae->project()->id());
    context.parentClipIds = {clip.id()};
    // The context borrows raw pointers to the resources and services, so use it within the call
    // and do not keep it.
    context.projectResources = editor.projectResources().get();
    context.services = &ae->renderDataServices();
    BoundsQueryContext::GroupHierarchy hierarchy;
    hierarchy.allLayersInHierarchy = hierarchyIds(clip.getTransformHierarchy());
    context.onlyIncludeGroupTransformChildrenInHierarchy = std::move(hierarchy);
    return context;
}

}  // namespace

std::optional<Rect> calculateContentBounds(const BaseLayer& layer, Editor& editor, RenderDataSet& renderData) {
    std::optional<BoundsQueryContext> context = contentBoundsContext(editor, renderData);
    // None says there was no clip to measure in, which is not the same as an empty rectangle.
    if (!context) return std::nullopt;
    return layer.calculateBounds(*context);
}

std::optional<SkinnedFrame> calculateSkinnedFrame(const BaseLayer& layer, Editor& editor, RenderDataSet& renderData) {
    const auto* transformable = dynamic_cast<const TransformableLayer*>(&layer);
    std::optional<BoundsQueryContext> context = contentBoundsContext(editor, renderData);
    if (!transformable || !context) return std::nullopt;
    return transformable->getSkinnedFrame(*context);
}

bool hasTransformKeyframes(const BaseLayer& layer) {
    if (!layer.keyframes) return false;
    // A channel can be present with no keyframes, so finding it is not enough; its count must be
    // above zero.
    for (const std::string_view name : TRANSFORM_CHANNEL_NAMES)
        if (const auto it = layer.keyframes->data.find(KeyframeChannel::channel(std::string(name)));
            it != layer.keyframes->data.end() && it->second.count() > 0)
            return true;
    return false;
}

std::shared_ptr<ui::ViewController> TransformSubTool::getPresentingViewController() {
    const std::shared_ptr<TransformTool> t = owningTool();
    return t ? t->editor().viewController() : nullptr;
}

std::unique_ptr<SnappingContext> TransformSubTool::getSnappingContext(bool forBounds, bool pointsOnly) {
    const std::shared_ptr<TransformTool> t = owningTool();
    return t ? t->createSnappingContext(forBounds, pointsOnly) : nullptr;
}

void TransformSubTool::setTemporaryRelativePivot(Float2 pivot) {
    const std::shared_ptr<TransformTool> t = owningTool();
    if (!t) return;
    // The pivot is stored on the tool, not on the layer, so the canvas has to be told to redraw.
    t->temporaryRelativePivot = pivot;
    if (const std::shared_ptr<Canvas>& canvas = t->editor().canvas()) canvas->setNeedsRender(std::nullopt, true, true);
}

std::optional<GUID> TransformSubTool::getWarpTargetId() {
    // With zero or several targets no single id fits, and a warp point menu is then matched by its
    // grid alone.
    const std::unordered_set<GUID> ids = getTransformedLayerIds();
    return ids.size() == 1 ? std::optional(*ids.begin()) : std::nullopt;
}

void TransformSubTool::showActionsPopover() {
    if (const std::shared_ptr<TransformTool> t = owningTool()) t->showActions();
}

void TransformSubTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                           const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor&) {
    if (layer) layer->render(context, overrides, queue);
}

Transform flippedTransform(const Transform& T, const AffineTransform& P, const Rect& B,
                           std::optional<Float2> temporaryRelativePivot, Float2 s) {
    // A pivot set on T wins over the temporary one; with neither, the centre of B is used. Bounds
    // at (10, 20) sized 100 by 40 give (60, 40).
    const Float2 p = T.pivot ? *T.pivot : B.origin + B.size * temporaryRelativePivot.value_or(Float2{0.5f, 0.5f});
    return flippedTransformAbout(T, P, p, s);
}

// Mirrors T about p, a point in layer space, along one axis of the parent space. Only the sign of
// s.x picks the axis: negative flips horizontally, anything else vertically.
Transform flippedTransformAbout(const Transform& T, const AffineTransform& P, Float2 p, Float2 s) {
    const AffineTransform L = T.getAffineTransform();
    const bool horizontal = s.x < 0;
    // k is the layer axis the flip keeps; its direction after L gives the angle to undo. w masks
    // the position change to the flipped axis.
    const Float2 k = horizontal ? Float2{0, 1} : Float2{1, 0};
    const Float2 w = horizontal ? Float2{1, 0} : Float2{0, 1};
    const Float2 q = L * p;
    const Float2 m = L.transformVector(k);
    const float u = m.x * P.a + m.y * P.b;
    const float z = m.x * P.c + m.y * P.d;
    // Twice this angle turns the rotation to its opposite: with P the identity and positive scale,
    // a rotation of 0.3 gives angle 0.3 and a result of -0.3. As atan2 wraps, large rotations can
    // come out whole turns away from the plain negative.
    const float angle = horizontal ? std::atan2(-u, z) : std::atan2(z, u);
    Transform out = T;
    // Reflects the position through q on one axis: x 10 with q.x 30 becomes 50, and y stays.
    out.position = T.position + w * 2.0f * (q - T.position);
    out.rotation = T.rotation - 2 * angle;
    out.scale = T.scale * s;
    return out;
}

void flipTemporaryTransform(TransformSubTool& subTool, std::optional<Float2> temporaryRelativePivot, Float2 scale) {
    const Transform flipped = flippedTransform(subTool.getTransform(), subTool.getParentToWorld(),
                                               subTool.getContentBounds(), temporaryRelativePivot, scale);
    subTool.setTemporaryTransform(flipped, std::nullopt);
}

// Here the pivot is a point in layer space, not a 0 to 1 fraction of the bounds, which are not
// read.
void flipTemporaryTransformAbout(TransformSubTool& subTool, Float2 pivot, Float2 scale) {
    subTool.setTemporaryTransform(flippedTransformAbout(subTool.getTransform(), subTool.getParentToWorld(), pivot, scale),
                                  std::nullopt);
}

// The returned pointer is borrowed from the override, so the caller must keep that alive. Without
// an editor or project it comes back as it was, not updated.
RenderDataSet* updatedRenderDataOverride(const std::shared_ptr<RenderDataSet>& override, Editor* editor) {
    if (!override) return nullptr;
    const std::shared_ptr<AnimationEditor> ae = editor ? editor->animationEditor() : nullptr;
    if (!ae || !ae->project()) return override.get();
    override->updateIfNecessary(ae->renderDataServices(), ae->project()->id(), {}, std::nullopt);
    return override.get();
}

}  // namespace pemlark
