// The drawing-guide settings on a real project: which controls each guide type, perspective mode
// and switch shows; what each change stores in the project's state (limits, opaque guide colours,
// the ruler recentred on every type choice, gradients ignored); Done keeping, Cancel restoring the
// copy taken when editing began, Reset per guide kind; snapping; none of it in the undo history.
#include "InspectorGroupsTestSupport.hpp"
#include "LayerPanelTestSupport.hpp"

#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/DrawingGuideSettings.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/properties/DrawingGuideSettingsPanel.hpp"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::controlIds;
using State = GuidesAndRulerState;

// Each test starts inside a running edit session. It drives the panel's controls through their own
// callbacks, or writes the state directly with change(), and then reads the result back from the
// project.
class DrawingGuideSettings_ : public test::LayerPanelFixture {
protected:
    // The base fixture goes first because ed() needs its project. Beginning the edit makes the
    // guide state, which guides() dereferences without a check. The step count is taken last, so a
    // step made during the set-up would not count against a test.
    void SetUp() override {
        LayerPanelFixture::SetUp();
        editDrawingGuideSettings(ed());
        stepsAtStart = steps();
    }
    // Returns a copy, so a State held by a test stays a snapshot while later changes go to the
    // project.
    [[nodiscard]] State guides() const { return *project->drawingGuidesState(); }
    // Copies the state, lets the body edit the copy and stores it whole. This goes past the
    // controls, so their limits play no part in what is set here.
    void change(const std::function<void(State&)>& body) {
        State s = guides();
        body(s);
        setDrawingGuidesState(ed(), s);
    }
    // Builds the groups anew on each call. Which controls a group holds is settled when it is
    // built, so a test must call this again after changing the type, the mode or a switch.
    [[nodiscard]] std::vector<InspectorControlGroup> panel() const { return showDrawingGuideSettings(weakHost()); }
    // Finds the group by its localized title and returns a reference into the vector passed in.
    // With group(panel(), ...) that vector dies at the end of the full expression, so callers that
    // keep the group copy it. A missing title fails the test and yields the first group, so the
    // vector must not be empty.
    [[nodiscard]] const InspectorControlGroup& group(const std::vector<InspectorControlGroup>& groups,
                                                     const char* titleKey) const {
        for (const auto& g : groups)
            if (g.title == localized(titleKey)) return g;
        ADD_FAILURE() << "no group " << titleKey;
        return groups.front();
    }
    // The reference points into the group, so the group must outlive it. A control taken from a
    // temporary group has to be copied.
    template <class C>
    static const C& control(const InspectorControlGroup& g, const std::string& id) {
        return inspectortest::controlWithId<C>(g, id);
    }
    // An item with only its data filled in. The value must go in with its exact enum type, such as
    // DrawingGuideType::symmetry, because std::any gives a value back only as the type it was
    // stored with.
    static DropdownControl::Item item(std::any data) {
        DropdownControl::Item i;
        i.data = std::move(data);
        return i;
    }
    size_t stepsAtStart = 0;
};

