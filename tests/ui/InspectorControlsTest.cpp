// The slider, toggle, transform and typed-input rows: what each shows from its control, what it
// reports and when it reports nothing (configuring, an unchanged field, text that does not read or
// reads as no finite number), disabled rows, and what a reused cell keeps or forgets.
#include "InspectorTestSupport.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "engine/ui/inspector/ToggleControlCells.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::InspectorHost;

// Types into a field as a user does: editing begins, the text is replaced, editing ends.
void typeInto(LabelledInputView& field, const std::string& text) {
    const auto& input = field.input();
    // A failed ASSERT in this helper leaves only the helper. The calling test runs on, so its own
    // expectations may fail as well.
    ASSERT_TRUE(input->becomeFirstResponder());
    input->setText(text);
    // Ending the editing is the last step before callers look for a report, so a test that only
    // sets the text has not finished the edit.
    input->resignFirstResponder();
}

std::string shown(const LabelledInputView& field) { return field.input()->text(); }

class InspectorRows : public inspectortest::InspectorTest {};

// --- Slider ----------------------------------------------------------------------------------------

TEST_F(InspectorRows, ASliderWithoutEditorStillReportsTypedValuesOnceAndNeverNaN) {
    InspectorHost host;
    float value = 0.5f;
    std::vector<ContinuousValue<float>> heard;
    // The handler stores what it is told in the value that the control reads back, so an accepted
    // number becomes the model's value, while a rejected one leaves 0.5 in place.
    const auto row = showOne<SliderControlCell>(host, SliderControl{
        .id = GUID("s"), .label = "Strength", .current = [&] { return value; },
        .onChange = [&](const ContinuousValue<float>& v) { heard.push_back(v); value = v.currentValue; }, .min = 0, .max = 100});
    ASSERT_TRUE(row);
    const auto& slider = *row->slider();
    // With no editor behind the row there is no history to write to, yet the typed value further
    // down must still reach the handler.
    EXPECT_FALSE(slider.slider()->dragRec()->continuousGestureHistoryContext.canGenerateHistoryEdits);
    EXPECT_EQ(slider.slider()->maximumValue, 100);
    EXPECT_EQ(slider.label()->text(), "Strength");
    // Each text fails in its own way: "nan" and the two infinities read as numbers that are not
    // finite, "1e39" exceeds the largest float (about 3.4e38), and "abc" is no number at all.
    for (const char* bad : {"nan", "inf", "-inf", "1e39", "abc"}) {
        SCOPED_TRACE(bad);
        slider.input()->becomeFirstResponder();
        slider.input()->setText(bad);
        slider.input()->resignFirstResponder();
        EXPECT_TRUE(heard.empty()) << "nothing reported";
        EXPECT_EQ(slider.input()->text(), "0.5") << "the current value again";
    }
    slider.input()->becomeFirstResponder();
    slider.input()->setText("42");
    slider.input()->resignFirstResponder();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].currentValue, 42);
    // The raw value 5 is 4 + 1, two bits set in one state. A typed value has no drag around it, so
    // a single report has to carry both the beginning and the end.
    EXPECT_EQ(heard[0].state.rawValue, 5) << "began and ended together";
}

TEST_F(InspectorRows, ASlidersDisabledStateAndItsSettingsFollowTheControlShown) {
    InspectorHost host;
    bool disabled = false;
    const auto snappy = SliderControl{.id = GUID("a"), .label = "A very long label that needs a second line to be read in full",
                                      .current = [] { return 0.5f; }, .disabledIf = [&] { return disabled; },
                                      .configure = [](Slider& s) {
                                          s.snapping.snapValues = std::vector<float>{0.5f};
                                          s.precision.enabled = false;
                                      }};
    const auto row = showOne<SliderControlCell>(host, snappy);
    ASSERT_TRUE(row);
    const auto slider = row->slider();
    EXPECT_TRUE(slider->slider()->snapping.snapValues);
    EXPECT_EQ(slider->label()->numberOfLines(), 2);
    // Changing the variable does nothing by itself. The row asks disabledIf again during the
    // refresh, which is why a refresh follows each change.
    disabled = true;
    host.inspector->refresh();
    EXPECT_EQ(slider->alpha(), 0.3);
    EXPECT_FALSE(slider->isUserInteractionEnabled());
    disabled = false;
    host.inspector->refresh();
    EXPECT_EQ(slider->alpha(), 1);
    EXPECT_TRUE(slider->isUserInteractionEnabled());

    // The same cell for another slider: nothing of the first's settings survives.
    row->configure(SliderControl{.id = GUID("b"), .label = "Plain", .current = [] { return 0.1f; }});
    // The second control has no configure hook, so the values checked from here on are the cell's
    // own defaults: no snap values, a threshold of 0.03, precision on with 10 steps, and a
    // remapping that returns its input, 0.7 for 0.7.
    EXPECT_FALSE(slider->slider()->snapping.snapValues);
    EXPECT_EQ(slider->slider()->snapping.snapThreshold, 0.03f);
    EXPECT_TRUE(slider->slider()->precision.enabled);
    EXPECT_EQ(slider->slider()->precision.numberOfPrecisionSteps, 10);
    EXPECT_EQ(slider->slider()->valueRemapping(0.7f), 0.7f);
}

