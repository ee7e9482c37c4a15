// Render state of the software GPU: blending, depth and stencil, multisampling, attachment
// formats and actions, discarding, indexed and instanced draws.
#include "tests/platform/GpuTestSupport.hpp"

#include "platform/gpu/PixelConversion.hpp"

#include <cmath>

namespace pemlark::gpu::test {
namespace {

// Gives the four corners of an axis-aligned rectangle in pixels of a w x h target, in strip order:
// the second row of two follows the first, so the two triangles share the middle diagonal. The uv
// follow the target and not the rectangle: with w = 20, x from 5 to 20 gives u from 0.25 to 1. A
// caller that wants other uv changes the vertices afterwards, as the sampling test does.
std::vector<TestVertex> quad(float x0, float y0, float x1, float y1, uint32_t w, uint32_t h,
                             std::array<float, 4> color, float z = 0) {
    // The depth is put into the finished vertex, so one z holds for all four corners and the
    // rectangle has constant depth.
    auto v = [&](float x, float y) {
        TestVertex t = pixelVertex(x, y, w, h, color, x / float(w), y / float(h));
        t.position[2] = z;
        return t;
    };
    return {v(x0, y0), v(x1, y0), v(x0, y1), v(x1, y1)};  // a strip
}

Rgba pixel(const Texture& t, uint32_t x, uint32_t y) { return readTexture(t, x, y); }

// Compares each channel by absolute difference. The checks are not fatal, so one call can report
// several channels; a failure names these lines, which is why callers in loops add a SCOPED_TRACE.
void expectNear(Rgba a, Rgba b, float tolerance) {
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
    EXPECT_NEAR(a.a, b.a, tolerance);
}

// Draws a solid quad over a target cleared to `clear`, with the given pipeline set-up.
std::shared_ptr<Texture> drawSolid(Device& device, const PipelineSetup& setup, ClearColor clear,
                                   std::array<float, 4> color, uint32_t w = 8, uint32_t h = 8,
                                   std::function<void(RenderCommandEncoder&)> extra = {}) {
    // Target and pipeline take the same format from the set-up, so a case changes both by naming
    // one format.
    auto target = makeTarget(device, setup.format, w, h);
    auto pipeline = makePipeline(device, setup);
    auto buffer = vertexBuffer(device, quad(0, 0, float(w), float(h), w, h, color));
    // The clear colour is the destination of the blend: the quad covers the whole target, so any
    // pixel can be read as one blend of `color` over `clear`.
    renderPass(device, colorPass(target, LoadAction::clear, clear), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(buffer, 0, 0);
        // Runs after the pipeline and the vertices are set and before the draw, so state set here,
        // such as the blend colour, applies to that draw. The test is needed because calling an
        // empty std::function throws.
        if (extra)
            extra(e);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    });
    return target;
}

// Runs each factor and operation through a real draw and compares one pixel with the blend
// equation worked out by hand, source * src op destination * dst.
TEST(GpuBlending, FactorsAndOperations) {
    auto device = Device::create();
    // S is the source, D the destination and K the blend colour. Within each of them the four
    // channels differ, so a result that uses the wrong channel shows up.
    const Rgba S{0.6f, 0.4f, 0.2f, 0.5f}, D{0.25f, 0.5f, 0.75f, 0.8f}, K{0.1f, 0.2f, 0.3f, 0.4f};
    using F = BlendFactor;
    struct Case {
        const char* label;
        F src, dst;
        BlendOperation op;
        Rgba expected;
    };
    // A colour factor applied to alpha uses the alpha of that colour: "source colour" gives 0.5 *
    // 0.5 = 0.25. The saturated factor is min(0.5, 1 - 0.8) = 0.2 for the colours but 1 for alpha,
    // so alpha stays 0.5. Min and max ignore the factors: both are zero there, yet the results are
    // plain S or D values.
    const Case cases[] = {
        {"replace", F::one, F::zero, BlendOperation::add, S},
        {"source-over", F::one, F::oneMinusSourceAlpha, BlendOperation::add,
         {0.6f + 0.25f * 0.5f, 0.4f + 0.5f * 0.5f, 0.2f + 0.75f * 0.5f, 0.5f + 0.8f * 0.5f}},
        {"source alpha", F::sourceAlpha, F::oneMinusSourceAlpha, BlendOperation::add,
         {0.3f + 0.125f, 0.2f + 0.25f, 0.1f + 0.375f, 0.25f + 0.4f}},
        {"source colour", F::sourceColor, F::zero, BlendOperation::add, {0.36f, 0.16f, 0.04f, 0.25f}},
        {"one minus source colour", F::oneMinusSourceColor, F::zero, BlendOperation::add,
         {0.6f * 0.4f, 0.4f * 0.6f, 0.2f * 0.8f, 0.5f * 0.5f}},
        {"destination colour", F::destinationColor, F::zero, BlendOperation::add, {0.15f, 0.2f, 0.15f, 0.4f}},
        {"one minus destination colour", F::oneMinusDestinationColor, F::zero, BlendOperation::add,
         {0.6f * 0.75f, 0.4f * 0.5f, 0.2f * 0.25f, 0.5f * 0.2f}},
        {"destination alpha", F::zero, F::destinationAlpha, BlendOperation::add,
         {0.25f * 0.8f, 0.5f * 0.8f, 0.75f * 0.8f, 0.64f}},
        {"one minus destination alpha", F::oneMinusDestinationAlpha, F::zero, BlendOperation::add,
         {0.6f * 0.2f, 0.4f * 0.2f, 0.2f * 0.2f, 0.5f * 0.2f}},
        {"source alpha saturated", F::sourceAlphaSaturated, F::zero, BlendOperation::add,
         {0.6f * 0.2f, 0.4f * 0.2f, 0.2f * 0.2f, 0.5f}},
        {"blend colour (mix blit)", F::blendColor, F::oneMinusBlendColor, BlendOperation::add,
         {0.6f * 0.1f + 0.25f * 0.9f, 0.4f * 0.2f + 0.5f * 0.8f, 0.2f * 0.3f + 0.75f * 0.7f, 0.5f * 0.4f + 0.8f * 0.6f}},
        {"blend alpha", F::blendAlpha, F::oneMinusBlendAlpha, BlendOperation::add,
         {0.6f * 0.4f + 0.25f * 0.6f, 0.4f * 0.4f + 0.5f * 0.6f, 0.2f * 0.4f + 0.75f * 0.6f, 0.5f * 0.4f + 0.8f * 0.6f}},
        {"subtract", F::one, F::one, BlendOperation::subtract, {0.35f, -0.1f, -0.55f, -0.3f}},
        {"reverse subtract", F::one, F::one, BlendOperation::reverseSubtract, {-0.35f, 0.1f, 0.55f, 0.3f}},
        {"min", F::zero, F::zero, BlendOperation::min, {0.25f, 0.4f, 0.2f, 0.5f}},
        {"max", F::zero, F::zero, BlendOperation::max, {0.6f, 0.5f, 0.75f, 0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A float target keeps results below zero, which the two subtract cases need: 0.4 - 0.5 =
        // -0.1 in green would read as 0 from a unorm target.
        PipelineSetup setup{"solid_fragment", PixelFormat::rgba16Float};
        setup.blend.blendingEnabled = true;
        // Colour and alpha share factors and operation, so the alpha in each expected value comes
        // from the same table row as its colours.
        setup.blend.sourceRGBBlendFactor = setup.blend.sourceAlphaBlendFactor = c.src;
        setup.blend.destinationRGBBlendFactor = setup.blend.destinationAlphaBlendFactor = c.dst;
        setup.blend.rgbBlendOperation = setup.blend.alphaBlendOperation = c.op;
        // D goes in as the clear colour and S as the vertex colour. K is set in every case, though
        // only the rows with blend colour or blend alpha factors depend on it.
        auto target = drawSolid(*device, setup, {D.r, D.g, D.b, D.a}, {S.r, S.g, S.b, S.a}, 8, 8,
                                [&](RenderCommandEncoder& e) { e.setBlendColor(K.r, K.g, K.b, K.a); });
        expectNear(pixel(*target, 3, 5), c.expected, 2e-3f);
    }
}

// Green is the channel that proves the source is clamped first: -2 becomes 0 and 0 + 0.5 gives the
// expected 0.5, while clamping the sum alone would give 0. Red ends at 1 either way, and blue is
// the plain sum 0.25 + 0.5 = 0.75.
TEST(GpuBlending, UnormTargetsClampSourceAndResult) {
    auto device = Device::create();
    PipelineSetup setup{"solid_fragment", PixelFormat::rgba8Unorm};
    setup.blend.blendingEnabled = true;
    // Only the destination factors are set. The source factors stay at their defaults, which have
    // to act as one for the expected sums to hold.
    setup.blend.destinationRGBBlendFactor = setup.blend.destinationAlphaBlendFactor = BlendFactor::one;
    // 1.5 is clamped to 1 before blending; 0.5 + 1 saturates; -2 + 0.5 clamps to 0.
    auto target = drawSolid(*device, setup, {0.5, 0.5, 0.5, 0.5}, {1.5f, -2.0f, 0.25f, 0.25f});
    expectNear(pixel(*target, 0, 0), {1.0f, 0.5f, 0.75f, 0.75f}, 1.0f / 255);
}

// The set-up names no blend state, so the mixing has to happen in the fragment function, which
// reads the pixel already there. With source alpha 0.5 half of the target remains: red is 0.25 +
// 0.2 * 0.5 = 0.35 and alpha 0.5 + 1 * 0.5 = 1.
TEST(GpuBlending, ProgrammableBlendingReadsTheTarget) {
    auto device = Device::create();
    auto target = drawSolid(*device, {"over_fragment", PixelFormat::bgra8Unorm}, {0.2, 0.4, 0.6, 1.0},
                            {0.25f, 0.0f, 0.25f, 0.5f});
    expectNear(pixel(*target, 7, 7), {0.25f + 0.1f, 0.2f, 0.25f + 0.3f, 1.0f}, 1.0f / 255);
}

// One pipeline serves targets of every colour format: values convert at the attachment.
TEST(GpuAttachmentFormats, APipelineDrawsIntoEveryColourFormat) {
    auto device = Device::create();
    // The pipeline is made once per outer format and then used unchanged for all seven targets, so
    // most draws go to a format other than the one the pipeline was made with.
    for (PixelFormat made : {PixelFormat::bgra8Unorm, PixelFormat::rgba16Float}) {
        auto pipeline = makePipeline(*device, {"over_fragment", made});
        for (PixelFormat format : {PixelFormat::bgra8Unorm, PixelFormat::rgba8Unorm, PixelFormat::rgba16Float,
                                   PixelFormat::rgba16Unorm, PixelFormat::rg16Float, PixelFormat::r16Float,
                                   PixelFormat::r8Unorm}) {
            SCOPED_TRACE(std::string(toString(made)) + " into " + std::string(toString(format)));
            const uint32_t w = 70, h = 9;
            auto target = makeTarget(*device, format, w, h);
            auto buffer = vertexBuffer(*device, quad(0, 0, float(w), float(h), w, h, {0.5f, 0.25f, 0.125f, 0.5f}));
            renderPass(*device, colorPass(target, LoadAction::clear, {0.5, 1.0, 0.25, 1.0}), [&](RenderCommandEncoder& e) {
                e.setRenderPipelineState(pipeline);
                e.setVertexBuffer(buffer, 0, 0);
                e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            });
            const uint32_t channels = channelCount(format);
            // Missing channels read as g 0, b 0, a 1 in the blend as well.
            const Rgba dst{0.5f, channels > 1 ? 1.0f : 0.0f, channels > 2 ? 0.25f : 0.0f, channels > 3 ? 1.0f : 1.0f};
            // Source-over with source alpha 0.5. For a four-channel target this is 0.75, 0.75,
            // 0.25 and 1.
            Rgba expected{0.5f + dst.r * 0.5f, 0.25f + dst.g * 0.5f, 0.125f + dst.b * 0.5f, 0.5f + dst.a * 0.5f};
            // The blend gives values for all four channels, but reading the target back returns
            // fixed ones for those it does not store. An r8Unorm target therefore expects 0.75, 0,
            // 0, 1, although its blend gave 0.25 in green.
            if (channels < 4)
                expected.a = 1;
            if (channels < 3)
                expected.b = 0;
            if (channels < 2)
                expected.g = 0;
            // One step of an 8-bit channel is allowed, since the unorm targets round 0.75 and
            // 0.25; the same bound serves the wider formats.
            expectNear(pixel(*target, 66, 4), expected, 1.0f / 255);
        }
    }
}

// The mismatch is between the pass and the pipeline, so both are created without trouble and the
// error appears only on the command buffer that renderPass returns.
TEST(GpuAttachmentFormats, IntegerAttachmentWithFloatPipelineIsAnEncodingError) {
    auto device = Device::create();
    auto target = makeTarget(*device, PixelFormat::r32Sint, 4, 4);
    auto pipeline = makePipeline(*device, {"solid_fragment", PixelFormat::bgra8Unorm});
    auto buffer = vertexBuffer(*device, quad(0, 0, 4, 4, 4, 4, {1, 1, 1, 1}));
    auto cb = renderPass(*device, colorPass(target), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(buffer, 0, 0);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    });
    EXPECT_EQ(cb->status(), CommandBufferStatus::error);
    // Fatal on purpose: the next line dereferences the error.
    ASSERT_TRUE(cb->error());
    EXPECT_NE(cb->error()->message.find("colour attachment 0"), std::string::npos) << cb->error()->message;
}

TEST(GpuAttachments, LoadStoreAndClearActions) {
    auto device = Device::create();
    const uint32_t w = 130, h = 70;
    auto pipeline = makePipeline(*device, {"solid_fragment", PixelFormat::rgba8Unorm});
    auto buffer = vertexBuffer(*device, quad(0, 0, 10, 10, w, h, {1, 0, 0, 1}));
    // One whole pass for each call, with blue as the clear colour and, if asked, a red 10 x 10
    // square in the corner. Calls work on the same texture, so each one starts from what the
    // earlier ones stored.
    auto run = [&](std::shared_ptr<Texture> target, LoadAction load, StoreAction store, bool draw) {
        auto pass = colorPass(target, load, {0, 0, 1, 1});
        pass.colorAttachments[0].storeAction = store;
        renderPass(*device, pass, [&](RenderCommandEncoder& e) {
            e.setRenderPipelineState(pipeline);
            e.setVertexBuffer(buffer, 0, 0);
            if (draw)
                e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        });
    };
    auto target = makeTarget(*device, PixelFormat::rgba8Unorm, w, h);
    run(target, LoadAction::clear, StoreAction::store, false);  // a pass without draws still clears
    EXPECT_EQ(pixel(*target, 129, 69), (Rgba{0, 0, 1, 1}));
    // Despite its name this holds zeros only; the loop below sets byte 1 of each pixel in the
    // copy. The content is thus green with alpha 0, the (0, 1, 0, 0) expected further down, which
    // neither the clear colour nor the quad could give.
    const std::vector<uint8_t> green(w * h * 4, 0);
    std::vector<uint8_t> content = green;
    for (size_t i = 1; i < content.size(); i += 4)
        content[i] = 255;
    target->replaceRegion(Region::make2D(0, 0, w, h), 0, content.data(), w * 4);
    // Loading must keep the uploaded pixels outside the square: (5, 5) turns red, (100, 50) keeps
    // its green.
    run(target, LoadAction::load, StoreAction::store, true);
    EXPECT_EQ(pixel(*target, 5, 5), (Rgba{1, 0, 0, 1}));
    EXPECT_EQ(pixel(*target, 100, 50), (Rgba{0, 1, 0, 0}));
    // The pass clears to blue, but without a store the texture must still show the green from
    // before.
    run(target, LoadAction::clear, StoreAction::dontCare, true);  // nothing is stored
    EXPECT_EQ(pixel(*target, 100, 50), (Rgba{0, 1, 0, 0}));
}

// A memoryless texture has no contents before or after a pass, so a pass may clear it and drop it
// but neither load nor store it.
TEST(GpuAttachments, MemorylessAttachmentsOnlyLiveInTiles) {
    auto device = Device::create();
    auto memoryless = makeTarget(*device, PixelFormat::r32Sint, 16, 16, 1, StorageMode::memoryless);
    auto target = makeTarget(*device, PixelFormat::rgba8Unorm, 16, 16);
    RenderPassDescriptor pass = colorPass(target);
    pass.colorAttachments[1].texture = memoryless;
    pass.colorAttachments[1].loadAction = LoadAction::clear;
    pass.colorAttachments[1].storeAction = StoreAction::dontCare;
    auto queue = device->makeCommandQueue();
    auto cb = queue->makeCommandBuffer();
    // The accepted pass comes first, and its encoder is ended before the same command buffer is
    // asked for further ones.
    auto encoder = cb->makeRenderCommandEncoder(pass);
    ASSERT_TRUE(encoder);
    encoder->endEncoding();
    // Loading or storing a memoryless texture is not a pass that can be drawn.
    pass.colorAttachments[1].loadAction = LoadAction::load;
    // A refusal gives a null encoder at once. It must not spoil the command buffer, which is
    // committed below and has to complete with the one good pass.
    EXPECT_FALSE(cb->makeRenderCommandEncoder(pass));
    pass.colorAttachments[1].loadAction = LoadAction::clear;
    pass.colorAttachments[1].storeAction = StoreAction::store;
    EXPECT_FALSE(cb->makeRenderCommandEncoder(pass));
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(cb->status(), CommandBufferStatus::completed);
}

// Functions of the unused-attachment tests: counting into attachment 1, showing that count in
// attachment 0, and a solid colour that declares attachment 0 alone.
void countIntoSecond(FragmentSpan& s) {
    // The values of attachment 1 are read and written in place, so the function adds to what
    // earlier draws of the pass left there.
    int32_t* counts = s.integer(1);
    for (uint32_t i = 0; i < s.count; ++i) counts[i] += 1;
}

// Turns a count into a red level, a quarter for each: a count of 2 gives 0.5, about 128 in an
// 8-bit target. It reads attachment 1 and writes attachment 0, so it must declare both.
void showSecondCount(FragmentSpan& s) {
    const int32_t* counts = s.integer(1);
    const ColorPlanes o = s.color(0);
    for (uint32_t i = 0; i < s.count; ++i) {
        o.r[i] = float(counts[i]) * 0.25f;
        o.g[i] = o.b[i] = 0;
        o.a[i] = 1;
    }
}

// Built at the first call and then shared by all later ones; C++ runs the initializer of a local
// static once, even with several threads.
const std::shared_ptr<Library>& attachmentLibrary() {
    static const std::shared_ptr<Library> library = [] {
        auto l = std::make_shared<Library>();
        l->addVertexFunction("test_vertex", VertexFunction{&testVertex, 6});
        // `attachments` is a bit mask in which bit n stands for colour attachment n: 0b010 is the
        // second alone, 0b011 the first two. It has to match what the entry function touches.
        l->addFragmentFunction("count_into_second", FragmentFunction{.entry = &countIntoSecond, .attachments = 0b010});
        l->addFragmentFunction("show_second_count", FragmentFunction{.entry = &showSecondCount, .attachments = 0b011});
        l->addFragmentFunction("solid_first_only",
                               FragmentFunction{.entry = &solidFragment, .attachments = COLOR_ATTACHMENT_0});
        return l;
    }();
    return library;
}

// Makes a pipeline from the library above. `withCounts` must agree with the pass: true when the
// pass has the r32Sint texture at attachment 1, false when it has only the colour target.
std::shared_ptr<RenderPipelineState> attachmentPipeline(Device& device, const char* fragment, bool sourceOver,
                                                        bool withCounts = true) {
    RenderPipelineDescriptor d;
    d.vertexFunction = attachmentLibrary()->makeFunction("test_vertex");
    d.fragmentFunction = attachmentLibrary()->makeFunction(fragment);
    d.colorAttachments[0].pixelFormat = PixelFormat::bgra8Unorm;
    // The source factor is one, so vertex colours are expected to be already multiplied by their
    // alpha.
    if (sourceOver) {
        auto& a = d.colorAttachments[0];
        a.blendingEnabled = true;
        a.sourceRGBBlendFactor = a.sourceAlphaBlendFactor = BlendFactor::one;
        a.destinationRGBBlendFactor = a.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    }
    if (withCounts) d.colorAttachments[1].pixelFormat = PixelFormat::r32Sint;
    auto state = device.makeRenderPipelineState(d);
    EXPECT_TRUE(state.ok());
    // A failed creation is reported by the check above and then returned as null, so the result is
    // never dereferenced without a value.
    return state.ok() ? *state : nullptr;
}

// Adds `counts` as a second attachment that lives for this pass only. Clear and dontCare suit a
// memoryless texture: with a load or a plain store the pass would get no encoder. The clear also
// gives the counting a known start.
RenderPassDescriptor passWithScratchCounts(std::shared_ptr<Texture> target, std::shared_ptr<Texture> counts) {
    RenderPassDescriptor pass = colorPass(std::move(target));
    pass.colorAttachments[1].texture = std::move(counts);
    pass.colorAttachments[1].loadAction = LoadAction::clear;
    pass.colorAttachments[1].storeAction = StoreAction::dontCare;
    return pass;
}

// Two overlapping draws count into a scratch attachment, then a draw with another pipeline shows
// the counts as red. The values have to survive both the change of draw and the change of
// pipeline, as nothing is stored in between.
TEST(GpuAttachments, AMemorylessAttachmentAFunctionUsesKeepsItsValuesThroughThePass) {
    auto device = Device::create();
    const uint32_t w = 16, h = 4;
    auto target = makeTarget(*device, PixelFormat::bgra8Unorm, w, h);
    auto counts = makeTarget(*device, PixelFormat::r32Sint, w, h, 1, StorageMode::memoryless);
    auto count = attachmentPipeline(*device, "count_into_second", false);
    auto show = attachmentPipeline(*device, "show_second_count", false);
    // `left` covers x from 0 to 10 and `right` from 5 to 16, so columns 5 to 9 are counted twice
    // and the others once.
    auto left = vertexBuffer(*device, quad(0, 0, 10, float(h), w, h, {1, 1, 1, 1}));
    auto right = vertexBuffer(*device, quad(5, 0, float(w), float(h), w, h, {1, 1, 1, 1}));
    auto all = vertexBuffer(*device, quad(0, 0, float(w), float(h), w, h, {1, 1, 1, 1}));
    renderPass(*device, passWithScratchCounts(target, counts), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(count);
        for (const auto& b : {left, right}) {
            e.setVertexBuffer(b, 0, 0);
            e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        }
        e.setRenderPipelineState(show);
        e.setVertexBuffer(all, 0, 0);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    });
    const auto px = readPixels<uint8_t>(*target);
    // Columns 2 and 12 have a count of 1, 0.25 * 255 = 63.75, and column 7 has 2, 127.5. The
    // tolerance of 1 leaves the rounding open.
    for (const auto& [x, level] : std::vector<std::pair<uint32_t, int>>{{2, 64}, {7, 128}, {12, 64}})
        EXPECT_NEAR(px[(1 * w + x) * 4 + 2], level, 1) << "x " << x;  // bgra: red is byte 2
}

// Draws the same two blended quads with and without a scratch attachment that the fragment
// function does not declare, and wants identical images.
TEST(GpuAttachments, AnUnusedMemorylessAttachmentChangesNoPixel) {
    auto device = Device::create();
    const uint32_t w = 300, h = 70;  // partly covered tiles on the right and at the bottom
    // The quads overlap, so blending over an earlier draw is compared too. Some edges, such as 3.5
    // and 299.5, run exactly through pixel centres and others between them, which puts the edge
    // rules into the comparison.
    auto a = vertexBuffer(*device, quad(3.5f, 2.25f, 250.75f, 60.5f, w, h, {0.5f, 0.25f, 0, 0.5f}));
    auto b = vertexBuffer(*device, quad(100.25f, 10, 299.5f, 69.75f, w, h, {0, 0.2f, 0.6f, 0.6f}));
    std::vector<std::vector<uint8_t>> results;
    for (bool scratch : {false, true}) {
        auto target = makeTarget(*device, PixelFormat::bgra8Unorm, w, h);
        RenderPassDescriptor pass = colorPass(target, LoadAction::clear, {0.1, 0.2, 0.3, 1});
        // This replaces the whole descriptor, including the clear colour given above, so the
        // colour is set again after it for both rounds.
        if (scratch)
            pass = passWithScratchCounts(target, makeTarget(*device, PixelFormat::r32Sint, w, h, 1,
                                                            StorageMode::memoryless));
        pass.colorAttachments[0].clearColor = {0.1, 0.2, 0.3, 1};
        // The last argument keeps the pipeline's attachments in step with those of the pass.
        auto pipeline = attachmentPipeline(*device, "solid_first_only", true, scratch);
        renderPass(*device, pass, [&](RenderCommandEncoder& e) {
            e.setRenderPipelineState(pipeline);
            for (const auto& buffer : {a, b}) {
                e.setVertexBuffer(buffer, 0, 0);
                e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            }
        });
        results.push_back(readPixels<uint8_t>(*target));
    }
    // Compared byte for byte without a tolerance: the extra attachment may not change even the
    // rounding.
    EXPECT_EQ(results[0], results[1]);
}

// Four reasons for a null encoder: attachments of different sizes, different sample counts, a
// resolve without a resolve texture, and no attachment at all.
TEST(GpuAttachments, PassesThatCannotBeDrawnGiveNoEncoder) {
    auto device = Device::create();
    auto cb = device->makeCommandQueue()->makeCommandBuffer();
    auto a = makeTarget(*device, PixelFormat::rgba8Unorm, 16, 16);
    auto b = makeTarget(*device, PixelFormat::rgba8Unorm, 16, 8);
    auto msaa = makeTarget(*device, PixelFormat::rgba8Unorm, 16, 16, 4);
    RenderPassDescriptor sizes = colorPass(a);
    sizes.colorAttachments[1].texture = b;
    EXPECT_FALSE(cb->makeRenderCommandEncoder(sizes));
    RenderPassDescriptor samples = colorPass(a);
    samples.colorAttachments[1].texture = msaa;
    EXPECT_FALSE(cb->makeRenderCommandEncoder(samples));
    RenderPassDescriptor resolve = colorPass(msaa);
    // The multisampled target alone is acceptable; what is missing is `resolveTexture`, which the
    // resolve test further down does set.
    resolve.colorAttachments[0].storeAction = StoreAction::multisampleResolve;
    EXPECT_FALSE(cb->makeRenderCommandEncoder(resolve));
    EXPECT_FALSE(cb->makeRenderCommandEncoder(RenderPassDescriptor{}));
}

// Draws a near and a far quad in both orders. The image and the stored depth must come out the
// same, which needs both the less comparison and the depth write.
TEST(GpuDepthStencil, NearerFragmentsWinInEitherOrder) {
    auto device = Device::create();
    const uint32_t w = 20, h = 20;
    auto depth = makeTarget(*device, PixelFormat::depth32Float, w, h);
    DepthStencilDescriptor dd;
    dd.depthCompareFunction = CompareFunction::less;
    dd.depthWriteEnabled = true;
    auto state = device->makeDepthStencilState(dd);
    // The empty braces leave blending at its defaults; the depth format that follows has to name
    // the format of the pass's depth texture.
    auto pipeline = makePipeline(*device, {"solid_fragment", PixelFormat::rgba8Unorm, {}, PixelFormat::depth32Float});
    auto nearQuad = vertexBuffer(*device, quad(0, 0, 15, 15, w, h, {1, 0, 0, 1}, 0.25f));
    auto farQuad = vertexBuffer(*device, quad(5, 5, 20, 20, w, h, {0, 1, 0, 1}, 0.75f));
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near first" : "far first");
        auto target = makeTarget(*device, PixelFormat::rgba8Unorm, w, h);
        RenderPassDescriptor pass = colorPass(target);
        pass.depthAttachment.texture = depth;
        // Both rounds share one depth texture. Without the clear the second would test against the
        // first one's depths, and its near quad at 0.25 would fail less against the stored 0.25.
        pass.depthAttachment.loadAction = LoadAction::clear;
        pass.depthAttachment.storeAction = StoreAction::store;
        renderPass(*device, pass, [&](RenderCommandEncoder& e) {
            e.setRenderPipelineState(pipeline);
            e.setDepthStencilState(state);
            for (const auto& b : nearFirst ? std::vector{nearQuad, farQuad} : std::vector{farQuad, nearQuad}) {
                e.setVertexBuffer(b, 0, 0);
                e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            }
        });
        // (10, 10) lies in the overlap and must show the near quad, (17, 17) only in the far quad,
        // and (2, 18) in neither, so it keeps the cleared colour.
        EXPECT_EQ(pixel(*target, 10, 10), (Rgba{1, 0, 0, 1}));
        EXPECT_EQ(pixel(*target, 17, 17), (Rgba{0, 1, 0, 1}));
        EXPECT_EQ(pixel(*target, 2, 18), (Rgba{0, 0, 0, 0}));
        float stored[3];
        depth->getBytes(&stored[0], 4, Region::make2D(10, 10, 1, 1), 0);
        depth->getBytes(&stored[1], 4, Region::make2D(17, 17, 1, 1), 0);
        depth->getBytes(&stored[2], 4, Region::make2D(2, 18, 1, 1), 0);
        EXPECT_FLOAT_EQ(stored[0], 0.25f);
        EXPECT_FLOAT_EQ(stored[1], 0.75f);
        // An uncovered pixel stores the depth it was cleared to. The descriptor sets no value, so
        // this also checks the default of 1, the farthest depth.
        EXPECT_FLOAT_EQ(stored[2], 1.0f);
    }
}

