/*
 * Makes the device's resources, states and queues, and runs committed command buffers on GPU
 * threads. submit() hands a buffer to the executor it names, or else to the device's own; that
 * executor's thread takes it from a locked deque and executes it outside the lock. Buffers,
 * textures and heaps get their memory from Allocation with the shared recycler and come back null
 * on failure, while the pipeline makers return an Error. A device must be owned by a shared_ptr,
 * as create() arranges, because queues are made with shared_from_this().
 */
#include "platform/gpu/Device.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/ThreadStart.hpp"
#include "platform/gpu/Allocation.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Heap.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/gpu/TextureCache.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace pemlark::gpu {

namespace {

// The device whose GPU thread this is; none off every GPU thread.
thread_local const Device* gpuThreadOf = nullptr;

}  // namespace

// A GPU thread: executes committed command buffers one at a time, in commit order.
struct Device::Executor {
    // Owned jointly by the Executor and its thread: a detached thread outlives the Executor and
    // still needs the mutex and the queue to finish its loop. For the same reason the thread's
    // lambda captures this state and not the Executor.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<CommandBuffer>> queue;
        bool stopping = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    std::thread thread;

    Executor(const Device* device, const char* name) {
        thread = startThread([s = state, device, name] {
            pthread_setname_np(pthread_self(), name);
            // Kept for comparison in isGpuThread() and not dereferenced, as the device may be gone
            // before a detached thread ends.
            gpuThreadOf = device;
            for (;;) {
                // Declared outside the locked block so that the buffer is released after the lock
                // is dropped. Its release may run ~Executor on this very thread, which locks the
                // same mutex and would deadlock.
                std::shared_ptr<CommandBuffer> next;
                {
                    std::unique_lock lock(s->mutex);
                    s->wake.wait(lock, [&] { return s->stopping || !s->queue.empty(); });
                    // Reached with an empty queue only when stopping. Buffers still queued at that
                    // point are executed first, so a stop drains the queue.
                    if (s->queue.empty())
                        return;
                    next = std::move(s->queue.front());
                    s->queue.pop_front();
                }
                next->execute();
            }
        });
    }

