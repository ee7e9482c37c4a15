// The property modifiers' inspector groups on a real project's Editor: the noise, spin and
// parallax controls in order with their ranges and formats; the seed rounded and held to
// 0 … 2^32; the spin speed never below 0; one drag one undo step, another field another step;
// the target-channel list of a transform layer with its scale group opening a sub-list; fallback
// values and dropped changes once the effect is gone; the three groups drawn in both themes.
#include "EffectControlsTestSupport.hpp"
#include "InspectorGroupsTestSupport.hpp"
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/EffectInspectorControls.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using KC = KeyframeChannel;

// Controls are fetched by their position in a group, so the numbers passed to control<C>() in the
// tests below depend on the order checked in EachModifierShowsItsControlsInOrder. For noise that
// is 0 channel, 1 operation, 2 min, 3 max, 4 seed. Inserting a control shifts the later positions
// in each test that uses them.
class ModifierInspectorControls : public inspectortest::EffectControlsFixture {
protected:
    void SetUp() override {
        EffectControlsFixture::SetUp();
        // The transform layer is what the channel list test expects the effects to drive:
        // position, rotation and scale come from this layer type.
        target = addLayer<TransformLayer>("target");
        effectTarget = target;
    }
    template <class C>
    static const C& control(const InspectorControlGroup& g, size_t i) {
        return inspectortest::controlAt<C>(g, i);
    }
    // The operation dropdown's item carrying op.
    static DropdownControl::Item modificationItem(const InspectorControlGroup& g, PropertyModificationOperation op) {
        // Dereferences options and takes the first group unchecked, so it suits only a dropdown
        // with a fixed, non-empty list. The any_cast by value throws if an item carries another
        // type.
        for (const DropdownControl::Item& item : control<DropdownControl>(g, 1).options->front().items)
            if (std::any_cast<PropertyModificationOperation>(item.data) == op) return item;
        // Without a match the caller gets a default item whose data is empty, not a failure at
        // this point.
        return {};
    }
    // Flattens the groups in order and drops their own titles and boundaries, so a test that cares
    // about grouping has to check the number of groups itself.
    static std::vector<std::string> titles(const std::vector<DropdownControl::Group>& groups) {
        std::vector<std::string> out;
        for (const auto& g : groups)
            for (const auto& item : g.items) out.push_back(item.title);
        return out;
    }

    std::shared_ptr<TransformLayer> target;
};

