#pragma once
// The page of the custom brush pressure curve, pushed from the tools tab: the curve in a square,
// a drag that adds or moves a control point, a tap that offers to delete one and a reset. What
// is read and stored comes through getCurve and setCurve; every edit goes out through setCurve
// with the phase of its gesture. The editing rules are plain functions of the points (below).
// Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/CubicSplineControlCurve.hpp"
#include "engine/foundation/Simd.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

class ActionsPopover;
class Button;
class CurveView;
class LongPressGestureRecognizer;
class SettingsViewController;
class TapGestureRecognizer;
namespace ui {
class Label;
class LayoutConstraint;
}

namespace pressurecurve {

// Points: the plot square's inset in the curve view, the reach of a touch on a control point, the
// move after which a touch is no tap, and the most points a curve takes.
inline constexpr double INSET = 6;
inline constexpr double HIT_RADIUS = 22;
inline constexpr double TAP_SLOP = 10;
inline constexpr size_t MAX_POINTS = 10;
inline constexpr size_t MIN_POINTS_TO_DELETE = 3;

// The curve point under a view position of a square of the side: each coordinate clamped to
// 0 … 1, not a number giving 0; none for a side that is not positive.
[[nodiscard]] std::optional<Float2> curvePoint(graphics::Point viewPoint, double side);
// Where a curve point is drawn.
[[nodiscard]] graphics::Point viewPoint(Float2 point, double side);
// The point drawn nearest to the view position within HIT_RADIUS; the lowest index on a tie.
[[nodiscard]] std::optional<size_t> hitTest(const std::vector<Float2>& points, graphics::Point viewPosition, double side);
// Stable, by x.
void sortByX(std::vector<Float2>& points);
// The index of the first point equal to p.
[[nodiscard]] std::optional<size_t> indexOf(const std::vector<Float2>& points, Float2 p);

}  // namespace pressurecurve

class BrushPressureCurveSubInspector final : public ui::ViewController {
public:
    using CurveAndData = std::pair<CubicSplineControlCurve, CubicSplitControlCurveEvaluationData>;

    BrushPressureCurveSubInspector();
    ~BrushPressureCurveSubInspector() override;

    std::function<std::optional<CurveAndData>()> getCurve;
    std::function<void(const CubicSplineControlCurve&, ContinuousInputState)> setCurve;
    std::weak_ptr<SettingsViewController> settings;

    [[nodiscard]] std::shared_ptr<CurveView> curveView() const { return mCurveView.lock(); }
    [[nodiscard]] std::shared_ptr<LongPressGestureRecognizer> dragRec() const { return mDragRec.lock(); }
    [[nodiscard]] std::shared_ptr<TapGestureRecognizer> tapRec() const { return mTapRec.lock(); }
    [[nodiscard]] std::shared_ptr<Button> resetButton() const { return mResetButton.lock(); }
    [[nodiscard]] const std::optional<size_t>& pointIndexBeingDragged() const { return mPointIndexBeingDragged; }
    [[nodiscard]] bool addedNewControlPointWithDrag() const { return mAddedNewControlPointWithDrag; }
    // The delete menu of the last tap while it shows.
    [[nodiscard]] std::shared_ptr<ActionsPopover> deleteMenu() const { return mDeleteMenu.lock(); }

    // The stored curve into the curve view.
    void showCurrentCurve();
    // The identity curve, stored as ended.
    void reset();
    // One step of the drag at a position of the curve view, in the gesture's phase.
    void handleDrag(graphics::Point position, ContinuousInputState state, bool began);
    // A tap at a position of the curve view: the delete popover of the point hit, once a curve
    // has three points.
    void handleTap(graphics::Point position);
    // The popover's action: the point at the index removed while the index is still in the list.
    void deletePoint(size_t index);

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    [[nodiscard]] std::optional<std::vector<Float2>> currentPoints() const;
    [[nodiscard]] double side() const;
    void store(std::vector<Float2> points, ContinuousInputState state);

    std::weak_ptr<CurveView> mCurveView;
    std::weak_ptr<LongPressGestureRecognizer> mDragRec;
    std::weak_ptr<TapGestureRecognizer> mTapRec;
    std::weak_ptr<Button> mResetButton;
    std::weak_ptr<ActionsPopover> mDeleteMenu;
    std::weak_ptr<ui::LayoutConstraint> mCurveHeight;
    std::optional<size_t> mPointIndexBeingDragged;
    std::optional<Float2> mControlPointAtDragStart;
    bool mAddedNewControlPointWithDrag = false;
};

}  // namespace pemlark
