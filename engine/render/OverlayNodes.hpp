#pragma once
// The editor's overlays, drawn straight into the current target: the canvas background (grid),
// filled circles, anti-aliased lines, the drawing guides, the ruler, the marching lines of a
// selection and the brush cursor outline. The uniform records and per-element data each draw
// sends are made from its node by the functions below.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/DrawingGuideSettings.hpp"
#include "engine/render/RenderNode.hpp"
#include "platform/gpu/OverlayShaderTypes.hpp"

#include <vector>

namespace pemlark {

template <class T>
class Atomic;

using gpu::shader::PerCircleData;
using gpu::shader::PerLineData;

struct GridNode final : RenderNodeOf<GridNode, RenderNodeType::grid> {
    RGBAColor backgroundColor;
    explicit GridNode(RGBAColor c) : backgroundColor(c) {}
};

struct CircleNode final : RenderNodeOf<CircleNode, RenderNodeType::circle> {
    AffineTransform mvp;  // circle centres into the target's clip space
    std::vector<PerCircleData> circles;
    RGBAColor color;
    CircleNode(AffineTransform m, std::vector<PerCircleData> c, RGBAColor col)
        : mvp(m), circles(std::move(c)), color(col) {}
};

struct LineNode final : RenderNodeOf<LineNode, RenderNodeType::line> {
    struct Line {
        Float2 start{}, end{};
        float width = 0;  // in the lines' own units
    };
    AffineTransform view;        // lines' own space into view space (the margin's units)
    AffineTransform projection;  // view space into the target's clip space
    std::vector<Line> lines;
    RGBColor color;
    float alpha = 1;
    float aaWeight = 1;
    float invertColorWeight = 0;
    LineNode(AffineTransform v, AffineTransform p, std::vector<Line> l, RGBColor c, float a = 1)
        : view(v), projection(p), lines(std::move(l)), color(c), alpha(a) {}
};

struct DrawingGuidesNode final : RenderNodeOf<DrawingGuidesNode, RenderNodeType::drawingGuides> {
    DrawingGuideType guideType;
    DrawingGuideSettings guideSettings;
    AffineTransform worldToScreen;  // canvas world space into the target's pixels
    DrawingGuidesNode(DrawingGuideType t, DrawingGuideSettings s, AffineTransform w)
        : guideType(t), guideSettings(s), worldToScreen(w) {}
};

struct RulerNode final : RenderNodeOf<RulerNode, RenderNodeType::ruler> {
    RulerType rulerType;
    Float2 origin{};  // world space
    float rotation = 0;
    Float2 shapeSize{};
    float rulerLineWidth = 0;
    RGBAColor color;
    AffineTransform worldToScreen;
    RulerNode(RulerType t, Float2 o, float r, Float2 size, float lineWidth, RGBAColor c, AffineTransform w)
        : rulerType(t), origin(o), rotation(r), shapeSize(size), rulerLineWidth(lineWidth), color(c), worldToScreen(w) {}
};

struct MarchingLinesNode final : RenderNodeOf<MarchingLinesNode, RenderNodeType::marchingLines> {
    AnyTextureHandle selectionMap;
    double time = 0;  // seconds, within ±50,000
    float alpha = 1;
    MarchingLinesNode(AnyTextureHandle map, double t, float a) : selectionMap(std::move(map)), time(t), alpha(a) {}
};

struct BrushCursorOutlineNode final : RenderNodeOf<BrushCursorOutlineNode, RenderNodeType::brushCursorOutline> {
    TextureHandle shapeTexture;
    AffineTransform mvp;  // the unit square centred on the origin into the target's clip space
    float opacity = 1;
    BrushCursorOutlineNode(TextureHandle shape, AffineTransform m, float o)
        : shapeTexture(std::move(shape)), mvp(m), opacity(o) {}
};

// The 32 × 1 texture anti-aliased lines sample; the Engine sets it when it starts.
[[nodiscard]] Atomic<TextureHandle>& lineFiltersHandle();

[[nodiscard]] gpu::shader::GridUniforms gridUniforms(const GridNode& node);
[[nodiscard]] gpu::shader::CircleUniforms circleUniforms(const CircleNode& node);

// The length, in the lines' own units, of a view-space vector of length 2.5 along the diagonal;
// a singular view stands in for its own inverse.
[[nodiscard]] float lineAntialiasingMargin(const AffineTransform& view);
// Per segment: lineQuad placed along it, as long as it and as thick as its width plus the margin.
[[nodiscard]] std::vector<PerLineData> perLineData(const LineNode& node);
// vp = projection × view.
[[nodiscard]] gpu::shader::LineUniforms lineUniforms(const LineNode& node);

// Target pixels into a guide's frame: origin at `origin`, axes turned by `rotation`, world units.
// A singular worldToScreen stands in for its own inverse.
[[nodiscard]] AffineTransform screenToGuide(const AffineTransform& worldToScreen, Float2 origin, float rotation);
[[nodiscard]] gpu::shader::DrawingGuideUniforms drawingGuideUniforms(const DrawingGuidesNode& node);
[[nodiscard]] gpu::shader::DrawingGuideRulerUniforms rulerUniforms(const RulerNode& node);
[[nodiscard]] gpu::shader::MarchingLinesUniforms marchingLinesUniforms(const MarchingLinesNode& node);
[[nodiscard]] gpu::shader::BrushCursorOutlineUniforms brushCursorOutlineUniforms(const BrushCursorOutlineNode& node);

}  // namespace pemlark
