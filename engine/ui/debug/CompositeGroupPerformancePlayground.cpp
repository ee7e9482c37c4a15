// The composite-group playground: its pipelines, the frame and the three strategies.
#include "engine/ui/debug/CompositeGroupPerformancePlayground.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/PrintLine.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CallbackNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderOperation.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/ui/debug/PlaygroundCommon.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/ComputeCommandEncoder.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/ui/controls/Label.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {

namespace {

using Playground = CompositeGroupPerformancePlayground;

// The clear kernel receives this as raw bytes at buffer index 1, so the order and 32-bit width of
// the fields are part of its interface.
struct PlaygroundGroupRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// Looked up once per run of the program.
const std::shared_ptr<Shader>& compositeGroupShader(const char* fragment) {
    static const auto color = std::make_shared<Shader>("composite_group_exp_vertex", "composite_group_exp_color_fragment");
    static const auto blend = std::make_shared<Shader>("composite_group_exp_vertex", "composite_group_exp_fragment");
    static const auto tempRender =
        std::make_shared<Shader>("composite_group_exp_vertex", "composite_group_exp_temp_buffer_render");
    static const auto tempClear =
        std::make_shared<Shader>("composite_group_exp_vertex", "composite_group_exp_temp_buffer_clear");
    static const auto tempToMain =
        std::make_shared<Shader>("composite_group_exp_vertex", "composite_group_exp_temp_to_main_blend");
    // The view makes == compare characters; on two const char* it would compare addresses. A name
    // that matches none of the four tests gets tempToMain.
    const std::string_view f = fragment;
    if (f == "composite_group_exp_color_fragment") return color;
    if (f == "composite_group_exp_fragment") return blend;
    if (f == "composite_group_exp_temp_buffer_render") return tempRender;
    if (f == "composite_group_exp_temp_buffer_clear") return tempClear;
    return tempToMain;
}

std::shared_ptr<gpu::ComputePipelineState> makeComputePipelineState(const char* functionName) {
    const std::shared_ptr<gpu::Function> function = GraphicsDevice::shared().makeFunction(functionName);
    auto made = GraphicsDevice::shared().device().value()->makeComputePipelineState(function);
    if (!made) fatalError(made.error().message);
    return *made;
}

// Exactly the attachments of the passes: colour 0, and colour 1 in the target's format for the
// single-pass strategy.
void makeGroupPipeline(std::shared_ptr<RenderPipelineState>& slot, const char* fragment, bool mrt) {
    RenderPipelineState::getOrCreate(slot, fragment, compositeGroupShader(fragment), BlendEquation{},
                                     gpu::PixelFormat::bgra8Unorm, 1, [mrt](gpu::RenderPipelineDescriptor& d) {
                                         // A pipeline's attachments have to match those of the
                                         // pass it is used in. Attachments 1 and 2 and the depth
                                         // format are emptied first, whatever the descriptor came
                                         // with, and only the single-pass pipelines then get
                                         // attachment 1 back.
                                         d.colorAttachments[1] = {};
                                         d.colorAttachments[2] = {};
                                         d.depthAttachmentPixelFormat = gpu::PixelFormat::invalid;
                                         if (mrt) {
                                             d.colorAttachments[1].pixelFormat = gpu::PixelFormat::bgra8Unorm;
                                             d.colorAttachments[1].blendingEnabled = true;
                                         }
                                     });
}

void bindQuad(gpu::RenderCommandEncoder& e) { e.setVertexBuffer(GeometryLib::quad().buffer(), 0, 0); }

void drawQuad(gpu::RenderCommandEncoder& e) {
    e.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, uint32_t(GeometryLib::quad().vertexCount()));
}

// Takes only rectangles already clipped to the target: a negative origin or size would wrap to a
// huge unsigned number in these casts.
gpu::ScissorRect scissorOf(const IntRect& r) {
    return {uint32_t(r.origin.x), uint32_t(r.origin.y), uint32_t(r.size.x), uint32_t(r.size.y)};
}

// The viewport spans the whole target for every group. No square is passed to the vertex stage, so
// the scissor rectangle alone limits a draw to its group.
void setViewport(gpu::RenderCommandEncoder& e, uint32_t w, uint32_t h) { e.setViewport({0, 0, double(w), double(h), -1, 1}); }

