/*
 * Exercises the manager that hands out one render data set per handle and keeps shared path and
 * vector geometry beside the sets. Each test builds its own manager, asks it for sets by frame
 * number, and then reads the caches, the dirty flags or the weak reference count. A set can be
 * reached in two ways: through the cache, which has a limit, and through a weak reference for as
 * long as someone holds the pointer. Where a test looks for a mark, it clears the flags first,
 * because a new set starts dirty.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include <gtest/gtest.h>

namespace pemlark::render_data_set_manager_test {
namespace {

using test::g;

// Handles from here differ by frame number alone unless a clip is named, so one frame stands for
// one set in these tests.
RenderDataSetHandle at(int64_t frame, const char* clip = "clip") {
    return RenderDataSetHandle{g(clip), frame, false, std::nullopt, true};
}

// A set as left by an update: nothing pending.
void settle(RenderDataSet& set) {
    set.needsUpdate = false;
    set.allAreDirty = false;
    set.allTransformsAreDirty = false;
}

// Ids are numbered in insertion order, so p0 is the oldest path entry; the trimming checks below
// rely on that.
void fillGeometry(RenderDataSetManager& m, int64_t paths, int64_t vectors) {
    for (int64_t i = 0; i < paths; ++i)
        m.pathLayerDataEntries().set(GUID("p" + std::to_string(i)), RenderDataSetManager::PathLayerDataEntryPair{});
    for (int64_t i = 0; i < vectors; ++i)
        m.vectorLayerDataEntries().set(GUID("v" + std::to_string(i)), RenderDataSetManager::VectorLayerDataEntry{});
}

TEST(RenderDataSetManager, HitReturnsTheSameSetUntouched) {
    RenderDataSetManager m;
    const auto first = m.get(at(3));
    EXPECT_TRUE(first->needsUpdate);
    EXPECT_TRUE(first->allAreDirty);
    EXPECT_EQ(first->handle(), at(3));
    // Cleared by hand so that a hit which marked the set again would be seen below.
    settle(*first);
    const auto second = m.get(at(3));
    EXPECT_EQ(second, first);
    EXPECT_FALSE(second->needsUpdate);
    EXPECT_FALSE(second->allAreDirty);
    EXPECT_NE(m.get(at(4)), first);
}

TEST(RenderDataSetManager, LimitsApplyOnlyWhenASetIsStored) {
    struct Case {
        const char* label;
        int64_t sets, paths, vectors;
        bool hit;  // the call finds a cached set
        int64_t setsAfter, pathsAfter, vectorsAfter;
    };
    // Trimming comes before the new set goes in, which is why the count can rest at 1001: with
    // 1000 sets nothing is over the limit and one is added, with 1001 the oldest is dropped and
    // one is added.
    const Case cases[] = {
        {"at the set limit one more is kept", 1000, 0, 0, false, 1001, 0, 0},
        {"above it the oldest goes", 1001, 0, 0, false, 1001, 0, 0},
        {"path entries trimmed to their limit", 1, 10005, 0, false, 2, 10000, 0},
        {"vector entries trimmed to their limit", 1, 0, 1003, false, 2, 0, 1000},
        {"a hit trims nothing", 1001, 10005, 1003, true, 1001, 10005, 1003},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        RenderDataSetManager m;
        for (int64_t i = 0; i < k.sets; ++i) m.get(at(i));
        // Filled after the sets, since a miss in the loop above would already trim these entries.
        fillGeometry(m, k.paths, k.vectors);
        // The last frame requested is still cached and makes the hit; the next number has not been
        // asked for yet.
        m.get(at(k.hit ? k.sets - 1 : k.sets));
        EXPECT_EQ(m.values().count(), k.setsAfter);
        EXPECT_EQ(m.pathLayerDataEntries().count(), k.pathsAfter);
        EXPECT_EQ(m.vectorLayerDataEntries().count(), k.vectorsAfter);
        if (k.sets > 1000 && !k.hit) {
            EXPECT_FALSE(m.values().contains(at(0))) << "the least recently used set";
            EXPECT_TRUE(m.values().contains(at(1)));
        }
        // 10005 entries against a limit of 10000 leave five to drop, p0 to p4, so p5 is the oldest
        // one kept.
        if (k.paths > 10000 && !k.hit) {
            for (int i = 0; i < 5; ++i) EXPECT_FALSE(m.pathLayerDataEntries().contains(GUID("p" + std::to_string(i))));
            EXPECT_TRUE(m.pathLayerDataEntries().contains(GUID("p5")));
        }
    }
}

TEST(RenderDataSetManager, AHitCountsAsUseForEviction) {
    RenderDataSetManager m;
    // Frames 0 to 1000 fill the cache to 1001 sets and frame 1001 pushes out 0, which leaves 1 as
    // the oldest.
    for (int64_t i = 0; i <= 1001; ++i) m.get(at(i));
    m.get(at(1));  // now the most recently used; 2 is the oldest
    m.get(at(5000));
    EXPECT_TRUE(m.values().contains(at(1)));
    EXPECT_FALSE(m.values().contains(at(2)));
}

TEST(RenderDataSetManager, SetsHeldElsewhereComeBackAllDirty) {
    RenderDataSetManager m;
    const auto held = m.get(at(0));
    settle(*held);
    // Frame 1001 evicts 0, and 1002 then evicts 1. The local pointer keeps the evicted set alive,
    // so the manager can find it again through its weak reference.
    for (int64_t i = 1; i <= 1002; ++i) m.get(at(i));
    ASSERT_FALSE(m.values().contains(at(0)));
    const auto back = m.get(at(0));
    EXPECT_EQ(back, held);
    EXPECT_TRUE(back->needsUpdate);
    EXPECT_TRUE(back->allAreDirty);
    EXPECT_TRUE(m.values().contains(at(0))) << "cached again";

    // After clearing the cache too.
    settle(*held);
    // Clearing drops the cache's hold but not the weak references, so the same object comes back.
    m.clearCache();
    EXPECT_EQ(m.values().count(), 0);
    EXPECT_EQ(m.get(at(0)), held);
    EXPECT_TRUE(held->allAreDirty && held->needsUpdate);
    EXPECT_TRUE(m.values().contains(at(0)));
}

TEST(RenderDataSetManager, GeometryDroppedByTheFlags) {
    struct Case {
        const char* label;
        std::optional<AnimationClipRefreshFlags> flags;
        int64_t pathsAfter, vectorsAfter;
    };
    // The ids match entries made by fillGeometry: p0 as a drawing and p1 as a removed layer must
    // still leave all three path entries.
    AnimationClipRefreshFlags drawingsOnly;
    drawingsOnly.drawingsUpdatedSinceLastRefresh = {g("p0")};
    drawingsOnly.layersRemovedSinceLastRefresh = {{g("p1"), LayerType::path}};
    AnimationClipRefreshFlags layers;
    // One id hits each cache, p0 the paths and v1 the vectors, so both go from 3 to 2.
    layers.layersUpdatedSinceLastRefresh = {g("p0"), g("v1")};
    AnimationClipRefreshFlags all;
    all.allAreDirty = true;
    const Case cases[] = {
        {"updated drawings and removed layers drop nothing", drawingsOnly, 3, 3},
        {"updated layers drop their own entries", layers, 2, 2},
        {"no flags drop everything", std::nullopt, 0, 0},
        {"everything dirty drops everything", all, 0, 0},
    };
    for (bool everySet : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.label) + (everySet ? " (every set)" : " (one set)"));
            RenderDataSetManager m;
            const auto set = m.get(at(1));
            settle(*set);
            fillGeometry(m, 3, 3);
            // A null pointer says that no flags are known, and both calls below take it as
            // everything having changed.
            const AnimationClipRefreshFlags* flags = k.flags ? &*k.flags : nullptr;
            if (everySet) m.setAllNeedUpdate(flags);
            else m.setNeedsUpdate(*set, flags);
            EXPECT_TRUE(set->needsUpdate);
            EXPECT_EQ(m.pathLayerDataEntries().count(), k.pathsAfter);
            EXPECT_EQ(m.vectorLayerDataEntries().count(), k.vectorsAfter);
        }
    }
}

TEST(RenderDataSetManager, SetAllNeedUpdateMarksLiveSetsAndForgetsDeadOnes) {
    RenderDataSetManager m;
    const auto held = m.get(at(0));
    settle(*held);
    for (int64_t i = 1; i <= 1002; ++i) m.get(at(i));  // evicts 0 (held) and 1 (gone)
    const auto cached = m.get(at(5));
    settle(*cached);
    // Frames 0 to 1002 made 1003 references. Eviction does not remove them, so the dead one for
    // frame 1 is counted until setAllNeedUpdate sweeps it.
    EXPECT_EQ(m.weakReferenceCount(), 1003);
    m.setAllNeedUpdate(nullptr);
    EXPECT_EQ(m.weakReferenceCount(), 1002) << "the destroyed set is forgotten";
    EXPECT_TRUE(held->allAreDirty && held->needsUpdate) << "a set out of the cache";
    EXPECT_TRUE(cached->allAreDirty && cached->needsUpdate);
}

TEST(RenderDataSetManager, RemovingALayerEntryMarksOnlySetsThatHadOne) {
    RenderDataSetManager m;
    const auto with = m.get(at(1));
    const auto without = m.get(at(2));
    settle(*with);
    settle(*without);
    // Asking for render data creates the entry, so from here one set knows the layer and the other
    // does not.
    with->withRenderData<PixelLayer::RenderData>(g("L"), [](auto&) {});
    m.pathLayerDataEntries().set(g("L"), RenderDataSetManager::PathLayerDataEntryPair{});
    m.vectorLayerDataEntries().set(g("L"), RenderDataSetManager::VectorLayerDataEntry{});
    m.removeLayerEntryFromAllRenderDataSets(g("L"));
    EXPECT_FALSE(with->hasEntry(g("L")));
    EXPECT_TRUE(with->needsUpdate);
    EXPECT_FALSE(without->needsUpdate);
    EXPECT_EQ(m.pathLayerDataEntries().count(), 0);
    EXPECT_EQ(m.vectorLayerDataEntries().count(), 0);
}

}  // namespace
}  // namespace pemlark::render_data_set_manager_test
