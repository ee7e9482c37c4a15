// The image effects' inspector groups on a real project's Editor: each kind's controls in order
// with their ids, labels and ranges; values written through the limits of each control, each drag
// or choice one undo step named "action.layer_property"; the shadow's colour and opacity in one
// step; gradients ignored; without the editor or with another kind behind the id, fallback
// values and dropped changes; and the eight groups drawn in the inspector in light and dark.
#include "EffectControlsTestSupport.hpp"
#include "InspectorGroupsTestSupport.hpp"
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/controls/Slider.hpp"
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

using inspectortest::controlIds;

// Puts image effects on one shared path layer, fetches each effect's inspector group and works its
// controls directly through their callbacks. A change made through a control is checked in three
// places: the layer's field, the control's current() and the undo history. The target must be set
// before the first effect is created, since creating one appends its id to the target's effect
// list. Controls are addressed by their position in the group, so the order fixed by the first
// test is what the indexes in the later tests rely on.
class EffectInspectorControls : public inspectortest::EffectControlsFixture {
protected:
    // The base fixture has to be set up first, because the path used as the target comes from it.
    void SetUp() override {
        EffectControlsFixture::SetUp();
        effectTarget = path;
    }
    // Returns a reference, not a copy, so the tests keep the group in a named variable for as long
    // as they use the control.
    template <class C>
    static const C& control(const InspectorControlGroup& g, size_t i) {
        return inspectortest::controlAt<C>(g, i);
    }
    // Needs at least one step on the undo stack, since back() on an empty one is undefined. A step
    // without a localization key gives an empty string, which fails the comparison with the
    // expected name.
    [[nodiscard]] std::string lastStepName() const {
        const auto& step = history().undoStack().back();
        return step.localizationKey.value_or("");
    }
};