TEST(GpuDepthStencil, StencilMasksLaterDrawsAndDiscardedPixelsKeepIt) {
    auto device = Device::create();
    const uint32_t w = 16, h = 16;
    auto stencil = makeTarget(*device, PixelFormat::stencil8, w, h);
    auto target = makeTarget(*device, PixelFormat::rgba8Unorm, w, h);
    // Draw 1 inverts the stencil where it keeps pixels (even columns of the left half);
    // draw 2 colours where the stencil equals 0xFF.
    DepthStencilDescriptor mark;
    // Inverting the cleared value 0 gives 0xFF, the reference of the second draw. The comparison
    // is left at its default, which has to let each fragment pass.
    StencilDescriptor invert;
    invert.depthStencilPassOperation = StencilOperation::invert;
    // Front and back get the same operations, so the result does not depend on which way the
    // strip's triangles face.
    mark.frontFaceStencil = mark.backFaceStencil = invert;
    DepthStencilDescriptor test;
    StencilDescriptor equal;
    // The value compared with is not part of this state; the encoder supplies it through
    // setStencilReferenceValue. The pass operation stays at its default, which must leave the
    // stencil as it is, since the marks are read back after this draw.
    equal.stencilCompareFunction = CompareFunction::equal;
    test.frontFaceStencil = test.backFaceStencil = equal;
    auto marking = makePipeline(*device, {"even_columns_fragment", PixelFormat::rgba8Unorm, {}, PixelFormat::invalid,
                                          PixelFormat::stencil8});
    auto colouring = makePipeline(*device, {"solid_fragment", PixelFormat::rgba8Unorm, {}, PixelFormat::invalid,
                                            PixelFormat::stencil8});
    auto left = vertexBuffer(*device, quad(0, 0, 8, 16, w, h, {0, 0, 1, 1}));
    auto all = vertexBuffer(*device, quad(0, 0, 16, 16, w, h, {1, 1, 1, 1}));
    RenderPassDescriptor pass = colorPass(target);
    pass.stencilAttachment.texture = stencil;
    pass.stencilAttachment.loadAction = LoadAction::clear;
    pass.stencilAttachment.storeAction = StoreAction::store;
    renderPass(*device, pass, [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(marking);
        e.setDepthStencilState(device->makeDepthStencilState(mark));
        e.setVertexBuffer(left, 0, 0);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        e.setRenderPipelineState(colouring);
        e.setDepthStencilState(device->makeDepthStencilState(test));
        // Must come before the second draw: with a reference of 0 that draw would colour exactly
        // the pixels that were not marked. The first draw does not need it, as inverting uses no
        // reference.
        e.setStencilReferenceValue(0xFF);
        e.setVertexBuffer(all, 0, 0);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    });
    const auto s = readPixels<uint8_t>(*stencil);
    for (uint32_t x = 0; x < w; ++x) {
        SCOPED_TRACE(x);
        // Columns 0, 2, 4 and 6. The odd ones of the left half were discarded, so their stencil
        // stays 0 although the quad covered them; the right half was never covered by the first
        // draw.
        const bool marked = x < 8 && x % 2 == 0;
        EXPECT_EQ(s[3 * w + x], marked ? 0xFF : 0);
        // White replaces whatever the marking draw wrote in the marked columns. Elsewhere the
        // stencil test fails and the cleared colour remains.
        EXPECT_EQ(pixel(*target, x, 3), marked ? (Rgba{1, 1, 1, 1}) : (Rgba{0, 0, 0, 0}));
    }
}

