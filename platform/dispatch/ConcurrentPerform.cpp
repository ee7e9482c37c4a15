// The process-wide worker pool behind concurrentPerform.
//
// A loop occupies one of SLOT_COUNT slots that live as long as the process, so a worker never
// touches freed memory. The caller takes a free slot, fills it in, publishes it and wakes the
// workers, then claims chunks of indices itself with the slot's atomic counter. A worker attaches
// to a published slot that still has indices (one compare-and-swap on the slot's state word),
// claims chunks until none are left and detaches. The caller, once nothing is left to claim,
// closes the slot to new workers, waits until none is attached and frees it. Every claimed chunk
// is run by a running thread, so a body may itself call concurrentPerform (or block on a queue)
// without deadlock. With every slot taken, a loop runs on its caller alone.
#include "platform/dispatch/Dispatch.hpp"

#include "platform/dispatch/Dispatch+Private.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/ThreadStart.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::dispatch {
namespace detail {
namespace {

// Loops that may run at once, nested ones included.
constexpr int SLOT_COUNT = 64;
// Chunks per participant: small bodies get long runs between claims, uneven ones (tiles with and
// without primitives) still balance.
constexpr size_t CHUNKS_PER_THREAD = 16;
// Idle polls before a worker sleeps, and polls before a caller sleeps waiting for workers.
constexpr int WORKER_SPIN_POLLS = 4000;
constexpr int CALLER_SPIN_POLLS = 4000;

// The slot's state word: attached workers in the low bits, and whether workers may attach.
constexpr uint32_t ATTACHED_MASK = 0xFFFF;
constexpr uint32_t OPEN = 1u << 16;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

struct alignas(64) Slot {
    // Written by the owning caller before it opens the slot; read by workers once attached.
    ChunkBody body = nullptr;
    void* context = nullptr;
    size_t chunk = 1;
    Frame frame;
    std::mutex exclusion;  // the fan-out lock of frame

    alignas(64) std::atomic<uint32_t> state{0};
    alignas(64) std::atomic<size_t> next{0};
    std::atomic<size_t> iterations{0};

    bool hasWork() const {
        return next.load(std::memory_order_relaxed) < iterations.load(std::memory_order_relaxed);
    }

    void runChunks() {
        const size_t n = iterations.load(std::memory_order_relaxed);
        for (;;) {
            const size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
            if (begin >= n) return;
            body(context, begin, std::min(begin + chunk, n));
        }
    }

    // A worker joins while the slot is open.
    bool tryAttach() {
        uint32_t s = state.load(std::memory_order_relaxed);
        while ((s & OPEN) && hasWork()) {
            if (state.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
        }
        return false;
    }

    void detach() {
        const uint32_t old = state.fetch_sub(1, std::memory_order_acq_rel);
        // The last worker out of a closed slot wakes its caller. The slot outlives the call.
        if ((old & ATTACHED_MASK) == 1 && !(old & OPEN)) state.notify_all();
    }

    // The caller: no more workers may join; returns once every attached one has left.
    void closeAndWait() {
        uint32_t s = state.fetch_and(~OPEN, std::memory_order_acq_rel) & ~OPEN;
        for (int i = 0; s != 0 && i < CALLER_SPIN_POLLS; ++i) {
            cpuRelax();
            s = state.load(std::memory_order_acquire);
        }
        while (s != 0) {
            state.wait(s, std::memory_order_acquire);
            s = state.load(std::memory_order_acquire);
        }
    }
};

class Pool {
public:
    Pool() {
        // One thread per CPU the process may run on: spare threads would only take turns.
        const unsigned hardware = std::max(2u, static_cast<unsigned>(allowedCpuCount()));
        mThreads.reserve(hardware - 1);
        for (unsigned i = 0; i + 1 < hardware; ++i) mThreads.push_back(startThread([this, i] { workerLoop(i); }));
    }

    size_t threadCount() const { return mThreads.size(); }

    // Null when every slot is taken.
    Slot* acquireSlot() {
        uint64_t used = mUsed.load(std::memory_order_relaxed);
        while (used != ~uint64_t{0}) {
            const int s = std::countr_one(used);
            if (mUsed.compare_exchange_weak(used, used | (uint64_t{1} << s), std::memory_order_acquire,
                                            std::memory_order_relaxed))
                return &mSlots[s];
        }
        return nullptr;
    }

