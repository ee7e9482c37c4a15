#pragma once
// An unordered collection of shared objects keyed by their identifiers (a clip's drawings). A
// copy has its own map and shares the element objects. Iteration order is the map's and means
// nothing. One thread at a time.
#include "engine/foundation/GUID.hpp"

#include <concepts>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace pemlark {

// An object that carries its identifier.
template <class T>
concept Identifiable = requires(const T& t) {
    { t.id() } -> std::convertible_to<const GUID&>;
};

template <Identifiable T>
class IdSet {
public:
    using Element = std::shared_ptr<T>;
    using Map = std::unordered_map<GUID, Element>;

    // The element stored under the id, or null.
    [[nodiscard]] Element operator[](const GUID& id) const {
        auto it = mStorage.find(id);
        return it == mStorage.end() ? nullptr : it->second;
    }

    // The same without sharing the element, for loops over many ids; valid while it is stored.
    [[nodiscard]] T* get(const GUID& id) const {
        auto it = mStorage.find(id);
        return it == mStorage.end() ? nullptr : it->second.get();
    }

    // Stores the element under its id, replacing any element stored there.
    void addOrReplace(Element element) {
        const GUID id = element->id();
        mStorage.insert_or_assign(id, std::move(element));
    }
    void add(Element element) { addOrReplace(std::move(element)); }
    // Every element of other; other's elements win on equal ids.
    void add(const IdSet& other) {
        for (const auto& [id, element] : other.mStorage) mStorage.insert_or_assign(id, element);
    }

    // The removed element, or null when none has that id.
    Element remove(const GUID& id) {
        auto it = mStorage.find(id);
        if (it == mStorage.end()) return nullptr;
        Element removed = std::move(it->second);
        mStorage.erase(it);
        return removed;
    }
    // Removes whatever element is stored under the element's id.
    Element remove(const T& element) { return remove(element.id()); }

    [[nodiscard]] bool contains(const GUID& id) const { return mStorage.contains(id); }
    [[nodiscard]] bool contains(const T& element) const { return mStorage.contains(element.id()); }
    [[nodiscard]] int64_t count() const { return static_cast<int64_t>(mStorage.size()); }
    [[nodiscard]] int64_t underestimatedCount() const { return count(); }
    [[nodiscard]] bool empty() const { return mStorage.empty(); }
    // The first element of the iteration order (which one has no meaning), or null.
    [[nodiscard]] Element first() const { return mStorage.empty() ? nullptr : mStorage.begin()->second; }

    // Pairs (id, element), each stored entry once.
    [[nodiscard]] typename Map::const_iterator begin() const { return mStorage.begin(); }
    [[nodiscard]] typename Map::const_iterator end() const { return mStorage.end(); }

private:
    Map mStorage;
};

}  // namespace pemlark