// The four samples of each pixel live in a memoryless texture and only their average reaches
// `resolved`, so edge pixels show how many samples the quad covered.
TEST(GpuMultisample, ResolveAveragesTheCoveredSamples) {
    auto device = Device::create();
    const uint32_t w = 20, h = 4;
    auto msaa = makeTarget(*device, PixelFormat::rgba8Unorm, w, h, 4, StorageMode::memoryless);
    auto resolved = makeTarget(*device, PixelFormat::rgba8Unorm, w, h);
    // The final 4 is the sample count, equal to that of the target; depth and stencil are absent.
    auto pipeline = makePipeline(*device, {"solid_fragment", PixelFormat::rgba8Unorm, {}, PixelFormat::invalid,
                                           PixelFormat::invalid, 4});
    // The right edge at x = 10.3 covers one of the four samples of pixel 10 (x offsets 0.375,
    // 0.875, 0.125, 0.625), and x = 14.7 three of pixel 14.
    auto a = vertexBuffer(*device, quad(0, 0, 10.3f, 4, w, h, {1, 1, 1, 1}));
    auto b = vertexBuffer(*device, quad(12, 0, 14.7f, 4, w, h, {1, 1, 1, 1}));
    RenderPassDescriptor pass = colorPass(msaa);
    // The resolve action needs the texture named on the next line; it is the only result of this
    // pass that can be read afterwards.
    pass.colorAttachments[0].storeAction = StoreAction::multisampleResolve;
    pass.colorAttachments[0].resolveTexture = resolved;
    renderPass(*device, pass, [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        for (const auto& buffer : {a, b}) {
            e.setVertexBuffer(buffer, 0, 0);
            e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        }
    });
    const auto px = readPixels<uint8_t>(*resolved);
    // Columns 8 to 17. Column 10 has one sample of four, 255 / 4 = 63.75, giving 64; column 14 has
    // three, 191.25, giving 191. Column 11 is the gap between the quads.
    const uint8_t expected[] = {255, 255, 64, 0, 255, 255, 191, 0, 0, 0};
    for (uint32_t x = 8; x < 18; ++x)
        EXPECT_EQ(px[(1 * w + x) * 4], expected[x - 8]) << x;
}

