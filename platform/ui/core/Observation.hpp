#pragma once
// Observations of a property: the observed object keeps a list of callbacks, an Observation
// token removes its callback when it is destroyed (or invalidated), so an observer that goes away
// is never called. The list outlives neither its owner nor its tokens' interest. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pemlark::ui {

class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> cancel) : mCancel(std::move(cancel)) {}
    ~Observation() { invalidate(); }
    Observation(Observation&& other) noexcept : mCancel(std::exchange(other.mCancel, {})) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            invalidate();
            mCancel = std::exchange(other.mCancel, {});
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    void invalidate() {
        if (auto cancel = std::exchange(mCancel, {})) cancel();
    }
    [[nodiscard]] bool isValid() const { return static_cast<bool>(mCancel); }

private:
    std::function<void()> mCancel;
};

// The callbacks of one observed property, called with its new value.
template <class T>
class ObserverList {
public:
    [[nodiscard]] Observation add(std::function<void(const T&)> callback) {
        const uint64_t id = mState->next++;
        mState->entries.push_back({id, std::move(callback)});
        std::weak_ptr<State> weak = mState;
        return Observation([weak, id] {
            if (const auto s = weak.lock()) std::erase_if(s->entries, [id](const Entry& e) { return e.id == id; });
        });
    }
    // Calls every callback registered now; one removed by an earlier callback is skipped.
    void notify(const T& value) const {
        const std::shared_ptr<State> keep = mState;
        std::vector<uint64_t> ids;
        for (const Entry& e : keep->entries) ids.push_back(e.id);
        for (uint64_t id : ids) {
            std::function<void(const T&)> callback;
            for (const Entry& e : keep->entries)
                if (e.id == id) callback = e.callback;
            if (callback) callback(value);
        }
    }
    [[nodiscard]] bool isEmpty() const { return mState->entries.empty(); }

private:
    struct Entry {
        uint64_t id;
        std::function<void(const T&)> callback;
    };
    struct State {
        uint64_t next = 1;
        std::vector<Entry> entries;
    };
    std::shared_ptr<State> mState = std::make_shared<State>();
};

}  // namespace pemlark::ui
