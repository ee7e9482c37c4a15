/*
 * Creates the process's Metal device with one command queue and the default shader library, and
 * makes the GPU objects the engine asks for. Creation on the device after construction runs inside
 * mDevice.update(), while command buffers and functions come from the stored queue and library.
 * Most failures end the program with a message; tryMakeBuffer(), makeTexture() and makeHeap()
 * instead hand a null result to the caller. Samplers are made on first use and kept, one for each
 * kind.
 */
#include "engine/gpu/GraphicsDevice.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Heap.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <string>

namespace pemlark {

// Initialisation of the static runs once, and threads that arrive meanwhile wait for it, so no
// caller sees a device without its queue and library.
GraphicsDevice& GraphicsDevice::shared() {
    static GraphicsDevice* const instance = [] {
        std::shared_ptr<gpu::Device> device = gpu::Device::createSystemDefault();
        if (!device)
            fatalError("Metal is not supported");
        // Lives until the process ends, like the device it wraps.
        static GraphicsDevice graphicsDevice(std::move(device));
        return &graphicsDevice;
    }();
    return *instance;
}

// Uses the parameter directly instead of mDevice.update(), since no other thread can reach the
// object yet. Queue and library are checked here, so the other methods use them without testing
// for null.
GraphicsDevice::GraphicsDevice(std::shared_ptr<gpu::Device> device) : mDevice(device) {
    mCommandQueue = device->makeCommandQueue();
    if (!mCommandQueue)
        fatalError("Failed to create command queue");
    mLibrary = device->makeDefaultLibrary();
    if (!mLibrary)
        fatalError("Could not create default Metal library");
}

GraphicsDevice::~GraphicsDevice() = default;

std::shared_ptr<gpu::CommandBuffer> GraphicsDevice::makeCommandBuffer() {
    auto commandBuffer = mCommandQueue->makeCommandBuffer();
    if (!commandBuffer)
        fatalError("Failed to create command buffer");
    return commandBuffer;
}

// Makes a new queue on each call and keeps no reference to it, so the caller owns its lifetime;
// makeCommandBuffer() goes on using the shared queue.
std::shared_ptr<gpu::CommandQueue> GraphicsDevice::makeIndependentCommandQueue() {
    auto queue = mDevice.update([](std::shared_ptr<gpu::Device>& d) { return d->makeIndependentCommandQueue(); });
    if (!queue)
        fatalError("Failed to create command queue");
    return queue;
}

// Metal allows one open encoder per command buffer, so the previous encoder on this buffer must
// have ended before this call.
std::shared_ptr<gpu::RenderCommandEncoder> GraphicsDevice::makeRenderEncoder(gpu::CommandBuffer& commandBuffer,
                                                                             const gpu::RenderPassDescriptor& descriptor) {
    auto encoder = commandBuffer.makeRenderCommandEncoder(descriptor);
    if (!encoder)
        fatalError("Could not create RenderCommandEncoder!");
    return encoder;
}

std::shared_ptr<gpu::Function> GraphicsDevice::makeFunction(std::string_view name) {
    auto function = mLibrary->makeFunction(name);
    if (!function)
        fatalError("Could not create function named: " + std::string(name));
    return function;
}

// Specialises the function with the given constants. This library call returns a result that has
// to be tested and then unwrapped, unlike the overload without constants, which yields the pointer
// itself.
std::shared_ptr<gpu::Function> GraphicsDevice::makeFunction(std::string_view name,
                                                            const gpu::FunctionConstantValues& constants) {
    auto function = mLibrary->makeFunction(name, constants);
    if (!function)
        fatalError("Could not create function named: " + std::string(name));
    return *function;
}

// Nothing is cached here: equal descriptors build a new state each time, so callers should keep
// the result.
std::shared_ptr<gpu::RenderPipelineState> GraphicsDevice::makeRenderPipelineState(
    const gpu::RenderPipelineDescriptor& descriptor) {
    auto state = mDevice.update([&](std::shared_ptr<gpu::Device>& d) { return d->makeRenderPipelineState(descriptor); });
    if (!state)
        fatalError("Failed to create pipeline state! Error: " + state.error().message);
    return *state;
}

// The bytes are copied during the call, so the caller's array may go afterwards. Options 0 mean
// shared storage with the default cache mode. For empty data the callers use the overload that
// takes only a length.
std::shared_ptr<gpu::Buffer> GraphicsDevice::makeBuffer(const void* bytes, size_t length) {
    auto buffer = mDevice.update([&](std::shared_ptr<gpu::Device>& d) { return d->makeBuffer(bytes, length, 0); });
    if (!buffer)
        fatalError("Failed to create buffer!");
    return buffer;
}

std::shared_ptr<gpu::Buffer> GraphicsDevice::makeBuffer(size_t length) {
    auto buffer = mDevice.update([&](std::shared_ptr<gpu::Device>& d) { return d->makeBuffer(length, 0); });
    if (!buffer)
        fatalError("Failed to create buffer!");
    return buffer;
}

// Null when the device cannot make the buffer, so a caller can free memory and try again or give
// up; it must test the result. makeTexture() and makeHeap() follow the same rule.
std::shared_ptr<gpu::Buffer> GraphicsDevice::tryMakeBuffer(size_t length, gpu::ResourceOptions options) {
    return mDevice.update([&](std::shared_ptr<gpu::Device>& d) { return d->makeBuffer(length, options); });
}

std::shared_ptr<gpu::Texture> GraphicsDevice::makeTexture(const gpu::TextureDescriptor& descriptor) {
    return mDevice.update([&](std::shared_ptr<gpu::Device>& d) { return d->makeTexture(descriptor); });
}

std::shared_ptr<gpu::Heap> GraphicsDevice::makeHeap(const gpu::HeapDescriptor& descriptor) {
    return mDevice.update([&](std::shared_ptr<gpu::Device>& d) { return d->makeHeap(descriptor); });
}

void GraphicsDevice::releaseRecycledMemory() { mDevice.value()->releaseRecycledMemory(); }

// Each kind has its own once flag, so threads asking for the same sampler wait for a single
// creation and different kinds do not block each other on a shared flag.
std::shared_ptr<gpu::SamplerState> GraphicsDevice::sampler(Sampler which) {
    std::call_once(mSamplerOnce[which], [&] {
        using gpu::SamplerAddressMode;
        using gpu::SamplerMinMagFilter;
        // Only the listed values are set; the rest keep the descriptor's defaults (no mip
        // filtering, clamp to edge, normalised coordinates).
        gpu::SamplerDescriptor d;
        // The two filters are chosen separately. The linearMinNearestMag kinds are linear in the
        // first and nearest in the second, so an image is smoothed when shrunk but keeps hard
        // pixel edges when enlarged.
        const bool linearMin = which != nearest && which != nearestClamp;
        const bool linearMag = which == linear || which == linearClamp || which == bilinearClamp;
        d.minFilter = linearMin ? SamplerMinMagFilter::linear : SamplerMinMagFilter::nearest;
        d.magFilter = linearMag ? SamplerMinMagFilter::linear : SamplerMinMagFilter::nearest;
        // Only this kind blends between mipmap levels; the others sample the base level even when
        // the texture has a full chain.
        if (which == bilinearClamp)
            d.mipFilter = gpu::SamplerMipFilter::linear;
        // These kinds read zero outside the 0 to 1 range instead of repeating the edge pixel. The
        // third coordinate keeps its default.
        if (which == nearestClamp || which == linearClamp || which == bilinearClamp || which == linearMinNearestMagClamp)
            d.sAddressMode = d.tAddressMode = SamplerAddressMode::clampToZero;
        auto state = mDevice.update([&](std::shared_ptr<gpu::Device>& device) { return device->makeSamplerState(d); });
        if (!state)
            fatalError("Failed to create sampler state");
        mSamplers[which] = std::move(state);
    });
    // Read without a lock: call_once returns only after the slot is filled, and the slot is not
    // written again.
    return mSamplers[which];
}

// The getters add no state of their own; repeated calls return the same sampler object.
std::shared_ptr<gpu::SamplerState> GraphicsDevice::nearestSamplerState() { return sampler(nearest); }
std::shared_ptr<gpu::SamplerState> GraphicsDevice::linearSamplerState() { return sampler(linear); }
std::shared_ptr<gpu::SamplerState> GraphicsDevice::linearMinNearestMagSamplerState() {
    return sampler(linearMinNearestMag);
}
std::shared_ptr<gpu::SamplerState> GraphicsDevice::nearestClampSamplerState() { return sampler(nearestClamp); }
std::shared_ptr<gpu::SamplerState> GraphicsDevice::linearClampSamplerState() { return sampler(linearClamp); }
std::shared_ptr<gpu::SamplerState> GraphicsDevice::bilinearClampSamplerState() { return sampler(bilinearClamp); }
std::shared_ptr<gpu::SamplerState> GraphicsDevice::linearMinNearestMagClampSamplerState() {
    return sampler(linearMinNearestMagClamp);
}

}  // namespace pemlark