TEST(GpuDraws, IndexedStripsWithRestartAndInstances) {
    auto device = Device::create();
    const uint32_t w = 40, h = 10;
    auto target = makeTarget(*device, PixelFormat::r32Sint, w, h);
    auto pipeline = makePipeline(*device, {"winding_fragment", PixelFormat::r32Sint});
    // Two 5 x 5 squares as strips joined by a restart; instance 1 moves them right by 20 pixels.
    std::vector<TestVertex> v;
    // Each round appends four vertices, so the first square has indices 0 to 3 and the second 4 to
    // 7.
    for (float x0 : {0.0f, 10.0f}) {
        const auto q = quad(x0, 0, x0 + 5, 5, w, h, {1, 1, 1, 1});
        v.insert(v.end(), q.begin(), q.end());
    }
    // 0xFFFF ends the strip instead of naming a vertex. Without it the strip would run on from
    // vertex 3 to vertex 4 and fill the gap between the squares.
    const uint16_t indices[] = {0, 1, 2, 3, 0xFFFF, 4, 5, 6, 7};
    // One x, y pair for each instance. Clip space is 2 units wide, so on 40 pixels a shift of 1.0
    // is 20 pixels.
    const float offsets[] = {0, 0, 1.0f, 0};  // clip units: 20 pixels of 40
    auto vb = vertexBuffer(*device, v);
    auto ib = device->makeBuffer(indices, sizeof indices, 0);
    renderPass(*device, colorPass(target), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(vb, 0, 0);
        e.setVertexBytes(offsets, sizeof offsets, 1);
        // The count of 9 includes the restart index. The two instances read the same indices and
        // differ only by the offsets bound at slot 1.
        e.drawIndexedPrimitives(PrimitiveType::triangleStrip, 9, ib, 0, 2);
    });
    const auto counts = readPixels<int32_t>(*target);
    int covered = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The remainder lays the second instance over the first, so one condition describes
            // all four squares, which start at x = 0, 10, 20 and 30.
            const uint32_t lx = x % 20;
            const bool inside = y < 5 && (lx < 5 || (lx >= 10 && lx < 15));
            ASSERT_EQ(counts[y * w + x], inside ? 1 : 0) << x << ", " << y;
            covered += inside;
        }
    // Four squares of 25 pixels. `covered` sums the expected pattern, so this checks the condition
    // in the loop, while the assertion above compares the target with it.
    EXPECT_EQ(covered, 100);
}

