/*
 * Checks the symbol layer, which shows another clip inside a clip. A stage builds an outer clip at
 * 24 fps and an inner one of chosen rate and length. Updating the symbol at a local frame works
 * out which inner frame to show and stores it, with a handle to the inner clip's own render data
 * set, in the symbol's render data. Rendering, bounds and hit tests then read that data, so each
 * test updates first and asks afterwards. The tests go from timing and loops through nesting and
 * stored records to drawing, bones and modifiers.
 */
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/TargetNodes.hpp"
#include "tests/testkit/KindsTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace pemlark::symbol_layer_test {
namespace {

using test::g;
using KC = KeyframeChannel;
using RD = SymbolLayer::RenderData;

// A stage whose 24 fps clip holds, on top, a symbol of the clip "inner". The inner clip is
// `last` frames long: a camera layer (not the clip's camera) with a keyframe there.
struct SymbolStage : test::KindsStage {
    std::shared_ptr<AnimationClip> inner;
    std::shared_ptr<CameraLayer> length;
    std::shared_ptr<SymbolLayer> symbol;

    // The rate and length given here are the inner clip's. The outer clip comes from the base
    // stage.
    explicit SymbolStage(float innerFps = 12, int64_t last = 10) : inner(makeClip("inner", innerFps)) {
        length = addTop(std::make_shared<CameraLayer>(g("length")), inner.get());
        length->keyframes = KeyframeData{};
        // Two keyframes with the same value move nothing. The second is there only for its
        // position, which sets where the inner clip ends.
        length->keyframes->set(KC::channel("x"), test::linearChannel({0, last}, KeyframeValues{std::vector<float>{0, 0}}));
        symbol = addTop(std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, g("S")));
    }
    // The symbol's render data after an update at the local frame, on a set of its own.
    RD at(int64_t localFrame, std::unordered_set<GUID> parentClipIds = {}) {
        // Local frames count from 0 and clip frames from 1, so local frame 0 is evaluated on a set
        // for frame 1.
        RenderDataSet set(clip->id(), localFrame + 1, false, std::nullopt, true);
        update(set, localFrame, std::move(parentClipIds));
        return read(set);
    }
    // Updates the symbol alone, without the rest of the outer clip. The parent clip ids name the
    // clips already being shown further out, which is how a test makes the symbol meet its own
    // clip again.
    void update(RenderDataSet& set, int64_t localFrame, std::unordered_set<GUID> parentClipIds = {}) {
        LayerUpdateContext context(localFrame + 1, std::nullopt, {}, 0, set, std::move(parentClipIds), std::nullopt,
                                   true, test::KINDS_PROJECT, clip);
        context.services = &services;
        symbol->update(context);
    }
    // Updates at the local frame and checks the clip frame and timescale shown there.
    struct Shown {
        int64_t local;
        double clipFrame, timescale;
    };
    // Each call evaluates on a new set, so frames can be checked in any order without one
    // affecting the next. The data is returned for further checks.
    RD expectShown(const Shown& k) {
        SCOPED_TRACE(k.local);
        const RD d = at(k.local);
        EXPECT_DOUBLE_EQ(d.clipFrame, k.clipFrame);
        EXPECT_DOUBLE_EQ(d.clipTimescale, k.timescale);
        return d;
    }
    // Returns a copy, so what a test holds does not change when the set is updated or edited
    // later.
    RD read(RenderDataSet& set) const {
        return set.withRenderData<RD>(symbol->id(), [](RD& d) { return d; });
    }
    // Replaces all keyframes of the symbol by a time channel. With no curves given, each keyframe
    // gets a linear one.
    void setTimeKeys(std::vector<int64_t> frames, std::vector<int64_t> values, std::vector<EasingCurve> curves = {}) {
        // The number of curves is taken from the frames here, before they are moved into the
        // channel below.
        if (curves.empty()) curves.assign(frames.size(), EasingCurve::linear());
        symbol->keyframes = KeyframeData{};
        symbol->keyframes->set(KC::channel("ti"),
                               KeyframeChannelData{std::move(frames), std::move(curves), KeyframeValues{std::move(values)}});
    }
};

TEST(SymbolLayer, NewLayerChannelsAndReferences) {
    const SymbolLayer layer(AnimationClipHandle{g("inner")});
    EXPECT_FALSE(layer.id().text().empty()) << "a fresh id";
    EXPECT_NE(layer.id(), SymbolLayer(AnimationClipHandle{g("inner")}).id());
    EXPECT_EQ(layer.clip.id, g("inner"));
    EXPECT_EQ(layer.blendMode, BlendMode::passthrough);
    EXPECT_EQ(layer.transform.pivot, (std::optional<Float2>(Float2{0, 0})));
    EXPECT_EQ(layer.time, 1);
    EXPECT_TRUE(layer.useOwnFrameRate);
    EXPECT_FALSE(layer.muted);
    EXPECT_TRUE(layer.loop.enabled);
    // The time channel comes on top of those for position, rotation, scale and opacity. The order
    // matters to the comparison.
    EXPECT_EQ(layer.getChannelsForTimeline(),
              (std::vector<KC>{KC::channel("pos"), KC::channel("rot"), KC::channel("s"), KC::channel("op"), KC::channel("ti")}));
    EXPECT_EQ(layer.getChannelName(KC::channel("op")), "Opacity");
    EXPECT_EQ(layer.getChannelName(KC::channel("ti")), localized("channel.symbol.time"));
    EXPECT_FALSE(layer.getChannelName(KC::channel("pos")));
    EXPECT_TRUE(layer.getKeyframePropertyRef(KC::channel("sX")));
    // The records store the time under the key t, but the channel is called ti, so t must not name
    // a property.
    EXPECT_FALSE(layer.getKeyframePropertyRef(KC::channel("t")));

    // "ti" below 1 stores 1, on the layer and in the render data.
    SymbolStage s;
    const auto ti = s.symbol->getKeyframePropertyRef(KC::channel("ti"));
    ASSERT_TRUE(ti);
    EXPECT_EQ(ti->getValueType(), KeyframeValueType::int_);
    for (int64_t v : {int64_t(0), int64_t(-4)}) {
        ti->setValue(*s.symbol, KeyframeSingleValue{v});
        EXPECT_EQ(s.symbol->time, 1);
    }
    ti->setValue(*s.symbol, KeyframeSingleValue{int64_t(7)});
    EXPECT_EQ(s.symbol->time, 7);
    RenderDataSet set(s.clip->id(), 1, false, std::nullopt, true);
    // The set was never updated. Writing through the reference is enough to give the symbol render
    // data, and -2 is raised to 1 on the way in.
    ti->setRenderDataValue(set, s.symbol->id(), KeyframeSingleValue{int64_t(-2)});
    EXPECT_EQ(s.read(set).clipFrame, 1);
    // The render data can hold a fraction of a frame, while the channel is whole-numbered: 4.9
    // reads back as 4, cut off and not rounded.
    set.withRenderData<RD>(s.symbol->id(), [](RD& d) { d.clipFrame = 4.9; });
    EXPECT_EQ(ti->getRenderDataValue(set, s.symbol->id()), std::optional<KeyframeSingleValue>(int64_t(4)));
}

