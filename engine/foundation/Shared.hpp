#pragma once
// Reference boxes, held through std::shared_ptr. When a box goes away and has onDeinit, onDeinit
// is called once with a copy of the box's last value, before the value is released, on whichever
// thread drops the last reference (render data use it to end a GPU cache handle's use).
// Not thread-safe. JSON of Shared: Shared+Json.hpp.
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pemlark {

template <class T>
class Shared {
public:
    using OnDeinit = std::function<void(T)>;

    explicit Shared(T value, OnDeinit onDeinit = {}) : mValue(std::move(value)), mOnDeinit(std::move(onDeinit)) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared() {
        if (mOnDeinit) mOnDeinit(mValue);
    }

    [[nodiscard]] const T& value() const { return mValue; }
    T& value() { return mValue; }
    void setValue(T value) { mValue = std::move(value); }

    // Boxes are equal when their values are.
    bool operator==(const Shared& other) const
        requires std::equality_comparable<T>
    {
        return mValue == other.mValue;
    }

private:
    T mValue;
    OnDeinit mOnDeinit;
};

// A Shared whose value cannot change; neither encoded nor compared.
template <class T>
class ConstShared {
public:
    using OnDeinit = std::function<void(T)>;

    explicit ConstShared(T value, OnDeinit onDeinit = {}) : mValue(std::move(value)), mOnDeinit(std::move(onDeinit)) {}
    ConstShared(const ConstShared&) = delete;
    ConstShared& operator=(const ConstShared&) = delete;
    ~ConstShared() {
        if (mOnDeinit) mOnDeinit(mValue);
    }

    [[nodiscard]] const T& value() const { return mValue; }

private:
    const T mValue;
    OnDeinit mOnDeinit;
};

}  // namespace pemlark
