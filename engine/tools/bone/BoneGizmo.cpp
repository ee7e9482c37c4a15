/*
 * Turns the edited bone effect into line, fill and sprite nodes on the render queue. render looks
 * up the effect and its target layer, queues the layer highlights, picks the pose and works out
 * the scale factors; renderBones then queues the bones and, last, the handles. Geometry is placed
 * in canvas units, and projectionOf takes it to clip space. The canvas, editor and tool are held
 * weakly and locked anew in each call, so a gizmo that outlives them draws less or nothing.
 */
#include "engine/tools/bone/BoneGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/bone/BoneTool.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

// The right factor scales, then the left one shifts, and y is flipped: on a 200 by 100 canvas (0,
// 0) goes to (-1, 1), (50, 25) to (-0.5, 0.5) and (200, 100) to (1, -1).
AffineTransform projectionOf(const Canvas& c) {
    const Int2 size = c.size();
    return AffineTransform{1, 0, 0, 1, -1, 1} * AffineTransform{2 / float(size.x), 0, 0, -2 / float(size.y), 0, 0};
}

LineNode boneLineNode(const AffineTransform& projection, std::vector<LineNode::Line> lines, RGBColor color, float alpha = 1) {
    LineNode node(AffineTransform::identity, projection, std::move(lines), color, alpha);
    node.aaWeight = 1;
    node.invertColorWeight = 0;
    return node;
}

void addKite(std::vector<LineNode::Line>& into, Float2 r, Float2 t, float maxHalfWidth) {
    for (const BoneGizmo::Segment& s : BoneGizmo::kite(r, t, maxHalfWidth))
        into.push_back({s.start, s.end, BoneGizmo::LINE_WIDTH});
}

}  // namespace

BoneGizmo::BoneGizmo() : View(graphics::Rect{{0, 0}, {1, 1}}) { layer().setAnchorPoint({0, 0}); }

void BoneGizmo::didMoveToSuperview() {
    if (!superview()) mMenus.closeAll();
}

std::vector<BoneGizmo::Segment> BoneGizmo::kite(Float2 r, Float2 t, float maxHalfWidth) {
    const float len = distance(r, t);
    const float w = std::min(0.06f * len, maxHalfWidth);
    // Past the cap the widest point moves towards the root, so its distance stays 4/3 of w and the
    // root end keeps its angles. For length 100 and cap 40, w is 6 and the point lies 8 from r;
    // for length 1000, w is capped from 60 to 40, the fraction is about 0.053 and the distance
    // about 53. A zero length takes the fixed fraction and a zero normal, which avoids dividing by
    // zero and collapses the kite to a point.
    const float at = len > 0 ? 0.08f * w / (0.06f * len) : 0.08f;
    const Float2 m = r + (t - r) * at;
    const Float2 n = len > 0 ? Float2{-(t.y - r.y) / len, (t.x - r.x) / len} : Float2{0, 0};
    const Float2 a = m - n * w, b = m + n * w;
    return {{r, a}, {a, t}, {t, b}, {b, r}};
}

