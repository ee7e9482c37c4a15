/*
 * Draws a parsed SVG document into a bitmap context, shape by shape in list order. The entry
 * points that take text parse a private copy of it, while drawDocument works on a document already
 * parsed. It gathers the clip paths by name first, then sets up clip and opacity layer for each
 * drawable shape before its fill and stroke. Gradients carry a transform from document space to a
 * unit space; its inverse places them, and reflect or repeat is unrolled into extra stops over the
 * periods the shape covers.
 */
#include "engine/support/SvgDraw.hpp"

#include "engine/support/SvgParser.h"
#include "platform/graphics/Path.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::svg {
namespace {

// More periods of a reflected or repeated gradient than this are drawn padded.
constexpr int MAX_PERIODS = 256;

struct DrawnDocumentDeleter {
    void operator()(NSVGdocument* d) const { nsvgDelete(d); }
};
using DrawnDocument = std::unique_ptr<NSVGdocument, DrawnDocumentDeleter>;

DrawnDocument parseCopy(std::span<const std::byte> text) {
    // The span need not end in a terminator; the string adds one and gives the parser memory of
    // its own, so the caller's bytes stay as they are.
    std::string copy(reinterpret_cast<const char*>(text.data()), text.size());
    return DrawnDocument(nsvgParse(copy.data(), "px", 96.0f));
}

graphics::Color color(uint32_t c) {
    // The low byte is the first channel and the top byte the last: 0x80FF0000 gives (0, 0, 1,
    // 128/255).
    return {double(c & 0xff) / 255.0, double((c >> 8) & 0xff) / 255.0, double((c >> 16) & 0xff) / 255.0,
            double((c >> 24) & 0xff) / 255.0};
}

graphics::AffineTransform transform(const float* m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

std::optional<graphics::AffineTransform> inverse(const graphics::AffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    // The negated comparison refuses a NaN determinant too; a transform this close to flat is
    // treated as having no inverse.
    if (!(std::abs(det) > 1e-12) || !std::isfinite(det)) return std::nullopt;
    // The translation is undone after the linear part: a scale of 2 with tx 6 has determinant 4
    // and inverts to a scale of 0.5 with tx -12/4 = -3.
    return graphics::AffineTransform{t.d / det,  -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
                                     (t.b * t.tx - t.a * t.ty) / det};
}

void addPaths(graphics::Path& out, const NSVGpath* path) {
    for (; path; path = path->next) {
        if (path->npts < 1) continue;
        const float* p = path->pts;
        out.moveTo({p[0], p[1]});
        // A path is a start point and then three points per curve: 7 points give curves at i = 1
        // and i = 4. An incomplete group at the end is left out.
        for (int32_t i = 1; i + 2 < path->npts; i += 3) {
            const float* s = p + i * 2;
            // The points lie in the order control, control, end, but addCurveTo takes the end
            // first.
            out.addCurveTo({s[4], s[5]}, {s[0], s[1]}, {s[2], s[3]});
        }
        if (path->closed) out.closeSubpath();
    }
}

graphics::FillRule fillRule(const NSVGshape& shape) {
    return shape.fillRule == NSVG_FILLRULE_EVENODD ? graphics::FillRule::evenOdd : graphics::FillRule::winding;
}

// The corners of the shape's bounds (document space), widened by margin.
std::array<graphics::Point, 4> corners(const NSVGshape& shape, double margin) {
    const double x0 = shape.bounds[0] - margin, y0 = shape.bounds[1] - margin;
    const double x1 = shape.bounds[2] + margin, y1 = shape.bounds[3] + margin;
    return {graphics::Point{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The gradient's stops over the periods [first, last) of the parameter (one period is 0 to 1):
// repeated, or reflected on every other period.
std::vector<graphics::GradientStop> periodicStops(const NSVGgradientPaint& g, int first, int last) {
    std::vector<graphics::GradientStop> out;
    const double span = double(last - first);
    for (int k = first; k < last; ++k) {
        // The lowest bit is also set for odd negative periods, so period -1 is reversed like
        // period 1.
        const bool reversed = g.spread == NSVG_SPREAD_REFLECT && (k & 1) != 0;
        for (int32_t i = 0; i < g.stopCount; ++i) {
            const NSVGcolorStop& stop = g.stops[reversed ? g.stopCount - 1 - i : i];
            const double offset = std::clamp(double(stop.offset), 0.0, 1.0);
            // Reversed periods walk the stops backwards and mirror the offsets, so offsets still
            // ascend. Reflecting stops A at 0 and B at 1 over [-1, 1) gives B at 0, A at 0.5, A at
            // 0.5 and B at 1.
            out.push_back({(k - first + (reversed ? 1 - offset : offset)) / span, color(stop.color)});
        }
    }
    return out;
}

std::vector<graphics::GradientStop> stops(const NSVGgradientPaint& g) {
    std::vector<graphics::GradientStop> out;
    for (int32_t i = 0; i < g.stopCount; ++i) out.push_back({std::clamp(double(g.stops[i].offset), 0.0, 1.0), color(g.stops[i].color)});
    return out;
}

// The periods [first, last) the parameter runs through over [lo, hi], for a spread that is not
// pad; none when pad, or when the range needs no more than the one period or too many.
std::optional<std::pair<int, int>> periods(const NSVGgradientPaint& g, double lo, double hi) {
    if (g.spread == NSVG_SPREAD_PAD || !std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
    // A range of -0.3 to 1.2 widens to the whole periods [-1, 2), three in all.
    const double first = std::floor(lo), last = std::ceil(hi);
    if (first >= 0 && last <= 1) return std::nullopt;
    // With none returned, callers keep the plain stops over a single period.
    if (last - first > MAX_PERIODS) return std::nullopt;
    // The maximum keeps at least one period when lo and hi are the same whole number: 2 and 2 give
    // [2, 3).
    return std::pair{int(first), std::max(int(first) + 1, int(last))};
}

// The gradient of the paint in document space, for a shape of the bounds; none when it cannot be
// drawn. A radial gradient under a transform that is not a similarity is approximated by a circle.
std::optional<graphics::Gradient> documentGradient(const NSVGpaint& paint, const NSVGshape& shape, double margin) {
    // The paint must hold a gradient; drawShape ensures it by testing paints() and handling solid
    // colours first.
    const NSVGgradientPaint& g = *paint.gradient;
    if (g.stopCount <= 0) return std::nullopt;
    const graphics::AffineTransform toUnit = transform(g.xform);
    const auto fromUnit = inverse(toUnit);
    if (!fromUnit) return std::nullopt;
    graphics::Gradient out;
    out.stops = stops(g);
    const auto box = corners(shape, margin);
    if (paint.type == NSVG_PAINT_LINEAR_GRADIENT) {
        // The parameter is the unit space's y: t = b·x + d·y + ty.
        const double gx = toUnit.b, gy = toUnit.d, length = gx * gx + gy * gy;
        // A parameter that does not change across the document has no direction to draw along.
        if (!(length > 1e-18)) return std::nullopt;
        // Gives the point with parameter t on the line through the document's origin along the
        // gradient. Colour is constant across that direction, so any parallel line serves. With gx
        // 0.01, gy 0 and ty -0.5, t = 0 falls at x = 50 and t = 1 at x = 150.
        const auto at = [&](double t) { return graphics::Point{gx * (t - toUnit.ty) / length, gy * (t - toUnit.ty) / length}; };
        // The parameter is linear in x and y, so its extremes over the box lie at corners.
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& p : box) {
            const double t = gx * p.x + gy * p.y + toUnit.ty;
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
        double first = 0, last = 1;
        if (const auto range = periods(g, lo, hi)) {
            out.stops = periodicStops(g, range->first, range->second);
            // The ends must move out with the unrolled stops, or the periods would be squeezed
            // into the length of one.
            first = range->first;
            last = range->second;
        }
        out.kind = graphics::Gradient::Kind::linear;
        out.start = at(first);
        out.end = at(last);
        return out;
    }
    double reach = 0;
    // Distance from the centre is largest at a corner, so the corners bound the parameter; its
    // least value is taken as 0.
    for (const auto& p : box) reach = std::max(reach, std::hypot(toUnit.apply(p).x, toUnit.apply(p).y));
    double last = 1;
    if (const auto range = periods(g, 0, reach)) {
        out.stops = periodicStops(g, 0, range->second);
        last = range->second;
    }
    // The square root of the determinant is the radius of the circle with the ellipse's area:
    // scales of 4 and 9 give 6.
    const double radius = std::sqrt(std::abs(fromUnit->a * fromUnit->d - fromUnit->b * fromUnit->c));
    out.kind = graphics::Gradient::Kind::radial;
    out.start = out.end = fromUnit->apply({0, 0});
    out.startRadius = 0;
    out.endRadius = radius * last;
    return out;
}

// Fills the current path with the gradient: a radial one in its own unit space, so that an
// elliptical gradient stays elliptical.
void fillWithGradient(graphics::BitmapContext& ctx, const NSVGpaint& paint, const NSVGshape& shape,
                      graphics::FillRule rule) {
    const NSVGgradientPaint& g = *paint.gradient;
    if (paint.type == NSVG_PAINT_RADIAL_GRADIENT) {
        const graphics::AffineTransform toUnit = transform(g.xform);
        const auto fromUnit = inverse(toUnit);
        if (!fromUnit || g.stopCount <= 0) {
            // A gradient that cannot be drawn fills nothing, but the current path is still dropped
            // as on the other ways out.
            ctx.beginPath();
            return;
        }
        double reach = 0;
        for (const auto& p : corners(shape, 0)) reach = std::max(reach, std::hypot(toUnit.apply(p).x, toUnit.apply(p).y));
        graphics::Gradient unit;
        unit.kind = graphics::Gradient::Kind::radial;
        unit.stops = stops(g);
        unit.endRadius = 1;
        if (const auto range = periods(g, 0, reach)) {
            unit.stops = periodicStops(g, 0, range->second);
            // The radius grows with the periods, so each one stays one unit wide.
            unit.endRadius = range->second;
        }
        ctx.saveGState();
        // The clip is set while the context is still in document space, where the path was given;
        // only then does the matrix switch to unit space, in which the ellipse is a circle.
        ctx.clip(rule);
        ctx.concatCTM(*fromUnit);
        ctx.drawGradient(unit);
        ctx.restoreGState();
        ctx.beginPath();
        return;
    }
    const auto gradient = documentGradient(paint, shape, 0);
    ctx.saveGState();
    ctx.clip(rule);
    if (gradient) ctx.drawGradient(*gradient);
    ctx.restoreGState();
    ctx.beginPath();
}

bool paints(const NSVGpaint& paint) {
    // A fully transparent colour is skipped here. A paint type other than a colour or one of the
    // two gradients draws nothing.
    if (paint.type == NSVG_PAINT_COLOR) return (paint.color >> 24) != 0;
    return paint.type == NSVG_PAINT_LINEAR_GRADIENT || paint.type == NSVG_PAINT_RADIAL_GRADIENT;
}

void drawShape(graphics::BitmapContext& ctx, const NSVGshape& shape, const graphics::Path& path) {
    if (paints(shape.fill)) {
        ctx.beginPath();
        ctx.addPath(path);
        if (shape.fill.type == NSVG_PAINT_COLOR) {
            ctx.setFillColor(color(shape.fill.color));
            ctx.fillPath(fillRule(shape));
        } else {
            fillWithGradient(ctx, shape.fill, shape, fillRule(shape));
        }
    }
    // The stroke comes after the fill so that it covers the fill's edge.
    if (paints(shape.stroke) && shape.strokeWidth > 0) {
        ctx.setLineWidth(shape.strokeWidth);
        ctx.setLineCap(shape.strokeLineCap == NSVG_CAP_ROUND    ? graphics::LineCap::round
                       : shape.strokeLineCap == NSVG_CAP_SQUARE ? graphics::LineCap::square
                                                                : graphics::LineCap::butt);
        ctx.setLineJoin(shape.strokeLineJoin == NSVG_JOIN_ROUND   ? graphics::LineJoin::round
                        : shape.strokeLineJoin == NSVG_JOIN_BEVEL ? graphics::LineJoin::bevel
                                                                  : graphics::LineJoin::miter);
        ctx.setMiterLimit(shape.miterLimit);
        std::vector<double> dashes;
        // At most eight dash lengths are used, whatever the count says.
        for (int i = 0; i < shape.strokeDashCount && i < 8; ++i) dashes.push_back(shape.strokeDashArray[i]);
        ctx.setLineDash(shape.strokeDashOffset, dashes);
        ctx.beginPath();
        ctx.addPath(path);
        if (shape.stroke.type == NSVG_PAINT_COLOR) {
            ctx.setStrokeColor(color(shape.stroke.color));
            ctx.strokePath();
        } else if (const auto gradient = documentGradient(shape.stroke, shape, shape.strokeWidth)) {
            // The stroke width passed as margin widens the box used to find the periods, because a
            // stroke reaches outside its path. A radial gradient is drawn here as the
            // approximating circle, unlike in a fill.
            ctx.strokePath(*gradient);
        } else {
            ctx.beginPath();
        }
    }
}

}  // namespace

std::optional<graphics::Size> documentSize(std::span<const std::byte> text) {
    const DrawnDocument doc = parseCopy(text);
    // The negated comparisons turn away NaN sizes along with zero and negative ones.
    if (!doc || !(doc->width > 0) || !(doc->height > 0)) return std::nullopt;
    return graphics::Size{doc->width, doc->height};
}

void drawDocument(const NSVGdocument& document, graphics::BitmapContext& ctx) {
    // The clip paths kept in the document, by their names.
    std::map<std::string, graphics::Path> clips;
    // A separate first pass lets a shape use a clip path that comes later in the list. Shapes
    // under the same name add to one path.
    for (const NSVGshape* shape = document.shapes; shape; shape = shape->next)
        if (shape->flags & NSVG_FLAGS_CLIP_DEFINITION) addPaths(clips[shape->clipPathDefinitionId], shape->paths);
    for (const NSVGshape* shape = document.shapes; shape; shape = shape->next) {
        // Clip definitions share the list with drawn shapes but serve only as regions.
        if (!(shape->flags & NSVG_FLAGS_VISIBLE) || (shape->flags & NSVG_FLAGS_CLIP_DEFINITION)) continue;
        if (!(shape->opacity > 0)) continue;
        graphics::Path path;
        addPaths(path, shape->paths);
        if (path.isEmpty()) continue;
        // Saved per shape, so that its clip and stroke settings do not reach the next one.
        ctx.saveGState();
        if (shape->flags & NSVG_FLAGS_CLIP_REFERENCE) {
            // A clip path the document does not keep (one inside its definitions) clips nothing.
            if (const auto clip = clips.find(shape->clipPathHref); clip != clips.end()) {
                ctx.beginPath();
                ctx.addPath(clip->second);
                ctx.clip(graphics::FillRule::winding);
            }
        }
        // The layer applies opacity once to fill and stroke together; applied to each, the fill
        // would show through the stroke where they overlap.
        const bool layer = shape->opacity < 1;
        if (layer) ctx.beginTransparencyLayer();
        drawShape(ctx, *shape, path);
        if (layer) ctx.endTransparencyLayer(shape->opacity);
        ctx.restoreGState();
    }
}

Result<image::Image> rasterize(std::span<const std::byte> text, int64_t width, int64_t height) {
    const DrawnDocument doc = parseCopy(text);
    if (!doc) return Error{ErrorCode::outOfMemory, "svg: no memory to read the document"};
    if (!(doc->width > 0) || !(doc->height > 0)) return Error::invalid("svg: the document has no size");
    auto made = graphics::BitmapContext::make(width, height);
    if (!made.ok()) return made.error();
    graphics::BitmapContext& ctx = **made;
    // The axes scale separately, so proportions may change: a 100 by 50 document in 200 by 200
    // pixels is scaled by 2 and 4. The size check above keeps the divisors from being zero.
    ctx.concatCTM({double(width) / doc->width, 0, 0, double(height) / doc->height, 0, 0});
    drawDocument(*doc, ctx);
    return ctx.makeImage();
}

}  // namespace pemlark::svg
