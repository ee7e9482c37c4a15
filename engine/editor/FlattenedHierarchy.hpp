#pragma once
// A tree of ids (layers and groups, bones) flattened into a list for panels and picking: each node
// with its depth, its number of children and its parent. Built from a Hierarchy, which names the
// roots, the children of an id and whether an id is collapsed. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class Hierarchy {
public:
    virtual ~Hierarchy() = default;
    // Bottom first, as layers are stored.
    [[nodiscard]] virtual std::vector<GUID> roots() const = 0;
    [[nodiscard]] virtual std::vector<GUID> children(const GUID& id) const = 0;
    [[nodiscard]] virtual bool isCollapsed(const GUID& id) const = 0;
};

// The ids a list leaves out, with everything below them.
struct FlattenedHierarchyState {
    std::unordered_set<GUID> hidden;
};

enum class FlattenedHierarchyOrder : uint8_t { topToBottom, bottomToTop };

struct FlattenedNode {
    GUID id;
    int64_t depth = 0;  // roots are at 0
    int64_t childCount = 0;
    std::optional<GUID> parentId;
    bool operator==(const FlattenedNode&) const = default;
};

struct FlattenedIndexDescription {
    FlattenedNode node;
    std::optional<FlattenedNode> parent;
    int64_t siblingIndex = 0;
    int64_t flattenedIndex = 0;
};

class FlattenedHierarchy {
public:
    // With ignoreCollapsedState the children of collapsed ids are listed too.
    FlattenedHierarchy(FlattenedHierarchyState state, std::shared_ptr<const Hierarchy> hierarchy,
                       FlattenedHierarchyOrder order, bool ignoreCollapsedState);

    // Rebuilds the nodes: each parent before its children, siblings in the order asked. An id
    // listed in several places is found at its last place (the deepest, when a tree repeats its
    // members at the top); an id met again below itself (a cycle in damaged data) is cut off.
    void refresh();
    [[nodiscard]] const std::vector<FlattenedNode>& nodes() const { return mNodes; }
    [[nodiscard]] std::optional<FlattenedIndexDescription> getIndexDescription(const GUID& id) const;
    [[nodiscard]] std::optional<FlattenedNode> node(const GUID& id) const;
    // The strict ancestor of the node at the depth; none when there is none.
    [[nodiscard]] std::optional<FlattenedNode> find(const GUID& parentOf, int64_t atDepth) const;
    // The nearest node that contains both (a node contains itself); none when they share none.
    [[nodiscard]] std::optional<FlattenedNode> nearestCommonAncestor(const FlattenedIndexDescription& description,
                                                                     const GUID& otherId, int64_t otherIndex) const;

private:
    void append(const GUID& id, int64_t depth, const std::optional<GUID>& parent, int64_t siblingIndex,
                std::unordered_set<GUID>& onPath);

    FlattenedHierarchyState mState;
    std::shared_ptr<const Hierarchy> mHierarchy;
    FlattenedHierarchyOrder mOrder;
    bool mIgnoreCollapsedState;
    std::vector<FlattenedNode> mNodes;
    std::vector<int64_t> mSiblingIndices;
    std::unordered_map<GUID, size_t> mIndexById;
};

}  // namespace pemlark
