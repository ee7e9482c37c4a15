/*
 * Turns a binding table into the raw pointers and lengths a shader reads, and spreads indexed work
 * over threads through one shared counter.
 */
#include "platform/gpu/Command+Private.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/Buffer.hpp"

#include <algorithm>
#include <atomic>

namespace pemlark::gpu {

Bindings BindingAccess::resolve(const BindingTable& table, const FunctionConstantValues* constants) {
    Bindings b;
    for (int i = 0; i < BINDING_SLOTS; ++i) {
        const auto& slot = table.buffers[size_t(i)];
        // A bound buffer wins over inline bytes; a slot with neither is left as Bindings
        // initialises it.
        if (slot.buffer) {
            b.mBuffers[i] = static_cast<std::byte*>(slot.buffer->contents()) + slot.offset;
            // An offset past the end gives length 0 instead of a wrapped, huge size.
            b.mLengths[i] = slot.offset <= slot.buffer->length() ? slot.buffer->length() - slot.offset : 0;
        } else if (slot.hasBytes) {
            b.mBuffers[i] = const_cast<std::byte*>(slot.bytes.data());
            b.mLengths[i] = slot.bytes.size();
        }
        b.mTextures[i] = table.textures[size_t(i)].get();
        b.mSamplers[i] = table.samplers[size_t(i)].get();
    }
    b.mConstants = constants;
    return b;
}

void ParallelLoop::run(size_t count, size_t workers, const std::function<void(size_t, size_t)>& body) {
    if (count == 0)
        return;
    workers = std::min(workers, count);
    if (workers <= 1) {
        for (size_t i = 0; i < count; ++i)
            body(i, 0);
        return;
    }
    std::atomic<size_t> next{0};
    dispatch::concurrentPerform(workers, [&](size_t worker) {
        // Each fetch claims a different index, so relaxed order is enough. A worker stops at its
        // first index of count or more.
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            body(i, worker);
    });
}

}  // namespace pemlark::gpu
