#pragma once
// The software GPU device: makes buffers, textures, heaps, samplers, pipeline and depth-stencil
// states and command queues, and owns the GPU thread that executes committed command buffers
// (tiles and threadgroups run on the shared worker pool). Any thread.
#include "platform/foundation/Result.hpp"
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace pemlark::gpu {

class AllocationRecycler;
class Buffer;
class CommandBuffer;
class CommandQueue;
class ComputePipelineState;
class DepthStencilState;
class Function;
class Heap;
class Library;
class RenderPipelineState;
class SamplerState;
class Texture;
class TextureCache;
struct DepthStencilDescriptor;
struct HeapDescriptor;
struct RenderPipelineDescriptor;
struct SamplerDescriptor;
struct TextureDescriptor;
enum class PixelFormat : uint16_t;

struct DeviceOptions {
    // Threads that draw tiles and run threadgroups at once; 0 uses the worker pool, at most one
    // thread per CPU the process may run on.
    size_t parallelism = 0;
    // Bytes of the memory of ended buffers, textures and heaps the device keeps mapped for new
    // ones of the same size; none keeps 256 MB, at most a sixteenth of the physical memory.
    std::optional<size_t> recycledMemoryLimit;
};

// The memory a device keeps from ended resources: blocks and their bytes.
struct RecycledMemory {
    size_t blocks = 0, bytes = 0;
    bool operator==(const RecycledMemory&) const = default;
};

class Device : public std::enable_shared_from_this<Device> {
public:
    struct Key {
        explicit Key() = default;
    };
    Device(Key, DeviceOptions options);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device();

    // The machine's device; none when the environment sets PEMLARK_GPU to "none" (a machine
    // without a GPU).
    static std::shared_ptr<Device> createSystemDefault();
    static std::shared_ptr<Device> create(DeviceOptions options = {});

    [[nodiscard]] std::string name() const { return "Pemlark software GPU"; }
    [[nodiscard]] size_t parallelism() const;

    // A queue whose command buffers execute on the device's GPU thread, with every other such
    // queue's, in commit order.
    [[nodiscard]] std::shared_ptr<CommandQueue> makeCommandQueue();
    // A queue whose command buffers execute on a GPU thread of its own: in commit order among
    // themselves, at once with the buffers of every other queue. The thread ends with the queue
    // and its last buffer.
    [[nodiscard]] std::shared_ptr<CommandQueue> makeIndependentCommandQueue();
    // The process-wide shader library.
    [[nodiscard]] std::shared_ptr<Library> makeDefaultLibrary();

    // Zero-filled; none when the length is 0 or more than maxBufferLength() or memory is short.
    [[nodiscard]] std::shared_ptr<Buffer> makeBuffer(size_t length, ResourceOptions options);
    [[nodiscard]] std::shared_ptr<Buffer> makeBuffer(const void* bytes, size_t length, ResourceOptions options);
    [[nodiscard]] size_t maxBufferLength() const;
    // None when the descriptor cannot make a texture or memory is short.
    [[nodiscard]] std::shared_ptr<Texture> makeTexture(const TextureDescriptor& descriptor);
    [[nodiscard]] std::shared_ptr<Heap> makeHeap(const HeapDescriptor& descriptor);
    [[nodiscard]] SizeAndAlign heapTextureSizeAndAlign(const TextureDescriptor& descriptor) const;
    [[nodiscard]] SizeAndAlign heapBufferSizeAndAlign(size_t length, ResourceOptions options) const;
    // Row alignment that buffer-backed textures need.
    [[nodiscard]] size_t minimumLinearTextureAlignment(PixelFormat format) const;

    [[nodiscard]] std::shared_ptr<SamplerState> makeSamplerState(const SamplerDescriptor& descriptor);
    [[nodiscard]] std::shared_ptr<DepthStencilState> makeDepthStencilState(const DepthStencilDescriptor& descriptor);
    // Errors name what does not fit: a missing or wrong kind of function, a format that is not
    // a colour, depth or stencil format where one is needed, blending on an integer format.
    [[nodiscard]] Result<std::shared_ptr<RenderPipelineState>> makeRenderPipelineState(
        const RenderPipelineDescriptor& descriptor);
    [[nodiscard]] Result<std::shared_ptr<ComputePipelineState>> makeComputePipelineState(
        const std::shared_ptr<Function>& function);
    [[nodiscard]] std::shared_ptr<TextureCache> makeTextureCache();

    // What the device keeps of ended resources' memory for new ones of the same size (blocks of
    // 256 KB and more), and its limit.
    [[nodiscard]] RecycledMemory recycledMemory() const;
    [[nodiscard]] size_t recycledMemoryLimit() const;
    // Gives the kept memory back to the system (memory pressure, a closed document).
    void releaseRecycledMemory();

    // For command buffers: queues a committed buffer on its queue's GPU thread.
    void submit(std::shared_ptr<CommandBuffer> commandBuffer);
    // True on one of the device's GPU threads.
    [[nodiscard]] bool isGpuThread() const;

    // A GPU thread and the buffers committed to it (Device.cpp).
    struct Executor;

private:
    DeviceOptions mOptions;
    std::shared_ptr<AllocationRecycler> mRecycler;
    std::unique_ptr<Executor> mExecutor;
};

}  // namespace pemlark::gpu