// --- Toggle -----------------------------------------------------------------------------------------

TEST_F(InspectorRows, AToggleRowShowsTheModelWithoutReportingAndDimsWhileDisabled) {
    InspectorHost host;
    bool on = true, disabled = false;
    int reports = 0;
    // The handler only counts and never writes to the model, so the count shows whether a change
    // of the switch came from the user or from the row copying the model.
    const auto row = showOne<ToggleControlCell>(host, ToggleControl{.id = GUID("t"), .label = "Muted", .current = [&] { return on; },
                                                                    .onChange = [&](bool) { ++reports; },
                                                                    .disabledIf = [&] { return disabled; }});
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->toggle()->isOn());
    on = false;
    host.inspector->refresh();
    EXPECT_FALSE(row->toggle()->isOn());
    EXPECT_EQ(reports, 0) << "configuring and refreshing never report";

    disabled = true;
    host.inspector->refresh();
    EXPECT_EQ(row->toggle()->alpha(), 0.3);
    EXPECT_EQ(row->label()->alpha(), 0.3);
    EXPECT_FALSE(row->toggle()->isUserInteractionEnabled());
    disabled = false;
    host.inspector->refresh();
    EXPECT_EQ(row->toggle()->alpha(), 1);
    EXPECT_TRUE(row->toggle()->isUserInteractionEnabled());

    // This is the first touch in the test. The count was still 0 after the earlier refreshes, so
    // the single report belongs to this tap.
    host.tap(*row->toggle());
    EXPECT_EQ(reports, 1) << "a user's flip reports";

    // Without an inspector the switch still follows the model, the enabled state stays.
    disabled = true;
    // With the inspector gone, a refresh still copies the model's value into the switch but leaves
    // out the disabled state. That is why the alpha stays 1 below although disabled is now true.
    row->inspector.reset();
    on = true;
    row->refresh();
    EXPECT_TRUE(row->toggle()->isOn());
    EXPECT_EQ(row->toggle()->alpha(), 1);
}

// --- Transform --------------------------------------------------------------------------------------

