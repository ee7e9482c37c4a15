// The flattened tree of the layer lists: the worked example, every query on seeded random trees
// with hidden and collapsed ids in both orders against a brute-force reference, ids listed twice,
// cycles in damaged trees, and the answers for unlisted ids and empty trees.
#include "engine/editor/FlattenedHierarchy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

namespace pemlark {
namespace {

using Order = FlattenedHierarchy::Order;

// A tree of named ids that counts what the flattening asks of it.
class NamedTree final : public Hierarchy {
public:
    std::vector<GUID> roots;
    std::map<GUID, std::vector<GUID>> children;
    std::set<GUID> collapsed;
    // Mutable because the overrides that fill them are const, and multisets because the tests
    // check how often an id was asked for, not merely whether it was.
    mutable std::multiset<GUID> childrenAsked, collapsedAsked;

    [[nodiscard]] std::vector<GUID> getRootIds() const override { return roots; }
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override {
        // Counted before the lookup, so asking for the children of an id without any is recorded
        // as well.
        childrenAsked.insert(id);
        const auto it = children.find(id);
        return it == children.end() ? std::vector<GUID>{} : it->second;
    }
    [[nodiscard]] bool isCollapsed(const GUID& id) const override {
        collapsedAsked.insert(id);
        return collapsed.contains(id);
    }
    // Searches the child lists in key order and returns the first parent found. The answer is
    // clear only when an id is listed once; roots and unknown ids both give nullopt.
    [[nodiscard]] std::optional<GUID> parentOf(const GUID& id) const {
        for (const auto& [parent, list] : children)
            if (std::find(list.begin(), list.end(), id) != list.end()) return parent;
        return std::nullopt;
    }
};

GUID g(const std::string& text) { return GUID(text); }

// Turns the nodes into plain texts in list order, which makes a failed comparison easy to read.
std::vector<std::string> ids(const FlattenedHierarchy& h) {
    std::vector<std::string> out;
    for (const auto& n : h.nodes()) out.push_back(n.id.text());
    return out;
}

// A, G(g1, g2), C: the worked example.
std::shared_ptr<NamedTree> exampleTree() {
    // Builds a new tree on each call, so a test can fold, extend or shorten its own without
    // affecting others.
    auto tree = std::make_shared<NamedTree>();
    tree->roots = {g("A"), g("G"), g("C")};
    tree->children[g("G")] = {g("g1"), g("g2")};
    return tree;
}

TEST(FlattenedHierarchy, TheExampleInBothOrdersCollapsedAndHidden) {
    auto tree = exampleTree();
    // The last argument makes the list ignore the tree's collapsed ids. Nothing is collapsed yet,
    // so it makes no difference until the folded and open lists below.
    FlattenedHierarchy up(tree, nullptr, Order::bottomToTop, true);
    // The tree's lists are read from the back: the last root C comes first, and under G the last
    // child g2 comes before g1. A parent stands before its children in this order.
    EXPECT_EQ(ids(up), (std::vector<std::string>{"C", "G", "g2", "g1", "A"}));
    EXPECT_EQ(up.nodes()[1].childCount, 2);
    EXPECT_EQ(up.nodes()[2].depth, 1);
    EXPECT_EQ(*up.getIndex(g("g1")), 3);
    EXPECT_EQ(up.getAllChildrenOf(g("G")), (std::unordered_set<GUID>{g("g1"), g("g2")}));
    EXPECT_EQ(up.description(), "C\nG\n  g2\n  g1\nA\n");

    FlattenedHierarchy down(tree, nullptr, Order::topToBottom, true);
    // The exact reverse of the other order, which puts G after its children. Code that looks for
    // children next to a parent must therefore search in a direction that depends on the order.
    EXPECT_EQ(ids(down), (std::vector<std::string>{"A", "g1", "g2", "G", "C"}));
    EXPECT_EQ(down.getAllChildrenOf(g("G")), (std::unordered_set<GUID>{g("g1"), g("g2")}));

    tree->collapsed.insert(g("G"));
    // The lists built above have already asked for G's children. Without this the zero count
    // expected below would fail.
    tree->childrenAsked.clear();
    FlattenedHierarchy folded(tree, nullptr, Order::bottomToTop, false);
    EXPECT_EQ(ids(folded), (std::vector<std::string>{"C", "G", "A"}));
    EXPECT_EQ(folded.nodes()[1].childCount, 0);
    EXPECT_TRUE(folded.isCollapsed(g("G")));
    EXPECT_EQ(tree->childrenAsked.count(g("G")), 0u) << "a collapsed id's children are never asked for";
    FlattenedHierarchy open(tree, nullptr, Order::bottomToTop, true);
    EXPECT_EQ(ids(open).size(), 5u);
    // The tree still calls G collapsed, but the list answers for itself: as it ignores collapsed
    // ids, G counts as open.
    EXPECT_FALSE(open.isCollapsed(g("G")));

    tree->collapsed.clear();
    auto state = std::make_shared<FlattenedHierarchyState>(std::unordered_set<GUID>{g("g1")});
    FlattenedHierarchy hidden(tree, state, Order::bottomToTop, true);
    EXPECT_EQ(ids(hidden), (std::vector<std::string>{"C", "G", "g2", "A"}));
    // G has two children in the tree, but childCount covers only what is not hidden, so it drops
    // from 2 to 1.
    EXPECT_EQ(hidden.nodes()[1].childCount, 1);
    EXPECT_EQ(hidden.getIndexDescription(g("g2"))->siblingIndex, 0) << "hidden siblings are not counted";
}

TEST(FlattenedHierarchy, HidingAGroupHidesItsSubtreeAndTheStateOutlivesRebuilds) {
    auto tree = exampleTree();
    // Adds a level below g2, so hiding G has to remove ids at depths 1 and 2 as well as G itself.
    tree->children[g("g2")] = {g("x")};
    FlattenedHierarchy h(tree, nullptr, Order::bottomToTop, true);
    h.hide(std::vector<GUID>{g("G")});
    EXPECT_EQ(ids(h), (std::vector<std::string>{"C", "A"}));
    // One call comes from the constructor. If the refresh caused by hide still went below G, the
    // count would be 2.
    EXPECT_EQ(tree->childrenAsked.count(g("g2")), 1u) << "only the first refresh walked below G";
    EXPECT_FALSE(h.getIndex(g("x")));

    // Uses the state that h made for itself when it was given none, so both lists now share a
    // single set of hidden ids.
    FlattenedHierarchy rebuilt(tree, h.state(), Order::bottomToTop, true);
    EXPECT_EQ(ids(rebuilt), (std::vector<std::string>{"C", "A"}));
    rebuilt.unhideAll();
    // All six ids are back: A, G, g1, g2, x and C.
    EXPECT_EQ(ids(rebuilt).size(), 6u);
    EXPECT_TRUE(h.state()->hiddenLayerIds.empty()) << "the state is shared";
    EXPECT_EQ(ids(h).size(), 2u) << "a list does not follow its state until it refreshes";
    h.refresh();
    EXPECT_TRUE(h.equals(rebuilt));
}

TEST(FlattenedHierarchy, EmptyTreesAndUnlistedIdsAnswerNothing) {
    // Made without a tree, so every query has to cope with having nothing to ask, not just with an
    // empty list.
    FlattenedHierarchy empty;
    EXPECT_TRUE(empty.nodes().empty());
    EXPECT_EQ(empty.description(), "");
    EXPECT_FALSE(empty.getIndex(g("A")));
    EXPECT_FALSE(empty.getParentNode(g("A")));
    EXPECT_FALSE(empty.getIndexDescription(g("A")));
    EXPECT_FALSE(empty.find(g("A"), 0));
    EXPECT_TRUE(empty.getAllChildrenOf(g("A")).empty());
    EXPECT_TRUE(empty.getAllSiblingsOf(g("A")).empty());
    EXPECT_TRUE(empty.getListedRootIds().empty());

    FlattenedHierarchy h(exampleTree(), nullptr, Order::bottomToTop, true);
    // An unknown id has no parent, so it is answered like a root and gets the tree's root list.
    // That list is in tree order, not in the order of the flattened nodes.
    EXPECT_EQ(h.getAllSiblingsOf(g("unknown")), (std::vector<GUID>{g("A"), g("G"), g("C")}));
    const auto a = *h.getIndexDescription(g("A"));
    // The fields are id, parent, sibling index and index in the list. The list has five entries,
    // so 99 is past the end and -1 before the start, and each argument position is tried with one
    // of them.
    EXPECT_FALSE(h.findLowestCommonParent(a, {g("A"), std::nullopt, 0, 99})) << "an index outside the list";
    EXPECT_FALSE(h.findLowestCommonParent({g("A"), std::nullopt, 0, -1}, a));
}

TEST(FlattenedHierarchy, AnIdListedTwiceKeepsItsLastPlaceInTheFlattening) {
    auto tree = std::make_shared<NamedTree>();
    tree->roots = {g("G"), g("m")};  // m is a root and a member of G
    tree->children[g("G")] = {g("m")};
    // The id m appears twice in the list, but an index lookup can return only one place, and the
    // place written last wins.
    FlattenedHierarchy up(tree, nullptr, Order::bottomToTop, true);
    EXPECT_EQ(ids(up), (std::vector<std::string>{"m", "G", "m"}));
    EXPECT_EQ(*up.getIndex(g("m")), 0) << "the root's place, flattened last";
    FlattenedHierarchy down(tree, nullptr, Order::topToBottom, true);
    // From the top the list is m, G, m. The member of G is at 0 and the root at 2, so the root
    // wins in this order too.
    EXPECT_EQ(*down.getIndex(g("m")), 2);
}

TEST(FlattenedHierarchy, ACycleInADamagedTreeEnds) {
    auto tree = std::make_shared<NamedTree>();
    tree->roots = {g("a")};
    tree->children[g("a")] = {g("b")};
    // Here a is its own grandchild. A walk that did not remember the ids above it would go from a
    // to b and back without end.
    tree->children[g("b")] = {g("a"), g("c")};
    FlattenedHierarchy h(tree, nullptr, Order::bottomToTop, true);
    // The second a, under b, is left out, while its sibling c is still listed: the cycle is cut at
    // the repeated id, not at the whole list that contains it.
    EXPECT_EQ(ids(h), (std::vector<std::string>{"a", "b", "c"}));
    // Counts b and c. The repeated a does not count as its own descendant.
    EXPECT_EQ(h.nodes()[0].childCount, 2);
}

TEST(FlattenedHierarchy, EqualsComparesIdsOnly) {
    auto flat = std::make_shared<NamedTree>();
    // These roots spell out the order that the nested example gives from the top, so the ids agree
    // although depths, parents and child counts differ.
    flat->roots = {g("A"), g("g1"), g("g2"), g("G"), g("C")};
    auto nested = exampleTree();
    FlattenedHierarchy a(flat, nullptr, Order::topToBottom, true), b(nested, nullptr, Order::topToBottom, true);
    EXPECT_TRUE(a.equals(b));
    nested->roots.pop_back();
    // Removing C from the tree changes nothing in b until it is refreshed, and only then do the
    // lists differ.
    b.refresh();
    EXPECT_FALSE(a.equals(b));
}

// --- Seeded trees against a brute-force reference ----------------------------------------

struct Reference {
    // Tree and hidden set are held by reference, so both must outlive this object. The recursive
    // methods have no check for cycles and need a tree without them, which randomTree guarantees.
    const NamedTree& tree;
    const std::unordered_set<GUID>& hidden;
    bool ignoreCollapsed;
    Order order;