std::shared_ptr<gpu::RenderCommandEncoder> groupEncoder(RenderContext& context, const gpu::RenderPassDescriptor& pass) {
    return GraphicsDevice::shared().makeRenderEncoder(*context.commandBuffer, pass);
}

}  // namespace

// Places group i, counted from 1, as a square on the diagonal, snapped outward to whole pixels.
// For i = 3 and t = 0.01, v is about 5 + 2 = 6.9999, so lo = 6, hi = 107 and the side is 101; at t
// = 0, v is exactly 2 and the side is 100. The absolute value keeps origins from going negative.
// Opacity grows with i and reaches 1 at the last group.
Playground::Group Playground::group(int64_t i, float t) {
    const float s = std::sin(t);
    const float v = std::fabs(s) * 500 + float(i - 1);
    const int64_t lo = int64_t(std::floor(v)), hi = int64_t(std::ceil(v + 100));
    return {IntRect(lo, lo, hi - lo, hi - lo), float(i) / float(GROUP_COUNT)};
}

// A scissor rectangle may not reach past the attachment, while the squares move without regard to
// its size. On a target 300 wide and high, a square from 250 to 351 becomes one at 250 with side
// 50.
IntRect Playground::clippedToTarget(const IntRect& square, Int2 target) {
    IntRect r = IntRect(0, 0, target.x, target.y).intersect(square);
    r.size.x = std::min(r.size.x, target.x);
    r.size.y = std::min(r.size.y, target.y);
    return r;
}

Playground::CompositeGroupPerformancePlayground()
    : mClearColorComputePSO(makeComputePipelineState("compute_kernel_clear_color")),
      mCompositeGroupComputePSO(makeComputePipelineState("compute_kernel_composite_group")) {}

Playground::~CompositeGroupPerformancePlayground() {
    if (!mTempTexture && !mTempTexture2) return;  // the view never loaded: nothing to give back
    const auto e = engine.lock();
    // The textures were captured from the engine's resource manager and go back to it, so the
    // engine must outlive this screen once the view has loaded.
    if (!e) fatalError("CompositeGroupPerformancePlayground: the engine is gone before the screen");
    for (auto* texture : {&mTempTexture, &mTempTexture2})
        if (*texture) {
            e->resourceManager()->release(**texture);
            texture->reset();
        }
}

std::shared_ptr<ui::View> Playground::loadView() { return makePlaygroundRootView(); }

void Playground::viewDidLoad() {
    ui::View& root = *view();
    root.setAccessibilityIdentifier("playground.composite");
    const auto e = engine.lock();
    mCanvas = makePlaygroundCanvas(root, e);
    startPlaygroundCanvas(*mCanvas, 60);
    mFpsLabel = addPlaygroundFPSLabel(root);

    // At least 1 by 1, so that a canvas with no size still gives a texture that can be made.
    const Int2 size{std::max<int64_t>(1, mCanvas->size().x), std::max<int64_t>(1, mCanvas->size().y)};
    ResourceManager& manager = *e->resourceManager();
    // The role of mTempTexture depends on the strategy: in the two render strategies it holds the
    // group being composited, but in the compute one it collects the whole picture and
    // mTempTexture2 holds the group.
    mTempTexture = getAndCaptureTexture(manager, TextureDescriptor::create(size, mCanvas->pixelFormat()));
    mTempTexture2 = getAndCaptureTexture(manager, TextureDescriptor::create(size, mCanvas->pixelFormat()));

    // All five pipelines have to exist before the render callback below is set, because the
    // strategies use them as they are.
    makeGroupPipeline(mDebugCompositeGroupPSO, "composite_group_exp_fragment", false);
    makeGroupPipeline(mDebugCompositeGroupClearPSO, "composite_group_exp_color_fragment", false);
    makeGroupPipeline(mMrtCompositeColorPSO, "composite_group_exp_temp_buffer_render", true);
    makeGroupPipeline(mMrtClearTempPSO, "composite_group_exp_temp_buffer_clear", true);
    makeGroupPipeline(mMrtCompositeGroupPSO, "composite_group_exp_temp_to_main_blend", true);

    // The canvas keeps this closure and the screen keeps the canvas, so a strong pointer would
    // form a cycle.
    const std::weak_ptr<Playground> weak = std::static_pointer_cast<Playground>(shared_from_this());
    mCanvas->debug_fully_custom_render = [weak](bool) {
        if (const auto self = weak.lock()) self->render();
    };
    mCanvas->setNeedsRender(std::nullopt, true, true);
    // Every attachment of the software GPU is read and written in place by its fragment functions.
    printLine("Read-write texture tier: 2");
}

