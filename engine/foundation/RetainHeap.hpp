#pragma once
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace pemlark {

// Keeps values of any type alive for as long as the heap lives.
class RetainHeap {
public:
    RetainHeap() = default;
    RetainHeap(const RetainHeap&) = delete;
    RetainHeap& operator=(const RetainHeap&) = delete;

    template <class V>
    void push(V value) {
        mValues.push_back(std::make_shared<V>(std::move(value)));
    }
    [[nodiscard]] size_t count() const { return mValues.size(); }

private:
    std::vector<std::shared_ptr<void>> mValues;
};

}  // namespace pemlark
