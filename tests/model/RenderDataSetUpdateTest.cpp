/*
 * Runs whole clip updates and checks what reaches the layers and what is left in the render data
 * set. A test builds a clip, asks for the set of one frame, and the update resolves the clip's
 * refresh flags to dirty ids, calls the layers, then places transforms and skins bound layers.
 * Probe layers copy the context they are given, or change it to give later steps of the same
 * update something to work on. Flags stay on the clip until a test resets them, after the sets
 * have read them. The last test compares sets updated step by step with fresh ones.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace pemlark::render_data_set_update_test {
namespace {

using test::g;
using Ids = std::unordered_set<GUID>;

const GUID PROJECT = GUID("project");

// A top-level layer that records the context it is updated with.
class ProbeLayer final : public BaseLayer {
public:
    using BaseLayer::BaseLayer;
    // Passes for a pixel layer, so the set lists it among the visible content layers.
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }
    void update(LayerUpdateContext& context) override {
        ++calls;
        // Copied because the tests read these values after the update has returned.
        dirtyIds = context.dirtyIds;
        allGroupsAreDirty = context.allGroupsAreDirty;
        localFrame = context.localFrame;
        audioFrameCount = context.audioFrameCount;
        parentClipIds = context.parentClipIds;
        selected = context.selectedAnimationLayer;
        // Runs last, so the copies above hold the context as it arrived, before a test adds
        // groups, parallax or bones to it.
        if (onUpdate) onUpdate(context);
    }

    std::function<void(LayerUpdateContext&)> onUpdate;
    int calls = 0;
    // Empty means that everything is dirty, which is different from a set with no ids in it.
    std::optional<Ids> dirtyIds;
    bool allGroupsAreDirty = false;
    // Start values that no update in these tests produces, so a probe that was not called cannot
    // pass for one that was.
    int64_t localFrame = -100;
    int64_t audioFrameCount = -1;
    Ids parentClipIds;
    std::optional<GUID> selected;
};

// A clip in the clip cache, the engine's sets and 48 kHz audio, with a probe at the top level.
struct UpdateBench {
    AnimationClipManager clips;
    RenderDataSetManager sets;
    // Holds the addresses of the two managers above, so a copied bench would still point into the
    // one it was copied from.
    RenderDataServices services{&clips, &sets, AudioOutputSettings{48000, AudioChannelConfig::stereo}};
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"), "clip", 24, Resolution{64, 64});
    std::shared_ptr<ProbeLayer> probe;

    UpdateBench() {
        clips.add(clip);
        probe = add<ProbeLayer>("probe");
        // A top-level layer takes part in the update through this order list; being known to the
        // clip is not enough.
        clip->data.animationLayerOrder.push_back(probe->id());
    }
    // Registers a layer with the clip but gives it no place in the layer order, a group or a
    // drawing. Marks and lookups by id can find it, yet a test has to link it in before the update
    // walks to it.
    template <class L>
    std::shared_ptr<L> add(const char* id) {
        auto layer = std::make_shared<L>(g(id));
        clip->layers.add(layer);
        return layer;
    }
    // The layer is named by id alone: its own list of drawings is not filled here, and the layer
    // need not exist.
    std::shared_ptr<AnimationDrawing> addDrawing(const char* id, const char* layer, int64_t start, int64_t end) {
        auto d = std::make_shared<AnimationDrawing>(g(id), g(layer), start, end);
        clip->drawings.add(d);
        return d;
    }
    std::shared_ptr<RenderDataSet> request(int64_t frame, const Ids& parents = {}) {
        auto set = sets.get(RenderDataSetHandle{clip->id(), frame, false, std::nullopt, true});
        // Leaves the clip's refresh flags in place, so that sets for other frames can read them
        // too.
        set->updateIfNecessary(services, PROJECT, parents, std::nullopt);
        return set;
    }
    // Requests the set with the clip's pending changes, as the editor does, then clears them.
    std::shared_ptr<RenderDataSet> requestAndReset(int64_t frame) {
        auto set = request(frame);
        // Must follow the request: cleared earlier, the marks would not reach the set.
        clip->refreshFlags.reset();
        return set;
    }
};

TEST(RenderDataSetUpdate, ANewSetEvaluatesEverything) {
    UpdateBench b;
    // Made up front so that its survival below shows that an update without flags leaves it alone.
    b.clip->createCachedDataIfNecessary();
    auto set = b.sets.get(RenderDataSetHandle{b.clip->id(), 1, false, std::nullopt, true});
    set->updateIfNecessary(b.services, PROJECT, {g("outer")}, g("sel"));
    EXPECT_EQ(b.probe->calls, 1);
    EXPECT_FALSE(b.probe->dirtyIds);
    EXPECT_TRUE(b.probe->allGroupsAreDirty);
    EXPECT_EQ(b.probe->localFrame, 0) << "frame 1 evaluates local frame 0";
    // 48000 samples per second at 24 frames per second give 2000 per frame.
    EXPECT_EQ(b.probe->audioFrameCount, 2000);
    // The clip's own id joins the parents it was given, so the layers see the whole chain of clips
    // around them.
    EXPECT_EQ(b.probe->parentClipIds, (Ids{g("outer"), g("clip")}));
    EXPECT_EQ(b.probe->selected, g("sel"));
    EXPECT_FALSE(set->needsUpdate || set->allAreDirty || set->allTransformsAreDirty);
    EXPECT_TRUE(b.clip->cachedData) << "no refresh flags were applied";

    // Nothing pending: the request does not run the clip update.
    set->updateIfNecessary(b.services, PROJECT, {}, std::nullopt);
    EXPECT_EQ(b.probe->calls, 1);

    // Pending refresh flags reach the set; the clip keeps them and loses its cached data.
    b.clip->markLayerAsUpdated(g("probe"));
    // The set has settled, so this call evaluates because of the flags on the clip alone.
    set->updateIfNecessary(b.services, PROJECT, {}, std::nullopt);
    EXPECT_EQ(b.probe->calls, 2);
    EXPECT_EQ(b.probe->dirtyIds, (Ids{g("probe")}));
    EXPECT_FALSE(b.clip->cachedData);
    EXPECT_TRUE(b.clip->refreshFlags.layersUpdatedSinceLastRefresh.contains(g("probe")));
    // Both lists are spent by the update; ids left behind would be taken as dirty again next time.
    EXPECT_TRUE(set->dirtyIds.empty() && set->resolvedDirtyIds.empty());

    // A set revived from a weak reference evaluates everything again.
    b.clip->refreshFlags.reset();
    // The flags are gone and the local pointer keeps the set alive, so the full evaluation must
    // come from the manager marking a set that it found again.
    b.sets.clearCache();
    b.request(1);
    EXPECT_EQ(b.probe->calls, 3);
    EXPECT_FALSE(b.probe->dirtyIds);
}

TEST(RenderDataSetUpdate, WithoutAClipNothingChanges) {
    UpdateBench b;
    // No clip with this id is registered. The set stays dirty, so a missing clip is not mistaken
    // for a finished evaluation.
    auto set = b.sets.get(RenderDataSetHandle{g("other"), 1, false, std::nullopt, true});
    set->updateIfNecessary(b.services, PROJECT, {}, std::nullopt);
    EXPECT_TRUE(set->needsUpdate && set->allAreDirty);
    EXPECT_TRUE(set->getVisibleContentLayers(b.services, PROJECT).empty());

    // A dummy has a clip id of its own that the clip manager does not know, so the update leaves
    // it alone while its entries stay usable with default values.
    const auto dummy = RenderDataSet::dummyRenderDataSetAtFrame(3);
    dummy->updateIfNecessary(b.services, PROJECT, {}, std::nullopt);
    EXPECT_TRUE(dummy->needsUpdate);
    dummy->withRenderData<DropShadowEffect::RenderData>(g("fx"), [](DropShadowEffect::RenderData& d) {
        EXPECT_EQ(d.offset, (Float2{20, 20}));
    });
    EXPECT_EQ(b.probe->calls, 0);
}

TEST(RenderDataSetUpdate, AudioFrameCounts) {
    struct Case {
        double rate;
        float fps;
        bool realtime;
        int64_t frames;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The count is the sample rate divided by the frame rate, rounded down: 44100 / 24 is 1837.5
    // and gives 1837. Realtime adds 3000, so the same rates give 4837. A frame rate that is not a
    // positive finite number gives 0, and the negative case shows that realtime adds nothing then.
    // 48000 / 1e-30 is about 4.8e34, beyond a 64-bit integer, and gives 0 as well.
    const Case cases[] = {
        {48000, 24, false, 2000},   {48000, 24, true, 5000},    {44100, 29.97f, false, 1471},
        {44100, 24, false, 1837},   {44100, 24, true, 4837},    {48000, 30, false, 1600},
        {48000, 0, false, 0},       {48000, -24, true, 0},      {48000, std::nanf(""), false, 0},
        {48000, inf, false, 0},     {48000, 1e-30f, false, 0},  // does not fit
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.rate << " Hz at " << k.fps << " fps, realtime " << k.realtime);
        EXPECT_EQ(RenderDataSet::audioFrameCount(AudioOutputSettings{k.rate, AudioChannelConfig::stereo}, k.fps,
                                                 k.realtime),
                  k.frames);
    }
    // A clip with frame rate 0 updates with no audio frames.
    UpdateBench b;
    // Goes through the whole update, to show that the layers are still called without a usable
    // frame rate.
    b.clip->data.fps = 0;
    b.request(1);
    EXPECT_EQ(b.probe->audioFrameCount, 0);
}

TEST(RenderDataSetUpdate, DependentSetsAndVisibleLayers) {
    UpdateBench b;
    auto set = b.request(2);
    const RenderDataSetHandle other{g("symbolClip"), 4, false, std::nullopt, true};
    // The handle names another clip at another frame; after this first request the set keeps the
    // answer under that handle.
    const auto dependent = set->getDependent(other, b.sets);
    EXPECT_EQ(dependent, b.sets.get(other));
    b.sets.clearCache();
    EXPECT_EQ(set->getDependent(other, b.sets), dependent) << "the captured set, not the manager's";

    EXPECT_EQ(set->getVisibleContentLayers(b.services, PROJECT), (std::vector<GUID>{g("probe")}));
    // The list is built by the update and not on each call, so a change to the layer does not show
    // until the set is evaluated again.
    b.probe->visible = false;
    EXPECT_EQ(set->getVisibleContentLayers(b.services, PROJECT), (std::vector<GUID>{g("probe")}))
        << "kept until the next update";
    set->markDirty(nullptr);
    b.request(2);
    EXPECT_TRUE(set->getVisibleContentLayers(b.services, PROJECT).empty());

    set->needsUpdate = false;
    set->removeEntryForPlaceholderReplace(g("none"));
    EXPECT_FALSE(set->needsUpdate);
}

// A standard layer S in timeline group O; S's drawing D holds P (with effect E) and group G2
// (holding Q); a camera C inside group O2. Every layer marks; the probe reports what resolved.
struct DirtyClip : UpdateBench {
    std::shared_ptr<GroupLayer> o = add<GroupLayer>("O");
    std::shared_ptr<GroupLayer> o2 = add<GroupLayer>("O2");
    std::shared_ptr<StandardAnimationLayer> s = add<StandardAnimationLayer>("S");
    std::shared_ptr<PixelLayer> p = add<PixelLayer>("P");
    std::shared_ptr<GroupLayer> g2 = add<GroupLayer>("G2");
    std::shared_ptr<PixelLayer> q = add<PixelLayer>("Q");
    std::shared_ptr<GaussianBlurEffect> e = add<GaussianBlurEffect>("E");
    std::shared_ptr<CameraLayer> c = add<CameraLayer>("C");
    std::shared_ptr<AnimationDrawing> d = addDrawing("D", "S", 1, 10);

    DirtyClip() {
        // Group links are stored on both sides, as a child list and as a parent id. Going down
        // uses the lists and going up uses the ids, so a test that changes one side alone makes
        // damaged data.
        o->children = {g("S")};
        s->parentGroupId = g("O");
        s->drawings = {g("D")};
        d->layers = {g("P"), g("G2")};
        // Q carries the drawing id although it is nested in a group; E carries none and is tied to
        // the drawing through its target.
        for (auto* l : std::initializer_list<BaseLayer*>{p.get(), g2.get(), q.get()}) l->drawingId = g("D");
        g2->children = {g("Q")};
        q->parentGroupId = g("G2");
        p->effects = std::vector<GUID>{g("E")};
        e->effectTargetId = g("P");
        o2->children = {g("C")};
        c->parentGroupId = g("O2");
        // S and C are left out because their groups hold them.
        clip->data.animationLayerOrder.insert(clip->data.animationLayerOrder.end(), {g("O"), g("O2")});
        // Uses up the state in which everything is dirty, so what a case sees next comes from its
        // own marks.
        requestAndReset(5);
    }
};

TEST(RenderDataSetUpdate, DirtyIdResolution) {
    struct Case {
        const char* label;
        std::function<void(DirtyClip&)> change;  // edits and marks
        std::optional<Ids> dirtyIds;             // none: everything
        bool allGroupsAreDirty;
    };
    // A case without ids expects everything to be dirty. The others list the marked id with what
    // contains it and, for a drawing, also what the drawing contains.
    const Case cases[] = {
        {"drawing in a looping group", [](DirtyClip& k) {
             // A loop on the group above the drawing's layer is enough to make everything dirty;
             // the next case is the same change without it.
             k.o->loopMode = LoopMode::boomerang;
             k.clip->markDrawingAsUpdated(g("D"));
         }, std::nullopt, true},
        {"drawing in a group without loop", [](DirtyClip& k) { k.clip->markDrawingAsUpdated(g("D")); },
         Ids{g("D"), g("S"), g("O"), g("P"), g("G2"), g("Q"), g("E")}, true},
        {"layer inside the drawing", [](DirtyClip& k) {
             // Q leads up through G2, D, S and O. P lies beside it in the drawing and is not
             // dirty.
             k.o->loopMode = LoopMode::normal;  // consulted for drawings only
             k.clip->markLayerAsUpdated(g("Q"));
         }, Ids{g("Q"), g("G2"), g("D"), g("S"), g("O")}, false},
        {"effect marks its target's line", [](DirtyClip& k) { k.clip->markLayerAsUpdated(g("E")); },
         Ids{g("E"), g("P"), g("D"), g("S"), g("O")}, false},
        {"timeline group without loop, start moved", [](DirtyClip& k) {
             // The set has settled, so this request evaluates nothing; it fetches the stored data
             // and writes the start that the group had before. The layer then moves from 1 to 2,
             // and without a loop the move stays with the group.
             k.request(5)->withRenderData<GroupLayer::RenderData>(g("O"), [](auto& r) { r.startFrame = 1; });
             k.o->startFrame = 2;
             k.clip->markLayerAsUpdated(g("O"));
         }, Ids{g("O")}, true},
        {"looping timeline group, start moved", [](DirtyClip& k) {
             // The same move, but stored data and layer both loop, and a moved start now makes
             // everything dirty.
             k.request(5)->withRenderData<GroupLayer::RenderData>(g("O"), [](auto& r) {
                 r.loopMode = LoopMode::normal;
                 r.startFrame = 1;
             });
             k.o->loopMode = LoopMode::normal;
             k.o->startFrame = 2;
             k.clip->markLayerAsUpdated(g("O"));
         }, std::nullopt, true},
        {"looping timeline group unchanged", [](DirtyClip& k) {
             // Stored data and layer agree on loop mode and end frame, so the mark on a looping
             // group goes no further than the group.
             k.request(5)->withRenderData<GroupLayer::RenderData>(g("O"), [](auto& r) {
                 r.loopMode = LoopMode::normal;
                 r.endFrame = 9;
             });
             k.o->loopMode = LoopMode::normal;
             k.o->endFrame = 9;
             k.clip->markLayerAsUpdated(g("O"));
         }, Ids{g("O")}, true},
        {"loop mode switched on", [](DirtyClip& k) {
             // The new entry still holds the default loop mode, so it differs from the layer once
             // the loop is switched on.
             k.request(5)->withRenderData<GroupLayer::RenderData>(g("O"), [](auto&) {});
             k.o->loopMode = LoopMode::normal;
             k.clip->markLayerAsUpdated(g("O"));
         }, std::nullopt, true},
        {"camera without parallax", [](DirtyClip& k) { k.clip->markLayerAsUpdated(g("C")); }, Ids{g("C"), g("O2")},
         false},
        {"camera with a parallax effect in the clip", [](DirtyClip& k) {
             // The effect has no target and sits in no list; being among the clip's layers is
             // enough.
             k.add<ParallaxEffect>("X");
             k.clip->markLayerAsUpdated(g("C"));
         }, std::nullopt, true},
        {"mesh on a group with a bone effect", [](DirtyClip& k) {
             // Two things meet here: the mesh is marked, and its target carries a bone effect as
             // well.
             k.add<BoneEffect>("B")->effectTargetId = g("G2");
             k.add<MeshEffect>("M")->effectTargetId = g("G2");
             k.g2->effects = std::vector<GUID>{g("B"), g("M")};
             k.clip->markLayerAsUpdated(g("M"));
         }, std::nullopt, true},
        {"mesh on an animation layer with a bone effect", [](DirtyClip& k) {
             // The target may be a layer on the timeline as well as one inside a drawing.
             k.add<BoneEffect>("B")->effectTargetId = g("S");
             k.add<MeshEffect>("M")->effectTargetId = g("S");
             k.s->effects = std::vector<GUID>{g("B"), g("M")};
             k.clip->markLayerAsUpdated(g("M"));
         }, std::nullopt, true},
        {"mesh on a group whose bone effect sits elsewhere", [](DirtyClip& k) {
             // The bone effect is in the same clip but targets P, so the mark just climbs from M
             // through G2 to O.
             k.add<BoneEffect>("B")->effectTargetId = g("P");
             k.add<MeshEffect>("M")->effectTargetId = g("G2");
             k.g2->effects = std::vector<GUID>{g("M")};
             k.clip->markLayerAsUpdated(g("M"));
         }, Ids{g("M"), g("G2"), g("D"), g("S"), g("O")}, false},
        {"changed rig", [](DirtyClip& k) {
             // A rig moves layers other than the one it sits on, so a mark on it is not narrowed
             // down.
             k.add<BoneEffect>("B")->effectTargetId = g("P");
             k.clip->markLayerAsUpdated(g("B"));
         }, std::nullopt, true},
        {"an id that names nothing", [](DirtyClip& k) { k.clip->markLayerAsUpdated(g("gone")); }, Ids{g("gone")},
         false},
        {"parent cycle in damaged data", [](DirtyClip& k) {
             // G2 and Q now name each other as parent. The climb stops at an id it has met and
             // still goes on to the drawing and its layer, so the result matches that of the
             // undamaged clip.
             k.g2->parentGroupId = g("Q");
             k.clip->markLayerAsUpdated(g("Q"));
         }, Ids{g("Q"), g("G2"), g("D"), g("S"), g("O")}, false},
        {"drawing whose layer's group lists itself as parent", [](DirtyClip& k) {
             // The search for a looping group climbs parents too and has to end at a group that is
             // its own parent. The result is the same as without the damage.
             k.o->parentGroupId = g("O");
             k.clip->markDrawingAsUpdated(g("D"));
         }, Ids{g("D"), g("S"), g("O"), g("P"), g("G2"), g("Q"), g("E")}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // A fresh clip each time, since the changes stay in the layers.
        DirtyClip clip;
        const int before = clip.probe->calls;
        k.change(clip);
        const auto set = clip.requestAndReset(5);
        // Some cases request the set to reach its stored data; the count proves that those
        // requests ran no update of their own.
        ASSERT_EQ(clip.probe->calls, before + 1);
        EXPECT_EQ(clip.probe->dirtyIds, k.dirtyIds);
        EXPECT_EQ(clip.probe->allGroupsAreDirty, k.allGroupsAreDirty);
        EXPECT_FALSE(set->allAreDirty || set->allTransformsAreDirty);
    }
}

AffineTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }

// An entry belongs to one kind of render data, so the position has to go in through the type that
// matches the layer. It is written to the set and not to the layer, and so lasts for layers that
// the update does not evaluate.
void setTransform(RenderDataSet& set, const BaseLayer& layer, Float2 position) {
    switch (layer.type()) {
    case LayerType::group:
        set.withRenderData<GroupLayer::RenderData>(layer.id(), [&](auto& d) { d.transform.position = position; });
        break;
    case LayerType::camera:
        set.withRenderData<CameraLayer::RenderData>(layer.id(), [&](auto& d) { d.transform.position = position; });
        break;
    default:
        set.withRenderData<PixelLayer::RenderData>(layer.id(), [&](auto& d) { d.transform.position = position; });
    }
}

// Empty both for a layer without an entry and for one whose matrix was reset, so tests make the
// entry first where the difference matters.
std::optional<AffineTransform> parentToWorld(RenderDataSet& set, const char* id) {
    return set.withRenderTransforms(g(id), [](RenderTransforms& t) { return t.parentToWorld; });
}

TEST(ClipUpdate, WithoutHierarchyGroupsOrParallaxNothingIsPlaced) {
    UpdateBench b;
    auto set = b.sets.get(RenderDataSetHandle{b.clip->id(), 1, false, std::nullopt, true});
    // The entry has to exist before the matrix is written, or the write would go to a temporary.
    set->withRenderData<PixelLayer::RenderData>(g("probe"), [](auto&) {});
    set->withRenderTransforms(g("probe"), [](RenderTransforms& t) { t.parentToWorld = translation(1, 1); });
    set->updateIfNecessary(b.services, PROJECT, {}, std::nullopt);
    EXPECT_EQ(b.probe->calls, 1);
    EXPECT_EQ(parentToWorld(*set, "probe"), std::nullopt) << "reset after the layers ran, placed by nobody";
}

TEST(ClipUpdate, OnlyTheTransformsOfDirtyLayersAreReset) {
    UpdateBench b;
    auto x = b.add<PixelLayer>("X");
    auto y = b.add<PixelLayer>("Y");
    // Entries and matrices are added after this first update, which had everything dirty and would
    // have reset them.
    auto set = b.requestAndReset(1);
    for (const char* id : {"X", "Y"}) {
        set->withRenderData<PixelLayer::RenderData>(g(id), [](auto&) {});
        set->withRenderTransforms(g(id), [](RenderTransforms& t) { t.parentToWorld = translation(2, 2); });
    }
    b.clip->markLayerAsUpdated(g("X"));
    b.requestAndReset(1);
    // Neither layer is in the layer order or a hierarchy, so nothing places X again after the
    // reset.
    EXPECT_EQ(parentToWorld(*set, "X"), std::nullopt);
    EXPECT_EQ(parentToWorld(*set, "Y"), translation(2, 2));
}

TEST(ClipUpdate, CameraParallaxShiftsHierarchyRoots) {
    for (bool withCamera : {true, false}) {
        SCOPED_TRACE(withCamera ? "camera" : "no camera layer");
        UpdateBench b;
        auto cam = b.add<CameraLayer>("cam");
        // With the camera at (100, 50) this offset leaves (80, 40), and the factor 0.5 for R makes
        // it (40, 20). R2 has no factor and is not moved.
        cam->baseParallaxOffset = {20, 10};
        // The layer exists in both runs; the clip's camera setting decides whether it counts.
        if (withCamera) b.clip->data.cameraLayer = g("cam");
        b.add<PixelLayer>("R");
        b.add<PixelLayer>("R2");
        b.clip->data.transformHierarchy.roots = {g("R"), g("R2")};
        b.probe->onUpdate = [](LayerUpdateContext& c) { c.parallaxEntries[g("R")] = {0.5f}; };
        auto set = b.sets.get(RenderDataSetHandle{b.clip->id(), 1, false, std::nullopt, true});
        // Written to the set because the camera layer itself keeps its default position; the
        // expected shift shows that the update does not replace it.
        setTransform(*set, *cam, {100, 50});
        set->updateIfNecessary(b.services, PROJECT, {}, std::nullopt);
        EXPECT_EQ(parentToWorld(*set, "R"), withCamera ? translation(40, 20) : translation(0, 0));
        EXPECT_EQ(parentToWorld(*set, "R2"), translation(0, 0));
    }
}

TEST(ClipUpdate, HierarchyAndGroupsPlaceEachLayerOnce) {
    UpdateBench b;
    auto a = b.add<PixelLayer>("A");
    auto child = b.add<PixelLayer>("B");
    auto group = b.add<GroupLayer>("G");
    auto k = b.add<PixelLayer>("K");
    group->children = {g("K"), g("G")};  // lists itself: placed once all the same
    k->parentGroupId = g("G");
    b.clip->data.animationLayerOrder.insert(b.clip->data.animationLayerOrder.end(), {g("A"), g("G")});
    auto& h = b.clip->data.transformHierarchy;
    h.roots = {g("A")};
    // B and G hang below A, and G is also in the layer order and reported as a group, so two steps
    // could place it.
    h.children[g("A")] = {g("B"), g("G")};
    b.probe->onUpdate = [](LayerUpdateContext& c) { c.groups.push_back(g("G")); };
    auto set = b.sets.get(RenderDataSetHandle{b.clip->id(), 1, false, std::nullopt, true});
    a->transform.position = {10, 0};
    group->transform.position = {0, 5};  // the group evaluates its own transform
    set->updateIfNecessary(b.services, PROJECT, {}, std::nullopt);
    // A root starts at the identity, and its own position counts for what hangs below it, hence
    // (10, 0) for B and G. K adds the group's (0, 5) to that and ends at (10, 5).
    EXPECT_EQ(parentToWorld(*set, "A"), translation(0, 0));
    EXPECT_EQ(parentToWorld(*set, "B"), translation(10, 0));
    EXPECT_EQ(parentToWorld(*set, "G"), translation(10, 0)) << "placed by the hierarchy, not again";
    EXPECT_EQ(parentToWorld(*set, "K"), translation(10, 5)) << "from the group's stored matrices";
    (void)child;
}

TEST(ClipUpdate, AGroupInsideADrawingPlacesTheDrawingsLayers) {
    UpdateBench b;
    auto s = b.add<StandardAnimationLayer>("S");
    auto group = b.add<GroupLayer>("G2");
    auto q = b.add<PixelLayer>("Q");
    auto p = b.add<PixelLayer>("P");
    auto d = b.addDrawing("D", "S", 1, 10);
    s->drawings = {g("D")};
    d->layers = {g("P"), g("G2")};
    group->drawingId = p->drawingId = q->drawingId = g("D");
    group->children = {g("Q")};
    q->parentGroupId = g("G2");
    b.clip->data.animationLayerOrder.push_back(g("S"));
    b.probe->onUpdate = [](LayerUpdateContext& c) {
        // The group is reported together with an id that no layer has, which the placement must
        // pass over.
        c.groups.push_back(g("G2"));
        c.groups.push_back(g("missing"));
    };
    auto set = b.sets.get(RenderDataSetHandle{b.clip->id(), 4, false, std::nullopt, true});
    group->transform.position = {3, 4};  // the group evaluates its own transform
    // Makes the entries in which the matrices can be stored; a zero position adds no shift of its
    // own.
    setTransform(*set, *p, {0, 0});
    setTransform(*set, *q, {0, 0});
    set->updateIfNecessary(b.services, PROJECT, {}, std::nullopt);
    EXPECT_EQ(parentToWorld(*set, "G2"), translation(0, 0));
    // P is no child of the group; it is placed because it shares the drawing with one.
    EXPECT_EQ(parentToWorld(*set, "P"), translation(0, 0));
    EXPECT_EQ(parentToWorld(*set, "Q"), translation(3, 4));
}

// A layer that records the skinning it is handed.
class SkinProbe final : public BaseLayer {
public:
    using BaseLayer::BaseLayer;
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }
    // Reads the transform from the set and not from the layer, which lets the test choose it
    // through render data.
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& set) const override {
        return set.withRenderData<PixelLayer::RenderData>(id(), [](auto& d) { return d.transform.getAffineTransform(); });
    }
    // Keeps a copy for each call, so the calls can be counted as well as compared.
    void updateSkinning(LayerUpdateContext&, const SkinningData& skinning) override { received.push_back(skinning); }
    std::vector<SkinningData> received;
};

TEST(ClipUpdate, BoneRigsSetTheirSpacesAndSkinTheDirtyBoundLayers) {
    struct Case {
        const char* label;
        Float2 rootScale;
        bool boneVisible;
        bool plainDirty, meshedDirty;
        size_t plainCalls;
    };
    // A visible rig stores its matrices even if no bound layer is dirty; the calls to bound layers
    // depend on which of them are.
    const Case cases[] = {
        {"everything dirty", {2, 2}, true, true, true, 1},
        {"bound layer not dirty", {2, 2}, true, false, false, 0},
        {"singular root", {0, 0}, true, true, true, 1},
        {"hidden rig", {2, 2}, false, true, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        UpdateBench b;
        auto root = b.add<SkinProbe>("root");
        auto plain = b.add<SkinProbe>("plain");
        auto meshed = b.add<SkinProbe>("meshed");
        auto bone = b.add<BoneEffect>("bone");
        auto mesh = b.add<MeshEffect>("mesh");
        bone->visible = k.boneVisible;
        bone->effectTargetId = g("root");
        mesh->effectTargetId = g("meshed");
        // The first effect listed is hidden and the second is a visible mesh, so the check must
        // look past the first.
        meshed->effects = std::vector<GUID>{g("hiddenFx"), g("mesh")};
        b.add<MeshEffect>("hiddenFx")->visible = false;
        b.probe->onUpdate = [](LayerUpdateContext& c) {
            c.boneLayerMap.emplace();
            // Of the three bound ids one has no layer and is passed over.
            c.boneLayerMap->emplace(g("bone"), LayerUpdateContext::BoneLayerMapEntry{g("root"), {g("plain"), g("meshed"), g("none")}});
            // This key names no layer; if the entry were used, plain would be skinned twice where
            // one call is expected.
            c.boneLayerMap->emplace(g("notABone"), LayerUpdateContext::BoneLayerMapEntry{g("root"), {g("plain")}});
        };
        auto set = b.requestAndReset(1);
        // Written after the first update, so the matrices checked below must come from the second.
        set->withRenderData<PixelLayer::RenderData>(g("root"), [&](auto& d) {
            d.transform.position = {5, 0};
            d.transform.scale = k.rootScale;
        });
        // The first update had everything dirty and may already have skinned the layer; those
        // calls must not count.
        plain->received.clear();
        if (k.plainDirty) b.clip->markLayerAsUpdated(g("plain"));
        if (k.meshedDirty) b.clip->markLayerAsUpdated(g("meshed"));
        // An update has to run in this case too, so a layer outside the rig is marked.
        if (!k.plainDirty && !k.meshedDirty) b.clip->markLayerAsUpdated(g("probe"));
        b.requestAndReset(1);

        EXPECT_EQ(plain->received.size(), k.plainCalls);
        EXPECT_TRUE(meshed->received.empty()) << "its visible mesh effect skins it";
        // The stored matrices are checked for a visible rig alone.
        if (!k.boneVisible) continue;
        const SkinningData stored = set->withRenderData<BoneEffect::RenderData>(g("bone"), [](auto& d) { return d.skinningData; });
        // Scale goes on the diagonal and position in the last two places, so a scale of 2 gives
        // {2, 0, 0, 2, 5, 0}.
        const AffineTransform m{k.rootScale.x, 0, 0, k.rootScale.y, 5, 0};
        EXPECT_EQ(stored.skinningToWorld, m);
        // A scale of 0 has no inverse; the matrix itself is then expected in its place.
        EXPECT_EQ(stored.worldToSkinning, k.rootScale.x == 0 ? m : m.inverted());
        if (k.plainCalls) {
            EXPECT_EQ(plain->received.front(), stored);
        }
    }
}

TEST(ClipFrames, LocalFramesAndAudioFrames) {
    UpdateBench b;
    auto top = b.add<PixelLayer>("top");
    auto inDrawing = b.add<PixelLayer>("in");
    auto effect = b.add<SpinEffect>("fx");
    auto loop = b.add<SpinEffect>("loop");
    // No layer S exists; the start of the drawing is what counts here.
    b.addDrawing("D", "S", 10, 20);
    inDrawing->drawingId = g("D");
    effect->effectTargetId = g("in");
    // Targets itself, so following the target must end. The frame is then counted from the start
    // of the clip, 5 - 1 = 4.
    loop->effectTargetId = g("loop");
    struct Case {
        const BaseLayer* layer;
        int64_t frame, local;
    };
    // Clip frames count from 1 and local frames from 0. In the drawing that starts at 10, frame 12
    // is local frame 2, and an effect takes the count of its target.
    for (const Case& k : {Case{top.get(), 1, 0}, Case{inDrawing.get(), 12, 2}, Case{effect.get(), 12, 2},
                          Case{loop.get(), 5, 4}}) {
        SCOPED_TRACE(k.layer->id().text());
        EXPECT_EQ(b.clip->findLocalFrameOfLayer(k.frame, *k.layer), k.local);
    }
    struct AudioCase {
        float fps;
        double frame;
        int64_t sample;
    };
    // Frame 1 begins at sample 0, so frame 1.5 is half a frame in: 0.5 / 24 * 48000 = 1000.
    // Unusable frame rates and results too large for the integer give 0.
    for (const AudioCase& k : {AudioCase{24, 1, 0}, AudioCase{24, 2, 2000}, AudioCase{24, 1.5, 1000},
                               AudioCase{0, 2, 0}, AudioCase{-1, 2, 0}, AudioCase{std::nanf(""), 2, 0},
                               AudioCase{1e-30f, 2, 0}}) {
        SCOPED_TRACE(k.fps);
        b.clip->data.fps = k.fps;
        EXPECT_EQ(b.clip->audioFrame(k.frame, 48000), k.sample);
        // The render context is built from the same frame and rate and has to agree with the clip.
        const AnimationRenderContext render(k.frame, 0, RenderMode{}, {}, b.clip, 48000);
        EXPECT_EQ(render.audioStartFrame, k.sample);
    }
}

TEST(ClipFrames, NeedsAudioFollowsSymbolsOnce) {
    UpdateBench b;
    // A clip that contains itself must not send the query round without end. No audio layer exists
    // yet, so the answer is no.
    b.clip->layers.add(std::make_shared<SymbolLayer>(b.clip->getHandle(), g("self")));
    auto standard = b.add<StandardAnimationLayer>("S");
    EXPECT_FALSE(b.clip->needsAudio(b.clips, PROJECT, {})) << "the clip inside itself is asked once";

    auto nested = std::make_shared<AnimationClip>(g("nested"));
    auto audio = std::make_shared<StandardAnimationLayer>(g("audio"));
    audio->isAudioLayer = true;
    audio->visible = false;  // hidden and muted layers count
    nested->layers.add(audio);
    // Points back to the outer clip, so the two clips contain each other.
    nested->layers.add(std::make_shared<SymbolLayer>(b.clip->getHandle(), g("back")));
    b.clips.add(nested);
    b.clip->layers.add(std::make_shared<SymbolLayer>(nested->getHandle(), g("sym")));
    EXPECT_TRUE(b.clip->needsAudio(b.clips, PROJECT, {}));
    // The ids passed in count as visited, so the nested clip and its audio layer are not looked
    // at.
    EXPECT_FALSE(b.clip->needsAudio(b.clips, PROJECT, {g("nested")})) << "already on the way";
    // A symbol whose clip the manager does not know must not break the query.
    b.clip->layers.add(std::make_shared<SymbolLayer>(AnimationClipHandle{g("unknown")}, g("lost")));
    // Found on the clip itself, so the answer is yes even with the nested clip left out.
    standard->isAudioLayer = true;
    EXPECT_TRUE(b.clip->needsAudio(b.clips, PROJECT, {g("nested")}));
}

TEST(ClipFrames, BoundsBringTheFrameSetUpToDate) {
    UpdateBench b;
    auto set = b.sets.get(RenderDataSetHandle{b.clip->id(), 3, false, std::nullopt, true});
    // Ties the query to a set that has not been updated yet; asking for bounds has to do that
    // first.
    BoundsQueryContext query(*b.clip, *set, PROJECT);
    EXPECT_EQ(b.clip->calculateBounds(3, query, b.services), Rect::zero);
    EXPECT_EQ(b.probe->calls, 1);
    EXPECT_FALSE(set->needsUpdate);
    b.clip->markLayerAsUpdated(g("probe"));
    // Made after the mark, so its loss below shows that the bounds query applied the clip's flags.
    b.clip->createCachedDataIfNecessary();
    query.useVisualBounds = true;
    // A hidden layer is still updated, as the second call shows.
    b.probe->visible = false;
    EXPECT_EQ(b.clip->calculateBounds(3, query, b.services), Rect::zero);
    EXPECT_EQ(b.probe->calls, 2);
    EXPECT_FALSE(b.clip->cachedData);
}

// Layers whose render data is a number built from their own value, their children's numbers
// and, directly inside a drawing, the local frame: a stale entry shows as a different number. A
// layer writes its number when it is dirty; a container that writes also has its children write.
struct TallyData {
    int64_t sum = 0;
};

class TallyLayer final : public BaseLayer {
public:
    enum class Role { leaf, container, animation };
    TallyLayer(GUID id, Role role_) : BaseLayer(std::move(id)), role(role_) {}
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }

    // A call from the clip forces nothing; the layer writes if it is dirty.
    void update(LayerUpdateContext& context) override { evaluate(context, false); }

    Role role;
    int64_t value = 1;
    std::vector<GUID> children;
    std::vector<GUID> drawings;

private:
    // Returns the stored number, which is new after a write and old otherwise. Children are
    // evaluated in both cases, so a dirty child below a layer that is not dirty still writes its
    // own number while the parent's stays stale. That is how a missing mark shows up.
    int64_t evaluate(LayerUpdateContext& context, bool forced) {
        const auto clip = context.clip.lock();
        const bool write = forced || context.isDirty(*this);
        int64_t sum = value;
        auto child = [&](const GUID& id, bool force) -> int64_t {
            // An id without a layer adds 0.
            auto layer = std::dynamic_pointer_cast<TallyLayer>(clip->layers[id]);
            return layer ? layer->evaluate(context, force) : 0;
        };
        if (role == Role::animation) {
            if (const auto drawing = findDrawingAt(drawings, context.currentFrame, *clip)) {
                // The start goes into the sum so that moving a drawing changes the number: a start
                // of 4 adds 29, a start of 5 adds 36.
                sum += drawing->start * 7 + 1;
                // Not forced, so each layer of a drawing has to be dirty in its own right to
                // write.
                for (const GUID& id : drawing->layers) sum += child(id, false);
            }
        } else if (role == Role::container) {
            for (const GUID& id : children) sum += child(id, write);
        } else {
            // Keeps the local frame, at most 2 here, apart from the value. A leaf of value 5
            // directly inside a drawing that starts at 4 has 5001 at frame 5.
            sum *= 1000;
            // Inside a container the leaf leaves the frame out, so moving it in or out of one can
            // change its own number.
            if (drawingId && !parentGroupId)
                if (const auto d = clip->drawings[*drawingId]) sum += context.currentFrame - d->start;
        }
        return context.renderData.withRenderData<TallyData>(id(), [&](TallyData& t) {
            if (write) t.sum = sum;
            return t.sum;
        });
    }
};

// Top level: animation layer A with drawings D0 [1, 3], D1 [4, 6], D2 [7, 9], each holding two
// leaves and two containers of two leaves; a container T of two leaves; a leaf.
struct TallyClip {
    AnimationClipManager clips;
    RenderDataSetManager sets;
    RenderDataServices services{&clips, &sets, AudioOutputSettings{}};
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("tally"));
    // In order of creation, which the random picks index into.
    std::vector<std::shared_ptr<TallyLayer>> all;
    std::vector<GUID> drawingIds;

    std::shared_ptr<TallyLayer> make(const std::string& id, TallyLayer::Role role) {
        auto layer = std::make_shared<TallyLayer>(GUID(id), role);
        clip->layers.add(layer);
        all.push_back(layer);
        return layer;
    }
    std::shared_ptr<TallyLayer> layer(const GUID& id) const {
        // The cast is unchecked; it holds because make adds every layer of this clip.
        return std::static_pointer_cast<TallyLayer>(clip->layers[id]);
    }

    TallyClip() {
        clips.add(clip);
        auto a = make("A", TallyLayer::Role::animation);
        for (int d = 0; d < 3; ++d) {
            const std::string dn = "D" + std::to_string(d);
            auto drawing = std::make_shared<AnimationDrawing>(GUID(dn), a->id(), d * 3 + 1, d * 3 + 3);
            clip->drawings.add(drawing);
            a->drawings.push_back(drawing->id());
            drawingIds.push_back(drawing->id());
            for (int i = 0; i < 4; ++i) {
                auto top = make(dn + "." + std::to_string(i), i < 2 ? TallyLayer::Role::leaf : TallyLayer::Role::container);
                top->drawingId = drawing->id();
                drawing->layers.push_back(top->id());
                // The inner loop runs for containers alone, so each drawing owns six leaves, two
                // at its top level and two in each container.
                for (int j = 0; i >= 2 && j < 2; ++j) {
                    auto leaf = make(top->id().text() + "." + std::to_string(j), TallyLayer::Role::leaf);
                    leaf->drawingId = drawing->id();
                    leaf->parentGroupId = top->id();
                    top->children.push_back(leaf->id());
                }
            }
        }
        auto t = make("T", TallyLayer::Role::container);
        for (int j = 0; j < 2; ++j) {
            auto leaf = make("T." + std::to_string(j), TallyLayer::Role::leaf);
            // These leaves have a parent but no drawing, so the moves in edit pass them by.
            leaf->parentGroupId = t->id();
            t->children.push_back(leaf->id());
        }
        make("L", TallyLayer::Role::leaf);
        clip->data.animationLayerOrder = {g("A"), g("T"), g("L")};
    }

    // One edit as an editing command makes it, with its marks.
    void edit(std::mt19937& rng) {
        // The range is inclusive, hence n - 1; n must not be 0, which would wrap round to the
        // largest value.
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        switch (pick(3)) {
        case 0: {
            auto l = all[pick(all.size())];
            l->value = static_cast<int64_t>(pick(100));
            clip->markLayerAsUpdated(l->id());
            break;
        }
        case 1: {
            const size_t i = pick(drawingIds.size());
            auto d = clip->drawings[drawingIds[i]];
            // The start may move between the end of the drawing before it and its own end, and
            // ends do not change, so drawings neither overlap nor become empty. For D1 that is 4
            // to 6; with a start of 6, frame 5 shows no drawing.
            const int64_t lo = i == 0 ? 1 : clip->drawings[drawingIds[i - 1]]->end + 1;
            d->start = lo + static_cast<int64_t>(pick(static_cast<size_t>(d->end - lo + 1)));
            clip->markDrawingAsUpdated(d->id());
            break;
        }
        default: {
            // Moves a leaf of a drawing to another place in the same drawing: its top level or
            // one of its containers.
            auto d = clip->drawings[drawingIds[pick(drawingIds.size())]];
            std::vector<std::shared_ptr<TallyLayer>> leaves, containers;
            for (const auto& l : all) {
                if (l->drawingId != d->id()) continue;
                (l->role == TallyLayer::Role::leaf ? leaves : containers).push_back(l);
            }
            // The list is not empty: leaves move within their own drawing, so it keeps all six.
            auto leaf = leaves[pick(leaves.size())];
            // One past the last container stands for the top level of the drawing.
            const size_t to = pick(containers.size() + 1);
            // The leaf leaves its old place before it enters the new one, so a move to the same
            // place does not list it twice.
            if (leaf->parentGroupId) {
                auto from = layer(*leaf->parentGroupId);
                std::erase(from->children, leaf->id());
                // The old container loses a term of its sum, so it needs a mark of its own.
                clip->markLayerAsUpdated(from->id());
            } else {
                std::erase(d->layers, leaf->id());
            }
            if (to == containers.size()) {
                leaf->parentGroupId.reset();
                d->layers.push_back(leaf->id());
            } else {
                leaf->parentGroupId = containers[to]->id();
                containers[to]->children.push_back(leaf->id());
                clip->markLayerAsUpdated(containers[to]->id());
            }
            // The drawing's layer list may have changed, and the leaf's own number depends on
            // whether it sits at the top level.
            clip->markDrawingAsUpdated(d->id());
            clip->markLayerAsUpdated(leaf->id());
        }
        }
    }
};

TEST(RenderDataSetUpdate, IncrementalUpdatesEqualAFreshEvaluation) {
    // One frame from the span of each drawing, so an edit to one drawing concerns one set and must
    // leave the others right.
    const int64_t frames[] = {2, 5, 8};
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // A fixed seed makes a failing round repeatable.
        std::mt19937 rng(seed);
        TallyClip t;
        std::vector<std::shared_ptr<RenderDataSet>> kept;
        for (int64_t f : frames) {
            // Held for the whole test, so each set carries its state from round to round.
            kept.push_back(t.sets.get(RenderDataSetHandle{t.clip->id(), f, false, std::nullopt, true}));
            kept.back()->updateIfNecessary(t.services, PROJECT, {}, std::nullopt);
        }
        for (int round = 0; round < 40; ++round) {
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < edits; ++i) t.edit(rng);
            if (rng() % 2) {
                // The editor's way after an undoable action: every set at once.
                t.sets.setAllNeedUpdate(&t.clip->refreshFlags);
                t.clip->refreshFlags.reset();
                for (auto& set : kept) set->updateIfNecessary(t.services, PROJECT, {}, std::nullopt);
            } else {
                // Each set reads the marks from the clip during its own update, so they are
                // dropped after the last one.
                for (auto& set : kept) set->updateIfNecessary(t.services, PROJECT, {}, std::nullopt);
                t.clip->refreshFlags.reset();
            }
            for (size_t s = 0; s < kept.size(); ++s) {
                // Built outside the manager with everything dirty, so no number from an earlier
                // round can be in it.
                RenderDataSet fresh(t.clip->id(), frames[s], false, std::nullopt, true);
                fresh.update(t.services, PROJECT, t.clip, {}, std::nullopt);
                for (const auto& layer : t.all) {
                    // A layer not evaluated at this frame has no number to compare; the kept set
                    // may still hold an entry for it from an earlier round.
                    if (!fresh.hasEntry(layer->id())) continue;
                    const int64_t expected = fresh.withRenderData<TallyData>(layer->id(), [](auto& d) { return d.sum; });
                    // Checked first, since reading the data would create a missing entry with a
                    // sum of 0.
                    ASSERT_TRUE(kept[s]->hasEntry(layer->id())) << layer->id().text();
                    const int64_t got = kept[s]->withRenderData<TallyData>(layer->id(), [](auto& d) { return d.sum; });
                    ASSERT_EQ(got, expected) << "round " << round << ", frame " << frames[s] << ", layer "
                                             << layer->id().text();
                }
            }
        }
    }
}

}  // namespace
}  // namespace pemlark::render_data_set_update_test
