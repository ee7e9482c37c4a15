/*
 * Tests a clip's containers, lookups, change marks, cached values and marker records. Most lookup
 * tests start from one small clip whose layers, groups, drawing and effect are linked by id, then
 * break or redirect a link and check where the search ends. Links are plain ids stored on both
 * sides, so a test can make them dangle or form a cycle, and the walks must still finish. The
 * change mark tests run short sequences of marks and look at which sets hold the id afterwards.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "tests/testkit/ModelTestSupport.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include "platform/json/Codec.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace pemlark::animation_clip_test {
namespace {

using test::addLayer;
using test::g;

// Registers the drawing in the clip only. The layer's own list of drawings is not touched, so a
// caller that needs the link both ways has to set it there too.
std::shared_ptr<AnimationDrawing> addDrawing(AnimationClip& clip, const char* id, const char* layer) {
    auto d = std::make_shared<AnimationDrawing>(g(id), g(layer), 1, 1);
    clip.drawings.add(d);
    return d;
}

TEST(IdSet, AddReplaceRemoveByIdAndMerge) {
    IdSet<AnimationDrawing> set;
    EXPECT_EQ(set.first(), nullptr);
    auto a1 = std::make_shared<AnimationDrawing>(g("a"), std::nullopt, 1, 1);
    auto a2 = std::make_shared<AnimationDrawing>(g("a"), std::nullopt, 2, 2);
    set.add(a1);
    set.add(a2);
    EXPECT_EQ(set.count(), 1);
    EXPECT_EQ(set.underestimatedCount(), 1);
    EXPECT_EQ(set[g("a")], a2) << "the element added last wins";
    EXPECT_EQ(set.first(), a2);

    // Ids differing only in case are different.
    set.add(std::make_shared<AnimationDrawing>(g("A"), std::nullopt, 1, 1));
    EXPECT_EQ(set.count(), 2);

    // An absent id changes nothing; removing by element uses its id, whatever object it is.
    EXPECT_EQ(set.remove(g("missing")), nullptr);
    EXPECT_EQ(set.count(), 2);
    // a1 was replaced earlier, but it carries the id "a", so the element now stored under that id,
    // a2, is removed and returned.
    EXPECT_EQ(set.remove(*a1), a2);
    EXPECT_FALSE(set.contains(g("a")));
    EXPECT_TRUE(set.contains(g("A")));

    // A copy has its own map but shares the elements.
    IdSet<AnimationDrawing> copy = set;
    copy.remove(g("A"));
    EXPECT_TRUE(set.contains(g("A")));
    // The copy dropped its entry for "A", yet the element is still reachable here, since each set
    // has its own map.
    set[g("A")]->start = 7;

    IdSet<AnimationDrawing> other;
    auto replacement = std::make_shared<AnimationDrawing>(g("A"), std::nullopt, 9, 9);
    other.add(replacement);
    other.add(std::make_shared<AnimationDrawing>(g("b"), std::nullopt, 1, 1));
    set.add(other);
    // The set held only "A"; merging in "A" and "b" replaces one and adds one.
    EXPECT_EQ(set.count(), 2);
    EXPECT_EQ(set[g("A")], replacement) << "the merged set wins on equal ids";
    int64_t visited = 0;
    for (const auto& [id, element] : set) {
        // The map key must equal the id of its element.
        EXPECT_EQ(id, element->id());
        ++visited;
    }
    EXPECT_EQ(visited, 2);
}

TEST(GUID, EmptyStringIsAnIdentifierANumberIsNot) {
    auto empty = json::decode<GUID>(json::Value(std::string()));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->text(), "");
    EXPECT_FALSE(json::decode<GUID>(json::Value(3)).ok());
}

TEST(AnimationClip, ConstructionAndName) {
    // Taken before the clip is built, so it is a lower bound for the creation date and for later
    // changes.
    const Date before = Date::now();
    AnimationClip clip(g("c"), "Scene", 30, Resolution{640, 480});
    EXPECT_EQ(clip.data.fps, 30);
    EXPECT_EQ(clip.data.thumbFrame, 1);
    EXPECT_FALSE(clip.data.cameraLayer);
    EXPECT_TRUE(clip.data.animationLayerOrder.empty());
    EXPECT_TRUE(clip.data.markers.empty());
    EXPECT_FALSE(clip.cachedData);
    EXPECT_FALSE(clip.lastPersistedDate());
    EXPECT_EQ(clip.loadedFromSerializationVersion, 5);
    EXPECT_EQ(clip.resolution, (Resolution{640, 480}));
    EXPECT_EQ(clip.layers.typeCounts().size(), 129u);
    EXPECT_GE(clip.createdDate(), before);
    EXPECT_EQ(clip.getHandle(), AnimationClipHandle{g("c")});

    // A fixed date far in the past shows whether setName touched it: the same name must leave it
    // at 5, a new name must move it to the present.
    clip.setLastModifiedDate(Date{5});
    clip.setName("Scene");
    EXPECT_EQ(clip.lastModifiedDate(), Date{5}) << "the same name changes nothing";
    clip.setName("Other");
    EXPECT_EQ(clip.name(), "Other");
    EXPECT_GE(clip.lastModifiedDate(), before);
}

// A clip with a drawing D (of standard layer S) holding P and group G, G holding Q; an effect E
// attached to P; a top-level pixel layer T.
struct LookupClip {
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"));
    // Every link is set by hand in both directions, for example P names D as its drawing and D
    // lists P among its layers. Lookups going up use the first kind and sibling searches the
    // second, so the tests can break one without the other.
    LookupClip() {
        auto s = addLayer<StandardAnimationLayer>(*clip, "S");
        // D2 appears twice to test which occurrence a search starts from. D3 is only an id here,
        // with no drawing registered for it.
        s->drawings = {g("D"), g("D2"), g("D3"), g("D2")};
        auto d = addDrawing(*clip, "D", "S");
        addDrawing(*clip, "D2", "S");
        auto p = addLayer<PixelLayer>(*clip, "P");
        auto gr = addLayer<GroupLayer>(*clip, "G");
        auto q = addLayer<PixelLayer>(*clip, "Q");
        auto e = addLayer<GaussianBlurEffect>(*clip, "E");
        addLayer<PixelLayer>(*clip, "T");
        p->drawingId = g("D");
        gr->drawingId = g("D");
        d->layers = {g("P"), g("G")};
        gr->children = {g("Q")};
        q->parentGroupId = g("G");
        // Q names both its group and its drawing, so it can be traced to S through D without going
        // through G.
        q->drawingId = g("D");
        e->effectTargetId = g("P");
        p->effects = std::vector<GUID>{g("E")};
        clip->data.animationLayerOrder = {g("S"), g("T")};
    }
};

TEST(AnimationClip, LayerAndDrawingLookups) {
    LookupClip f;
    const AnimationClip& c = *f.clip;
    // E has no drawing id of its own: the search goes from E to its target P and from there to D.
    EXPECT_EQ(c.findDrawingOfLayerOrEffect(g("E"))->id(), g("D")) << "an effect reports its target's drawing";
    EXPECT_EQ(c.findDrawingOfLayerOrEffect(g("T")), nullptr);
    EXPECT_EQ(c.findDrawingOfLayerOrEffect(g("nope")), nullptr);
    // Q leads to drawing D, and D names S as its layer.
    EXPECT_EQ(c.findAnimationLayerOfDrawingLayer(std::optional<GUID>(g("Q"))), g("S"));
    EXPECT_EQ(c.findAnimationLayerOfDrawingLayer(std::optional<GUID>()), std::nullopt);
    EXPECT_EQ(c.findAnimationLayerOfGroupLayer(g("T")), g("T"));
    EXPECT_EQ(c.findAnimationLayerOfGroupLayer(g("G")), g("S"));
    EXPECT_EQ(c.findAnimationLayerOfAnyLayer(g("E")), g("S")) << "an effect on a drawing layer";
    EXPECT_EQ(c.findAnimationLayerOfAnyLayer(g("T")), g("T")) << "a top-level layer is its own";
    EXPECT_EQ(c.getAnimationLayer(g("D")), g("S"));
    EXPECT_EQ(c.findParentGroup(g("Q")), g("G"));
    EXPECT_EQ(c.findParentGroup(g("P")), std::nullopt);

    // The first D2 sits at index 1 of D, D2, D3, D2, so what follows is D3 and the second D2.
    EXPECT_EQ(c.findDrawingsAfter(g("D2"), g("S")), (std::vector<GUID>{g("D3"), g("D2")})) << "first occurrence";
    EXPECT_TRUE(c.findDrawingsAfter(g("D2"), g("T")).empty()) << "not a standard layer";
    EXPECT_EQ(c.findDrawingBefore(g("D2"), g("S")), g("D"));
    EXPECT_EQ(c.findDrawingBefore(g("D"), g("S")), std::nullopt);

    EXPECT_TRUE(c.idIsDrawingOrTimelineGroup(g("D")));
    EXPECT_FALSE(c.idIsDrawingOrTimelineGroup(g("G"))) << "a group inside a drawing";
    // Without a drawing id the same group counts as one on the timeline, although D still lists it
    // among its layers.
    f.clip->layers[g("G")]->drawingId.reset();
    EXPECT_TRUE(c.idIsDrawingOrTimelineGroup(g("G"))) << "a group on the timeline";
    ASSERT_TRUE(c.getDrawingOrTimelineGroup(g("G")));
    EXPECT_EQ(c.getDrawingOrTimelineGroup(g("G"))->group->id(), g("G"));
    EXPECT_EQ(c.getDrawingOrTimelineGroup(g("D"))->drawing->id(), g("D"));
    EXPECT_FALSE(c.getDrawingOrTimelineGroup(g("P")));

    // Q goes because its parent G is selected as well. T has no selected parent, and an id without
    // a layer is kept rather than dropped.
    EXPECT_EQ(c.filterOutChildrenOfSelectedGroups({g("G"), g("Q"), g("T"), g("nope")}),
              (std::unordered_set<GUID>{g("G"), g("T"), g("nope")}));
}

// The effect names an existing drawing, D2, while its target names one that is gone. The result
// must be null, so the target's link decides and the effect's own id is no fallback.
TEST(AnimationClip, EffectOfTargetWithMissingDrawingHasNoDrawing) {
    LookupClip f;
    auto e = f.clip->layers[g("E")];
    e->drawingId = g("D2");
    f.clip->layers[g("P")]->drawingId = g("gone");
    EXPECT_EQ(f.clip->findDrawingOfLayerOrEffect(*e), nullptr);
}

TEST(AnimationClip, SiblingLists) {
    LookupClip f;
    AnimationClip& c = *f.clip;
    struct Case {
        const char* label;
        const char* layer;
        std::optional<int64_t> index;
    };
    // The index comes from a different list in each case: Q is first in G's children, G second in
    // D's layers (P, G), and T second in the clip's layer order (S, T).
    const Case cases[] = {
        {"group child", "Q", 0},
        {"drawing layer", "G", 1},
        {"top-level", "T", 1},
        {"unknown id", "nope", std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(c.findSiblingIndex(g(k.layer)), k.index);
    }
    // A parent that names a missing layer falls through to the drawing, then the top level.
    c.layers[g("Q")]->parentGroupId = g("missing");
    EXPECT_EQ(c.findSiblingIndex(g("Q")), std::nullopt) << "Q is not among D's layers";
    // D's layers are now P, G, Q, which puts Q at index 2.
    c.drawings[g("D")]->layers.push_back(g("Q"));
    EXPECT_EQ(c.findSiblingIndex(g("Q")), 2);
    // With neither a group nor a drawing left, the top-level order is searched, and Q is not in
    // it.
    c.layers[g("Q")]->drawingId.reset();
    EXPECT_EQ(c.findSiblingIndex(g("Q")), std::nullopt);

    const BaseLayer& t = *c.layers[g("T")];
    // The number is an absolute index in the list that holds T, not an offset from T: 0 gives S,
    // while -1 and 2 lie outside the two entries and give null.
    EXPECT_EQ(c.getSiblingLayer(t, 0)->id(), g("S"));
    EXPECT_EQ(c.getSiblingLayer(t, -1), nullptr);
    EXPECT_EQ(c.getSiblingLayer(t, 2), nullptr);
}

// Parents are reported from the nearest outwards, and the starting layer itself is not reported.
TEST(AnimationClip, ParentGroupWalkEndsAtARepeatedId) {
    AnimationClip clip(g("clip"));
    auto a = addLayer<GroupLayer>(clip, "A");
    auto b = addLayer<GroupLayer>(clip, "B");
    auto x = addLayer<PixelLayer>(clip, "X");
    x->parentGroupId = g("A");
    a->parentGroupId = g("B");
    std::vector<GUID> seen;
    clip.iterateParentGroups(g("X"), [&](const GUID& id) { seen.push_back(id); });
    EXPECT_EQ(seen, (std::vector<GUID>{g("A"), g("B")}));

    // B → A → B ...: each group once; a group that is its own parent reports nothing more.
    b->parentGroupId = g("A");
    seen.clear();
    clip.iterateParentGroups(g("X"), [&](const GUID& id) { seen.push_back(id); });
    EXPECT_EQ(seen, (std::vector<GUID>{g("A"), g("B")}));
    // The walk starts at A here, so its parent A already counts as visited and the callback is not
    // called at all.
    a->parentGroupId = g("A");
    seen.clear();
    clip.iterateParentGroups(g("A"), [&](const GUID& id) { seen.push_back(id); });
    EXPECT_TRUE(seen.empty());

    // A parent link to a missing layer is reported and ends the walk.
    x->parentGroupId = g("gone");
    seen.clear();
    clip.iterateParentGroups(g("X"), [&](const GUID& id) { seen.push_back(id); });
    EXPECT_EQ(seen, (std::vector<GUID>{g("gone")}));
}

// Each effect targets the other, so following the targets never reaches a real layer. The lookup
// has to notice the cycle and return nothing instead of looping.
TEST(AnimationClip, AnEffectTargetCycleHasNoAnimationLayer) {
    AnimationClip clip(g("clip"));
    addLayer<SpinEffect>(clip, "E1")->effectTargetId = g("E2");
    addLayer<SpinEffect>(clip, "E2")->effectTargetId = g("E1");
    EXPECT_EQ(clip.findAnimationLayerOfAnyLayer(g("E1")), std::nullopt);
}

TEST(AnimationClip, ChangeMarks) {
    using Flags = AnimationClipChangeFlags;
    struct Case {
        const char* label;
        std::function<void(AnimationClip&)> marks;
        // A pointer to a member, so that one loop can check every case against all six sets.
        std::unordered_set<GUID> Flags::*set;  // the one set that holds the id afterwards, or none
    };
    const GUID x = g("x");
    // An id ends in at most one of the serialization sets. Added stays added when updated; added
    // and then removed cancels out; removed and then added counts as updated, since the id existed
    // at the last serialization; updated and then removed is simply removed.
    const Case cases[] = {
        {"added", [&](AnimationClip& c) { c.markLayerAsAdded(x); }, &Flags::layersAddedSinceLastSerialization},
        {"added then updated", [&](AnimationClip& c) { c.markLayerAsAdded(x), c.markLayerAsUpdated(x); },
         &Flags::layersAddedSinceLastSerialization},
        {"updated", [&](AnimationClip& c) { c.markLayerAsUpdated(x); }, &Flags::layersUpdatedSinceLastSerialization},
        {"updated then removed",
         [&](AnimationClip& c) { c.markLayerAsUpdated(x), c.markLayerAsRemoved(x, LayerType::pixel); },
         &Flags::layersRemovedSinceLastSerialization},
        {"added then removed",
         [&](AnimationClip& c) { c.markLayerAsAdded(x), c.markLayerAsRemoved(x, LayerType::pixel); }, nullptr},
        {"removed then added",
         [&](AnimationClip& c) { c.markLayerAsRemoved(x, LayerType::pixel), c.markLayerAsAdded(x); },
         &Flags::layersUpdatedSinceLastSerialization},
        {"drawing added", [&](AnimationClip& c) { c.markDrawingAsAdded(x); }, &Flags::drawingsAddedSinceLastSerialization},
        {"drawing added then updated", [&](AnimationClip& c) { c.markDrawingAsAdded(x), c.markDrawingAsUpdated(x); },
         &Flags::drawingsAddedSinceLastSerialization},
        {"drawing updated", [&](AnimationClip& c) { c.markDrawingAsUpdated(x); },
         &Flags::drawingsUpdatedSinceLastSerialization},
        {"drawing added then removed", [&](AnimationClip& c) { c.markDrawingAsAdded(x), c.markDrawingAsRemoved(x); },
         nullptr},
        {"drawing removed then added", [&](AnimationClip& c) { c.markDrawingAsRemoved(x), c.markDrawingAsAdded(x); },
         &Flags::drawingsUpdatedSinceLastSerialization},
        {"drawing updated then removed",
         [&](AnimationClip& c) { c.markDrawingAsUpdated(x), c.markDrawingAsRemoved(x); },
         &Flags::drawingsRemovedSinceLastSerialization},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        AnimationClip clip(g("clip"));
        clip.setLastModifiedDate(Date{1});
        k.marks(clip);
        const Flags flags = clip.changeFlags.value();
        // The comparison is true for the expected set and false for the other five. With a null
        // expected set it is false for all six, which demands that the id is in none.
        for (auto set : {&Flags::layersAddedSinceLastSerialization, &Flags::layersUpdatedSinceLastSerialization,
                         &Flags::layersRemovedSinceLastSerialization, &Flags::drawingsAddedSinceLastSerialization,
                         &Flags::drawingsUpdatedSinceLastSerialization, &Flags::drawingsRemovedSinceLastSerialization})
            EXPECT_EQ((flags.*set).contains(x), set == k.set);
        // The label's prefix decides which refresh set is checked, so labels of drawing cases must
        // begin with "drawing" and those of layer cases must not.
        const bool drawing = std::string_view(k.label).starts_with("drawing");
        // The refresh sets follow other rules than the serialization sets: the id stays in the
        // updated set even when the layer was removed afterwards.
        EXPECT_EQ(clip.refreshFlags.layersUpdatedSinceLastRefresh.contains(x), !drawing);
        EXPECT_EQ(clip.refreshFlags.drawingsUpdatedSinceLastRefresh.contains(x), drawing);
        EXPECT_EQ(clip.lastModifiedDate(), Date{1}) << "marks leave the modification date";
    }
    AnimationClip clip(g("clip"));
    clip.markLayerAsAdded(x);
    clip.markLayerAsRemoved(x, LayerType::gaussianBlurEffect);
    // Adding and removing cancels out for serialization, but the refresh list still records the
    // removal together with the layer's type.
    EXPECT_EQ(clip.refreshFlags.layersRemovedSinceLastRefresh,
              (std::vector<AnimationClipRefreshFlags::LayerIdAndType>{{x, LayerType::gaussianBlurEffect}}));
}

TEST(AnimationClip, LastFramesAreCachedUntilTheCacheIsDropped) {
    AnimationClip clip(g("clip"));
    int asked = 0;
    auto ofLayer = [&](const BaseLayer& layer) {
        ++asked;
        // Each layer has the larger value in a different field, so the expected {10, 8} can only
        // come from taking the maximum of each field separately.
        return layer.id() == g("A") ? AnimationClip::LastLayerContentFrames{10, 3}
                                    : AnimationClip::LastLayerContentFrames{4, 8};
    };
    // A clip without layers gives zeros, and that result is cached as well.
    EXPECT_EQ(clip.getLastFrames(ofLayer), (AnimationClip::LastLayerContentFrames{0, 0}));
    ASSERT_TRUE(clip.cachedData);
    EXPECT_EQ(clip.cachedData->lastFrames, (AnimationClip::LastLayerContentFrames{0, 0}));

    addLayer<PixelLayer>(clip, "A");
    addLayer<PixelLayer>(clip, "B");
    clip.data.animationLayerOrder = {g("A"), g("missing"), g("B")};
    // Adding layers and writing the order directly does not drop the cache, so the callback is
    // still not asked. Code that changes the content this way has to reset cachedData itself to
    // get new values.
    EXPECT_EQ(clip.getLastFrames(ofLayer), (AnimationClip::LastLayerContentFrames{0, 0})) << "still cached";
    EXPECT_EQ(asked, 0);
    clip.cachedData.reset();
    EXPECT_EQ(clip.getLastFrames(ofLayer), (AnimationClip::LastLayerContentFrames{10, 8}));
    EXPECT_EQ(asked, 2) << "ids without a layer are skipped";
}

TEST(AnimationClip, LayerResolverHoldsTheClipWeakly) {
    auto clip = std::make_shared<AnimationClip>(g("clip"));
    addLayer<PixelLayer>(*clip, "A");
    const std::shared_ptr<LayerResolver> resolver = clip->getLayerResolver();
    EXPECT_EQ(resolver->getLayer(g("A"))->id(), g("A"));
    // This releases the only strong reference to the clip. The resolver must not keep it alive,
    // and must answer null from then on.
    clip.reset();
    EXPECT_EQ(resolver->getLayer(g("A")), nullptr);
}

TEST(FrameMarker, RecordsReadBack) {
    const FrameMarker plain{3, 9, "walk", std::nullopt, true};
    const FrameMarker coloured{1, 1, "", RGBColor(1, 0, 0), false};
    for (const FrameMarker& m : {plain, coloured}) {
        const json::Value v = m.toJson();
        writeRecordForCheck("FrameMarker", v);
        // The colour key is written even without a colour, and reading requires it, while the loop
        // key is written only for looped markers.
        EXPECT_NE(v.find("cl"), nullptr) << "null for no colour";
        EXPECT_EQ(v.find("l") != nullptr, m.looped);
        auto back = FrameMarker::fromJson(v);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(*back, m);
    }
    // Each text has one defect: an end frame given as a string, no colour key, and a version that
    // is not accepted.
    for (const char* text : {R"({"v": 1, "s": 1, "e": "2", "cm": "", "cl": null})",
                             R"({"v": 1, "s": 1, "e": 2, "cm": ""})", R"({"v": 2, "s": 1, "e": 2, "cm": "", "cl": null})"}) {
        SCOPED_TRACE(text);
        auto wrong = json::parse(text);
        // Makes sure the text is valid JSON, so that the failure below comes from reading the
        // record.
        ASSERT_TRUE(wrong.ok());
        EXPECT_FALSE(FrameMarker::fromJson(*wrong).ok());
    }
    // Version 0 is accepted, an unknown key is ignored, and a missing loop key reads as not
    // looped.
    auto unlooped = json::parse(R"({"v": 0, "s": 1, "e": 2, "cm": "", "cl": null, "x": 5})");
    ASSERT_TRUE(unlooped.ok());
    auto read = FrameMarker::fromJson(*unlooped);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_FALSE(read->looped);
}

}  // namespace
}  // namespace pemlark::animation_clip_test
