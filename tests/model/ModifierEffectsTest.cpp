// The property modifiers on real clips: their stored forms, the noise of a frame (bounds,
// keyframes, two threads updating one effect at once), the order in which several modifiers on
// one target apply, parallax through the clip's placement with and without a camera, and the
// orientation along a motion path.
#include "engine/effects/MotionModifiers.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "tests/model/EffectRecordTestSupport.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::modifier_effects_test {
namespace {

using test::g;
using KC = KeyframeChannel;
using Op = PropertyModificationOperation;

using test::decoded;
using test::ownKeys;

// Each case builds a fresh layer of its type, changes one thing, compares the keys the type itself
// adds, and then requires decoding and writing again to give the same text.
TEST(ModifierStoredForm, KeysDefaultsAndFailures) {
    struct Case {
        const char* name;
        LayerType type;
        std::function<void(BaseLayer&)> change;  // null: a fresh effect
        std::string keys;                        // the own keys written
    };
    // Adapts a function on the noise effect to the table's common signature. The cast holds only
    // because these entries are paired with the noise type; the function is captured by value as
    // it is called long after this lambda returns.
    const auto noise = [](std::function<void(PropertyNoiseEffect&)> f) {
        return [f](BaseLayer& l) { f(static_cast<PropertyNoiseEffect&>(l)); };
    };
    // The noise bounds are written even at their defaults, while channel, operation and seed show
    // up only once changed. Bounds are kept as entered, so 0.5 and -2 aren't swapped, and the
    // largest 64-bit seed has to survive without rounding.
    const Case cases[] = {
        {"noise defaults", LayerType::propertyNoiseEffect, nullptr, R"({"min":-10.0,"max":10.0})"},
        {"noise channel", LayerType::propertyNoiseEffect, noise([](auto& n) { n.targetChannel = KC::indexChannel("brot", 2); }),
         R"({"t":"brot,2","min":-10.0,"max":10.0})"},
        {"noise operation", LayerType::propertyNoiseEffect, noise([](auto& n) { n.operation = Op::replace; }),
         R"({"op":0,"min":-10.0,"max":10.0})"},
        {"noise bounds", LayerType::propertyNoiseEffect, noise([](auto& n) {
             n.minValue = 0.5f;
             n.maxValue = -2;
         }),
         R"({"min":0.5,"max":-2.0})"},
        {"noise seed", LayerType::propertyNoiseEffect, noise([](auto& n) { n.seed = 18446744073709551615ull; }),
         R"({"min":-10.0,"max":10.0,"s":18446744073709551615})"},
        {"spin defaults", LayerType::spinEffect, nullptr, "{}"},
        {"spin speed", LayerType::spinEffect, [](BaseLayer& l) { static_cast<SpinEffect&>(l).speed = 2.5f; },
         R"({"s":2.5})"},
        {"spin direction", LayerType::spinEffect, [](BaseLayer& l) { static_cast<SpinEffect&>(l).clockwise = false; },
         R"({"c":false})"},
        {"parallax defaults", LayerType::parallaxEffect, nullptr, "{}"},
        {"parallax depth", LayerType::parallaxEffect, [](BaseLayer& l) { static_cast<ParallaxEffect&>(l).depth = 0.25f; },
         R"({"d":0.25})"},
        {"orient", LayerType::orientAlongMotionPathEffect, nullptr, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layer = getLayerClass(c.type).create(g("E"));
        if (c.change) c.change(*layer);
        EXPECT_EQ(ownKeys(*layer), c.keys);
        auto back = getLayerClass(c.type).decode(layer->toJson());
        ASSERT_TRUE(back) << back.error().message;
        // Compares the complete records, so the keys shared by all layers are covered as well as
        // the own ones.
        EXPECT_EQ((*back)->toJson().dump(), layer->toJson().dump());
    }

    // Missing keys read as the defaults, over whatever the layer held.
    auto bare = decoded(LayerType::propertyNoiseEffect, "");
    ASSERT_TRUE(bare);
    // The decoded result holds a shared base pointer, hence the double dereference before the
    // cast.
    const auto& n = static_cast<const PropertyNoiseEffect&>(**bare);
    EXPECT_EQ(n.targetChannel, KC::channel("y"));
    EXPECT_EQ(n.operation, Op::add);
    EXPECT_EQ(n.minValue, -10);
    EXPECT_EQ(n.maxValue, 10);
    EXPECT_EQ(n.seed, 0u);
    auto spin = decoded(LayerType::spinEffect, "");
    ASSERT_TRUE(spin);
    EXPECT_EQ(static_cast<const SpinEffect&>(**spin).speed, 1);
    EXPECT_TRUE(static_cast<const SpinEffect&>(**spin).clockwise);
    auto parallax = decoded(LayerType::parallaxEffect, "");
    ASSERT_TRUE(parallax);
    EXPECT_EQ(static_cast<const ParallaxEffect&>(**parallax).depth, 0);

    struct Bad {
        LayerType type;
        const char* own;
    };
    // Operations 3 and -1 lie outside the known ones, and a seed can't be negative. The others
    // carry the wrong JSON type: a number isn't accepted as a flag, nor a flag as a number.
    for (const Bad& b : {Bad{LayerType::propertyNoiseEffect, R"("op":3)"}, Bad{LayerType::propertyNoiseEffect, R"("op":-1)"},
                         Bad{LayerType::propertyNoiseEffect, R"("t":5)"}, Bad{LayerType::propertyNoiseEffect, R"("min":"a")"},
                         Bad{LayerType::propertyNoiseEffect, R"("s":-1)"}, Bad{LayerType::spinEffect, R"("s":true)"},
                         Bad{LayerType::spinEffect, R"("c":1)"}, Bad{LayerType::parallaxEffect, R"("d":"x")"}}) {
        SCOPED_TRACE(b.own);
        EXPECT_FALSE(decoded(b.type, b.own));
    }
}

TEST(ModifierEffects, NamesAndChannels) {
    // Expected names go through the same lookup as the layers, so the test doesn't depend on the
    // wording of a language.
    EXPECT_EQ(PropertyNoiseEffect(g("n")).name, localized("layer.noise"));
    EXPECT_EQ(SpinEffect(g("s")).name, localized("layer.spin"));
    EXPECT_EQ(ParallaxEffect(g("p")).name, localized("layer.parallax"));
    EXPECT_EQ(OrientAlongMotionPathEffect(g("o")).name, localized("layer.orient_along_motion_path"));
    const PropertyNoiseEffect noise(g("n"));
    // Only the two bounds can be animated, in this order; seed and operation have no channel.
    EXPECT_EQ(noise.getChannelsForTimeline(), (std::vector<KC>{KC::channel("min"), KC::channel("max")}));
    EXPECT_EQ(noise.getChannelName(KC::channel("max")), localized("channel.property_noise.max"));
    // A channel with an index is a different channel even under a known name, so it has no label.
    EXPECT_EQ(noise.getChannelName(KC::indexChannel("max", 0)), std::nullopt);
    EXPECT_EQ(SpinEffect(g("s")).getChannelsForTimeline(), std::vector<KC>{KC::channel("sp")});
    EXPECT_EQ(SpinEffect(g("s")).getChannelName(KC::channel("sp")), localized("channel.spin.speed"));
    EXPECT_TRUE(ParallaxEffect(g("p")).getChannelsForTimeline().empty());
}

// A clip at 24 frames per second with a transform layer "T" at the top, modifiers attached to it
// in the order they are added.
struct ModifierClip {
    // The clip must be declared before the target, whose initializer calls add and stores into the
    // clip.
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"), "clip", 24, Resolution{64, 64});
    std::shared_ptr<TransformLayer> target = add<TransformLayer>("T");

    // Position and rotation start at 0, so whatever a test reads back is the modifiers'
    // contribution alone.
    ModifierClip() {
        clip->data.animationLayerOrder.push_back(target->id());
        target->transform.position = {0, 0};
        target->transform.rotation = 0;
    }
    // Only stores the layer in the clip. A layer that has to be in the layer order, such as a
    // camera, is put there by the test itself.
    template <class L>
    std::shared_ptr<L> add(const char* id) {
        auto layer = std::make_shared<L>(g(id));
        clip->layers.add(layer);
        return layer;
    }
    // Links both ways: the effect names its target, and the target lists the effect. The list's
    // order is the order of application, so the sequence of attach calls matters. The list is
    // created on first use.
    template <class E>
    std::shared_ptr<E> attach(const char* id) {
        auto e = add<E>(id);
        e->effectTargetId = target->id();
        if (!target->effects) target->effects.emplace();
        target->effects->push_back(e->id());
        return e;
    }
    // The clip updated at a frame (counted from 1) into a fresh set.
    std::unique_ptr<RenderDataSet> update(int64_t frame, bool effectsEnabled = true) {
        // The context refers to this set and the update fills it, so the set is made first and
        // handed to the caller, who keeps it as long as results are read.
        auto set = std::make_unique<RenderDataSet>(clip->id(), frame, false, std::nullopt, true);
        LayerUpdateContext context(frame, std::nullopt, {}, 0, *set, {}, std::nullopt, true, g("project"), clip);
        // Has to be set before the update, which is when the modifiers are evaluated.
        context.effectsEnabled = effectsEnabled;
        clip->update(context);
        return set;
    }
    // Updates the clip anew on every call, so a change made to a layer between two calls shows in
    // the second.
    Transform transformAt(int64_t frame, bool effectsEnabled = true) {
        auto set = update(frame, effectsEnabled);
        return target->getCurrentTransform(*set);
    }
    // Gives a copy of what the effect recorded for the set's frame, including values that were
    // computed but not applied to the target.
    template <class E>
    typename E::RenderData record(RenderDataSet& set, const E& effect) {
        return set.withRenderData<typename E::RenderData>(effect.id(), [](auto& d) { return d; });
    }
};

// Keyframe times are local frames from 0, while the tests update frames counted from 1, so a
// keyframe at 10 is reached at frame 11. The tests add the keyframes of a channel in rising order
// of time.
void addKeyframe(BaseLayer& layer, const KC& channel, int64_t frame, KeyframeSingleValue value,
                 EasingCurve easing = EasingCurve::linear()) {
    if (!layer.keyframes) layer.keyframes.emplace();
    KeyframeChannelData* data = layer.keyframes->get(channel);
    if (!data) {
        layer.keyframes->set(channel, KeyframeChannelData{});
        // Looked up again after storing, since the pointer has to refer to the entry inside the
        // map.
        data = layer.keyframes->get(channel);
    }
    data->insertKeyframe(frame, easing, value, data->count());
}

TEST(PropertyNoise, EachFrameDrawsItsValueBetweenTheBoundsInEffect) {
    ModifierClip k;
    auto noise = k.attach<PropertyNoiseEffect>("N");
    // Defaults: "y" jitters within ±10, the same way on every render of a frame.
    for (int64_t frame : {1, 2, 50, 1000}) {
        SCOPED_TRACE(frame);
        const float y = k.transformAt(frame).position.y;
        EXPECT_GE(y, -10);
        EXPECT_LE(y, 10);
        EXPECT_EQ(k.transformAt(frame).position.y, y);
        // With seed 0 the draw depends on the local frame alone, which is why repeated updates of
        // a frame agree.
        EXPECT_EQ(y, effects::propertyNoise(uint64_t(frame - 1), -10, 10));
    }
    // Rules out a generator that gives one constant, which would pass the checks above.
    EXPECT_NE(k.transformAt(1).position.y, k.transformAt(2).position.y);

    // Swapped bounds give the draw of the ordered ones; equal bounds give exactly that value.
    noise->minValue = 5;
    noise->maxValue = -5;
    const float swapped = k.transformAt(7).position.y;
    noise->minValue = -5;
    noise->maxValue = 5;
    EXPECT_EQ(k.transformAt(7).position.y, swapped);
    // Later tests rely on this: with equal bounds a noise modifier becomes a fixed operand.
    noise->minValue = noise->maxValue = 3.25f;
    for (int64_t frame : {1, 9, 123}) EXPECT_EQ(k.transformAt(frame).position.y, 3.25f);

    // Keyframed bounds change the interval per frame; the record shows the one used.
    noise->minValue = -10;
    noise->maxValue = 10;
    addKeyframe(*noise, KC::channel("min"), 0, KeyframeSingleValue{100.0f});
    addKeyframe(*noise, KC::channel("min"), 10, KeyframeSingleValue{200.0f});
    addKeyframe(*noise, KC::channel("max"), 0, KeyframeSingleValue{101.0f});
    // The keyframed minimum is halfway from 100 to 200, so 150, and the single maximum keyframe
    // holds 101. The stored -10 and 10 no longer count.
    auto set = k.update(6);  // local frame 5, halfway
    const auto r = k.record(*set, *noise);
    // The record keeps the bounds as evaluated, minimum above maximum; only the draw treats them
    // as the interval from 101 to 150.
    EXPECT_EQ(r.minValue, 150);
    EXPECT_EQ(r.maxValue, 101);
    EXPECT_GE(r.noise, 101);
    EXPECT_LE(r.noise, 150);
    EXPECT_EQ(k.target->getCurrentTransform(*set).position.y, r.noise);
}

TEST(PropertyNoise, ASeedOneHigherIsTheNoiseOfTheFrameBefore) {
    ModifierClip k;
    auto noise = k.attach<PropertyNoiseEffect>("N");
    noise->seed = 41;
    // Frame 10 is local frame 9, and 9 + 41 = 50; frame 9 with seed 42 gives 8 + 42 = 50 too,
    // hence the same draw.
    const float at10 = k.transformAt(10).position.y;
    noise->seed = 42;
    EXPECT_EQ(k.transformAt(9).position.y, at10);
    // Two effects with equal seeds and bounds agree on every frame.
    ModifierClip other;
    // The twin has another id and belongs to another clip object, so neither may influence the
    // draw.
    auto twin = other.attach<PropertyNoiseEffect>("M");
    twin->seed = 42;
    for (int64_t frame = 1; frame < 40; ++frame) EXPECT_EQ(other.transformAt(frame).position.y, k.transformAt(frame).position.y);
}

TEST(PropertyNoise, TwoThreadsUpdatingOneEffectAtOnceGetTheSameValues) {
    ModifierClip k;
    auto noise = k.attach<PropertyNoiseEffect>("N");
    noise->seed = 7;
    constexpr int64_t FRAMES = 3000;
    std::vector<float> expected;
    // The reference is computed on one thread straight from the noise function. Index f is the
    // local frame, updated below as frame f + 1.
    for (int64_t f = 0; f < FRAMES; ++f) expected.push_back(effects::propertyNoise(effects::noiseSeed(f, 7), -10, 10));
    const auto run = [&](std::vector<float>& out, int64_t from) {
        // Each thread walks the frames from another start, so updates of equal frames overlap
        // with updates of other frames of the same effect.
        for (int64_t i = 0; i < FRAMES; ++i) {
            // Wraps around, so the thread starting at 1500 reaches 0 after 1500 steps and both
            // cover all 3000 frames.
            const int64_t f = (from + i) % FRAMES;
            // Set and context belong to one step of one thread; the effect and the clip are what
            // the threads share. An update that kept its frame's values in the effect would mix up
            // the two.
            RenderDataSet set(k.clip->id(), f + 1, false, std::nullopt, true);
            LayerUpdateContext context(f + 1, std::nullopt, {}, 0, set, {}, std::nullopt, true, g("project"), k.clip);
            noise->update(context);
            out[size_t(f)] = set.withRenderData<PropertyNoiseEffect::RenderData>(noise->id(), [](auto& d) { return d.noise; });
        }
    };
    // Sized beforehand, because the threads write by index and must not make the vectors grow.
    std::vector<float> a(FRAMES), b(FRAMES);
    // std::thread copies its arguments, so the output vectors are wrapped to be passed as
    // references.
    std::thread first(run, std::ref(a), 0);
    std::thread second(run, std::ref(b), FRAMES / 2);
    // Both threads have to end before their results are read.
    first.join();
    second.join();
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
}

TEST(PropertyModifiers, ApplyInTheOrderOfTheTargetsEffects) {
    // Three noise modifiers with equal bounds give fixed operands; spin adds on top.
    struct Step {
        Op op;
        float value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        float expectedX;
    };
    // All cases start from x = 10. The first two use the same operands in opposite order, (10 + 3)
    // * 2 = 26 against 10 * 2 + 3 = 23, so a wrong order can't pass. A replace discards what came
    // before it, though not what follows.
    const Case cases[] = {
        {"add then multiply", {{Op::add, 3}, {Op::multiply, 2}}, (10 + 3) * 2},
        {"multiply then add", {{Op::multiply, 2}, {Op::add, 3}}, 10 * 2 + 3},
        {"replace then add", {{Op::replace, -1}, {Op::add, 0.5f}}, -0.5f},
        {"add then replace", {{Op::add, 4}, {Op::replace, 7}}, 7},
        {"multiply by 0", {{Op::multiply, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModifierClip k;
        k.target->transform.position = {10, 0};
        int i = 0;
        for (const Step& s : c.steps) {
            // Every step needs an id of its own, here N0, N1 and so on, because the clip stores
            // layers by id.
            auto n = k.attach<PropertyNoiseEffect>(("N" + std::to_string(i++)).c_str());
            n->targetChannel = KC::channel("x");
            n->operation = s.op;
            n->minValue = n->maxValue = s.value;
        }
        EXPECT_EQ(k.transformAt(3).position.x, c.expectedX);
    }

    ModifierClip k;
    // Two modifiers that must have no effect: one is hidden, the other aims at a channel its
    // target lacks. An operand of 50 would be plain to see in the transform.
    auto hidden = k.attach<PropertyNoiseEffect>("H");
    hidden->targetChannel = KC::channel("x");
    hidden->minValue = hidden->maxValue = 50;
    hidden->visible = false;
    auto missing = k.attach<PropertyNoiseEffect>("M");
    missing->targetChannel = KC::channel("op");  // a transform layer has no opacity
    missing->minValue = missing->maxValue = 50;
    auto set = k.update(2);
    EXPECT_EQ(k.target->getCurrentTransform(*set), k.target->transform) << "neither changes the target";
    EXPECT_EQ(k.record(*set, *hidden).noise, 50) << "the hidden modifier's own record is still updated";
    EXPECT_EQ(k.transformAt(2, false).position.x, 0) << "without effects nothing applies";

    // Spin and orient both add to "rot", with each other and the animated rotation.
    ModifierClip s;
    s.target->transform.rotation = 0.25f;
    s.attach<SpinEffect>("S");
    addKeyframe(*s.target, KC::channel("pos"), 0, KeyframeSingleValue{PathControlPoint{Float2{0, 0}}});
    addKeyframe(*s.target, KC::channel("pos"), 10, KeyframeSingleValue{PathControlPoint{Float2{0, 100}}});
    s.attach<OrientAlongMotionPathEffect>("O");
    // Frame 25 is 24 frames after the start, one second, so the default speed adds one full turn.
    // The path leads along +y, which adds a quarter turn, and the layer's own 0.25 stays in the
    // sum.
    EXPECT_FLOAT_EQ(s.transformAt(25).rotation, 0.25f + 2 * effects::SPIN_PI + effects::SPIN_PI / 2);
}

// Every kind that takes modifiers on its transform turns by a noise on "rot" in the frame's render
// data, its stored record left as it was.
TEST(PropertyModifiers, EveryKindWithATransformTakesThemInItsRenderDataOnly) {
    struct Case {
        const char* label;
        std::function<std::shared_ptr<BaseLayer>()> make;
    };
    // The symbol's inner clip isn't created here; its transform still has to take the modifier.
    const Case cases[] = {
        {"camera", [] { return std::make_shared<CameraLayer>(g("L")); }},
        {"group", [] { return std::make_shared<GroupLayer>(g("L")); }},
        {"path", [] { return std::make_shared<PathLayer>(g("L")); }},
        {"pixel", [] { return std::make_shared<PixelLayer>(g("L")); }},
        {"symbol", [] { return std::make_shared<SymbolLayer>(AnimationClipHandle{g("inner")}, g("L")); }},
        {"text", [] { return std::make_shared<TextLayer>(g("L")); }},
        {"transform", [] { return std::make_shared<TransformLayer>(g("L")); }},
        {"vector", [] { return std::make_shared<VectorLayer>(g("L")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModifierClip k;
        const std::shared_ptr<BaseLayer> layer = c.make();
        k.clip->layers.add(layer);
        // Replaces the order, so the layer under test takes the place of the fixture's own target.
        k.clip->data.animationLayerOrder = {layer->id()};
        auto noise = k.add<PropertyNoiseEffect>("N");
        // Linked by hand in both directions, since attach ties effects to the fixture's target
        // only.
        noise->effectTargetId = layer->id();
        layer->effects = std::vector<GUID>{noise->id()};
        noise->targetChannel = KC::channel("rot");
        noise->operation = Op::add;
        noise->minValue = noise->maxValue = 0.5f;
        // Taken before the update, so the comparison afterwards shows that the turn went into the
        // render data and not into the layer.
        const json::Value stored = layer->toJson();
        // The table holds layers by their common base; reading the current transform needs this
        // interface.
        const auto* transformable = dynamic_cast<const TransformableLayer*>(layer.get());
        ASSERT_TRUE(transformable);

        auto set = k.update(2);
        EXPECT_FLOAT_EQ(transformable->getCurrentTransform(*set).rotation, 0.5f);
        EXPECT_EQ(layer->toJson(), stored);
        EXPECT_FLOAT_EQ(transformable->getCurrentTransform(*k.update(2, false)).rotation, 0) << "effects off";
    }
}

TEST(Spin, TurnsAtTheClipsFrameRate) {
    ModifierClip k;
    auto spin = k.attach<SpinEffect>("S");
    EXPECT_EQ(k.transformAt(1).rotation, 0);
    // One turn per second: 24 frames at 24 per second make 2π. At 12 per second the same 24 frames
    // last two seconds and make 4π.
    EXPECT_FLOAT_EQ(k.transformAt(25).rotation, 2 * effects::SPIN_PI);
    spin->clockwise = false;
    EXPECT_FLOAT_EQ(k.transformAt(25).rotation, -2 * effects::SPIN_PI);
    k.clip->data.fps = 12;
    EXPECT_FLOAT_EQ(k.transformAt(25).rotation, -4 * effects::SPIN_PI);
    auto set = k.update(5);
    // The direction goes into the angle, not the speed, which stays positive while the spin runs
    // counterclockwise.
    EXPECT_EQ(k.record(*set, *spin).speed, 1) << "the stored speed";
    // Keyframes 1 turn/s at 10 (quadratic in and out) and 2 at 20, 10 frames per second.
    k.clip->data.fps = 10;
    spin->clockwise = true;
    addKeyframe(*spin, KC::channel("sp"), 10, KeyframeSingleValue{1.0f},
                EasingCurve::withIntensity(EasingCurve::Kind::quadratic, EasingMode::easeInOut, 1));
    addKeyframe(*spin, KC::channel("sp"), 20, KeyframeSingleValue{2.0f});
    // Local frame 30 is 3 seconds in: one at 1 turn, one easing symmetrically from 1 to 2 with a
    // mean of 1.5, one at 2. That makes 4.5 turns, or 9π. Multiplying the current speed by the
    // time would give 6 turns instead.
    EXPECT_NEAR(k.transformAt(31).rotation, 9 * effects::SPIN_PI, 1e-5);
}

// The record's angle is compared with a sum computed afresh, so sums the effect has kept must not
// outlive a change of what they were built from.
TEST(Spin, ALoopingSpeedKeepsItsSumsUntilTheSpinChanges) {
    ModifierClip k;
    auto spin = k.attach<SpinEffect>("S");
    addKeyframe(*spin, KC::channel("sp"), 0, KeyframeSingleValue{1.0f});
    addKeyframe(*spin, KC::channel("sp"), 12, KeyframeSingleValue{3.0f});
    addKeyframe(*spin, KC::channel("sp"), 24, KeyframeSingleValue{0.5f}, EasingCurve::loop(2));
    // The angle the plain sum gives at a local frame.
    const auto plain = [&](int64_t frame) {
        const KeyframeChannelData& d = *spin->keyframes->get(KC::channel("sp"));
        return effects::spinRotationOffset(frame, k.clip->data.fps, spin->clockwise, spin->speed,
                                           {d.localFrames, *d.floatValues(), d.easingCurves},
                                           [&d](int64_t j) { return KeyframeData::getTweenedKeyframe<float>(d, j); });
    };
    const auto offsetAt = [&](int64_t frame) {
        auto set = k.update(frame + 1);
        return k.record(*set, *spin).rotationOffset;
    };
    // Jumps forwards and back past the last keyframe at 24, so kept sums have to serve frames in
    // any order.
    for (int64_t f : {300, 40, 1000, 30}) EXPECT_EQ(offsetAt(f), plain(f)) << f;
    // Changes the second keyframe in place from 3 to 5 without telling the effect, which has to
    // notice by itself.
    spin->keyframes->get(KC::channel("sp"))->setValue(1, KeyframeSingleValue{5.0f});
    EXPECT_EQ(offsetAt(300), plain(300)) << "new keyframe values";
    k.clip->data.fps = 30;
    EXPECT_EQ(offsetAt(300), plain(300)) << "another frame rate";
    spin->clockwise = false;
    EXPECT_EQ(offsetAt(300), plain(300)) << "the other direction";
    // All speeds are positive, so the reversed direction must show as a negative angle.
    EXPECT_LT(offsetAt(300), 0);
}

TEST(Parallax, TheTargetFollowsTheCameraByItsDepth) {
    struct Case {
        float depth;
        bool camera;
        Float2 expected;
    };
    // The shift is the camera's displacement times the depth. The displacement is the position
    // less the base offset, (130 - 30, -30 - 10) = (100, -40), so depth 0.5 gives (50, -20).
    for (const Case& c : {Case{0, true, {0, 0}}, Case{0.5f, true, {50, -20}}, Case{1, true, {100, -40}},
                          Case{1, false, {0, 0}}, Case{0.5f, false, {0, 0}}}) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.camera ? " with a camera" : " without one"));
        ModifierClip k;
        auto cam = k.add<CameraLayer>("cam");
        cam->transform.position = {130, -30};
        cam->baseParallaxOffset = {30, 10};  // displacement (100, −40)
        k.clip->data.animationLayerOrder.push_back(cam->id());
        // The camera layer is in the clip either way; it counts for parallax only once the clip
        // names it as its camera.
        if (c.camera) k.clip->data.cameraLayer = cam->id();
        k.clip->data.transformHierarchy.roots = {k.target->id()};
        k.attach<ParallaxEffect>("P")->depth = c.depth;
        auto set = k.update(3);
        // The shift is read from the matrix that places the target in the world, which requires
        // the target to be in the hierarchy. Its own position is 0.
        const auto toWorld = set->withRenderTransforms(k.target->id(), [](RenderTransforms& t) { return t.parentToWorld; });
        ASSERT_TRUE(toWorld);
        EXPECT_EQ(toWorld->tx, c.expected.x);
        EXPECT_EQ(toWorld->ty, c.expected.y);
    }

    ModifierClip k;
    auto cam = k.add<CameraLayer>("cam");
    cam->transform.position = {100, 0};
    k.clip->data.animationLayerOrder.push_back(cam->id());
    k.clip->data.cameraLayer = cam->id();
    k.clip->data.transformHierarchy.roots = {k.target->id()};
    auto first = k.attach<ParallaxEffect>("P1");
    first->depth = 1;
    auto second = k.attach<ParallaxEffect>("P2");
    second->depth = 0.25f;
    const auto shiftAt = [&](int64_t frame) {
        auto set = k.update(frame);
        return set->withRenderTransforms(k.target->id(), [](RenderTransforms& t) { return t.parentToWorld; })->tx;
    };
    // Depths don't add up: the second effect's 0.25 of 100 gives 25, not 125. Once it is hidden,
    // the first one counts again.
    EXPECT_EQ(shiftAt(1), 25) << "the later effect decides";
    second->visible = false;
    EXPECT_EQ(shiftAt(1), 100);
    first->depth = 0;
    EXPECT_EQ(shiftAt(1), 0);
    // On the camera itself: no share.
    auto onCamera = k.add<ParallaxEffect>("PC");
    onCamera->depth = 1;
    onCamera->effectTargetId = cam->id();
    cam->effects = std::vector<GUID>{onCamera->id()};
    auto set = k.update(1);
    EXPECT_EQ(k.record(*set, *onCamera).offset, (Float2{0, 0}));
}

// The angle is that of the vector from one position to the next: +x is 0, +y a quarter turn, -y
// minus a quarter turn, and -x half a turn with a positive sign.
TEST(OrientAlongMotionPath, FacesTheDirectionOfTheStep) {
    struct Case {
        Float2 to;
        float angle;
    };
    for (const Case& c : {Case{{100, 0}, 0}, Case{{0, 100}, effects::SPIN_PI / 2}, Case{{-100, 0}, effects::SPIN_PI},
                          Case{{0, -100}, -effects::SPIN_PI / 2}}) {
        SCOPED_TRACE(std::to_string(c.to.x) + "," + std::to_string(c.to.y));
        ModifierClip k;
        k.attach<OrientAlongMotionPathEffect>("O");
        addKeyframe(*k.target, KC::channel("pos"), 0, KeyframeSingleValue{PathControlPoint{Float2{0, 0}}});
        addKeyframe(*k.target, KC::channel("pos"), 10, KeyframeSingleValue{PathControlPoint{c.to}});
        // Covers the first keyframe, the way between, the last keyframe at local frame 10 and the
        // time after it; the ends take the direction of the path too.
        for (int64_t frame : {1, 5, 10, 11, 30}) EXPECT_FLOAT_EQ(k.transformAt(frame).rotation, c.angle) << frame;
    }

    // Holds, the time before the first keyframe and a single keyframe give 0; after the last
    // keyframe the final direction stays.
    ModifierClip k;
    auto orient = k.attach<OrientAlongMotionPathEffect>("O");
    const auto angleAt = [&](int64_t frame) {
        auto set = k.update(frame);
        return k.record(*set, *orient).rotationOffset;
    };
    EXPECT_EQ(angleAt(3), 0) << "no keyframes";
    // The keyframes go on the target, whose motion the effect follows. They are added step by
    // step, so the checks between them see no keyframes, then one, then a path.
    addKeyframe(*k.target, KC::channel("pos"), 5, KeyframeSingleValue{PathControlPoint{Float2{0, 0}}}, EasingCurve::hold());
    EXPECT_EQ(angleAt(3), 0) << "one keyframe";
    addKeyframe(*k.target, KC::channel("pos"), 10, KeyframeSingleValue{PathControlPoint{Float2{0, 0}}});
    addKeyframe(*k.target, KC::channel("pos"), 20, KeyframeSingleValue{PathControlPoint{Float2{0, 50}}});
    EXPECT_EQ(angleAt(1), 0) << "before the first keyframe";
    EXPECT_EQ(angleAt(8), 0) << "a hold";
    // Local frame 14 lies between the keyframes at 10 and 20, where the target moves along +y.
    EXPECT_FLOAT_EQ(angleAt(15), effects::SPIN_PI / 2);
    EXPECT_FLOAT_EQ(angleAt(100), effects::SPIN_PI / 2) << "after the last keyframe";

    // Split position: "x" ends at 20, "y" at 30, so the motion runs until 30.
    ModifierClip split;
    auto o = split.attach<OrientAlongMotionPathEffect>("O");
    addKeyframe(*split.target, KC::channel("x"), 0, KeyframeSingleValue{0.0f});
    addKeyframe(*split.target, KC::channel("x"), 20, KeyframeSingleValue{100.0f});
    addKeyframe(*split.target, KC::channel("y"), 0, KeyframeSingleValue{0.0f});
    addKeyframe(*split.target, KC::channel("y"), 30, KeyframeSingleValue{-100.0f});
    const auto splitAngle = [&](int64_t frame) {
        auto set = split.update(frame);
        return split.record(*set, *o).rotationOffset;
    };
    // Frame 26 is local frame 25, after x has stopped. The motion is over only when the slower
    // channel ends, so the direction is straight along -y.
    EXPECT_FLOAT_EQ(splitAngle(26), -effects::SPIN_PI / 2) << "only y moves between 20 and 30";
    EXPECT_FLOAT_EQ(splitAngle(200), -effects::SPIN_PI / 2);
    // At local frame 4 both channels move, x by 5 a frame and y by about -3.3, so the angle falls
    // between 0 and minus a quarter turn.
    EXPECT_LT(splitAngle(5), 0);
    EXPECT_GT(splitAngle(5), -effects::SPIN_PI / 2);
}

}  // namespace
}  // namespace pemlark::modifier_effects_test
