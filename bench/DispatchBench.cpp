// Throughput of the thread pool and serial queues, and the fixed cost of concurrentPerform.
#include "engine/foundation/ThreadPool.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace pemlark;

constexpr int64_t BATCH = 10000;

// Waits until count tasks have reported.
struct Countdown {
    std::mutex m;
    std::condition_variable cv;
    int64_t left = 0;
    void done() {
        std::lock_guard lock(m);
        if (--left == 0) cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return left == 0; });
    }
};

void threadPoolTasks(benchmark::State& state) {
    auto pool = ThreadPool::make(state.range(0), 1.0, dispatch::QoS::userInteractive);
    for (auto _ : state) {
        Countdown c;
        c.left = BATCH;
        for (int64_t i = 0; i < BATCH; ++i) pool->async([&c] { c.done(); });
        c.wait();
    }
    pool->cancel();
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(threadPoolTasks)->Arg(1)->Arg(8)->UseRealTime();

// Seconds per task of BATCH tasks on a pool of `workers`, the best of a few rounds.
double threadPoolSecondsPerTask(int64_t workers) {
    auto pool = ThreadPool::make(workers, 1.0, dispatch::QoS::userInteractive);
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        Countdown c;
        c.left = BATCH;
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < BATCH; ++i) pool->async([&c] { c.done(); });
        c.wait();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    pool->cancel();
    return best / double(BATCH);
}

// Eight workers against one in the same run: the cost per task of each and their ratio.
void threadPoolScaling(benchmark::State& state) {
    double one = 0, eight = 0;
    for (auto _ : state) {
        one = threadPoolSecondsPerTask(1);
        eight = threadPoolSecondsPerTask(8);
    }
    state.counters["ns_per_task_1"] = one * 1e9;
    state.counters["ns_per_task_8"] = eight * 1e9;
    state.counters["x_one_worker"] = eight / one;  // goal: at most 1
    state.counters["cores"] = static_cast<double>(dispatch::allowedCpuCount());
}
BENCHMARK(threadPoolScaling)->Iterations(3)->UseRealTime();

void serialQueueAsync(benchmark::State& state) {
    auto q = dispatch::Queue::serial("bench.async");
    int64_t ran = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < BATCH; ++i) q->async([&ran] { ++ran; });
        q->sync([] {});
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(serialQueueAsync)->UseRealTime();

void serialQueueSync(benchmark::State& state) {
    auto q = dispatch::Queue::serial("bench.sync");
    int64_t ran = 0;
    for (auto _ : state) q->sync([&ran] { ++ran; });
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(serialQueueSync)->UseRealTime();

// An empty parallel loop: the fixed cost per call (and, at 10,000, per claimed chunk).
void concurrentPerformEmpty(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    for (auto _ : state) dispatch::concurrentPerform(n, [](size_t i) { benchmark::DoNotOptimize(i); });
    state.SetItemsProcessed(state.iterations());
    state.counters["workers"] = static_cast<double>(dispatch::workerCount());
}
BENCHMARK(concurrentPerformEmpty)->Arg(8)->Arg(10000)->UseRealTime();

// The same through the std::function overload.
void concurrentPerformFunction(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::function<void(size_t)> body = [](size_t i) { benchmark::DoNotOptimize(i); };
    for (auto _ : state) dispatch::concurrentPerform(n, body);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(concurrentPerformFunction)->Arg(8)->Arg(10000)->UseRealTime();

// Baseline: the same empty body in a plain loop on one thread.
void serialLoopEmpty(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        for (size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(i);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(serialLoopEmpty)->Arg(8)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