TEST_F(InspectorRows, TheTransformFieldsShowAndReportInFloat32) {
    InspectorHost host;
    Transform t;
    t.position = {10, 20};
    t.rotation = 3.1415925f;
    std::vector<TransformChange> heard;
    // The handler records changes without applying them, so the transform keeps its values while
    // the cases run, and each case starts from the same position.
    const auto row = showOne<TransformControlCell>(host, TransformControl{
        .id = GUID("tr"), .currentX = [&] { return t.position.x; }, .currentY = [&] { return t.position.y; },
        .currentRotation = [&] { return t.rotation; }, .currentScaleX = [&] { return t.scale.x; },
        .currentScaleY = [&] { return t.scale.y; }, .onChange = [&](const TransformChange& c) { heard.push_back(c); }});
    ASSERT_TRUE(row);
    const auto view = row->transformControlView();
    // The model holds radians and the field shows degrees, so half a turn reads as 180.
    EXPECT_EQ(shown(*view->rotInput()), "180") << "3.1415925 radians";
    EXPECT_EQ(shown(*view->widthInput()), "1");
    EXPECT_EQ(shown(*view->heightInput()), "1");
    t.position.x = 1.26f;
    host.inspector->refresh();
    EXPECT_EQ(shown(*view->xInput()), "1.3") << "at most one fraction digit";

    // The same float that the rotation above uses. The changes are compared for equality, so the
    // expected angle depends on this exact constant and on multiplying before dividing, all in
    // float.
    const float pi = 3.1415925f;
    // In the expected change, a member that is not named stays unset, so a row that also reported
    // a field the user did not touch would fail the comparison.
    struct Case {
        const char* name;
        std::shared_ptr<LabelledInput<float>> field;
        const char* text;
        TransformChange wanted;
    };
    // A position change carries both axes as well as the one typed. In the "y" case the other axis
    // is 1.26, the model's value, not the 1.3 on show. It is not 5 either, because the "x" case
    // before it was only recorded.
    const std::vector<Case> cases = {
        {"x", view->xInput(), "5", {.newPosition = Float2{5, 20}, .newPositionX = 5}},
        {"y", view->yInput(), "-7", {.newPosition = Float2{1.26f, -7}, .newPositionY = -7}},
        {"rotation", view->rotInput(), "90", {.newRotation = 90.0f * pi / 180.0f}},
        {"width", view->widthInput(), "2", {.newScaleX = 2}},
        {"height", view->heightInput(), "0.5", {.newScaleY = 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing here lets each case demand exactly one report of its own.
        heard.clear();
        typeInto(*c.field, c.text);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], c.wanted);
    }

    // A field left as it was reports nothing: no rounded value keyed back.
    heard.clear();
    // The model holds 1.26 and the field shows 1.3. If merely leaving the field reported its text,
    // visiting it would change the position to 1.3.
    const auto& x = view->xInput()->input();
    ASSERT_TRUE(x->becomeFirstResponder());
    x->resignFirstResponder();
    EXPECT_TRUE(heard.empty());
    typeInto(*view->xInput(), "nan");
    // 1e40 is beyond the float range, so it would turn into infinity if it were simply narrowed to
    // a float.
    typeInto(*view->yInput(), "1e40");
    EXPECT_TRUE(heard.empty()) << "no number, no change";
}

// A scale typed far beyond any use is a finite float, which the transform's scale takes (it has no
// limits); its long text stays in its field, right of the label, and ends in an ellipsis.
TEST_F(InspectorRows, AHugeScaleIsTakenAndItsTextStaysRightOfItsLabel) {
    dispatch::ManualClock clock;
    Transform t;
    std::vector<TransformChange> heard;
    const TransformControl control{
        .id = GUID("tr"), .currentX = [&] { return t.position.x; }, .currentY = [&] { return t.position.y; },
        .currentRotation = [&] { return t.rotation; }, .currentScaleX = [&] { return t.scale.x; },
        .currentScaleY = [&] { return t.scale.y; }, .onChange = [&](const TransformChange& c) {
            heard.push_back(c);
            // A change that does not carry a horizontal scale leaves the stored one alone. Storing
            // it lets the later refresh show the huge value rather than the old 1.
            t.scale.x = c.newScaleX.value_or(t.scale.x);
        }};
    const pemlark::testing::TempDirectory temp;
    inspectortest::inBothThemes({320, 190}, clock, nullptr, [&](InspectorHost& host, const char* themeName) {
        // The transform and the list are shared by the runs for both themes. Without this reset,
        // the second run would begin with the first one's scale of 1e20 and its recorded change.
        heard.clear();
        t.scale.x = 1;
        const auto row = showOne<TransformControlCell>(host, control);
        ASSERT_TRUE(row);
        const auto scaleX = row->transformControlView()->widthInput();
        typeInto(*scaleX, "1e39");
        EXPECT_TRUE(heard.empty()) << "beyond the float range: no number";
        // 1e20 is well below the float limit of about 3.4e38, so it counts as an ordinary number
        // and must be reported unclamped.
        typeInto(*scaleX, "1e20");
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (TransformChange{.newScaleX = 1e20f}));
        // The refresh puts the stored scale into the field and the update follows it. Both come
        // before the text rectangles are measured.
        host.root().refresh();
        host.update();
        EXPECT_EQ(shown(*scaleX), defaultStringFormat<float>()->format(1e20f)) << "the field holds the whole number";
        // The nearest float to 1e20 is 100000002004087734272, which has 21 digits. The check makes
        // sure that the text is written out in full, since a short form such as 1e+20 would not
        // strain the layout.
        EXPECT_GT(shown(*scaleX).size(), 20u);
        // The end of the label is taken from its natural text width, not from the width of its
        // frame, which may differ from what the text covers.
        const double labelEnd = scaleX->labelView()->frame().minX() + scaleX->labelView()->intrinsicContentSize().width;
        EXPECT_GT(scaleX->input()->textRect().minX(), labelEnd) << "the value's text starts right of the label's";
        EXPECT_LE(scaleX->input()->textRect().maxX(), scaleX->input()->bounds().maxX());
        // The theme's name is part of the picture's name, so each theme is compared with a picture
        // of its own.
        test::expectWindowGolden(*host.window, test::pictureFolder(temp.path()), "inspector",
                                 std::string("inspector-transform-huge-scale-") + themeName);
    });
}

