#pragma once
// The mesh of the edited mesh effect drawn over the canvas: every triangle edge as a thin line in
// the mesh colour over a white one, every control point as a handle sprite, the dragged point's
// twice as large. The animated mesh while effects are rendered, else the stored points. It draws
// through the canvas render queue only, rebuilt on every render, and has no hit test: the mesh
// tool finds points itself. Main thread only.
#include "engine/canvas/IGizmo.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pemlark {

class AnimationEditor;
class Canvas;

class MeshGizmo final : public ui::View, public IGizmo {
public:
    static constexpr float EDGE_WIDTH = 2;         // canvas pixels, the white line under each edge
    static constexpr float INNER_EDGE_WIDTH = 0.5f;  // canvas pixels, the mesh-coloured line
    static constexpr float HANDLE_SIZE = 10;       // canvas pixels
    static constexpr float DRAGGED_HANDLE_SIZE = 20;

    // The edges of the triangles (a→b, b→c, c→a each), mapped by localToCanvas, width 2; an edge
    // with an end outside the points is left out, and no edge at all unless the indices come in
    // whole triangles.
    [[nodiscard]] static std::vector<std::pair<Float2, Float2>> edges(std::span<const Float2> points,
                                                                      std::span<const uint16_t> indices,
                                                                      const AffineTransform& localToCanvas);

    MeshGizmo();

    void setCanvas(std::weak_ptr<Canvas> canvas) { mCanvas = std::move(canvas); }
    void setEditor(std::weak_ptr<AnimationEditor> editor) { mEditor = std::move(editor); }
    void setMeshEffectId(std::optional<GUID> id) { mMeshEffectId = std::move(id); }
    void setDraggedPointIndex(std::optional<int64_t> index) { mDraggedPointIndex = index; }
    [[nodiscard]] const std::optional<GUID>& meshEffectId() const { return mMeshEffectId; }
    [[nodiscard]] const std::optional<int64_t>& draggedPointIndex() const { return mDraggedPointIndex; }

    void refresh() override {}
    // Two line nodes (when there is an edge) and one batched sprite node (when there is a point).
    void render(RenderQueue& queue) override;

private:
    std::weak_ptr<Canvas> mCanvas;
    std::weak_ptr<AnimationEditor> mEditor;
    std::optional<GUID> mMeshEffectId;
    std::optional<int64_t> mDraggedPointIndex;
};

}  // namespace pemlark