TEST_F(EffectInspectorControls, EachKindShowsItsControlsInOrder) {
    struct Case {
        std::shared_ptr<BaseLayer> layer;
        const char* title;
        // Control ids without their last part. The layer's id completes them, so
        // "gaussian.radius_" on the layer "blur" is expected as "gaussian.radius_blur".
        std::vector<std::string> prefixes;
    };
    const Case cases[] = {
        {effect<GaussianBlurEffect>("blur"), "layer.gaussian", {"gaussian.radius_", "gaussian.clipToBounds_"}},
        {effect<DropShadowEffect>("shadow"),
         "layer.dropshadow",
         {"dropshadow.radius_", "dropshadow.color_", "dropshadow.offset_x_", "dropshadow.offset_y_",
          "dropshadow.in_global_space_"}},
        {effect<PixelateEffect>("pixelate"), "layer.pixelate",
         {"pixelate.cell_size_", "pixelate.pivot_x_", "pixelate.pivot_y_"}},
        {effect<ChromaKeyEffect>("key"), "layer.chroma_key",
         {"chroma_key.key_color_", "chroma_key.tolerance_", "chroma_key.feathering_"}},
        {effect<AdjustmentsEffect>("adjust"), "layer.adjustments",
         {"adjustments.h_", "adjustments.sa_", "adjustments.b_", "adjustments.c_"}},
        {effect<SharpnessEffect>("sharp"), "layer.sharpness", {"sharpness.sharpness_"}},
        {effect<HalftoneEffect>("dots"), "layer.halftone", {"halftone.cell_size_", "halftone.rotation_", "halftone.bleed_"}},
        {effect<StrokeEffect>("stroke"), "layer.stroke",
         {"stroke.width_", "stroke.alignment_", "stroke.color_", "stroke.antialias_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const InspectorControlGroup g = groupOf(*c.layer);
        EXPECT_EQ(g.title, localized(c.title));
        EXPECT_FALSE(g.titleButton);
        std::vector<std::string> expected;
        for (const std::string& p : c.prefixes) expected.push_back(p + c.layer->id().text());
        EXPECT_EQ(controlIds(g), expected);
    }
    // A layer type that has no group here must be refused with false and must also leave the list
    // as it was, so that a caller collecting groups gets no empty entry.
    std::vector<InspectorControlGroup> none;
    EXPECT_FALSE(addEffectInspectorControls(LayerType::orientAlongMotionPathEffect, GUID("x"), editor().editor(), none));
    EXPECT_TRUE(none.empty());
}

TEST_F(EffectInspectorControls, SlidersWriteThroughTheirLimitsAsOneNamedStepPerDrag) {
    const auto blur = effect<GaussianBlurEffect>("blur");
    const auto pixelate = effect<PixelateEffect>("pixelate");
    const auto adjust = effect<AdjustmentsEffect>("adjust");
    const auto sharp = effect<SharpnessEffect>("sharp");
    const auto dots = effect<HalftoneEffect>("dots");
    const auto stroke = effect<StrokeEffect>("stroke");
    const auto shadow = effect<DropShadowEffect>("shadow");
    // One row is one drag: the control's index in its group, the value where the drag ends, a way
    // to read the field from the layer, and the value the field must hold afterwards.
    struct Case {
        const char* name;
        std::shared_ptr<BaseLayer> layer;
        size_t control;
        float value;
        // Reads the layer at the moment of the call, so the same function serves before the drag,
        // after it and after the undo.
        std::function<float()> stored;
        float expected;
    };
    // Rows may share a layer because each drag is undone before the next row runs. The limits are
    // those of the stored value, not of the slider's track: 300 pixelate cells are kept although
    // the row calls that beyond the slider, while 0.4 is raised to 1. Rotation 3 passes unchanged,
    // and a shadow offset of 250000 ends at 100000.
    const Case cases[] = {
        {"blur beyond 1000", blur, 0, 1200, [&] { return blur->radius; }, 1000},
        {"blur below 0", blur, 0, -5, [&] { return blur->radius; }, 0},
        {"cells of 0.4", pixelate, 0, 0.4f, [&] { return float(pixelate->cellSize); }, 1},
        {"cells of -3", pixelate, 0, -3, [&] { return float(pixelate->cellSize); }, 1},
        {"cells beyond the slider", pixelate, 0, 300, [&] { return float(pixelate->cellSize); }, 300},
        {"pivot beyond 1", pixelate, 1, 1.5f, [&] { return pixelate->pivot.x; }, 1},
        {"pivot below 0", pixelate, 2, -0.2f, [&] { return pixelate->pivot.y; }, 0},
        {"saturation beyond 1", adjust, 1, 1.5f, [&] { return adjust->saturation; }, 1},
        {"saturation below -1", adjust, 1, -3, [&] { return adjust->saturation; }, -1},
        {"hue below 0", adjust, 0, -0.2f, [&] { return adjust->hue; }, 0},
        {"sharpness beyond 1", sharp, 0, 1.4f, [&] { return sharp->sharpness; }, 1},
        {"sharpness below 0", sharp, 0, -0.2f, [&] { return sharp->sharpness; }, 0},
        {"halftone cells below 1", dots, 0, 0.5f, [&] { return dots->cellSize; }, 1},
        {"rotation unchanged", dots, 1, 3, [&] { return dots->rotation; }, 3},
        {"bleed beyond 1", dots, 2, 1.5f, [&] { return dots->bleed; }, 1},
        {"bleed below 0", dots, 2, -0.2f, [&] { return dots->bleed; }, 0},
        {"stroke beyond 100", stroke, 0, 120, [&] { return stroke->width; }, 100},
        {"stroke below 0", stroke, 0, -1, [&] { return stroke->width; }, 0},
        {"shadow radius below 0", shadow, 0, -3, [&] { return shadow->radius; }, 0},
        {"shadow offset", shadow, 2, 250000, [&] { return shadow->offset.x; }, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InspectorControlGroup g = groupOf(*c.layer);
        const SliderControl& s = control<SliderControl>(g, c.control);
        const float before = c.stored();
        const size_t stepsBefore = steps();
        // Three changes inside one history group. For the first row they are 600, 900 and 1200;
        // the last is cut to 1000, and the three together must still add a single undo step.
        drag(s, {c.value * 0.5f, c.value * 0.75f, c.value});
        EXPECT_EQ(c.stored(), c.expected);
        // The control must report the limited value too, not the one that was dragged to.
        EXPECT_FLOAT_EQ(s.current(), c.expected);
        EXPECT_EQ(steps(), stepsBefore + 1) << "one drag, one step";
        EXPECT_EQ(lastStepName(), "action.layer_property");
        // One undo has to go back to the value before the whole drag, not to one of the values
        // passed on the way.
        undo();
        EXPECT_EQ(c.stored(), before);
    }
}

TEST_F(EffectInspectorControls, SlidersShowTheTweenedValueAndReachingBelowZeroSnapsToIt) {
    const auto blur = effect<GaussianBlurEffect>("blur");
    blur->keyframes = KeyframeData{};
    // The radius runs in a straight line from 0 at frame 0 to 100 at frame 10, so halfway, at
    // local frame 5, it is 50.
    blur->keyframes->set(KeyframeChannel::channel("ra"),
                         KeyframeChannelData{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()},
                                             KeyframeValues{std::vector<float>{0, 100}}});
    const InspectorControlGroup g = groupOf(*blur);
    const SliderControl& radius = control<SliderControl>(g, 0);
    EXPECT_EQ(radius.min, 0);
    // The slider's track ends at 256, although the stored radius may go up to 1000, as the drag
    // test shows.
    EXPECT_EQ(radius.max, 256);
    ASSERT_TRUE(radius.format);
    // The control was built before the frame moves, so current() has to evaluate the radius when
    // it is called rather than keep a value from its creation.
    editor().setCurrentFrame(6);  // local frame 5
    EXPECT_FLOAT_EQ(radius.current(), 50);

    const auto adjust = effect<AdjustmentsEffect>("adjust");
    const InspectorControlGroup a = groupOf(*adjust);
    // Control 0 is the hue, which is not stored below 0. The other three must get snap values, so
    // that zero is easy to hit on a track that extends to both sides of it.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SliderControl& s = control<SliderControl>(a, i);
        Slider slider;
        // The minimum is set before configure runs, so that the slider already has the control's
        // own lower end when its snapping is set up.
        slider.minimumValue = s.min;
        ASSERT_TRUE(s.configure);
        s.configure(slider);
        EXPECT_EQ(slider.snapping.snapValues.has_value(), i != 0) << "the hue does not snap";
        // The format turns fractions into percent and keeps the sign: 0.5 reads "50%" and -0.25
        // reads "-25%".
        EXPECT_EQ(s.format->format(i == 0 ? 0.5f : -0.25f), i == 0 ? "50%" : "-25%");
    }
}

TEST_F(EffectInspectorControls, ColoursTogglesAndChoicesAreOneStepEach) {
    const auto shadow = effect<DropShadowEffect>("shadow");
    const InspectorControlGroup g = groupOf(*shadow);
    const ColorControl& color = control<ColorControl>(g, 1);
    EXPECT_TRUE(color.canSelectAlpha);
    EXPECT_FALSE(color.canSelectGradient);
    size_t before = steps();
    // The one fill is split over two fields of the shadow: red goes to the colour and the alpha
    // 0.3 to the opacity. current() has to join them again into the same fill.
    color.onChange({Fill::color(RGBAColor(1, 0, 0, 0.3f)), ContinuousInputState::ended});
    EXPECT_EQ(steps(), before + 1) << "colour and opacity in one step";
    EXPECT_EQ(shadow->color, RGBColor(1, 0, 0));
    EXPECT_FLOAT_EQ(shadow->opacity, 0.3f);
    EXPECT_EQ(color.current(), Fill::color(RGBAColor(1, 0, 0, 0.3f)));
    // A single undo must restore both fields, black and 0.6. Two separate steps would bring back
    // only one of them.
    undo();
    EXPECT_EQ(shadow->color, RGBColor::black);
    EXPECT_FLOAT_EQ(shadow->opacity, 0.6f);
    // The count is taken again because the undo came after the earlier one.
    before = steps();
    color.onChange({Fill::gradient(GradientFill{}), ContinuousInputState::ended});
    EXPECT_EQ(steps(), before) << "a gradient is ignored";

    const ToggleControl& global = control<ToggleControl>(g, 4);
    EXPECT_TRUE(global.current());
    global.onChange(false);
    EXPECT_FALSE(shadow->inGlobalSpace);
    EXPECT_EQ(lastStepName(), "action.layer_property");

    const auto key = effect<ChromaKeyEffect>("key");
    const InspectorControlGroup k = groupOf(*key);
    const ColorControl& keyColor = control<ColorControl>(k, 0);
    EXPECT_FALSE(keyColor.canSelectAlpha);
    // The key colour has no alpha to store, so half-transparent blue becomes plain blue. The
    // stroke's colour further down does keep its alpha of 0.5.
    keyColor.onChange({Fill::color(RGBAColor(0, 0, 1, 0.5f)), ContinuousInputState::ended});
    EXPECT_EQ(key->keyColor, RGBColor(0, 0, 1)) << "the alpha is dropped";

    const auto stroke = effect<StrokeEffect>("stroke");
    const InspectorControlGroup s = groupOf(*stroke);
    const DropdownControl& alignment = control<DropdownControl>(s, 1);
    EXPECT_EQ(alignment.current(), localized("editor.enum.stroke_alignments.outside"));
    ASSERT_TRUE(alignment.options);
    ASSERT_EQ(alignment.options->size(), 1u);
    const auto& items = alignment.options->front().items;
    ASSERT_EQ(items.size(), 3u);
    before = steps();
    // The choice is made with an item taken from the control's own options, since the item is what
    // carries the alignment to store.
    alignment.onChange(items[1], {});
    EXPECT_EQ(stroke->alignment, StrokeAlignment::center);
    EXPECT_EQ(alignment.current(), localized("editor.enum.stroke_alignments.center"));
    EXPECT_EQ(steps(), before + 1);
    // A foreign item must change neither the alignment nor the history, so the step count stays
    // where the valid choice left it.
    alignment.onChange(DropdownControl::Item{"other", nullptr, nullptr, 5}, {});
    EXPECT_EQ(stroke->alignment, StrokeAlignment::center) << "an item without an alignment is ignored";
    EXPECT_EQ(steps(), before + 1);
    const ColorControl& band = control<ColorControl>(s, 2);
    band.onChange({Fill::color(RGBAColor(0, 1, 0, 0.5f)), ContinuousInputState::ended});
    EXPECT_EQ(stroke->color, RGBAColor(0, 1, 0, 0.5f));
}

TEST_F(EffectInspectorControls, WithoutItsEffectAControlShowsItsFallbackAndDropsChanges) {
    // This shadow is not the layer the controls below are given. It is there to show that their
    // dropped changes do not land on a real shadow in the same project.
    const auto shadow = effect<DropShadowEffect>("shadow");
    // The ids resolved to another kind of layer.
    std::vector<InspectorControlGroup> groups;
    // The group is chosen by the type passed in, not by the layer behind the id, so all three
    // calls still add a group. The mismatch shows only when a control looks its layer up.
    addEffectInspectorControls(LayerType::dropShadowEffect, path->id(), editor().editor(), groups);
    addEffectInspectorControls(LayerType::chromaKeyEffect, path->id(), editor().editor(), groups);
    addEffectInspectorControls(LayerType::strokeEffect, path->id(), editor().editor(), groups);
    ASSERT_EQ(groups.size(), 3u);
    const size_t before = steps();
    // The fallbacks differ from the real shadow's values, 0 against a radius of 20 and off against
    // on, so a control reading the wrong layer would be noticed.
    EXPECT_EQ(control<SliderControl>(groups[0], 0).current(), 0);
    EXPECT_EQ(control<ColorControl>(groups[0], 1).current(), Fill::color(RGBAColor::black));
    EXPECT_FALSE(control<ToggleControl>(groups[0], 4).current());
    control<SliderControl>(groups[0], 0).onChange({5, ContinuousInputState::ended});
    control<ToggleControl>(groups[0], 4).onChange(false);
    EXPECT_EQ(control<ColorControl>(groups[1], 0).current(),
              Fill::color(RGBAColor(0, 177.0f / 255, 64.0f / 255, 1)))
        << "the key's fallback is its default green";
    EXPECT_EQ(control<DropdownControl>(groups[2], 1).current(), localized("editor.enum.stroke_alignments.outside"));
    // Neither the radius change nor the toggle may leave a step, not even an empty one.
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(shadow->radius, 20);
    EXPECT_TRUE(shadow->inGlobalSpace);
}

TEST_F(EffectInspectorControls, TheEightGroupsAreDrawnInBothThemes) {
    const std::shared_ptr<BaseLayer> layers[] = {
        effect<GaussianBlurEffect>("blur"), effect<DropShadowEffect>("shadow"), effect<PixelateEffect>("pixelate"),
        effect<ChromaKeyEffect>("key"),     effect<AdjustmentsEffect>("adjust"), effect<SharpnessEffect>("sharp"),
        effect<HalftoneEffect>("dots"),     effect<StrokeEffect>("stroke")};
    // The groups are passed as a function that builds them when called. The ids name one control
    // from each of the eight groups, in the order of the layers, each made of a prefix and the
    // effect's id.
    inspectortest::expectGroupsDrawnInBothThemes(
        {380, 2200}, clock, editor().editor(), "effect-inspector",
        [&] { return groupsOf(layers); },
        {"gaussian.radius_blur", "dropshadow.color_shadow", "pixelate.pivot_y_pixelate", "chroma_key.feathering_key",
         "adjustments.c_adjust", "sharpness.sharpness_sharp", "halftone.rotation_dots", "stroke.antialias_stroke"});
}

}  // namespace
}  // namespace pemlark