// Only queues the work: the strategy runs when the renderer reaches the node. The node therefore
// holds the target strongly, so that it lasts until then, and the screen weakly.
void Playground::render() {
    const std::weak_ptr<Playground> weak = std::static_pointer_cast<Playground>(shared_from_this());
    const std::shared_ptr<const RenderTarget> target = mCanvas->sharedRenderTarget();
    mCanvas->renderQueue().push(CallbackNode([weak, target](RenderContext& context) {
        if (const auto self = weak.lock()) self->runStrategy(context, target);
    }));
    mFpsMeasure.tick();
    // A rate that is not finite has no defined conversion to an integer, so the label then keeps
    // its text. A finite one is cut, not rounded: 59.9 shows as 59.
    if (const auto label = mFpsLabel.lock())
        if (std::isfinite(mFpsMeasure.lastFPS)) label->setText(std::to_string(int64_t(mFpsMeasure.lastFPS)));
}

void Playground::runStrategy(RenderContext& context, const std::shared_ptr<const RenderTarget>& target) {
    // Read once, so that the texture check and the switch agree even if the mode is changed
    // meanwhile.
    const PlaygroundRenderMode mode = renderMode.load();
    if (!mTempTexture || (mode == PlaygroundRenderMode::compute && !mTempTexture2)) return;
    // The animation advances by frame, not by time. The absolute sine repeats after pi, about 314
    // frames, which is some 5.2 seconds at 60 frames per second.
    mT += 0.01f;
    // The strategies open encoders of their own on this command buffer, which can have only one
    // open at a time.
    context.endEncoding();
    switch (mode) {
    case PlaygroundRenderMode::renderTargetSwitching: renderTargetSwitching(context, target->texture->mtlTexture()); return;
    case PlaygroundRenderMode::multipleRenderTargets: multipleRenderTargets(context, target->texture->mtlTexture()); return;
    case PlaygroundRenderMode::compute: computeGroups(context, *target); return;
    }
}

// Composites with two passes for each group: fill the temporary texture, then blend it into the
// target at the group's opacity. With the background that makes 1 + 2 * GROUP_COUNT passes a
// frame.
void Playground::renderTargetSwitching(RenderContext& context, const std::shared_ptr<gpu::Texture>& target) {
    const uint32_t w = target->width(), h = target->height();
    const std::shared_ptr<gpu::Texture>& temp = mTempTexture->mtlTexture();
    gpu::RenderPassDescriptor tempPass;
    tempPass.colorAttachments[0].texture = temp;
    // A load action ignores the scissor rectangle, so each pass wipes the whole texture and
    // nothing of the previous group remains.
    tempPass.colorAttachments[0].loadAction = gpu::LoadAction::clear;
    tempPass.colorAttachments[0].storeAction = gpu::StoreAction::store;
    gpu::RenderPassDescriptor mainPass;
    mainPass.colorAttachments[0].texture = target;
    // Each pass on the target has to keep what the earlier ones drew; clearing here would leave
    // only the last group. The background is therefore drawn as a full quad.
    mainPass.colorAttachments[0].loadAction = gpu::LoadAction::load;
    mainPass.colorAttachments[0].storeAction = gpu::StoreAction::store;

    const RGBAColor clear = mCanvas->clearColor();
    const gpu::shader::float4 background{clear.rgb.r(), clear.rgb.g(), clear.rgb.b(), clear.a};
    {
        const auto e = groupEncoder(context, mainPass);
        setViewport(*e, w, h);
        e->setScissorRect({0, 0, w, h});
        e->setRenderPipelineState(mDebugCompositeGroupClearPSO->state());
        bindQuad(*e);
        e->setFragmentBytes(&background, sizeof background, 0);
        drawQuad(*e);
        e->endEncoding();
    }
    const gpu::shader::float4 content{CONTENT_COLOR[0], CONTENT_COLOR[1], CONTENT_COLOR[2], CONTENT_COLOR[3]};
    for (int64_t i = 1; i <= GROUP_COUNT; ++i) {
        const Group g = group(i, mT);
        // Both passes share this rectangle, so the blend covers just the pixels that the fill has
        // written.
        const gpu::ScissorRect scissor = scissorOf(clippedToTarget(g.square, {int64_t(w), int64_t(h)}));
        {
            const auto e = groupEncoder(context, tempPass);
            setViewport(*e, w, h);
            e->setScissorRect(scissor);
            e->setRenderPipelineState(mDebugCompositeGroupClearPSO->state());
            bindQuad(*e);
            e->setFragmentBytes(&content, sizeof content, 0);
            drawQuad(*e);
            e->endEncoding();
        }
        const auto e = groupEncoder(context, mainPass);
        setViewport(*e, w, h);
        e->setScissorRect(scissor);
        e->setRenderPipelineState(mDebugCompositeGroupPSO->state());
        bindQuad(*e);
        e->setFragmentTexture(temp, 0);
        e->setFragmentBytes(&g.opacity, sizeof g.opacity, 0);
        drawQuad(*e);
        e->endEncoding();
    }
}

