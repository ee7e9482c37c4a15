// Command buffers: execution in commit order on the GPU thread, independent queues beside it,
// completion handlers, waits from several threads, encoding errors.
#include "tests/platform/GpuTestSupport.hpp"
#include "tests/testkit/WaitableCount.hpp"

#include "platform/gpu/BlitCommandEncoder.hpp"

#include <atomic>
#include <mutex>
#include <thread>

namespace pemlark::gpu::test {
namespace {

// A command buffer that appends `value` to a shared buffer of ints when it runs.
std::shared_ptr<CommandBuffer> appending(CommandQueue& queue, const std::shared_ptr<Buffer>& log,
                                         const std::shared_ptr<Buffer>& counter, int32_t value) {
    auto cb = queue.makeCommandBuffer();
    // The source buffer is filled from value right here, so the copy does not depend on this
    // function's parameter still existing when the GPU thread runs it.
    auto source = queue.device()->makeBuffer(&value, sizeof value, 0);
    // Reads the count, writes the value there, then the count + 1: a read-modify-write chain
    // that only gives a clean log when buffers run one at a time in order.
    cb->addCompletedHandler([log, counter, value](CommandBuffer&) {
        auto* n = static_cast<int32_t*>(counter->contents());
        static_cast<int32_t*>(log->contents())[*n] = value;
        *n += 1;
    });
    auto blit = cb->makeBlitCommandEncoder();
    // All buffers copy to the same place, byte 4096, which is entry 1024 of the log. That lies
    // beyond the entries the handlers fill (200 values take 800 bytes), and what remains there is
    // the value of the copy that ran last.
    blit->copyFromBuffer(source, 0, log, 4096, sizeof value);
    blit->endEncoding();
    return cb;
}

TEST(GpuCommandBuffer, ExecutesInCommitOrderAndRunsHandlersOnce) {
    auto device = Device::create();
    auto queue = device->makeCommandQueue();
    auto log = device->makeBuffer(8192, 0);
    auto counter = device->makeBuffer(4, 0);
    std::vector<std::shared_ptr<CommandBuffer>> buffers;
    for (int32_t i = 0; i < 200; ++i)
        buffers.push_back(appending(*queue, log, counter, i));
    // Making and encoding a buffer does not enqueue it; its status changes only once commit is
    // called.
    for (auto& b : buffers) {
        EXPECT_EQ(b->status(), CommandBufferStatus::notEnqueued);
        b->commit();
    }
    // Waiting for the last buffer is enough, because commit order means that the 199 before it
    // have completed, handlers included.
    buffers.back()->waitUntilCompleted();
    for (auto& b : buffers)
        EXPECT_EQ(b->status(), CommandBufferStatus::completed);
    EXPECT_EQ(*static_cast<int32_t*>(counter->contents()), 200);
    const auto* entries = static_cast<const int32_t*>(log->contents());
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(entries[i], i);
    EXPECT_EQ(entries[1024], 199);  // the last copy ran last
}

TEST(GpuCommandBuffer, CommitsFromSeveralThreadsKeepEachThreadsOrder) {
    auto device = Device::create();
    auto queue = device->makeCommandQueue();
    std::mutex mutex;
    std::vector<std::pair<int, int>> order;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::shared_ptr<CommandBuffer> last;
            for (int i = 0; i < 50; ++i) {
                auto cb = queue->makeCommandBuffer();
                // t and i are captured by value, since i has moved on by the time the handler
                // runs. The mutex and the list are captured by reference and outlive every
                // handler, as each thread waits for its last buffer before it ends.
                cb->addCompletedHandler([&, t, i](CommandBuffer& b) {
                    EXPECT_TRUE(b.device()->isGpuThread());
                    // Guards the list shared by the handlers of all four threads' buffers.
                    std::lock_guard lock(mutex);
                    order.emplace_back(t, i);
                });
                cb->commit();
                last = cb;
            }
            last->waitUntilCompleted();
        });
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(order.size(), 200u);
    // Holds the next number expected from each thread. The threads may interleave freely: (0,0),
    // (1,0), (0,1) passes, while (0,1) before (0,0) fails.
    int next[4] = {};
    for (auto [t, i] : order)
        EXPECT_EQ(i, next[t]++);
}

// An independent queue's buffers run in their own order on a thread of their own: one held in
// its handler holds neither the shared queue nor another independent queue.
TEST(GpuCommandBuffer, IndependentQueuesRunBesideTheSharedOne) {
    auto device = Device::create();
    auto shared = device->makeCommandQueue();
    auto held = device->makeIndependentCommandQueue();
    auto other = device->makeIndependentCommandQueue();
    // Shared ownership keeps the flag alive for as long as the handler that polls it.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto blocker = held->makeCommandBuffer();
    blocker->addCompletedHandler([gate](CommandBuffer& b) {
        EXPECT_TRUE(b.device()->isGpuThread());
        while (!gate->load())
            std::this_thread::yield();
    });
    blocker->commit();
    auto log = device->makeBuffer(8192, 0);
    auto counter = device->makeBuffer(4, 0);
    std::vector<std::shared_ptr<CommandBuffer>> behind;
    for (int32_t i = 0; i < 20; ++i) {
        // Twenty buffers line up behind the blocker on the same queue; their order is checked
        // after the gate opens.
        behind.push_back(appending(*held, log, counter, i));
        behind.back()->commit();
    }
    // Both waits happen while the gate is still shut. If either queue shared the held queue's
    // thread, the wait would never return.
    for (const auto& queue : {shared, other}) {
        auto free = queue->makeCommandBuffer();
        free->commit();
        free->waitUntilCompleted();
        EXPECT_EQ(free->status(), CommandBufferStatus::completed);
    }
    EXPECT_EQ(behind.front()->status(), CommandBufferStatus::committed) << "the held queue's next buffer waits";
    // The test's own thread does not count as a GPU thread, even while the device has several at
    // work.
    EXPECT_FALSE(device->isGpuThread());
    // The gate has to open before the wait below, which would otherwise wait for buffers stuck
    // behind the blocker.
    gate->store(true);
    behind.back()->waitUntilCompleted();
    const auto* entries = static_cast<const int32_t*>(log->contents());
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_EQ(entries[i], i);
}

