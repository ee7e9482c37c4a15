// The blending and transform controls of each layer kind on a real project: the opacity slider
// (keyframed or stored, clamped, one step per drag), the blend-mode dropdown (pass-through first
// for the kinds that offer it, a repeated mode still a step), and the transform control's fields
// as animated at the frame (split position, straight and eased segments, loops) with an edit as
// one transform step; an exact kind for every callback and fallbacks once the layer is gone.
#include "LayerPanelTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/commands/TimelineState.hpp"
#include "engine/editor/toolhost/TransformEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/root/Engine.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/properties/BlendingControls.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "engine/ui/properties/TransformControls.hpp"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Builds the slider, dropdown and transform controls over layers of a real clip, calls their
// callbacks directly and checks the layer, the keyframes and the undo history. The controls hold a
// layer id and a weak host and look the layer up when called, so a test can change or remove a
// layer after building one. The frame comes from a provider the test supplies, so moving the
// playhead is not needed. Set-up turns automatic keyframes off, which means an edit writes the
// stored value unless the channel already has keys or a test switches them on.
class LayerBlendingTransform : public test::LayerPanelFixture {
protected:
    void SetUp() override {
        LayerPanelFixture::SetUp();
        engine->preferences()->setAddKeyframeOnFirstFrame(false);
        autoKeyframes(false);
    }
    // Switches the preference and also puts the timeline into keyframe mode, whichever value is
    // passed. Tests that pass true after SetUp therefore change only the preference, and the mode
    // stays the same.
    void autoKeyframes(bool on) {
        engine->preferences()->setAutoAddKeyframes(on);
        setTimelineMode(editor(), TimelineMode::keyframes);
    }
    // Replaces the whole entry of one channel, creating the layer's keyframe data on first use.
    // Frames, easings and values are parallel lists, so explicit easings must have one curve per
    // frame; this is not checked here.
    static void key(BaseLayer& layer, const char* channel, std::vector<int64_t> frames, KeyframeValues values,
                    std::vector<EasingCurve> easings = {}) {
        // With no easings given, one linear curve per frame is filled in, so values between two
        // keys can be worked out by proportion.
        if (easings.empty()) easings.assign(frames.size(), EasingCurve::linear());
        if (!layer.keyframes) layer.keyframes.emplace();
        layer.keyframes->set(KeyframeChannel::channel(channel),
                             KeyframeChannelData{std::move(frames), std::move(easings), std::move(values)});
    }
    // Captures the number by value, so a control built with it keeps answering the same local
    // frame for its whole life.
    static LocalFrameProvider at(int64_t frame) {
        return [frame] { return frame; };
    }
    static KeyframePropertyRefPtr opacityRef(const BaseLayer& layer) {
        return layer.getKeyframePropertyRef(KeyframeChannel::channel("op"));
    }
    // Looks at the first group only and needs at least one group, since front() of an empty vector
    // is undefined.
    static std::vector<std::string> firstTitles(const std::vector<DropdownControl::Group>& groups) {
        std::vector<std::string> out;
        for (const auto& item : groups.front().items) out.push_back(item.title);
        return out;
    }
    // The kind L is chosen by the caller and not taken from the layer, and only the id is handed
    // on. That lets a test pair a control of one kind with a layer of another.
    template <class L>
    TransformControl transformOf(const BaseLayer& layer, int64_t frame) {
        return makeTransformControl<L>(weakHost(), layer.id(), at(frame));
    }
    // The order is x, y, rotation, scale x, scale y, and the expected vectors in the tests rely on
    // it. The getters run at the call, so the result shows the layer as it is now and not as it
    // was when the control was built.
    static std::vector<float> fields(const TransformControl& c) {
        return {c.currentX(), c.currentY(), c.currentRotation(), c.currentScaleX(), c.currentScaleY()};
    }
};