// Composites in one pass, with the temporary texture as the second attachment. Inside each square
// the draws run in a fixed order: clear the temporary, fill it with the content, blend it into
// attachment 0. Without the clear, what the group before left in the overlap would still be there.
void Playground::multipleRenderTargets(RenderContext& context, const std::shared_ptr<gpu::Texture>& target) {
    const uint32_t w = target->width(), h = target->height();
    const std::shared_ptr<gpu::Texture>& temp = mTempTexture->mtlTexture();
    gpu::RenderPassDescriptor pass;
    const RGBAColor clear = mCanvas->clearColor();
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = gpu::LoadAction::clear;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::store;
    // The background the other strategies draw: the first draw below fills only attachment 1.
    pass.colorAttachments[0].clearColor = {clear.rgb.r(), clear.rgb.g(), clear.rgb.b(), clear.a};
    pass.colorAttachments[1].texture = temp;
    pass.colorAttachments[1].loadAction = gpu::LoadAction::clear;
    // The temporary is read only within this pass, so its contents need not be kept.
    pass.colorAttachments[1].storeAction = gpu::StoreAction::dontCare;
    const auto e = groupEncoder(context, pass);
    setViewport(*e, w, h);
    e->setScissorRect({0, 0, w, h});
    const gpu::shader::float4 background{clear.rgb.r(), clear.rgb.g(), clear.rgb.b(), clear.a};
    e->setRenderPipelineState(mMrtCompositeColorPSO->state());
    bindQuad(*e);
    e->setFragmentBytes(&background, sizeof background, 0);
    drawQuad(*e);
    const gpu::shader::float4 content{CONTENT_COLOR[0], CONTENT_COLOR[1], CONTENT_COLOR[2], CONTENT_COLOR[3]};
    for (int64_t i = 1; i <= GROUP_COUNT; ++i) {
        const Group g = group(i, mT);
        e->setScissorRect(scissorOf(clippedToTarget(g.square, {int64_t(w), int64_t(h)})));
        e->setRenderPipelineState(mMrtClearTempPSO->state());
        bindQuad(*e);
        drawQuad(*e);
        e->setRenderPipelineState(mMrtCompositeColorPSO->state());
        bindQuad(*e);
        e->setFragmentBytes(&content, sizeof content, 0);
        drawQuad(*e);
        e->setRenderPipelineState(mMrtCompositeGroupPSO->state());
        bindQuad(*e);
        // The texture read here is also attachment 1 of the open pass, which lets the blend follow
        // the fill without a new pass.
        e->setFragmentTexture(temp, 0);
        e->setFragmentBytes(&g.opacity, sizeof g.opacity, 0);
        drawQuad(*e);
    }
    e->endEncoding();
}

