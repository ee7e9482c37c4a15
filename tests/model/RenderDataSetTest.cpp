/*
 * Checks a single render data set without a manager or a clip: its identity as a handle, its typed
 * entries per layer id, its stored transforms and its dirty marks. An entry is created when typed
 * data is first asked for and keeps that type until it is removed; transforms are kept with the
 * entry, so without one there is nowhere to store them. Dirty state goes from refresh flags
 * through markDirty into either a list of ids or one flag for everything, and once the flag is set
 * the list is not needed.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include "tests/testkit/RecordCheck.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace pemlark::render_data_set_test {
namespace {

using test::g;

TEST(RenderDataSet, HandlesCompareAndHashByEveryField) {
    const RenderDataSet set(g("clip"), 4, true, std::nullopt, false);
    const RenderDataSetHandle h = set.handle();
    EXPECT_EQ(h, (RenderDataSetHandle{g("clip"), 4, true, std::nullopt, false}));
    // Each handle departs from the first one in a single field. A missing onion skin and a default
    // one count as different, and so do two onion skins that differ in loop.
    std::vector<RenderDataSetHandle> different = {
        {g("other"), 4, true, std::nullopt, false}, {g("clip"), 5, true, std::nullopt, false},
        {g("clip"), 4, false, std::nullopt, false}, {g("clip"), 4, true, OnionSkin{}, false},
        {g("clip"), 4, true, std::nullopt, true},
    };
    OnionSkin looped;
    looped.loop = true;
    different.push_back({g("clip"), 4, true, looped, false});
    std::unordered_set<RenderDataSetHandle, RenderDataSetHandleHash> all{h};
    for (const auto& d : different) {
        EXPECT_NE(d, h);
        all.insert(d);
    }
    // Six variants plus the original make 7, which holds only if the variants are also unequal to
    // one another. Equal hashes for equal handles are checked next, since a hash container would
    // otherwise miss a match.
    EXPECT_EQ(all.size(), different.size() + 1);
    EXPECT_EQ((RenderDataSetHandle{g("c"), 1, false, OnionSkin{}, true}.hash()),
              (RenderDataSetHandle{g("c"), 1, false, OnionSkin{}, true}.hash()));
    const auto dummy = RenderDataSet::dummyRenderDataSetAtFrame(9);
    EXPECT_EQ(dummy->frame(), 9);
    EXPECT_TRUE(dummy->effects());
    EXPECT_FALSE(dummy->realtime());
    // Each call makes a new clip id, so two dummies for the same frame are not taken for one set.
    EXPECT_NE(dummy->clipId(), RenderDataSet::dummyRenderDataSetAtFrame(9)->clipId());
    EXPECT_TRUE(dummy->needsUpdate && dummy->allAreDirty && dummy->allTransformsAreDirty);
}

TEST(RenderDataSet, TypedAccessAndTransforms) {
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    using PixelData = PixelLayer::RenderData;
    // No entry: transforms run on a temporary and no entry is made.
    set.withRenderTransforms(g("L"), [](RenderTransforms& t) { t.parentToWorld = AffineTransform::identity; });
    EXPECT_FALSE(set.hasEntry(g("L")));
    // Typed access makes a missing entry with default values, unlike the transform access above.
    const float opacity = set.withRenderData<PixelData>(g("L"), [](PixelData& d) { return d.opacity; });
    EXPECT_EQ(opacity, 1);
    EXPECT_TRUE(set.hasEntry(g("L")));
    set.withRenderData<PixelData>(g("L"), [](PixelData& d) { d.opacity = 0.25f; });
    EXPECT_EQ(set.withRenderData<PixelData>(g("L"), [](PixelData& d) { return d.opacity; }), 0.25f);
    set.withRenderTransforms(g("L"), [](RenderTransforms& t) { t.parentToWorld = AffineTransform{2, 0, 0, 2, 0, 0}; });
    EXPECT_TRUE(set.withAllRenderData<PixelData>(g("L"), [](AllRenderData<PixelData>& a) {
        return a.transforms.parentToWorld.has_value();
    }));
    set.withRenderData<GroupLayer::RenderData>(g("G"), [](auto&) {});
    set.withRenderTransforms(g("G"), [](RenderTransforms& t) { t.parentToWorld = AffineTransform::identity; });
    // With both all-dirty flags off, the reset goes by the resolved ids, and a new set starts with
    // the flags on. G is listed and loses its matrix; L is not listed and keeps it.
    set.resolvedDirtyIds = {g("G")};
    set.allAreDirty = false;
    set.allTransformsAreDirty = false;
    set.resetDirtyTransforms();
    EXPECT_FALSE(set.withRenderTransforms(g("G"), [](RenderTransforms& t) { return t.parentToWorld.has_value(); }));
    EXPECT_TRUE(set.withRenderTransforms(g("L"), [](RenderTransforms& t) { return t.parentToWorld.has_value(); }));
    // Drops matrices whatever the ids say but leaves the typed data, so the opacity set earlier is
    // still 0.25.
    set.resetAllTransforms();
    EXPECT_FALSE(set.withRenderTransforms(g("L"), [](RenderTransforms& t) { return t.parentToWorld.has_value(); }));
    EXPECT_EQ(set.withRenderData<PixelData>(g("L"), [](PixelData& d) { return d.opacity; }), 0.25f);

    // Placeholder replacement: the entry goes, and a new kind's entry can be made.
    set.needsUpdate = false;
    // An id without an entry is ignored and does not ask for an update.
    set.removeEntryForPlaceholderReplace(g("nope"));
    EXPECT_FALSE(set.needsUpdate);
    set.removeEntryForPlaceholderReplace(g("L"));
    EXPECT_TRUE(set.needsUpdate);
    set.withRenderData<PathLayer::RenderData>(g("L"), [](auto& d) { EXPECT_EQ(d.endTrim, 1); });
    // The entry for L now holds path data, and reading it as pixel data ends the process. The
    // death test runs the statement in a child process, so this one goes on.
    EXPECT_DEATH(set.withRenderData<PixelData>(g("L"), [](auto&) {}), "another kind");
}

TEST(RenderDataSet, DefaultRenderDataOfKinds) {
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    // The callbacks here see freshly made entries, so the values are defaults of the render data
    // types; no layer exists that could have written them.
    set.withRenderData<PathLayer::RenderData>(g("path"), [](PathLayer::RenderData& d) {
        EXPECT_EQ(d.fill, Fill::color(RGBAColor::black));
        EXPECT_EQ(d.strokeColor, Fill::color(RGBAColor::clear));
        EXPECT_EQ(d.endTrim, 1);
        EXPECT_EQ(d.transform, Transform::identity);
    });
    set.withRenderData<DropShadowEffect::RenderData>(g("shadow"), [](DropShadowEffect::RenderData& d) {
        EXPECT_EQ(d.offset, (Float2{20, 20}));
        EXPECT_EQ(d.opacity, 1);
    });
    set.withRenderData<PropertyNoiseEffect::RenderData>(g("noise"), [](PropertyNoiseEffect::RenderData& d) {
        EXPECT_EQ(d.minValue, -100);
        EXPECT_EQ(d.maxValue, 100);
    });
    set.withRenderData<BackgroundLayer::RenderData>(g("bg"), [](BackgroundLayer::RenderData& d) {
        EXPECT_EQ(d.color, RGBColor::white);
    });
    set.withRenderData<StrokeEffect::RenderData>(g("stroke"), [](StrokeEffect::RenderData& d) { EXPECT_TRUE(d.antialias); });
    set.withRenderData<GroupLayer::RenderData>(g("group"), [](GroupLayer::RenderData& d) {
        EXPECT_EQ(d.loopFrame, std::nullopt);
        EXPECT_EQ(d.opacity, 1);
    });
    // Six different ids, one entry each.
    EXPECT_EQ(set.entryCount(), 6u);
}

TEST(RenderDataSet, MarkDirty) {
    RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
    AnimationClipRefreshFlags flags;
    flags.layersUpdatedSinceLastRefresh = {g("a")};
    flags.drawingsUpdatedSinceLastRefresh = {g("d")};
    set.markDirty(&flags);  // everything is already dirty
    // Ids are not collected while everything is dirty, as they would add nothing.
    EXPECT_TRUE(set.dirtyIds.empty());
    set.allAreDirty = false;
    set.needsUpdate = false;
    set.markDirty(&flags);
    EXPECT_TRUE(set.needsUpdate);
    // Layer and drawing ids end up in the same list.
    EXPECT_EQ(set.dirtyIds, (std::unordered_set<GUID>{g("a"), g("d")}));
    EXPECT_FALSE(set.allAreDirty);
    // A removed effect that has an entry makes everything dirty; other removals do not.
    set.withRenderData<SpinEffect::RenderData>(g("fx"), [](auto&) {});
    // Neither removal counts: fx2 is an effect but has no entry, and fx has an entry but is listed
    // as a pixel layer.
    flags.layersRemovedSinceLastRefresh = {{g("fx2"), LayerType::spinEffect}, {g("fx"), LayerType::pixel}};
    set.markDirty(&flags);
    EXPECT_FALSE(set.allAreDirty);
    flags.layersRemovedSinceLastRefresh = {{g("fx"), LayerType::spinEffect}};
    // A set that leaves effects out does not react to the loss of one, even with an entry for it.
    RenderDataSet noEffects(g("clip"), 1, false, std::nullopt, false);
    noEffects.allAreDirty = false;
    noEffects.withRenderData<SpinEffect::RenderData>(g("fx"), [](auto&) {});
    noEffects.markDirty(&flags);
    EXPECT_FALSE(noEffects.allAreDirty);
    set.markDirty(&flags);
    EXPECT_TRUE(set.allAreDirty);
    // Without flags there is nothing to narrow the change down, so everything becomes dirty,
    // effects or not.
    noEffects.markDirty(nullptr);
    EXPECT_TRUE(noEffects.allAreDirty);
}

}  // namespace
}  // namespace pemlark::render_data_set_test
