#pragma once
// Object pools: get() hands out the most recently returned element, or a new one from create;
// reuse() keeps an element while fewer than capacity are pooled. SPool is the value form, Pool
// the shared object form (share it between threads inside an Atomic). Not thread-safe.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pemlark {

template <class T>
class SPool {
public:
    using Create = std::function<T()>;

    SPool(int64_t capacity, Create create) : mCreate(std::move(create)), mCapacity(capacity) {}

    T get() {
        if (mPooledElements.empty()) return mCreate();
        T element = std::move(mPooledElements.back());
        mPooledElements.pop_back();
        return element;
    }

    // Dropped when the pool already holds capacity elements.
    void reuse(T element) {
        if (static_cast<int64_t>(mPooledElements.size()) < mCapacity) mPooledElements.push_back(std::move(element));
    }

    // Empties the pool and frees its room.
    void clear() {
        mPooledElements.clear();
        mPooledElements.shrink_to_fit();
    }

    [[nodiscard]] const std::vector<T>& pooledElements() const { return mPooledElements; }
    [[nodiscard]] int64_t capacity() const { return mCapacity; }

private:
    std::vector<T> mPooledElements;  // the last one is handed out first
    Create mCreate;
    int64_t mCapacity;
};

template <class T>
class Pool {
public:
    using Create = typename SPool<T>::Create;

    Pool(int64_t capacity, Create create) : mPool(capacity, std::move(create)) {}
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    T get() { return mPool.get(); }
    void reuse(T element) { mPool.reuse(std::move(element)); }
    void clear() { mPool.clear(); }
    [[nodiscard]] const std::vector<T>& pooledElements() const { return mPool.pooledElements(); }
    [[nodiscard]] int64_t capacity() const { return mPool.capacity(); }

private:
    SPool<T> mPool;
};

}  // namespace pemlark
