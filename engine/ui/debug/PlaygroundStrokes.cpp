// Stroke strips of the vector playground.
#include "engine/ui/debug/PlaygroundStrokes.hpp"

#include "engine/geometry/CubicBezier.hpp"
#include "engine/geometry/QuadraticBezier.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/RenderContext.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/GPUVectorShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Texture.hpp"

#include <cmath>
#include <variant>

namespace pemlark {

namespace {

// Turns vector paths into triangle strips and draws them over a target in a pass of its own. The
// build walks each path's commands with one tessellator shared by all shapes, which gathers vertex
// pairs in a pending strip and hands it over at a move, a close or the path's end. The draw pairs
// strokes and shapes by index, so the build must have run on the same shapes first. The pipeline,
// depth texture and depth state are made on the first draw and kept in the render data.
constexpr int64_t PLAYGROUND_STROKE_MAX_QUADRATICS = 10;

// Steps t from 0 to 1 in ninths, both ends included, so two adjoining pieces each add a pair at
// their shared point. The direction is the curve's derivative; it needs no normalising here, since
// appendStrokePoint divides by its length. Where a control point coincides with an end, the
// derivative there is zero and the pair collapses onto the curve.
void appendQuadraticSamples(std::vector<CompositeVertex>& strip, const QuadraticBezier& q, float width) {
    for (int j = 0; j < PLAYGROUND_STROKE_SAMPLES; ++j) {
        const float t = float(j) / float(PLAYGROUND_STROKE_SAMPLES - 1);
        const Float2 p = (1 - t) * (1 - t) * q.p0 + 2 * t * (1 - t) * q.p1 + t * t * q.p2;
        const Float2 d = 2 * (1 - t) * (q.p1 - q.p0) + 2 * t * (q.p2 - q.p1);
        PlaygroundStrokeTessellator::appendStrokePoint(strip, p, d, width);
    }
}

// Where the command after a move heads from p.
Float2 startDirection(const VectorPathCommand& next, Float2 p) {
    // A move has no incoming segment to take a direction from, so its pair is turned by the
    // command that follows. For curves this is the chord to the end point, not the tangent; the
    // curve's own first sample then adds a second pair at the same point with the true tangent. A
    // zero result puts both vertices on p.
    return std::visit(
        [&](const auto& c) -> Float2 {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, VectorPathCommand::LineTo> || std::is_same_v<C, VectorPathCommand::CurveTo> ||
                          std::is_same_v<C, VectorPathCommand::QuadCurveTo>)
                return c.point - p;
            else if constexpr (std::is_same_v<C, VectorPathCommand::CircleArc>)
                return {std::cos(c.startAngle), std::sin(c.startAngle)};
            else
                return {0, 0};
        },
        next.value);
}

}  // namespace

// Turns d by a quarter and scales it to length one. For p = (10, 0), d = (4, 0) and width 2, n is
// (0, 1) and the pair is (10, 1), (10, -1). The vertex on the +n side must come first for every
// pair, or the strip's two rows would cross between samples.
void PlaygroundStrokeTessellator::appendStrokePoint(std::vector<CompositeVertex>& strip, Float2 p, Float2 d, float width) {
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    const Float2 n = len > 0 ? Float2(-d.y, d.x) * (1 / len) : Float2(0, 0);
    const Float2 a = p + n * (width / 2), b = p - n * (width / 2);
    strip.push_back({{a.x, a.y}, {0, 0}});
    strip.push_back({{b.x, b.y}, {0, 0}});
}

// Does nothing when no vertices are pending, so a move right after a close, or the path's first
// move, yields no empty strip.
void PlaygroundStrokeTessellator::flush(std::vector<std::vector<CompositeVertex>>& into) {
    if (mPending.empty()) return;
    into.push_back(mPending);
    mPending.clear();
}

// Moving to (0, 0), then lines to (10, 0) and (10, 10) with width 2 give one strip of three pairs:
// (0, 1), (0, -1); (10, 1), (10, -1); (9, 10), (11, 10). Each strip returned holds at least one
// pair.
std::vector<std::vector<CompositeVertex>> PlaygroundStrokeTessellator::strips(const VectorPath& path, float width,
                                                                              float maxError) {
    std::vector<std::vector<CompositeVertex>> out;
    std::vector<QuadraticBezier> quadratics;
    const auto& commands = path.commands;
    for (size_t i = 0; i < commands.size(); ++i) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, VectorPathCommand::MoveTo>) {
                    flush(out);
                    // The pair needs the next command's direction, so a move that ends the path
                    // adds nothing.
                    if (i + 1 < commands.size()) {
                        appendStrokePoint(mPending, c.point, startDirection(commands[i + 1], c.point), width);
                        mCurrent = c.point;
                    }
                } else if constexpr (std::is_same_v<C, VectorPathCommand::LineTo>) {
                    // Only the end point gets a pair; the segment's start is the pair already
                    // pending. The direction must be taken before mCurrent moves on.
                    appendStrokePoint(mPending, c.point, c.point - mCurrent, width);
                    mCurrent = c.point;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::CurveTo>) {
                    // One scratch list serves all the path's cubics, so it is emptied before each.
                    quadratics.clear();
                    CubicBezier{mCurrent, c.c1, c.c2, c.point}.approximateAsQuadratics(quadratics, maxError,
                                                                                      PLAYGROUND_STROKE_MAX_QUADRATICS);
                    for (const QuadraticBezier& q : quadratics) appendQuadraticSamples(mPending, q, width);
                    mCurrent = c.point;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::QuadCurveTo>) {
                    appendQuadraticSamples(mPending, QuadraticBezier(mCurrent, c.c, c.point), width);
                    mCurrent = c.point;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::CircleArc>) {
                    mCurrent = c.center;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::ClosePath>) {
                    flush(out);
                }
            },
            commands[i].value);
    }
    // An open path's last strip has no later move to end it; without this its vertices would run
    // into the next path's strip.
    flush(out);
    return out;
}