TEST_F(LayerBlendingTransform, TheOpacitySliderIsAWholePercentageOfTheLayer) {
    const SliderControl s = makeOpacityControl<PathLayer>(weakHost(), path->id(), opacityRef(*path), at(0));
    EXPECT_EQ(s.id.text(), "opacity_" + path->id().text());
    EXPECT_EQ(s.label, localized("property.opacity"));
    EXPECT_EQ(s.min, 0);
    EXPECT_EQ(s.max, 1);
    ASSERT_TRUE(s.format);
    EXPECT_EQ(s.format->format(0.5f), "50%");
    // 33.3 percent is shown without its fraction.
    EXPECT_EQ(s.format->format(0.333f), "33%");
    EXPECT_FALSE(s.disabledIf());
    // Written after the control was built: the slider has to read the layer on demand and not keep
    // the value it started with.
    path->opacity = 0.25f;
    EXPECT_EQ(s.current(), 0.25f);
}

// The drag is bracketed by begin and end, and the three values inside it must merge. What counts
// afterwards is the last value, clamped to the range 0 to 1, and a single undo has to return to
// 0.8 and not to one of the values in between.
TEST_F(LayerBlendingTransform, AnOpacityDragIsOneStepOfClampedValues) {
    const auto pixel = addLayer<PixelLayer>("pixel");
    pixel->opacity = 0.8f;
    const SliderControl s = makeOpacityControl<PixelLayer>(weakHost(), pixel->id(), opacityRef(*pixel), at(0));
    const size_t before = steps();
    begin();
    // 0.6 is in range, 1.4 lies above it and -0.3 below, so one drag crosses both limits and
    // finishes on the lower one.
    for (const float v : {0.6f, 1.4f, -0.3f}) s.onChange({v, ContinuousInputState::changed});
    end();
    EXPECT_EQ(pixel->opacity, 0) << "-0.3 writes 0";
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), OPACITY_EDIT_NAME);
    // Automatic keyframes are off and the channel had no keys, so the drag must leave none behind.
    EXPECT_FALSE(pixel->keyframes && pixel->keyframes->hasNonEmptyKeyframes());
    undo();
    EXPECT_EQ(pixel->opacity, 0.8f);
    // A closing change that arrives on its own, without the bracket, still writes its value: 1.4
    // becomes 1.
    s.onChange({1.4f, ContinuousInputState::ended});
    EXPECT_EQ(pixel->opacity, 1);
}

TEST_F(LayerBlendingTransform, KeyframedOpacityIsReadAndKeyedAtTheFrame) {
    // Linear from 0 at frame 0 to 1 at frame 10, so frame 5 reads 0.5.
    key(*path, "op", {0, 10}, KeyframeValues{std::vector<float>{0, 1}});
    const SliderControl s = makeOpacityControl<PathLayer>(weakHost(), path->id(), opacityRef(*path), at(5));
    EXPECT_FLOAT_EQ(s.current(), 0.5f);
    // Automatic keyframes are off, yet the edit adds a key, because the channel already has some.
    // The new key goes between the two old ones, which puts its value at index 1.
    s.onChange({0.9f, ContinuousInputState::changed});
    const KeyframeChannelData* op = path->keyframes->get(KeyframeChannel::channel("op"));
    EXPECT_EQ(op->localFrames, (std::vector<int64_t>{0, 5, 10}));
    EXPECT_FLOAT_EQ((*op->floatValues())[1], 0.9f);
}

TEST_F(LayerBlendingTransform, TheFrameByFrameLayersOpacityIsNeverKeyed) {
    const auto animation = addLayer<StandardAnimationLayer>("animation");
    // Turned on so that the missing keyframes below come from the layer's kind and not from the
    // preference.
    autoKeyframes(true);
    setStandardLayerOpacity(weakHost(), {0.4f, ContinuousInputState::changed}, animation->id());
    // 7 is clamped to 1, the same limit the slider has, although this function is called without
    // the slider.
    setStandardLayerOpacity(weakHost(), {7, ContinuousInputState::changed}, animation->id());
    EXPECT_EQ(animation->opacity, 1);
    EXPECT_EQ(currentStandardLayerOpacity(weakHost(), animation->id()), 1);
    EXPECT_FALSE(animation->keyframes && animation->keyframes->hasNonEmptyKeyframes());
    EXPECT_EQ(lastStepName(), OPACITY_EDIT_NAME);
    // The path layer has a nonzero opacity of its own, so the 0 is the fallback for a layer of the
    // wrong kind and not a value that was read.
    EXPECT_EQ(currentStandardLayerOpacity(weakHost(), path->id()), 0) << "another kind";
}

