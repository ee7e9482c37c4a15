/*
 * Each test builds a small clip in memory, runs duplicateLayer or duplicateDrawing on part of it
 * and inspects the DuplicationResult that comes back. A result holds the copies under new ids,
 * maps from each copy back to its original, texture claims and the hierarchy entries to graft.
 * Tests therefore go from an original to its copy through those maps, since a new id cannot be
 * known beforehand. The result can also serve as the source of another duplication, or absorb a
 * second result through merge.
 */
#include "engine/model/clip/Duplication.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark {
namespace {

// An animation layer A with one drawing D holding a group G (children P1, a missing id, V1) and a
// pixel layer X with a blur E; the transform layer T is the hierarchy parent of P1 and X.
struct DuplicateFixture {
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("CLIP"));
    std::shared_ptr<StandardAnimationLayer> a = std::make_shared<StandardAnimationLayer>(GUID("A"));
    std::shared_ptr<AnimationDrawing> d = std::make_shared<AnimationDrawing>(GUID("D"), GUID("A"), 3, 7);
    std::shared_ptr<GroupLayer> g = std::make_shared<GroupLayer>(GUID("G"));
    std::shared_ptr<PathLayer> p1 = std::make_shared<PathLayer>(GUID("P1"));
    std::shared_ptr<VectorLayer> v1 = std::make_shared<VectorLayer>(GUID("V1"));
    std::shared_ptr<PixelLayer> x = std::make_shared<PixelLayer>(GUID("X"));
    std::shared_ptr<GaussianBlurEffect> e = std::make_shared<GaussianBlurEffect>(GUID("E"));
    std::shared_ptr<TransformLayer> t = std::make_shared<TransformLayer>(GUID("T"));

    // References run both ways: A lists D and D names A, X lists E and E targets X. A test that
    // changes one side has to keep the other in step.
    DuplicateFixture() {
        a->name = "Animation";
        a->drawings = {d->id()};
        d->add(*g);
        d->add(*x);
        // GONE is an id no layer in the clip has. It sits between two real children so that
        // skipping it also has to close the gap.
        g->children = {p1->id(), GUID("GONE"), v1->id()};
        // P1 and V1 are inside the group and not listed by the drawing itself, so their drawing
        // and group ids are set by hand.
        for (BaseLayer* child : {static_cast<BaseLayer*>(p1.get()), static_cast<BaseLayer*>(v1.get())}) {
            child->drawingId = d->id();
            child->parentGroupId = g->id();
        }
        p1->name = "Ink";
        p1->lastModifiedDate = Date{1234};
        KeyframeData keys;
        keys.set(KeyframeChannel::channel("op"), KeyframeChannelData{});
        p1->keyframes = keys;
        x->effects = std::vector<GUID>{e->id()};
        e->effectTargetId = x->id();
        // Present but empty, unlike the absent list of the other layers; the copy is expected to
        // turn this into an absent one.
        v1->effects = std::vector<GUID>{};
        for (auto layer : std::initializer_list<std::shared_ptr<BaseLayer>>{a, g, p1, v1, x, e, t}) clip->layers.add(layer);
        clip->drawings.add(d);
        clip->data.animationLayerOrder = {t->id(), a->id()};
        clip->data.transformHierarchy.roots = {t->id()};
        // The hierarchy is separate from group nesting: P1 is a child of G and X lies directly in
        // D, yet both have T as their parent here.
        clip->data.transformHierarchy.children[t->id()] = {p1->id(), x->id()};
    }

    // The map is keyed by the copy's id, so the original is found by scanning the values. Null
    // means that no copy exists or that it is not a T, which is why callers assert the pointers
    // first.
    template <class T>
    static std::shared_ptr<T> copyOf(const DuplicationResult& result, const GUID& original) {
        for (const auto& [copy, from] : result.originalLayerIds)
            if (from == original) return std::dynamic_pointer_cast<T>(result.layers[copy]);
        return nullptr;
    }
};

