/*
 * Exercises the shared graphics device and the typed buffers built on it. Failures that end the
 * program are checked in child processes by the message they print, while the other tests run in
 * the test process against the one device that GraphicsDevice::shared() returns. Because that
 * device outlives a single test, functions registered and samplers requested in one test are still
 * there for the next. The sampler tests cover identity, settings and actual sampling, and the
 * buffer tests compare GPU memory with the array it came from.
 */
#include "engine/gpu/GraphicsBuffer.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderPass.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include "tests/testkit/WaitableCount.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

namespace pemlark {
namespace {

class GraphicsDeviceDeathTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary again for each death statement instead of only
    // forking. The child therefore begins without a device, even if an earlier test in the parent
    // has already created one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GraphicsDeviceDeathTest, NoGpuEndsTheProgramAtFirstAccess) {
    // The variable is set inside the statement, so only the child sees it and later tests in the
    // parent keep their GPU. It has to be set before shared() is called, since the test is about
    // the first access.
    EXPECT_DEATH(
        {
            setenv("PEMLARK_GPU", "none", 1);
            (void)GraphicsDevice::shared();
        },
        "Metal is not supported");
}

TEST_F(GraphicsDeviceDeathTest, MissingFunctionsNameTheRequestedName) {
    EXPECT_DEATH((void)GraphicsDevice::shared().makeFunction("no_such_function"),
                 "Could not create function named: no_such_function");
    // The overload taking constants must report the requested name in the same way as the plain
    // one.
    gpu::FunctionConstantValues constants;
    constants.setInt(0, 3);
    EXPECT_DEATH((void)GraphicsDevice::shared().makeFunction("missing_with_constants", constants),
                 "Could not create function named: missing_with_constants");
}

TEST_F(GraphicsDeviceDeathTest, ImpossibleBuffersPipelinesAndPasses) {
    auto& device = GraphicsDevice::shared();
    // 2^62 bytes is more than any machine can supply, so the request fails on every host.
    // tryMakeBuffer reports that as an empty result, while makeBuffer ends the program for the
    // same size.
    const size_t impossible = size_t(1) << 62;
    EXPECT_FALSE(device.tryMakeBuffer(impossible, 0));
    EXPECT_TRUE(device.tryMakeBuffer(64, 0));  // still usable
    EXPECT_DEATH((void)device.makeBuffer(impossible), "Failed to create buffer!");
    // A default descriptor names no vertex function, and the device's message must carry the
    // pipeline's own reason after its prefix.
    EXPECT_DEATH((void)device.makeRenderPipelineState(gpu::RenderPipelineDescriptor{}),
                 "Failed to create pipeline state! Error: render pipeline: no vertex function");
    auto commandBuffer = device.makeCommandBuffer();
    EXPECT_DEATH((void)device.makeRenderEncoder(*commandBuffer, gpu::RenderPassDescriptor{}),
                 "Could not create RenderCommandEncoder!");
}

TEST(GraphicsDevice, RegisteredFunctionsAreFound) {
    // The lookup below goes through the device, so it succeeds only if the device searches this
    // same default library.
    gpu::Library::defaultLibrary()->addFragmentFunction("graphics_device_test_fragment",
                                                        gpu::FragmentFunction{[](gpu::FragmentSpan&) {}});
    auto f = GraphicsDevice::shared().makeFunction("graphics_device_test_fragment");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->functionType(), gpu::FunctionType::fragment);
    EXPECT_EQ(f->name(), "graphics_device_test_fragment");
}

TEST(GraphicsDevice, CreationCallsWaitForTheDeviceMutex) {
    auto& device = GraphicsDevice::shared();
    // Counts finished makers: add() runs after both creation calls, so the value stays 0 while
    // either of them is waiting.
    waiting::WaitableCount made;
    std::thread maker;
    // update() holds the device mutex while this lambda runs. The thread is started inside it but
    // declared outside, because joining it here would deadlock: the maker needs the mutex that
    // this lambda's caller still holds.
    device.device().update([&](std::shared_ptr<gpu::Device>&) {
        maker = std::thread([&] {
            (void)device.makeBuffer(16);
            (void)device.makeTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, 4, 4, false));
            made.add();
        });
        EXPECT_FALSE(made.changesWithin(std::chrono::milliseconds(30)));
        EXPECT_EQ(made.value(), 0);  // blocked while the mutex is held
    });
    maker.join();
    EXPECT_EQ(made.value(), 1);
}

TEST(GraphicsDevice, FirstSamplerRequestsFromManyThreadsGiveOneState) {
    // No earlier test asks for this sampler, so these are its first requests.
    auto& device = GraphicsDevice::shared();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own slot without a lock and the
    // vector never reallocates under them.
    std::vector<gpu::SamplerState*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = device.linearMinNearestMagClampSamplerState().get(); });
    // Joining first makes every slot's write visible to the comparison below.
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ(s, seen[0]);
}

// One row of the sampler table: a getter of the device and the descriptor values its state must
// have. The getter is a member pointer, so one loop can call them all.
struct SamplerCase {
    const char* label;
    std::shared_ptr<gpu::SamplerState> (GraphicsDevice::*get)();
    gpu::SamplerMinMagFilter min, mag;
    gpu::SamplerMipFilter mip;
    gpu::SamplerAddressMode address;
};

