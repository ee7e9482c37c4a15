/*
 * Takes a GPU test from vertices to pixels that can be compared. A test makes a target, builds a
 * pipeline from the named shader functions, records draws through a callback and then reads the
 * target back. The shaders agree on one vertex layout and one numbering of varyings, so any of the
 * fragment functions can follow the single vertex function. Rendering has finished by the time the
 * pass helper returns, which lets the pixels be read straight away.
 */
#pragma once
// Shared fixtures of the software GPU tests: a device, small textures, and a few shader
// functions registered in a private library.
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark::gpu::test {

// Vertex layout of the test shaders: clip position, colour, texture coordinates.
struct TestVertex {
    float position[4];
    float color[4];
    float uv[2];
};

// Varyings: 0-3 colour, 4-5 uv. Buffer 1, when bound, holds clip-space (x, y) offsets per instance.
inline void testVertex(const Bindings& b, uint32_t vertexId, uint32_t instanceId, VertexOutput& out) {
    const TestVertex& v = b.array<TestVertex>(0)[vertexId];
    std::memcpy(out.position, v.position, sizeof v.position);
    // Instance i needs 8 * (i + 1) bytes, so instance 2 needs 24. An instance past the end of the
    // buffer keeps its position unshifted instead of reading beyond it.
    if (b.bufferLength(1) >= sizeof(float) * 2 * (instanceId + 1)) {
        const float* offsets = b.array<float>(1).data();
        // Scaling by w cancels the later division by w: with w = 2, an offset of 0.5 adds 1.0 here
        // and still moves the vertex by 0.5 after the division.
        out.position[0] += offsets[2 * instanceId] * v.position[3];
        out.position[1] += offsets[2 * instanceId + 1] * v.position[3];
    }
    std::memcpy(out.varyings, v.color, sizeof v.color);
    out.varyings[4] = v.uv[0];
    out.varyings[5] = v.uv[1];
}

// Writes the colour varying to attachment 0.
inline void solidFragment(FragmentSpan& s) {
    const ColorPlanes o = s.color(0);
    for (int c = 0; c < 4; ++c)
        std::memcpy(o.planes()[c], s.varying(c), s.count * sizeof(float));
}

// Samples texture 0 with sampler 0 at the uv varyings.
inline void texturedFragment(FragmentSpan& s) { s.sampleTexture(0, 0, 4, 5, s.color(0)); }

// Programmable blending: adds 1 for front faces and subtracts 1 for back faces in the integer
// attachment 0.
inline void windingFragment(FragmentSpan& s) {
    // The attachment's present values arrive in this array and are changed in place, so the count
    // adds up over draws: a front and a back face over the same pixel cancel to 0.
    int32_t* w = s.integer(0);
    const int32_t d = s.frontFacing ? 1 : -1;
    for (uint32_t i = 0; i < s.count; ++i)
        w[i] += d;
}

// Programmable source-over of the premultiplied colour varying onto attachment 0.
inline void overFragment(FragmentSpan& s) {
    // These planes hold the destination on entry and the result on exit. The factor comes from the
    // source alpha varying, so overwriting the planes one after another does not disturb it. For
    // example, source 0.5 at alpha 0.5 over 1.0 gives 0.5 + 1.0 * 0.5 = 1.0.
    const ColorPlanes o = s.color(0);
    const float* a = s.varying(3);
    for (int c = 0; c < 4; ++c) {
        const float* src = s.varying(c);
        float* d = o.planes()[c];
        for (uint32_t i = 0; i < s.count; ++i)
            d[i] = src[i] + d[i] * (1.0f - a[i]);
    }
}

// Keeps only pixels of even x and writes the colour there.
inline void evenColumnsFragment(FragmentSpan& s) {
    const ColorPlanes o = s.color(0);
    for (uint32_t i = 0; i < s.count; ++i) {
        // Comparing with 0 also works for negative x, where an odd value leaves a remainder of -1.
        if ((s.x + int32_t(i)) % 2 != 0) {
            s.discard(i);
            continue;
        }
        for (int c = 0; c < 4; ++c)
            o.planes()[c][i] = s.varying(c)[i];
    }
}

// The library is built on the first call and shared by all later ones; initialisation of a local
// static is thread-safe.
inline std::shared_ptr<Library> testLibrary() {
    static const std::shared_ptr<Library> library = [] {
        auto l = std::make_shared<Library>();
        // The 6 matches varyings 0 to 5, which testVertex fills; it has to grow with them.
        l->addVertexFunction("test_vertex", VertexFunction{&testVertex, 6});
        l->addFragmentFunction("solid_fragment", FragmentFunction{&solidFragment});
        l->addFragmentFunction("textured_fragment", FragmentFunction{&texturedFragment});
        l->addFragmentFunction("winding_fragment", FragmentFunction{&windingFragment});
        l->addFragmentFunction("over_fragment", FragmentFunction{&overFragment});
        // The flag declares that the function may discard pixels; it goes with the discard call in
        // evenColumnsFragment.
        l->addFragmentFunction("even_columns_fragment", FragmentFunction{&evenColumnsFragment, true});
        return l;
    }();
    return library;
}

struct PipelineSetup {
    const char* fragment = "solid_fragment";
    PixelFormat format = PixelFormat::rgba8Unorm;
    // The pixelFormat in here has no effect, as makePipeline replaces it with the format above.
    RenderPipelineColorAttachmentDescriptor blend = {};
    PixelFormat depth = PixelFormat::invalid;
    PixelFormat stencil = PixelFormat::invalid;
    uint32_t samples = 1;
};

inline std::shared_ptr<RenderPipelineState> makePipeline(Device& device, const PipelineSetup& p) {
    RenderPipelineDescriptor d;
    d.vertexFunction = testLibrary()->makeFunction("test_vertex");
    d.fragmentFunction = testLibrary()->makeFunction(p.fragment);
    d.colorAttachments[0] = p.blend;
    // This must follow the copy of the blend state, which would otherwise overwrite the format.
    d.colorAttachments[0].pixelFormat = p.format;
    d.depthAttachmentPixelFormat = p.depth;
    d.stencilAttachmentPixelFormat = p.stencil;
    d.sampleCount = p.samples;
    auto state = device.makeRenderPipelineState(d);
    // The error is read only if the state is not ok. A failure is recorded without ending the
    // test, and the caller then receives null.
    EXPECT_TRUE(state.ok()) << (state.ok() ? "" : state.error().message);
    return state.ok() ? *state : nullptr;
}

inline std::shared_ptr<Texture> makeTarget(Device& device, PixelFormat format, uint32_t w, uint32_t h,
                                           uint32_t samples = 1, StorageMode storage = StorageMode::shared) {
    TextureDescriptor d = TextureDescriptor::texture2D(format, w, h, false);
    d.usage = TEXTURE_USAGE_RENDER_TARGET | TEXTURE_USAGE_SHADER_READ;
    d.storageMode = storage;
    // The multisample type and the count are set together, because a plain 2-D texture with
    // several samples is refused.
    if (samples > 1) {
        d.textureType = TextureType::type2DMultisample;
        d.sampleCount = samples;
    }
    return device.makeTexture(d);
}

// A vertex in pixel coordinates of a w x h target, mapped to clip space.
inline TestVertex pixelVertex(float x, float y, uint32_t w, uint32_t h, std::array<float, 4> color = {1, 1, 1, 1},
                              float u = 0, float v = 0) {
    // Pixel y runs downwards and clip y upwards, hence the flip: (0, 0) maps to (-1, 1) and (w, h)
    // to (1, -1). Whole numbers are pixel edges, so a quad from 0 to w covers every column.
    return {{2.0f * x / float(w) - 1.0f, 1.0f - 2.0f * y / float(h), 0.0f, 1.0f},
            {color[0], color[1], color[2], color[3]},
            {u, v}};
}

inline std::shared_ptr<Buffer> vertexBuffer(Device& device, const std::vector<TestVertex>& vertices) {
    return device.makeBuffer(vertices.data(), vertices.size() * sizeof(TestVertex), 0);
}

// Runs one render pass and waits for it.
inline std::shared_ptr<CommandBuffer> renderPass(Device& device, const RenderPassDescriptor& pass,
                                                 const std::function<void(RenderCommandEncoder&)>& encode) {
    auto queue = device.makeCommandQueue();
    auto commandBuffer = queue->makeCommandBuffer();
    auto encoder = commandBuffer->makeRenderCommandEncoder(pass);
    EXPECT_TRUE(encoder);
    if (!encoder)
        return commandBuffer;
    // The callback runs before this function returns, so it may capture locals by reference. It
    // should leave ending the encoding to the next line, which must come before the commit.
    encode(*encoder);
    encoder->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    return commandBuffer;
}

inline RenderPassDescriptor colorPass(std::shared_ptr<Texture> target, LoadAction load = LoadAction::clear,
                                      ClearColor clear = {0, 0, 0, 0}) {
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = std::move(target);
    pass.colorAttachments[0].loadAction = load;
    // Storing keeps the rendered pixels in the texture after the pass, which reading them back
    // relies on.
    pass.colorAttachments[0].storeAction = StoreAction::store;
    pass.colorAttachments[0].clearColor = clear;
    return pass;
}

template <class T>
std::vector<T> readPixels(const Texture& t, uint32_t level = 0) {
    const size_t perPixel = bytesPerPixel(t.pixelFormat());
    // T is the type of one component, not of a pixel: a 20 x 5 rgba16Float level read as uint16_t
    // gives 20 * 5 * 8 / 2 = 400 elements. Rows are packed without padding.
    std::vector<T> out(size_t(t.levelWidth(level)) * t.levelHeight(level) * perPixel / sizeof(T));
    t.getBytes(out.data(), t.levelWidth(level) * perPixel, Region::make2D(0, 0, t.levelWidth(level), t.levelHeight(level)),
               level);
    return out;
}

}  // namespace pemlark::gpu::test