// One call on A has to reach D through A's list, G and X through D, P1 and V1 through G, and E
// through X, and then point each of those references at the matching copy.
TEST(Duplicate, AnAnimationLayerWithItsDrawingsCopiesEveryReferenceAlong) {
    const DuplicateFixture f;
    const DuplicationResult result = duplicateLayer(*f.a, *f.clip, {true});

    const auto a = DuplicateFixture::copyOf<StandardAnimationLayer>(result, f.a->id());
    const auto g = DuplicateFixture::copyOf<GroupLayer>(result, f.g->id());
    const auto p1 = DuplicateFixture::copyOf<PathLayer>(result, f.p1->id());
    const auto v1 = DuplicateFixture::copyOf<VectorLayer>(result, f.v1->id());
    const auto x = DuplicateFixture::copyOf<PixelLayer>(result, f.x->id());
    const auto e = DuplicateFixture::copyOf<GaussianBlurEffect>(result, f.e->id());
    ASSERT_TRUE(a && g && p1 && v1 && x && e);
    EXPECT_EQ(result.id, a->id());
    // The six are A, G, P1, V1, X and E. D is counted among the drawings, and T is not reached
    // because a hierarchy parent is not content of A.
    EXPECT_EQ(result.layers.count(), 6);
    for (const auto& [copy, original] : result.originalLayerIds) {
        EXPECT_NE(copy, original);
        EXPECT_FALSE(f.clip->layers.contains(copy)) << "every copy has a new id";
    }

    ASSERT_EQ(a->drawings.size(), 1u);
    const auto d = result.drawings[a->drawings[0]];
    ASSERT_TRUE(d);
    EXPECT_EQ(result.originalDrawingIds.at(d->id()), f.d->id());
    EXPECT_EQ(d->layerId, a->id());
    EXPECT_EQ(d->start, 3);
    EXPECT_EQ(d->end, 7);
    EXPECT_EQ(d->layers, (std::vector<GUID>{g->id(), x->id()}));
    EXPECT_EQ(g->children, (std::vector<GUID>{p1->id(), v1->id()})) << "a child the clip lacks is skipped";
    EXPECT_EQ(p1->parentGroupId, g->id());
    for (const BaseLayer* inDrawing : {static_cast<BaseLayer*>(g.get()), static_cast<BaseLayer*>(p1.get()),
                                       static_cast<BaseLayer*>(v1.get()), static_cast<BaseLayer*>(x.get())})
        EXPECT_EQ(inDrawing->drawingId, d->id()) << inDrawing->name;
    EXPECT_EQ(x->effects, std::optional<std::vector<GUID>>(std::vector<GUID>{e->id()}));
    EXPECT_EQ(e->effectTargetId, x->id());
    // The fixture never gave E a drawing id. Its copy must not pick up D's copy from X, as the
    // other layers in the drawing do.
    EXPECT_FALSE(e->drawingId) << "an effect keeps its own drawing id";
    EXPECT_FALSE(v1->effects) << "an empty effect list becomes none";
    // X alone makes a texture claim, as the pair of original owner and new owner.
    EXPECT_EQ(result.textures, (std::vector<DuplicationResult::DuplicatedSharedTexture>{{f.x->id(), x->id()}}));

    EXPECT_EQ(p1->name, "Ink");
    EXPECT_EQ(p1->lastModifiedDate, Date{1234});
    EXPECT_EQ(p1->keyframes, f.p1->keyframes);
    EXPECT_EQ(a->name, "Animation");

    // T was not copied: its two copied children hang under T, each once.
    ASSERT_EQ(result.transformHierarchy.children.size(), 1u);
    std::vector<GUID> underT = result.transformHierarchy.children.at(f.t->id());
    // The new ids have no predictable text order, so both lists are sorted and compared as sets.
    // Sibling order is not under test here.
    std::sort(underT.begin(), underT.end(), [](const GUID& l, const GUID& r) { return l.text() < r.text(); });
    std::vector<GUID> expected{p1->id(), x->id()};
    std::sort(expected.begin(), expected.end(), [](const GUID& l, const GUID& r) { return l.text() < r.text(); });
    EXPECT_EQ(underT, expected);
    EXPECT_TRUE(result.transformHierarchy.roots.empty());

    // The source is only read.
    EXPECT_EQ(f.a->drawings, (std::vector<GUID>{f.d->id()}));
    // Still three, GONE included: dropping the dangling child concerns the copy's list and not the
    // source's.
    EXPECT_EQ(f.g->children.size(), 3u);
}