    ~Executor() {
        {
            std::lock_guard lock(state->mutex);
            // Set under the mutex, or the thread could test the flag, miss the change and then
            // sleep through the notification.
            state->stopping = true;
        }
        state->wake.notify_all();
        // The last reference to the device (or to an independent queue) may go with a command
        // buffer released on the GPU thread itself; that thread then finishes on its own.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }

    void submit(std::shared_ptr<CommandBuffer> commandBuffer) {
        {
            std::lock_guard lock(state->mutex);
            state->queue.push_back(std::move(commandBuffer));
        }
        state->wake.notify_one();
    }
};

// The executor is the last member, so its thread starts once the options and the recycler exist.
// Members are destroyed in reverse, so the executor is also the first to go.
Device::Device(Key, DeviceOptions options)
    : mOptions(options),
      mRecycler(std::make_shared<AllocationRecycler>(options.recycledMemoryLimit.value_or(AllocationRecycler::defaultLimit()))),
      mExecutor(std::make_unique<Executor>(this, "gpu")) {}

// Defined here because destroying the unique_ptr needs the full Executor type, which the header
// only declares.
Device::~Device() = default;

std::shared_ptr<Device> Device::createSystemDefault() {
    const char* setting = std::getenv("PEMLARK_GPU");
    // An unset variable or a value other than "none" gives a new device on each call.
    if (setting && std::strcmp(setting, "none") == 0)
        return nullptr;
    return create();
}

std::shared_ptr<Device> Device::create(DeviceOptions options) { return std::make_shared<Device>(Key{}, options); }

size_t Device::parallelism() const {
    // An explicit setting is used as it is, without the CPU limit. Otherwise 8 workers with 4
    // allowed CPUs give 4, and a count of 0 is raised to 1.
    if (mOptions.parallelism)
        return mOptions.parallelism;
    return std::max<size_t>(1, std::min(dispatch::workerCount(), dispatch::allowedCpuCount()));
}

std::shared_ptr<CommandQueue> Device::makeCommandQueue() { return std::make_shared<CommandQueue>(shared_from_this()); }

std::shared_ptr<CommandQueue> Device::makeIndependentCommandQueue() {
    // The new executor gets this device too, so isGpuThread() is also true on the lane's thread.
    return std::make_shared<CommandQueue>(shared_from_this(), std::make_shared<Executor>(this, "gpu lane"));
}

std::shared_ptr<Library> Device::makeDefaultLibrary() { return Library::defaultLibrary(); }

RecycledMemory Device::recycledMemory() const { return mRecycler->kept(); }

size_t Device::recycledMemoryLimit() const { return mRecycler->limit(); }

void Device::releaseRecycledMemory() { mRecycler->releaseAll(); }

size_t Device::maxBufferLength() const { return Allocation::maxSize(); }

std::shared_ptr<Buffer> Device::makeBuffer(size_t length, ResourceOptions options) {
    // A buffer needs memory behind it, so this mode is refused here and for heaps; makeTexture()
    // accepts it and makes a texture without memory.
    if (storageModeOf(options) == StorageMode::memoryless)
        return nullptr;
    auto memory = Allocation::make(length, mRecycler);
    if (!memory)
        return nullptr;
    return std::make_shared<Buffer>(std::move(memory), 0, length, options);
}

std::shared_ptr<Buffer> Device::makeBuffer(const void* bytes, size_t length, ResourceOptions options) {
    auto buffer = makeBuffer(length, options);
    // Null bytes leave the new buffer as allocated. Otherwise the caller must supply at least
    // length readable bytes.
    if (buffer && bytes)
        std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

std::shared_ptr<Texture> Device::makeTexture(const TextureDescriptor& d) {
    if (textureDescriptorProblem(d))
        return nullptr;
    if (d.storageMode == StorageMode::memoryless)
        return std::make_shared<Texture>(d, nullptr, nullptr, 0, nullptr, 0);
    auto memory = Allocation::make(textureByteSize(d), mRecycler);
    if (!memory)
        return nullptr;
    // Read before the call below, because arguments are evaluated in no fixed order and memory may
    // already have been moved from.
    std::byte* base = memory->data();
    return std::make_shared<Texture>(d, std::move(memory), base, 0, nullptr, 0);
}

std::shared_ptr<Heap> Device::makeHeap(const HeapDescriptor& d) {
    if (d.storageMode == StorageMode::memoryless)
        return nullptr;
    auto memory = Allocation::make(d.size, mRecycler);
    if (!memory)
        return nullptr;
    return std::make_shared<Heap>(d, std::move(memory));
}

SizeAndAlign Device::heapTextureSizeAndAlign(const TextureDescriptor& d) const {
    // A descriptor that cannot make a texture reports size 0 but still a usable alignment.
    if (textureDescriptorProblem(d))
        return {0, HEAP_TEXTURE_ALIGNMENT};
    const size_t size = textureByteSize(d);
    // Rounds the size up to a multiple of the alignment. If that were 256, a size of 1000 would
    // give 1255 / 256 = 4 units, or 1024 bytes; an exact multiple stays as it is.
    return {(size + HEAP_TEXTURE_ALIGNMENT - 1) / HEAP_TEXTURE_ALIGNMENT * HEAP_TEXTURE_ALIGNMENT,
            HEAP_TEXTURE_ALIGNMENT};
}

SizeAndAlign Device::heapBufferSizeAndAlign(size_t length, ResourceOptions) const {
    return {(length + HEAP_BUFFER_ALIGNMENT - 1) / HEAP_BUFFER_ALIGNMENT * HEAP_BUFFER_ALIGNMENT, HEAP_BUFFER_ALIGNMENT};
}

size_t Device::minimumLinearTextureAlignment(PixelFormat) const { return LINEAR_TEXTURE_ALIGNMENT; }

std::shared_ptr<SamplerState> Device::makeSamplerState(const SamplerDescriptor& d) {
    return std::make_shared<SamplerState>(d);
}

std::shared_ptr<DepthStencilState> Device::makeDepthStencilState(const DepthStencilDescriptor& d) {
    return std::make_shared<DepthStencilState>(d);
}

Result<std::shared_ptr<RenderPipelineState>> Device::makeRenderPipelineState(const RenderPipelineDescriptor& d) {
    if (!d.vertexFunction)
        return Error::invalid("render pipeline: no vertex function");
    // Must precede the varying count, which is read through this pointer. The checks run in order
    // and the first failure is the one returned.
    if (!d.vertexFunction->vertex())
        return Error::invalid("render pipeline: " + d.vertexFunction->name() + " is not a vertex function");
    if (d.vertexFunction->vertex()->varyingCount > MAX_VARYINGS)
        return Error::invalid("render pipeline: more than 32 varyings");
    // The fragment function is optional, so only one of the wrong kind is an error.
    if (d.fragmentFunction && !d.fragmentFunction->fragment())
        return Error::invalid("render pipeline: " + d.fragmentFunction->name() + " is not a fragment function");
    for (size_t i = 0; i < d.colorAttachments.size(); ++i) {
        const auto& a = d.colorAttachments[i];
        // An invalid format marks an unused slot, whose blending flag is therefore ignored.
        if (a.pixelFormat == PixelFormat::invalid)
            continue;
        if (!isColorFormat(a.pixelFormat))
            return Error::invalid("render pipeline: colour attachment " + std::to_string(i) + " has format " +
                                  std::string(toString(a.pixelFormat)));
        if (a.blendingEnabled && isIntegerFormat(a.pixelFormat))
            return Error::invalid("render pipeline: blending on integer colour attachment " + std::to_string(i));
    }
    if (d.depthAttachmentPixelFormat != PixelFormat::invalid && !hasDepth(d.depthAttachmentPixelFormat))
        return Error::invalid("render pipeline: depth attachment format " +
                              std::string(toString(d.depthAttachmentPixelFormat)) + " has no depth");
    if (d.stencilAttachmentPixelFormat != PixelFormat::invalid && !hasStencil(d.stencilAttachmentPixelFormat))
        return Error::invalid("render pipeline: stencil attachment format " +
                              std::string(toString(d.stencilAttachmentPixelFormat)) + " has no stencil");
    if (d.sampleCount != 1 && d.sampleCount != 4)
        return Error::invalid("render pipeline: sample count other than 1 or 4");
    return std::make_shared<RenderPipelineState>(d);
}

Result<std::shared_ptr<ComputePipelineState>> Device::makeComputePipelineState(const std::shared_ptr<Function>& f) {
    if (!f)
        return Error::invalid("compute pipeline: no function");
    if (!f->kernel())
        return Error::invalid("compute pipeline: " + f->name() + " is not a kernel function");
    return std::make_shared<ComputePipelineState>(f);
}

std::shared_ptr<TextureCache> Device::makeTextureCache() { return std::make_shared<TextureCache>(); }

void Device::submit(std::shared_ptr<CommandBuffer> commandBuffer) {
    // Taken before the buffer is moved into the queue. A null executor selects the device's own
    // GPU thread.
    Executor* executor = commandBuffer->executor().get();
    (executor ? *executor : *mExecutor).submit(std::move(commandBuffer));
}

// Holds for the device's main GPU thread and its independent lanes, and is false on the threads of
// another device.
bool Device::isGpuThread() const { return gpuThreadOf == this; }

}  // namespace pemlark::gpu