    // Reads the collapsed set directly instead of calling isCollapsed, because that call would add
    // to collapsedAsked and spoil the check on hidden ids at the end of the seeded test.
    [[nodiscard]] bool opens(const GUID& id) const { return ignoreCollapsed || !tree.collapsed.contains(id); }
    // Pre-order walk from the top: the last root first, a parent before its children, the last
    // child first; topToBottom is that list reversed.
    void walk(const std::vector<GUID>& list, int64_t depth, const std::optional<GUID>& parent,
              std::vector<FlatHierarchyNode>& out) const {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            // Skipped before the recursion, so everything below a hidden id disappears with it,
            // even ids that are not hidden themselves.
            if (hidden.contains(*it)) continue;
            // The count covers descendants at all depths, not just direct children: with g1 and g2
            // in G and x in g2, G counts 3.
            out.push_back({*it, depth, int64_t(descendants(*it).size()), parent});
            if (opens(*it)) walk(tree.getChildren(*it), depth + 1, *it, out);
        }
    }
    [[nodiscard]] std::vector<FlatHierarchyNode> list() const {
        std::vector<FlatHierarchyNode> out;
        walk(tree.roots, 0, std::nullopt, out);
        if (order == Order::topToBottom) std::reverse(out.begin(), out.end());
        return out;
    }
    [[nodiscard]] std::unordered_set<GUID> descendants(const GUID& id) const {
        std::unordered_set<GUID> out;
        // A collapsed id has no descendants as far as the list is concerned, which matches walk
        // not going below it.
        if (!opens(id)) return out;
        for (const GUID& c : tree.getChildren(id)) {
            if (hidden.contains(c)) continue;
            out.insert(c);
            out.merge(descendants(c));
        }
        return out;
    }
    // Listed ids with their listed ancestors, nearest first, the id itself at the front.
    [[nodiscard]] std::vector<GUID> chain(const GUID& id) const {
        std::vector<GUID> out{id};
        // No test for hidden or collapsed ids is needed when id is listed, since it could not be
        // in the list if an ancestor were hidden or closed.
        for (auto p = tree.parentOf(id); p; p = tree.parentOf(*p)) out.push_back(*p);
        return out;
    }
    [[nodiscard]] int64_t siblingIndex(const GUID& id) const {
        const auto parent = tree.parentOf(id);
        std::vector<GUID> siblings = parent ? tree.children.at(*parent) : tree.roots;
        // Hidden ids are removed before counting, so the index is a position among the visible
        // siblings: with g1 hidden, g2 moves from 1 to 0.
        std::erase_if(siblings, [&](const GUID& s) { return hidden.contains(s); });
        // Only the roots are counted from the other end. For roots A, G, C the index of C is 2
        // from the bottom and 0 from the top, while g2 in G has index 1 in both orders.
        if (!parent && order == Order::topToBottom) std::reverse(siblings.begin(), siblings.end());
        return int64_t(std::find(siblings.begin(), siblings.end(), id) - siblings.begin());
    }
};

// Up to n ids in a forest; each takes a random earlier id or the top level as its parent.
std::shared_ptr<NamedTree> randomTree(std::mt19937& random, int n) {
    auto tree = std::make_shared<NamedTree>();
    std::vector<GUID> made;
    for (int i = 0; i < n; ++i) {
        GUID id("n" + std::to_string(i));
        // Both -2 and -1 mean the top level, so id i is a root with a chance of 2 in i + 2. The
        // first id has no other choice, and as a parent is an earlier id, no cycle can arise.
        const int parent = int(std::uniform_int_distribution<int>(-2, i - 1)(random));
        if (parent < 0) tree->roots.push_back(id);
        else tree->children[made[size_t(parent)]].push_back(id);
        made.push_back(id);
    }
    // Without shuffling, siblings would stand in the order of creation, and a mix-up between the
    // two orders could go unnoticed. The map is walked in key order, so the random draws are made
    // in the same sequence on each run.
    for (auto& [_, list] : tree->children) std::shuffle(list.begin(), list.end(), random);
    std::shuffle(tree->roots.begin(), tree->roots.end(), random);
    for (const GUID& id : made)
        if (std::bernoulli_distribution(0.2)(random)) tree->collapsed.insert(id);
    return tree;
}

TEST(FlattenedHierarchy, SeededTreesAnswerEveryQueryAsTheReference) {
    // A fixed seed makes a failing trial repeatable with the same standard library. The
    // distributions are not specified exactly, so another library may produce other trees.
    std::mt19937 random(20261219);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Zero is a possible size, so empty trees take part as well.
        const auto tree = randomTree(random, int(std::uniform_int_distribution<int>(0, 24)(random)));
        std::unordered_set<GUID> hidden;
        // Draws from all 24 names whatever the size of the tree, so some hidden ids may not exist
        // in it at all.
        for (int i = 0; i < 24; ++i)
            if (std::bernoulli_distribution(0.1)(random)) hidden.insert(GUID("n" + std::to_string(i)));
        // Order changes with every trial and ignore is set on every third, so six trials in a row
        // cover all four combinations.
        const Order order = trial % 2 ? Order::bottomToTop : Order::topToBottom;
        const bool ignore = trial % 3 == 0;
        const FlattenedHierarchy h(tree, std::make_shared<FlattenedHierarchyState>(hidden), order, ignore);
        const Reference ref{*tree, hidden, ignore, order};

        const auto expected = ref.list();
        // Must stop the test on a mismatch, because the checks below use positions in expected as
        // positions in h and dereference its answers.
        ASSERT_EQ(h.nodes(), expected);
        for (size_t i = 0; i < expected.size(); ++i) {
            const GUID& id = expected[i].id;
            EXPECT_EQ(*h.getIndex(id), int64_t(i));
            EXPECT_EQ(h.getParentNode(id), tree->parentOf(id));
            EXPECT_EQ(h.getAllChildrenOf(id), ref.descendants(id));
            const auto parent = tree->parentOf(id);
            // Siblings come straight from the tree, with the id itself and hidden ids included.
            // That differs from the sibling index checked next, which leaves hidden ids out.
            EXPECT_EQ(h.getAllSiblingsOf(id), parent ? tree->children.at(*parent) : tree->roots);
            const auto d = *h.getIndexDescription(id);
            EXPECT_EQ(d, (FlattenedHierarchy::FlattenedIndexDescription{id, parent, ref.siblingIndex(id), int64_t(i)}));

            const auto chain = ref.chain(id);
            // Runs past both ends on purpose. An id at depth 2 has a chain of 3, so depths -1 to 3
            // are tried and only 0 and 1 have an answer.
            for (int64_t depth = -1; depth <= int64_t(chain.size()); ++depth) {
                std::optional<GUID> want;
                // Starts at 1 to leave out the id itself: find returns an ancestor, so asking for
                // the id's own depth gives nothing.
                for (size_t k = 1; k < chain.size(); ++k)
                    if (expected[size_t(*h.getIndex(chain[k]))].depth == depth) want = chain[k];
                EXPECT_EQ(h.find(id, depth), want);
            }
            // Against a few other entries: the nearest id both chains share.
            for (int k = 0; k < 3; ++k) {
                const GUID& other = expected[std::uniform_int_distribution<size_t>(0, expected.size() - 1)(random)].id;
                std::optional<GUID> want;
                if (other == id) {
                    // An id compared with itself gives its parent, or the id itself when it is a
                    // root.
                    want = parent ? parent : std::optional(id);
                } else {
                    const auto otherChain = ref.chain(other);
                    // The chain begins with the id and goes outward, so the first match is the
                    // lowest. If other lies below id, the answer is id itself; ids under different
                    // roots share nothing and leave want empty.
                    for (const GUID& a : chain)
                        if (std::find(otherChain.begin(), otherChain.end(), a) != otherChain.end()) {
                            want = a;
                            break;
                        }
                }
                const auto got = h.findLowestCommonParent(d, *h.getIndexDescription(other));
                EXPECT_EQ(got ? std::optional(got->node) : std::nullopt, want);
                if (got) {
                    // The result must be a complete description, with parent and both indexes
                    // equal to what a direct query for that id returns.
                    EXPECT_EQ(*got, *h.getIndexDescription(got->node));
                }
            }
        }
        // Goes through all possible names to cover each reason for not being listed: hidden, below
        // a hidden or collapsed id, or not in this tree.
        for (int i = 0; i < 24; ++i) {
            GUID id("n" + std::to_string(i));
            if (std::find_if(expected.begin(), expected.end(), [&](const auto& n) { return n.id == id; }) ==
                expected.end()) {
                EXPECT_FALSE(h.getIndex(id));
                EXPECT_FALSE(h.getIndexDescription(id));
                EXPECT_TRUE(h.getAllChildrenOf(id).empty());
            }
        }
        for (const GUID& id : hidden) EXPECT_EQ(tree->collapsedAsked.count(id), 0u) << "hidden ids are not visited";
    }
}

}  // namespace
}  // namespace pemlark