void BoneGizmo::render(RenderQueue& queue) {
    const std::shared_ptr<Canvas> c = mCanvas.lock();
    const std::shared_ptr<AnimationEditor> ae = mEditor.lock();
    if (!mBoneEffectId || !c || !ae || !ae->currentClip()) return;
    const AnimationClip& clip = *ae->currentClip();
    const auto effect = std::dynamic_pointer_cast<BoneEffect>(clip.layers[*mBoneEffectId]);
    if (!effect || !effect->effectTargetId || !effect->visible) return;
    const std::shared_ptr<BaseLayer> target = clip.layers[*effect->effectTargetId];
    if (!target) return;

    const std::shared_ptr<BoneTool> tool = mDelegate.lock();
    const std::optional<BoneTool::BoneLayerBindingContext> context =
        tool ? tool->boneLayerBindingContext() : std::nullopt;
    if (context && context->selectedLayer)
        renderLayerHighlight(queue, *context->selectedLayer, theme::gizmoBoneBindingLayerHighlight);

    RenderDataSet& set = ae->currentRenderData();
    const AffineTransform localToWorld = target->getParentToWorld(set) * target->getLocalToParent(set);
    // Without a tool no bone counts as selected: -1 matches no index in renderBones, so every bone
    // is drawn in the common colour.
    const int64_t selected = tool ? tool->selectedBoneIndex() : -1;
    const bool onlyDrawSelected = context && context->onlyDrawSelectedLayer;
    // The layer chosen in the context is highlighted already and is skipped, so it is not tinted
    // twice. With none chosen, each id differs from the empty optional and all bound layers are
    // shown.
    if (context && selected >= 0 && selected < int64_t(effect->bones.size()))
        for (const GUID& id : effect->bones[size_t(selected)].boundLayers)
            if (id != context->selectedLayer) renderLayerHighlight(queue, id, theme::gizmoBoneBoundLayerHighlight);

    BoneEffect::RenderData data;
    const std::shared_ptr<Editor>& editor = ae->editor();
    if (editor && pemlark::effectsEnabled(*editor)) {
        // The lambda returns a copy, so the drawing below does not hold a reference into the set.
        data = set.withRenderData<BoneEffect::RenderData>(effect->id(), [](const BoneEffect::RenderData& d) { return d; });
    } else {
        effect->calculateRenderData(data, clip, 0, false);
    }
    const AffineTransform skinningToCanvas = c->worldToCanvas() * localToWorld;
    // transformedLength(1) of these inverses tells how long one screen point is in each space. If
    // the canvas shows at 2 times and the layer adds a scale of 4, a point is 0.5 canvas units and
    // 0.125 skinning units.
    const AffineTransform screenToCanvas = c->canvasToScreen().inverted();
    const AffineTransform screenToSkinning = (c->canvasToScreen() * skinningToCanvas).inverted();
    const Preferences::Appearance appearance =
        c->engine() && c->engine()->preferences() ? c->engine()->preferences()->appearance() : Preferences::Appearance{};
    renderBones(queue, data, skinningToCanvas, screenToCanvas.transformedLength(1.0f),
                screenToSkinning.transformedLength(1.0f), selected, onlyDrawSelected, appearance.boneColor,
                appearance.boneSelectedColor);
}

void BoneGizmo::renderBones(RenderQueue& queue, const BoneEffect::RenderData& data, const AffineTransform& skinningToCanvas,
                            float screenToCanvasLength, float screenToSkinningLength, int64_t selected,
                            bool onlyDrawSelected, RGBColor boneColor, RGBColor selectedColor) {
    const std::shared_ptr<Canvas> c = mCanvas.lock();
    if (!c) return;
    const AffineTransform projection = projectionOf(*c);
    const float maxHalfWidth = MAX_HALF_WIDTH * screenToCanvasLength;
    const std::shared_ptr<BoneTool> tool = mDelegate.lock();
    std::vector<LineNode::Line> others;
    std::optional<Float2> positionHandle, scaleHandle;
    for (int64_t i = 0; i < int64_t(data.currentPose.size()); ++i) {
        const BonePose& pose = data.currentPose[size_t(i)];
        const Float2 r = skinningToCanvas * pose.position;
        const Float2 t = skinningToCanvas * boneEndPoint(pose.position, pose.rotation, pose.scale);
        if (i != selected) {
            if (!onlyDrawSelected) addKite(others, r, t, maxHalfWidth);
            continue;
        }
        std::vector<LineNode::Line> lines;
        addKite(lines, r, t, maxHalfWidth);
        const std::vector<Bone>& bind = data.skinningData.bindPose;
        if (i < int64_t(bind.size()) && bind[size_t(i)].constraints.rotationLimits) {
            const Bone& b = bind[size_t(i)];
            const int64_t parent = b.parentIndex;
            float turn = 0;
            // The limits are offsets from the bind rotation, so their lines have to turn with the
            // parent. If the parent went from 0.1 to 0.4, turn is 0.3, and a bone bound at 0.5
            // with a limit of 0.2 gets its line at 0.5 + 0.2 + 0.3 = 1.0. A negative parentIndex
            // leaves turn at 0.
            if (parent >= 0 && parent < int64_t(bind.size()) && parent < int64_t(data.currentPose.size()))
                turn = data.currentPose[size_t(parent)].rotation - bind[size_t(parent)].bindPose.rotation;
            const float half = b.bindPose.scale / 2;
            for (const float limit : {b.constraints.rotationLimits->minRotation, b.constraints.rotationLimits->maxRotation})
                lines.push_back({r, skinningToCanvas * boneEndPoint(pose.position, b.bindPose.rotation + limit + turn, half),
                                 LINE_WIDTH});
        }
        queue.push(boneLineNode(projection, std::move(lines), selectedColor));
        if (tool && tool->state().editMode == BoneToolState::EditMode::transform) {
            // The pose is in skinning space, so the 20 screen points are converted to that space
            // before the handles are placed and mapped to the canvas.
            const BoneTool::BoneHandles h = BoneTool::boneHandles(pose, 20 * screenToSkinningLength);
            if (tool->state().positionEditingEnabled) positionHandle = skinningToCanvas * h.position;
            if (tool->state().scaleEditingEnabled) scaleHandle = skinningToCanvas * h.scale;
        }
    }
    if (!others.empty()) queue.push(boneLineNode(projection, std::move(others), boneColor));
    const std::shared_ptr<CanvasEngine> engine = c->engine();
    // The bones are queued by now, so a missing engine or image costs only the handles.
    if (!engine) return;
    const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage(GizmoHandleImageKey::handle);
    if (!image) return;
    const float extent = HANDLE_SIZE * screenToCanvasLength;
    for (const std::optional<Float2>& at : {positionHandle, scaleHandle}) {
        if (!at) continue;
        // The projection flips y as well, so the negative extent cancels it and the sprite's quad
        // keeps its own up direction in clip space.
        const AffineTransform place = AffineTransform{extent, 0, 0, -extent, at->x, at->y};
        CompositeNode node(image->quad, projection * place, image->texture);
        node.opacity = 1;
        queue.push(node);
    }
}