TEST_F(ModifierInspectorControls, EachModifierShowsItsControlsInOrder) {
    struct Case {
        std::shared_ptr<BaseLayer> layer;
        const char* title;
        std::vector<std::string> prefixes;
    };
    // Each expected id is a prefix followed by the layer's id. The parallax depth id begins with
    // "spin." as the spin ids do, and the drawing test at the end looks it up under that same
    // name.
    const Case cases[] = {
        {effect<PropertyNoiseEffect>("noise"), "layer.noise",
         {"property_noise.target_channel_", "property_noise.op_", "property_noise.min_", "property_noise.max_",
          "property_noise.seed_"}},
        {effect<SpinEffect>("spin"), "layer.spin", {"spin.speed_", "spin.clockwise_"}},
        {effect<ParallaxEffect>("parallax"), "layer.parallax", {"spin.depth_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const InspectorControlGroup g = groupOf(*c.layer);
        EXPECT_EQ(g.title, localized(c.title));
        EXPECT_TRUE(g.visibleBackground);
        // Comparing whole vectors catches a missing, extra or reordered control in one check.
        std::vector<std::string> ids;
        for (const AnyInspectorControl& control : g.controls) ids.push_back(control.id().text());
        std::vector<std::string> expected;
        for (const std::string& p : c.prefixes) expected.push_back(p + c.layer->id().text());
        EXPECT_EQ(ids, expected);
    }
    std::vector<InspectorControlGroup> none;
    // For a type without settings the function returns false and must also leave the passed vector
    // untouched.
    EXPECT_FALSE(addEffectInspectorControls(LayerType::orientAlongMotionPathEffect, GUID("x"), editor().editor(), none));
    EXPECT_TRUE(none.empty()) << "orientation along the path has no settings";
}

TEST_F(ModifierInspectorControls, RangesFormatsAndLimits) {
    const auto noise = effect<PropertyNoiseEffect>("noise");
    const auto spin = effect<SpinEffect>("spin");
    const auto parallax = effect<ParallaxEffect>("parallax");
    // The groups are kept in named locals because the sliders below are references into them; a
    // temporary group would leave those references dangling.
    const InspectorControlGroup n = groupOf(*noise);
    const InspectorControlGroup s = groupOf(*spin);
    const InspectorControlGroup p = groupOf(*parallax);
    const SliderControl& seed = control<SliderControl>(n, 4);
    const SliderControl& speed = control<SliderControl>(s, 0);
    const SliderControl& depth = control<SliderControl>(p, 0);
    struct Range {
        const SliderControl* slider;
        float min, max;
        float shown;
        std::string text;
    };
    // 2^32 is exactly representable as a float, so the seed's upper end can be compared with
    // EXPECT_EQ. The formats differ in scaling and rounding: 1.26 is shown with one decimal as 1.3
    // plus the unit, while 0.255 is multiplied by 100 and shown as 25.5%.
    for (const Range& r : {Range{&seed, 0, 4294967296.0f, 1234, "1234"},
                           Range{&speed, 0, 5, 1.26f, "1.3 " + localized("property.spin.spins_per_second")},
                           Range{&depth, 0, 1, 0.255f, "25.5%"}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.slider->min, r.min);
        EXPECT_EQ(r.slider->max, r.max);
        // An ASSERT, since the next line dereferences the format.
        ASSERT_TRUE(r.slider->format);
        EXPECT_EQ(r.slider->format->format(r.shown), r.text);
    }
    const InputControl<float>& min = control<InputControl<float>>(n, 2);
    ASSERT_TRUE(min.valueFormat);
    // The two samples pin down at most two decimals without padding: -2.5 stays "-2.5" and a third
    // becomes "0.33".
    EXPECT_EQ(min.valueFormat->format(-2.5f), "-2.5");
    EXPECT_EQ(min.valueFormat->format(1.0f / 3), "0.33");
    EXPECT_EQ(min.style.type, LabelledInputStyle::Id::singleLinePlain);

    struct Seed {
        float dragged;
        uint64_t stored;
    };
    // The four cases cover rounding up, rounding down and both clamps. Clamping has to come before
    // the conversion to an unsigned integer, because converting -8 directly is undefined. The
    // upper limit 4294967296 no longer fits in 32 bits, hence the 64-bit field.
    for (const Seed c : {Seed{1234.6f, 1235}, Seed{1234.4f, 1234}, Seed{-8, 0}, Seed{5e9f, 4294967296ull}}) {
        SCOPED_TRACE(c.dragged);
        seed.onChange({c.dragged, ContinuousInputState::ended});
        EXPECT_EQ(noise->seed, c.stored);
    }
    speed.onChange({-2, ContinuousInputState::ended});
    EXPECT_EQ(spin->speed, 0) << "never below 0";
    // The slider's maximum of 5 limits only the handle; the stored speed has a lower bound but
    // takes 7 unchanged.
    speed.onChange({7, ContinuousInputState::ended});
    EXPECT_EQ(spin->speed, 7) << "typed beyond the slider's end";
}

TEST_F(ModifierInspectorControls, ADragIsOneStepAndAnotherFieldAnother) {
    const auto noise = effect<PropertyNoiseEffect>("noise");
    const auto parallax = effect<ParallaxEffect>("parallax");
    const InspectorControlGroup n = groupOf(*noise);
    const SliderControl& seed = control<SliderControl>(n, 4);
    const size_t before = steps();
    drag(seed, {10, 20, 30});
    EXPECT_EQ(noise->seed, 30u);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey.value_or(""), "action.layer_property");
    // Within one open group a change of another field is a separate action.
    begin();
    // The seed changes on both sides of the operation change. The group still counts as one step,
    // and undoing it has to return the seed to 30, the value before the group, not to the
    // intermediate 40.
    seed.onChange({40, ContinuousInputState::changed});
    control<DropdownControl>(n, 1).onChange(modificationItem(n, PropertyModificationOperation::multiply), {});
    seed.onChange({50, ContinuousInputState::changed});
    end();
    EXPECT_EQ(steps(), before + 2);
    EXPECT_EQ(noise->operation, PropertyModificationOperation::multiply);
    undo();
    EXPECT_EQ(noise->seed, 30u);
    EXPECT_EQ(noise->operation, PropertyModificationOperation::add);
    // The second undo takes back the whole earlier drag, past 20 and 10, to the initial seed 0.
    undo();
    EXPECT_EQ(noise->seed, 0u);

    // The bounds are keyframe-aware: with keyframes the edit lands on the current frame's key.
    const InputControl<float>& max = control<InputControl<float>>(n, 3);
    EXPECT_EQ(max.value(), 10);
    max.onValueChange(25);
    EXPECT_EQ(noise->maxValue, 25);
    noise->keyframes = KeyframeData{};
    // Two linear keys, 0 at frame 0 and 100 at frame 10, so local frame 5 reads 100 * 5 / 10 = 50.
    noise->keyframes->set(KC::channel("max"), KeyframeChannelData{{0, 10},
                                                                  {EasingCurve::linear(), EasingCurve::linear()},
                                                                  KeyframeValues{std::vector<float>{0, 100}}});
    editor().setCurrentFrame(6);  // local frame 5
    EXPECT_FLOAT_EQ(max.value(), 50);
    // Editor frame 11 is local frame 10, exactly on the second key, so the edit replaces the value
    // at index 1. The plain maxValue keeps the 25 set before the keyframes existed.
    editor().setCurrentFrame(11);
    max.onValueChange(80);
    EXPECT_EQ(noise->keyframes->get(KC::channel("max"))->floatValues()->at(1), 80);
    EXPECT_EQ(noise->maxValue, 25);

    const InspectorControlGroup p = groupOf(*parallax);
    const SliderControl& depth = control<SliderControl>(p, 0);
    drag(depth, {0.2f, 0.4f});
    EXPECT_FLOAT_EQ(parallax->depth, 0.4f);
    undo();
    EXPECT_EQ(parallax->depth, 0);
}

TEST_F(ModifierInspectorControls, TheTargetChannelListOffersTheTargetsNumbers) {
    const auto noise = effect<PropertyNoiseEffect>("noise");
    const InspectorControlGroup n = groupOf(*noise);
    const DropdownControl& channel = control<DropdownControl>(n, 0);
    EXPECT_EQ(channel.current(), localized("property.position_y"));
    ASSERT_TRUE(channel.dynamicOptions);
    const std::vector<DropdownControl::Group> options = channel.dynamicOptions();
    ASSERT_EQ(options.size(), 1u);
    EXPECT_FALSE(options.front().title);
    // The trailing ellipsis marks the entry that opens a sub-list instead of selecting a channel.
    EXPECT_EQ(titles(options), (std::vector<std::string>{localized("property.position_x"), localized("property.position_y"),
                                                         localized("property.rotation"),
                                                         localized("property.scale") + " \u2026"}));
    // A leaf is chosen at once; the scale group opens its leaves.
    channel.onChange(options.front().items[2], {});
    EXPECT_EQ(noise->targetChannel, KC::channel("rot"));
    EXPECT_EQ(channel.current(), localized("property.rotation"));
    std::vector<DropdownControl::Group> pushed;
    // The first callback receives the sub-list and stores it for the checks below; the second does
    // nothing here.
    DropdownControl::DropdownContext context{[&](std::vector<DropdownControl::Group> g) { pushed = std::move(g); }, [] {}};
    const size_t before = steps();
    channel.onChange(options.front().items[3], context);
    EXPECT_EQ(noise->targetChannel, KC::channel("rot")) << "a group is not a channel to drive";
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(titles(pushed), (std::vector<std::string>{localized("property.scale_x"), localized("property.scale_y")}));
    // An item from the sub-list goes through the same onChange as a top-level one; index 1 is the
    // vertical scale.
    channel.onChange(pushed.front().items[1], {});
    EXPECT_EQ(noise->targetChannel, KC::channel("sY"));
    // A channel without a name of its own shows its stored form as a key.
    noise->targetChannel = KC::indexChannel("brot", 2);
    EXPECT_EQ(channel.current(), localized("brot,2"));

    // Without a target the list is empty.
    noise->effectTargetId.reset();
    // Going through titles() accepts both no groups at all and a group without items.
    EXPECT_TRUE(titles(channel.dynamicOptions()).empty());
}

TEST_F(ModifierInspectorControls, AGoneEffectShowsNeutralValuesAndIgnoresChanges) {
    const auto noise = effect<PropertyNoiseEffect>("noise");
    const auto spin = effect<SpinEffect>("spin");
    const InspectorControlGroup n = groupOf(*noise);
    const InspectorControlGroup s = groupOf(*spin);
    // The controls outlive the layers in the clip, while the local shared pointers keep the effect
    // objects alive, so the checks at the end can prove that no dropped change reached them.
    clip().layers.remove(noise->id());
    clip().layers.remove(spin->id());
    const size_t before = steps();
    EXPECT_EQ(control<DropdownControl>(n, 0).current(), "");
    EXPECT_EQ(control<DropdownControl>(n, 1).current(), "");
    EXPECT_EQ(control<InputControl<float>>(n, 2).value(), 0);
    EXPECT_EQ(control<SliderControl>(n, 4).current(), 0);
    EXPECT_EQ(control<SliderControl>(s, 0).current(), 0);
    // The effect object still has clockwise set to true, so false here shows a fallback and not a
    // value read from the removed layer.
    EXPECT_FALSE(control<ToggleControl>(s, 1).current());
    control<SliderControl>(n, 4).onChange({5, ContinuousInputState::ended});
    control<InputControl<float>>(n, 2).onValueChange(3);
    // False differs from the stored true, so a change that got through would be visible below.
    control<ToggleControl>(s, 1).onChange(false);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(noise->seed, 0u);
    EXPECT_EQ(noise->minValue, -10);
    EXPECT_TRUE(spin->clockwise);
}

TEST_F(ModifierInspectorControls, TheThreeGroupsAreDrawnInBothThemes) {
    const std::shared_ptr<BaseLayer> layers[] = {effect<PropertyNoiseEffect>("noise"), effect<SpinEffect>("spin"),
                                                 effect<ParallaxEffect>("parallax")};
    // The cast is valid because index 2 holds the parallax effect; reordering the array breaks it.
    // A depth of 0.35 moves the slider off its zero end for the drawing.
    static_cast<ParallaxEffect&>(*layers[2]).depth = 0.35f;
    inspectortest::expectGroupsDrawnInBothThemes(
        {380, 720}, clock, editor().editor(), "modifier-inspector",
        [&] { return groupsOf(layers); },
        {"property_noise.target_channel_noise", "property_noise.max_noise", "property_noise.seed_noise", "spin.speed_spin",
         "spin.clockwise_spin", "spin.depth_parallax"});
}

}  // namespace
}  // namespace pemlark