// The buffer holds three indices. The first draw uses exactly those; the second asks for six and
// must fail the command buffer with an error rather than read past the end.
TEST(GpuDraws, IndexRangeBeyondTheBufferFailsTheCommandBuffer) {
    auto device = Device::create();
    auto target = makeTarget(*device, PixelFormat::rgba8Unorm, 4, 4);
    auto pipeline = makePipeline(*device, {"solid_fragment"});
    auto vb = vertexBuffer(*device, quad(0, 0, 4, 4, 4, 4, {1, 1, 1, 1}));
    const uint16_t indices[] = {0, 1, 2};
    auto ib = device->makeBuffer(indices, sizeof indices, 0);
    auto cb = renderPass(*device, colorPass(target), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(vb, 0, 0);
        e.drawIndexedPrimitives(PrimitiveType::triangle, 3, ib, 0);
        e.drawIndexedPrimitives(PrimitiveType::triangle, 6, ib, 0);
    });
    EXPECT_EQ(cb->status(), CommandBufferStatus::error);
    ASSERT_TRUE(cb->error());
    EXPECT_EQ(cb->error()->message, "drawIndexedPrimitives: index range beyond the index buffer");
}

TEST(GpuSampling, ClampToZeroReadsTransparentBlackOutside) {
    auto device = Device::create();
    auto texture = makeTarget(*device, PixelFormat::rgba8Unorm, 2, 2);
    // Four pixels of four bytes, row by row: red and green, then blue and white. The 8 below is
    // the length of one row in bytes.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    texture->replaceRegion(Region::make2D(0, 0, 2, 2), 0, texels, 8);
    const uint32_t w = 8, h = 8;
    for (auto mode : {SamplerAddressMode::clampToZero, SamplerAddressMode::clampToEdge}) {
        SCOPED_TRACE(mode == SamplerAddressMode::clampToZero ? "clamp to zero" : "clamp to edge");
        SamplerDescriptor sd;
        // Both axes get the same mode, as the corner pixels read below are outside the texture in
        // u and in v.
        sd.sAddressMode = sd.tAddressMode = mode;
        auto sampler = device->makeSamplerState(sd);
        auto target = makeTarget(*device, PixelFormat::rgba8Unorm, w, h);
        auto pipeline = makePipeline(*device, {"textured_fragment"});
        // uv from -0.5 to 1.5 over the target: the middle half shows the texture.
        auto v = quad(0, 0, float(w), float(h), w, h, {});
        for (auto& vertex : v)
            vertex.uv[0] = vertex.uv[0] * 2 - 0.5f, vertex.uv[1] = vertex.uv[1] * 2 - 0.5f;
        auto vb = vertexBuffer(*device, v);
        renderPass(*device, colorPass(target), [&](RenderCommandEncoder& e) {
            e.setRenderPipelineState(pipeline);
            e.setVertexBuffer(vb, 0, 0);
            e.setFragmentTexture(texture, 0);
            e.setFragmentSamplerState(sampler, 0);
            e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        });
        // Sampling happens at the pixel centre: x = 2 gives 2.5 / 8 * 2 - 0.5 = 0.125, inside the
        // first texel, and x = 5 gives 0.875, inside the second. Both modes must agree here.
        EXPECT_EQ(pixel(*target, 2, 2), (Rgba{1, 0, 0, 1}));
        EXPECT_EQ(pixel(*target, 5, 5), (Rgba{1, 1, 1, 1}));
        // Pixel 0 samples at -0.375 on both axes, outside the texture: transparent black with
        // clampToZero, the nearest corner texel, red, with clampToEdge.
        EXPECT_EQ(pixel(*target, 0, 0), mode == SamplerAddressMode::clampToZero ? (Rgba{0, 0, 0, 0}) : (Rgba{1, 0, 0, 1}));
        // Here u is 7.5 / 8 * 2 - 0.5 = 1.375 and v is -0.375, so the edge mode takes the last
        // texel of the first row, green.
        EXPECT_EQ(pixel(*target, 7, 0), mode == SamplerAddressMode::clampToZero ? (Rgba{0, 0, 0, 0}) : (Rgba{0, 1, 0, 1}));
    }
}

}  // namespace
}  // namespace pemlark::gpu::test
