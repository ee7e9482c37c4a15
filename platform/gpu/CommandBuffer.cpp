/*
 * Records commands under a mutex, then runs them once and reports the outcome. The status gates
 * every step: encoding and adding handlers need notEnqueued, commit() moves on to committed, and
 * execute() passes through scheduled to completed or error. A separate finished flag, set only
 * after the handlers have run, is what waiters sleep on.
 */
#include "platform/gpu/CommandBuffer.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/BlitCommandEncoder.hpp"
#include "platform/gpu/Command+Private.hpp"
#include "platform/gpu/ComputeCommandEncoder.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/RenderPass+Private.hpp"

namespace pemlark::gpu {

namespace {

// An encoding failure recorded in place: execution stops here with its error.
class EncodingErrorCommand final : public Command {
public:
    explicit EncodingErrorCommand(std::string message) : mMessage(std::move(message)) {}
    // Returning the error makes execute() stop here, so commands recorded earlier still run and
    // later ones do not.
    Status execute(ExecutionContext&) override { return Error::invalid(mMessage); }

private:
    std::string mMessage;
};

}  // namespace

std::shared_ptr<CommandBuffer> CommandQueue::makeCommandBuffer() {
    auto buffer = std::make_shared<CommandBuffer>(mDevice, mExecutor);
    // The new buffer starts with a copy of the queue's label; renaming the queue later does not
    // change it.
    buffer->setLabel(label());
    return buffer;
}

std::string CommandQueue::label() const {
    std::lock_guard lock(mMutex);
    return mLabel;
}

void CommandQueue::setLabel(std::string label) {
    std::lock_guard lock(mMutex);
    mLabel = std::move(label);
}

CommandBuffer::CommandBuffer(std::shared_ptr<Device> device, std::shared_ptr<Device::Executor> executor)
    : mDevice(std::move(device)), mExecutor(std::move(executor)) {}

CommandBuffer::~CommandBuffer() = default;

std::string CommandBuffer::label() const {
    std::lock_guard lock(mMutex);
    return mLabel;
}

void CommandBuffer::setLabel(std::string label) {
    std::lock_guard lock(mMutex);
    mLabel = std::move(label);
}

// Enforces one open encoder at a time and none after commit; encoderEnded() must clear the flag
// before the next encoder or commit().
void CommandBuffer::encoderBegan() {
    std::lock_guard lock(mMutex);
    precondition(!mEncoderOpen, "command buffer: an encoder is still encoding");
    precondition(mStatus.load() == CommandBufferStatus::notEnqueued, "command buffer: encoding after commit");
    mEncoderOpen = true;
}

void CommandBuffer::encoderEnded() {
    std::lock_guard lock(mMutex);
    mEncoderOpen = false;
}

std::shared_ptr<RenderCommandEncoder> CommandBuffer::makeRenderCommandEncoder(const RenderPassDescriptor& pass) {
    // A pass that cannot be drawn gives null and leaves no error in the command buffer.
    if (renderPassProblem(pass))
        return nullptr;
    return std::make_shared<RenderCommandEncoder>(shared_from_this(), pass);
}

std::shared_ptr<ComputeCommandEncoder> CommandBuffer::makeComputeCommandEncoder() {
    return std::make_shared<ComputeCommandEncoder>(shared_from_this());
}

std::shared_ptr<BlitCommandEncoder> CommandBuffer::makeBlitCommandEncoder() {
    return std::make_shared<BlitCommandEncoder>(shared_from_this());
}

void CommandBuffer::addCommand(std::unique_ptr<Command> command) {
    std::lock_guard lock(mMutex);
    precondition(mStatus.load() == CommandBufferStatus::notEnqueued, "command buffer: encoding after commit");
    mCommands.push_back(std::move(command));
}

void CommandBuffer::addEncodingError(std::string message) {
    addCommand(std::make_unique<EncodingErrorCommand>(std::move(message)));
}

void CommandBuffer::addCompletedHandler(CompletedHandler handler) {
    std::lock_guard lock(mMutex);
    precondition(mStatus.load() == CommandBufferStatus::notEnqueued, "command buffer: completed handler added after commit");
    mHandlers.push_back(std::move(handler));
}

void CommandBuffer::commit() {
    {
        std::lock_guard lock(mMutex);
        precondition(!mEncoderOpen, "command buffer: committed while an encoder is still encoding");
        precondition(mStatus.load() == CommandBufferStatus::notEnqueued, "command buffer: committed twice");
        // Changing the status under the mutex closes the command and handler lists: a call that
        // takes the lock later fails its precondition.
        mStatus = CommandBufferStatus::committed;
    }
    // Submitted after the lock is released, since execute() takes the same mutex.
    mDevice->submit(shared_from_this());
}

void CommandBuffer::waitUntilCompleted() {
    precondition(mStatus.load() != CommandBufferStatus::notEnqueued, "command buffer: waiting before commit");
    const auto s = mStatus.load();
    // The final status is set before the handlers run but mFinished only after them, so a handler
    // waiting on its own buffer would block forever without this return.
    if (mDevice->isGpuThread() && (s == CommandBufferStatus::completed || s == CommandBufferStatus::error))
        return;
    std::unique_lock lock(mMutex);
    mDone.wait(lock, [&] { return mFinished; });
}

std::optional<Error> CommandBuffer::error() const {
    std::lock_guard lock(mMutex);
    return mError;
}

void CommandBuffer::execute() {
    mStatus = CommandBufferStatus::scheduled;
    std::vector<std::unique_ptr<Command>> commands;
    {
        std::lock_guard lock(mMutex);
        // Taking the list out lets the commands run without the mutex held, so label() and error()
        // stay callable from other threads meanwhile.
        commands.swap(mCommands);
    }
    ExecutionContext context{*mDevice};
    std::optional<Error> failure;
    for (auto& command : commands) {
        Status status = command->execute(context);
        if (!status) {
            // The first failure ends the run: if the second of five commands fails, the last three
            // are dropped unexecuted, yet the handlers are still called.
            failure = status.error();
            break;
        }
    }
    // Resources the commands kept alive go now, before anyone is told of completion.
    commands.clear();
    std::vector<CompletedHandler> handlers;
    {
        std::lock_guard lock(mMutex);
        mError = failure;
        handlers.swap(mHandlers);
    }
    // Set after mError is stored, so whoever sees the error status also finds the error.
    mStatus = failure ? CommandBufferStatus::error : CommandBufferStatus::completed;
    // Called without the mutex, because a handler may call error() or label(), which lock it.
    for (auto& handler : handlers)
        handler(*this);
    {
        std::lock_guard lock(mMutex);
        // Set under the mutex so that a waiter cannot miss the notification between testing the
        // flag and going to sleep.
        mFinished = true;
    }
    mDone.notify_all();
}

}  // namespace pemlark::gpu
