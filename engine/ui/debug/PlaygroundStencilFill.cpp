// Stencil-then-cover and fake-stencil fills of the vector playground.
#include "engine/ui/debug/PlaygroundStencilFill.hpp"

#include "engine/foundation/FPSMeasure.hpp"
#include "engine/geometry/CubicBezier.hpp"
#include "engine/geometry/QuadraticBezier.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/CompositeOperation.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/VectorShapeGPUData.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/GPUVectorShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace pemlark {

namespace {

using gpu::shader::CompositeBlitUniforms;
using gpu::shader::GPUVectorUniforms;

// Tries 1 to 9 pieces within the error, then 10 whatever the error.
constexpr int64_t PLAYGROUND_MAX_QUADRATICS = 10;

// Starts inside out, so the first point sets both corners. If no point arrives, hi stays at minus
// infinity, which append reads as no box.
struct PlaygroundBox {
    Float2 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Float2 hi{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    void extend(Float2 p) { lo = min(lo, p), hi = max(hi, p); }
};

gpu::FunctionConstantValues fakeStencilConstants() {
    gpu::FunctionConstantValues v;
    v.setInt(0, 0);
    v.setBool(1, false);
    return v;
}

// Made once per process, on first use.
const std::shared_ptr<Shader>& playgroundFillShader(PlaygroundFillMode mode, bool cover) {
    static const std::shared_ptr<Shader> shaders[2][2] = {
        {std::make_shared<Shader>("gpu_vector_vertex", "gpu_vector_fragment"),
         std::make_shared<Shader>("composite_blit_vertex", "gpu_vector_composite_fragment")},
        {std::make_shared<Shader>(GraphicsDevice::shared().makeFunction("gpu_vector_vertex", fakeStencilConstants()),
                                  GraphicsDevice::shared().makeFunction("gpu_vector_fake_stencil_fragment",
                                                                        fakeStencilConstants())),
         std::make_shared<Shader>(
             GraphicsDevice::shared().makeFunction("composite_blit_vertex", fakeStencilConstants()),
             GraphicsDevice::shared().makeFunction("gpu_vector_fake_stencil_composite_fragment",
                                                   fakeStencilConstants()))},
    };
    return shaders[mode == PlaygroundFillMode::fakeStencil ? 1 : 0][cover ? 1 : 0];
}

std::shared_ptr<gpu::Texture> playgroundAttachment(gpu::PixelFormat format, uint32_t width, uint32_t height) {
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(format, width, height, false);
    // Memoryless contents exist only while a pass runs, so the pass has to clear them at its start
    // and cannot store them at its end.
    d.storageMode = gpu::StorageMode::memoryless;
    d.usage = gpu::TEXTURE_USAGE_RENDER_TARGET;
    return GraphicsDevice::shared().makeTexture(d);
}

std::shared_ptr<gpu::DepthStencilState> playgroundStencilState(gpu::CompareFunction compare,
                                                              gpu::StencilOperation pass) {
    gpu::StencilDescriptor s;
    s.stencilCompareFunction = compare;
    s.stencilFailureOperation = gpu::StencilOperation::keep;
    s.depthFailureOperation = gpu::StencilOperation::keep;
    s.depthStencilPassOperation = pass;
    gpu::DepthStencilDescriptor d;
    // Both faces get the same rule, because the triangles of a fan can wind either way.
    d.frontFaceStencil = s;
    d.backFaceStencil = s;
    return GraphicsDevice::shared().device().value()->makeDepthStencilState(d);
}

// Attachment 0 in the target's format replaced by what the shaders blend themselves; attachment 1
// as the mode needs it; exactly the pass's attachments.
void makePlaygroundFillPipelines(StencilVectorRenderData& data, PlaygroundFillMode mode, gpu::PixelFormat format) {
    const bool fake = mode == PlaygroundFillMode::fakeStencil;
    const RenderPipelineState::Config config = [fake](gpu::RenderPipelineDescriptor& d) {
        d.colorAttachments[1] = {};
        // Has to match the texture that renderPlaygroundFill binds at index 1: the faked stencil
        // itself, or the temporary texture beside a real stencil.
        d.colorAttachments[1].pixelFormat = fake ? gpu::PixelFormat::r32Sint : gpu::PixelFormat::r8Unorm;
        d.colorAttachments[2] = {};
        d.depthAttachmentPixelFormat = gpu::PixelFormat::invalid;
        d.stencilAttachmentPixelFormat = fake ? gpu::PixelFormat::invalid : gpu::PixelFormat::depth32Float_stencil8;
    };
    const BlendEquation replace{};
    // Each pipeline is made once and kept in data, so a data object belongs to the mode and target
    // format of its first frame.
    if (!data.pso1)
        RenderPipelineState::getOrCreate(data.pso1, "playground fill marking", playgroundFillShader(mode, false),
                                         replace, format, 1, config);
    if (!data.pso2)
        RenderPipelineState::getOrCreate(data.pso2, "playground fill cover", playgroundFillShader(mode, true), replace,
                                         format, 1, config);
}

}  // namespace

// Fans each contour out from its anchor: every straight step adds the triangle of anchor, current
// point and next point. The triangles may overlap or reach outside the shape, as the marking pass
// cancels areas covered an even number of times. The anchor and current point are members that
// outlast the call, so a path should begin with a move.
std::optional<Rect> PlaygroundFillTessellator::append(const VectorPath& path, float maxError,
                                                      std::vector<CompositeVertex>& vertices) {
    PlaygroundBox box;
    std::vector<QuadraticBezier> quadratics;
    for (const VectorPathCommand& command : path.commands) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, VectorPathCommand::MoveTo>) {
                    // A move starts a new contour. The first line after it yields a triangle
                    // without area, since anchor and current point are still the same. Closing a
                    // path needs no triangle, because the fan already ends at the anchor.
                    mAnchor = c.point;
                    box.extend(c.point);
                    mCurrent = c.point;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::LineTo>) {
                    appendFillTriangle(vertices, mAnchor, mCurrent, c.point);
                    box.extend(c.point);
                    mCurrent = c.point;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::CurveTo>) {
                    quadratics.clear();
                    // The cubic becomes a run of quadratics. Each piece adds the fan triangle to
                    // its chord and a curve triangle over its three points.
                    CubicBezier{mCurrent, c.c1, c.c2, c.point}.approximateAsQuadratics(quadratics, maxError,
                                                                                      PLAYGROUND_MAX_QUADRATICS);
                    for (const QuadraticBezier& q : quadratics) {
                        appendFillTriangle(vertices, mAnchor, q.p0, q.p2);
                        appendCurveTriangle(vertices, q.p0, q.p1, q.p2);
                        box.extend(q.p1);
                    }
                    box.extend(c.point);
                    mCurrent = c.point;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::QuadCurveTo>) {
                    appendFillTriangle(vertices, mAnchor, mCurrent, c.point);
                    appendCurveTriangle(vertices, mCurrent, c.c, c.point);
                    // A quadratic stays within the triangle of its three points, so including the
                    // control point bounds it, if loosely: from (0, 0) by (5, 10) to (10, 0) the
                    // curve peaks at y 5, while the box reaches 10.
                    box.extend(c.c);
                    box.extend(c.point);
                    mCurrent = c.point;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::CircleArc>) {
                    box.extend(c.center);
                    mCurrent = c.center;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::Oval>) {
                    const Float2 o = c.inRect.origin, s = c.inRect.size;
                    mAnchor = o;
                    const Float2 corners[4] = {o, {o.x + s.x, o.y}, o + s, {o.x, o.y + s.y}};
                    for (int i = 0; i < 4; ++i) appendFillTriangle(vertices, mAnchor, corners[i], corners[(i + 1) % 4]);
                }
            },
            command.value);
    }
    // Without a point hi is still infinite, and the caller gets no box.
    if (!std::isfinite(box.hi.x) || !std::isfinite(box.hi.y)) return std::nullopt;
    return Rect(box.lo, box.hi - box.lo);
}

