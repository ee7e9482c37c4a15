#include "engine/editor/FlattenedHierarchy.hpp"

#include <algorithm>

namespace pemlark {

FlattenedHierarchy::FlattenedHierarchy(FlattenedHierarchyState state, std::shared_ptr<const Hierarchy> hierarchy,
                                       FlattenedHierarchyOrder order, bool ignoreCollapsedState)
    : mState(std::move(state)), mHierarchy(std::move(hierarchy)), mOrder(order),
      mIgnoreCollapsedState(ignoreCollapsedState) {}

void FlattenedHierarchy::refresh() {
    mNodes.clear();
    mSiblingIndices.clear();
    mIndexById.clear();
    if (!mHierarchy) return;
    std::vector<GUID> roots = mHierarchy->roots();
    if (mOrder == FlattenedHierarchyOrder::topToBottom) std::reverse(roots.begin(), roots.end());
    std::unordered_set<GUID> onPath;
    int64_t sibling = 0;
    for (const GUID& id : roots) append(id, 0, std::nullopt, sibling++, onPath);
}

void FlattenedHierarchy::append(const GUID& id, int64_t depth, const std::optional<GUID>& parent,
                                int64_t siblingIndex, std::unordered_set<GUID>& onPath) {
    if (mState.hidden.contains(id) || onPath.contains(id)) return;
    const size_t index = mNodes.size();
    mNodes.push_back({id, depth, 0, parent});
    mSiblingIndices.push_back(siblingIndex);
    mIndexById.insert_or_assign(id, index);
    if (!mIgnoreCollapsedState && mHierarchy->isCollapsed(id)) return;
    std::vector<GUID> children = mHierarchy->children(id);
    if (mOrder == FlattenedHierarchyOrder::topToBottom) std::reverse(children.begin(), children.end());
    onPath.insert(id);
    int64_t sibling = 0;
    for (const GUID& child : children) {
        const size_t before = mNodes.size();
        append(child, depth + 1, id, sibling, onPath);
        if (mNodes.size() > before) ++sibling;
    }
    onPath.erase(id);
    mNodes[index].childCount = sibling;
}

std::optional<FlattenedNode> FlattenedHierarchy::node(const GUID& id) const {
    const auto it = mIndexById.find(id);
    if (it == mIndexById.end()) return std::nullopt;
    return mNodes[it->second];
}

std::optional<FlattenedIndexDescription> FlattenedHierarchy::getIndexDescription(const GUID& id) const {
    const auto it = mIndexById.find(id);
    if (it == mIndexById.end()) return std::nullopt;
    FlattenedIndexDescription d;
    d.node = mNodes[it->second];
    if (d.node.parentId) d.parent = node(*d.node.parentId);
    d.siblingIndex = mSiblingIndices[it->second];
    d.flattenedIndex = int64_t(it->second);
    return d;
}

std::optional<FlattenedNode> FlattenedHierarchy::find(const GUID& parentOf, int64_t atDepth) const {
    std::optional<FlattenedNode> current = node(parentOf);
    if (!current) return std::nullopt;
    while (current->parentId) {
        current = node(*current->parentId);
        if (!current) return std::nullopt;
        if (current->depth == atDepth) return current;
        if (current->depth < atDepth) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<FlattenedNode> FlattenedHierarchy::nearestCommonAncestor(const FlattenedIndexDescription& description,
                                                                       const GUID& otherId, int64_t otherIndex) const {
    (void)otherIndex;
    std::unordered_set<GUID> ancestors;
    for (std::optional<FlattenedNode> n = description.node; n; n = n->parentId ? node(*n->parentId) : std::nullopt)
        ancestors.insert(n->id);
    for (std::optional<FlattenedNode> n = node(otherId); n; n = n->parentId ? node(*n->parentId) : std::nullopt)
        if (ancestors.contains(n->id)) return n;
    return std::nullopt;
}

}  // namespace pemlark
