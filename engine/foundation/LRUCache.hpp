#pragma once
// A hash map that keeps its keys in order of last use. It has no capacity of its own: the owner
// compares count() with its limit and removes leastRecentlyUsedKey(). The usage list lives in one
// array linked by indices, so a use or an insertion allocates nothing once the array has grown.
// Value semantics; one thread at a time (share it inside an Atomic).
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pemlark {

template <class Key, class Value, class Hash = std::hash<Key>>
class LRUCache {
public:
    LRUCache() = default;

    // Counts as a use of key.
    std::optional<Value> get(const Key& key) {
        auto it = mStorage.find(key);
        if (it == mStorage.end()) return std::nullopt;
        touch(it->second.arrayIndex);
        return it->second.value;
    }

    // The stored value in place, or null; counts as a use. Valid until the cache next changes.
    Value* find(const Key& key) {
        auto it = mStorage.find(key);
        if (it == mStorage.end()) return nullptr;
        touch(it->second.arrayIndex);
        return &it->second.value;
    }

    // A value inserts or replaces and counts as a use; nothing removes the key.
    void set(const Key& key, std::optional<Value> value) {
        auto it = mStorage.find(key);
        if (it == mStorage.end()) {
            if (value) insert(key, std::move(*value));
            return;
        }
        if (value) {
            it->second.value = std::move(*value);
            touch(it->second.arrayIndex);
        } else {
            unlink(it->second.arrayIndex);
            mStorage.erase(it);
        }
    }

    // A read followed by a write of what body(std::optional<Value>&) left.
    template <class Body>
    void modify(const Key& key, Body&& body) {
        std::optional<Value> v = get(key);
        body(v);
        set(key, std::move(v));
    }

    [[nodiscard]] int64_t count() const { return static_cast<int64_t>(mStorage.size()); }
    // Whether the key is stored, without counting as a use.
    [[nodiscard]] bool contains(const Key& key) const { return mStorage.contains(key); }

    // Empties the cache; with keepingCapacity its storage is kept for refilling.
    void removeAll(bool keepingCapacity) {
        mStorage.clear();
        mLruArray.clear();
        mFreeLruIndices.clear();
        if (!keepingCapacity) {
            mStorage = {};
            mLruArray.shrink_to_fit();
            mFreeLruIndices.shrink_to_fit();
        }
        mLruIndex.reset();
        mMruIndex.reset();
    }

    // Read without counting as a use.
    [[nodiscard]] std::optional<Key> leastRecentlyUsedKey() const {
        if (!mLruIndex) return std::nullopt;
        return mLruArray[static_cast<size_t>(*mLruIndex)].key;
    }

private:
    struct StorageEntry {
        Value value;
        int64_t arrayIndex = 0;  // the key's slot in mLruArray
    };
    struct LRUArrayEntry {
        Key key;
        std::optional<int64_t> nextUsedIndex;  // the next more recently used key
        std::optional<int64_t> prevUsedIndex;  // the next less recently used key
    };

    LRUArrayEntry& slot(int64_t i) { return mLruArray[static_cast<size_t>(i)]; }

    // Makes the key in slot i the most recently used.
    void touch(int64_t i) {
        if (mMruIndex == i) return;
        if (mMruIndex) slot(*mMruIndex).nextUsedIndex = i;
        LRUArrayEntry& e = slot(i);
        if (e.nextUsedIndex) {
            const int64_t n = *e.nextUsedIndex;
            slot(n).prevUsedIndex = e.prevUsedIndex;
            if (mLruIndex == i) mLruIndex = n;
            if (e.prevUsedIndex) slot(*e.prevUsedIndex).nextUsedIndex = n;
        }
        e.nextUsedIndex.reset();
        e.prevUsedIndex = mMruIndex;
        mMruIndex = i;
    }

    void insert(const Key& key, Value value) {
        int64_t i;
        if (!mFreeLruIndices.empty()) {
            i = mFreeLruIndices.back();
            mFreeLruIndices.pop_back();
        } else {
            i = static_cast<int64_t>(mLruArray.size());
        }
        LRUArrayEntry entry{key, std::nullopt, std::nullopt};
        if (mMruIndex) {
            slot(*mMruIndex).nextUsedIndex = i;
            entry.prevUsedIndex = mMruIndex;
        }
        mMruIndex = i;
        if (!mLruIndex) mLruIndex = i;
        if (i == static_cast<int64_t>(mLruArray.size())) mLruArray.push_back(std::move(entry));
        else slot(i) = std::move(entry);
        mStorage.emplace(key, StorageEntry{std::move(value), i});
    }

    void unlink(int64_t i) {
        const LRUArrayEntry& e = slot(i);
        const auto p = e.prevUsedIndex;
        const auto n = e.nextUsedIndex;
        if (p) slot(*p).nextUsedIndex = n;
        if (n) slot(*n).prevUsedIndex = p;
        if (mMruIndex == i) mMruIndex = p;
        if (mLruIndex == i) mLruIndex = n;
        mFreeLruIndices.push_back(i);
    }

    std::unordered_map<Key, StorageEntry, Hash> mStorage;
    std::vector<LRUArrayEntry> mLruArray;
    std::optional<int64_t> mLruIndex;  // least recently used (head)
    std::optional<int64_t> mMruIndex;  // most recently used (tail)
    std::vector<int64_t> mFreeLruIndices;  // the last one is reused first
};

}  // namespace pemlark
