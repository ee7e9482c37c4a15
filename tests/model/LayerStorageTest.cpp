/*
 * Checks the counts a LayerStorage keeps per layer type, and the editing, walking and storing of a
 * TransformHierarchy. The storage tests add, replace, merge and remove layers, then hold the
 * running counts against expected values or a fresh tally. The hierarchy tests fill a root list
 * and a parent-to-children map directly or through add, then state the order or entries expected
 * after an operation. The two types meet in sanitize, which prunes a hierarchy to the ids a
 * storage holds.
 */
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerStorage.hpp"
#include "engine/model/values/TransformHierarchy.hpp"
#include "tests/testkit/ModelTestSupport.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pemlark::layer_storage_test {
namespace {

std::shared_ptr<BaseLayer> make(LayerType t, const char* id) { return test::makeLayerOfKind(t, GUID(id)); }

// Tallies the types by walking the layers and not by asking typeCounts, so a drift in the running
// counts shows. A type's numeric value is its slot, as in typeCounts.
std::array<int64_t, 129> recount(const LayerStorage& s) {
    std::array<int64_t, 129> counts{};
    for (const auto& [id, layer] : s) {
        EXPECT_EQ(id, layer->id());
        ++counts[static_cast<size_t>(layer->type())];
    }
    return counts;
}

TEST(LayerStorage, CountsFollowAddReplaceAndRemove) {
    LayerStorage s;
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.first(), nullptr);
    EXPECT_FALSE(s.containsAnyEffectLayer());
    for (LayerType t : allLayerTypes()) EXPECT_FALSE(s.containsLayerOfType(t));
    auto placeholder = make(LayerType::placeholder, "A");
    s.add(placeholder);
    // The second add of the same id must not count again: slot 7, the placeholder's, would
    // otherwise hold 2.
    s.add(placeholder);
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(s.typeCounts()[7], 1);
    s.addOrReplace(make(LayerType::vector, "A"));
    EXPECT_EQ(s.count(), 1);
    EXPECT_EQ(s.typeCounts()[7], 0);
    EXPECT_EQ(s.typeCounts()[1], 1);
    EXPECT_TRUE(s.containsLayerOfType(LayerType::vector));
    EXPECT_EQ(s.remove(GUID("nope")), nullptr);
    EXPECT_EQ(s.typeCounts()[1], 1);
    EXPECT_FALSE(s.containsAnyEffectLayer());
    s.add(make(LayerType::dropShadowEffect, "E"));
    EXPECT_TRUE(s.containsAnyEffectLayer());
    EXPECT_TRUE(s.contains(*make(LayerType::pixel, "E")));  // tested by id
    const LayerStorage copy = s;
    EXPECT_EQ(s.remove(*make(LayerType::pixel, "E"))->type(), LayerType::dropShadowEffect);
    EXPECT_FALSE(s.containsAnyEffectLayer());
    EXPECT_TRUE(copy.containsAnyEffectLayer());  // a copy is independent
    for (bool keep : {false, true}) {
        LayerStorage t = copy;
        t.removeAll(keep);
        EXPECT_EQ(t.count(), 0);
        EXPECT_EQ(t.typeCounts(), (std::array<int64_t, 129>{}));
    }
    LayerStorage merged;
    merged.add(make(LayerType::dropShadowEffect, "A"));
    // Both sides hold an "A". The incoming vector layer replaces the effect layer, so the result
    // is A and E, two layers and not three, and the old type's count has to drop.
    merged.add(copy);
    EXPECT_EQ(merged.count(), 2);
    EXPECT_EQ(merged.typeCounts(), recount(merged));
    EXPECT_EQ(merged.getLayer(GUID("A"))->type(), LayerType::vector);
}

TEST(LayerStorage, RandomEditsKeepCountsEqualToARecount) {
    std::mt19937 rng(11);
    LayerStorage s;
    for (int step = 0; step < 2000; ++step) {
        // With 40 ids over 2000 steps, replacements by another type and removals of absent ids
        // both come up often. The fixed seed repeats the same edits on each run.
        const std::string id = "L" + std::to_string(rng() % 40);
        switch (rng() % 3) {
            case 0:
            case 1: s.addOrReplace(make(allLayerTypes()[rng() % 29], id.c_str())); break;
            case 2: s.remove(GUID(id)); break;
        }
        // Merges a one-layer storage under the id just edited, so the merge may replace that layer
        // or bring back a removed one.
        if (step % 50 == 0) {
            LayerStorage other;
            other.add(make(allLayerTypes()[rng() % 29], id.c_str()));
            s.add(other);
        }
        ASSERT_EQ(s.typeCounts(), recount(s));
        for (LayerType t : allLayerTypes())
            ASSERT_EQ(s.containsLayerOfType(t), recount(s)[static_cast<size_t>(t)] > 0);
    }
}

