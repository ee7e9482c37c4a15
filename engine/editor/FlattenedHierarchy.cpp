/*
 * Turns a layer tree into a flat list of rows and answers questions about parents, siblings and
 * descendants from it. refresh() walks the hierarchy depth first into mNodes and records each id's
 * position in mIndexMap; the lookups rely on the two agreeing. Changes to the tree, its collapsed
 * groups or the shared hidden set show up in the list only after another refresh(). Sibling
 * queries go back to the hierarchy, so they can see layers the list leaves out.
 */
#include "engine/editor/FlattenedHierarchy.hpp"

#include <algorithm>

namespace pemlark {

std::vector<GUID> ReversedHierarchy::getRootIds() const {
    std::vector<GUID> ids = mTree->getRootIds();
    std::reverse(ids.begin(), ids.end());
    return ids;
}

std::vector<GUID> ReversedHierarchy::getChildren(const GUID& id) const {
    std::vector<GUID> ids = mTree->getChildren(id);
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// A null state or hierarchy is replaced by a fresh one, so the other methods dereference both
// without checks.
FlattenedHierarchy::FlattenedHierarchy(std::shared_ptr<const Hierarchy> hierarchy,
                                       std::shared_ptr<FlattenedHierarchyState> state, Order order,
                                       bool ignoreGroupCollapsedState)
    : mState(state ? std::move(state) : std::make_shared<FlattenedHierarchyState>()),
      mHierarchy(hierarchy ? std::move(hierarchy) : std::make_shared<DummyHierarchy>()), mOrder(order),
      mIgnoreGroupCollapsedState(ignoreGroupCollapsedState) {
    refresh();
}

FlattenedHierarchy::FlattenedHierarchy() : FlattenedHierarchy(nullptr, nullptr, Order::bottomToTop, true) {}

void FlattenedHierarchy::refresh() {
    mNodes.clear();
    mIndexMap.clear();
    std::unordered_set<GUID> onPath;
    flatten(mHierarchy->getRootIds(), 0, std::nullopt, onPath);
    if (mOrder == Order::bottomToTop) {
        std::reverse(mNodes.begin(), mNodes.end());
        rebuildIndexMapReversed();
    }
}

// Post-order: the subtree first, then the id's own entry right after it.
void FlattenedHierarchy::flatten(const std::vector<GUID>& ids, int64_t depth, const std::optional<GUID>& parent,
                                 std::unordered_set<GUID>& onPath) {
    for (const GUID& id : ids) {
        // Skipping a hidden id drops its whole subtree. onPath holds the ancestors of the current
        // level, so a group that contains itself ends here instead of recursing forever.
        if (mState->hiddenLayerIds.contains(id) || onPath.contains(id)) continue;
        const int64_t start = int64_t(mNodes.size());
        if (mIgnoreGroupCollapsedState || !mHierarchy->isCollapsed(id)) {
            onPath.insert(id);
            flatten(mHierarchy->getChildren(id), depth + 1, id, onPath);
            onPath.erase(id);
        }
        const int64_t end = int64_t(mNodes.size());
        // The entries added since start are the listed descendants. Roots A and B, with a1 and a2
        // in A, give a1, a2, A, B: A gets index 2 and count 2. A collapsed group stays listed with
        // count 0.
        mIndexMap.insert_or_assign(id, end);
        mNodes.push_back({id, depth, end - start, parent});
    }
}

void FlattenedHierarchy::rebuildIndexMapReversed() {
    const int64_t n = int64_t(mNodes.size());
    // Mirrors the positions to match the reversed list: with four nodes, index 2 becomes 1.
    for (auto& [id, index] : mIndexMap) index = n - 1 - index;
}

std::optional<int64_t> FlattenedHierarchy::getIndex(const GUID& id) const {
    const auto it = mIndexMap.find(id);
    if (it == mIndexMap.end()) return std::nullopt;
    return it->second;
}

std::optional<GUID> FlattenedHierarchy::getParentNode(const GUID& id) const {
    const auto index = getIndex(id);
    if (!index) return std::nullopt;
    return mNodes[size_t(*index)].parentId;
}

std::unordered_set<GUID> FlattenedHierarchy::getAllChildrenOf(const GUID& parent) const {
    std::unordered_set<GUID> ids;
    const auto index = getIndex(parent);
    if (!index) return ids;
    const int64_t count = mNodes[size_t(*index)].childCount;
    // Descendants form one unbroken run, after the parent in bottomToTop and before it otherwise.
    // A group with count 2 covers 2 to 3 from index 1 when reversed, or 0 to 1 from index 2 when
    // not.
    const int64_t first = mOrder == Order::bottomToTop ? *index + 1 : *index - count;
    for (int64_t i = std::max<int64_t>(0, first); i < first + count && i < int64_t(mNodes.size()); ++i)
        ids.insert(mNodes[size_t(i)].id);
    return ids;
}

// The result includes the id itself and any hidden siblings. An id that is not listed has no
// parent here and so gets the roots.
std::vector<GUID> FlattenedHierarchy::getAllSiblingsOf(const GUID& id) const {
    const auto parent = getParentNode(id);
    return parent ? mHierarchy->getChildren(*parent) : mHierarchy->getRootIds();
}

// The hidden set may be shared; another list built on the same state keeps its old rows until its
// own refresh().
void FlattenedHierarchy::unhideAll() {
    mState->hiddenLayerIds.clear();
    refresh();
}

bool FlattenedHierarchy::isCollapsed(const GUID& id) const {
    return !mIgnoreGroupCollapsedState && mHierarchy->isCollapsed(id);
}

std::vector<GUID> FlattenedHierarchy::getListedRootIds() const {
    std::vector<GUID> ids;
    for (auto it = mNodes.rbegin(); it != mNodes.rend(); ++it)
        if (it->depth == 0) ids.push_back(it->id);
    return ids;
}

std::optional<FlattenedHierarchy::FlattenedIndexDescription> FlattenedHierarchy::getIndexDescription(
    const GUID& id) const {
    const auto index = getIndex(id);
    if (!index) return std::nullopt;
    FlattenedIndexDescription d{id, mNodes[size_t(*index)].parentId, -1, *index};
    std::vector<GUID> siblings;
    if (d.parent) {
        siblings = mHierarchy->getChildren(*d.parent);
        // Hidden layers are left out so that siblingIndex counts the visible ones; it stays -1 if
        // the id is not found among them.
        std::erase_if(siblings, [this](const GUID& s) { return mState->hiddenLayerIds.contains(s); });
    } else {
        siblings = getListedRootIds();
    }
    if (const auto it = std::find(siblings.begin(), siblings.end(), id); it != siblings.end())
        d.siblingIndex = int64_t(it - siblings.begin());
    return d;
}

std::optional<FlattenedHierarchy::FlattenedIndexDescription> FlattenedHierarchy::parentDescription(
    const GUID& id) const {
    const auto description = getIndexDescription(id);
    if (!description || !description->parent) return std::nullopt;
    return getIndexDescription(*description->parent);
}

// Lifts the deeper node to the other's depth, then both together until they meet. A node and its
// own ancestor give that ancestor, two different roots give nothing, and a node paired with itself
// gives its parent, or itself if it is a root. Depths are read through flattenedIndex, so both
// descriptions must come from the current list.
std::optional<FlattenedHierarchy::FlattenedIndexDescription> FlattenedHierarchy::findLowestCommonParent(
    const FlattenedIndexDescription& lhs, const FlattenedIndexDescription& rhs) const {
    const int64_t n = int64_t(mNodes.size());
    if (lhs.flattenedIndex < 0 || lhs.flattenedIndex >= n || rhs.flattenedIndex < 0 || rhs.flattenedIndex >= n)
        return std::nullopt;
    if (lhs.node == rhs.node && lhs.parent) return getIndexDescription(*lhs.parent);
    GUID a = lhs.node, b = rhs.node;
    int64_t da = mNodes[size_t(lhs.flattenedIndex)].depth, db = mNodes[size_t(rhs.flattenedIndex)].depth;
    const auto up = [this](GUID& id) {
        const auto parent = parentDescription(id);
        if (!parent) return false;
        id = parent->node;
        return true;
    };
    for (; db > da; --db)
        if (!up(b)) return std::nullopt;
    for (; da > db; --da)
        if (!up(a)) return std::nullopt;
    while (a != b)
        if (!up(a) || !up(b)) return std::nullopt;
    return getIndexDescription(a);
}

// The search starts at the parent, so the node itself never matches, even when it sits at the
// requested depth.
std::optional<GUID> FlattenedHierarchy::find(const GUID& parentOf, int64_t atDepth) const {
    std::optional<GUID> current = getParentNode(parentOf);
    while (current) {
        const auto index = getIndex(*current);
        if (!index) return std::nullopt;
        const FlatHierarchyNode& node = mNodes[size_t(*index)];
        if (node.depth == atDepth) return current;
        current = node.parentId;
    }
    return std::nullopt;
}

// Compares ids and their order only; a differing depth or parent goes unnoticed.
bool FlattenedHierarchy::equals(const FlattenedHierarchy& other) const {
    return mNodes.size() == other.mNodes.size() &&
           std::equal(mNodes.begin(), mNodes.end(), other.mNodes.begin(),
                      [](const FlatHierarchyNode& a, const FlatHierarchyNode& b) { return a.id == b.id; });
}

std::string FlattenedHierarchy::description() const {
    std::string text;
    for (const FlatHierarchyNode& node : mNodes) {
        text.append(size_t(2 * std::max<int64_t>(0, node.depth)), ' ');
        text += node.id.text();
        text += '\n';
    }
    return text;
}

}  // namespace pemlark
