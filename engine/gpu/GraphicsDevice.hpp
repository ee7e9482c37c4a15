#pragma once
// The one GPU device of the engine: the command queue, the shader library and the shared
// sampler states, and the resource-creating device calls, serialised behind the device mutex
// (a leaf lock). Failing to get a basic GPU object ends the program. Any thread.
#include "engine/foundation/Atomic.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

namespace pemlark {

class GraphicsDevice {
public:
    // Made on first use; ends the program with "Metal is not supported" when the machine has
    // no GPU device.
    static GraphicsDevice& shared();

    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;
    ~GraphicsDevice();

    // The device behind its mutex; code that needs the raw device locks it for single calls.
    [[nodiscard]] Atomic<std::shared_ptr<gpu::Device>>& device() { return mDevice; }
    [[nodiscard]] const std::shared_ptr<gpu::CommandQueue>& commandQueue() const { return mCommandQueue; }
    [[nodiscard]] const std::shared_ptr<gpu::Library>& library() const { return mLibrary; }

    [[nodiscard]] std::shared_ptr<gpu::CommandBuffer> makeCommandBuffer();
    // A command queue whose buffers execute on a GPU thread of its own, at once with the shared
    // queue's (the device's independent queue).
    [[nodiscard]] std::shared_ptr<gpu::CommandQueue> makeIndependentCommandQueue();
    [[nodiscard]] std::shared_ptr<gpu::RenderCommandEncoder> makeRenderEncoder(gpu::CommandBuffer& commandBuffer,
                                                                               const gpu::RenderPassDescriptor& descriptor);
    // End the program with "Could not create function named: " and the name when missing.
    [[nodiscard]] std::shared_ptr<gpu::Function> makeFunction(std::string_view name);
    [[nodiscard]] std::shared_ptr<gpu::Function> makeFunction(std::string_view name,
                                                              const gpu::FunctionConstantValues& constants);

    // These take the device mutex for the device call.
    [[nodiscard]] std::shared_ptr<gpu::RenderPipelineState> makeRenderPipelineState(
        const gpu::RenderPipelineDescriptor& descriptor);
    [[nodiscard]] std::shared_ptr<gpu::Buffer> makeBuffer(const void* bytes, size_t length);
    [[nodiscard]] std::shared_ptr<gpu::Buffer> makeBuffer(size_t length);
    // None when the device cannot make it; the device stays usable.
    [[nodiscard]] std::shared_ptr<gpu::Buffer> tryMakeBuffer(size_t length, gpu::ResourceOptions options);
    [[nodiscard]] std::shared_ptr<gpu::Texture> makeTexture(const gpu::TextureDescriptor& descriptor);
    [[nodiscard]] std::shared_ptr<gpu::Heap> makeHeap(const gpu::HeapDescriptor& descriptor);
    // Gives the memory the device keeps of ended resources back to the system.
    void releaseRecycledMemory();

    // Created on first request. "Clamp" means clamp to zero: outside the texture reads
    // transparent black. Only bilinearClampSamplerState filters between mip levels.
    [[nodiscard]] std::shared_ptr<gpu::SamplerState> nearestSamplerState();
    [[nodiscard]] std::shared_ptr<gpu::SamplerState> linearSamplerState();
    [[nodiscard]] std::shared_ptr<gpu::SamplerState> linearMinNearestMagSamplerState();
    [[nodiscard]] std::shared_ptr<gpu::SamplerState> nearestClampSamplerState();
    [[nodiscard]] std::shared_ptr<gpu::SamplerState> linearClampSamplerState();
    [[nodiscard]] std::shared_ptr<gpu::SamplerState> bilinearClampSamplerState();
    [[nodiscard]] std::shared_ptr<gpu::SamplerState> linearMinNearestMagClampSamplerState();

private:
    enum Sampler : int {
        nearest, linear, linearMinNearestMag, nearestClamp, linearClamp, bilinearClamp, linearMinNearestMagClamp,
        samplerCount
    };
    explicit GraphicsDevice(std::shared_ptr<gpu::Device> device);
    std::shared_ptr<gpu::SamplerState> sampler(Sampler which);

    Atomic<std::shared_ptr<gpu::Device>> mDevice;
    std::shared_ptr<gpu::CommandQueue> mCommandQueue;
    std::shared_ptr<gpu::Library> mLibrary;
    std::once_flag mSamplerOnce[samplerCount];
    std::shared_ptr<gpu::SamplerState> mSamplers[samplerCount];
};

}  // namespace pemlark