TEST_F(DrawingGuideSettings_, TheGuideShowsTheControlsOfItsTypeAndMode) {
    using T = DrawingGuideType;
    using M = PerspectiveDrawingGuideMode;
    // These two lead the group for every guide type while the guide is on. Each case below lists
    // only what follows them.
    const std::vector<std::string> head{"drawing_guides_enabled", "drawing_guide_type"};
    struct Case {
        T type;
        M mode;
        std::vector<std::string> rest;
    };
    // The order counts, since whole vectors of ids are compared. The perspective mode matters only
    // in the perspective rows, where one, two or three points bring as many colours; the other
    // rows just carry onePoint. Symmetry is the one type here with no drawing-assist switch, and
    // it has its mode and rotation controls instead.
    const Case cases[] = {
        {T::grid, M::onePoint,
         {"drawing_guide_size", "drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"}},
        {T::isometric, M::onePoint,
         {"drawing_guide_size", "drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"}},
        {T::perspective, M::onePoint,
         {"drawing_guide_perspective_type", "drawing_guide_opacity", "drawing_guide_color",
          "guide_drawing_assist_enabled"}},
        {T::perspective, M::twoPoint,
         {"drawing_guide_perspective_type", "drawing_guide_opacity", "drawing_guide_color", "drawing_guide_color_2",
          "guide_drawing_assist_enabled"}},
        {T::perspective, M::threePoint,
         {"drawing_guide_perspective_type", "drawing_guide_opacity", "drawing_guide_color", "drawing_guide_color_2",
          "drawing_guide_color_3", "guide_drawing_assist_enabled"}},
        {T::ellipse, M::onePoint, {"drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"}},
        {T::rectangle, M::onePoint, {"drawing_guide_opacity", "drawing_guide_color", "guide_drawing_assist_enabled"}},
        {T::symmetry, M::onePoint,
         {"drawing_guide_symmetry_mode", "guide_rotational_symmetry", "drawing_guide_opacity", "drawing_guide_color"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(description(c.type) + " " + description(c.mode));
        // The mode belongs to the settings of one type, so it is written through
        // settingsOf(c.type) and the other types' settings stay as they were.
        change([&](State& s) {
            s.guideType = c.type;
            s.settingsOf(c.type).perspectiveMode = c.mode;
        });
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(controlIds(group(panel(), "guides.drawing_guides")), expected);
    }
    // The whole page in order, the ruler on with its type and colour.
    change([](State& s) { s.rulerEnabled = true; });
    // The guide group at index 1 is left out of the checks by index because the loop above has
    // already found it by title and compared it.
    const std::vector<InspectorControlGroup> groups = panel();
    ASSERT_EQ(groups.size(), 4u);
    // Done and Cancel share one stack control, so the first group holds a single id.
    EXPECT_EQ(controlIds(groups[0]), (std::vector<std::string>{"done_or_cancel_editing_drawing_guide_settings"}));
    EXPECT_FALSE(groups[0].visibleBackground);
    EXPECT_EQ(groups[0].overrideInspectorTopPadding, 0.0);
    EXPECT_EQ(controlIds(groups[2]), (std::vector<std::string>{"ruler_enabled", "ruler_type", "ruler_color"}));
    // Having no title, this group cannot be found with group(). The tests that need it build it
    // through snappingControlGroup().
    EXPECT_EQ(groups[3].title, std::nullopt);
    EXPECT_EQ(controlIds(groups[3]),
              (std::vector<std::string>{"editor_snapping_enabled", "reset_editing_drawing_guide_settings"}));

    // Switched off, each group keeps only its switch.
    change([](State& s) { s.guidesEnabled = s.rulerEnabled = false; });
    EXPECT_EQ(controlIds(group(panel(), "guides.drawing_guides")), (std::vector<std::string>{"drawing_guides_enabled"}));
    EXPECT_EQ(controlIds(group(panel(), "guides.ruler")), (std::vector<std::string>{"ruler_enabled"}));
}

TEST_F(DrawingGuideSettings_, ChangesAreStoredWithinTheirLimitsOutsideTheHistory) {
    change([](State& s) {
        s.guideType = DrawingGuideType::grid;
        s.rulerEnabled = true;
    });
    // A copy of the group, because size, opacity and guideColor are references into it and are
    // used through the rest of the test.
    const auto guide = group(panel(), "guides.drawing_guides");
    const SliderControl& size = control<SliderControl>(guide, "drawing_guide_size");
    EXPECT_EQ(size.min, 1);
    EXPECT_EQ(size.max, 96) << "the smaller side of the 128 × 96 canvas";
    EXPECT_EQ(size.format->format(12), "12px");
    struct SizeCase {
        float moved;
        int64_t stored;
    };
    // The fraction is cut off and not rounded, so 12.9 stores 12. 0.5 ends at the lower limit 1
    // and 1000 at the upper limit 96. NaN needs a case of its own: it compares false with both
    // limits, so a plain clamp would pass it through, and here it must store 1.
    for (const SizeCase& c : {SizeCase{0.5f, 1}, SizeCase{12.9f, 12}, SizeCase{1000, 96},
                              SizeCase{std::numeric_limits<float>::quiet_NaN(), 1}}) {
        size.onChange({c.moved, ContinuousInputState::changed});
        EXPECT_EQ(guides().gridGuideSettings().size, c.stored) << c.moved;
        // The slider was built before the change, yet it shows the new size: current() reads the
        // project's state and not a value kept from when the panel was built.
        EXPECT_EQ(size.current(), float(c.stored));
    }
    // Opacity is held between 0 and 1, so -0.2 stores 0 and 1.4 stores 1.
    const SliderControl& opacity = control<SliderControl>(guide, "drawing_guide_opacity");
    opacity.onChange({-0.2f, ContinuousInputState::changed});
    EXPECT_EQ(guides().gridGuideSettings().opacity, 0);
    opacity.onChange({1.4f, ContinuousInputState::changed});
    EXPECT_EQ(guides().gridGuideSettings().opacity, 1);

    // A guide colour is stored opaque, the ruler's keeps its alpha; gradients are ignored.
    const ColorControl& guideColor = control<ColorControl>(guide, "drawing_guide_color");
    // The control offers no alpha, but a fill can still arrive with one. The next lines send 0.5
    // and expect the colour to read back with alpha 1.
    EXPECT_FALSE(guideColor.canSelectAlpha);
    guideColor.onChange({Fill::color({0.2f, 0.4f, 0.6f, 0.5f}), ContinuousInputState::ended});
    EXPECT_EQ(guides().gridGuideSettings().color, RGBColor(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(guideColor.current(), Fill::color({0.2f, 0.4f, 0.6f, 1}));
    // Copied out, since the panel it comes from is a temporary.
    const ColorControl rulerColor = control<ColorControl>(group(panel(), "guides.ruler"), "ruler_color");
    EXPECT_TRUE(rulerColor.canSelectAlpha);
    rulerColor.onChange({Fill::color({1, 0, 0, 0.5f}), ContinuousInputState::ended});
    EXPECT_EQ(guides().rulerColor, (RGBAColor{1, 0, 0, 0.5f}));
    // A gradient has no single colour to store, so both controls must leave the colours set just
    // above in place.
    rulerColor.onChange({Fill::gradient({}), ContinuousInputState::ended});
    guideColor.onChange({Fill::gradient({}), ContinuousInputState::ended});
    EXPECT_EQ(guides().rulerColor, (RGBAColor{1, 0, 0, 0.5f}));
    EXPECT_EQ(guides().gridGuideSettings().color, RGBColor(0.2f, 0.4f, 0.6f));

    // Dropdowns store the item's value; the panel rebuilds on the refresh they ask for.
    ed().refresh();
    // The refresh comes first so that the flag checked below stems from this choice and not from
    // the changes made before it.
    control<DropdownControl>(guide, "drawing_guide_type").onChange(item(DrawingGuideType::symmetry), {});
    EXPECT_EQ(guides().guideType, DrawingGuideType::symmetry);
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::changeDrawingGuideState));
    EXPECT_EQ(control<DropdownControl>(guide, "drawing_guide_type").current(), description(DrawingGuideType::symmetry));
    // The group held so far was built for the grid and has no symmetry controls, so it is built
    // again after the type has changed.
    const auto symmetry = group(panel(), "guides.drawing_guides");
    control<DropdownControl>(symmetry, "drawing_guide_symmetry_mode").onChange(item(SymmetryDrawingGuideMode::octagon), {});
    control<ToggleControl>(symmetry, "guide_rotational_symmetry").onChange(true);
    EXPECT_EQ(guides().symmetryGuideSettings().symmetryMode, SymmetryDrawingGuideMode::octagon);
    EXPECT_TRUE(guides().symmetryGuideSettings().rotationSymmetry);
    EXPECT_EQ(steps(), stepsAtStart) << "no undo step";
}

// The ruler starts off centre and turned, so that both resets can be seen.
TEST_F(DrawingGuideSettings_, ChoosingARulerTypeRecentresAndStraightensTheRuler) {
    change([](State& s) {
        s.rulerEnabled = true;
        s.rulerType = RulerType::ellipse;
        s.rulerOrigin = {3, 4};
        s.rulerRotation = 1.2f;
    });
    const DropdownControl type = control<DropdownControl>(group(panel(), "guides.ruler"), "ruler_type");
    EXPECT_EQ(type.current(), description(RulerType::ellipse));
    // Choosing the same type again still resets the ruler, so the reset hangs on the choice and
    // not on a change of value.
    type.onChange(item(RulerType::ellipse), {});  // the type it has already
    EXPECT_EQ(guides().rulerType, RulerType::ellipse);
    // The centre of the 128 × 96 canvas: 128 / 2 = 64 and 96 / 2 = 48.
    EXPECT_EQ(guides().rulerOrigin, (Float2{64, 48}));
    EXPECT_EQ(guides().rulerRotation, 0);
}

// Runs two edit sessions one after the other, the first ended by Cancel and the second by Done.
TEST_F(DrawingGuideSettings_, DoneKeepsTheChangesAndCancelPutsBackTheStateFromTheStart) {
    // Beginning to edit switched the guide on; that is part of the copy.
    const State start = guides();
    EXPECT_TRUE(start.guidesEnabled);
    // Builds the panel for each press and finds the buttons by position, 0 for Cancel and 1 for
    // Done, because both carry the same id. A failed ASSERT here leaves only the lambda and the
    // test goes on.
    const auto pressButton = [&](size_t index) {
        const std::vector<InspectorControlGroup> groups = panel();
        const auto* stack = groups.front().controls.front().as<ButtonStackControl>();
        ASSERT_TRUE(stack);
        ASSERT_EQ(stack->buttons.size(), 2u);
        EXPECT_EQ(stack->buttons[0].id.text(), "done_editing_drawing_guide_settings");
        EXPECT_EQ(stack->buttons[1].id.text(), "done_editing_drawing_guide_settings");
        stack->buttons[index].onPress();
    };
    change([](State& s) {
        s.guideType = DrawingGuideType::ellipse;
        s.rulerEnabled = true;
    });
    pressButton(0);  // Cancel
    // The whole state is compared, so the guide type and the ruler switch must both be back.
    EXPECT_EQ(guides(), start);
    EXPECT_FALSE(isEditingGuideAndRulerSettings(ed()));

    // Cancel ended the session, so editing has to begin again before Done can be tried.
    editDrawingGuideSettings(ed());
    change([](State& s) { s.guideType = DrawingGuideType::isometric; });
    pressButton(1);  // Done
    EXPECT_EQ(guides().guideType, DrawingGuideType::isometric);
    EXPECT_FALSE(isEditingGuideAndRulerSettings(ed()));
    EXPECT_EQ(steps(), stepsAtStart);
}

// Changes the current kind, another kind, the ruler and the assist switch together, to show how
// far Reset reaches.
TEST_F(DrawingGuideSettings_, ResetRestoresTheCurrentKindsDefaultsAndTheRuler) {
    change([](State& s) {
        s.guideType = DrawingGuideType::perspective;
        s.settingsOf(DrawingGuideType::perspective).opacity = 0.3f;
        s.settingsOf(DrawingGuideType::perspective).perspectiveMode = PerspectiveDrawingGuideMode::threePoint;
        s.settingsOf(DrawingGuideType::grid).size = 17;
        s.rulerOrigin = {5, 5};
        s.rulerRotation = 2;
        s.assistedDrawing = false;
    });
    // The reset button sits in the untitled group with the snapping switch, so that group is asked
    // for directly. value() throws if no group is given.
    const auto reset = control<ButtonControl>(snappingControlGroup(weakHost()).value(),
                                              "reset_editing_drawing_guide_settings");
    reset.onPress();
    const State after = guides();
    // The defaults are worked out from the canvas size, so the expected value is asked for with
    // the same 128 × 96.
    EXPECT_EQ(after.perspectiveGuideSettings(), getDefaultSettings(DrawingGuideType::perspective, Float2{128, 96}));
    // Only the settings of the kind in use go back. The grid keeps its 17, and the chosen type and
    // the assist switch are left alone as well.
    EXPECT_EQ(after.gridGuideSettings().size, 17);
    EXPECT_EQ(after.guideType, DrawingGuideType::perspective);
    EXPECT_FALSE(after.assistedDrawing);
    EXPECT_EQ(after.rulerOrigin, (Float2{64, 48}));
    EXPECT_EQ(after.rulerRotation, 0);
    EXPECT_EQ(steps(), stepsAtStart);
}

// Snapping belongs to the editor, so switching it must leave the guide state equal to the copy
// taken here.
TEST_F(DrawingGuideSettings_, SnappingIsTheEditorsAndWithoutTheEditorNothingChanges) {
    const State before = guides();
    const auto snapping = control<ToggleControl>(snappingControlGroup(weakHost()).value(), "editor_snapping_enabled");
    // Switched on first, so that the false read afterwards can come only from the toggle.
    setSnappingEnabled(ed(), true);
    snapping.onChange(false);
    EXPECT_FALSE(snappingEnabled(ed()));
    EXPECT_FALSE(snapping.current());
    EXPECT_EQ(guides(), before);

    const auto guide = group(panel(), "guides.drawing_guides");
    // The controls hold the host weakly, so they outlive it and fall back to fixed values: off, an
    // empty text and black. The project still has its guide on, so the false below is the fallback
    // and not the stored state. This comes last because the host is not made again.
    host.reset();
    EXPECT_FALSE(control<ToggleControl>(guide, "drawing_guides_enabled").current());
    EXPECT_EQ(control<DropdownControl>(guide, "drawing_guide_type").current(), "");
    EXPECT_EQ(control<ColorControl>(guide, "drawing_guide_color").current(), Fill::color(RGBAColor::black));
    // With the host present this would switch the guide off. Without it the stored state stays
    // equal to the copy.
    control<ToggleControl>(guide, "drawing_guides_enabled").onChange(false);
    EXPECT_EQ(guides(), before);
    // Without a host the group is still built, but with its switch alone, as when the guide is
    // off.
    EXPECT_EQ(controlIds(drawingGuideControlGroup(weakHost()).value()), (std::vector<std::string>{"drawing_guides_enabled"}));
}

}  // namespace
}  // namespace pemlark
