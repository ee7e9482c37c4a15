#pragma once
// Records compute dispatches. Each dispatch runs its threadgroups in parallel on the worker
// pool and finishes before the next command starts, so buffer barriers hold by construction.
// One thread at a time (the encoding thread).
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace pemlark::gpu {

class Buffer;
class CommandBuffer;
class ComputePipelineState;
class SamplerState;
class Texture;
struct BindingTable;

class ComputeCommandEncoder {
public:
    explicit ComputeCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer);
    ComputeCommandEncoder(const ComputeCommandEncoder&) = delete;
    ComputeCommandEncoder& operator=(const ComputeCommandEncoder&) = delete;
    ~ComputeCommandEncoder();

    void setComputePipelineState(std::shared_ptr<ComputePipelineState> state);
    void setBuffer(std::shared_ptr<Buffer> buffer, size_t offset, int index);
    void setBytes(const void* bytes, size_t length, int index);
    void setTexture(std::shared_ptr<Texture> texture, int index);
    void setSamplerState(std::shared_ptr<SamplerState> sampler, int index);

    void dispatchThreadgroups(GridSize threadgroupsPerGrid, GridSize threadsPerThreadgroup);
    // A grid of threads, the last groups along each axis cut to the grid.
    void dispatchThreads(GridSize threadsPerGrid, GridSize threadsPerThreadgroup);
    // Writes to buffers by earlier dispatches are visible to later ones: dispatches run in order.
    void memoryBarrierWithBuffers() {}

    void endEncoding();

private:
    void dispatch(GridSize groups, GridSize threads, GridSize grid);
    BindingTable& writable();

    std::shared_ptr<CommandBuffer> mCommandBuffer;
    std::shared_ptr<ComputePipelineState> mPipeline;
    std::shared_ptr<BindingTable> mBindings;
    bool mEnded = false;
};

}  // namespace pemlark::gpu
