/*
 * Draws a stroke node in place on the context's current target by encoding a chain of full-target
 * quads. The width picks one of two routes: two passes through one pooled float texture, or a seed
 * pass, flood passes and a resolve across two. Both routes end the open encoder, read the target
 * as a texture while writing intermediates, then reopen the target with its contents loaded and
 * draw the result over it. Pipelines are built on first use and kept in the operation's two maps,
 * which every stroke drawn through the same operation shares.
 */
#include "engine/render/StrokeOperation.hpp"

#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/EffectOperations.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

#include <cmath>

namespace pemlark {

using gpu::shader::StrokeUniforms;

std::optional<StrokeOperation::StrokeRenderApproach> StrokeOperation::forcedRenderApproach;

namespace {

// Steps beyond any texture: the schedule stops doubling there.
constexpr int64_t MAX_FLOOD_PASSES = 31;

// The step (dx, dy) is one texel in normalised coordinates along the axis of the pass: on a
// 200-pixel-wide texture the first pass gets (0.005, 0). The resolve pass works along no axis and
// gets (0, 0).
StrokeUniforms strokeUniforms(const StrokeNode& node, float dx, float dy) {
    StrokeUniforms u;
    u.color = {node.color.rgb.r(), node.color.rgb.g(), node.color.rgb.b(), node.color.a};
    u.direction = {dx, dy};
    u.width = node.width;
    return u;
}

const char* fragmentName(const StrokeOperation::PSOKey& key) {
    // The second pass has one function for all alignments; the alignment reaches it as a function
    // constant. The first pass needs two, because a centred stroke fills two channels and the
    // others one.
    if (!key.firstPass) return "stroke_fragment_pass2";
    return key.alignment == StrokeAlignment::center ? "stroke_fragment_pass1" : "stroke_fragment_pass1_single_channel";
}

const char* fragmentName(const StrokeOperation::JFAPSOKey& key) {
    switch (key.stage) {
        case StrokeOperation::JFAPSOKey::JFAStage::initialization: return "stroke_jfa_initialize_fragment";
        case StrokeOperation::JFAPSOKey::JFAStage::jumpFlood: return "stroke_jfa_flood_fragment";
        case StrokeOperation::JFAPSOKey::JFAStage::resolve: return "stroke_jfa_resolve_fragment";
    }
    // Reached only by a value outside the three enumerators, since each case returns.
    fatalError("StrokeOperation: unknown jump-flooding stage");
}


// The pipeline of a stroke pass: its fragment function specialised by alignment and
// antialiasing, into an intermediate of `intermediate` format or (none) the current target.
std::shared_ptr<RenderPipelineState> makeStrokePipeline(const char* fragment, StrokeAlignment alignment, bool antialias,
                                                        std::optional<gpu::PixelFormat> intermediate,
                                                        RenderContext& context) {
    GraphicsDevice& device = context.renderer->device();
    gpu::FunctionConstantValues constants;
    constants.setInt(gpu::shader::STROKE_ALIGNMENT, int32_t(alignment));
    constants.setBool(gpu::shader::STROKE_ANTIALIAS, antialias);
    // Both stages are specialised with the same constants, so alignment and antialiasing are fixed
    // per pipeline and don't travel in the uniforms.
    const auto shader = std::make_shared<Shader>(device.makeFunction("effects_blit_vertex", constants),
                                                 device.makeFunction(fragment, constants));
    std::shared_ptr<RenderPipelineState> pso;
    if (intermediate)
        RenderPipelineState::getOrCreate(pso, fragment, shader, std::nullopt, *intermediate, 1, &onlyAttachmentZero);
    else
        RenderPipelineState::getOrCreate(pso, fragment, shader, std::nullopt, context.renderTarget.pixelFormat(), 1);
    return pso;
}

}  // namespace

StrokeOperation::StrokeRenderApproach StrokeOperation::approachFor(float width) {
    // The override wins even over widths the other route would suit: 1 px forced to jump flooding
    // gets a seed pass and a resolve with no flood between them.
    if (forcedRenderApproach) return *forcedRenderApproach;
    return width >= STROKE_JUMP_FLOODING_WIDTH ? StrokeRenderApproach::jumpFlooding : StrokeRenderApproach::default_;
}

std::optional<StrokeOperation::FloodSchedule> StrokeOperation::floodSchedule(float width) {
    // Written as a negated comparison so that NaN, which compares false with everything, is turned
    // away along with zero and negative widths.
    if (!(width > 0) || !std::isfinite(width)) return std::nullopt;
    const int64_t rounds = int64_t(std::ceil(std::log2(double(width))));
    // At least one pass, because widths up to 1 give a logarithm of zero or less; the upper bound
    // keeps the shifts below within range for huge finite widths.
    const int64_t passes = std::min(std::max<int64_t>(rounds, 1), MAX_FLOOD_PASSES);
    FloodSchedule schedule;
    schedule.initialStep = int64_t(1) << (passes - 1);
    // The seed pass uses up the largest step, so flooding starts at half of it and halves down to
    // 1. Width 45: log2 is about 5.49, so 6 passes, an initial step of 32 and flood steps 16, 8,
    // 4, 2, 1. A single pass leaves the list empty.
    for (int64_t k = 0; k + 2 <= passes; ++k) schedule.floodSteps.push_back(int64_t(1) << (passes - 2 - k));
    return schedule;
}

const RenderPipelineState& StrokeOperation::pipelineState(PSOKey key, RenderContext& context) {
    auto& slot = mPipelineStates[key];
    if (!slot) {
        std::optional<gpu::PixelFormat> intermediate;
        // These formats must stay the same as the ones renderTwoPass picks for its texture, since
        // a pipeline has to match the attachment it draws into. The second pass leaves this empty
        // and draws into the target.
        if (key.firstPass)
            intermediate = key.alignment == StrokeAlignment::center ? gpu::PixelFormat::rg16Float : gpu::PixelFormat::r16Float;
        slot = makeStrokePipeline(fragmentName(key), key.alignment, key.antialias, intermediate, context);
    }
    return *slot;
}

const RenderPipelineState& StrokeOperation::jfaPipelineState(JFAPSOKey key, RenderContext& context) {
    auto& slot = mJfaPipelineStates[key];
    if (!slot) {
        std::optional<gpu::PixelFormat> intermediate;
        if (key.stage != JFAPSOKey::JFAStage::resolve) intermediate = gpu::PixelFormat::rgba16Float;
        slot = makeStrokePipeline(fragmentName(key), key.alignment, key.antialias, intermediate, context);
    }
    return *slot;
}

void StrokeOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const StrokeNode& node = any.as<StrokeNode>();
    if (approachFor(node.width) == StrokeRenderApproach::jumpFlooding)
        renderJumpFlooding(node, context);
    else
        renderTwoPass(node, context);
}

