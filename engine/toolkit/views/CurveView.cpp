/*
 * Draws a curve over a square grid, with keyframe icons and, for a custom easing, the lines to its
 * control points. square derives the drawing area from the view's width and the insets;
 * curvePoints samples the curve inside it, and draw puts grid, line, icons and handles on top of
 * one another. The setters only store a value and ask for a redraw, so all geometry and colours
 * are worked out afresh in draw. Without a usable square nothing is drawn.
 */
#include "engine/toolkit/views/CurveView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Traits.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

constexpr int CURVE_GRID_DIVISIONS = 4;
// The grid's alpha: border, middle line, quarter lines.
constexpr double CURVE_GRID_BORDER_ALPHA = 0.2;
constexpr double CURVE_GRID_MIDDLE_ALPHA = 0.08;
constexpr double CURVE_GRID_QUARTER_ALPHA = 0.04;
// The light theme's centre of a keyframe icon: a square of this side turned by 45°.
constexpr double CURVE_DIAMOND_SIDE = 5 * 1.4142135623730951;
// The side is about 7.07, so the turned square's corners would reach 5 points from its centre if
// they were sharp; this radius, about 1.77, is a quarter of the side.
constexpr double CURVE_DIAMOND_CORNER_RADIUS = 2.5 / 1.4142135623730951;
constexpr double CURVE_DIAMOND_GREY = 0.2;

graphics::Color curveWithAlpha(graphics::Color c, double alpha) {
    c.alpha = alpha;
    return c;
}

// The rounded square of side around the origin, turned by 45° and moved to p.
graphics::Path curveDiamond(graphics::Point p) {
    const double h = CURVE_DIAMOND_SIDE / 2, r = CURVE_DIAMOND_CORNER_RADIUS;
    const double cs = std::cos(M_PI / 4), sn = std::sin(M_PI / 4);
    const graphics::AffineTransform t{cs, sn, -sn, cs, p.x, p.y};
    graphics::Path path;
    // Starting in the middle of an edge lets all four corners be rounded alike; closeSubpath adds
    // the remaining half of that edge.
    path.moveTo({0, -h}, t);
    path.addArcToPoint({h, -h}, {h, h}, r, t);
    path.addArcToPoint({h, h}, {-h, h}, r, t);
    path.addArcToPoint({-h, h}, {-h, -h}, r, t);
    path.addArcToPoint({-h, -h}, {h, -h}, r, t);
    path.closeSubpath();
    return path;
}

}  // namespace

// Prepares the evaluation data once, so sampling can reuse it for every point. The data belongs to
// these control points: a changed curve needs a new source. The size is read from s.curve because
// the parameter has already been moved from.
CurveDataSource CurveDataSource::spline(CubicSplineControlCurve curve) {
    Spline s{std::move(curve), {}};
    s.data.ks.assign(s.curve.controlPoints.size() + 2, 0.0f);
    s.curve.makeEvaluationData(s.data);
    return {std::move(s)};
}

CurveView::CurveView(graphics::Rect frame) : ui::View(frame) {}

void CurveView::setLeftInset(double inset) {
    if (inset == mLeftInset) return;
    mLeftInset = inset;
    setNeedsDisplay();
}

void CurveView::setTopInset(double inset) {
    if (inset == mTopInset) return;
    mTopInset = inset;
    setNeedsDisplay();
}

void CurveView::setCurve(CurveDataSource curve) {
    mCurve = std::move(curve);
    setNeedsDisplay();
}

// A redraw is enough, as draw reads the current theme each time it runs.
void CurveView::refreshTheme() { setNeedsDisplay(); }

// Only the width counts, not the height: a view 200 wide with a left inset of 20 gives a side of
// 160, the inset being kept on the right too. The negated comparison also turns away a NaN side.
std::optional<graphics::Rect> CurveView::square() const {
    const double s = bounds().size.width - 2 * mLeftInset;
    if (!(s > 0) || !std::isfinite(s) || !std::isfinite(mTopInset)) return std::nullopt;
    return graphics::Rect{{mLeftInset, mTopInset}, {s, s}};
}

std::vector<graphics::Point> CurveView::curvePoints() const {
    std::vector<graphics::Point> points;
    const auto sq = square();
    if (!sq) return points;
    const double s = sq->size.width;
    points.reserve(size_t(s) + 1);
    // One sample for each point of width, both ends included: a side of 160 gives 161 samples,
    // with t from 0 to 1.
    for (double d = 0; d <= s; d += 1) {
        const double t = d / s;
        double y = 0;
        if (const auto* e = std::get_if<CurveDataSource::Easing>(&mCurve.value)) {
            y = e->curve.ease(t);
        } else {
            const auto& sp = std::get<CurveDataSource::Spline>(mCurve.value);
            const float v = sp.curve.evaluate(sp.data, float(t));
            // Spline values are kept within the square, with NaN drawn as 0, since clamp would
            // pass NaN through. Easing values are not clamped: 1.1 on a side of 160 lies 16 points
            // above the top edge.
            y = std::isnan(v) ? 0 : std::clamp(double(v), 0.0, 1.0);
        }
        // An easing that gives no number at t leaves a gap rather than a point Cairo cannot take.
        if (!std::isfinite(y)) continue;
        // View y grows downwards, so the value is flipped: 1 is the top edge, and 0.25 on a side
        // of 160 lies 120 points below it.
        points.push_back({sq->minX() + d, sq->minY() + s * (1 - y)});
    }
    return points;
}

