#pragma once
// The colour panel's strip of gradient stops: a track showing the gradient with a round handle
// per stop. A tap on the track adds a stop there, dragging an inner handle moves its stop,
// tapping a handle selects its stop and tapping the selected inner stop offers to delete it; the
// first and last stops are never moved or deleted. It keeps no model: it asks its client through
// closures and reports every change back, each with its phase; the history handed in makes one
// drag of a stop one undo step. Main thread only.
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/foundation/Gradient.hpp"
#include "engine/foundation/Pool.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

class EditHistory;
class TapGestureRecognizer;

namespace ui {
class GradientLayer;
class ViewController;
}  // namespace ui

class GradientEditSlider final : public ui::View, public GizmoHandleDelegate {
public:
    static constexpr double TRACK_HEIGHT = 12, HANDLE_SIDE = 20, INSET = 10;

    static std::shared_ptr<GradientEditSlider> make(const std::shared_ptr<EditHistory>& history, graphics::Rect frame);
    explicit GradientEditSlider(graphics::Rect frame);
    ~GradientEditSlider() override;

    std::function<Gradient()> getValue;
    std::function<void(const ContinuousValue<Gradient>&)> onValueChanged;
    std::function<int64_t()> getSelectedColorIndex;
    std::function<void(int64_t)> onSelectedColorIndexChanged;
    std::weak_ptr<ui::ViewController> viewController;

    // Re-reads the gradient and the selection and brings handles and track up to date.
    void layoutHandles();
    void removeColor(int64_t index);
    void trackTapped(double x);
    // The location a point of the slider stands for: (x − 10) / (w − 20) within [0, 1].
    [[nodiscard]] float location(double x) const;

    [[nodiscard]] const Gradient& gradient() const { return mGradient; }
    [[nodiscard]] const std::vector<std::shared_ptr<GizmoHandle>>& colorStopHandles() const { return mHandles; }
    [[nodiscard]] const std::shared_ptr<ui::GradientLayer>& trackLayer() const { return mTrack; }
    [[nodiscard]] const std::shared_ptr<ui::Layer>& checkerboardLayer() const { return mCheckerboard; }

    void layoutSubviews() override;

    // GizmoHandleDelegate
    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) override;
    void gizmoHandleDragged(GizmoHandle& handle) override;
    void gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer& recognizer) override;

private:
    [[nodiscard]] Gradient currentGradient() const { return getValue ? getValue() : mGradient; }
    void syncHandleCount();
    void updateTrack();

    std::weak_ptr<EditHistory> mHistory;
    Gradient mGradient;
    std::shared_ptr<ui::Layer> mCheckerboard;
    std::shared_ptr<ui::GradientLayer> mTrack;
    std::shared_ptr<TapGestureRecognizer> mTrackTap;
    std::vector<std::shared_ptr<GizmoHandle>> mHandles;
    std::unique_ptr<Pool<std::shared_ptr<GizmoHandle>>> mPool;
};

}  // namespace pemlark
