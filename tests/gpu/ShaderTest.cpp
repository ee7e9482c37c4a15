/*
 * Checks how blend equations compare, how a render pipeline state is built into a slot the caller
 * owns, and how shaders and kernels find their functions by name. The pipeline tests first
 * register the test shaders, then build a Shader from two function names, and read the outcome
 * back through the descriptor that the platform state holds. The slot is the one piece of state
 * that passes from one getOrCreate call to the next. The library test looks before it adds a
 * function, since the names may already be registered. The final test expects the process to end
 * when a kernel function does not exist.
 */
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/Shader.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "platform/gpu/Pipeline.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using gpu::BlendFactor;
using gpu::BlendOperation;
using gpu::PixelFormat;

// Equal equations must hash alike, but unequal ones may collide. Two equations that differ in
// alphaBlendOp alone land in the same hash bucket, and equality then tells them apart.
TEST(BlendEquation, EqualityCoversTheOperationHashOnlyTheFactors) {
    const BlendEquation over{BlendFactor::one, BlendFactor::oneMinusSourceAlpha, BlendFactor::one,
                             BlendFactor::oneMinusSourceAlpha, BlendOperation::add};
    BlendEquation otherOp = over;
    otherOp.alphaBlendOp = BlendOperation::max;
    EXPECT_NE(over, otherOp);
    EXPECT_EQ(over.hash(), otherOp.hash());
    // For a changed factor just the inequality is asserted, because no hash function can promise
    // that different values give different hashes.
    BlendEquation otherFactor = over;
    otherFactor.dstA = BlendFactor::zero;
    EXPECT_NE(over, otherFactor);
    EXPECT_EQ(over, BlendEquation(over));
}