    void perform(Slot& slot) {
        slot.state.store(OPEN, std::memory_order_release);
        mEpoch.fetch_add(1, std::memory_order_seq_cst);
        if (mSleepers.load(std::memory_order_seq_cst) > 0) mEpoch.notify_all();
        {
            FrameScope scope(&slot.frame);
            slot.runChunks();
        }
        slot.closeAndWait();
        const auto index = static_cast<int>(&slot - mSlots);
        mUsed.fetch_and(~(uint64_t{1} << index), std::memory_order_release);
    }

private:
    // Runs chunks of some open slot; false when none had work.
    bool helpOnce() {
        uint64_t used = mUsed.load(std::memory_order_acquire);
        while (used) {
            Slot& slot = mSlots[std::countr_zero(used)];
            used &= used - 1;
            if (!slot.tryAttach()) continue;
            {
                FrameScope scope(&slot.frame);
                slot.runChunks();
            }
            slot.detach();
            return true;
        }
        return false;
    }

    void workerLoop(unsigned index) {
        nameCurrentThread("pemlark.pool." + std::to_string(index));
        for (;;) {
            // Read before looking for work: a slot opened after the look changes the epoch.
            const uint32_t seen = mEpoch.load(std::memory_order_seq_cst);
            if (helpOnce()) continue;
            bool changed = false;
            for (int i = 0; i < WORKER_SPIN_POLLS && !changed; ++i) {
                cpuRelax();
                changed = mEpoch.load(std::memory_order_relaxed) != seen;
            }
            if (changed) continue;
            mSleepers.fetch_add(1, std::memory_order_seq_cst);
            if (mEpoch.load(std::memory_order_seq_cst) == seen) mEpoch.wait(seen, std::memory_order_seq_cst);
            mSleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
    }

    Slot mSlots[SLOT_COUNT];
    alignas(64) std::atomic<uint64_t> mUsed{0};  // bit s: slot s belongs to a caller
    alignas(64) std::atomic<uint32_t> mEpoch{0};
    alignas(64) std::atomic<uint32_t> mSleepers{0};
    std::vector<std::thread> mThreads;
};

// The pool lives for the whole process (queue threads may run loops while it exits), so its
// workers are never stopped.
union PoolHolder {
    Pool pool;
    PoolHolder() : pool() {}
    ~PoolHolder() {}
};

Pool& pool() {
    static PoolHolder holder;
    return holder.pool;
}

void runAlone(size_t iterations, ChunkBody body, void* context) {
    std::mutex exclusion;
    const Frame frame{nullptr, &exclusion, currentFrame()};
    FrameScope scope(&frame);
    body(context, 0, iterations);
}

}  // namespace

void concurrentPerformChunks(size_t iterations, ChunkBody body, void* context) {
    if (iterations == 0) return;
    precondition(iterations <= std::numeric_limits<size_t>::max() / 2,
                 "concurrentPerform: iteration count too large");
    if (iterations == 1) return runAlone(1, body, context);
    Pool& p = pool();
    Slot* slot = p.acquireSlot();
    if (!slot) return runAlone(iterations, body, context);
    const size_t participants = p.threadCount() + 1;
    slot->body = body;
    slot->context = context;
    slot->chunk = std::max<size_t>(1, iterations / (participants * CHUNKS_PER_THREAD));
    slot->frame = Frame{nullptr, &slot->exclusion, currentFrame()};
    slot->next.store(0, std::memory_order_relaxed);
    slot->iterations.store(iterations, std::memory_order_relaxed);
    p.perform(*slot);
}

}  // namespace detail

void concurrentPerform(size_t iterations, const std::function<void(size_t)>& body) {
    detail::concurrentPerformChunks(
        iterations,
        [](void* context, size_t begin, size_t end) {
            const auto& f = *static_cast<const std::function<void(size_t)>*>(context);
            for (size_t i = begin; i < end; ++i) f(i);
        },
        const_cast<void*>(static_cast<const void*>(&body)));
}

size_t workerCount() { return detail::pool().threadCount() + 1; }

size_t allowedCpuCount() {
    static const size_t count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return size_t(std::max(1u, std::thread::hardware_concurrency()));
        return size_t(CPU_COUNT(&set));
    }();
    return count;
}

}  // namespace pemlark::dispatch
