#pragma once
// The mesh tool: edits the control points and triangles of the selected mesh effect in its target
// layer's local space. Adding points (a tap adds one) hides effects; cutting (a tap deletes the
// nearest point, a drag cuts away the triangles it crosses) and transforming (a drag moves the
// nearest point: keyframes while effects are rendered, else the stored point) show them. After
// every change of the points the mesh is triangulated anew, without the triangles cut away; each
// tap or drag is one "action.edit_mesh" step. A mesh holds at most 65,535 points (16-bit
// indices). Its state is neither saved nor restored. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"
#include "engine/tools/mesh/MeshToolForPanels.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace pemlark {

class MeshGizmo;
class PanGestureRecognizer;
class TapGestureRecognizer;
class UniversalGestureRecognizerDelegate;
struct LineSegment;

class MeshTool final : public BaseTool, public MeshToolForPanels, public std::enable_shared_from_this<MeshTool> {
public:
    using Triangles = std::unordered_set<MeshEffect::MeshTriangle, MeshEffect::MeshTriangleHash>;
    // The most points a mesh takes: every point index fits 16 bits.
    static constexpr size_t MAX_CONTROL_POINTS = 65535;
    static constexpr float HIT_RADIUS = 30;  // screen points

    // The current triangles together with the deleted ones, each sorted.
    [[nodiscard]] static Triangles allTriangles(const MeshEffect& effect);
    // The Delaunay triangles of the points (the first 65,535), in the triangulator's order and
    // corner order, without those whose sorted form is deleted; none below 3 points.
    [[nodiscard]] static std::vector<uint16_t> triangulate(std::span<const Float2> points, const Triangles& deleted);
    // The deleted triangles after point n is removed: those holding n dropped, higher indices one
    // down.
    [[nodiscard]] static Triangles renumberedAfterRemoving(const Triangles& deleted, uint16_t n);

    MeshTool(std::weak_ptr<Editor> editor, MeshToolState state);
    ~MeshTool() override;
    [[nodiscard]] ToolType type() const override { return ToolType::mesh; }
    [[nodiscard]] const MeshToolState& state() const override { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState; also re-renders the
    // whole canvas when the edit mode changed.
    void setState(MeshToolState state) override;
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override { return false; }
    [[nodiscard]] bool supportsEffects() const override { return mState.editMode != MeshToolState::EditMode::add; }
    // Adding mesh points becomes cutting.
    bool leaveModeHidingEffects() override;
    // A mesh effect of more than 2 points is transformed, a smaller one gets points added.
    void effectWasSelected(const BaseLayer& effect) override;

    // Adds the tap and the pan recognisers to the canvas view (made once; the pan keeps one drag in
    // one history group).
    void startEditing(Canvas& canvas) override;
    // Removes the recognisers and the gizmo.
    void endEditing(Canvas& canvas) override;
    // Shows the gizmo while a mesh effect is selected; the pan works except while adding points.
    void refresh(RefreshFlags flags) override;

    [[nodiscard]] const std::shared_ptr<MeshGizmo>& gizmo() const { return mGizmo; }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& tapRec() const { return mTapRec; }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& dragRec() const { return mDragRec; }
    [[nodiscard]] const std::optional<int64_t>& draggedPointIndex() const { return mDraggedPointIndex; }

    // The project's selected effect when it is a mesh effect.
    [[nodiscard]] std::shared_ptr<MeshEffect> selectedMeshEffect() const;
    // The target layer's local space to the canvas view (points); none without a resolvable target
    // or a canvas.
    [[nodiscard]] std::optional<AffineTransform> localToScreen(const MeshEffect& effect);
    // The point within 30 screen points nearest to p (local space), the lower index on a tie;
    // the displayed positions while the current render data shows effects.
    [[nodiscard]] std::optional<int64_t> nearestControlPoint(MeshEffect& effect, Float2 p);

    // A tap in the canvas view: adds a point (add) or deletes the nearest one (cut); one step.
    void handleTap(Float2 location);
    // One event of a drag in the canvas view: cuts along it (cut) or moves the nearest point
    // (transform); false when it is not handled.
    bool handlePan(ContinuousInputState state, Float2 location);

    // Records the effect's indices as the triangulation of its points.
    void retriangulate(MeshEffect& effect);
    // Removes point n with its keyframe channels, renumbering the deleted triangles and the
    // channels of later points, and triangulates anew.
    void deleteControlPoint(int64_t n, MeshEffect& effect);
    // Cuts away the triangles the segment (local space) crosses or touches, then removes the
    // points no triangle uses while keeping the hole open.
    void cut(const LineSegment& segment);

private:
    [[nodiscard]] std::vector<Float2> displayedPoints(MeshEffect& effect);
    void renderAnew();
    void removeGizmo();
    void handleDrag(PanGestureRecognizer& recognizer);

    MeshToolState mState;
    std::shared_ptr<TapGestureRecognizer> mTapRec;
    std::shared_ptr<PanGestureRecognizer> mDragRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mTapDelegate, mDragDelegate;
    std::shared_ptr<MeshGizmo> mGizmo;
    std::optional<Float2> mPreviousDragPointInLocalSpace;
    std::optional<int64_t> mDraggedPointIndex;
};

}  // namespace pemlark
