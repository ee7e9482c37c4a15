#pragma once
// Values in numbered slots, reached by Handles of slot index and generation. A slot's generation
// goes up when its value is destroyed and again when the slot is reused (live slots are even,
// free ones odd), so a handle to a destroyed value reads as stale. Value semantics; one thread at
// a time (share it inside an Atomic). Every operation but removeAll() is one array access.
#include "engine/foundation/Handle.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

template <class T>
class Storage {
public:
    struct Entry {
        std::optional<T> value;  // a slot may hold no value
        uint32_t generation = 0;
    };

    Storage() = default;
    // Reserves room for capacity slots; creates none.
    explicit Storage(size_t capacity) { mValues.reserve(capacity); }

    // Stores value (which may be absent) in the most recently freed slot, or a new one.
    Handle<T> create(std::optional<T> value) {
        ++mCount;
        if (!mFreeList.empty()) {
            const uint32_t i = mFreeList.back();
            mFreeList.pop_back();
            Entry& e = mValues[i];
            ++e.generation;  // wraps at 2^32
            e.value = std::move(value);
            return Handle<T>{i, e.generation};
        }
        precondition(mValues.size() < std::numeric_limits<uint32_t>::max(), "Storage: more slots than a handle can name");
        mValues.push_back(Entry{std::move(value), 0});
        return Handle<T>{static_cast<uint32_t>(mValues.size() - 1), 0};
    }

    // Stale or out-of-range handles are ignored.
    void destroy(Handle<T> handle) {
        Entry* e = entry(handle);
        if (!e) return;
        e->value.reset();
        ++e->generation;
        mFreeList.push_back(handle.index);
        --mCount;
    }

    // The value, or nothing for a stale handle (or a value created absent).
    [[nodiscard]] std::optional<T> get(Handle<T> handle) const {
        const Entry* e = entry(handle);
        return e ? e->value : std::nullopt;
    }

    // The value in place, or null for a stale handle or an absent value; valid until the next
    // create().
    [[nodiscard]] T* find(Handle<T> handle) {
        Entry* e = entry(handle);
        return e && e->value ? &*e->value : nullptr;
    }

    void set(Handle<T> handle, T value) {
        if (Entry* e = entry(handle)) e->value = std::move(value);
    }

    // Runs body(T&) on a copy of the value and stores the copy back; nothing when the handle is
    // stale or the slot holds no value. The copy is stored only if the handle is still valid
    // after body, so a body that destroys the value does not bring it back.
    template <class Body>
    void update(Handle<T> handle, Body&& body) {
        const Entry* e = entry(handle);
        if (!e || !e->value) return;
        T copy = *e->value;
        body(copy);
        if (Entry* after = entry(handle)) after->value = std::move(copy);
    }

    // Index in range and generation matching; whether the slot holds a value does not matter.
    [[nodiscard]] bool isValid(Handle<T> handle) const { return entry(handle) != nullptr; }

    // Empties the storage, keeping its room. Slots and generations restart at 0, so handles made
    // before become valid again for new values in the same slots: owners forget their handles
    // together with the storage.
    void removeAll() {
        mValues.clear();
        mFreeList.clear();
        mCount = 0;
    }

    // Live values (slots created and not destroyed).
    [[nodiscard]] int64_t count() const { return mCount; }
    [[nodiscard]] const std::vector<Entry>& values() const { return mValues; }

private:
    Entry* entry(Handle<T> h) {
        if (h.index >= mValues.size()) return nullptr;
        Entry& e = mValues[h.index];
        return e.generation == h.generation ? &e : nullptr;
    }
    const Entry* entry(Handle<T> h) const { return const_cast<Storage*>(this)->entry(h); }

    std::vector<Entry> mValues;
    std::vector<uint32_t> mFreeList;  // free slots; the last one is reused first
    int64_t mCount = 0;
};

}  // namespace pemlark
