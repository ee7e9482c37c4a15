#pragma once
// The drawing guides and the ruler over the canvas: a transparent view the editor screen lays
// over the canvas view. It draws the selected guide and the ruler into every editor frame; while
// the guide settings are edited it shows handles that drag the guide's anchors, angle and size
// and the ruler's size and angle; and one finger moves the ruler, two fingers move and turn the
// straight ruler. It keeps no copy of the state: every change reads the project's state through
// the editor and writes a whole new one back through the editor's drawing-guide setter. Made
// with make(); the editor screen holds it. Main thread only.
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "platform/ui/core/View.hpp"

#include <array>
#include <memory>
#include <optional>

namespace pemlark {

class Canvas;
class PanGestureRecognizer;

// What the gizmo reaches of the editor of the open clip. The editor implements it.
class DrawingGuideEditor {
public:
    virtual ~DrawingGuideEditor() = default;
    // The project's state; none without a project or before guides were first used.
    [[nodiscard]] virtual std::optional<GuidesAndRulerState> drawingGuidesState() const = 0;
    // Stores the state into the project, marks the drawing-guide refresh reason and re-renders
    // the whole canvas.
    virtual void setDrawingGuidesState(const GuidesAndRulerState& state) = 0;
    // While the guide settings are being edited.
    [[nodiscard]] virtual bool isEditingGuideAndRulerSettings() const = 0;
    // The user's snapping switch.
    [[nodiscard]] virtual bool snappingEnabled() const = 0;
    [[nodiscard]] virtual std::shared_ptr<Canvas> canvas() const = 0;
    // The project's canvas size in pixels.
    [[nodiscard]] virtual Int2 pixelLayerSize() const = 0;
};

class DrawingGuideGizmo final : public ui::View,
                                public IGizmo,
                                public GizmoHandleDelegate,
                                public PinchTransformControllerDelegate {
    struct Passkey {};

public:
    // The handles, by id.
    enum HandleId : int64_t {
        origin = 0,
        origin2 = 1,
        origin3 = 2,
        rotation = 3,
        guideRight = 4,
        guideTop = 5,
        rulerRight = 6,
        rulerTop = 7,
        rulerRotation = 8,
    };
    static constexpr int64_t HANDLE_COUNT = 9;
    static constexpr double HANDLE_SIZE = 16;  // points

    static std::shared_ptr<DrawingGuideGizmo> make(graphics::Rect frame);
    DrawingGuideGizmo(Passkey, graphics::Rect frame);
    ~DrawingGuideGizmo() override;

    [[nodiscard]] std::shared_ptr<DrawingGuideEditor> editor() const { return mEditor.lock(); }
    void setEditor(std::weak_ptr<DrawingGuideEditor> editor) { mEditor = std::move(editor); }
    [[nodiscard]] const std::array<std::shared_ptr<GizmoHandle>, HANDLE_COUNT>& allHandles() const { return mHandles; }
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& handle(HandleId id) const { return mHandles[id]; }
    // From the first event of a handle drag with snapping on to the event that ends it.
    [[nodiscard]] const SnappingContext* snappingContext() const { return mSnappingContext.get(); }
    [[nodiscard]] const std::shared_ptr<PinchTransformController>& pinchTransformController() const {
        return mPinchTransformController;
    }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& rulerPanRecognizer() const { return mRulerPan; }
    [[nodiscard]] float rulerRotationWithoutSnapping() const { return mRulerRotationWithoutSnapping; }

    // IGizmo: shows, hides and places the handles; the pinch works only on the straight ruler.
    void refresh() override;
    // The guide and ruler overlays; while editing, the handles, their connector lines and the
    // snapping lines.
    void render(RenderQueue& queue) override;

    // Takes touches on a shown handle, and on the ruler's body at least 20 points inside its
    // outline; the rest falls through to the canvas.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

    // GizmoHandleDelegate: drags are measured in the superview; taps are not offered.
    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) override;
    void gizmoHandleDragged(GizmoHandle& handle) override;
    void gizmoHandleTapped(GizmoHandle&, TapGestureRecognizer&) override {}
    // PinchTransformControllerDelegate: moves and turns the straight ruler; around and with are
    // view pixels as the pinch controller reports them, rotation radians; the scale is ignored.
    void pinchTransformOnBeforeRecognizerCancel() override {}
    void rescale(Float2 around, Float2 with, float scale, float rotation, ContinuousInputState continuousState) override;

private:
    struct Frame;
    void setUp();
    // The transforms of the editor's canvas and the state; none without editor, canvas or state.
    [[nodiscard]] std::optional<Frame> frame() const;
    void handleRulerPan(PanGestureRecognizer& rec);

    std::weak_ptr<DrawingGuideEditor> mEditor;
    std::array<std::shared_ptr<GizmoHandle>, HANDLE_COUNT> mHandles;
    std::unique_ptr<SnappingContext> mSnappingContext;
    std::shared_ptr<PinchTransformController> mPinchTransformController;
    std::shared_ptr<PanGestureRecognizer> mRulerPan;
    float mRulerRotationWithoutSnapping = 0;
    std::optional<float> mRulerRotationApplied;  // by the last two-finger or wheel step
};

}  // namespace pemlark
