#pragma once
// Change sets with which a model remembers which stored rows its next save must write.
// ChangeFlags keeps ids added, updated and removed; AddOrRemoveChangeFlags keeps values added and
// removed (a value that changes is removed and added). The owner empties them once a save has
// committed. Plain values: the owner serialises access.
#include <unordered_set>

namespace pemlark {

template <class T>
struct ChangeFlags {
    std::unordered_set<T> addedSinceLastSerialization;
    std::unordered_set<T> updatedSinceLastSerialization;
    std::unordered_set<T> removedSinceLastSerialization;

    bool operator==(const ChangeFlags&) const = default;

    // A removed id that comes back exists in the file: it is written again as an update.
    void markAdded(const T& id) {
        if (removedSinceLastSerialization.erase(id) > 0)
            updatedSinceLastSerialization.insert(id);
        else
            addedSinceLastSerialization.insert(id);
    }
    // An added row is written whole anyway.
    void markUpdated(const T& id) {
        if (!addedSinceLastSerialization.contains(id))
            updatedSinceLastSerialization.insert(id);
    }
    // An added id that goes again never reached the file.
    void markRemoved(const T& id) {
        if (addedSinceLastSerialization.erase(id) == 0)
            removedSinceLastSerialization.insert(id);
        updatedSinceLastSerialization.erase(id);
    }
    void clear() {
        addedSinceLastSerialization.clear();
        updatedSinceLastSerialization.clear();
        removedSinceLastSerialization.clear();
    }
    [[nodiscard]] bool isEmpty() const {
        return addedSinceLastSerialization.empty() && updatedSinceLastSerialization.empty() &&
               removedSinceLastSerialization.empty();
    }
};

template <class T>
struct AddOrRemoveChangeFlags {
    // When set, a value removed and added again stays in both sets: the save deletes the old row
    // and writes the new one.
    bool allowSimultaneousDeletedAndAdded = false;
    std::unordered_set<T> addedSinceLastSerialization;
    std::unordered_set<T> removedSinceLastSerialization;

    bool operator==(const AddOrRemoveChangeFlags&) const = default;

    void markAdded(const T& value) {
        if (!allowSimultaneousDeletedAndAdded && removedSinceLastSerialization.erase(value) > 0)
            return;
        addedSinceLastSerialization.insert(value);
    }
    void markRemoved(const T& value) {
        if (addedSinceLastSerialization.erase(value) == 0)
            removedSinceLastSerialization.insert(value);
    }
    // Empties both sets; the switch stays.
    void clear() {
        addedSinceLastSerialization.clear();
        removedSinceLastSerialization.clear();
    }
    [[nodiscard]] bool isEmpty() const {
        return addedSinceLastSerialization.empty() && removedSinceLastSerialization.empty();
    }
};

}  // namespace pemlark