using H = TransformHierarchy;
using test::g;

H sample() {
    // Roots A, B; A: [C], C: [D], B: [E].
    H h;
    h.roots = {g("A"), g("B")};
    h.children[g("A")] = {g("C")};
    h.children[g("C")] = {g("D")};
    h.children[g("B")] = {g("E")};
    return h;
}

TEST(TransformHierarchy, AddAndRemove) {
    H h;
    const GUID p = g("P");
    // An index past the end appends: 5 into an empty list, then 9 into a list of one. Index 0 puts
    // z in front, giving z, x, y.
    h.add(g("x"), &p, 5);
    EXPECT_EQ(h.children.at(p), (std::vector<GUID>{g("x")}));
    h.add(g("y"), &p, 9);
    h.add(g("z"), &p, 0);
    EXPECT_EQ(h.children.at(p), (std::vector<GUID>{g("z"), g("x"), g("y")}));
    h.add(g("r"), nullptr, 7);
    EXPECT_EQ(h.roots, (std::vector<GUID>{g("r")}));

    H one;
    one.roots = {g("A")};
    one.children[g("A")] = {g("B")};
    // Losing its last child removes the parent's whole entry; with a sibling left, as in the next
    // case, the entry stays.
    one.removeItemButKeepChildren(g("B"));
    EXPECT_FALSE(one.children.contains(g("A")));
    H two;
    two.children[g("A")] = {g("B"), g("C")};
    two.removeItemButKeepChildren(g("B"));
    EXPECT_EQ(two.children.at(g("A")), (std::vector<GUID>{g("C")}));

    H s = sample();
    s.removeItemButKeepChildren(g("C"));
    EXPECT_EQ(s.children.at(g("C")), (std::vector<GUID>{g("D")}));  // its own list stays
    EXPECT_FALSE(s.children.contains(g("A")));
    // After the removal no list names C, yet it still has an entry of its own, so it becomes a
    // root behind A and B.
    s.updateRootsFromChildren();
    EXPECT_EQ(s.roots, (std::vector<GUID>{g("A"), g("B"), g("C")}));

    H t = sample();
    t.removeBoneAndAllOfItsChildren(g("A"));
    EXPECT_EQ(t.roots, (std::vector<GUID>{g("B")}));
    EXPECT_FALSE(t.children.contains(g("A")));
    EXPECT_FALSE(t.children.contains(g("C")));
    EXPECT_TRUE(t.children.contains(g("B")));
}

TEST(TransformHierarchy, Walks) {
    const H h = sample();
    // The walk goes level by level: A and B, then C and E, then D. The debug text below goes depth
    // first instead.
    EXPECT_EQ(h.flattenTopDown(), (std::vector<GUID>{g("A"), g("B"), g("C"), g("E"), g("D")}));
    EXPECT_EQ(h.getAllChildren(g("A")), (std::vector<GUID>{g("C"), g("D")}));
    EXPECT_TRUE(h.getAllChildren(g("D")).empty());
    EXPECT_EQ(h.getAllItems().size(), 5u);
    EXPECT_EQ(h.getParentMap().at(g("D")), g("C"));
    EXPECT_TRUE(h.contains(g("E")));
    H noRoots;
    noRoots.children[g("A")] = {g("B")};
    // Membership is decided from the roots, so a child under an unrooted parent is not found.
    EXPECT_FALSE(noRoots.contains(g("B")));
    EXPECT_EQ(debugDescription(h), "\nA\n  C\n    D\nB\n  E");
    EXPECT_EQ(TransformHierarchyResolver{h}.childrenOf(g("D")), std::vector<GUID>{});
}

