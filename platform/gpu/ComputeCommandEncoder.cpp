/*
 * Turns compute calls into commands on a command buffer. The set calls change the current pipeline
 * and a binding table; a dispatch call works out the grid, checks it and adds a command that
 * shares both and later runs the kernel once per threadgroup. Command and encoder share one table
 * until the next set call, when writable() gives the encoder a copy, so a recorded dispatch keeps
 * the bindings it was made with. endEncoding() must come exactly once, after the last dispatch and
 * before destruction.
 */
#include "platform/gpu/ComputeCommandEncoder.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Command+Private.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"

namespace pemlark::gpu {

namespace {

class DispatchCommand final : public Command {
public:
    DispatchCommand(std::shared_ptr<ComputePipelineState> pipeline, std::shared_ptr<BindingTable> bindings,
                    GridSize groups, GridSize threads, GridSize grid)
        : mPipeline(std::move(pipeline)), mBindings(std::move(bindings)), mGroups(groups), mThreads(threads),
          mGrid(grid) {}

    Status execute(ExecutionContext& context) override {
        // Resolved once, when the command runs, and shared by reference with the threads of the
        // loop. mPipeline is used unchecked because dispatch() records no command without one.
        const Bindings bindings = BindingAccess::resolve(*mBindings, &mPipeline->function()->constants());
        const KernelFunctionPointer entry = mPipeline->entry();
        const uint64_t count = mGroups.count();
        ParallelLoop::run(size_t(count), context.device.parallelism(), [&](size_t index, size_t) {
            ComputeThreadgroup group;
            // Turns the flat index into a position, x fastest, then y, then z: in a 4 × 3 × 2 grid
            // index 17 gives x = 17 % 4 = 1, y = 17 / 4 % 3 = 1 and z = 17 / 12 = 1. The last
            // divisor is a 64-bit product, since width times height can exceed 32 bits.
            group.position.x = uint32_t(index % mGroups.width);
            group.position.y = uint32_t(index / mGroups.width % mGroups.height);
            group.position.z = uint32_t(index / (uint64_t(mGroups.width) * mGroups.height));
            group.threadsPerThreadgroup = mThreads;
            group.threadgroupsPerGrid = mGroups;
            group.threadsPerGrid = mGrid;
            entry(bindings, group);
        });
        return {};
    }

private:
    std::shared_ptr<ComputePipelineState> mPipeline;
    std::shared_ptr<BindingTable> mBindings;
    GridSize mGroups, mThreads, mGrid;
};

}  // namespace

ComputeCommandEncoder::ComputeCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer)
    : mCommandBuffer(std::move(commandBuffer)), mBindings(std::make_shared<BindingTable>()) {
    mCommandBuffer->encoderBegan();
}

ComputeCommandEncoder::~ComputeCommandEncoder() {
    precondition(mEnded, "compute command encoder destroyed without endEncoding");
}

BindingTable& ComputeCommandEncoder::writable() {
    // A count above one means a recorded dispatch still holds this table, and a write in place
    // would change its bindings. In the order setBuffer, dispatch, setBuffer, setTexture, the
    // second setBuffer copies and setTexture then writes to that copy.
    if (mBindings.use_count() > 1)
        mBindings = std::make_shared<BindingTable>(*mBindings);
    return *mBindings;
}

void ComputeCommandEncoder::setComputePipelineState(std::shared_ptr<ComputePipelineState> state) {
    mPipeline = std::move(state);
}

void ComputeCommandEncoder::setBuffer(std::shared_ptr<Buffer> buffer, size_t offset, int index) {
    precondition(index >= 0 && index < BINDING_SLOTS, "buffer index out of range");
    auto& slot = writable().buffers[size_t(index)];
    slot.buffer = std::move(buffer);
    slot.offset = offset;
    // A slot holds either a buffer or inline bytes, so this drops the bytes of an earlier
    // setBytes, just as setBytes drops the buffer.
    slot.bytes.clear();
    slot.hasBytes = false;
}

void ComputeCommandEncoder::setBytes(const void* bytes, size_t length, int index) {
    precondition(index >= 0 && index < BINDING_SLOTS, "buffer index out of range");
    auto& slot = writable().buffers[size_t(index)];
    slot.buffer.reset();
    slot.offset = 0;
    const auto* p = static_cast<const std::byte*>(bytes);
    // The bytes are copied, so the caller may reuse its memory on return. A length of 0 leaves
    // them empty with hasBytes still set.
    slot.bytes.assign(p, p + length);
    slot.hasBytes = true;
}

void ComputeCommandEncoder::setTexture(std::shared_ptr<Texture> texture, int index) {
    precondition(index >= 0 && index < BINDING_SLOTS, "texture index out of range");
    writable().textures[size_t(index)] = std::move(texture);
}

void ComputeCommandEncoder::setSamplerState(std::shared_ptr<SamplerState> sampler, int index) {
    precondition(index >= 0 && index < BINDING_SLOTS, "sampler index out of range");
    writable().samplers[size_t(index)] = std::move(sampler);
}

void ComputeCommandEncoder::dispatch(GridSize groups, GridSize threads, GridSize grid) {
    precondition(!mEnded, "dispatch after endEncoding");
    // Must come before the size check, which reads its limit from the pipeline. Both failures are
    // noted on the command buffer and drop just this dispatch.
    if (!mPipeline) {
        mCommandBuffer->addEncodingError("dispatch without a compute pipeline state");
        return;
    }
    if (threads.count() == 0 || threads.count() > mPipeline->maxTotalThreadsPerThreadgroup()) {
        mCommandBuffer->addEncodingError("dispatch: threads per threadgroup outside 1 to 1024");
        return;
    }
    // An empty grid records nothing and is no error, but a bad threadgroup size has already been
    // reported by then.
    if (groups.count() == 0)
        return;
    mCommandBuffer->addCommand(std::make_unique<DispatchCommand>(mPipeline, mBindings, groups, threads, grid));
}

void ComputeCommandEncoder::dispatchThreadgroups(GridSize groups, GridSize threads) {
    dispatch(groups, threads,
             {groups.width * threads.width, groups.height * threads.height, groups.depth * threads.depth});
}

void ComputeCommandEncoder::dispatchThreads(GridSize grid, GridSize threads) {
    // Rounds up so that a partial group still runs: 100 threads in groups of 32 give 131 / 32 = 4
    // groups, while the grid passed on stays 100, which leaves 4 threads for the last group. A
    // zero size gives 0 groups instead of dividing by zero, and dispatch() then reports it.
    auto groupsAlong = [](uint32_t total, uint32_t per) { return per == 0 ? 0 : (total + per - 1) / per; };
    dispatch({groupsAlong(grid.width, threads.width), groupsAlong(grid.height, threads.height),
              groupsAlong(grid.depth, threads.depth)},
             threads, grid);
}

void ComputeCommandEncoder::endEncoding() {
    precondition(!mEnded, "endEncoding called twice");
    mEnded = true;
    mCommandBuffer->encoderEnded();
}

}  // namespace pemlark::gpu