TEST(SymbolLayerDeathTest, CreationByIdAloneIsAProgrammingError) {
    // The expected text is a regular expression, hence the escaped brackets. The layer cannot be
    // made from an id alone, as it needs the clip it shows.
    EXPECT_DEATH((void)getLayerClass(LayerType::symbol).create(g("S")), "Use init\\(clip:\\) instead!");
}

// Free play: own or parent frame rate, normal and boomerang loops, no loop.
TEST(SymbolLayer, FreePlayTiming) {
    using Shown = SymbolStage::Shown;
    struct Case {
        const char* label;
        float innerFps;
        int64_t last;
        bool ownRate;
        Loop loop;
        int64_t time;
        std::vector<Shown> frames;
    };
    // The two empty values are the start and end of the loop. Left open, they are filled from the
    // clip's length during evaluation.
    const Loop normal{std::nullopt, std::nullopt, true, LoopMode::normal};
    const Loop boomerang{std::nullopt, std::nullopt, true, LoopMode::boomerang};
    const Loop off{std::nullopt, std::nullopt, false, LoopMode::normal};
    // At 12 fps in 24, one parent frame plays half a clip frame: local 19 gives 1 + 9.5 = 10.5,
    // local 20 reaches 11 and wraps to 1, and local 41 gives 21.5 - 20 = 1.5. At the parent's rate
    // each frame moves on by one and the timescale is 24 / 12 = 2. Boomerang over 5 frames repeats
    // after 8, with a negative timescale from the last frame until it is back at the first.
    const Case cases[] = {
        {"own 12 fps in 24 fps", 12, 10, true, normal, 1,
         {{0, 1, 1}, {1, 1.5, 1}, {2, 2, 1}, {19, 10.5, 1}, {20, 1, 1}, {41, 1.5, 1}}},
        {"one clip frame per parent frame", 12, 10, false, normal, 1, {{0, 1, 2}, {9, 10, 2}, {10, 1, 2}, {13, 4, 2}}},
        {"boomerang of 5 frames", 24, 5, true, boomerang, 1,
         {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, -1}, {5, 4, -1}, {6, 3, -1}, {7, 2, -1}, {8, 1, 1}, {9, 2, 1}}},
        {"boomerang of one frame", 24, 1, true, boomerang, 1, {{0, 1, 1}, {1, 1, -1}, {2, 1, 1}}},
        {"loop disabled grows past the end", 24, 10, true, off, 1, {{0, 1, 1}, {30, 31, 1}}},
        {"starting at clip frame 4", 24, 10, true, normal, 4, {{0, 4, 1}, {6, 10, 1}, {7, 1, 1}}},
        {"a clip without content loops over one frame", 24, 0, true, normal, 1, {{0, 1, 1}, {5, 1, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        SymbolStage s(k.innerFps, k.last);
        s.symbol->useOwnFrameRate = k.ownRate;
        s.symbol->loop = k.loop;
        s.symbol->time = k.time;
        for (const Shown& f : k.frames) {
            const RD d = s.expectShown(f);
            SCOPED_TRACE(f.local);
            EXPECT_EQ(d.localFrame, f.local);
            EXPECT_EQ(d.useOwnFrameRate, k.ownRate);
            EXPECT_EQ(d.loop.enabled, k.loop.enabled);
            EXPECT_EQ(d.loop.mode, k.loop.mode);
            // With the loop on, the render data holds definite bounds. With it off, both stay
            // empty.
            EXPECT_EQ(d.loop.start, k.loop.enabled ? std::optional<int64_t>(1) : std::nullopt);
            // A clip without content has length 0, but its loop still ends at 1, so the loop
            // covers at least one frame.
            EXPECT_EQ(d.loop.end, k.loop.enabled ? std::optional<int64_t>(std::max<int64_t>(k.last, 1)) : std::nullopt);
            ASSERT_TRUE(d.clipRenderDataHandle);
            // The embedded set is evaluated at a whole frame, so 1.5 and 1 share the set for frame
            // 1.
            EXPECT_EQ(d.clipRenderDataHandle->frame, int64_t(f.clipFrame));
        }
    }
}

// The time channel: between keyframes the frame is fixed, after the last one the clip plays on.
TEST(SymbolLayer, TimeChannel) {
    using Shown = SymbolStage::Shown;
    struct Case {
        const char* label;
        std::vector<int64_t> frames, values;
        std::vector<EasingCurve> curves;
        std::vector<Shown> shown;
    };
    const EasingCurve lin = EasingCurve::linear();
    // Halfway from 1 to 11 is 6. At local 10 of 23 the exact value would be 11, but the
    // single-precision mix falls just short and cuts to 10. A linear last keyframe lets the clip
    // run on from its value, 24 at local 23 and 25 at 24, while a held one keeps it at 24. The
    // timescale is 0 wherever the keyframes fix the frame, including on the last one itself.
    const Case cases[] = {
        {"between two keyframes", {0, 10}, {1, 11}, {}, {{5, 6, 0}, {0, 1, 0}, {10, 11, 0}}},
        {"a single-precision mix truncates", {0, 23}, {1, 24}, {}, {{10, 10, 0}}},
        {"after the last keyframe the clip plays on", {0, 23}, {1, 24}, {}, {{24, 25, 1}, {30, 31, 1}}},
        {"a held last keyframe stays", {0, 23}, {1, 24}, {lin, EasingCurve::hold()}, {{24, 24, 0}, {30, 24, 0}}},
        {"before a first keyframe at 5", {5}, {7}, {}, {{0, 7, 0}, {3, 7, 0}, {5, 7, 0}, {6, 8, 1}}},
        {"values below 1 show frame 1", {0, 10}, {-20, 0}, {}, {{5, 1, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // A clip of 100 frames at the parent's rate is longer than any row plays, so the end of
        // the clip does not enter into it.
        SymbolStage s(24, 100);
        s.symbol->loop.enabled = false;
        s.setTimeKeys(k.frames, k.values, k.curves);
        for (const Shown& f : k.shown) (void)s.expectShown(f);
    }
    // Free play after the last keyframe starts there, from its value.
    SymbolStage s(24, 100);
    s.setTimeKeys({0, 23}, {1, 24});
    const RD d = s.at(30);
    // The start is the last keyframe and its value, not local frame 0 and the layer's time.
    EXPECT_EQ(d.startFrameLocalFrame, 23);
    EXPECT_EQ(d.startFrameValue, 24);
}

// A lead-in of nine frames at 30 fps in the 24 fps clip: the clip has played 11.25 frames when
// local frame 0 comes, so free play goes on from the whole frame 1 at local frame -9, and the
// time shows with the quarter frame left over, exactly as a play from frame 1 nine frames earlier.
TEST(SymbolLayer, ALeadInStartsFreePlayTheFractionItLeavesPastTheTime) {
    using Shown = SymbolStage::Shown;
    struct Case {
        const char* label;
        int64_t time;
        bool ownRate = true;
        bool timeKeys = false;
        std::vector<Shown> shown;
        int64_t startLocalFrame = 0, startValue = 1;
    };
    // At 30 fps in 24, one parent frame plays 1.25 clip frames, so nine play 11.25. Time 12 goes
    // back 11 whole frames to 1 at local -9, which gives 1 + 11.25 = 12.25 at local 0 and 1 + 12 ·
    // 1.25 = 16 at local 3. Time 20 goes back to 9 in the same way. Time 5 would go back below 1,
    // so it starts plainly at local 0. With a time key at 8 of value 3, local 10 shows 3 + 2 ·
    // 1.25 = 5.5.
    const Case cases[] = {
        {"the time a split leaves", 12, true, false, {{0, 12.25, 1}, {3, 16, 1}, {7, 21, 1}}, -9, 1},
        {"a later time keeps the fraction", 20, true, false, {{0, 20.25, 1}, {3, 24, 1}}, -9, 9},
        {"a time below the frames played starts at local frame 0", 5, true, false, {{0, 5, 1}, {4, 10, 1}}, 0, 5},
        {"one clip frame a frame: nothing left over", 12, false, false, {{0, 12, 0.8}, {3, 15, 0.8}}, 0, 12},
        {"time keyframes steer instead", 12, true, true, {{0, 3, 0}, {10, 5.5, 1}}, 8, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // With 200 frames in the clip none of the rows reaches the end, so the looping that is on
        // by default does not show.
        SymbolStage s(30, 200);
        s.symbol->time = k.time;
        s.symbol->timeLeadIn = 9;
        s.symbol->useOwnFrameRate = k.ownRate;
        if (k.timeKeys) s.setTimeKeys({8}, {3});
        RD d;
        // Keeps the data of the last row. The start of free play read from it below belongs to the
        // whole row and is the same at each of its local frames.
        for (const Shown& f : k.shown) d = s.expectShown(f);
        EXPECT_EQ(d.startFrameLocalFrame, k.startLocalFrame);
        EXPECT_EQ(d.startFrameValue, k.startValue);
    }
    // Every local frame shows what a play from frame 1 nine frames earlier shows there, and the
    // equivalent frame of one is no later and shows the same, looping over 40 frames.
    SymbolStage split(30, 40), whole(30, 40);
    split.symbol->time = 12;
    split.symbol->timeLeadIn = 9;
    // At 1.25 clip frames a step, 120 steps play 150 frames, so the comparison runs over the end
    // of the 40-frame loop several times.
    for (int64_t local = 0; local < 120; ++local) {
        SCOPED_TRACE(local);
        // Compared exactly and not within a tolerance: the split symbol must land on the same
        // fraction as the one played whole.
        EXPECT_EQ(split.at(local).clipFrame, whole.at(local + 9).clipFrame);
        // Asks for an earlier local frame that shows the same picture, with 0 as the lower bound
        // and 24 as the parent's frame rate. Evaluating the symbol there has to give the same clip
        // frame.
        const int64_t same = split.symbol->getClipFrame(local, 0, test::KINDS_PROJECT, split.clips, 24);
        EXPECT_LE(same, local);
        EXPECT_EQ(split.at(same).clipFrame, split.at(local).clipFrame);
    }
}

// Seeded: whatever the length, start and frame rates, a looping symbol stays within its clip and
// repeats with period n (normal) or 2(n − 1) (boomerang) parent frames.
TEST(SymbolLayer, LoopsStayInRangeAndRepeat) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run tests
    // the same forty rounds.
    std::mt19937 rng(4108);
    for (int round = 0; round < 40; ++round) {
        const int64_t n = 1 + int64_t(rng() % 12);
        const bool boomerang = rng() % 2;
        // Equal rates with the own frame rate, or one clip frame per parent frame.
        const bool ownRate = rng() % 2;
        // At the parent's rate the inner rate must not influence which frame is shown, so it may
        // be anything from 6 to 35. With the symbol's own rate it equals the parent's, which keeps
        // clip frames whole.
        const float innerFps = ownRate ? 24 : float(6 + rng() % 30);
        SCOPED_TRACE(::testing::Message() << "round " << round << ": n " << n << (boomerang ? " boomerang" : " normal")
                                        << (ownRate ? " own rate" : " parent rate"));
        SymbolStage s(innerFps, n);
        s.symbol->useOwnFrameRate = ownRate;
        s.symbol->loop.mode = boomerang ? LoopMode::boomerang : LoopMode::normal;
        // Starts somewhere within 1 to n, so that the first pass may be a partial one.
        s.symbol->time = 1 + int64_t(rng() % uint32_t(n));
        // Boomerang over n frames shows the two end frames once per round: 5 frames repeat after
        // 8. For a single frame the formula gives 0, which is raised to 1.
        const int64_t period = boomerang ? std::max<int64_t>(2 * (n - 1), 1) : n;
        for (int k = 0; k < 6; ++k) {
            const int64_t local = int64_t(rng() % 200);
            const RD a = s.at(local);
            EXPECT_GE(a.clipFrame, 1);
            EXPECT_LE(a.clipFrame, double(n));
            // In both setups each step is one whole clip frame, so a fraction would mean that the
            // wrong rate was used.
            EXPECT_EQ(a.clipFrame, std::trunc(a.clipFrame));
            EXPECT_DOUBLE_EQ(s.at(local + period).clipFrame, a.clipFrame) << local;
        }
    }
}

TEST(SymbolLayer, EquivalentFrames) {
    struct Case {
        const char* label;
        bool loop, ownRate;
        int64_t frame, lowerBound, expected;
    };
    // The clip is 10 frames long. Looping, 25 goes back two periods to 5, but with 12 as the lower
    // bound only one, to 15. Without a loop, 40 falls back to one frame past the end, 10 at the
    // parent's rate and 11 at its own, or to the lower bound of 20 if that is later. A negative
    // frame comes back unchanged.
    const Case cases[] = {
        {"looping: back one period", true, true, 25, 0, 5},
        {"looping: not before the lower bound", true, true, 25, 12, 15},
        {"looping: the frame itself", true, true, 3, 0, 3},
        {"no loop, before the end", false, false, 9, 0, 9},
        {"no loop, past the end", false, false, 10, 0, 10},
        {"no loop, far past the end", false, false, 40, 0, 10},
        {"no loop, own rate", false, true, 10, 0, 11},
        {"no loop, own rate, far past", false, true, 40, 0, 11},
        {"no loop, lower bound", false, false, 40, 20, 20},
        {"a negative frame", true, true, -3, 0, -3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        SymbolStage s(24, 10);
        s.symbol->loop.enabled = k.loop;
        s.symbol->useOwnFrameRate = k.ownRate;
        EXPECT_EQ(s.symbol->getClipFrame(k.frame, k.lowerBound, test::KINDS_PROJECT, s.clips, 24), k.expected);
    }
    SymbolStage s(24, 10);
    // Up to the last time keyframe the channel decides what is shown, so the frame must not be
    // traded for an earlier one.
    s.setTimeKeys({0, 30}, {1, 5});
    EXPECT_EQ(s.symbol->getClipFrame(12, 0, test::KINDS_PROJECT, s.clips, 24), 12) << "before the last time key";
    SymbolStage missing(24, 10);
    // Without the clip its length is unknown, so the frame asked for comes back as it is.
    missing.symbol->clip = AnimationClipHandle{g("gone")};
    EXPECT_EQ(missing.symbol->getClipFrame(25, 0, test::KINDS_PROJECT, missing.clips, 24), 25);
}

TEST(SymbolLayer, EmbeddedSetAndSelfContainment) {
    SymbolStage s(24, 10);
    RenderDataSet set(s.clip->id(), 4, false, std::nullopt, true);
    s.update(set, 3);
    const RD d = s.read(set);
    // Local frame 3 plays to inner frame 4. The handle names the inner clip and that frame, and
    // the captured set is stored under it.
    const RenderDataSetHandle handle{s.inner->id(), 4, false, std::nullopt, true};
    EXPECT_EQ(d.clipRenderDataHandle, handle);
    ASSERT_TRUE(set.capturedRenderDataSets.contains(handle));
    EXPECT_FALSE(set.capturedRenderDataSets.at(handle)->needsUpdate) << "brought up to date";

    // A clip already on the way is cut off: no set is captured, the key is still recorded.
    RenderDataSet nested(s.clip->id(), 4, false, std::nullopt, true);
    // Here the inner clip counts as already being shown further out. The handle is still written,
    // but without a set behind it.
    s.update(nested, 3, {s.inner->id()});
    EXPECT_EQ(s.read(nested).clipRenderDataHandle, handle);
    EXPECT_TRUE(nested.capturedRenderDataSets.empty());

    // A clip that holds a symbol of itself ends the recursion one level down.
    SymbolStage loop(24, 10);
    // The inner clip gets a symbol of the outer one, so each clip now contains the other.
    loop.addTop(std::make_shared<SymbolLayer>(AnimationClipHandle{loop.clip->id()}, g("back")), loop.inner.get());
    auto top = loop.request(1);
    const RD outer = loop.read(*top);
    ASSERT_TRUE(outer.clipRenderDataHandle);
    const auto& innerSet = top->capturedRenderDataSets.at(*outer.clipRenderDataHandle);
    // The symbol named back was evaluated in the inner set, which has an entry for it, but it
    // captured no set in turn. The outer clip is already on the way at that depth.
    ASSERT_TRUE(innerSet->hasEntry(g("back")));
    EXPECT_TRUE(innerSet->capturedRenderDataSets.empty());

    // Clips whose symbols show each other, each updated on its own, hold no cycle of sets: both
    // go with the stage.
    std::weak_ptr<RenderDataSet> outerSet, innerRoot;
    {
        SymbolStage pair(24, 10);
        // The same mutual nesting as above. This time both clips are also requested as roots, and
        // the two sets could end up owning each other.
        pair.addTop(std::make_shared<SymbolLayer>(AnimationClipHandle{pair.clip->id()}, g("back")), pair.inner.get());
        const auto outerTop = pair.request(1);
        pair.refresh(pair.inner.get());  // an edit of the inner clip: its set updates again, as a root
        const auto innerTop = pair.request(1, pair.inner.get());
        ASSERT_TRUE(outerTop->holds(*innerTop)) << "the outer clip's symbol shows the inner set";
        EXPECT_FALSE(innerTop->holds(*outerTop)) << "the inner set does not hold the set that holds it";
        EXPECT_TRUE(pair.read(*outerTop).clipRenderDataHandle);
        // Only weak pointers leave the block. Shared ones would keep the sets alive and hide a
        // cycle.
        outerSet = outerTop;
        innerRoot = innerTop;
    }
    // The stage and the two local owners are gone at this point. If the sets still held one
    // another, neither pointer would have expired.
    EXPECT_TRUE(outerSet.expired());
    EXPECT_TRUE(innerRoot.expired());

    // A clip that cannot be fetched: evaluated, but frame fixed at the previous value.
    SymbolStage gone(24, 10);
    gone.symbol->clip = AnimationClipHandle{g("gone")};
    gone.symbol->opacity = 0.5f;
    // Local frame 7 would play to frame 8, but with no clip to play the frame stays at its first
    // value, 1. The rest of the render data is filled all the same.
    const RD g0 = gone.at(7);
    EXPECT_EQ(g0.opacity, 0.5f);
    EXPECT_EQ(g0.clipFrame, 1);
    ASSERT_TRUE(g0.clipRenderDataHandle);
}

TEST(SymbolLayer, StoredForm) {
    SymbolLayer layer(AnimationClipHandle{g("inner")}, g("S"));
    // A new layer writes only its version, clip and transform. The opacity, blend mode, time, loop
    // and lead-in are left out while they have their default values.
    EXPECT_EQ(test::ownKeysOf(layer), R"("v":2,"cl":{"v":1,"id":"inner"},"tf":{"p":[0.0,0.0],"pv":[0.0,0.0]})");
    writeRecordForCheck("layer", layer.toJson());
    layer.opacity = 0.5f;
    layer.blendMode = BlendMode::normal;
    layer.time = 12;
    layer.useOwnFrameRate = false;
    layer.muted = true;
    layer.loop = Loop{std::nullopt, std::nullopt, true, LoopMode::boomerang};
    layer.timeLeadIn = 9;
    // The lead-in appears once it is set, in contrast to the new layer above.
    EXPECT_TRUE(layer.toJson().contains("tLI"));
    auto back = getLayerClass(LayerType::symbol).decode(layer.toJson());
    ASSERT_TRUE(back) << back.error().message;
    const auto& d = static_cast<const SymbolLayer&>(**back);
    EXPECT_EQ(d.id(), g("S"));
    EXPECT_EQ(d.clip, layer.clip);
    EXPECT_EQ(d.opacity, 0.5f);
    EXPECT_EQ(d.blendMode, BlendMode::normal);
    EXPECT_EQ(d.time, 12);
    EXPECT_FALSE(d.useOwnFrameRate);
    EXPECT_TRUE(d.muted);
    EXPECT_EQ(d.loop, layer.loop);
    EXPECT_EQ(d.timeLeadIn, 9);
    // Comparing the whole text also covers keys that are not looked at one by one.
    EXPECT_EQ(d.toJson().dump(), layer.toJson().dump());

    struct Case {
        const char* label;
        std::string keys;
        std::optional<ErrorCode> error;
    };
    // The clip, the transform with its position, and the version must be there. The other keys may
    // be absent, but when present they need the right type: a text as the time or 1.5 as the
    // lead-in is refused. Numbers that are merely too low are raised instead.
    const Case cases[] = {
        {"required keys only", R"("v":2,"cl":{"v":1,"id":"inner"},"tf":{"p":[0,0]})", std::nullopt},
        {"no clip", R"("v":2,"tf":{"p":[0,0]})", ErrorCode::notFound},
        {"no transform", R"("v":2,"cl":{"v":1,"id":"inner"})", ErrorCode::notFound},
        {"no version", R"("cl":{"v":1,"id":"inner"},"tf":{"p":[0,0]})", ErrorCode::notFound},
        {"newer version", R"("v":3,"cl":{"v":1,"id":"inner"},"tf":{"p":[0,0]})", ErrorCode::unsupportedVersion},
        {"current keys under version 1", R"("v":1,"cl":{"v":1,"id":"inner"},"tf":{})", ErrorCode::notFound},
        {"time of the wrong type", R"("v":2,"cl":{"v":1,"id":"inner"},"tf":{"p":[0,0]},"t":"soon")", ErrorCode::invalid},
        {"lead-in of the wrong type", R"("v":2,"cl":{"v":1,"id":"inner"},"tf":{"p":[0,0]},"tLI":1.5)", ErrorCode::invalid},
        // Read as the evaluation takes them.
        {"a time below 1 reads as 1", R"("v":2,"cl":{"v":1,"id":"inner"},"tf":{"p":[0,0]},"t":-4)", std::nullopt},
        {"a lead-in below 0 reads as none", R"("v":2,"cl":{"v":1,"id":"inner"},"tf":{"p":[0,0]},"tLI":-9)", std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto decoded = test::decodeKindExpecting<SymbolLayer>(LayerType::symbol, k.keys, k.error);
        // Rows that expect an error have no layer to look at, and their code has been checked by
        // then.
        if (!decoded) continue;
        const SymbolLayer& e = *decoded;
        EXPECT_EQ(e.clip.id, g("inner"));
        EXPECT_EQ(e.blendMode, BlendMode::passthrough);
        // The same expectations hold for each row that decodes, so the rows with -4 and -9 must
        // end up like the one that leaves the keys out.
        EXPECT_EQ(e.time, 1);
        EXPECT_EQ(e.timeLeadIn, 0);
        EXPECT_TRUE(e.useOwnFrameRate);
        EXPECT_EQ(e.loop, (Loop{std::nullopt, std::nullopt, true, LoopMode::normal}));
    }
}

// A stage whose inner clip holds a 10 × 10 square that moves 10 to the right per clip frame.
struct DrawnSymbolStage : SymbolStage {
    // Added to the inner clip by a member initializer, which works because the base stage has made
    // that clip by then.
    std::shared_ptr<VectorLayer> square = addTop(std::make_shared<VectorLayer>(g("square")), inner.get());
    explicit DrawnSymbolStage(float innerFps = 24) : SymbolStage(innerFps, 10) {
        square->shapes = {test::squareShape({0, 0}, 10)};
        length->visible = false;  // out of the clip's bounds
        square->keyframes = KeyframeData{};
        // The value rises from 0 to 100 over 10 local frames. Clip frame 1 is local frame 0, so
        // the square is at 0 there, at 20 on frame 3 and at 40 on frame 5.
        square->keyframes->set(KC::channel("x"), test::linearChannel({0, 10}, KeyframeValues{std::vector<float>{0, 100}}));
    }
    // The inner clip's camera: 32 × 16 at (4, 2).
    std::shared_ptr<CameraLayer> addCamera(Resolution resolution = {32, 16}) {
        auto camera = addTop(std::make_shared<CameraLayer>(g("camera")), inner.get());
        camera->resolution = resolution;
        camera->transform.position = {4, 2};
        // Naming the camera in the clip's data is what makes the symbol render through it. The
        // camera layer that sets the length is not named there and changes nothing in the picture.
        inner->data.cameraLayer = camera->id();
        return camera;
    }
};

TEST(SymbolLayer, RenderNodes) {
    struct Case {
        const char* label;
        float opacity;
        BlendMode mode;
        std::optional<LayerRenderOverrideContext> overrides;
        bool selection;
        std::string nodes;
    };
    // The square goes straight into the queue only at full opacity, with passthrough and outside a
    // selection pass. Anything else needs a group, so that the clip is blended as one picture.
    // Overrides decide before the layer's own values: half opacity and multiply, overridden to 1
    // and passthrough, need no group.
    const Case cases[] = {
        {"straight into the queue", 1, BlendMode::passthrough, {}, false, "gpuVector"},
        {"half opacity", 0.5f, BlendMode::passthrough, {}, false, "group(gpuVector)"},
        {"normal is not passthrough", 1, BlendMode::normal, {}, false, "group(gpuVector)"},
        {"override opacity", 1, BlendMode::passthrough, LayerRenderOverrideContext{0.3f, std::nullopt}, false,
         "group(gpuVector)"},
        {"override to passthrough", 0.5f, BlendMode::multiply, LayerRenderOverrideContext{1.0f, BlendMode::passthrough},
         false, "gpuVector"},
        {"selection pass", 1, BlendMode::passthrough, {}, true, "group(gpuVector)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        DrawnSymbolStage s;
        s.symbol->opacity = k.opacity;
        s.symbol->blendMode = k.mode;
        s.symbol->transform.position = {100, 0};
        auto set = s.request(1);
        auto render = s.renderContext(*set, 1);
        render.context.viewMat = {1, 0, 0, 1, 0, 7};
        SelectionIDRenderContext selection;
        if (k.selection) render.context.selectionRenderContext = &selection;
        RenderQueue queue;
        s.symbol->render(render.context, k.overrides ? &*k.overrides : nullptr, queue);
        ASSERT_EQ(test::nodeShape(queue.nodes), k.nodes);
        // Points at the square whether or not a group encloses it, so the matrix check at the end
        // covers both forms.
        const AnyRenderNode* shape = &queue.nodes[0];
        if (const auto* group = queue.nodes[0].tryAs<CompositeGroupNode>()) {
            // An override may set only the opacity or only the blend mode. A field left empty
            // falls back to the layer's own value.
            EXPECT_EQ(group->opacity, k.overrides && k.overrides->opacity ? *k.overrides->opacity : k.opacity);
            EXPECT_EQ(group->blendMode, k.overrides && k.overrides->blendMode ? *k.overrides->blendMode : k.mode);
            EXPECT_EQ(group->selectionIdRendering, k.selection);
            EXPECT_EQ(group->tint.has_value(), k.selection);
            EXPECT_TRUE(group->optimizable);
            shape = &group->children[0];
        }
        // The symbol's place (100, 0) and the view's shift (0, 7) both reach the square's matrix,
        // with or without a group.
        EXPECT_EQ(shape->as<GPUVectorNode>().mv, (AffineTransform{1, 0, 0, 1, 100, 7}));
    }
}

TEST(SymbolLayer, RenderDrawsNothing) {
    struct Case {
        const char* label;
        std::function<void(DrawnSymbolStage&, LayerRenderContext&)> arrange;
    };
    // Stands outside the loop because one of the rows captures it by reference and hands the
    // render context a pointer to it.
    ProjectResources resources;
    const Case cases[] = {
        {"hidden", [](DrawnSymbolStage& s, LayerRenderContext&) { s.symbol->visible = false; }},
        {"excluded from this render", [](DrawnSymbolStage& s, LayerRenderContext& c) { c.symbolToExclude = s.symbol->id(); }},
        {"clip among the parent clips",
         [](DrawnSymbolStage& s, LayerRenderContext& c) { c.animationRenderContext->parentClipIds.insert(s.inner->id()); }},
        {"clip resource deleted",
         [&resources](DrawnSymbolStage& s, LayerRenderContext& c) {
             resources.deletedResourceIds.update([&](std::unordered_set<GUID>& ids) { ids.insert(s.inner->id()); });
             c.projectResources = &resources;
         }},
        {"clip gone", [](DrawnSymbolStage& s, LayerRenderContext&) { s.clips.removeCached(AnimationClipHandle{s.inner->id()}); }},
        {"no animation render context", [](DrawnSymbolStage&, LayerRenderContext& c) { c.animationRenderContext = nullptr; }},
        {"a camera without a picture", [](DrawnSymbolStage& s, LayerRenderContext&) { s.addCamera({0, 16}); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        DrawnSymbolStage s;
        // The set is made while everything is still in order and the obstacle comes only
        // afterwards, so it is the render that has to notice it.
        auto set = s.request(1);
        auto render = s.renderContext(*set, 1);
        // Changes either the scene or the render context, according to the row. Each row starts
        // from a new stage, so nothing carries over.
        k.arrange(s, render.context);
        RenderQueue queue;
        s.symbol->render(render.context, nullptr, queue);
        EXPECT_EQ(test::nodeShape(queue.nodes), "");
    }
    // Hidden, but asked to ignore visibility: drawn, its clip as that clip is shown (a hidden
    // square of it left out).
    DrawnSymbolStage s;
    s.symbol->visible = false;
    auto veil = s.addTop(std::make_shared<VectorLayer>(g("veil")), s.inner.get());
    veil->shapes = {test::squareShape({0, 0}, 10)};
    veil->visible = false;
    auto set = s.request(1);
    auto render = s.renderContext(*set, 1);
    // Applies to the symbol being asked and does not pass into its clip. A second shape in the
    // result would mean that the hidden veil was drawn too.
    render.context.ignoreVisibilityState = true;
    RenderQueue queue;
    s.symbol->render(render.context, nullptr, queue);
    EXPECT_EQ(test::nodeShape(queue.nodes), "gpuVector");
}

TEST(SymbolLayer, RenderThroughTheClipsCamera) {
    struct Case {
        const char* label;
        float scale;
        bool preferNearest;
        TextureFilteringMode filtering;
    };
    // At its natural size the picture is sampled linearly when shrunk and nearest when enlarged,
    // at 1.5 linearly both ways, and at 3 by nearest so that its pixels stay sharp. The preference
    // for nearest wins whatever the scale.
    const Case cases[] = {
        {"scale 1", 1, false, TextureFilteringMode::linearMinNearestMag},
        {"scale 1.5", 1.5f, false, TextureFilteringMode::linear},
        {"scale 3", 3, false, TextureFilteringMode::nearest},
        {"nearest preferred", 1, true, TextureFilteringMode::nearest},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        DrawnSymbolStage s;
        s.addCamera();
        s.symbol->opacity = 0.75f;
        s.symbol->transform.scale = {k.scale, k.scale};
        auto set = s.request(1);
        auto render = s.renderContext(*set, 1);
        render.context.preferNearestNeighborSampling = k.preferNearest;
        // Halves everything on the way to the screen. The factor must show up in the matrix of the
        // composite but not in that of the square inside.
        render.context.viewProjection = {0.5f, 0, 0, 0.5f, 0, 0};
        RenderQueue queue;
        s.symbol->render(render.context, nullptr, queue);
        // The clip is first drawn into a temporary target the size of the camera's picture. Then
        // the outer target is set again, the picture is put onto it, and the temporary one is
        // given back. The positions in this list are the indices used below.
        ASSERT_EQ(test::nodeShape(queue.nodes),
                  "getRenderTarget beginDisplaySegment clear gpuVector endDisplaySegment setRenderTarget composite "
                  "releaseTempTarget");
        const auto& begin = queue.nodes[1].as<BeginDisplaySegmentNode>();
        EXPECT_EQ(begin.targetSize, (Int2{32, 16}));
        EXPECT_TRUE(begin.futureTargetNeedsInitialization);
        // Inside, the view is the inverse of the camera's matrix and the projection maps its
        // picture onto the target.
        const auto& inner = queue.nodes[3].as<GPUVectorNode>();
        // The camera stands at (4, 2), so what it sees moves by (-4, -2). The symbol's own scale
        // does not appear here.
        EXPECT_EQ(inner.mv, (AffineTransform{1, 0, 0, 1, -4, -2}));
        const auto& composite = queue.nodes[6].as<CompositeNode>();
        // The composite stretches a unit square to the picture: at scale 3 this is 0.5 · 3 · 32 =
        // 48 across and 0.5 · 3 · 16 = 24 down.
        EXPECT_EQ(composite.mvp, (AffineTransform{0.5f * k.scale * 32, 0, 0, 0.5f * k.scale * 16, 0, 0}));
        // Opacity and blend mode go onto the composite itself, so a symbol with a camera needs no
        // group even when it is partly transparent.
        EXPECT_EQ(composite.opacity, 0.75f);
        EXPECT_EQ(composite.blendMode, BlendMode::passthrough);
        EXPECT_EQ(composite.textureFiltering, k.filtering);
        EXPECT_FALSE(composite.tint || composite.selectionIdRendering);
    }
}

TEST(SymbolLayer, BoundsAndHitTest) {
    DrawnSymbolStage s;
    s.symbol->transform.position = {100, 50};
    auto set = s.request(1);
    BoundsQueryContext query = s.boundsContext(*set);
    // In the symbol's own space its position of (100, 50) does not count. The two calls below add
    // it and then a given parent matrix.
    EXPECT_EQ(s.symbol->calculateBounds(query), Rect(0, 0, 10, 10));
    EXPECT_EQ(s.symbol->calculateBoundsInWorldSpace(query, std::nullopt), Rect(100, 50, 10, 10));
    EXPECT_EQ(s.symbol->calculateBoundsInWorldSpace(query, AffineTransform{2, 0, 0, 2, 0, 0}), Rect(200, 100, 20, 20));
    // Points on the border are inside, at the near corner as well as the far one. Half a unit
    // beyond is outside.
    for (const auto& [point, inside] : std::vector<std::pair<Float2, bool>>{
             {{105, 55}, true}, {{110, 60}, true}, {{100, 50}, true}, {{110.5f, 55}, false}, {{105, 49.5f}, false}})
        EXPECT_EQ(s.symbol->isPointInside(point, query), inside) << point.x << ", " << point.y;

    // Bounds at the clip frame shown: the square has moved on at frame 3.
    auto later = s.request(3);
    BoundsQueryContext laterQuery = s.boundsContext(*later);
    EXPECT_EQ(s.symbol->calculateBounds(laterQuery), Rect(20, 0, 10, 10));

    // Skinned: the rectangle under inverse(transform) · skinned transform, and in the world where
    // the skinned square is drawn, (100, 50) to (120, 70); the skin is not applied twice.
    set->withRenderData<RD>(s.symbol->id(), [](RD& d) {
        // Starts from the stored transform and changes the scale only, as if bones had stretched
        // the symbol to double its size about its position.
        Transform skinned = d.transform;
        skinned.scale = {2, 2};
        d.skinnedTransform = skinned;
    });
    // The symbol's own bounds hold the part that skinning adds, here the doubling. Its position
    // comes in only with the world bounds, so it is not counted twice.
    EXPECT_EQ(s.symbol->calculateBounds(query), Rect(0, 0, 20, 20));
    EXPECT_EQ(s.symbol->calculateBoundsInWorldSpace(query, std::nullopt), Rect(100, 50, 20, 20));
    EXPECT_EQ(s.symbol->calculateBoundsInWorldSpace(query, AffineTransform{2, 0, 0, 2, 0, 0}), Rect(200, 100, 40, 40));
    // The hit area follows the skinned square: (115, 65) lies outside the unskinned one, which
    // ends at (110, 60), but inside the doubled one.
    for (const auto& [point, inside] :
         std::vector<std::pair<Float2, bool>>{{{115, 65}, true}, {{120, 70}, true}, {{125, 65}, false}, {{115, 75}, false}})
        EXPECT_EQ(s.symbol->isPointInside(point, query), inside) << "skinned " << point.x << ", " << point.y;
    // Turned an eighth by the bones: the square stands on its corner at (100, 50); it is hit on
    // itself, not on the corners of the box round it, which the world bounds still are.
    set->withRenderData<RD>(s.symbol->id(), [](RD& d) {
        Transform skinned = d.transform;
        skinned.rotation = std::numbers::pi_v<float> / 4;
        d.skinnedTransform = skinned;
    });
    const float half = 5 * std::numbers::sqrt2_v<float>;  // half the square's diagonal
    const Rect turnedBox = s.symbol->calculateBoundsInWorldSpace(query, std::nullopt).value_or(Rect::zero);
    // Half the diagonal is about 7.07, so the box runs from 92.93 to 107.07 across and is 14.14
    // high.
    EXPECT_NEAR(turnedBox.origin.x, 100 - half, 1e-3f);
    EXPECT_NEAR(turnedBox.size.y, 2 * half, 1e-3f);
    // At the middle height the square is at its widest, so a point 0.5 short of the side corner is
    // inside. One unit below the lower corner it is only 2 wide, so (106.07, 51) misses it while
    // still lying in the box.
    for (const auto& [point, inside] : std::vector<std::pair<Float2, bool>>{
             {{100, 50 + half}, true}, {{100 + half - 0.5f, 50 + half}, true}, {{100, 50.5f}, true},
             {{100 + half - 1, 51}, false}, {{100 - half + 1, 50 + 2 * half - 1}, false}})
        EXPECT_EQ(s.symbol->isPointInside(point, query), inside) << "turned " << point.x << ", " << point.y;
    // Takes the skinning away again, so that the checks below see the plain transform.
    set->withRenderData<RD>(s.symbol->id(), [](RD& d) { d.skinnedTransform.reset(); });

    // Zero for a clip on the way or gone; the camera's rectangle whatever the clip holds.
    query.parentClipIds.insert(s.inner->id());
    EXPECT_EQ(s.symbol->calculateBounds(query), Rect::zero);
    EXPECT_FALSE(s.symbol->isPointInside({105, 55}, query));
    query.parentClipIds.clear();
    s.addCamera();
    // With a camera the bounds are its picture of 32 by 16 and no longer the square of 10 by 10.
    EXPECT_EQ(s.symbol->calculateBounds(query), Rect(0, 0, 32, 16));
    s.clips.removeCached(AnimationClipHandle{s.inner->id()});
    EXPECT_EQ(s.symbol->calculateBounds(query), Rect::zero);
}

// A rig on the symbol whose one bone is keyed 5 to the right of its bind place: the skinned
// transform moves by as much, and with it what the symbol draws, its world bounds and where it is
// hit; its transform and local-to-parent matrix stay where they are stored. A hidden rig moves
// nothing.
TEST(SymbolLayer, ItsBonesMoveWhatItDrawsAndWhereItIsHitNotItsTransform) {
    for (const bool rigVisible : {true, false}) {
        SCOPED_TRACE(rigVisible ? "rig shown" : "rig hidden");
        DrawnSymbolStage s;
        auto rig = std::make_shared<BoneEffect>(g("rig"));
        s.clip->layers.add(rig);
        rig->visible = rigVisible;
        rig->effectTargetId = s.symbol->id();
        // The link runs both ways: the rig names the symbol as its target and the symbol lists the
        // rig among its effects.
        s.symbol->effects = std::vector<GUID>{rig->id()};
        Bone bone;
        bone.bindPose = {{-50, 0}, 0, 100};
        rig->bones = {bone};
        KeyframeChannelData moved;
        // The bone rests at x = -50 and is keyed to -45, which moves what hangs on it by 5 to the
        // right. The key sits at local frame 0, the frame requested below.
        moved.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{-45.0f}, 0);
        rig->keyframes = KeyframeData{};
        rig->keyframes->set(BoneEffect::Channels::POSX(0), std::move(moved));
        const float dx = rigVisible ? 5 : 0;

        auto set = s.request(1);
        const RD d = s.read(*set);
        EXPECT_EQ(d.transform.position, (Float2{0, 0}));
        // The matrix handed to others stays the identity even with the rig shown, as the bones'
        // part is kept in the skinned transform.
        EXPECT_EQ(s.symbol->getLocalToParent(*set), AffineTransform{});
        // With the rig hidden there is no skinned transform at all, rather than one equal to the
        // stored transform.
        ASSERT_EQ(d.skinnedTransform.has_value(), rigVisible);
        if (rigVisible) {
            EXPECT_NEAR(d.skinnedTransform->position.x, 5, 1e-3f);
            EXPECT_NEAR(d.skinnedTransform->position.y, 0, 1e-3f);
        }

        auto render = s.renderContext(*set, 1);
        RenderQueue queue;
        s.symbol->render(render.context, nullptr, queue);
        ASSERT_EQ(test::nodeShape(queue.nodes), "gpuVector");
        const AffineTransform mv = queue.nodes[0].as<GPUVectorNode>().mv;
        EXPECT_NEAR(mv.tx, dx, 1e-3f);
        EXPECT_NEAR(mv.ty, 0, 1e-3f);

        BoundsQueryContext query = s.boundsContext(*set);
        const Rect world = s.symbol->calculateBoundsInWorldSpace(query, std::nullopt).value_or(Rect::zero);
        EXPECT_NEAR(world.origin.x, dx, 1e-3f);
        EXPECT_NEAR(world.origin.y, 0, 1e-3f);
        EXPECT_NEAR(world.size.x, 10, 1e-3f);
        EXPECT_NEAR(world.size.y, 10, 1e-3f);
        EXPECT_TRUE(s.symbol->isPointInside({dx + 9, 5}, query));
        EXPECT_FALSE(s.symbol->isPointInside({dx + 11, 5}, query));
        // The point lies in the square at rest, 0 to 10, but left of the moved one, which runs
        // from 5 to 15. It tells whether the hit test follows the bones.
        EXPECT_EQ(s.symbol->isPointInside({2, 5}, query), !rigVisible);
    }
}

TEST(SymbolLayer, ModifiersMoveTheFrameDrawn) {
    struct Case {
        const char* label;
        int64_t value;
        bool overwritten;
        double clipFrame;
        float squareX;  // where the square is drawn
    };
    // The value -3 is raised to 1, which is the frame shown already, so it does not count as
    // overwritten. Only a value that really leads to another frame sets the flag.
    const Case cases[] = {
        {"to frame 5", 5, true, 5, 40},
        {"to the frame shown", 1, false, 1, 0},
        {"below 1", -3, false, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        DrawnSymbolStage s;
        auto set = s.request(1);
        LayerUpdateContext context(1, std::nullopt, {}, 0, *set, {}, std::nullopt, true, test::KINDS_PROJECT, s.clip);
        context.services = &s.services;
        // The symbol hands a modifier function to this callback. The changes made through it take
        // effect in the render data, and the layer's stored time is not touched.
        s.symbol->withPropertyModificationContext(context, [&](const PropertyModifier& m) {
            m(KC::channel("ti"), KeyframeSingleValue{k.value}, PropertyModificationOperation::replace);
        });
        const RD d = s.read(*set);
        EXPECT_EQ(d.frameWasOverwrittenByModifier, k.overwritten);
        EXPECT_EQ(d.clipFrame, k.clipFrame);
        ASSERT_TRUE(d.clipRenderDataHandle);
        // The handle has to move along with the frame. Otherwise the render below would still draw
        // the square of the old frame.
        EXPECT_EQ(d.clipRenderDataHandle->frame, int64_t(k.clipFrame));
        auto render = s.renderContext(*set, 1);
        RenderQueue queue;
        s.symbol->render(render.context, nullptr, queue);
        ASSERT_EQ(test::nodeShape(queue.nodes), "gpuVector");
        // On clip frame 5 the square has moved four steps of 10, which gives 40.
        EXPECT_EQ(queue.nodes[0].as<GPUVectorNode>().mv.tx, k.squareX);
    }
}

// A 24 fps clip with a symbol of a 12 fps clip that has a camera, updated and rendered by frame.
TEST(SymbolLayer, SymbolOfASlowerClipThroughItsCamera) {
    DrawnSymbolStage s(12);
    s.addCamera();
    s.symbol->transform.position = {10, 20};
    struct Step {
        int64_t frame;
        double clipFrame;
        int64_t embeddedFrame;
        float squareX;
    };
    // At half a clip frame per parent frame, frame 2 shows 1.5 and still draws frame 1. Frame 3
    // reaches 2, where the square stands at 10. Frame 20 shows 10.5, drawn as frame 10 with the
    // square at 90, and frame 21 wraps to the start.
    const Step steps[] = {{1, 1, 1, 0}, {2, 1.5, 1, 0}, {3, 2, 2, 10}, {20, 10.5, 10, 90}, {21, 1, 1, 0}};
    for (const Step& k : steps) {
        SCOPED_TRACE(k.frame);
        auto set = s.request(k.frame);
        const RD d = s.read(*set);
        EXPECT_DOUBLE_EQ(d.clipFrame, k.clipFrame);
        EXPECT_EQ(d.clipTimescale, 1);
        EXPECT_EQ(d.loop.end, 10);
        ASSERT_TRUE(d.clipRenderDataHandle);
        EXPECT_EQ(d.clipRenderDataHandle->frame, k.embeddedFrame);

        auto render = s.renderContext(*set, double(k.frame));
        RenderQueue queue;
        // Renders the whole outer clip and not the symbol alone. The list of nodes is still just
        // the symbol's, so the outer clip adds none of its own.
        s.clip->render(queue, render.context);
        ASSERT_EQ(test::nodeShape(queue.nodes),
                  "getRenderTarget beginDisplaySegment clear gpuVector endDisplaySegment setRenderTarget composite "
                  "releaseTempTarget");
        // The square's place in the clip less the camera's (4, 2): on frame 3 this is 10 - 4 = 6
        // across.
        EXPECT_EQ(queue.nodes[3].as<GPUVectorNode>().mv, (AffineTransform{1, 0, 0, 1, k.squareX - 4, -2}));
        EXPECT_EQ(queue.nodes[6].as<CompositeNode>().mvp, (AffineTransform{32, 0, 0, 16, 10, 20}));
        // The target given back has to be the one the clip was drawn into, or it would stay taken
        // after the frame.
        EXPECT_EQ(queue.nodes[7].as<ReleaseTempTargetNode>().textureHandle,
                  queue.nodes[1].as<BeginDisplaySegmentNode>().futureTargetTexture);
    }
}

}  // namespace
}  // namespace pemlark::symbol_layer_test