// The copied layer must have an empty drawing list. Had it kept D's id, two animation layers would
// both list a drawing that names only A.
TEST(Duplicate, WithoutTheOptionAnAnimationLayerComesAlone) {
    const DuplicateFixture f;
    const DuplicationResult result = duplicateLayer(*f.a, *f.clip, {false});
    EXPECT_EQ(result.layers.count(), 1);
    EXPECT_TRUE(result.drawings.empty());
    EXPECT_TRUE(std::static_pointer_cast<StandardAnimationLayer>(result.layers[result.id])->drawings.empty());
}

TEST(Duplicate, AGroupHoldingAHierarchyParentPutsTheEntriesUnderItsCopy) {
    DuplicateFixture f;
    auto h = std::make_shared<GroupLayer>(GUID("H"));
    h->children = {f.t->id(), f.p1->id()};
    f.clip->layers.add(h);
    // Replaces the fixture's entry of P1 and X, so that exactly one child is expected under T's
    // copy.
    f.clip->data.transformHierarchy.children[f.t->id()] = {f.p1->id()};

    const DuplicationResult group = duplicateLayer(*h, *f.clip, {true});
    const auto t = DuplicateFixture::copyOf<TransformLayer>(group, f.t->id());
    const auto p1 = DuplicateFixture::copyOf<PathLayer>(group, f.p1->id());
    ASSERT_TRUE(t && p1);
    EXPECT_EQ(group.transformHierarchy.children, (std::unordered_map<GUID, std::vector<GUID>>{{t->id(), {p1->id()}}}));

    const DuplicationResult alone = duplicateLayer(*f.p1, *f.clip, {true});
    // Here T is not part of the copy, so the key is the original T, and the new P1 becomes its
    // sibling under the same parent.
    EXPECT_EQ(alone.transformHierarchy.children, (std::unordered_map<GUID, std::vector<GUID>>{{f.t->id(), {alone.id}}}));
    EXPECT_EQ(alone.layers[alone.id]->parentGroupId, f.g->id()) << "alone, a child stays in its group";

    // Copies of copies: the result is a source of its own, and every copy gets a fresh id.
    const DuplicationResult again = duplicateLayer(*group.layers[group.id], group, {true});
    // The second argument above is the first result and not the clip, so layers and references are
    // looked up among the first copies.
    EXPECT_EQ(again.layers.count(), group.layers.count());
    for (const auto& [id, _] : again.layers) EXPECT_FALSE(group.layers.contains(id));
}

// A drawing copied by itself belongs to no animation layer, so its layer id is absent even though
// D names A. Whoever places it has to supply one.
TEST(Duplicate, ADrawingAloneHasNoLayerAndItsDateTellsWhetherItHoldsAny) {
    const DuplicateFixture f;
    const DuplicationResult full = duplicateDrawing(*f.d, *f.clip);
    const auto copy = full.drawings[full.id];
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->layerId);
    EXPECT_EQ(copy->layers.size(), 2u);
    EXPECT_GT(copy->lastModifiedDate, Date{});

    // This drawing is never added to the clip, and it is copied all the same. With no layers to
    // join it, its date stays at the zero value.
    const AnimationDrawing empty(GUID("EMPTY"), GUID("A"), 1, 1);
    const DuplicationResult bare = duplicateDrawing(empty, *f.clip);
    EXPECT_EQ(bare.drawings[bare.id]->lastModifiedDate, Date{});
    EXPECT_TRUE(bare.layers.empty());
}

// X and P1 share the parent T but are copied by separate calls, so each result carries its own
// one-entry list under T for merge to join.
TEST(Duplicate, MergingKeepsTheReceiversIdAndAppendsTheOthersLists) {
    const DuplicateFixture f;
    DuplicationResult first = duplicateLayer(*f.x, *f.clip, {true});
    const DuplicationResult second = duplicateLayer(*f.p1, *f.clip, {true});
    const GUID id = first.id;
    first.merge(second);
    EXPECT_EQ(first.id, id);
    EXPECT_EQ(first.layers.count(), 3);  // X, its blur and P1
    EXPECT_EQ(first.originalLayerIds.size(), 3u);
    const std::vector<GUID>& underT = first.transformHierarchy.children.at(f.t->id());
    ASSERT_EQ(underT.size(), 2u);
    EXPECT_EQ(underT.back(), second.id) << "the other's children follow ours";
}

}  // namespace
}  // namespace pemlark