TEST_F(LayerBlendingTransform, PassThroughComesFirstOnlyForTheKindsThatOfferIt) {
    const std::vector<std::string> shared = firstTitles(layerBlendModeOptions());
    const std::vector<std::string> with = firstTitles(layerBlendModeOptionsWithPassthrough());
    ASSERT_EQ(with.size(), shared.size() + 1);
    EXPECT_EQ(with[0], localized("blend_mode.passthrough"));
    EXPECT_EQ(with[1], localized("blend_mode.normal"));
    // Asked for again after the longer list was made: adding pass-through must work on a copy, or
    // the entry would turn up for the kinds that do not offer it.
    EXPECT_EQ(firstTitles(layerBlendModeOptions()), shared) << "the shared list is left as it was";
    // The item must carry the enum itself. any_cast throws on a payload of another type, which
    // fails the test as well.
    EXPECT_EQ(std::any_cast<BlendMode>(layerBlendModeOptionsWithPassthrough().front().items.front().data),
              BlendMode::passthrough);

    // The second argument alone decides between the two lists. The callbacks stay empty because
    // only the id, label and options are looked at.
    const DropdownControl plain = makeBlendModeControl(path->id(), false, {}, {});
    const DropdownControl passing = makeBlendModeControl(path->id(), true, {}, {});
    EXPECT_EQ(plain.id.text(), "blend_mode_" + path->id().text());
    EXPECT_EQ(plain.label, localized("blend_mode"));
    EXPECT_EQ(firstTitles(*plain.options), shared);
    EXPECT_EQ(firstTitles(*passing.options), with);
    EXPECT_FALSE(plain.disabledIf());
}

// Choosing the mode that is already set still records a step, unlike an edit that is dropped for
// changing nothing. The history therefore grows by two for two equal choices.
TEST_F(LayerBlendingTransform, ABlendModeChoiceIsAStepEvenWhenUnchanged) {
    const auto group = addLayer<GroupLayer>("group");
    const auto choose = [&](BlendMode m) {
        DropdownControl::Item i;
        i.data = m;
        setBlendMode<GroupLayer>(weakHost(), i, {}, group->id());
    };
    // A new group starts with pass-through, which is also the mode the two undos have to bring
    // back.
    EXPECT_EQ(currentBlendModeTitle<GroupLayer>(weakHost(), group->id()), localized("blend_mode.passthrough"));
    const size_t before = steps();
    choose(BlendMode::multiply);
    choose(BlendMode::multiply);
    EXPECT_EQ(group->blendMode, BlendMode::multiply);
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(lastStepName(), BLEND_MODE_EDIT_NAME);
    EXPECT_EQ(currentBlendModeTitle<GroupLayer>(weakHost(), group->id()), localized("blend_mode.multiply"));
    // The first undo takes back the repeated choice and leaves multiply in place; only the second
    // one reaches pass-through.
    undo();
    undo();
    EXPECT_EQ(group->blendMode, BlendMode::passthrough);
    // The callback of one kind leaves a layer of another kind alone.
    EXPECT_EQ(currentBlendModeTitle<GroupLayer>(weakHost(), path->id()), "");
    DropdownControl::Item i;
    i.data = BlendMode::screen;
    setBlendMode<GroupLayer>(weakHost(), i, {}, path->id());
    EXPECT_NE(path->blendMode, BlendMode::screen);
}

TEST_F(LayerBlendingTransform, AfterTheLayerIsDeletedTheControlsShowNothingAndChangeNothing) {
    // Both controls are made while the layer is still in the clip, so what is tested is their
    // lookup at call time and not how they are built.
    const SliderControl s = makeOpacityControl<PathLayer>(weakHost(), path->id(), opacityRef(*path), at(0));
    const TransformControl t = transformOf<PathLayer>(*path, 0);
    // A position other than zero, set without a step: the zeros read later can then only be the
    // fallback, and the last check can tell that nothing was written.
    path->transform.position = {4, 5};
    // Removes the layer from the clip only. The fixture's pointer keeps the object alive, so its
    // values can still be compared afterwards.
    clip().layers.remove(path->id());
    const size_t before = steps();
    EXPECT_EQ(s.current(), 0);
    EXPECT_EQ(currentBlendModeTitle<PathLayer>(weakHost(), path->id()), "");
    EXPECT_EQ(fields(t), (std::vector<float>{0, 0, 0, 0, 0}));
    s.onChange({0.5f, ContinuousInputState::changed});
    t.onChange(TransformChange{.newPosition = Float2{9, 9}});
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(path->opacity, 1);
    EXPECT_EQ(path->transform.position, (Float2{4, 5}));
}