// --- Typed inputs -----------------------------------------------------------------------------------

TEST_F(InspectorRows, AnInputWithoutHandlerIsReadOnlyAndAReusedCellForgetsTheFormat) {
    InspectorHost host;
    float value = 0.4f;
    const auto percent = std::make_shared<PercentageFloatFormat>(0);
    const auto row = showOne<InputControlCell<float>>(host, InputControl<float>{.id = GUID("in"), .label = "Amount",
                                                                                 .value = [&] { return value; },
                                                                                 .valueFormat = percent});
    ASSERT_TRUE(row);
    EXPECT_EQ(shown(*row->input()), "40%");
    // A control without onValueChange has nowhere to send an edit, so its field takes no touches.
    EXPECT_FALSE(row->input()->isUserInteractionEnabled());

    std::vector<float> heard;
    // The cell is configured directly, not through the inspector, so the test calls refresh
    // itself. The new control names no format and must not inherit the percentage, which would
    // show 0.4 as 40%.
    row->configure(InputControl<float>{.id = GUID("in2"), .label = "Plain", .value = [&] { return value; },
                                       .onValueChange = [&](const float& v) { heard.push_back(v); }});
    row->refresh();
    EXPECT_TRUE(row->input()->isUserInteractionEnabled());
    EXPECT_EQ(shown(*row->input()), "0.4") << "the default format, not a percentage";
    EXPECT_EQ(row->input()->label(), "Plain");
    typeInto(*row->input(), "2.5");
    EXPECT_EQ(heard, std::vector<float>{2.5f}) << "once, parsed";
    typeInto(*row->input(), "two");
    EXPECT_EQ(heard.size(), 1u);
    // The handler recorded 2.5 without storing it, so the model still says 0.4, and that is what
    // the field returns to after text it cannot read.
    EXPECT_EQ(shown(*row->input()), "0.4");
}

TEST_F(InspectorRows, IntegerFieldsClampIntoTheRangeOfTheControlShown) {
    InspectorHost host;
    int64_t value = 3;
    std::vector<int64_t> heard;
    const auto row = showOne<InputControlCell<int64_t>>(host, InputControl<int64_t>{
        .id = GUID("n"), .label = "Frames", .value = [&] { return value; },
        .onValueChange = [&](const int64_t& v) { heard.push_back(v); }});
    ASSERT_TRUE(row);
    // Without a range: the whole 64-bit range, any number rounded and saturated.
    for (const char* typed : {"99999999999999999999", "-9223372036854775809", "1.5", " 12 ", "abc", "1,5"})
        typeInto(*row->input(), typed);
    // Six texts give four reports. The first lies above the largest 64-bit value and the second is
    // one below the smallest, so each stops at its limit. 1.5 rounds to 2, and the spaces around
    // 12 are ignored. "abc" and "1,5" do not read as numbers and report nothing.
    EXPECT_EQ(heard, (std::vector<int64_t>{INT64_MAX, INT64_MIN, 2, 12}));
    EXPECT_EQ(shown(*row->input()), "3") << "the owner kept its value: the field shows it";

    // The same cell for a control with a range, then for one without: the range follows.
    const auto control = [&](InputRange<int64_t> range) {
        // The id and label stay the same from call to call, so the range is the only thing that
        // differs between the configurations below. An empty range means no limits of the
        // control's own.
        return InputControl<int64_t>{.id = GUID("n"), .label = "Frames", .value = [&] { return value; },
                                     .onValueChange = [&](const int64_t& v) { heard.push_back(v); }, .range = range};
    };
    heard.clear();
    row->configure(control({1, 10}));
    // With a range of 1 to 10, 99 becomes 10 and 0 becomes 1. After the range is taken away, the
    // same 99 passes unchanged, which shows that the old limits did not stay with the cell.
    typeInto(*row->input(), "99");
    typeInto(*row->input(), "0");
    row->configure(control({}));
    typeInto(*row->input(), "99");
    EXPECT_EQ(heard, (std::vector<int64_t>{10, 1, 99}));

    // A dual row clamps each side into its own range.
    std::vector<std::string> sides;
    const auto dual = showOne<DualInputControlCell<int64_t>>(host, DualInputControl<int64_t>{
        .id = GUID("wh"), .leftLabel = "W", .rightLabel = "H", .leftValue = [] { return int64_t(5); },
        .rightValue = [] { return int64_t(5); },
        .onLeftValueChange = [&](const int64_t& v) { sides.push_back("left " + std::to_string(v)); },
        .onRightValueChange = [&](const int64_t& v) { sides.push_back("right " + std::to_string(v)); },
        .leftRange = {1, 4096}});
    ASSERT_TRUE(dual);
    // Both sides receive the same 0. The left has a range starting at 1 and reports 1, while the
    // right has no range and reports 0, so the left's limits must not leak across.
    typeInto(*dual->leftInput(), "0");
    typeInto(*dual->rightInput(), "0");
    // Exponent form is accepted in a whole-number field: 1e9 reads as 1000000000 and is then cut
    // to the left side's upper limit of 4096.
    typeInto(*dual->leftInput(), "1e9");
    EXPECT_EQ(sides, (std::vector<std::string>{"left 1", "right 0", "left 4096"}));
}