// Composites off screen with compute dispatches: each group fills its square in mTempTexture2 and
// is composited from there into mTempTexture, and a blit then draws the collected result into the
// target.
void Playground::computeGroups(RenderContext& context, const RenderTarget& target) {
    if (!engine.lock()) fatalError("CompositeGroupPerformancePlayground: the engine is gone");
    const std::shared_ptr<RenderOperation>& blit = context.renderer->operations()[size_t(RenderNodeType::blit)];
    if (!blit) fatalError("CompositeGroupPerformancePlayground: the renderer has no blit operation");
    const std::shared_ptr<gpu::Texture>& targetTexture = target.texture->mtlTexture();
    const uint64_t w = targetTexture->width(), h = targetTexture->height();
    // The sizes are narrowed to 32 bits below, which would silently cut larger ones.
    if (w > std::numeric_limits<uint32_t>::max() || h > std::numeric_limits<uint32_t>::max())
        fatalError("CompositeGroupPerformancePlayground: the target is larger than 32-bit sizes");
    const std::shared_ptr<gpu::Texture>& main = mTempTexture->mtlTexture();
    const std::shared_ptr<gpu::Texture>& groupTexture = mTempTexture2->mtlTexture();
    const auto e = context.commandBuffer->makeComputeCommandEncoder();
    const gpu::GridSize threads{THREADGROUP_SIDE, THREADGROUP_SIDE, 1};
    // Rounds up so that a last, partly used threadgroup is counted. With S for THREADGROUP_SIDE, a
    // side of S gives (2S - 1) / S = 1 and a side of S + 1 gives 2S / S = 2.
    const auto groupsFor = [](uint64_t side) { return uint32_t((side + THREADGROUP_SIDE - 1) / THREADGROUP_SIDE); };

    const gpu::shader::float4 transparent{0, 0, 0, 0};
    const PlaygroundGroupRect whole{0, 0, uint32_t(w), uint32_t(h)};
    // The collecting texture starts transparent, or the groups of the last frame would remain in
    // it.
    e->setComputePipelineState(mClearColorComputePSO);
    e->setTexture(main, 0);
    e->setBytes(&transparent, sizeof transparent, 0);
    e->setBytes(&whole, sizeof whole, 1);
    e->dispatchThreadgroups({groupsFor(w), groupsFor(h), 1}, threads);

    const gpu::shader::float4 content{CONTENT_COLOR[0], CONTENT_COLOR[1], CONTENT_COLOR[2], CONTENT_COLOR[3]};
    for (int64_t i = 1; i <= GROUP_COUNT; ++i) {
        const Group g = group(i, mT);
        // The width serves for both directions because group() returns squares.
        const uint32_t n = groupsFor(uint64_t(g.square.size.x));
        const PlaygroundGroupRect square{uint32_t(g.square.origin.x), uint32_t(g.square.origin.y),
                                         uint32_t(g.square.size.x), uint32_t(g.square.size.y)};
        e->setComputePipelineState(mClearColorComputePSO);
        e->setTexture(groupTexture, 0);
        e->setBytes(&content, sizeof content, 0);
        e->setBytes(&square, sizeof square, 1);
        e->dispatchThreadgroups({n, n, 1}, threads);
        // The composite's grid has the fill's size and no origin: it covers the top left.
        e->setComputePipelineState(mCompositeGroupComputePSO);
        e->setTexture(groupTexture, 0);
        e->setTexture(main, 1);
        e->setBytes(&g.opacity, sizeof g.opacity, 0);
        e->dispatchThreadgroups({n, n, 1}, threads);
        // Dispatches run in order on the software GPU: each sees the textures the one before wrote.
        e->memoryBarrierWithBuffers();
    }
    e->endEncoding();

    // The target is loaded, not cleared, so the blit goes over what it already holds. The compute
    // encoder has to be ended before this, because the blit draws with a render encoder.
    context.renderTarget = RenderTarget(target.texture, gpu::LoadAction::load);
    blit->render(BlitNode(mTempTexture->handle()), context);
}

}  // namespace pemlark