void BoneGizmo::renderLayerHighlight(RenderQueue& queue, const GUID& layerId, RGBColor color) {
    const std::shared_ptr<Canvas> c = mCanvas.lock();
    const std::shared_ptr<AnimationEditor> ae = mEditor.lock();
    if (!c || !ae || !ae->currentClip() || !ae->project()) return;
    const AnimationClip& clip = *ae->currentClip();
    const std::shared_ptr<BaseLayer> layer = clip.layers[layerId];
    if (!layer) return;
    RenderDataSet& set = ae->currentRenderData();
    BoundsQueryContext bounds(clip, set, ae->project()->id());
    bounds.parentClipIds = {clip.id()};
    bounds.projectResources = ae->projectResources().get();
    bounds.services = &ae->renderDataServices();
    // Grown by the layer's visible render effects while the set renders them.
    const Rect rect = calculateWorldBoundsWithEffects(bounds, *layer, false, std::nullopt);
    // Written as a negated test so that NaN sizes are turned away along with empty ones.
    if (!(rect.size.x > 0 && rect.size.y > 0)) return;
    const AffineTransform toCanvas = c->worldToCanvas() * layer->getParentToWorld(set) * layer->getLocalToParent(set);
    // The corners run round the rectangle, so k and k + 1 are neighbours in the outline loop, and
    // 1 and 3 both adjoin 0. Mapping each of them keeps the shape right for a rotated or skewed
    // layer.
    const Float2 corners[4] = {toCanvas * rect.origin, toCanvas * (rect.origin + Float2{rect.size.x, 0}),
                               toCanvas * (rect.origin + rect.size), toCanvas * (rect.origin + Float2{0, rect.size.y})};
    const AffineTransform projection = projectionOf(*c);
    // The unit quad spans [0, 1]²: its corners go to the rectangle's.
    const Float2 ex = corners[1] - corners[0], ey = corners[3] - corners[0];
    ClearCompositeNode fill;
    fill.mvp = projection * AffineTransform{ex.x, ey.x, ex.y, ey.y, corners[0].x, corners[0].y};
    fill.color = color;
    fill.alpha = 0.1f;
    fill.antialias = false;
    queue.push(fill);
    // Two screen points at any zoom: at 2 times, one point is 0.5 canvas units and the width 1.
    const float width = 2 * c->canvasToScreen().inverted().transformedLength(1.0f);
    std::vector<LineNode::Line> lines;
    for (int k = 0; k < 4; ++k) lines.push_back({corners[k], corners[(k + 1) % 4], width});
    queue.push(boneLineNode(projection, std::move(lines), color));
}

}  // namespace pemlark