TEST_F(InspectorRows, ADualInputKeepsAnEarlierLeftFormatAndFollowsTheModel) {
    InspectorHost host;
    float w = 0.5f, h = 2;
    std::vector<std::string> heard;
    // Only the left side is given a format, so 0.5 shows as 50% there while the right shows a
    // plain 2.
    const auto row = showOne<DualInputControlCell<float>>(host, DualInputControl<float>{
        .id = GUID("wh"), .leftLabel = "W", .rightLabel = "H", .leftValue = [&] { return w; }, .rightValue = [&] { return h; },
        .onLeftValueChange = [&](const float& v) { heard.push_back("left " + std::to_string(int(v))); },
        .onRightValueChange = [&](const float& v) { heard.push_back("right " + std::to_string(int(v))); },
        .leftFormat = std::make_shared<PercentageFloatFormat>(0)});
    ASSERT_TRUE(row);
    EXPECT_EQ(shown(*row->leftInput()), "50%");
    EXPECT_EQ(shown(*row->rightInput()), "2");
    // Unlike the single input row, which returns to the default format, this row keeps its left
    // format when the new control has none, so 0.25 shows as 25%. The label and the values do
    // follow the new control.
    row->configure(DualInputControl<float>{.id = GUID("wh2"), .leftLabel = "X", .rightLabel = "Y",
                                           .leftValue = [] { return 0.25f; }, .rightValue = [] { return 7.0f; },
                                           .onLeftValueChange = [](const float&) {}, .onRightValueChange = [](const float&) {}});
    row->refresh();
    EXPECT_EQ(shown(*row->leftInput()), "25%") << "no left format: the earlier one stays";
    EXPECT_EQ(shown(*row->rightInput()), "7");
    EXPECT_EQ(row->leftInput()->label(), "X");

    const auto again = showOne<DualInputControlCell<float>>(host, DualInputControl<float>{
        .id = GUID("wh3"), .leftLabel = "W", .rightLabel = "H", .leftValue = [&] { return w; }, .rightValue = [&] { return h; },
        .onLeftValueChange = [&](const float& v) { heard.push_back("left " + std::to_string(int(v))); },
        .onRightValueChange = [&](const float& v) { heard.push_back("right " + std::to_string(int(v))); }});
    // The callbacks read these variables by reference, so this stands for a change made outside
    // the row. It becomes visible only once the inspector refreshes.
    w = 8;
    h = 9;
    host.inspector->refresh();
    EXPECT_EQ(shown(*again->rightInput()), "9") << "a change made elsewhere shows at the next refresh";
    typeInto(*again->rightInput(), "12");
    // The list is never cleared in this test, so a single entry also shows that configuring the
    // row, showing it again and refreshing it reported nothing.
    EXPECT_EQ(heard, std::vector<std::string>{"right 12"});
}

}  // namespace
}  // namespace pemlark