TEST_F(LayerBlendingTransform, TheTransformFieldsShowTheStaticTransformOfEveryKind) {
    // Five different values except for the two threes, so that a getter wired to a neighbouring
    // field shows up as a mismatch.
    Transform t;
    t.position = {3, 4};
    t.rotation = 0.5f;
    t.scale = {2, 3};
    const auto pixel = addLayer<PixelLayer>("pixel");
    const auto vector = addLayer<VectorLayer>("vector");
    const auto group = addLayer<GroupLayer>("group");
    const auto camera = addLayer<CameraLayer>("camera");
    const auto transformLayer = addLayer<TransformLayer>("transform");
    // This kind is built by hand because its constructor also needs the handle of the clip it
    // shows.
    const auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{GUID("inner")}, GUID("symbol"));
    clip().layers.add(symbol);
    pixel->transform = vector->transform = text->transform = path->transform = t;
    symbol->transform = group->transform = camera->transform = transformLayer->transform = t;
    const std::vector<float> expected{3, 4, 0.5f, 2, 3};
    EXPECT_EQ(fields(transformOf<PixelLayer>(*pixel, 0)), expected);
    EXPECT_EQ(fields(transformOf<VectorLayer>(*vector, 0)), expected);
    EXPECT_EQ(fields(transformOf<TextLayer>(*text, 0)), expected);
    EXPECT_EQ(fields(transformOf<PathLayer>(*path, 0)), expected);
    EXPECT_EQ(fields(transformOf<SymbolLayer>(*symbol, 0)), expected);
    EXPECT_EQ(fields(transformOf<GroupLayer>(*group, 0)), expected);
    EXPECT_EQ(fields(transformOf<CameraLayer>(*camera, 0)), expected);
    EXPECT_EQ(fields(transformOf<TransformLayer>(*transformLayer, 0)), expected);
    EXPECT_EQ(transformOf<CameraLayer>(*camera, 0).id.text(), "transform_" + camera->id().text());
    // A control made for one kind reads nothing of another.
    EXPECT_EQ(fields(transformOf<PathLayer>(*text, 0)), (std::vector<float>{0, 0, 0, 0, 0}));
}

// Goes through the sources of the position in turn: the joint "pos" channel, the separate "x"
// channel, an empty "x" entry and keyframe data with no entries. The static position (7, 8)
// differs from the animated values used, so each result shows which source was read.
TEST_F(LayerBlendingTransform, ThePositionFollowsPosUnlessXOrYHasAnEntry) {
    path->transform.position = {7, 8};
    // Eased: the first keyframe's curve gives e at t = 0.5.
    const EasingCurve eased = EasingCurve::withMode(EasingCurve::Kind::quadratic, EasingMode::easeIn);
    const float e = eased.ease(0.5f);
    key(*path, "pos", {0, 10},
        KeyframeValues{std::vector<PathControlPoint>{{{0, 0}, {}, {}}, {{100, 50}, {}, {}}}},
        {eased, EasingCurve::linear()});
    struct Case {
        int64_t frame;
        float x;
        float y;
    };
    // Between the keys both axes use the same eased fraction, giving 100e and 50e at frame 5.
    // Before the first key (-4) and after the last (40) the nearest key's value is held.
    for (const Case& c : {Case{5, 100 * e, 50 * e}, Case{0, 0, 0}, Case{-4, 0, 0}, Case{10, 100, 50}, Case{40, 100, 50}}) {
        const TransformControl t = transformOf<PathLayer>(*path, c.frame);
        EXPECT_FLOAT_EQ(t.currentX(), c.x) << c.frame;
        EXPECT_FLOAT_EQ(t.currentY(), c.y) << c.frame;
    }
    // An "x" entry splits the position: Y is then the static value, "pos" is not shown.
    key(*path, "x", {0, 10}, KeyframeValues{std::vector<float>{-10, 10}});
    const TransformControl split = transformOf<PathLayer>(*path, 5);
    // Frame 5 is halfway from -10 to 10, hence 0. Y reads 8 and not the 50e that "pos" would give.
    EXPECT_FLOAT_EQ(split.currentX(), 0);
    EXPECT_FLOAT_EQ(split.currentY(), 8);
    // An empty entry counts as split as well, and reads the static value.
    path->keyframes->set(KeyframeChannel::channel("x"), KeyframeChannelData{});
    EXPECT_FLOAT_EQ(transformOf<PathLayer>(*path, 5).currentX(), 7);
    // Keyframe data without entries: the static position through "pos".
    path->keyframes = KeyframeData{};
    EXPECT_FLOAT_EQ(transformOf<PathLayer>(*path, 5).currentX(), 7);
}