// Adds one geometry and one box per shape, in scene order; renderPlaygroundFill finds them by the
// shape's index, so the two lists have to stay in step. A path that yields no box ends the
// program.
void buildPlaygroundFillGeometry(std::span<const VectorShape> shapes, float maxError, PlaygroundFillCache& into) {
    PlaygroundFillTessellator tessellator;
    std::vector<CompositeVertex> vertices;
    for (const VectorShape& shape : shapes) {
        const std::optional<Rect> box = tessellator.append(shape.path, maxError, vertices);
        if (!box) fatalError("Handle this case in a production implementation in case of too few points");
        into.shapeBuffers.push_back(std::make_shared<const Geometry<CompositeVertex>>(GraphicsPrimitive::triangle, vertices));
        into.shapeAABBs.push_back(*box);
        // Emptied so that the next shape's geometry does not repeat these triangles.
        vertices.clear();
    }
}

void setUpPlaygroundFill(StencilVectorRenderData& data, std::span<const VectorShape> shapes, float maxError) {
    data.cachedData.update([&](PlaygroundFillCache& cache) {
        // A filled cache is kept as it is: later calls with other shapes or another error change
        // nothing until it is emptied.
        if (!cache.shapeBuffers.empty()) return;
        measure_performance("Stencil Rendering Setup", [&] { buildPlaygroundFillGeometry(shapes, maxError, cache); });
    });
}

