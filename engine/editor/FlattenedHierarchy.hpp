#pragma once
// A tree of ids (layers and groups, bones, effects) flattened into one list for the layer lists
// and the commands that place layers: each entry with its depth, the number of its listed
// descendants and its parent. The flattening walks children before their parent; a bottomToTop
// list is then reversed, so that the last root comes first and every parent directly precedes
// its descendants (the layers panel's order: top-most layer first). Ids in the shared state's
// hidden set are left out with their subtrees. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class Hierarchy {
public:
    virtual ~Hierarchy() = default;
    // In the tree's own order (layers: bottom first).
    [[nodiscard]] virtual std::vector<GUID> getRootIds() const = 0;
    // Empty for a leaf or an id the tree does not know.
    [[nodiscard]] virtual std::vector<GUID> getChildren(const GUID& id) const = 0;
    [[nodiscard]] virtual bool isCollapsed(const GUID& id) const = 0;
};

// The tree of a list that has not been given its own yet: no roots.
class DummyHierarchy final : public Hierarchy {
public:
    [[nodiscard]] std::vector<GUID> getRootIds() const override { return {}; }
    [[nodiscard]] std::vector<GUID> getChildren(const GUID&) const override { return {}; }
    [[nodiscard]] bool isCollapsed(const GUID&) const override { return false; }
};

// A tree with its roots and every list of children in reverse order. Flattened bottomToTop it
// lists the given tree in its own order (bottom first), each parent before its children.
class ReversedHierarchy final : public Hierarchy {
public:
    explicit ReversedHierarchy(std::shared_ptr<const Hierarchy> tree) : mTree(std::move(tree)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override;
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override;
    [[nodiscard]] bool isCollapsed(const GUID& id) const override { return mTree->isCollapsed(id); }

private:
    std::shared_ptr<const Hierarchy> mTree;
};

// Shared by the successive hierarchies of one list, so hidden ids survive rebuilds.
class FlattenedHierarchyState {
public:
    explicit FlattenedHierarchyState(std::unordered_set<GUID> hiddenLayerIds = {})
        : hiddenLayerIds(std::move(hiddenLayerIds)) {}
    std::unordered_set<GUID> hiddenLayerIds;
};

struct FlatHierarchyNode {
    GUID id;
    int64_t depth = 0;       // 0 for a root
    int64_t childCount = 0;  // every listed descendant; 0 when collapsed or all hidden
    std::optional<GUID> parentId;
    bool operator==(const FlatHierarchyNode&) const = default;
};

class FlattenedHierarchy {
public:
    enum class Order : uint8_t { topToBottom = 0, bottomToTop = 1 };

    struct FlattenedIndexDescription {
        GUID node;
        std::optional<GUID> parent;
        // Among the parent's unhidden children in tree order; roots among the listed roots. -1
        // when not found there.
        int64_t siblingIndex = -1;
        int64_t flattenedIndex = 0;
        bool operator==(const FlattenedIndexDescription&) const = default;
    };

    // Flattens at once. Without a state, a fresh one with nothing hidden; without a tree, the
    // empty one. With ignoreGroupCollapsedState every id's children are listed.
    FlattenedHierarchy(std::shared_ptr<const Hierarchy> hierarchy, std::shared_ptr<FlattenedHierarchyState> state,
                       Order order, bool ignoreGroupCollapsedState);
    // The empty list of a list that has no tree yet: bottomToTop, collapsed state ignored.
    FlattenedHierarchy();
    FlattenedHierarchy(FlattenedHierarchy&&) noexcept = default;
    FlattenedHierarchy& operator=(FlattenedHierarchy&&) noexcept = default;
    FlattenedHierarchy(const FlattenedHierarchy&) = delete;
    FlattenedHierarchy& operator=(const FlattenedHierarchy&) = delete;

    // Rebuilds the list from the tree and the state as they are now. An id met again below
    // itself (a cycle in damaged data) is cut off there.
    void refresh();

    [[nodiscard]] const std::shared_ptr<FlattenedHierarchyState>& state() const { return mState; }
    [[nodiscard]] const Hierarchy& hierarchy() const { return *mHierarchy; }
    [[nodiscard]] const std::shared_ptr<const Hierarchy>& sharedHierarchy() const { return mHierarchy; }
    [[nodiscard]] Order order() const { return mOrder; }
    [[nodiscard]] bool ignoreGroupCollapsedState() const { return mIgnoreGroupCollapsedState; }
    [[nodiscard]] const std::vector<FlatHierarchyNode>& nodes() const { return mNodes; }

    // An id listed twice answers with its last place in the flattening (after the reversal of a
    // bottomToTop list, the earlier of its two rows).
    [[nodiscard]] std::optional<int64_t> getIndex(const GUID& id) const;
    [[nodiscard]] std::optional<GUID> getParentNode(const GUID& id) const;
    // The listed descendants: the childCount entries after the id's (bottomToTop), before it
    // (topToBottom).
    [[nodiscard]] std::unordered_set<GUID> getAllChildrenOf(const GUID& parent) const;
    // Straight from the tree: the parent's children or the roots, the id itself, hidden and
    // collapsed ids included. An unlisted id counts as a root.
    [[nodiscard]] std::vector<GUID> getAllSiblingsOf(const GUID& id) const;
    template <class Ids>
    void hide(const Ids& ids) {
        for (const GUID& id : ids) mState->hiddenLayerIds.insert(id);
        refresh();
    }
    void unhideAll();
    [[nodiscard]] bool isCollapsed(const GUID& id) const;
    [[nodiscard]] std::optional<FlattenedIndexDescription> getIndexDescription(const GUID& id) const;
    // The description of the nearest entry whose subtree holds both (an entry's own parent for
    // the same entry twice, or the entry itself when it is a root); none across root subtrees
    // and for a description whose index lies outside the list.
    [[nodiscard]] std::optional<FlattenedIndexDescription> findLowestCommonParent(
        const FlattenedIndexDescription& lhs, const FlattenedIndexDescription& rhs) const;
    // The strict ancestor of the id at the depth.
    [[nodiscard]] std::optional<GUID> find(const GUID& parentOf, int64_t atDepth) const;
    // The ids of the depth-0 entries in reverse list order.
    [[nodiscard]] std::vector<GUID> getListedRootIds() const;
    // The same ids at every index; depths, counts and parents are not compared.
    [[nodiscard]] bool equals(const FlattenedHierarchy& other) const;
    // One line per entry: two spaces per depth level, the id, a line feed.
    [[nodiscard]] std::string description() const;

private:
    void flatten(const std::vector<GUID>& ids, int64_t depth, const std::optional<GUID>& parent,
                 std::unordered_set<GUID>& onPath);
    void rebuildIndexMapReversed();
    [[nodiscard]] std::optional<FlattenedIndexDescription> parentDescription(const GUID& id) const;

    std::shared_ptr<FlattenedHierarchyState> mState;
    std::shared_ptr<const Hierarchy> mHierarchy;
    Order mOrder = Order::bottomToTop;
    bool mIgnoreGroupCollapsedState = true;
    std::vector<FlatHierarchyNode> mNodes;
    std::unordered_map<GUID, int64_t> mIndexMap;
};

}  // namespace pemlark
