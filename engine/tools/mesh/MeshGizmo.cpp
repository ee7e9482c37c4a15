/*
 * Turns the selected mesh into draw nodes, keeping nothing between two renders but weak links, the
 * effect's id and the dragged index. Each render locks those links, picks the animated or the
 * stored points, maps them through one local-to-canvas transform and queues the edges before the
 * handles. The setters must have supplied the canvas, the editor and the effect id first; with one
 * of them absent, render queues nothing.
 */
#include "engine/tools/mesh/MeshGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/ui/core/Layer.hpp"

#include <utility>

namespace pemlark {

// The frame is empty because drawing goes through the render queue and not through the view's own
// area.
MeshGizmo::MeshGizmo() : View(graphics::Rect{{0, 0}, {0, 0}}) {}

std::vector<std::pair<Float2, Float2>> MeshGizmo::edges(std::span<const Float2> points, std::span<const uint16_t> indices,
                                                        const AffineTransform& localToCanvas) {
    std::vector<std::pair<Float2, Float2>> out;
    if (indices.size() % 3 != 0) return out;
    const size_t n = points.size();
    out.reserve(indices.size());
    for (size_t t = 0; t < indices.size(); t += 3) {
        // An edge shared by two triangles comes out twice: indices 0,1,2 and 2,1,3 give six pairs,
        // with points 1 and 2 joined in both triangles.
        const uint16_t corners[3] = {indices[t], indices[t + 1], indices[t + 2]};
        for (int k = 0; k < 3; ++k) {
            const uint16_t a = corners[k], b = corners[(k + 1) % 3];
            if (a < n && b < n) out.emplace_back(localToCanvas * points[a], localToCanvas * points[b]);
        }
    }
    return out;
}

void MeshGizmo::render(RenderQueue& queue) {
    const std::shared_ptr<Canvas> c = mCanvas.lock();
    const std::shared_ptr<AnimationEditor> ae = mEditor.lock();
    if (!mMeshEffectId || !c || !ae || !ae->currentClip()) return;
    const AnimationClip& clip = *ae->currentClip();
    const auto effect = std::dynamic_pointer_cast<MeshEffect>(clip.layers[*mMeshEffectId]);
    if (!effect || !effect->effectTargetId || !effect->visible) return;
    const std::shared_ptr<BaseLayer> target = clip.layers[*effect->effectTargetId];
    if (!target) return;

    const Int2 size = c->size();
    // Maps canvas pixels to the range -1 to 1 with y turned upwards. On a 200 by 100 canvas, (0,
    // 0) becomes (-1, 1) and (100, 50) becomes (0, 0).
    const AffineTransform projection{2 / float(size.x), 0, 0, -2 / float(size.y), -1, 1};
    RenderDataSet& set = ae->currentRenderData();
    const AffineTransform localToCanvas = c->worldToCanvas() * target->getParentToWorld(set) * target->getLocalToParent(set);

    std::vector<Float2> points;
    std::vector<uint16_t> indices;
    const std::shared_ptr<Editor>& editor = ae->editor();
    if (editor && pemlark::effectsEnabled(*editor)) {
        // Points and indices are taken from the same mesh so that they match. If the callback does
        // not run, both stay empty and nothing is drawn.
        set.withRenderData<MeshEffect::RenderData>(effect->id(), [&](const MeshEffect::RenderData& d) {
            points.reserve(d.mesh.vertices.size());
            for (const CompositeVertex& v : d.mesh.vertices) points.push_back({v.position[0], v.position[1]});
            indices = d.mesh.indices;
        });
    } else {
        points = effect->controlPoints;
        indices = effect->indices;
    }

    std::vector<LineNode::Line> lines;
    for (const auto& [a, b] : edges(points, indices, localToCanvas)) lines.push_back({a, b, EDGE_WIDTH});
    if (!lines.empty()) {
        LineNode under(AffineTransform::identity, projection, lines, RGBColor(1, 1, 1), 1);
        under.aaWeight = 1;
        under.invertColorWeight = 0;
        // The widths shrink after the white node is built with the wide ones. The second node
        // starts as a copy, so it shares the weights and the projection and differs in lines and
        // colour.
        for (LineNode::Line& line : lines) line.width = INNER_EDGE_WIDTH;
        LineNode over = under;
        over.lines = std::move(lines);
        over.color = theme::meshLineColor;
        queue.push(std::move(under));
        queue.push(std::move(over));
    }

    if (points.empty()) return;
    const std::shared_ptr<CanvasEngine> engine = c->engine();
    const std::optional<GizmoHandleImage> image = engine ? engine->gizmoHandleImage(GizmoHandleImageKey::handle) : std::nullopt;
    if (!image) return;
    std::vector<AffineTransform> instances;
    instances.reserve(points.size());
    for (size_t n = 0; n < points.size(); ++n) {
        const float s = mDraggedPointIndex && *mDraggedPointIndex == int64_t(n) ? DRAGGED_HANDLE_SIZE : HANDLE_SIZE;
        const Float2 at = localToCanvas * points[n];
        // The size s is applied after localToCanvas, which moves the point alone. At a layer scale
        // of 3 the handles sit further apart but keep their size of 10.
        instances.push_back(projection * AffineTransform{s, 0, 0, s, at.x, at.y});
    }
    BatchedCompositeNode node(image->quad, std::move(instances), image->texture);
    node.blendMode = BlendMode::normal;
    node.opacity = 1;
    queue.push(std::move(node));
}

}  // namespace pemlark
