// The inspector's control model: every kind's cell identifier and height as the cells are
// registered under them, the erased control read back as its own type only, and the two
// builders (absent groups, dropped empty groups, titles, copies changed by modify).
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

// Each row erases a concrete control into AnyInspectorControl, and the loop reads the cell
// identifier and height back through the erased interface. A kind that answers correctly on its
// own but is not forwarded by the wrapper would therefore fail here too.
TEST(InspectorControlModel, EveryKindNamesItsCellAndHeight) {
    struct Case {
        AnyInspectorControl control;
        std::string_view cellId;
        double height;
    };
    // Three rows set their own cellHeight (library 70, button stack 64, note 76) and must get that
    // number back. The segment control appears twice because its height depends on its label: 47
    // when the label is empty, 80 with "Mode".
    const std::vector<Case> cases = {
        {SliderControl{}, "slider", 63},
        {DropdownControl{}, "dropdown", 47},
        {LibraryControl{.cellHeight = 70}, "library", 70},
        {ToggleControl{}, "toggle", 47},
        {TransformControl{}, "transform", 94},
        {ColorControl{}, "color", 47},
        {InputControl<std::string>{}, "string_input", 47},
        {InputControl<float>{}, "float_input", 47},
        {InputControl<int64_t>{}, "int_input", 47},
        {DualInputControl<int64_t>{}, "int_dual_input", 47},
        {DualInputControl<float>{}, "float_dual_input", 47},
        {SegmentControl{.label = ""}, "segmentControl", 47},
        {SegmentControl{.label = "Mode"}, "segmentControl", 80},
        {ButtonControl{}, "buttonControl", 50},
        {ButtonStackControl{.cellHeight = 64}, "buttonStackControl", 64},
        {SubInspectorControl{}, "subinspector", 47},
        {KeyboardShortcutControl{}, "shortcut", 47},
        {SectionSeparatorControl{}, "sectionSeparator", 44},
        {NoteControl{.cellHeight = 76}, "note", 76},
    };
    for (const Case& c : cases) {
        // Both segment rows print the same trace, so a failure there is told apart by the expected
        // height.
        SCOPED_TRACE(std::string(c.cellId));
        EXPECT_EQ(c.control.cellId(), c.cellId);
        EXPECT_EQ(c.control.cellHeight(), c.height);
    }
}

// The control is copied while erased and then asked for its type. as() must give a pointer for
// ToggleControl and null for any other kind tried, so a caller has to test the result before using
// it.
TEST(InspectorControlModel, AnErasedControlKeepsItsIdAndReadsBackOnlyAsItsType) {
    const AnyInspectorControl control = ToggleControl{.id = GUID("visible"), .label = "Visible"};
    const AnyInspectorControl copy = control;
    EXPECT_EQ(copy.id(), GUID("visible"));
    ASSERT_NE(copy.as<ToggleControl>(), nullptr);
    EXPECT_EQ(copy.as<ToggleControl>()->label, "Visible");
    EXPECT_EQ(copy.as<SliderControl>(), nullptr);
    EXPECT_FALSE(copy.is<InputControl<float>>());
    // A float and an int input never share cells.
    EXPECT_NE(AnyInspectorControl(InputControl<float>{}).cellId(), AnyInspectorControl(InputControl<int64_t>{}).cellId());
}

// The id doubles as the label, which lets the tests below tell sliders apart by one short string.
SliderControl slider(const std::string& id) { return SliderControl{.id = GUID(id), .label = id}; }

// Keeps the order of the controls, so comparing the result checks order as well as membership.
std::vector<std::string> ids(const InspectorControlGroup& group) {
    std::vector<std::string> out;
    for (const AnyInspectorControl& c : group.controls) out.push_back(c.id().text());
    return out;
}

TEST(InspectorControlModel, GroupBlocksKeepTheirControlsInSourceOrderAndComeOutAbsentWhenEmpty) {
    const bool off = false, on = true;
    // The conditions are plain ifs inside the block. The builder sees only the controls that were
    // added, and a title alone does not make a group.
    const auto conditional = InspectorControlGroup::build("Hidden", [&](InspectorControlGroupBuilder& g) {
        if (off) g.add(slider("a"));
        if (off) g.add(slider("b"));
    });
    EXPECT_FALSE(conditional) << "a block whose every control is under a false condition, titled or not";

    const auto group = InspectorControlGroup::build("Blending", [&](InspectorControlGroupBuilder& g) {
        g.add(slider("a"));
        // The skipped control leaves no gap or placeholder: a, c and d end up next to each other.
        if (off) g.add(slider("b"));
        if (on) g.add(slider("c"));
        g.add(ToggleControl{.id = GUID("d")});
    });
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title, "Blending");
    EXPECT_EQ(ids(*group), (std::vector<std::string>{"a", "c", "d"}));

    // A missing title does not make the group absent; one control is enough. The checks that
    // follow fix the defaults of a group built without further settings.
    const auto untitled = InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& g) { g.add(slider("a")); });
    ASSERT_TRUE(untitled);
    EXPECT_FALSE(untitled->title);
    EXPECT_TRUE(untitled->visibleBackground);
    EXPECT_FALSE(untitled->overrideInspectorTopPadding);
    EXPECT_FALSE(untitled->titleButton);
}

// Four groups go in and two come out. One of the dropped ones is the empty result of build, the
// other a group constructed directly with no controls, so the screen builder has to check for
// emptiness itself.
TEST(InspectorControlModel, TheScreenBuilderDropsAbsentAndEmptyGroupsInOrder) {
    const auto groups = InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& screen) {
        screen.add(InspectorControlGroup::build("First", [&](InspectorControlGroupBuilder& g) { g.add(slider("a")); }));
        screen.add(InspectorControlGroup::build("Absent", [](InspectorControlGroupBuilder&) {}));
        screen.add(InspectorControlGroup(std::vector<AnyInspectorControl>{}));  // a valid value, but empty
        screen.add(InspectorControlGroup::build("Last", [&](InspectorControlGroupBuilder& g) { g.add(slider("b")); }));
    });
    // Stops the test on a wrong count, since the next lines index the first two groups.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].title, "First");
    EXPECT_EQ(groups[1].title, "Last");

    // The builders' pieces as a block uses them.
    EXPECT_TRUE(InspectorControlGroupBuilder::buildOptional(std::nullopt).empty());
    EXPECT_FALSE(InspectorControlGroupBuilder::buildFinalResult({}));
    // One control joined with two gives three; only the count is checked here, not the order.
    EXPECT_EQ(InspectorControlGroupBuilder::buildPartialBlock({slider("x")}, {slider("y"), slider("z")}).size(), 3u);
}

// The callback gets a group it may change freely, and modify returns that one. Each of the three
// fields it touches is then checked on both sides: unchanged in the original, changed in the
// result.
TEST(InspectorControlModel, ModifyChangesACopyOnly) {
    const InspectorControlGroup group("Title", nullptr, 4, {}, {slider("a")});
    EXPECT_EQ(group.titleButtonPadding, 4);
    const InspectorControlGroup changed = group.modify([](InspectorControlGroup& g) {
        g.visibleBackground = false;
        g.overrideInspectorTopPadding = 0;
        g.controls.push_back(slider("b"));
    });
    EXPECT_TRUE(group.visibleBackground);
    EXPECT_FALSE(group.overrideInspectorTopPadding);
    EXPECT_EQ(group.controls.size(), 1u);
    EXPECT_FALSE(changed.visibleBackground);
    EXPECT_EQ(changed.overrideInspectorTopPadding, 0);
    EXPECT_EQ(ids(changed), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace pemlark
