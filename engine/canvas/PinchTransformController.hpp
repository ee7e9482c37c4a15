#pragma once
// Turns a two-finger pinch on a view into move, scale and rotate steps for a delegate, and so the
// steps of a mouse wheel or touchpad: scrolling pans, a zooming scroll (Ctrl and the wheel, a
// touchpad's pinch) scales about the pointer. A scroll's steps are all `changed`: it is no pinch,
// so it neither snaps the rotation nor fits the canvas when it ends, and its beginning, which
// moves nothing, sends no step. When a touch pinch begins the delegate first prepares, then the
// recognisers in recsToCancel (the one-finger drawing and dragging recognisers) are cancelled, so
// a pinch never leaves a stroke or a drag behind; those recognisers may recognise simultaneously
// with the pinch. The canvas and the drawing-guide gizmo own one each. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/graphics/Geometry.hpp"

#include <memory>
#include <vector>

namespace pemlark {

namespace ui {
class GestureRecognizer;
class GestureRecognizerDelegate;
class PanRecognizer;
class View;
}  // namespace ui

class PinchGestureRecognizer;
class UniversalGestureRecognizerDelegate;

class PinchTransformControllerDelegate {
public:
    virtual ~PinchTransformControllerDelegate() = default;
    // A pinch begins; called before the recognisers of recsToCancel are cancelled.
    virtual void pinchTransformOnBeforeRecognizerCancel() = 0;
    // One step: the pivot (view pixels), the translation, scale factor and rotation (radians)
    // since the previous step, and the phase.
    virtual void rescale(Float2 around, Float2 with, float scale, float rotation,
                         ContinuousInputState continuousState) = 0;
};

class PinchTransformController : public std::enable_shared_from_this<PinchTransformController> {
    struct Passkey {};

public:
    // Both held weakly; the pinch recogniser is added to the view.
    static std::shared_ptr<PinchTransformController> make(const std::shared_ptr<ui::View>& view,
                                                          std::weak_ptr<PinchTransformControllerDelegate> delegate);
    PinchTransformController(Passkey, const std::shared_ptr<ui::View>& view,
                             std::weak_ptr<PinchTransformControllerDelegate> delegate);
    // Removes the recogniser from its view.
    ~PinchTransformController();
    PinchTransformController(const PinchTransformController&) = delete;
    PinchTransformController& operator=(const PinchTransformController&) = delete;

    float lastScale = 1;        // platform scale at the previous step
    Float2 lastTouch;           // centroid at the previous step, view points
    float lastRotation = 0;     // angle between the fingers at the previous step, radians
    std::vector<std::weak_ptr<ui::GestureRecognizer>> recsToCancel;

    [[nodiscard]] bool enabled() const;
    void setEnabled(bool enabled);
    [[nodiscard]] const std::shared_ptr<PinchGestureRecognizer>& rec() const { return mRec; }
    // Takes the wheel's and touchpad's scroll steps only, never a touch.
    [[nodiscard]] const std::shared_ptr<ui::PanRecognizer>& wheelPanRec() const { return mWheelPan; }
    [[nodiscard]] std::shared_ptr<UniversalGestureRecognizerDelegate> recDelegate() const {
        return mRecDelegate.lock();
    }
    [[nodiscard]] std::shared_ptr<PinchTransformControllerDelegate> delegate() const { return mDelegate.lock(); }

    // One action of the pinch recogniser.
    void handlePinchGesture(PinchGestureRecognizer& rec);

private:
    void setUp();
    void handleWheelPan();
    void handleZoomingScroll(PinchGestureRecognizer& rec);

    std::weak_ptr<PinchTransformControllerDelegate> mDelegate;
    std::weak_ptr<ui::View> mView;
    std::shared_ptr<PinchGestureRecognizer> mRec;
    std::weak_ptr<UniversalGestureRecognizerDelegate> mRecDelegate;
    std::shared_ptr<ui::PanRecognizer> mWheelPan;
    std::shared_ptr<ui::GestureRecognizerDelegate> mWheelPanDelegate;
    graphics::Point mLastWheelTranslation;  // view points
    bool mInZoomingScroll = false;
};

}  // namespace pemlark
