// Vector layer records of versions 1 and 2: keyframed opacity and transform, and strokes kept as
// closed outlines with one colour each.
#include "engine/model/layers/vector/VectorLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/legacy/LegacyLayerDecoding.hpp"
#include "engine/model/legacy/LegacyValues.hpp"

namespace pemlark {
namespace {

// A closed outline of n curves as n points: point i sits at curve i's start, leaves by its first
// handle and arrives by the second handle of the curve before (the last curve, for point 0).
Path::Subpath legacyOutlineSubpath(const ClosedBezierPath& outline) {
    const std::vector<CubicBezier>& curves = outline.curves;
    const size_t n = curves.size();
    Path::Subpath subpath;
    subpath.closed = true;
    subpath.controlPoints.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const CubicBezier& previous = curves[(i + n - 1) % n];
        subpath.controlPoints.push_back({curves[i].p0, previous.p2 - previous.p3, curves[i].p1 - curves[i].p0});
    }
    return subpath;
}

// The stroke's outlines filled with its colour, without an outline stroke; outlines without
// curves add nothing.
VectorLayerShape legacyStrokeShape(const LegacyVectorStroke& stroke) {
    VectorLayerShape shape;
    for (const ClosedBezierPath& outline : stroke.subpaths)
        if (!outline.curves.empty()) shape.path.subpaths.push_back(legacyOutlineSubpath(outline));
    shape.fill = Fill::color(stroke.color);
    shape.strokeColor = Fill::color(RGBAColor::clear);
    shape.strokeWidth = 0;
    shape.joinStyle = LineJoinStyle::miter;
    shape.capStyle = LineCapStyle::butt;
    shape.strokeAlignment = StrokeAlignment::center;
    return shape;
}

}  // namespace

Status VectorLayer::decodeLegacy(const json::Value& o) {
    PEMLARK_TRY(applyLegacyProperty(o, "op", opacity, "op", keyframes));
    PEMLARK_TRY(readLegacyBlendMode(o, blendMode));
    PEMLARK_TRY(applyLegacyTransform(o, transform, keyframes));
    std::vector<LegacyVectorStroke> strokes;
    PEMLARK_TRY(stored::readRequired(o, "st", strokes));
    shapes.reserve(shapes.size() + strokes.size());
    for (const LegacyVectorStroke& stroke : strokes) shapes.push_back(legacyStrokeShape(stroke));
    return {};
}

}  // namespace pemlark
