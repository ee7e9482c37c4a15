#pragma once
// A forest of items: ordered roots and, per parent, its ordered children. With layer ids it is
// a clip's transform hierarchy: a child layer is placed in its parent's space. The operations
// assume a forest without checking it; the walks skip items already visited, so a cycle in
// stored data ends them.
//
// Stored form (layer ids): {"v": 1, "r": [ids], "c": [parent, [children], parent, [children], ...]}.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

template <class T>
struct AnyTransformHierarchy {
    std::vector<T> roots;
    std::unordered_map<T, std::vector<T>> children;

    bool operator==(const AnyTransformHierarchy&) const = default;

    // Under parent (none: among the roots) at the smaller of index and the list's length; a
    // parent without a list gets a list of the item alone.
    void add(const T& item, const T* parent, size_t index) {
        if (!parent) {
            roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(std::min(index, roots.size())), item);
            return;
        }
        auto it = children.find(*parent);
        if (it == children.end()) {
            children.emplace(*parent, std::vector<T>{item});
            return;
        }
        std::vector<T>& list = it->second;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), item);
    }

    // Detaches the item; its own child list stays (its children still name it as parent).
    void removeItemButKeepChildren(const T& item) {
        if (auto r = std::find(roots.begin(), roots.end(), item); r != roots.end()) roots.erase(r);
        for (auto it = children.begin(); it != children.end(); ++it) {
            std::vector<T>& list = it->second;
            auto c = std::find(list.begin(), list.end(), item);
            if (c == list.end()) continue;
            if (list.size() < 2) children.erase(it);
            else list.erase(c);
            return;
        }
    }

    // Detaches the item and drops its whole subtree.
    void removeBoneAndAllOfItsChildren(const T& item) {
        removeItemButKeepChildren(item);
        std::vector<T> level{item};
        std::unordered_set<T> visited{item};
        while (!level.empty()) {
            std::vector<T> next;
            for (const T& i : level) {
                auto it = children.find(i);
                if (it == children.end()) continue;
                for (const T& c : it->second)
                    if (visited.insert(c).second) next.push_back(c);
                children.erase(it);
            }
            level = std::move(next);
        }
    }

    [[nodiscard]] std::unordered_map<T, T> getParentMap() const {
        std::unordered_map<T, T> parents;
        for (const auto& [parent, list] : children)
            for (const T& c : list) parents.insert_or_assign(c, parent);
        return parents;
    }

    // Keeps the roots that have no parent and appends parents that have none and were no root.
    void updateRootsFromChildren() {
        const std::unordered_set<T> oldRoots(roots.begin(), roots.end());
        const auto parents = getParentMap();
        std::erase_if(roots, [&](const T& r) { return parents.contains(r); });
        for (const auto& [parent, _] : children)
            if (!parents.contains(parent) && !oldRoots.contains(parent)) roots.push_back(parent);
    }

    // All descendants in level order, the item excluded.
    [[nodiscard]] std::vector<T> getAllChildren(const T& item) const { return levelOrder({item}, false); }
    // Every item reachable from the roots, parents before children, in level order.
    [[nodiscard]] std::vector<T> flattenTopDown() const { return levelOrder(roots, true); }

    [[nodiscard]] std::unordered_set<T> getAllItems() const {
        std::unordered_set<T> items(roots.begin(), roots.end());
        for (const auto& [_, list] : children) items.insert(list.begin(), list.end());
        return items;
    }

    [[nodiscard]] bool contains(const T& item) const {
        if (roots.empty()) return false;
        if (std::find(roots.begin(), roots.end(), item) != roots.end()) return true;
        for (const auto& [_, list] : children)
            if (std::find(list.begin(), list.end(), item) != list.end()) return true;
        return false;
    }

    // Items replaced through the map (missing ones kept); empty child lists are not carried over.
    [[nodiscard]] AnyTransformHierarchy remapped(const std::unordered_map<T, T>& oldToNewIds) const {
        auto mapped = [&](const T& i) -> const T& {
            auto it = oldToNewIds.find(i);
            return it == oldToNewIds.end() ? i : it->second;
        };
        AnyTransformHierarchy out;
        for (const T& r : roots) out.roots.push_back(mapped(r));
        for (const auto& [parent, list] : children)
            for (size_t i = 0; i < list.size(); ++i) out.add(mapped(list[i]), &mapped(parent), i);
        return out;
    }

private:
    std::vector<T> levelOrder(const std::vector<T>& start, bool includeStart) const {
        std::vector<T> out;
        std::unordered_set<T> visited;
        std::vector<T> queue;
        if (includeStart) {
            for (const T& s : start)
                if (visited.insert(s).second) queue.push_back(s);
        } else {
            for (const T& s : start) visited.insert(s);
            for (const T& s : start)
                if (auto it = children.find(s); it != children.end())
                    for (const T& c : it->second)
                        if (visited.insert(c).second) queue.push_back(c);
        }
        for (size_t i = 0; i < queue.size(); ++i) {
            if (auto it = children.find(queue[i]); it != children.end())
                for (const T& c : it->second)
                    if (visited.insert(c).second) queue.push_back(c);
        }
        return queue;
    }
};

using TransformHierarchy = AnyTransformHierarchy<GUID>;

// Drops the ids the storage does not hold: from the roots, whole entries of missing parents, and
// missing children from the remaining lists (an emptied list stays).
void sanitize(TransformHierarchy& hierarchy, const LayerStorage& layers);
[[nodiscard]] json::Value transformHierarchyToJson(const TransformHierarchy& hierarchy);
[[nodiscard]] Result<TransformHierarchy> transformHierarchyFromJson(const json::Value& value);
// The tree as text: per item a newline, two spaces per depth and the id, depth first.
[[nodiscard]] std::string debugDescription(const TransformHierarchy& hierarchy);

// The hierarchy as a panel reads it: its roots, the children of an id, nothing collapsed.
struct TransformHierarchyResolver {
    TransformHierarchy hierarchy;

    [[nodiscard]] const std::vector<GUID>& rootIds() const { return hierarchy.roots; }
    [[nodiscard]] std::vector<GUID> childrenOf(const GUID& id) const {
        auto it = hierarchy.children.find(id);
        return it == hierarchy.children.end() ? std::vector<GUID>{} : it->second;
    }
    [[nodiscard]] bool isCollapsed(const GUID&) const { return false; }
};

}  // namespace pemlark