TEST(TransformHierarchy, CyclesEnd) {
    H h;
    h.roots = {g("A")};
    h.children[g("A")] = {g("B")};
    h.children[g("B")] = {g("A"), g("B"), g("C")};
    h.children[g("C")] = {g("A")};
    EXPECT_EQ(h.flattenTopDown(), (std::vector<GUID>{g("A"), g("B"), g("C")}));
    // B lists itself and is reached again through A, but the starting item is left out of its own
    // result.
    EXPECT_EQ(h.getAllChildren(g("B")), (std::vector<GUID>{g("A"), g("C")}));
    EXPECT_EQ(debugDescription(h), "\nA\n  B\n    C");
    H removed = h;
    // A is below B through the cycle, so removing B takes A and C along and no entry remains.
    removed.removeBoneAndAllOfItsChildren(g("B"));
    EXPECT_TRUE(removed.children.empty());
    // These two calls have no expected result; the test just needs them to return.
    h.updateRootsFromChildren();
    (void)h.getParentMap();
}

TEST(TransformHierarchy, RemapSanitizeAndStoredForm) {
    H h = sample();
    h.children[g("E")] = {};
    H same = h.remapped({});
    // Remapping drops entries with an empty list, so E's is put back before the comparison.
    EXPECT_FALSE(same.children.contains(g("E")));
    same.children[g("E")] = {};
    EXPECT_EQ(same, h);
    const H renamed = sample().remapped({{g("A"), g("A2")}, {g("D"), g("D2")}});
    EXPECT_EQ(renamed.roots, (std::vector<GUID>{g("A2"), g("B")}));
    EXPECT_EQ(renamed.children.at(g("C")), (std::vector<GUID>{g("D2")}));

    LayerStorage layers;
    for (const char* id : {"A", "B", "D", "E"}) layers.add(make(LayerType::pixel, id));
    H s = sample();
    sanitize(s, layers);  // no C: its entry goes, D with it
    EXPECT_EQ(s.roots, (std::vector<GUID>{g("A"), g("B")}));
    // Here A keeps an entry with an empty list, unlike after removeItemButKeepChildren.
    EXPECT_TRUE(s.children.at(g("A")).empty());
    EXPECT_FALSE(s.children.contains(g("C")));
    layers.remove(GUID("A"));
    H r = sample();
    sanitize(r, layers);
    EXPECT_EQ(r.roots, (std::vector<GUID>{g("B")}));

    H small;
    small.roots = {g("A")};
    small.children[g("A")] = {g("B")};
    // Children are stored as one flat list alternating a parent id with the list of its children,
    // so an odd length is refused below.
    EXPECT_EQ(transformHierarchyToJson(small).dump(), R"({"v":1,"r":["A"],"c":["A",["B"]]})");
    auto parse = [](const char* text) { return transformHierarchyFromJson(*json::parse(text)); };
    EXPECT_EQ(*parse(R"({"v":1,"r":["A"],"c":["A",["B"]]})"), small);
    EXPECT_EQ(parse(R"({"v":2,"r":[],"c":[]})").error().code, ErrorCode::unsupportedVersion);
    for (const char* bad : {R"({"v":1,"r":[]})", R"({"v":1,"c":[]})", R"({"r":[],"c":[]})", R"({"v":1,"r":[],"c":["A"]})",
                            R"({"v":1,"r":[3],"c":[]})", R"({"v":1,"r":[],"c":["A","B"]})"})
        EXPECT_FALSE(parse(bad)) << bad;

    std::mt19937 rng(8);
    for (int round = 0; round < 100; ++round) {
        H random;
        std::vector<GUID> placed;
        for (int i = 0; i < 12; ++i) {
            const GUID id("N" + std::to_string(i));
            // The first item has no possible parent and must be a root. Later ones hang under an
            // item already placed, so no cycle can form and all 12 are reachable.
            if (placed.empty() || rng() % 3 == 0) random.add(id, nullptr, rng() % 4);
            else random.add(id, &placed[rng() % placed.size()], rng() % 4);
            placed.push_back(id);
        }
        const json::Value stored = transformHierarchyToJson(random);
        if (round < 10) writeRecordForCheck("transform-hierarchy", stored);
        auto back = transformHierarchyFromJson(*json::parse(stored.dump()));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, random);
        EXPECT_EQ(random.flattenTopDown().size(), 12u);
    }
}

}  // namespace
}  // namespace pemlark::layer_storage_test