void StrokeOperation::renderTwoPass(const StrokeNode& node, RenderContext& context) {
    const std::shared_ptr<Texture> target = context.renderTarget.texture;
    const TexturePixelFormat format =
        node.alignment == StrokeAlignment::center ? TexturePixelFormat::rg16Float : TexturePixelFormat::r16Float;
    const std::shared_ptr<Texture> distances = context.takeReusableTexture(intermediateTextureDescriptor(context, format));
    // Only one encoder can be open on a command buffer, and the target cannot be sampled while it
    // is still the attachment being drawn.
    context.endEncoding();
    const Int2 size = distances->descriptor().size;
    {
        const RenderPipelineState& pso = pipelineState({true, node.alignment, node.antialias}, context);
        // The pooled texture's old contents are of no use, and the quad covers the whole of it, so
        // nothing is loaded.
        const auto pass1 = makeIntermediatePass(context, distances->mtlTexture(), gpu::LoadAction::dontCare);
        setFragmentBytes(*pass1, strokeUniforms(node, 1 / float(size.x), 0), 0);
        pass1->setFragmentTexture(target->mtlTexture(), 0);
        drawFullTargetQuad(*pass1, pso);
        pass1->endEncoding();
    }
    // Has to be set before the encoder is reopened: the stroke goes over what the target already
    // holds, which any other load action could lose.
    context.renderTarget.loadAction = gpu::LoadAction::load;
    const RenderPipelineState& pso = pipelineState({false, node.alignment, node.antialias}, context);
    gpu::RenderCommandEncoder& pass2 = context.renderEncoder();
    setFragmentBytes(pass2, strokeUniforms(node, 0, 1 / float(size.y)), 0);
    pass2.setFragmentTexture(distances->mtlTexture(), 0);
    drawFullTargetQuad(pass2, pso);
    // Given back only after the last pass that reads it has been encoded, so that a later user of
    // the texture encodes after this stroke.
    context.returnReusableTexture(distances);
}

