#pragma once
// A box holding a weak reference that reads as nothing once the object is gone. Not thread-safe.
#include <concepts>
#include <memory>
#include <utility>

namespace pemlark {

template <class T>
class Weak {
public:
    Weak() = default;
    explicit Weak(const std::shared_ptr<T>& value) : mValue(value) {}
    Weak(const Weak&) = delete;
    Weak& operator=(const Weak&) = delete;

    [[nodiscard]] std::shared_ptr<T> value() const { return mValue.lock(); }
    void setValue(const std::shared_ptr<T>& value) { mValue = value; }

    // Both gone: equal; one gone: unequal; else the objects' own equality, or identity for
    // objects without one.
    bool operator==(const Weak& other) const {
        const auto a = value();
        const auto b = other.value();
        if (!a || !b) return !a && !b;
        if constexpr (std::equality_comparable<T>) return *a == *b;
        else return a == b;
    }

private:
    std::weak_ptr<T> mValue;
};

}  // namespace pemlark
