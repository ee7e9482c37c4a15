// The overlay operations: one draw each into the context's encoder, on the current target. Each
// keeps the pipeline of its first draw (the software GPU converts at the attachment, so it
// serves targets of every colour format). Circles and lines send their elements in one buffer
// per node, held by the context until the command buffer completes.
#include "engine/foundation/Atomic.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsBuffer.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderOperation.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

#include <array>

namespace pemlark {

namespace {

using ShaderGetter = const std::shared_ptr<Shader>& (*)();

// Source × 1 + target × 0: the fragment's colour and alpha overwrite what is there, so overlapping
// elements of one draw don't build up.
constexpr BlendEquation OVERLAY_REPLACE{gpu::BlendFactor::one, gpu::BlendFactor::zero, gpu::BlendFactor::one,
                                        gpu::BlendFactor::zero, gpu::BlendOperation::add};
// Source + target × (1 - source alpha), which expects colour already multiplied by alpha. A source
// of 0.5 with alpha 0.5 over a target of 1 gives 0.5 + 0.5 = 1.
constexpr BlendEquation OVERLAY_OVER{gpu::BlendFactor::one, gpu::BlendFactor::oneMinusSourceAlpha, gpu::BlendFactor::one,
                                     gpu::BlendFactor::oneMinusSourceAlpha, gpu::BlendOperation::add};

// The slot belongs to the calling operation and is filled on its first draw. Name, shader, blend
// and format matter only for that creation, so a slot must always be passed with the same shader
// and blend.
const RenderPipelineState& overlayPipeline(std::shared_ptr<RenderPipelineState>& slot, const char* name,
                                           ShaderGetter shader, const std::optional<BlendEquation>& blend,
                                           const RenderContext& context) {
    return *RenderPipelineState::getOrCreate(slot, name, shader(), blend, context.renderTarget.pixelFormat(), 1);
}

// Binds the geometry at vertex buffer 0 and the pipeline, and draws vertexCount vertices from 0.
void overlayDraw(gpu::RenderCommandEncoder& encoder, const RenderPipelineState& pipeline, const IGeometry& geometry,
                 uint32_t vertexCount) {
    // Slot 0 is overwritten here, so callers put their own vertex data at slot 1 and above, and
    // must bind everything before calling because the draw is issued at the end.
    encoder.setRenderPipelineState(pipeline.state());
    encoder.setVertexBuffer(geometry.buffer(), 0, 0);
    // Whatever is not a triangle list is drawn as a strip. The vertexCount has to suit the
    // geometry: a quad takes 4 vertices as a strip but 6 as separate triangles.
    const auto type = geometry.primitive() == GraphicsPrimitive::triangle ? gpu::PrimitiveType::triangle
                                                                          : gpu::PrimitiveType::triangleStrip;
    encoder.drawPrimitives(type, 0, vertexCount);
}

// Fills the whole target with the canvas background. It passes no blend equation, and the vertex
// stage gets nothing but the quad.
class GridOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const GridNode& node = any.as<GridNode>();
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const RenderPipelineState& pso = overlayPipeline(mPso, "canvas grid", &ShaderLib::canvasGrid, std::nullopt, context);
        setFragmentBytes(encoder, gridUniforms(node), 0);
        overlayDraw(encoder, pso, GeometryLib::fullscreenQuad(), 4);
    }

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

// Draws all circles of a node at once: the quad at vertex slot 0, one record per circle at slot 1
// and the shared uniforms at slot 2.
class CircleOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const CircleNode& node = any.as<CircleNode>();
        // Leaves before a buffer is made or the encoder is asked for, so an empty node adds
        // nothing to the command stream.
        if (node.circles.empty()) return;
        const auto circles = std::make_shared<GraphicsBuffer<PerCircleData>>(node.circles);
        // The local pointer ends with this call, while the GPU reads the buffer only later.
        // Without the capture the memory could be released in between.
        context.captureBuffer(circles);
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const RenderPipelineState& pso = overlayPipeline(mPso, "circle", &ShaderLib::circle, OVERLAY_REPLACE, context);
        encoder.setVertexBuffer(circles->buffer(), 0, 1);
        // Both stages read the same record, at slot 2 for vertices and slot 0 for fragments, so it
        // is built once and sent twice.
        const auto uniforms = circleUniforms(node);
        setVertexBytes(encoder, uniforms, 2);
        setFragmentBytes(encoder, uniforms, 0);
        // There is no instance count; the draw runs through six vertices per circle. Three circles
        // make 18 vertices, with 12 to 17 belonging to the third.
        overlayDraw(encoder, pso, GeometryLib::centeredQuad(), uint32_t(6 * node.circles.size()));
    }

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

// Same slot layout as the circles, plus the filter texture at fragment slot 0 that smooths the
// edges.
class LineOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const LineNode& node = any.as<LineNode>();
        if (node.lines.empty()) return;
        // The slot is read at each draw, so a handle stored later is picked up by the next line
        // node.
        const std::shared_ptr<Texture> filters = context.getAndCaptureTexture(lineFiltersHandle().value(), false);
        const auto segments = std::make_shared<GraphicsBuffer<PerLineData>>(perLineData(node));
        context.captureBuffer(segments);
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const RenderPipelineState& pso = overlayPipeline(mPso, "line", &ShaderLib::line, OVERLAY_REPLACE, context);
        encoder.setVertexBuffer(segments->buffer(), 0, 1);
        const auto uniforms = lineUniforms(node);
        setVertexBytes(encoder, uniforms, 2);
        setFragmentBytes(encoder, uniforms, 0);
        encoder.setFragmentTexture(filters->mtlTexture(), 0);
        // The count comes from the node while the buffer comes from perLineData, so the two must
        // stay one record per line; dropping segments there would make this draw read past the
        // buffer.
        overlayDraw(encoder, pso, GeometryLib::lineQuad(), uint32_t(6 * node.lines.size()));
    }

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

