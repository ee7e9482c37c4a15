#pragma once
// Command queues and command buffers. Encoders record work into a command buffer; commit()
// hands it to the device's GPU thread, which executes committed buffers one after another in
// commit order, then sets the status (completed, or error with the error) and calls the
// completed handlers on the GPU thread. Any thread may commit, query or wait.
#include "platform/foundation/Result.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Types.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::gpu {

class Command;
class CommandBuffer;
class RenderCommandEncoder;
class ComputeCommandEncoder;
class BlitCommandEncoder;
struct RenderPassDescriptor;

class CommandQueue : public std::enable_shared_from_this<CommandQueue> {
public:
    // Buffers of a queue without an executor of its own run on the device's GPU thread.
    explicit CommandQueue(std::shared_ptr<Device> device, std::shared_ptr<Device::Executor> executor = nullptr)
        : mDevice(std::move(device)), mExecutor(std::move(executor)) {}
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    [[nodiscard]] std::shared_ptr<CommandBuffer> makeCommandBuffer();
    [[nodiscard]] const std::shared_ptr<Device>& device() const { return mDevice; }
    [[nodiscard]] std::string label() const;
    void setLabel(std::string label);

private:
    std::shared_ptr<Device> mDevice;
    std::shared_ptr<Device::Executor> mExecutor;
    mutable std::mutex mMutex;
    std::string mLabel;
};

class CommandBuffer : public std::enable_shared_from_this<CommandBuffer> {
public:
    using CompletedHandler = std::function<void(CommandBuffer&)>;

    explicit CommandBuffer(std::shared_ptr<Device> device, std::shared_ptr<Device::Executor> executor = nullptr);
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;
    ~CommandBuffer();

    [[nodiscard]] const std::shared_ptr<Device>& device() const { return mDevice; }
    [[nodiscard]] std::string label() const;
    void setLabel(std::string label);

    // One encoder at a time; each must end its encoding before the next is made or the
    // buffer is committed. None for a render pass that cannot be drawn (attachments of
    // different sizes or sample counts, a memoryless attachment that is loaded or stored, a
    // resolve without a fitting resolve texture, a level out of range).
    [[nodiscard]] std::shared_ptr<RenderCommandEncoder> makeRenderCommandEncoder(const RenderPassDescriptor& pass);
    [[nodiscard]] std::shared_ptr<ComputeCommandEncoder> makeComputeCommandEncoder();
    [[nodiscard]] std::shared_ptr<BlitCommandEncoder> makeBlitCommandEncoder();

    // Handlers run on the GPU thread after execution, in the order added; add before commit.
    void addCompletedHandler(CompletedHandler handler);
    void commit();
    // Blocks until the buffer has executed and its handlers have run (called from a handler
    // of this buffer it returns at once). The buffer must be committed.
    void waitUntilCompleted();

    [[nodiscard]] CommandBufferStatus status() const { return mStatus.load(); }
    // The failure of an executed buffer whose status is error.
    [[nodiscard]] std::optional<Error> error() const;

    // For the GPU layer: appends a command; encoders and kernels call it while encoding.
    void addCommand(std::unique_ptr<Command> command);
    // A failure found while encoding: the buffer stops at this point when executed and
    // completes with status error.
    void addEncodingError(std::string message);
    void encoderBegan();
    void encoderEnded();
    // Runs on the GPU thread: executes the commands, completes, calls the handlers.
    void execute();
    // The GPU thread of the buffer's queue; none: the device's.
    [[nodiscard]] const std::shared_ptr<Device::Executor>& executor() const { return mExecutor; }

private:
    std::shared_ptr<Device> mDevice;
    std::shared_ptr<Device::Executor> mExecutor;
    mutable std::mutex mMutex;
    std::condition_variable mDone;
    std::string mLabel;
    std::vector<std::unique_ptr<Command>> mCommands;
    std::vector<CompletedHandler> mHandlers;
    std::optional<Error> mError;
    std::atomic<CommandBufferStatus> mStatus{CommandBufferStatus::notEnqueued};
    bool mFinished = false;
    bool mEncoderOpen = false;
};

}  // namespace pemlark::gpu