// The span takes in both of its keys, so one round lasts 11 frames and not 10. Frame 11 starts
// again at 0, frame 15 is 4 frames into the round, frame 21 is its last frame with 10, and frame
// 22 starts the next one.
TEST_F(LayerBlendingTransform, LoopedRotationRepeatsTheSpanBeforeTheLoopingKeyframe) {
    key(*path, "rot", {0, 10}, KeyframeValues{std::vector<float>{0, 10}}, {EasingCurve::linear(), EasingCurve::loop(1)});
    struct Case {
        int64_t frame;
        float shown;
    };
    for (const Case& c : {Case{11, 0}, Case{15, 4}, Case{21, 10}, Case{22, 0}, Case{5, 5}})
        EXPECT_FLOAT_EQ(transformOf<PathLayer>(*path, c.frame).currentRotation(), c.shown) << c.frame;
    key(*path, "rot", {0, 10}, KeyframeValues{std::vector<float>{0, 10}}, {EasingCurve::linear(), EasingCurve::loop(0)});
    // A loop over 0 spans repeats nothing, so the last value is held as it would be without a
    // loop.
    EXPECT_FLOAT_EQ(transformOf<PathLayer>(*path, 15).currentRotation(), 10);
    // A loop on the first keyframe holds it up to the next.
    key(*path, "rot", {0, 10}, KeyframeValues{std::vector<float>{2, 10}}, {EasingCurve::loop(1), EasingCurve::linear()});
    // A linear curve would give 2 + 8 * 0.6 = 6.8 here; the loop has no earlier span to repeat and
    // stays at 2.
    EXPECT_FLOAT_EQ(transformOf<PathLayer>(*path, 6).currentRotation(), 2);
    // Integers on a float channel: the static value.
    path->transform.rotation = 0.75f;
    key(*path, "rot", {0, 10}, KeyframeValues{std::vector<int64_t>{1, 2}});
    // Reading 0.75 shows that the integers are ignored and not converted, which would have given a
    // value between 1 and 2.
    EXPECT_FLOAT_EQ(transformOf<PathLayer>(*path, 5).currentRotation(), 0.75f);
}

TEST_F(LayerBlendingTransform, AFieldsEditIsOneTransformStepKeyedAsTheChannelsSay) {
    const TransformControl t = transformOf<PathLayer>(*path, 6);
    // A copy of the whole transform, so that the check after the undo also covers the fields the
    // edit left unset.
    const Transform before = path->transform;
    t.onChange(TransformChange{.newRotation = std::numbers::pi_v<float> / 2});
    EXPECT_FLOAT_EQ(path->transform.rotation, std::numbers::pi_v<float> / 2) << "static without keys";
    EXPECT_EQ(lastStepName(), LAYER_TRANSFORM_EDIT_NAME);
    undo();
    EXPECT_EQ(path->transform, before);

    autoKeyframes(true);
    // The channel has no keys yet, so the automatic setting is what makes the first one. It lands
    // on frame 6, the frame the control was built with.
    t.onChange(TransformChange{.newPosition = Float2{12, 13}});
    const KeyframeChannelData* pos = path->keyframes->get(KeyframeChannel::channel("pos"));
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->localFrames, (std::vector<int64_t>{6}));
    // The control built before the edit reads the new key at once, and keyed and static edits
    // share the same step name.
    EXPECT_FLOAT_EQ(t.currentX(), 12);
    EXPECT_FLOAT_EQ(t.currentY(), 13);
    EXPECT_EQ(lastStepName(), LAYER_TRANSFORM_EDIT_NAME);
}

}  // namespace
}  // namespace pemlark
