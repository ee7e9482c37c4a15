#pragma once
// A response curve in a unit square: the easing of a keyframe segment, or the spline of the
// stylus pressure curve. Draws a grid, the curve sampled once per point of the square's width,
// keyframe icons at the ends (or at the spline's control points) and, for a custom easing, its
// two handles. No touch handling. Main thread only.
#include "engine/core/CubicSplineControlCurve.hpp"
#include "engine/core/EasingCurve.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "platform/ui/core/View.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace pemlark {

struct CurveDataSource {
    struct Easing {
        EasingCurve curve;
    };
    struct Spline {
        CubicSplineControlCurve curve;
        CubicSplitControlCurveEvaluationData data;
    };
    std::variant<Easing, Spline> value = Easing{EasingCurve::linear()};

    static CurveDataSource easing(EasingCurve curve) { return {Easing{curve}}; }
    // The spline with its evaluation data solved.
    static CurveDataSource spline(CubicSplineControlCurve curve);
};

class CurveView final : public ui::View, public ThemeRefreshing {
public:
    static constexpr double KEYFRAME_ICON_SIZE = 20;

    explicit CurveView(graphics::Rect frame = {});

    // Points: the square's distance from the left and right edges, and from the top.
    [[nodiscard]] double leftInset() const { return mLeftInset; }
    void setLeftInset(double inset);
    [[nodiscard]] double topInset() const { return mTopInset; }
    void setTopInset(double inset);
    [[nodiscard]] const CurveDataSource& curve() const { return mCurve; }
    void setCurve(CurveDataSource curve);

    // The square the curve is drawn in: origin (leftInset, topInset), side width − 2 × leftInset;
    // none when that side is not positive and finite (nothing is drawn then).
    [[nodiscard]] std::optional<graphics::Rect> square() const;
    // The polyline: one point per point of the square's width, from x = 0 to the side.
    [[nodiscard]] std::vector<graphics::Point> curvePoints() const;

    void draw(graphics::BitmapContext& context) override;
    void refreshTheme() override;

private:
    double mLeftInset = 0;
    double mTopInset = 0;
    CurveDataSource mCurve;
};

}  // namespace pemlark
