#pragma once
// A value that tells its subscribers about every assignment, synchronously on the assigning
// thread, with the new value (also when it did not change). Not thread-safe: one thread at a
// time assigns, subscribes and cancels. Subscribing delivers nothing until the next assignment.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pemlark {

// Ends a subscription when cancelled or destroyed; outliving its observable is harmless.
class ObservableSubscription {
public:
    ObservableSubscription() = default;
    explicit ObservableSubscription(std::function<void()> cancel) : mCancel(std::move(cancel)) {}
    ObservableSubscription(ObservableSubscription&& other) noexcept : mCancel(std::exchange(other.mCancel, {})) {}
    ObservableSubscription& operator=(ObservableSubscription&& other) noexcept {
        if (this != &other) {
            cancel();
            mCancel = std::exchange(other.mCancel, {});
        }
        return *this;
    }
    ObservableSubscription(const ObservableSubscription&) = delete;
    ObservableSubscription& operator=(const ObservableSubscription&) = delete;
    ~ObservableSubscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(mCancel, {})) c();
    }

private:
    std::function<void()> mCancel;
};

template <class T>
class Observable {
public:
    using Observer = std::function<void(const T&)>;

    Observable() = default;
    explicit Observable(T initial) : mValue(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    [[nodiscard]] const T& get() const { return mValue; }

    // Stores value, then calls the subscribers present now, oldest first; subscriptions made or
    // cancelled by an observer take effect from the next assignment.
    void set(T value) {
        mValue = std::move(value);
        if (mObservers->empty()) return;
        const auto current = *mObservers;
        for (const auto& entry : current) (*entry.second)(mValue);
    }

    [[nodiscard]] ObservableSubscription subscribe(Observer observer) {
        const uint64_t id = ++mLastId;
        mObservers->emplace_back(id, std::make_shared<const Observer>(std::move(observer)));
        std::weak_ptr<Observers> weak = mObservers;
        return ObservableSubscription([weak, id] {
            if (auto observers = weak.lock())
                std::erase_if(*observers, [id](const auto& entry) { return entry.first == id; });
        });
    }

private:
    // Shared observers: the copy taken for one delivery costs no closure copies.
    using Observers = std::vector<std::pair<uint64_t, std::shared_ptr<const Observer>>>;

    T mValue{};
    std::shared_ptr<Observers> mObservers = std::make_shared<Observers>();
    uint64_t mLastId = 0;
};

}  // namespace pemlark