// Draws the shapes in list order in one pass of its own, two draws per shape. The first marks the
// pixels that the shape's triangles cover an odd number of times; the second covers the shape's
// box and colours the marked pixels. setUpPlaygroundFill has to run first, because the geometry
// and boxes come from its cache.
void renderPlaygroundFill(RenderContext& context, StencilVectorRenderData& data, std::span<const VectorShape> shapes,
                          const AffineTransform& worldToTarget, PlaygroundFillMode mode) {
    // The local copy holds shared pointers, so the geometries stay alive while they are encoded.
    const PlaygroundFillCache cache = data.cachedData.value();
    // A command buffer takes one open encoder at a time, so the context's has to end before this
    // pass makes its own.
    context.endEncoding();

    const std::shared_ptr<gpu::Texture>& target = context.renderTarget.texture->mtlTexture();
    const uint32_t w = target->width(), h = target->height();
    const bool fake = mode == PlaygroundFillMode::fakeStencil;
    makePlaygroundFillPipelines(data, mode, target->pixelFormat());
    if (fake) {
        // In this mode stencilTexture is a colour attachment of signed integers, not a real
        // stencil.
        if (!data.stencilTexture) data.stencilTexture = playgroundAttachment(gpu::PixelFormat::r32Sint, w, h);
    } else {
        if (!data.tempTexture) data.tempTexture = playgroundAttachment(gpu::PixelFormat::r8Unorm, w, h);
        if (!data.stencilTexture) {
            data.stencilTexture = playgroundAttachment(gpu::PixelFormat::depth32Float_stencil8, w, h);
            // Marking: each triangle over a pixel inverts its stencil value, so from 0 one hit
            // gives 255, two give 0 and three give 255. Only odd coverage stays non-zero, which is
            // the even-odd rule.
            data.stencilState1 = playgroundStencilState(gpu::CompareFunction::always, gpu::StencilOperation::invert);
            // Cover: with the default reference of 0, the test passes where 0 is less than the
            // stored value, that is, on marked pixels. Setting them back to zero leaves the
            // stencil empty for the next shape.
            data.stencilState2 = playgroundStencilState(gpu::CompareFunction::less, gpu::StencilOperation::zero);
        }
    }

    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // Loaded and stored, as the fills go on top of what the target already shows.
    pass.colorAttachments[0].loadAction = gpu::LoadAction::load;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::store;
    pass.colorAttachments[1].texture = fake ? data.stencilTexture : data.tempTexture;
    pass.colorAttachments[1].loadAction = gpu::LoadAction::clear;
    pass.colorAttachments[1].storeAction = gpu::StoreAction::dontCare;
    pass.colorAttachments[1].clearColor = {0, 0, 0, 0};
    if (!fake) {
        pass.stencilAttachment.texture = data.stencilTexture;
        pass.stencilAttachment.loadAction = gpu::LoadAction::clear;
        pass.stencilAttachment.storeAction = gpu::StoreAction::dontCare;
        // Inverting counts odd and even hits correctly only from a known start.
        pass.stencilAttachment.clearStencil = 0;
    }
    const std::shared_ptr<gpu::RenderCommandEncoder> encoder =
        GraphicsDevice::shared().makeRenderEncoder(*context.commandBuffer, pass);
    encoder->setViewport({0, 0, double(w), double(h), -1, 1});

    const AffineTransform toClip(2 / float(w), 0, 0, -2 / float(h), -1, 1);
    const AffineTransform m = toClip * worldToTarget;
    const Geometry<CompositeVertex>& quad = GeometryLib::quad();
    const size_t n = shapes.size();
    // The loop reads both lists by shape index. Extra cached shapes do no harm; only the first n
    // are used.
    if (cache.shapeBuffers.size() < n || cache.shapeAABBs.size() < n)
        fatalError("renderPlaygroundFill: fewer cached shapes than the scene has");
    for (size_t i = 0; i < n; ++i) {
        const Rect& box = cache.shapeAABBs[i];
        // The scissor is upright, so a rotated shape gets the upright box around its transformed
        // corners.
        const Rect onTarget = box.aabbAfterTransform(worldToTarget);
        // Rounded outwards to whole pixels: with a margin of 1, a span from 10.3 to 20.6 becomes 9
        // to 22.
        const Float2 lo = floor(onTarget.origin - PLAYGROUND_FILL_SCISSOR_MARGIN);
        const Float2 hi = ceil(onTarget.origin - PLAYGROUND_FILL_SCISSOR_MARGIN +
                               max(onTarget.size + 2 * PLAYGROUND_FILL_SCISSOR_MARGIN, Float2(0, 0)));
        // NaN fails these comparisons too, so it ends the program here instead of reaching the
        // integer casts.
        const bool representable = std::fabs(lo.x) < 2e9f && std::fabs(lo.y) < 2e9f && std::fabs(hi.x) < 2e9f &&
                                   std::fabs(hi.y) < 2e9f;
        if (!representable) fatalError("renderPlaygroundFill: a shape's box is beyond the integer range");
        const int64_t x0 = std::max<int64_t>(int64_t(lo.x), 0), y0 = std::max<int64_t>(int64_t(lo.y), 0);
        const int64_t x1 = std::min<int64_t>(int64_t(hi.x), w), y1 = std::min<int64_t>(int64_t(hi.y), h);
        // A shape wholly off the target is skipped. One ending at x -5 has x1 = -5 and x0 = 0, and
        // that negative width would wrap to a huge value in the unsigned scissor.
        if (x1 < x0 || y1 < y0 || (x1 == x0 && y1 == y0)) continue;

        GPUVectorUniforms uniforms;
        uniforms.mvp = shaderMatrix(m);
        // Only a plain colour is taken from the fill; other kinds, and a shape without a fill, get
        // one fixed colour.
        const RGBAColor* solid = shapes[i].fill ? shapes[i].fill->asColor() : nullptr;
        uniforms.color = solid ? gpu::shader::float4{solid->rgb.r(), solid->rgb.g(), solid->rgb.b(), solid->a}
                               : gpu::shader::float4{PLAYGROUND_GRADIENT_STAND_IN[0], PLAYGROUND_GRADIENT_STAND_IN[1],
                                                     PLAYGROUND_GRADIENT_STAND_IN[2], PLAYGROUND_GRADIENT_STAND_IN[3]};
        // Falls from 1 for the first shape to 1 / n for the last: with four shapes 1, 0.75, 0.5
        // and 0.25.
        uniforms.depth = float(n - i) / float(n);
        // Limits both the marking and the cover draw of this shape.
        encoder->setScissorRect({uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)});

        const Geometry<CompositeVertex>& geometry = *cache.shapeBuffers[i];
        encoder->setRenderPipelineState(data.pso1->state());
        if (!fake) encoder->setDepthStencilState(data.stencilState1);
        encoder->setVertexBuffer(geometry.buffer(), 0, 0);
        // The bytes are copied into the command stream, so the local uniforms need not outlive
        // this iteration.
        encoder->setVertexBytes(&uniforms, sizeof uniforms, 1);
        // Fan triangles wind both ways, and dropping either kind would upset the odd and even
        // count.
        encoder->setCullMode(gpu::CullMode::none);
        encoder->drawPrimitives(gpu::PrimitiveType::triangle, 0, uint32_t(geometry.vertexCount()));

        // Stretches the unit quad over the untransformed box: for origin (10, 20) and size (30,
        // 40), (1, 1) lands on (40, 60). The matrix m follows, so the quad turns with the shape,
        // unlike the scissor.
        const AffineTransform unitToBox(box.size.x, 0, 0, box.size.y, box.origin.x, box.origin.y);
        const CompositeBlitUniforms cover{shaderMatrix(m * unitToBox)};
        // The cover has to come straight after its own marking, because all shapes share one
        // stencil and the next marking would mix with this one.
        encoder->setRenderPipelineState(data.pso2->state());
        if (!fake) encoder->setDepthStencilState(data.stencilState2);
        encoder->setVertexBuffer(quad.buffer(), 0, 0);
        encoder->setVertexBytes(&cover, sizeof cover, 1);
        // The cover's vertex stage takes only a matrix, so the shape's colour reaches the fragment
        // stage through the marking draw's uniforms.
        encoder->setFragmentBytes(&uniforms, sizeof uniforms, 1);
        encoder->drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(quad.vertexCount()));
    }
    encoder->endEncoding();
}

}  // namespace pemlark