void buildPlaygroundStrokeGeometry(std::span<const VectorShape> shapes, float maxError, StrokeRenderData& into) {
    PlaygroundStrokeTessellator tessellator;
    for (const VectorShape& shape : shapes) {
        StrokeGeometries geometries;
        const float width = shape.stroke ? shape.stroke->width : 1;
        for (auto& strip : tessellator.strips(shape.path, width, maxError))
            geometries.subpaths.push_back(
                std::make_shared<const Geometry<CompositeVertex>>(GraphicsPrimitive::triangleStrip, std::move(strip)));
        // Added even when the path gave no strips, so that index i stays scene shape i. Entries
        // are appended, so a second build into the same data would leave the first one's strokes
        // at the indices the draw reads.
        into.strokes.push_back(std::move(geometries));
    }
}

void renderPlaygroundStrokes(RenderContext& context, StrokeRenderData& data, std::span<const VectorShape> shapes,
                             const AffineTransform& worldToClip) {
    const std::shared_ptr<gpu::Texture>& target = context.renderTarget.texture->mtlTexture();
    if (!data.pso) {
        gpu::FunctionConstantValues constants;
        constants.setInt(0, 0);
        constants.setBool(1, false);
        GraphicsDevice& device = GraphicsDevice::shared();
        const auto shader = std::make_shared<Shader>(device.makeFunction("playground_stroke_vertex", constants),
                                                     device.makeFunction("playground_stroke_fragment", constants));
        RenderPipelineState::getOrCreate(data.pso, "playground strokes", shader, BlendEquation{}, target->pixelFormat(), 1,
                                         [](gpu::RenderPipelineDescriptor& d) {
                                             // The pass below has colour attachment 0 alone, so
                                             // the pipeline's other two are reset to match.
                                             d.colorAttachments[1] = {};
                                             d.colorAttachments[2] = {};
                                         });
    }
    if (!data.depthTexture) {
        gpu::TextureDescriptor d =
            gpu::TextureDescriptor::texture2D(gpu::PixelFormat::depth32Float, target->width(), target->height(), false);
        // Memoryless contents last only for the pass, which suits a depth buffer that is cleared
        // on load and not stored.
        d.storageMode = gpu::StorageMode::memoryless;
        d.usage = gpu::TEXTURE_USAGE_RENDER_TARGET;
        data.depthTexture = GraphicsDevice::shared().makeTexture(d);
        gpu::DepthStencilDescriptor depth;
        depth.depthCompareFunction = gpu::CompareFunction::less;
        depth.depthWriteEnabled = true;
        data.depthState = GraphicsDevice::shared().device().value()->makeDepthStencilState(depth);
    }
    // A command buffer takes one open encoder at a time, so the context's must end before this
    // pass starts its own.
    context.endEncoding();

    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // Loading keeps what the target already shows, so the strokes lie over it.
    pass.colorAttachments[0].loadAction = gpu::LoadAction::load;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::store;
    pass.depthAttachment.texture = data.depthTexture;
    pass.depthAttachment.loadAction = gpu::LoadAction::clear;
    pass.depthAttachment.storeAction = gpu::StoreAction::dontCare;
    pass.depthAttachment.clearDepth = 1.0;
    const std::shared_ptr<gpu::RenderCommandEncoder> encoder =
        GraphicsDevice::shared().makeRenderEncoder(*context.commandBuffer, pass);
    encoder->setDepthStencilState(data.depthState);

    const size_t n = shapes.size();
    // Checked before the loop, which indexes strokes by shape. Extra entries are ignored.
    if (data.strokes.size() < n) fatalError("renderPlaygroundStrokes: fewer stroke entries than the scene has shapes");
    for (size_t k = 0; k < n; ++k) {
        const VectorShape& shape = shapes[k];
        // A shape without a stroke, or whose stroke has no colour, is drawn in opaque black.
        const RGBAColor color = shape.stroke && shape.stroke->color ? *shape.stroke->color : RGBAColor(RGBColor::black, 1);
        gpu::shader::GPUVectorUniforms uniforms;
        uniforms.mvp = shaderMatrix(worldToClip);
        uniforms.color = {color.rgb.r(), color.rgb.g(), color.rgb.b(), color.a};
        // Later shapes get smaller depths and so pass the less compare over earlier ones: of four
        // shapes, the last two get 0.5 and 0.25. A shape's strips all share one depth, so where
        // they overlap the second fails the compare. With no shapes the loop does not run, so n is
        // never zero here.
        uniforms.depth = float(n - k) / float(n);
        for (const auto& geometry : data.strokes[k].subpaths) {
            context.captureBuffer(std::const_pointer_cast<Geometry<CompositeVertex>>(geometry));
            encoder->setRenderPipelineState(data.pso->state());
            encoder->setVertexBuffer(geometry->buffer(), 0, 0);
            encoder->setVertexBytes(&uniforms, sizeof uniforms, 1);
            encoder->setFragmentBytes(&uniforms, sizeof uniforms, 0);
            // On the inside of a tight bend the two rows can cross, which reverses some triangles'
            // facing; culling would leave holes there.
            encoder->setCullMode(gpu::CullMode::none);
            encoder->drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(geometry->vertexCount()));
        }
    }
    encoder->endEncoding();
}

}  // namespace pemlark