// Draws the guides over the target with a full-screen quad. The kinds share one uniform record and
// differ only in their pipeline, so the fragment shader does the kind's work.
class DrawingGuidesOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const DrawingGuidesNode& node = any.as<DrawingGuidesNode>();
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        // The guide type is used only here; it is not part of the uniforms.
        const RenderPipelineState& pso = pipeline(node.guideType, context);
        setFragmentBytes(encoder, drawingGuideUniforms(node), 0);
        overlayDraw(encoder, pso, GeometryLib::fullscreenQuad(), 4);
    }

private:
    // Any kind past the rectangle takes the symmetry pipeline.
    const RenderPipelineState& pipeline(DrawingGuideType type, const RenderContext& context) {
        // Each kind passes its own slot. Two kinds sharing one would both get the pipeline of
        // whichever was drawn first.
        switch (type) {
            case DrawingGuideType::grid:
                return overlayPipeline(mGridPSO, "drawing guides grid", &ShaderLib::drawingGuidesGrid, OVERLAY_OVER, context);
            case DrawingGuideType::isometric:
                return overlayPipeline(mIsometricPSO, "drawing guides isometric", &ShaderLib::drawingGuidesIsometric,
                                       OVERLAY_OVER, context);
            case DrawingGuideType::perspective:
                return overlayPipeline(mPerspectivePSO, "drawing guides perspective",
                                       &ShaderLib::drawingGuidesPerspective, OVERLAY_OVER, context);
            case DrawingGuideType::ellipse:
                return overlayPipeline(mEllipsePSO, "drawing guides ellipse", &ShaderLib::drawingGuidesEllipse,
                                       OVERLAY_OVER, context);
            case DrawingGuideType::rectangle:
                return overlayPipeline(mRectanglePSO, "drawing guides rectangle", &ShaderLib::drawingGuidesRectangle,
                                       OVERLAY_OVER, context);
            default:
                return overlayPipeline(mSymmetryPSO, "drawing guides symmetry", &ShaderLib::drawingGuidesSymmetry,
                                       OVERLAY_OVER, context);
        }
    }

    // Each stays null until its kind is first drawn.
    std::shared_ptr<RenderPipelineState> mGridPSO, mIsometricPSO, mPerspectivePSO, mEllipsePSO, mRectanglePSO,
        mSymmetryPSO;
};

// One pipeline serves every ruler type, because the type travels in the uniforms instead of
// choosing a shader as it does for the guides.
class RulerOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const RulerNode& node = any.as<RulerNode>();
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const RenderPipelineState& pso = overlayPipeline(mPso, "ruler", &ShaderLib::drawingGuidesRuler, OVERLAY_OVER, context);
        setFragmentBytes(encoder, rulerUniforms(node), 0);
        overlayDraw(encoder, pso, GeometryLib::fullscreenQuad(), 4);
    }

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

// Draws the selection's marching lines over the whole target. The shader gets the time and alpha
// as uniforms and finds the selection in the map texture.
class MarchingLinesOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const MarchingLinesNode& node = any.as<MarchingLinesNode>();
        // The node holds an AnyTextureHandle, which has to be resolved to the handle the context
        // looks up; the brush cursor's plain TextureHandle needs no such step.
        const std::shared_ptr<Texture> map = context.getAndCaptureTexture(resolvedSource(node.selectionMap), false);
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const RenderPipelineState& pso =
            overlayPipeline(mPso, "marching lines", &ShaderLib::marchingLines, OVERLAY_OVER, context);
        setFragmentBytes(encoder, marchingLinesUniforms(node), 0);
        encoder.setFragmentTexture(map->mtlTexture(), 0);
        overlayDraw(encoder, pso, GeometryLib::fullscreenQuad(), 4);
    }

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

// Unlike the full-screen overlays this draws one quad, placed by the node's mvp.
class BrushCursorOutlineOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const BrushCursorOutlineNode& node = any.as<BrushCursorOutlineNode>();
        const std::shared_ptr<Texture> shape = context.getAndCaptureTexture(node.shapeTexture, false);
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const RenderPipelineState& pso =
            overlayPipeline(mPso, "brush cursor outline", &ShaderLib::brushCursorOutline, std::nullopt, context);
        const auto uniforms = brushCursorOutlineUniforms(node);
        // With no per-element buffer the uniforms take vertex slot 1, where circles and lines use
        // slot 2.
        setVertexBytes(encoder, uniforms, 1);
        setFragmentBytes(encoder, uniforms, 0);
        encoder.setFragmentTexture(shape->mtlTexture(), 0);
        overlayDraw(encoder, pso, GeometryLib::centeredQuad(), 6);
    }

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

}  // namespace

// Puts one operation at the index of each overlay node type. The pairing must match the node type
// that the operation's render casts to, and the table must already be large enough for these
// indices. Since the table holds the instance, its pipelines are reused from draw to draw.
void registerOverlayOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::grid)] = std::make_shared<GridOperation>();
    table[size_t(RenderNodeType::circle)] = std::make_shared<CircleOperation>();
    table[size_t(RenderNodeType::line)] = std::make_shared<LineOperation>();
    table[size_t(RenderNodeType::drawingGuides)] = std::make_shared<DrawingGuidesOperation>();
    table[size_t(RenderNodeType::ruler)] = std::make_shared<RulerOperation>();
    table[size_t(RenderNodeType::marchingLines)] = std::make_shared<MarchingLinesOperation>();
    table[size_t(RenderNodeType::brushCursorOutline)] = std::make_shared<BrushCursorOutlineOperation>();
}

}  // namespace pemlark