// A width that is not positive and finite has no schedule: nothing is drawn.
void StrokeOperation::renderJumpFlooding(const StrokeNode& node, RenderContext& context) {
    const std::optional<FloodSchedule> schedule = floodSchedule(node.width);
    // Leaves before any texture is taken or the encoder is ended, so the context is untouched.
    if (!schedule) return;
    const std::shared_ptr<Texture> target = context.renderTarget.texture;
    const TextureDescriptor descriptor = intermediateTextureDescriptor(context, TexturePixelFormat::rgba16);
    const std::shared_ptr<Texture> a = context.takeReusableTexture(descriptor);
    const std::shared_ptr<Texture> b = context.takeReusableTexture(descriptor);
    context.endEncoding();
    using Stage = JFAPSOKey::JFAStage;
    {
        const RenderPipelineState& pso = jfaPipelineState({Stage::initialization, node.alignment, node.antialias}, context);
        const auto pass = makeIntermediatePass(context, a->mtlTexture(), gpu::LoadAction::dontCare);
        setFragmentBytes(*pass, schedule->initialStep, 0);
        pass->setFragmentTexture(target->mtlTexture(), 0);
        drawFullTargetQuad(*pass, pso);
        pass->endEncoding();
    }
    // The textures swap roles each round because a pass cannot sample its own attachment. The
    // seeds are in a, so round 0 reads a and writes b, and round 1 goes back. With the five steps
    // of width 45 the last round is k = 4, which writes b.
    for (size_t k = 0; k < schedule->floodSteps.size(); ++k) {
        const bool even = k % 2 == 0;
        const RenderPipelineState& pso = jfaPipelineState({Stage::jumpFlood, node.alignment, node.antialias}, context);
        const auto pass = makeIntermediatePass(context, (even ? b : a)->mtlTexture(), gpu::LoadAction::load);
        setFragmentBytes(*pass, schedule->floodSteps[k], 0);
        pass->setFragmentTexture((even ? a : b)->mtlTexture(), 0);
        drawFullTargetQuad(*pass, pso);
        pass->endEncoding();
    }
    context.renderTarget.loadAction = gpu::LoadAction::load;
    const RenderPipelineState& pso = jfaPipelineState({Stage::resolve, node.alignment, node.antialias}, context);
    gpu::RenderCommandEncoder& resolve = context.renderEncoder();
    setFragmentBytes(resolve, strokeUniforms(node, 0, 0), 0);
    // An even number of floods, zero included, ends in a and an odd number in b; this must agree
    // with the swapping in the loop above.
    resolve.setFragmentTexture((schedule->resultInFirst() ? a : b)->mtlTexture(), 0);
    drawFullTargetQuad(resolve, pso);
    context.returnReusableTexture(a);
    context.returnReusableTexture(b);
}

void registerStrokeOperation(RenderOperationTable& table) {
    // The table holds one shared operation, so its pipeline maps last from render to render;
    // registering again replaces it and starts with empty maps.
    table[size_t(RenderNodeType::stroke)] = std::make_shared<StrokeOperation>();
}

}  // namespace pemlark
