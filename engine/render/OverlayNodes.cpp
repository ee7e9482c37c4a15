/*
 * Turns each overlay node into the plain records its shader reads. The conversions depend on the
 * node alone and keep no state, so the same node gives the same bytes. Line nodes yield two pieces
 * that are used together: one record per segment, padded by a margin taken from the view, and one
 * uniform record for the whole draw. Guides and rulers share a single step that maps target pixels
 * back into their own rotated frame. The one piece of shared state is the slot for the line filter
 * texture, which has to be filled before lines are drawn.
 */
#include "engine/render/OverlayNodes.hpp"

#include "engine/foundation/Atomic.hpp"
#include "engine/render/CompositeOperation.hpp"

#include <cmath>

namespace pemlark {

using namespace gpu::shader;

namespace {

float4 overlayColor(const RGBAColor& c) { return {c.r(), c.g(), c.b(), c.a}; }

}  // namespace

// Every caller gets the same slot, which is created on first use holding a 0 × 0 handle as a
// placeholder.
Atomic<TextureHandle>& lineFiltersHandle() {
    static Atomic<TextureHandle> handle(TextureHandle(GUID(), {0, 0}, TexturePixelFormat::bgra8, false));
    return handle;
}

GridUniforms gridUniforms(const GridNode& node) { return {overlayColor(node.backgroundColor)}; }

CircleUniforms circleUniforms(const CircleNode& node) {
    return {overlayColor(node.color), shaderMatrix(node.mvp)};
}

float lineAntialiasingMargin(const AffineTransform& view) {
    // Both components are 2.5 / √2 ≈ 1.768, so the vector (k, k) has length 2.5.
    static const float k = 2.5f * (1 / 1.4142135f);
    const AffineTransform inverse = view.inverted();  // the view itself when singular
    // Only the linear part is used, so panning the view leaves the margin alone. A view that
    // scales by 2 has an inverse of 0.5, giving x = y ≈ 0.884 and a margin of 1.25.
    const float x = inverse.a * k + inverse.b * k, y = inverse.c * k + inverse.d * k;
    return std::sqrt(x * x + y * y);
}

std::vector<PerLineData> perLineData(const LineNode& node) {
    const float margin = lineAntialiasingMargin(node.view);
    std::vector<PerLineData> out;
    out.reserve(node.lines.size());
    for (const LineNode::Line& line : node.lines) {
        const float dx = line.end.x - line.start.x, dy = line.end.y - line.start.y;
        const float angle = std::atan2(dy, dx);
        const float length = std::sqrt(dx * dx + dy * dy);
        const float thickness = line.width + margin;
        const float c = std::cos(angle), s = std::sin(angle);
        PerLineData data;
        // The columns are the segment's direction times its length, its normal times the padded
        // thickness, and its midpoint. From (0, 0) to (3, 4) with width 1 and margin 1.25 they are
        // (3, 4), (-1.8, 1.35) and (1.5, 2). A segment of length 0 gets angle 0 and a zero first
        // column, so its quad has no area.
        data.transform.columns[0] = {length * c, length * s, 0};
        data.transform.columns[1] = {-thickness * s, thickness * c, 0};
        data.transform.columns[2] = {(line.start.x + line.end.x) * 0.5f, (line.start.y + line.end.y) * 0.5f, 1};
        // The width goes out without the margin, although the quad is thickened by it.
        data.width = line.width;
        out.push_back(data);
    }
    return out;
}

LineUniforms lineUniforms(const LineNode& node) {
    LineUniforms u;
    u.color = {node.color.r(), node.color.g(), node.color.b(), node.alpha};
    u.vp = shaderMatrix(node.projection * node.view);
    u.aaWeight = node.aaWeight;
    u.invertColorWeight = node.invertColorWeight;
    return u;
}

AffineTransform screenToGuide(const AffineTransform& worldToScreen, Float2 origin, float rotation) {
    const float c = std::cos(rotation), s = std::sin(rotation);
    const AffineTransform rotationInverse = AffineTransform(c, -s, s, c, 0, 0).inverted();
    AffineTransform screenToWorld = worldToScreen.inverted();
    // The origin is taken off after the inversion, when the translation is in world units. With a
    // scale of 2 and origin (10, 0), pixel (20, 0) becomes world (10, 0) and then (0, 0), before
    // the rotation is undone.
    screenToWorld.tx -= origin.x;
    screenToWorld.ty -= origin.y;
    return rotationInverse * screenToWorld;
}

DrawingGuideUniforms drawingGuideUniforms(const DrawingGuidesNode& node) {
    const DrawingGuideSettings& g = node.guideSettings;
    const AffineTransform& w = node.worldToScreen;
    const auto point = [&](Float2 p) {
        const Float2 q = w * p;
        return float2{q.x, q.y};
    };
    const auto rgb = [](const RGBColor& c) { return float3{c.r(), c.g(), c.b()}; };
    DrawingGuideUniforms u;
    u.screenToGuide = shaderMatrix(screenToGuide(w, g.origin, g.rotation));
    u.screenToGuide2 = shaderMatrix(screenToGuide(w, g.origin2, g.rotation));
    u.screenToGuide3 = shaderMatrix(screenToGuide(w, g.origin3, g.rotation));
    u.originInScreenSpace = point(g.origin);
    u.origin2InScreenSpace = point(g.origin2);
    u.origin3InScreenSpace = point(g.origin3);
    u.shapeSize = {g.shapeSize.x, g.shapeSize.y};
    u.size = float(g.size);
    u.opacity = g.opacity;
    u.color = rgb(g.color);
    u.color2 = rgb(g.color2);
    u.color3 = rgb(g.color3);
    // The mode's value counts from 0, so 0 means one point and 2 means three.
    u.numberOfPerspectivePoints = int8_t(int(g.perspectiveMode) + 1);
    switch (g.symmetryMode) {
        case SymmetryDrawingGuideMode::mirror: u.symmetryAxisCount = 1; break;
        case SymmetryDrawingGuideMode::quadrant: u.symmetryAxisCount = 2; break;
        case SymmetryDrawingGuideMode::octagon: u.symmetryAxisCount = 4; break;
    }
    return u;
}

DrawingGuideRulerUniforms rulerUniforms(const RulerNode& node) {
    DrawingGuideRulerUniforms u;
    u.screenToGuide = shaderMatrix(screenToGuide(node.worldToScreen, node.origin, node.rotation));
    u.rulerType = uint8_t(node.rulerType);
    u.shapeSize = {node.shapeSize.x, node.shapeSize.y};
    u.lineRulerWidth = node.rulerLineWidth;
    u.color = overlayColor(node.color);
    return u;
}

// Narrowing the time to float is why the node bounds it: near 50,000 neighbouring floats are 1/256
// s apart, and the step grows with the magnitude.
MarchingLinesUniforms marchingLinesUniforms(const MarchingLinesNode& node) { return {float(node.time), node.alpha}; }

BrushCursorOutlineUniforms brushCursorOutlineUniforms(const BrushCursorOutlineNode& node) {
    return {shaderMatrix(node.mvp), node.opacity};
}

}  // namespace pemlark
