#pragma once
// A value guarded by its own (non-recursive) mutex. Any thread. Every operation takes the mutex
// once; a body passed to update() must not call back into the same Atomic, and long work inside
// it blocks every other user of the value. JSON: Atomic+Json.hpp.
#include <concepts>
#include <mutex>
#include <type_traits>
#include <utility>

namespace pemlark {

template <class T>
class Atomic {
public:
    Atomic() requires std::default_initializable<T> : mValue() {}
    explicit Atomic(T value) : mValue(std::move(value)) {}
    // Takes other's value under other's mutex; for building an Atomic, not for one in use.
    Atomic(Atomic&& other) : mValue(other.takeValue()) {}
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;
    Atomic& operator=(Atomic&&) = delete;

    // A copy taken under the mutex.
    [[nodiscard]] T value() const {
        std::lock_guard lock(mMutex);
        return mValue;
    }

    void set(T value) {
        std::lock_guard lock(mMutex);
        mValue = std::move(value);
    }

    // Runs body(T&) with the mutex held and returns its result.
    template <class Body>
        requires std::is_invocable_v<Body&, T&>
    decltype(auto) update(Body&& body) {
        std::lock_guard lock(mMutex);
        return body(mValue);
    }

    // Runs body(const T&) with the mutex held and returns its result: a look at the value without
    // copying it.
    template <class Body>
        requires std::is_invocable_v<Body&, const T&>
    decltype(auto) read(Body&& body) const {
        std::lock_guard lock(mMutex);
        return body(static_cast<const T&>(mValue));
    }

    // As update() for a body that returns a Result (or Status): the mutex is released either way
    // and a failure reaches the caller unchanged, with the value as the body left it.
    template <class Body>
        requires std::is_invocable_v<Body&, T&>
    decltype(auto) tryUpdate(Body&& body) {
        std::lock_guard lock(mMutex);
        return body(mValue);
    }

    T setAndGetOldValue(T value) {
        std::lock_guard lock(mMutex);
        T old = std::move(mValue);
        mValue = std::move(value);
        return old;
    }

    // Compares snapshots taken one after the other, never holding both mutexes.
    bool operator==(const Atomic& other) const
        requires std::equality_comparable<T>
    {
        const T mine = value();
        const T theirs = other.value();
        return mine == theirs;
    }

private:
    T takeValue() {
        std::lock_guard lock(mMutex);
        return std::move(mValue);
    }

    mutable std::mutex mMutex;
    T mValue;  // guarded by mMutex
};

}  // namespace pemlark
