// The shader library, function constants and pipeline-state checks.
#include "tests/platform/GpuTestSupport.hpp"

#include "platform/gpu/Rasterizer+Private.hpp"

#include <random>

namespace pemlark::gpu::test {
namespace {

// Exercises a library whose factory picks one of two template instantiations from function
// constants, checking the choice by function pointer and by a drawn pixel. The function goes from
// makeFunction into a descriptor, then into a pipeline state, and runs when drawPrimitives is
// called. A table of descriptors then separates pipeline states that are accepted from those
// refused with a given message. The last test needs no device: it runs equal spans through two
// paths of blendSpan and compares the results.
template <int Scale>
void scaledFragment(FragmentSpan& s) {
    const ColorPlanes o = s.color(0);
    // Red carries the template argument, 0.25 for 1 and 0.5 for 2, so one pixel tells which
    // instantiation ran. Only the first s.count entries belong to the span.
    for (uint32_t i = 0; i < s.count; ++i)
        o.r[i] = 0.25f * Scale, o.g[i] = 0, o.b[i] = 0, o.a[i] = 1;
}

// Constant 0 (int) picks an instantiation when the function is made; constant 1 (bool) must
// be set.
Result<FragmentFunction> scaledFactory(const FunctionConstantValues& c) {
    // Tested before constant 0, which has a fallback, so a call with no constants at all fails
    // here.
    if (!c.boolValue(1))
        return Error::invalid("constant 1 is missing");
    // Without constant 0 this falls back to 1 and gives scaledFragment<1>. A value with no
    // instantiation, such as 7, ends in the default case as an error.
    switch (c.intOr(0, 1)) {
    case 1: return FragmentFunction{&scaledFragment<1>};
    case 2: return FragmentFunction{&scaledFragment<2>};
    default: return Error::invalid("constant 0 out of range");
    }
}

TEST(GpuLibrary, FunctionConstantsSelectTheEntryPointOnce) {
    Library library;
    library.addFragmentFunction("scaled", FragmentFactory(&scaledFactory));
    FunctionConstantValues two;
    two.setInt(0, 2);
    two.setBool(1, true);
    auto f = library.makeFunction("scaled", two);
    ASSERT_TRUE(f.ok());
    // The choice is visible as a plain function pointer before anything is drawn.
    EXPECT_EQ((*f)->fragment()->entry, &scaledFragment<2>);
    EXPECT_EQ((*f)->constants().intValue(0), 2);
    EXPECT_EQ((*f)->constants().boolValue(1), true);
    EXPECT_FALSE((*f)->constants().has(2));
    // Starting from a copy keeps constant 1 set, so the 7 in constant 0 is the only reason left to
    // fail.
    FunctionConstantValues bad = two;
    bad.setInt(0, 7);
    auto failed = library.makeFunction("scaled", bad);
    ASSERT_FALSE(failed.ok());
    // A substring search, so the library may put its own text around the factory's message.
    EXPECT_NE(failed.error().message.find("constant 0 out of range"), std::string::npos);
    EXPECT_FALSE(library.makeFunction("scaled"));  // needs constant 1
    auto missing = library.makeFunction("not_there", two);
    ASSERT_FALSE(missing.ok());
    // An unknown name has its own error code, which tells it apart from a factory that refused its
    // constants.
    EXPECT_EQ(missing.error().code, ErrorCode::notFound);
    EXPECT_FALSE(library.makeFunction("not_there"));
    EXPECT_EQ(library.functionNames(), std::vector<std::string>{"scaled"});
}

TEST(GpuLibrary, SpecialisedFunctionsDraw) {
    auto device = Device::create();
    Library library;
    library.addFragmentFunction("scaled", FragmentFactory(&scaledFactory));
    FunctionConstantValues two;
    two.setInt(0, 2);
    two.setBool(1, true);
    RenderPipelineDescriptor d;
    d.vertexFunction = testLibrary()->makeFunction("test_vertex");
    d.fragmentFunction = *library.makeFunction("scaled", two);
    d.colorAttachments[0].pixelFormat = PixelFormat::rgba8Unorm;
    auto pipeline = *device->makeRenderPipelineState(d);
    auto target = makeTarget(*device, PixelFormat::rgba8Unorm, 4, 4);
    // The long side runs along x + y = 8 and meets the 4 x 4 target only at its far corner, so
    // every pixel centre is covered.
    const TestVertex v[] = {pixelVertex(0, 0, 4, 4), pixelVertex(8, 0, 4, 4), pixelVertex(0, 8, 4, 4)};
    auto vb = device->makeBuffer(v, sizeof v, 0);
    renderPass(*device, colorPass(target), [&](RenderCommandEncoder& e) {
        e.setRenderPipelineState(pipeline);
        e.setVertexBuffer(vb, 0, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    // Half is not an exact 8-bit value (127/255 is 0.498, 128/255 is 0.502), hence one step of
    // tolerance. Instantiation 1 would give 0.25 and fail.
    EXPECT_NEAR(readTexture(*target, 1, 1).r, 0.5f, 1.0f / 255);
}

TEST(GpuLibrary, PipelineStatesRejectWhatCannotDraw) {
    auto device = Device::create();
    auto vertex = testLibrary()->makeFunction("test_vertex");
    auto fragment = testLibrary()->makeFunction("solid_fragment");
    struct Case {
        const char* label;
        std::function<void(RenderPipelineDescriptor&)> change;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"complete", [](RenderPipelineDescriptor&) {}, ""},
        {"depth only", [](RenderPipelineDescriptor& d) { d.fragmentFunction = nullptr; }, ""},
        {"no vertex function", [](RenderPipelineDescriptor& d) { d.vertexFunction = nullptr; }, "no vertex function"},
        {"fragment as vertex", [&](RenderPipelineDescriptor& d) { d.vertexFunction = fragment; }, "is not a vertex function"},
        {"vertex as fragment", [&](RenderPipelineDescriptor& d) { d.fragmentFunction = vertex; }, "is not a fragment function"},
        {"depth format as colour", [](RenderPipelineDescriptor& d) { d.colorAttachments[1].pixelFormat = PixelFormat::depth32Float; },
         "has format depth32Float"},
        {"blending an integer attachment",
         [](RenderPipelineDescriptor& d) {
             // Attachment 0 stays valid, so the message has to name index 1.
             d.colorAttachments[1].pixelFormat = PixelFormat::r32Sint;
             d.colorAttachments[1].blendingEnabled = true;
         },
         "blending on integer colour attachment 1"},
        {"stencil format without stencil", [](RenderPipelineDescriptor& d) { d.stencilAttachmentPixelFormat = PixelFormat::depth32Float; },
         "has no stencil"},
        {"two samples", [](RenderPipelineDescriptor& d) { d.sampleCount = 2; }, "sample count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Built afresh for each case, so one case's change cannot reach the next.
        RenderPipelineDescriptor d;
        d.vertexFunction = vertex;
        d.fragmentFunction = fragment;
        d.colorAttachments[0].pixelFormat = PixelFormat::bgra8Unorm;
        c.change(d);
        auto state = device->makeRenderPipelineState(d);
        if (*c.message == 0) {
            EXPECT_TRUE(state.ok());
        } else {
            // Stops here on an accepted state, since the next line reads error().
            ASSERT_FALSE(state.ok());
            EXPECT_NE(state.error().message.find(c.message), std::string::npos) << state.error().message;
        }
    }
}

TEST(GpuBlendKernels, VectorisedSourceOverMatchesTheGenericBlend) {
    std::mt19937 random(6);
    // Reaches past both ends of 0 to 1, so the clamp flag has values to act on.
    std::uniform_real_distribution<float> value(-0.3f, 1.3f);
    RenderPipelineColorAttachmentDescriptor over;
    over.blendingEnabled = true;
    over.destinationRGBBlendFactor = over.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp);
        // 77 is no multiple of 4, 8 or 16 (9 * 8 + 5), so a vector loop has a remainder to handle.
        const uint32_t n = 77;
        float src[2][4][MAX_SPAN_LENGTH], dst[2][4][MAX_SPAN_LENGTH];
        for (int c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < n; ++i) {
                src[0][c][i] = src[1][c][i] = value(random);
                dst[0][c][i] = dst[1][c][i] = value(random);
            }
        // Keeps every pixel, so it should not alter the result; passing it instead of null is the
        // only difference between the two calls.
        std::vector<uint8_t> keepAll(n, 1);
        auto planes = [](float (&p)[4][MAX_SPAN_LENGTH]) { return ColorPlanes{p[0], p[1], p[2], p[3]}; };
        blendSpan(over, {}, planes(src[0]), planes(dst[0]), n, nullptr, clamp);       // vectorised
        blendSpan(over, {}, planes(src[1]), planes(dst[1]), n, keepAll.data(), clamp);  // generic
        for (int c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_NEAR(dst[0][c][i], dst[1][c][i], 1e-6f) << c << " " << i;
    }
}

}  // namespace
}  // namespace pemlark::gpu::test