void CurveView::draw(graphics::BitmapContext& context) {
    const auto sq = square();
    if (!sq) return;
    const double s = sq->size.width;
    // Colours are resolved for the current theme, not for the view's own traits.
    const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(currentTheme())};
    const auto& c = theme::colors();
    const graphics::Color foreground = c.foreground.resolved(traits);

    context.saveGState();
    context.setLineWidth(1);
    // Each pass strokes one vertical and one horizontal line at the same offset, as a path of its
    // own because the alpha differs. A side of 160 puts them at 0, 40, 80, 120 and 160.
    for (int i = 0; i <= CURVE_GRID_DIVISIONS; ++i) {
        const double o = double(i) / CURVE_GRID_DIVISIONS;
        const double alpha = i == 0 || i == CURVE_GRID_DIVISIONS ? CURVE_GRID_BORDER_ALPHA
                             : i == CURVE_GRID_DIVISIONS / 2     ? CURVE_GRID_MIDDLE_ALPHA
                                                           : CURVE_GRID_QUARTER_ALPHA;
        graphics::Path grid;
        grid.moveTo({sq->minX() + o * s, sq->minY()});
        grid.addLineTo({sq->minX() + o * s, sq->maxY()});
        grid.moveTo({sq->minX(), sq->minY() + o * s});
        grid.addLineTo({sq->maxX(), sq->minY() + o * s});
        context.setStrokeColor(curveWithAlpha(foreground, alpha));
        context.beginPath();
        context.addPath(grid);
        context.strokePath();
    }

    const std::vector<graphics::Point> points = curvePoints();
    if (!points.empty()) {
        graphics::Path line;
        line.moveTo(points.front());
        // Samples are joined in order, so a straight segment spans any that curvePoints left out.
        for (size_t i = 1; i < points.size(); ++i) line.addLineTo(points[i]);
        context.setShouldAntialias(true);
        context.setStrokeColor(c.foreground_70.resolved(traits));
        context.beginPath();
        context.addPath(line);
        context.strokePath();
    }

    const auto icon = Icon::view_keyframe.image();
    const auto pixels = icon ? icon->atScale(std::max(1.0, contentScaleFactor()))
                                   ->displayedPixels(c.foregroundDark.resolved(traits))
                             : nullptr;
    // Without icon pixels the handles are skipped as well; the saved state has to be restored on
    // this way out too.
    if (!pixels) {
        context.restoreGState();
        return;
    }
    const bool light = traits.userInterfaceStyle == ui::UserInterfaceStyle::light;
    const auto drawKeyframeIcon = [&](graphics::Point p) {
        const double h = KEYFRAME_ICON_SIZE / 2;
        context.drawImage(*pixels, {{p.x - h, p.y - h}, {KEYFRAME_ICON_SIZE, KEYFRAME_ICON_SIZE}});
        if (!light) return;
        context.setFillColor({CURVE_DIAMOND_GREY, CURVE_DIAMOND_GREY, CURVE_DIAMOND_GREY, 1});
        context.beginPath();
        context.addPath(curveDiamond(p));
        context.fillPath(graphics::FillRule::winding);
    };
    // Maps curve coordinates to the view with the same flip as curvePoints: (0.25, 0.75) on a side
    // of 160 lands 40 points right of and 40 below the top left corner. Nothing is clamped, so a
    // control point beyond 0 to 1 falls outside the square.
    const auto map = [&](Float2 v) { return graphics::Point{sq->minX() + v.x * s, sq->minY() + (1 - v.y) * s}; };
    if (const auto* sp = std::get_if<CurveDataSource::Spline>(&mCurve.value)) {
        for (const Float2 p : sp->curve.controlPoints) drawKeyframeIcon(map(p));
    } else if (points.size() >= 2) {
        drawKeyframeIcon(points.front());
        drawKeyframeIcon(points.back());
        const EasingCurve& e = std::get<CurveDataSource::Easing>(mCurve.value).curve;
        // Only a custom easing shows handles: from the start to outControl and from the end to
        // inControl, stroked over the icons.
        if (e.kind == EasingCurve::Kind::custom) {
            graphics::Path handles;
            handles.moveTo(points.front());
            handles.addLineTo(map(e.outControl));
            handles.moveTo(points.back());
            handles.addLineTo(map(e.inControl));
            context.setStrokeColor(c.accent_2.resolved(traits));
            context.beginPath();
            context.addPath(handles);
            context.strokePath();
        }
    }
    context.restoreGState();
}

}  // namespace pemlark