TEST(RenderPipelineState, TheSlotKeepsTheFirstState) {
    test::registerTestShaders();
    const auto shader = std::make_shared<Shader>(test::TEST_VERTEX, test::TEST_FRAGMENT);
    std::shared_ptr<RenderPipelineState> slot;
    // The empty slot makes this call build a state and store it; the label, format and sample
    // count given here are the ones that stay.
    const auto first = RenderPipelineState::getOrCreate(slot, "first", shader, std::nullopt, PixelFormat::bgra8Unorm, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(slot, first);
    // Nothing but the slot is compared: another format gives the same state.
    const auto second = RenderPipelineState::getOrCreate(slot, "second", shader, BlendEquation{},
                                                         PixelFormat::rgba16Float, 4);
    // These are the same object, although the second call asked for blending, rgba16Float and 4
    // samples. A caller that varies any of these therefore needs a separate slot for each
    // combination.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->targetPixelFormat(), PixelFormat::bgra8Unorm);
    EXPECT_EQ(second->state()->label(), "first");
}

TEST(RenderPipelineState, DescriptorOfTheEngineAttachments) {
    test::registerTestShaders();
    const auto shader = std::make_shared<Shader>(test::TEST_VERTEX, test::TEST_FRAGMENT);
    struct Case {
        const char* label;
        PixelFormat format;
        std::optional<BlendEquation> blend;
        int64_t samples;
    };
    // The source factors differ between colour and alpha, so mixing up those two fields would
    // show. The max operation likewise differs from the add that the colour channels are expected
    // to keep.
    const BlendEquation over{BlendFactor::one, BlendFactor::oneMinusSourceAlpha, BlendFactor::sourceAlpha,
                             BlendFactor::oneMinusSourceAlpha, BlendOperation::max};
    const Case cases[] = {
        {"bgra8 unblended", PixelFormat::bgra8Unorm, std::nullopt, 1},
        {"rgba16 blended, 4 samples", PixelFormat::rgba16Float, over, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The slot is new for each case; one shared by the loop would hand the first case's state
        // to the second.
        std::shared_ptr<RenderPipelineState> slot;
        const auto state = RenderPipelineState::getOrCreate(slot, c.label, shader, c.blend, c.format, c.samples);
        const gpu::RenderPipelineDescriptor& d = state->state()->descriptor();
        EXPECT_EQ(state->shader(), shader);
        EXPECT_EQ(state->targetPixelFormat(), c.format);
        EXPECT_EQ(d.colorAttachments[0].pixelFormat, c.format);
        // Attachment 1 holds integers whatever the target format is, while attachment 2 follows
        // the target format. Blending is never enabled on either, even when the case passes an
        // equation.
        EXPECT_EQ(d.colorAttachments[1].pixelFormat, PixelFormat::r32Sint);
        EXPECT_EQ(d.colorAttachments[2].pixelFormat, c.format);
        EXPECT_EQ(d.depthAttachmentPixelFormat, PixelFormat::depth32Float);
        EXPECT_EQ(d.sampleCount, uint32_t(c.samples));
        EXPECT_FALSE(d.colorAttachments[1].blendingEnabled);
        EXPECT_FALSE(d.colorAttachments[2].blendingEnabled);
        const auto& a0 = d.colorAttachments[0];
        EXPECT_EQ(a0.blendingEnabled, c.blend.has_value());
        if (c.blend) {
            EXPECT_EQ(a0.sourceRGBBlendFactor, c.blend->src);
            EXPECT_EQ(a0.destinationRGBBlendFactor, c.blend->dst);
            EXPECT_EQ(a0.sourceAlphaBlendFactor, c.blend->srcA);
            EXPECT_EQ(a0.destinationAlphaBlendFactor, c.blend->dstA);
            EXPECT_EQ(a0.alphaBlendOperation, c.blend->alphaBlendOp);
            // The operation in a BlendEquation applies to alpha alone: with max for alpha, colour
            // is still added.
            EXPECT_EQ(a0.rgbBlendOperation, BlendOperation::add);
        }
    }
}

TEST(RenderPipelineState, ConfigChangesTheDescriptorLast) {
    test::registerTestShaders();
    const auto shader = std::make_shared<Shader>(test::TEST_VERTEX, test::TEST_FRAGMENT);
    std::shared_ptr<RenderPipelineState> slot;
    // The callback receives the descriptor after the defaults are filled in, so its values win:
    // attachment 1 would otherwise be r32Sint and depth would be depth32Float. Attachment 0, which
    // the callback leaves alone, keeps the format passed as an argument.
    const auto state = RenderPipelineState::getOrCreate(
        slot, "blur", shader, std::nullopt, PixelFormat::bgra8Unorm, 1, [](gpu::RenderPipelineDescriptor& d) {
            d.colorAttachments[1].pixelFormat = PixelFormat::invalid;
            d.colorAttachments[2].pixelFormat = PixelFormat::invalid;
            d.depthAttachmentPixelFormat = PixelFormat::invalid;
        });
    const auto& d = state->state()->descriptor();
    EXPECT_EQ(d.colorAttachments[1].pixelFormat, PixelFormat::invalid);
    EXPECT_EQ(d.depthAttachmentPixelFormat, PixelFormat::invalid);
    EXPECT_EQ(d.colorAttachments[0].pixelFormat, PixelFormat::bgra8Unorm);
}

TEST(ShaderLib, MembersBindTheirFunctionNamesOnce) {
    // The renderer registers the real functions; stand-ins keep this test independent of it.
    auto library = gpu::Library::defaultLibrary();
    // The list is a snapshot taken before anything is added. That is enough here, as the two
    // checks below ask for different names.
    const std::vector<std::string> names = library->functionNames();
    const auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (!has("blit_vertex"))
        library->addVertexFunction("blit_vertex", gpu::VertexFunction{&test::passThroughVertex, 0});
    if (!has("fxaa_fragment"))
        library->addFragmentFunction("fxaa_fragment", gpu::FragmentFunction{&test::whiteFragment});
    // Bound as a reference, not a copy, so that the address comparison below can show that a
    // second call returns the same member.
    const std::shared_ptr<Shader>& fxaa = ShaderLib::fxaa();
    EXPECT_EQ(fxaa->vertexFunction()->name(), "blit_vertex");
    EXPECT_EQ(fxaa->fragmentFunction()->name(), "fxaa_fragment");
    EXPECT_EQ(&ShaderLib::fxaa(), &fxaa);

    const std::shared_ptr<ComputeKernel>& chunk = ShaderLib::calculateBoundsChunk();
    ASSERT_TRUE(chunk->pso());
    EXPECT_EQ(chunk->function()->name(), "calculate_bounds_chunk_kernel");
    EXPECT_EQ(chunk->pso()->function(), chunk->function());
    EXPECT_EQ(ShaderLib::calculateBoundsChunkResolve()->function()->name(), "calculate_bounds_chunk_resolve_kernel");
}

TEST(ComputeKernelDeathTest, AMissingFunctionEndsTheProgramWithItsName) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ComputeKernel("no_such_kernel_function"), "Could not create function named: no_such_kernel_function");
}

}  // namespace
}  // namespace pemlark
