#pragma once
// A fixed-capacity ring of the most recent elements. Holds elements in insertion order until
// full, then in slot order. Value semantics; not thread-safe.
#include "platform/foundation/Fatal.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace pemlark {

template <class T>
class RingBuffer {
public:
    explicit RingBuffer(int64_t capacity) : mCapacity(capacity) {
        if (capacity > 0) mElements.reserve(static_cast<size_t>(capacity));
    }

    // Overwrites the oldest element once full. A ring of capacity 0 takes no elements (a caller
    // error).
    void add(T element) {
        precondition(mCapacity >= 1, "RingBuffer: add to a ring of capacity 0");
        if (mNextReplaceIndex < static_cast<int64_t>(mElements.size()))
            mElements[static_cast<size_t>(mNextReplaceIndex)] = std::move(element);
        else
            mElements.push_back(std::move(element));
        mNextReplaceIndex = (mNextReplaceIndex + 1) % mCapacity;
    }

    // offset 0 is the newest element, -1 the one before; offsets below -(count - 1) wrap round to
    // newer elements. Needs at least one element (a caller error otherwise).
    [[nodiscard]] const T& element(int64_t fromNewest) const {
        const auto n = static_cast<int64_t>(mElements.size());
        precondition(n >= 1, "RingBuffer: element of an empty ring");
        const int64_t index = ((mNextReplaceIndex - 1 + fromNewest) % n + n) % n;
        return mElements[static_cast<size_t>(index)];
    }

    // Empties the ring, keeping its room.
    void removeAll() {
        mElements.clear();
        mNextReplaceIndex = 0;
    }

    [[nodiscard]] const std::vector<T>& elements() const { return mElements; }
    [[nodiscard]] int64_t capacity() const { return mCapacity; }
    [[nodiscard]] int64_t nextReplaceIndex() const { return mNextReplaceIndex; }

private:
    int64_t mCapacity;
    std::vector<T> mElements;
    int64_t mNextReplaceIndex = 0;  // the slot the next element goes to
};

}  // namespace pemlark