TEST(GpuCommandBuffer, ManyThreadsWaitForOneBuffer) {
    auto device = Device::create();
    auto queue = device->makeCommandQueue();
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto first = queue->makeCommandBuffer();
    // The first buffer's handler holds the GPU thread until the waiters are all waiting.
    first->addCompletedHandler([gate](CommandBuffer&) {
        while (!gate->load())
            std::this_thread::yield();
    });
    auto watched = queue->makeCommandBuffer();
    // Atomic because the handler raises it on the GPU thread while the waiters read it from
    // theirs.
    std::atomic<int> handlerRuns{0};
    watched->addCompletedHandler([&](CommandBuffer&) { ++handlerRuns; });
    first->commit();
    watched->commit();
    waiting::WaitableCount returned;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 6; ++i)
        waiters.emplace_back([&] {
            watched->waitUntilCompleted();
            EXPECT_EQ(watched->status(), CommandBufferStatus::completed);
            EXPECT_EQ(handlerRuns.load(), 1);  // handlers have run when the wait returns
            returned.add();
        });
    // No waiter may come back while the first buffer's handler holds the GPU thread; 20 ms without
    // a change is taken as the sign that they are blocked.
    EXPECT_FALSE(returned.changesWithin(std::chrono::milliseconds(20)));
    EXPECT_EQ(returned.value(), 0);
    gate->store(true);
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(returned.value(), 6);
    // A wait on a completed buffer returns at once, so waiting is not limited to one use.
    watched->waitUntilCompleted();  // again, after completion
}

TEST(GpuCommandBuffer, HandlersMayWaitOnTheirOwnBuffer) {
    auto device = Device::create();
    auto cb = device->makeCommandQueue()->makeCommandBuffer();
    std::atomic<bool> ran{false};
    cb->addCompletedHandler([&](CommandBuffer& b) {
        // The handler runs before the buffer's waiters are released. A wait here that blocked like
        // the others would hold the very thread that has to finish the buffer, so it must return.
        b.waitUntilCompleted();
        ran = true;
    });
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_TRUE(ran);
}

TEST(GpuCommandBuffer, AnEncodingErrorStopsTheBufferThere) {
    auto device = Device::create();
    auto cb = device->makeCommandQueue()->makeCommandBuffer();
    auto target = makeTarget(*device, PixelFormat::rgba8Unorm, 4, 4);
    auto encoder = cb->makeRenderCommandEncoder(colorPass(target));
    // The mistake does not show at this call. Encoding goes on, and the error turns up in the
    // buffer's status and message once it has run.
    encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);  // no pipeline
    encoder->endEncoding();
    auto buffer = device->makeBuffer(4, 0);
    auto blit = cb->makeBlitCommandEncoder();
    blit->fillBuffer(buffer, 0, 4, 7);
    blit->endEncoding();
    CommandBufferStatus seen = CommandBufferStatus::notEnqueued;
    // Completion handlers run for a failed buffer too, and already see the error status.
    cb->addCompletedHandler([&](CommandBuffer& b) { seen = b.status(); });
    cb->commit();
    // The GPU thread may have got to any point by now, so the only sure thing is that the buffer
    // is no longer notEnqueued.
    EXPECT_NE(cb->status(), CommandBufferStatus::notEnqueued);
    cb->waitUntilCompleted();
    EXPECT_EQ(cb->status(), CommandBufferStatus::error);
    EXPECT_EQ(seen, CommandBufferStatus::error);
    ASSERT_TRUE(cb->error());
    EXPECT_EQ(cb->error()->message, "draw without a render pipeline state");
    // The buffer starts out zeroed and the skipped fill would have set its bytes to 7, so a 0
    // shows that execution stopped at the bad draw.
    EXPECT_EQ(*static_cast<uint8_t*>(buffer->contents()), 0);  // the fill after the error did not run
}

TEST(GpuCommandBufferDeathTest, MisuseEndsTheProgram) {
    // A device runs work on threads of its own, and a plain fork copies only the calling thread.
    // This style starts the program afresh for each death check instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto device = Device::create();
    EXPECT_DEATH(device->makeCommandQueue()->makeCommandBuffer()->waitUntilCompleted(), "waiting before commit");
    // The first commit is valid, so the expected message has to come from the second.
    EXPECT_DEATH(
        {
            auto cb = device->makeCommandQueue()->makeCommandBuffer();
            cb->commit();
            cb->commit();
        },
        "committed twice");
}

}  // namespace
}  // namespace pemlark::gpu::test