TEST(GraphicsDevice, SamplerStatesOfTheTable) {
    using F = gpu::SamplerMinMagFilter;
    using M = gpu::SamplerMipFilter;
    using A = gpu::SamplerAddressMode;
    // Filters are listed as min, mag, mip. In the mixed rows linear comes first, meaning smooth
    // when shrinking and nearest when enlarging. The "clamp" getters use clampToZero, the others
    // clampToEdge.
    const SamplerCase cases[] = {
        {"nearest", &GraphicsDevice::nearestSamplerState, F::nearest, F::nearest, M::notMipmapped, A::clampToEdge},
        {"linear", &GraphicsDevice::linearSamplerState, F::linear, F::linear, M::notMipmapped, A::clampToEdge},
        {"linear min nearest mag", &GraphicsDevice::linearMinNearestMagSamplerState, F::linear, F::nearest,
         M::notMipmapped, A::clampToEdge},
        {"nearest clamp", &GraphicsDevice::nearestClampSamplerState, F::nearest, F::nearest, M::notMipmapped,
         A::clampToZero},
        {"linear clamp", &GraphicsDevice::linearClampSamplerState, F::linear, F::linear, M::notMipmapped, A::clampToZero},
        {"bilinear clamp", &GraphicsDevice::bilinearClampSamplerState, F::linear, F::linear, M::linear, A::clampToZero},
        {"linear min nearest mag clamp", &GraphicsDevice::linearMinNearestMagClampSamplerState, F::linear, F::nearest,
         M::notMipmapped, A::clampToZero},
    };
    auto& device = GraphicsDevice::shared();
    std::set<gpu::SamplerState*> distinct;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = (device.*c.get)();
        ASSERT_TRUE(s);
        // A second request must give the same object, not an equal new one.
        EXPECT_EQ(s, (device.*c.get)());
        const auto& d = s->descriptor();
        EXPECT_EQ(d.minFilter, c.min);
        EXPECT_EQ(d.magFilter, c.mag);
        EXPECT_EQ(d.mipFilter, c.mip);
        EXPECT_EQ(d.sAddressMode, c.address);
        EXPECT_EQ(d.tAddressMode, c.address);
        EXPECT_TRUE(d.normalizedCoordinates);
        distinct.insert(s.get());
    }
    // Seven rows must yield seven states, so no two getters share one.
    EXPECT_EQ(distinct.size(), 7u);
}

TEST(GraphicsDevice, ClampSamplersReadTransparentBlackOutside) {
    auto& device = GraphicsDevice::shared();
    auto texture = device.makeTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, 2, 2, false));
    // Four opaque red texels: in bgra order the bytes 0, 0, 255, 255 are blue 0, green 0, red 255,
    // alpha 255. A row is 2 texels of 4 bytes, hence the stride of 8 below.
    const uint8_t texels[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    texture->replaceRegion(gpu::Region::make2D(0, 0, 2, 2), 0, texels, 8);
    // With normalized coordinates, u = 1.5 lands at 3.0 in a texture 2 texels wide. Linear
    // filtering then blends columns 2 and 3, both outside, so no red from the edge leaks into the
    // expected zero.
    const gpu::Rgba outside = device.linearClampSamplerState()->sample(*texture, 1.5f, 0.5f);
    EXPECT_EQ(outside, (gpu::Rgba{0, 0, 0, 0}));
    // The same point with clampToEdge repeats the last column, which gives full red.
    const gpu::Rgba repeated = device.linearSamplerState()->sample(*texture, 1.5f, 0.5f);
    EXPECT_EQ(repeated, (gpu::Rgba{1, 0, 0, 1}));
}

struct Element16 {
    float values[4];
};

TEST(GraphicsBuffer, MirrorsTheArrayBytes) {
    const std::vector<Element16> data = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 10, 11, 12}}};
    const UniformBuffer<Element16> buffer(data);
    ASSERT_TRUE(buffer.buffer());
    // Three elements of 16 bytes each.
    EXPECT_EQ(buffer.buffer()->length(), 48u);
    EXPECT_EQ(std::memcmp(buffer.buffer()->contents(), data.data(), 48), 0);
    EXPECT_EQ(buffer.buffer()->storageMode(), gpu::StorageMode::shared);
    // uniforms() reads the first element: its last value is 4, where the final element would give
    // 12.
    EXPECT_EQ(buffer.uniforms().values[3], 4.0f);
    const GPUBufferWrapper& wrapper = buffer;
    EXPECT_EQ(wrapper.buffer(), buffer.buffer());
}

TEST(GraphicsBuffer, AnEmptyArrayStillGetsABuffer) {
    const GraphicsBuffer<Element16> empty(std::vector<Element16>{});
    ASSERT_TRUE(empty.buffer());
    // With no elements the buffer is still one element long, 16 bytes here, so there is a real
    // buffer to bind.
    EXPECT_EQ(empty.buffer()->length(), sizeof(Element16));
}

}  // namespace
}  // namespace pemlark
